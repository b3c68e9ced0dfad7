#pragma once

#include "sources/readerprotocol.h"
#include "store/records.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>

// Loads the rows of an Excel source (.xlsx or .xls) into a new model on a
// thread of its own, with the same hand-over as CsvReader. A binding's source
// field id is the field's position in the column list of the source dialog,
// which an .xls sheet's hidden columns leave out (see excelcolumns.h).
class ExcelReader : public SourceReader
{
    Q_OBJECT

public:
    ExcelReader(const DataSource &source, const QList<FieldBound> &columnBounds);

    bool loadSettings(QString &error) override;

protected:
    void read() override;

public:
    void readXlsx();
    void readXls();

private:
    DataSource source;
    bool firstLine = false;
    QString sheet;
    QList<FieldBound> columnBounds;
    bool useQuantity = false;
    int quantityColumn = 0;
    bool disableEditing = false;
};
