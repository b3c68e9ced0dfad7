// Internal sources have no fields of their own choosing: for every template
// they keep one source field per template field, bound one to one.
#include "app/mainwindow.h"

#include "sources/errorbox.h"
#include "store/stores.h"
#include "store/tableaccess.h"

QList<Field> MainWindow::bindTemplateFieldsToSource(const LabelTemplate &labelTemplate, const QString &sourceId)
{
    QList<Field> created;
    for (const Field &templateField : labelTemplate.fields) {
        const Field field(generateId(), templateField.name);
        created.append(field);
        QString error;
        if (!saveField(database, sourceId, field, error))
            showError(this, error);
        const FieldBound bound(sourceId, field.id, labelTemplate.id, templateField.id);
        fieldBounds.append(bound);
        if (!insertFieldBound(database, bound, error))
            showError(this, error);
    }
    return created;
}

void MainWindow::addTemplateFieldToInternalSources(const Field &templateField, const LabelTemplate &labelTemplate)
{
    for (DataSource &source : sources) {
        if (source.type != Inside)
            continue;
        const Field field(generateId(), templateField.name);
        source.fields.append(field);
        QString error;
        if (!saveField(database, source.id, field, error))
            showError(this, error);
        const FieldBound bound(source.id, field.id, labelTemplate.id, templateField.id);
        fieldBounds.append(bound);
        if (!insertFieldBound(database, bound, error))
            showError(this, error);
        // The data column is named after the template field, not the new source field.
        source.addDataColumn(labelTemplate.id, templateField.id, templateField.name);
    }
}
