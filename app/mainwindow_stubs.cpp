// Placeholders for window behaviour that is not built yet. Each one moves to
// the file of its area (app/mainwindow_<area>.cpp) when that area is built.
#include "app/mainwindow.h"

#include <QEvent>

void MainWindow::createTrayIcon()
{
}

void MainWindow::updateTrayIcon()
{
}

void MainWindow::initSearch()
{
}

void MainWindow::setAboutText()
{
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
}

void MainWindow::on_addSourceBtn_clicked()
{
}

void MainWindow::on_editSourceBtn_clicked()
{
}

void MainWindow::on_deleteSourceBtn_clicked()
{
}

void MainWindow::on_addTemplateBtn_clicked()
{
}

void MainWindow::on_editTemplateBtn_clicked()
{
}

void MainWindow::on_copyTemplateBtn_clicked()
{
}

void MainWindow::on_deleteTemplateBtn_clicked()
{
}

void MainWindow::on_dataPathLineEdit_textChanged(const QString &text)
{
    Q_UNUSED(text);
}

void MainWindow::on_setDataBtn_clicked()
{
}

void MainWindow::on_setFieldsBtn_clicked()
{
}

void MainWindow::on_previewBtn_clicked()
{
}

void MainWindow::on_extendedBtn_clicked()
{
}

void MainWindow::on_aboutBtn_clicked()
{
}

void MainWindow::on_customContextMenu_requested(const QPoint &pos)
{
    Q_UNUSED(pos);
}

void MainWindow::on_contextMenu_triggered(QAction *action)
{
    Q_UNUSED(action);
}

void MainWindow::on_animationFinished()
{
}

void MainWindow::on_movableButton_pressed(QAbstractButton *button)
{
    Q_UNUSED(button);
}

void MainWindow::on_searchLineEdit_returnPressed()
{
}

void MainWindow::on_toggleRows_received(QMap<int, bool> result)
{
    Q_UNUSED(result);
}

void MainWindow::on_trayIcon_activated(QSystemTrayIcon::ActivationReason reason)
{
    Q_UNUSED(reason);
}

void MainWindow::on_clearSearchLineEdit_clicked()
{
}

// Row search: shows every row again.
void MainWindow::showAllRows()
{
}
