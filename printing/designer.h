#pragma once

#include "documents/globalfields.h"

#include <QList>
#include <QString>
#include <QStringList>

// The document a new template starts from.
QString emptyTemplateDocument();

// Adds the designer's data description (ExpressionData under Data) to the
// document: the global fields, the current date and one field per column
// name of the rows table. An ExpressionData already in the document is reused
// and moved to the end of Data. An empty text when the document cannot be read.
QString addDataDescription(const QString &document, const QList<GlobalField> &globalFields,
                           const QStringList &sourceColumns);

// Removes every ExpressionData child of Data.
QString stripDataDescription(const QString &document);

// OpenDesigner on the document; true when the operator accepted, with the
// edited document in `edited`.
bool driverOpenDesigner(const QString &document, const QString &resolution, QString &edited);
