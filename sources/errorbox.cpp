/*
 * Shows a critical message box with a translated title and Ok.
 */
#include "sources/errorbox.h"

#include "store/translation.h"

#include <QMessageBox>

void showError(QWidget *parent, const QString &text)
{
    QMessageBox::critical(parent, GeneralContext::tr("Error"), text, QMessageBox::Ok);
}
