#pragma once

#include "store/records.h"

#include <QDialog>

class Ui_SourceExcelDialog;

// Settings of an Excel source: workbook, sheet, captions and the optional
// column that holds each row's copy count. A field's id is its column position.
class SourceExcelDialog : public QDialog
{
    Q_OBJECT

public:
    SourceExcelDialog(DataSource source, const QString &title, QWidget *parent = nullptr);
    ~SourceExcelDialog() override;

    void refreshColumns();
    void loadXlsxColumns();
    void loadXlsColumns();
    void updateReadyButton(bool hasColumns);
    void fillQuantityColumnCombo();

    // Character set of .xls texts: windows-1251 on a Russian system, else UTF-8.
    static QByteArray xlsCharset();

    Ui_SourceExcelDialog *ui = nullptr;
    DataSource source;
    bool backRequested = false;

public slots:
    void on_cancelBtn_clicked();
    void on_useFirstLineCheckBox_clicked();
    void on_pathLineEdit_textChanged(const QString &path);
    void on_sheetsComboBox_currentIndexChanged(int index);
    void on_selectFileBtn_clicked();
    void on_nextBtn_clicked();
    void on_nameLineEdit_textChanged(const QString &text);
    void on_useColumWithQuantityValues_clicked(bool checked);

private:
    void loadColumns(bool xlsx);
    void addColumn(int position, const QString &caption);
};
