// The window around the rows table: the tray icon for tracked CSV sources,
// the about text, the folding panels and the shake of the round buttons.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "printing/driverbridge.h"
#include "sources/errorbox.h"
#include "sources/sourcesettings.h"
#include "store/translation.h"

#include <QDomElement>
#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QPropertyAnimation>

namespace {

const QString applicationVersion = QStringLiteral("2.4.0");

// Shows a hidden panel and hides a shown one; the button tells what the next click does.
void togglePanel(QWidget *panel, QAbstractButton *button, const QString &hideTip, const QString &showTip)
{
    const bool show = panel->isHidden();
    panel->setVisible(show);
    button->setIcon(QIcon(show ? QStringLiteral(":/Icons/NewIcons/remove.jpg")
                               : QStringLiteral(":/Icons/NewIcons/add_y.jpg")));
    button->setToolTip(show ? hideTip : showTip);
}

} // namespace

void MainWindow::createTrayIcon()
{
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setIcon(QIcon(QStringLiteral(":/icon.png")));
    auto *menu = new QMenu(this);
    connect(menu->addAction(tr("Maximize")), &QAction::triggered, this, &QWidget::showMaximized);
    connect(menu->addAction(tr("Quit")), &QAction::triggered, this, &QWidget::close);
    trayIcon->setContextMenu(menu);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::on_trayIcon_activated);
}

void MainWindow::updateTrayIcon()
{
    if (!trayIcon)
        return;
    if (sources.isEmpty() || currentSource.type != Csv) {
        unreadableTraySettings.clear();
        minimizeToTray = false;
        trayIcon->hide();
        return;
    }
    QDomElement root;
    QString parserMessage;
    const SettingsParse parsed = parseSourceSettings(currentSource.settings, root, parserMessage);
    if (parsed != SettingsParse::Ok) {
        const QString reported = currentSource.id + QLatin1Char('\n') + currentSource.settings;
        if (reported == unreadableTraySettings)
            return;
        unreadableTraySettings = reported;
        showError(this, parsed == SettingsParse::InvalidXml
                            ? tr("Current source check failed to load settings. Reason: %1").arg(parserMessage)
                            : tr("\"Settings\" element not found!"));
        return;
    }
    unreadableTraySettings.clear();
    // A source without the option keeps the tray as the previous one left it.
    if (!root.hasAttribute(autoTrackAttribute))
        return;
    minimizeToTray = QVariant(root.attribute(autoTrackAttribute)).toBool();
    trayIcon->setVisible(minimizeToTray);
}

void MainWindow::on_trayIcon_activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (isVisible()) {
        hide();
    } else {
        setVisible(true);
        showMaximized();
    }
}

bool MainWindow::systemTrayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Without a tray the icon could never bring the window back: minimise as usual.
    if (event->type() == QEvent::WindowStateChange && minimizeToTray && isMinimized() && systemTrayAvailable())
        hide();
}

void MainWindow::setAboutText()
{
    const QString text = GeneralContext::tr("Valmoria Quintara v%1\n").arg(applicationVersion)
        + GeneralContext::tr("Valmoria Label Printing Driver v%1\n").arg(driverVersion())
        + GeneralContext::tr("Copyright © 2016-2026 Valmoria. All rights reserved.");
    ui->aboutLbl->setText(text);
}

void MainWindow::on_aboutBtn_clicked()
{
    togglePanel(ui->aboutGroupBox, ui->aboutBtn,
                GeneralContext::tr("Hide information about program"),
                GeneralContext::tr("Show information about program"));
}

void MainWindow::on_extendedBtn_clicked()
{
    togglePanel(ui->extendedGroupBox, ui->extendedBtn, GeneralContext::tr("Hide extended settings"),
                GeneralContext::tr("Show extended settings"));
}

void MainWindow::on_movableButton_pressed(QAbstractButton *button)
{
    if (auto *pushButton = qobject_cast<QPushButton *>(button))
        animateButton(pushButton);
}

void MainWindow::animateButton(QWidget *button)
{
    if (!animationIdle)
        return;
    animationIdle = false;
    auto *animation = new QPropertyAnimation(button, "geometry", button);
    const QRect geometry = button->geometry();
    animation->setDuration(400);
    animation->setStartValue(geometry);
    animation->setKeyValueAt(0.25, geometry.translated(5, 0));
    animation->setKeyValueAt(0.75, geometry.translated(-5, 0));
    animation->setEndValue(geometry);
    connect(animation, &QAbstractAnimation::finished, this, &MainWindow::on_animationFinished);
    // The layout may have moved the button while it shook (a resize, a long
    // print); its end value is the old place, so the layout places it again.
    connect(animation, &QAbstractAnimation::finished, button, [button]() {
        if (QLayout *layout = button->parentWidget() ? button->parentWidget()->layout() : nullptr) {
            layout->invalidate();
            layout->activate();
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    QCoreApplication::processEvents();
}

void MainWindow::on_animationFinished()
{
    animationIdle = true;
}
