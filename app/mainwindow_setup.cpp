/*
 * Sets up the main window's look and guards its editing tools. adjustUi hides the tool, menu and
 * status bars and the margins, clips the toolbar buttons to a circle, and hides the panels and row
 * buttons that need a chosen source. setDataControlsEnabled then shows either the file path
 * controls or the add and remove row buttons, by the current source's type. checkAdminAccess asks
 * for the stored admin password and, when it is not matched, hides and disables the source and
 * template tools.
 */
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "sources/errorbox.h"
#include "sources/prompts.h"
#include "store/configuration.h"
#include "store/translation.h"

#include <QRegion>

void MainWindow::adjustUi()
{
    setMouseTracking(true);
    animationIdle = true;
    ui->mainToolBar->hide();
    ui->menuBar->hide();
    ui->statusBar->hide();
    setContentsMargins(0, 0, 0, 0);
    ui->centralWidget->setContentsMargins(0, 0, 0, 0);

    // The ellipse spans pixels 2 to 28, so each button keeps only a circle of diameter 26 inset by
    // 2 pixels, and presses outside it miss the button.
    const QRegion round(QRect(2, 2, 26, 26), QRegion::Ellipse);
    const QList<QAbstractButton *> roundButtons = {
        ui->addSourceBtn, ui->editSourceBtn, ui->deleteSourceBtn, ui->addTemplateBtn,
        ui->editTemplateBtn, ui->deleteTemplateBtn, ui->copyTemplateBtn, ui->removeRowBtn,
        ui->selectAllBtn, ui->setCountBtn, ui->setFieldsBtn, ui->previewBtn,
        ui->addRowBtn, ui->getSettingsBtn, ui->extendedBtn, ui->testBtn, ui->aboutBtn};
    for (QAbstractButton *button : roundButtons)
        button->setMask(round);

    ui->aboutGroupBox->hide();
    ui->dataPathLineEdit->hide();
    ui->setDataBtn->hide();
    // These come back only through setDataControlsEnabled, and only for an internal source.
    ui->addRowBtn->hide();
    ui->removeRowBtn->hide();
    ui->setFieldsBtn->setEnabled(false);
    ui->printBtn->setMask(QRegion(QRect(3, 3, 33, 33)));
    setWindowIcon(QIcon(QPixmap(QStringLiteral(":/icon.png"))));
    setWindowTitle(GeneralContext::tr("Valmoria Quintara"));
    ui->extendedGroupBox->hide();

    connect(ui->movableButtonsGroup, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonPressed),
            this, &MainWindow::on_movableButton_pressed);
}

void MainWindow::setDataControlsEnabled(bool enabled)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->selectAllBtn), static_cast<QWidget *>(ui->setCountBtn),
                       static_cast<QWidget *>(ui->previewBtn), static_cast<QWidget *>(ui->printBtn),
                       static_cast<QWidget *>(ui->tableView)})
        w->setEnabled(enabled);
    // The fields button is enabled whatever `enabled` is.
    ui->setFieldsBtn->setEnabled(true);

    // With `enabled` false both flags are false, so all four source-specific controls are hidden.
    const bool fileSource = enabled && currentSource.type != Inside;
    const bool internalSource = enabled && currentSource.type == Inside;
    ui->dataPathLineEdit->setVisible(fileSource);
    ui->setDataBtn->setVisible(fileSource);
    ui->addRowBtn->setVisible(internalSource);
    ui->removeRowBtn->setVisible(internalSource);
    ui->setFieldsBtn->show();
}

void MainWindow::checkAdminAccess()
{
    const QString stored = configValue(adminPasswordKey, QString()).toString();
    // No stored password means no lock: the tools stay available.
    if (stored.isEmpty())
        return;

    bool accepted = false;
    const QString entered =
        askText(this, QCoreApplication::applicationName(),
                GeneralContext::tr("Please enter the admin password:"), QLineEdit::Password,
                QString(), &accepted);
    if (accepted && verifyPassword(entered, stored))
        return;

    // A cancelled dialog counts as a wrong password and locks the same tools.
    const QList<QAbstractButton *> locked = {ui->addSourceBtn, ui->editSourceBtn, ui->deleteSourceBtn,
                                             ui->addTemplateBtn, ui->editTemplateBtn, ui->copyTemplateBtn,
                                             ui->deleteTemplateBtn, ui->previewBtn};
    for (QAbstractButton *button : locked)
        button->hide();
    for (QAbstractButton *button : locked)
        button->setEnabled(false);
    // A password line that cannot be read opens with no entry: say why.
    const QString problem = adminPasswordProblem();
    if (!problem.isEmpty())
        showError(this, problem);
}
