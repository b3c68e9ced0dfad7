#pragma once

#include "documents/globalfields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// Evaluates the formula of one data item for one row. An empty result means
// failure; then `error` holds the reason (which may itself be empty). On
// success `error` is left as it was.
QString calculateFormula(const QString &formula, QSqlDatabase db, const QStringList &rowValues,
                         bool saveResults, QString &error);

// A formula's text, read once to be evaluated for many rows (the labels of a
// print). It comes from the template, so nothing of it changes between rows.
class ParsedFormula
{
public:
    ParsedFormula() = default;
    explicit ParsedFormula(const QString &formula);

    bool empty = true;
    bool parsed = false;
    QJsonParseError parseError{};
    QJsonArray elements;
};

// The same for a formula read before. The formulas of one print share
// `globals`; without it each evaluation reads the global fields afresh.
QString calculateFormula(const ParsedFormula &formula, QSqlDatabase db, const QStringList &rowValues,
                         bool saveResults, QString &error, GlobalFieldValues *globals = nullptr);

// The context of one evaluation.
class FormulaEvaluator
{
public:
    QSqlDatabase database;
    QStringList rowValues;
    // Printing stores results into global fields; the preview does not.
    bool saveResults = false;
    QString errorText;

    FormulaEvaluator(QSqlDatabase database, const QStringList &rowValues, bool saveResults,
                     GlobalFieldValues *globals = nullptr);

    QString evaluate(const QString &formula);
    QString evaluate(const ParsedFormula &formula);
    QString evaluateDynamicValue(const QJsonValue &value);
    QVariant variableValue(const QJsonObject &part);
    QVariant commonValue(const QString &name);
    QVariant globalFieldValue(const QString &id);

    // Arithmetic of a dynamic value's tokens.
    static bool isOperator(const QString &token);
    static int operatorPriority(const QString &token);
    static QStringList toPostfix(const QStringList &tokens);
    QVariant evaluatePostfix(const QStringList &postfix, const QString &valueType);
    QString calculateDateTime(const QString &dateTime, const QString &amount, const QString &action);
    // Accepts either decimal separator whatever the locale; 0 when not a number.
    static double parseNumber(const QString &text);

    // The form in which date-times travel between steps and are stored.
    static const QString dateTimeFormat;

private:
    GlobalFieldValues &globalFields() { return sharedGlobals ? *sharedGlobals : ownGlobals; }

    GlobalFieldValues *sharedGlobals;
    GlobalFieldValues ownGlobals;
};
