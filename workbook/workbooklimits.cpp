/*
 * Builds the translated errors for a workbook past a text limit, each naming the limit's value.
 */
#include "workbook/workbooklimits.h"

QString WorkbookLimits::tooManySharedStrings()
{
    return tr("The workbook is too large: it holds more than %1 shared texts.").arg(MaxSharedStrings);
}

QString WorkbookLimits::tooManyCharacters()
{
    return tr("The workbook is too large: its texts hold more than %1 characters.").arg(MaxTextCharacters);
}
