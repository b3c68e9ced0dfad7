#pragma once

#include "store/records.h"

#include <QDialog>
#include <QDomElement>
#include <QStandardItemModel>

class Ui_SourceCsvDialog;

// Stored settings as the source dialogs read them: false, after a message box
// for a text that does not parse or has the wrong root, or when there is none.
bool readDialogSettings(QWidget *parent, const QString &text, QDomElement &root);

// Settings of a CSV source: file, encoding, tracking options and the columns,
// split at a separator or cut by hand-made widths.
class SourceCsvDialog : public QDialog
{
    Q_OBJECT

public:
    SourceCsvDialog(DataSource source, const QString &title, QWidget *parent = nullptr);
    ~SourceCsvDialog() override;

    void refreshColumns();

    Ui_SourceCsvDialog *ui = nullptr;
    QStandardItemModel *fieldsModel = nullptr;
    DataSource source;
    bool backRequested = false;
    // The source's fields when the dialog opened. A column read from the file
    // whose name and position equal one of them keeps that field's id, and so
    // its bindings.
    QList<Field> storedFields;

public slots:
    void on_cancelBtn_clicked();
    void on_nextBtn_clicked();
    void on_selectBtn_clicked();
    void on_separatorLineEdit_textChanged(const QString &text);
    void on_pathLineEdit_textChanged(const QString &text);
    void on_captionCheckBox_clicked();
    void on_CoderComboBox_currentIndexChanged(int index);
    void on_nameLineEdit_textChanged(const QString &text);
    void on_SeparateByCharCheckBox_clicked(bool checked);
    void on_AutoTrackChangesCheckBox_clicked();
    void on_addColumn_clicked();
    void on_deleteColumn_clicked();

private:
    void resetModel();
    void setFixedWidthMode(bool fixedWidth);
    void setPathColour(const QColor &colour);
};
