// The field bindings of the current source and template, as the operator sets them.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "sources/errorbox.h"
#include "sources/fieldbinding.h"
#include "store/stores.h"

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
            showError(this, error);
            break;
        }
    }
    columnBounds = boundsOfPair(fieldBounds, currentTemplate.id, currentSource.id);
    reloadSource();
}
