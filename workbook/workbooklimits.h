#pragma once

#include <QCoreApplication>
#include <QString>

// What the texts of a workbook may expand to, .xlsx and .xls alike: far
// more than a table of a million rows shows, far less than what a made-up
// file could make us allocate (two bytes a character).
class WorkbookLimits
{
    Q_DECLARE_TR_FUNCTIONS(WorkbookLimits)

public:
    static constexpr int MaxSharedStrings = 4 * 1024 * 1024;
    // Shared texts and one sheet's own together.
    static constexpr qint64 MaxTextCharacters = 128 * 1024 * 1024;

    static QString tooManySharedStrings();
    static QString tooManyCharacters();
};
