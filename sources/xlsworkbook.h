#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <memory>

class QTemporaryFile;

// An Excel 97-2003 (.xls) workbook read through FreeXL. Rows and columns
// count from 1. Used through ExcelWorkbook.
class XlsWorkbook
{
    Q_DECLARE_TR_FUNCTIONS(XlsWorkbook)

public:
    XlsWorkbook();
    ~XlsWorkbook();
    XlsWorkbook(const XlsWorkbook &) = delete;
    XlsWorkbook &operator=(const XlsWorkbook &) = delete;

    // FreeXL decodes every text by the code page the file declares. Files
    // that declare none, or plain ASCII while holding 8-bit texts, are read
    // with the code page of `charset` instead ("windows-1251", ...; UTF-8
    // and unknown names mean windows-1252).
    bool open(const QString &path, const QByteArray &charset, QString &error);
    void close();

    QStringList sheetNames() const { return names; }
    bool date1904() const { return is1904; }

    bool loadSheet(int index, QString &error);
    int loadedSheet() const { return loaded; }
    int lastRow() const { return int(rows); }
    int lastColumn() const { return int(columns); }

    enum Kind { Empty, Number, Text, Date, DateTime, Time };
    // Kind of the cell and its content: the number, or FreeXL's text (dates as
    // "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or "HH:mm:ss").
    Kind cell(int row, int column, double *number, QString *text) const;

    static QString errorText(int freexlError);
    // Which code page a character set name stands for when the file gives none.
    static int codePageFor(const QByteArray &charset);
    // A copy of the compound file `data` whose workbook stream declares
    // `codePage`; empty when the file's structure is not understood.
    static QByteArray withCodePage(const QByteArray &data, int codePage);

private:
    const void *handle = nullptr;
    std::unique_ptr<QTemporaryFile> patched;
    QStringList names;
    bool is1904 = false;
    int loaded = -1;
    unsigned rows = 0;
    unsigned short columns = 0;
};
