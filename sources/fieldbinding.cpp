/*
 * Two dialogs tie a source's fields to a label template's fields: SetFieldBoundsDialog lists each
 * template field with the name of the source field bound to it, and SelectFieldDialog lets the
 * operator pick one field from a list. A binding can start from either side. Double-clicking a
 * template row picks a source field, while double-clicking a source entry or pressing Add picks a
 * template field. Both routes end in rebind(), which edits only the dialog's own copy of the
 * bindings. Both dialogs share the palette set by paint() and the non-editable items made by
 * fixedItem().
 */
#include "sources/fieldbinding.h"
#include "ui_selectfielddialog.h"
#include "ui_setfieldboundsdialog.h"

#include "store/translation.h"

#include <QHeaderView>
#include <QIcon>

namespace {

// Base white while enabled; the given colour behind the widget, and for both when disabled.
void paint(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Window, colour);
    }
    palette.setColor(QPalette::Disabled, QPalette::Base, colour);
    palette.setColor(QPalette::Disabled, QPalette::Window, colour);
    widget->setPalette(palette);
    // Without auto-fill, the Window colour set above is not painted behind the widget.
    widget->setAutoFillBackground(true);
}

const QColor dialogColour(221, 249, 255);
const QColor groupColour(248, 242, 218);

// Runs the chooser over `fields`; the chosen id, or an empty text when cancelled.
QString chooseField(const QList<Field> &fields, const QString &title)
{
    // An empty id also comes back when the list is empty, since Next then finds no current row and
    // the dialog can only be cancelled; callers still check the id against their own list.
    SelectFieldDialog dialog(fields, title);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedId;
}

QTableWidgetItem *fixedItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // No ItemIsEditable flag, so cells change only through the pick dialogs, never by typing.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

SetFieldBoundsDialog::SetFieldBoundsDialog(const DataSource &source, const LabelTemplate &labelTemplate,
                                           const QList<FieldBound> &bindings, QWidget *parent)
    : QDialog(parent), bindings(bindings), ui(new Ui_SetFieldBoundsDialog), source(source),
      labelTemplate(labelTemplate)
{
    ui->setupUi(this);
    paint(this, dialogColour);
    paint(ui->groupBox, groupColour);
    paint(ui->groupBox_2, groupColour);
    ui->tempTableWidget->horizontalHeader()->show();
    ui->tempTableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    // Rows are added in labelTemplate.fields order, so a table row index is that field's index;
    // the double-click and remove handlers rely on this.
    for (const Field &field : qAsConst(this->labelTemplate.fields)) {
        const int row = ui->tempTableWidget->rowCount();
        ui->tempTableWidget->insertRow(row);
        ui->tempTableWidget->setItem(row, 0, fixedItem(field.name));
        QTableWidgetItem *arrow = fixedItem(QStringLiteral("-->>"));
        arrow->setTextAlignment(Qt::AlignCenter);
        ui->tempTableWidget->setItem(row, 1, arrow);
        QString bound;
        // Only the first binding for the field is shown. A binding whose source field id is not
        // among the source fields leaves the cell empty.
        for (const FieldBound &binding : qAsConst(this->bindings)) {
            if (binding.templateFieldId == field.id) {
                const int sourceField = fieldIndex(this->source.fields, binding.sourceFieldId);
                if (sourceField >= 0)
                    bound = this->source.fields.at(sourceField).name;
                break;
            }
        }
        ui->tempTableWidget->setItem(row, 2, fixedItem(bound));
    }

    // The list follows source.fields order, so bindSourceField can take a list row as a field
    // index.
    for (const Field &field : qAsConst(this->source.fields))
        ui->sourceListWidget->addItem(field.name);
    ui->sourceListWidget->setCurrentRow(0);

    // With either side empty no binding can be made, so everything except Cancel is switched off,
    // OK included.
    if (this->source.fields.isEmpty() || this->labelTemplate.fields.isEmpty()) {
        for (QWidget *w : {static_cast<QWidget *>(ui->addBtn), static_cast<QWidget *>(ui->removeBtn),
                           static_cast<QWidget *>(ui->tempTableWidget),
                           static_cast<QWidget *>(ui->sourceListWidget), static_cast<QWidget *>(ui->okBtn)})
            w->setEnabled(false);
    }
}

