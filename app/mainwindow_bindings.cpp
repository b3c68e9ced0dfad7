// The field bindings of the current source and template, as the operator sets them.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "sources/fieldbinding.h"
#include "store/stores.h"
#include "store/translation.h"

#include <QMessageBox>

void MainWindow::on_setFieldsBtn_clicked()
{
    // The stored bindings, not the shown columns: a typed path of a missing
    // file empties the columns, and OK must not then wipe the pair's bindings.
    SetFieldBoundsDialog dialog(currentSource, currentTemplate,
                                boundsOfPair(fieldBounds, currentTemplate.id, currentSource.id));
    dialog.setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    if (dialog.exec() != QDialog::Accepted)
        return;

    fieldBounds = removeBoundsOfPair(fieldBounds, currentTemplate.id, currentSource.id, database);
    fieldBounds << dialog.bindings;
    for (const FieldBound &binding : qAsConst(dialog.bindings)) {
        QString error;
        if (!insertFieldBound(database, binding, error)) {
            QMessageBox::critical(this, GeneralContext::tr("Error"), error, QMessageBox::Ok);
            break;
        }
    }
    columnBounds = boundsOfPair(fieldBounds, currentTemplate.id, currentSource.id);
    reloadSource();
}
