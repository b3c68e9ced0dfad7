#pragma once

#include "store/records.h"

#include <QDialog>
#include <QList>
#include <QModelIndex>

class Ui_SelectFieldDialog;
class Ui_SetFieldBoundsDialog;

// Binds the fields of a source to the fields of a template. Works on its own
// copies; `bindings` is the result, in column order, once the dialog is accepted.
class SetFieldBoundsDialog : public QDialog
{
    Q_OBJECT

public:
    SetFieldBoundsDialog(const DataSource &source, const LabelTemplate &labelTemplate,
                         const QList<FieldBound> &bindings, QWidget *parent = nullptr);
    ~SetFieldBoundsDialog() override;

    // Binds the source field of that row to a template field the operator picks.
    void bindSourceField(int sourceRow);

    QList<FieldBound> bindings;
    Ui_SetFieldBoundsDialog *ui = nullptr;
    DataSource source;
    LabelTemplate labelTemplate;

public slots:
    void on_cancelBtn_clicked();
    void on_sourceListWidget_doubleClicked(const QModelIndex &index);
    void on_okBtn_clicked();
    void on_tempTableWidget_doubleClicked(const QModelIndex &index);
    void on_addBtn_clicked();
    void on_removeBtn_clicked();

private:
    // Drops the binding of a template field (the first, as there is one at most)
    // and appends the new one, so its column moves to the end.
    void rebind(const QString &sourceFieldId, const QString &templateFieldId);
};

// Lets the operator pick one field; `selectedId` holds its id after exec() accepted.
class SelectFieldDialog : public QDialog
{
    Q_OBJECT

public:
    SelectFieldDialog(const QList<Field> &fields, const QString &title, QWidget *parent = nullptr);
    ~SelectFieldDialog() override;

    Ui_SelectFieldDialog *ui = nullptr;
    QList<Field> fields;
    QString selectedId;

public slots:
    void on_cancelBtn_clicked();
    void on_nextBtn_clicked();
    void on_listWidget_doubleClicked(const QModelIndex &index);
};