SetFieldBoundsDialog::~SetFieldBoundsDialog()
{
    delete ui;
}

void SetFieldBoundsDialog::on_cancelBtn_clicked()
{
    reject();
}

void SetFieldBoundsDialog::on_sourceListWidget_doubleClicked(const QModelIndex &index)
{
    bindSourceField(index.row());
}

void SetFieldBoundsDialog::on_okBtn_clicked()
{
    accept();
}

void SetFieldBoundsDialog::on_tempTableWidget_doubleClicked(const QModelIndex &index)
{
    const int row = index.row();
    // Also guards the -1 row of an invalid index.
    if (row < 0 || row >= labelTemplate.fields.size())
        return;
    const QString chosen = chooseField(source.fields, GeneralContext::tr("Select source field"));
    const int sourceField = fieldIndex(source.fields, chosen);
    // A cancelled pick gives an empty id and changes nothing.
    if (chosen.isEmpty() || sourceField < 0)
        return;
    // Updates the cell, then rebind replaces any earlier binding for this template field.
    ui->tempTableWidget->setItem(row, 2, fixedItem(source.fields.at(sourceField).name));
    rebind(chosen, labelTemplate.fields.at(row).id);
}

void SetFieldBoundsDialog::on_addBtn_clicked()
{
    bindSourceField(ui->sourceListWidget->currentRow());
}

void SetFieldBoundsDialog::bindSourceField(int sourceRow)
{
    // currentRow gives -1 when the list has no current item, which returns here.
    if (sourceRow < 0 || sourceRow >= source.fields.size())
        return;
    const QString chosen = chooseField(labelTemplate.fields, GeneralContext::tr("Select template field"));
    const int row = fieldIndex(labelTemplate.fields, chosen);
    if (chosen.isEmpty() || row < 0)
        return;
    // row is the chosen template field's index, which is also its table row.
    ui->tempTableWidget->setItem(row, 2, fixedItem(source.fields.at(sourceRow).name));
    rebind(source.fields.at(sourceRow).id, chosen);
}

void SetFieldBoundsDialog::rebind(const QString &sourceFieldId, const QString &templateFieldId)
{
    // Only the first match is removed.
    for (int i = 0; i < bindings.size(); ++i) {
        if (bindings.at(i).templateFieldId == templateFieldId) {
            bindings.removeAt(i);
            break;
        }
    }
    // The new binding carries the ids of this dialog's source and template and goes last in the
    // list.
    bindings << FieldBound(source.id, sourceFieldId, labelTemplate.id, templateFieldId);
}

void SetFieldBoundsDialog::on_removeBtn_clicked()
{
    const int row = ui->tempTableWidget->currentRow();
    // Does nothing with no row selected or no bindings. The cell is cleared only when a binding
    // for that row's template field existed.
    if (row < 0 || row >= labelTemplate.fields.size() || bindings.isEmpty())
        return;
    for (int i = 0; i < bindings.size(); ++i) {
        if (bindings.at(i).templateFieldId == labelTemplate.fields.at(row).id) {
            bindings.removeAt(i);
            ui->tempTableWidget->setItem(row, 2, fixedItem(QString()));
            return;
        }
    }
}

SelectFieldDialog::SelectFieldDialog(const QList<Field> &fields, const QString &title, QWidget *parent)
    : QDialog(parent), ui(new Ui_SelectFieldDialog), fields(fields)
{
    ui->setupUi(this);
    paint(this, dialogColour);
    setWindowTitle(title);
    for (const Field &field : fields)
        ui->listWidget->addItem(field.name);
    // Selecting the first row lets Next accept without a click in the list.
    ui->listWidget->setCurrentRow(0);
}

SelectFieldDialog::~SelectFieldDialog()
{
    delete ui;
}

void SelectFieldDialog::on_cancelBtn_clicked()
{
    reject();
}

void SelectFieldDialog::on_nextBtn_clicked()
{
    const int row = ui->listWidget->currentRow();
    if (row < 0 || row >= fields.size())
        return;
    selectedId = fields.at(row).id;
    accept();
}

void SelectFieldDialog::on_listWidget_doubleClicked(const QModelIndex &index)
{
    if (index.row() < 0 || index.row() >= fields.size())
        return;
    selectedId = fields.at(index.row()).id;
    accept();
}
