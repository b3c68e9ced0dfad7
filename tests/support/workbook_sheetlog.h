#pragma once

// Shared by the workbook tests and the .xlsx fuzz program.

#include "workbook/xlsxsheet.h"

#include <QString>
#include <QStringList>

// Writes down what a sheet or shared strings reading reports, to compare
// the two ways of reading a part; refuses the cell whose reference is "Z9"
// and the shared text "refuse".
class SheetLog : public SheetHandler
{
public:
    QStringList calls;

    bool stringItem(const QString &text) override
    {
        calls << QStringLiteral("string [%1]").arg(text);
        if (text == QLatin1String("refuse")) {
            message = QStringLiteral("refused a text");
            return false;
        }
        return true;
    }

    bool row(QStringView r) override
    {
        calls << QStringLiteral("row [%1]").arg(r.toString());
        return true;
    }
    bool cellStart(QStringView r, QStringView t, QStringView s) override
    {
        calls << QStringLiteral("cell [%1] [%2] [%3]").arg(r.toString(), t.toString(), s.toString());
        if (r == QLatin1String("Z9")) {
            message = QStringLiteral("refused Z9");
            return false;
        }
        return true;
    }
    bool cellEnd(bool hasValue, const QString &value, bool hasInline, const QString &inlineText) override
    {
        calls << QStringLiteral("end %1[%2] %3[%4]").arg(hasValue).arg(value).arg(hasInline).arg(inlineText);
        return true;
    }
    void elementInValue() override { message = QStringLiteral("element in value"); }
    QString error() const override { return message; }

private:
    QString message;
};
