#pragma once

#include <QCoreApplication>

// Texts of the general translation context "QObject", for code outside a class
// with a context of its own: GeneralContext::tr("Error"). lupdate reads such calls
// as texts of that context when it is given the source root as include path.
class GeneralContext
{
    Q_DECLARE_TR_FUNCTIONS(QObject)
};
