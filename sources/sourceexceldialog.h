#pragma once

#include "store/records.h"

#include <QDateTime>
#include <QDialog>
#include <QPair>
#include <memory>

class ExcelWorkbook;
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
    // Empties the column and quantity lists and turns Ready off.
    void showNoColumns();
    void addColumn(int position, const QString &caption);
    // The workbook named in pathLineEdit, opened once for each path: null
    // (and `error` set) when it cannot be opened.
    ExcelWorkbook *workbookFor(const QString &path, QString &error);
    void forgetWorkbook();

    std::unique_ptr<ExcelWorkbook> workbook;
    using FileStamp = QPair<QDateTime, qint64>;  // modification time and size
    QString workbookPath;  // what workbook (or the failure to open it) stands for
    FileStamp workbookStamp;
    QString workbookError;
    bool workbookTooLarge = false;
    int workbookSheet = -1;  // the sheet of workbook read last
};
