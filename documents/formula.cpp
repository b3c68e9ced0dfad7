/*
 * Evaluates label formulas stored as JSON arrays of elements. A "static" element adds its text as
 * it is. A "dynamic" element is an array whose first object is a header (value_type, value_format,
 * save_field) and whose other objects are parts: fixed values, or variables read from the row, the
 * common values or the global fields, with an optional action after each. evaluateDynamicValue
 * turns the parts into tokens, toPostfix orders them by operator priority, and evaluatePostfix
 * computes them. The result is then formatted by its type and may be saved to a global field. An
 * empty result means failure, and the step that failed sets errorText.
 */
#include "documents/formula.h"

#include "documents/globalfields.h"
#include "store/translation.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

bool sameText(const QString &text, const QLatin1String &keyword)
{
    return text.compare(keyword, Qt::CaseInsensitive) == 0;
}

// The value type in lower case, or an empty text when it is none of the four.
QString valueTypeOf(const QString &text)
{
    // Returns the keyword's own lower-case text, so "DateTime" comes back as "datetime" and later
    // checks can compare exactly.
    for (const char *type : {"int", "double", "string", "datetime"}) {
        if (sameText(text, QLatin1String(type)))
            return QLatin1String(type);
    }
    return QString();
}

// Widths and decimals beyond this only serve to exhaust memory.
const int maximumFormatNumber = 1000;

// Whole numbers the int type can hold, as a double; beyond them it refuses.
bool withinIntegers(double number)
{
    // Both bounds stay below 2^63 (about 9.22e18), so the cast to qint64 that follows a passing
    // check cannot overflow.
    return number > -9.0e18 && number < 9.0e18;
}

// An int operand's text as an integer: its value when it is one, also in the
// exponent form in which whole numbers from a million up used to be stored
// ("1e+06", "1.00001e+06"); 0 otherwise.
qint64 integerOf(const QString &text)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (ok)
        return number;
    // Needs one mantissa digit and at least two exponent digits: "1.00001e+06" gives 1000010,
    // while "1e6" and "1.5e+00" (not whole) give 0.
    static const QRegularExpression exponentForm(QStringLiteral("^-?\\d(\\.\\d+)?e[+-]\\d{2,}$"));
    if (!exponentForm.match(text).hasMatch())
        return 0;
    const double value = text.toDouble(&ok);
    if (!ok || !withinIntegers(value) || value != std::floor(value))
        return 0;
    return qint64(value);
}

// A computed int result as it is stored: a whole number in plain digits,
// exactly; any other in as few digits as read back the same, never in the
// exponent form, which the int type does not read.
QString storedInteger(double number)
{
    if (withinIntegers(number) && number == std::floor(number))
        return QString::number(qint64(number));
    // A value that is not whole or is out of range, for example 2.5 → "2.5"; the 'f' form with
    // shortest precision never uses an exponent.
    return QString::number(number, 'f', QLocale::FloatingPointShortest);
}

} // namespace

// One format serves both for parsing and for printing, so date-times written by this code can be
// read back by it.
const QString FormulaEvaluator::dateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

QString calculateFormula(const QString &formula, QSqlDatabase db, const QStringList &rowValues,
                         bool saveResults, QString &error)
{
    // Parses the text on every call; the ParsedFormula overload lets a caller parse once and
    // evaluate many times.
    return calculateFormula(ParsedFormula(formula), db, rowValues, saveResults, error);
}

QString calculateFormula(const ParsedFormula &formula, QSqlDatabase db, const QStringList &rowValues,
                         bool saveResults, QString &error, GlobalFieldValues *globals)
{
    // Checked before any parsing, so an empty formula gets its own message instead of a JSON parse
    // error.
    if (formula.empty) {
        error = GeneralContext::tr("The formula is empty");
        return QString();
    }
    FormulaEvaluator evaluator(db, rowValues, saveResults, globals);
    const QString result = evaluator.evaluate(formula);
    // Any empty result counts as a failure, including a formula whose parts print nothing, so
    // errorText can be empty here.
    if (result.isEmpty())
        error = evaluator.errorText;
    return result;
}

ParsedFormula::ParsedFormula(const QString &formula) : empty(formula.isEmpty())
{
    // Invalid JSON gives a null document; a JSON object parses but array() returns an empty array,
    // so it evaluates to "".
    const QJsonDocument document = QJsonDocument::fromJson(formula.toUtf8(), &parseError);
    parsed = !document.isNull();
    elements = document.array();
}

FormulaEvaluator::FormulaEvaluator(QSqlDatabase database, const QStringList &rowValues,
                                   bool saveResults, GlobalFieldValues *globals)
    : database(database), rowValues(rowValues), saveResults(saveResults), sharedGlobals(globals),
      ownGlobals(database)
{
}

QString FormulaEvaluator::evaluate(const QString &formula)
{
    return evaluate(ParsedFormula(formula));
}

QString FormulaEvaluator::evaluate(const ParsedFormula &formula)
{
    if (!formula.parsed) {
        errorText = formula.parseError.errorString();
        return QString();
    }
    QString result;
    // Elements of any other type are skipped without a message.
    for (const QJsonValue &value : formula.elements) {
        const QJsonObject element = value.toObject();
        const QString type = element.value(QLatin1String("element_type")).toString();
        if (sameText(type, QLatin1String("static"))) {
            result += element.value(QLatin1String("element_value")).toString();
        } else if (sameText(type, QLatin1String("dynamic"))) {
            const QString text = evaluateDynamicValue(element.value(QLatin1String("element_value")));
            // One dynamic element that fails ends the whole formula; errorText is left as that
            // element set it.
            if (text.isEmpty())
                return QString();
            result += text;
        }
    }
    return result;
}

namespace {

// Reads a width or a number of decimals: a text that is no integer counts as 0;
// an integer outside 0..maximumFormatNumber is refused.
bool readFormatNumber(const QString &format, int &number, QString &errorText)
{
    bool ok = false;
    // The locale parse accepts its own forms, such as group separators.
    number = QLocale().toInt(format, &ok);
    if (!ok) {
        // If the locale rejects the text, an integer that merely overflows (e.g. "99999999999") is
        // refused below, while text like "abc" or "" counts as 0.
        static const QRegularExpression digits(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
        if (!digits.match(format).hasMatch()) {
            number = 0;
            return true;
        }
    }
    // At this point !ok means only that the digits matched but did not fit in an int.
    if (!ok || number < 0 || number > maximumFormatNumber) {
        errorText = GeneralContext::tr("Invalid value format \"%1\".").arg(format);
        return false;
    }
    return true;
}

} // namespace

QString FormulaEvaluator::evaluateDynamicValue(const QJsonValue &value)
{
    const QJsonArray parts = value.toArray();
    // The header is element 0; for an empty array it is an empty object, so the type check below
    // fails.
    const QJsonObject header = parts.at(0).toObject();
    const QString valueType = valueTypeOf(header.value(QLatin1String("value_type")).toString());
    if (valueType.isEmpty()) {
        errorText = GeneralContext::tr("Unknown type of value.");
        return QString();
    }
    const bool dateTime = valueType == QLatin1String("datetime");

    QStringList tokens;
    // Each part adds its operand and then any action after it, giving the token order operand,
    // action, operand and so on.
    for (int i = 1; i < parts.size(); ++i) {
        const QJsonObject part = parts.at(i).toObject();
        const QString partType = part.value(QLatin1String("value_part_type")).toString();
        QVariant partValue;
        // A part of any other type leaves partValue invalid, and its token becomes empty text.
        if (sameText(partType, QLatin1String("fixed"))) {
            partValue = part.value(QLatin1String("value_part")).toVariant();
        } else if (sameText(partType, QLatin1String("variable"))) {
            partValue = variableValue(part);
            if (!partValue.isValid() || partValue.isNull())
                return QString();
        }
        QString text = partValue.toString();
        // Amounts added to a date-time carry their unit after ';', e.g. "3;Days"; the "dt" unit
        // marks the date-time operand itself, which stays bare.
        if (dateTime && part.contains(QLatin1String("value_part_unit"))) {
            const QString unit = part.value(QLatin1String("value_part_unit")).toString();
            if (unit != QLatin1String("dt"))
                text += QLatin1Char(';') + unit;
        }
        tokens << text;
        if (part.contains(QLatin1String("value_part_action")))
            tokens << part.value(QLatin1String("value_part_action")).toString();
    }

    // Example: tokens 2 + 3 * 4 become postfix 2 3 4 * +, which evaluates to 14.
    const QVariant result = evaluatePostfix(toPostfix(tokens), valueType);
    if (!result.isValid() || result.isNull())
        return QString();

    const bool hasFormat = header.contains(QLatin1String("value_format"));
    const QString format = header.value(QLatin1String("value_format")).toString();
    QString formatted;
    if (valueType == QLatin1String("int")) {
        qint64 number = 0;
        // The result is a Double once any action has been applied; a lone operand stays text and
        // goes through integerOf.
        if (result.type() == QVariant::Double) {
            // Rounded like QVariant::toInt, but refused where it would overflow.
            const double d = result.toDouble();
            if (!withinIntegers(d)) {
                errorText = GeneralContext::tr("Cannot convert the result to an integer.");
                return QString();
            }
            // For example 7 / 2 = 3.5 rounds to 4.
            number = qRound64(d);
        } else {
            number = integerOf(result.toString());
        }
        int width = 0;
        if (hasFormat && !readFormatNumber(format, width, errorText))
            return QString();
        // The format is a width padded with zeros, e.g. 42 with width 5 prints "00042".
        formatted = QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
    } else if (valueType == QLatin1String("double")) {
        const double number = result.type() == QVariant::Double ? result.toDouble()
                                                                 : parseNumber(result.toString());
        if (hasFormat) {
            int decimals = 0;
            if (!readFormatNumber(format, decimals, errorText))
                return QString();
            // %L uses the locale's decimal point and digit grouping, e.g. 1234.5 with 2 decimals
            // in an English locale prints "1,234.50".
            formatted = QStringLiteral("%L1").arg(number, 0, 'f', decimals);
        } else {
            formatted = QStringLiteral("%L1").arg(number, 0, 'g', -1);
        }
    } else if (valueType == QLatin1String("string")) {
        formatted = result.toString();
        if (hasFormat) {
            const QString failure = GeneralContext::tr("Cannot get a substring, %1");
            // The format is "start, count", e.g. "10, 15"; empty pieces are dropped, so "10,,"
            // gives one piece and is refused.
            const QStringList pieces = format.simplified().split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (pieces.size() != 2) {
                errorText = failure.arg(
                    GeneralContext::tr("invalid format, should be start, count, i.e. 10, 15."));
                return QString();
            }
            bool startOk = false;
            bool countOk = false;
            int start = pieces.at(0).trimmed().toInt(&startOk, 10);
            int count = pieces.at(1).trimmed().toInt(&countOk, 10);
            // If start or count is not a number, the mid() below is skipped and the whole text is
            // kept: "a, 5" returns the value unchanged.
            if (!startOk)
                start = 0;
            if (!countOk)
                count = 0;
            // start may equal the size, but mid() then yields empty text and the check after it
            // refuses it.
            if (start < 0 || start > formatted.size()) {
                errorText = failure.arg(GeneralContext::tr("start index is ouf of bounds."));
                return QString();
            }
            if (startOk && countOk)
                formatted = formatted.mid(start, count);
            if (formatted.isEmpty()) {
                errorText = failure.arg(GeneralContext::tr("check that start index and count are valid."));
                return QString();
            }
        }
    } else {
        // The result must be exactly in dateTimeFormat; a fixed part in any other form fails here.
        const QDateTime moment = QDateTime::fromString(result.toString(), dateTimeFormat);
        if (!moment.isValid()) {
            errorText = GeneralContext::tr("Could't convert date.");
            return QString();
        }
        // The header's format is used as a Qt date-time pattern.
        formatted = moment.toString(hasFormat ? format : dateTimeFormat);
    }

    // A value that prints nothing fails, and a failing value stores nothing.
    if (formatted.isEmpty())
        return QString();

    // Saves only when the caller asks for it and the header names a field.
    if (saveResults && header.contains(QLatin1String("save_field"))) {
        // A running int is stored without its leading zeros, a date-time in the
        // fixed form; a double as it is printed but without digit grouping,
        // which the number parser would read as a second decimal point.
        QString stored = result.toString();
        if (valueType == QLatin1String("double")) {
            stored = formatted;
            // e.g. "1,234.50" is stored as "1234.50" in an English locale.
            stored.remove(QLocale().groupSeparator());
        } else if (valueType == QLatin1String("int") && result.type() == QVariant::Double) {
            stored = storedInteger(result.toDouble());
        }
        // A failed save fails the whole value, with the message from save().
        if (!globalFields().save(header.value(QLatin1String("save_field")).toString(), stored, errorText))
            return QString();
    }
    return formatted;
}

QVariant FormulaEvaluator::variableValue(const QJsonObject &part)
{
    const QString table = part.value(QLatin1String("value_part_table")).toString();
    const QString name = part.value(QLatin1String("value_part")).toString();
    if (sameText(table, QLatin1String("COMMON_VALUES")))
        return commonValue(name);
    if (sameText(table, QLatin1String("DATA_SOURCE"))) {
        bool ok = false;
        // The name is a column index; a name that is not a number reads column 0.
        int index = name.toInt(&ok, 10);
        if (!ok)
            index = 0;
        if (index >= 0 && index < rowValues.size())
            return QVariant(rowValues.at(index));
        // Out of range is an empty text, not a missing value.
        return QVariant(QString(QLatin1String("")));
    }
    if (sameText(table, QLatin1String("GLOBAL_FIELDS")))
        return globalFieldValue(name);
    // An unknown table gives an invalid value without a message, which ends the dynamic element.
    return QVariant();
}

QVariant FormulaEvaluator::commonValue(const QString &name)
{
    // Printed in dateTimeFormat, so calculateDateTime can parse it as a start.
    if (sameText(name, QLatin1String("current_date")))
        return QVariant(QDateTime::currentDateTime().toString(dateTimeFormat));
    return QVariant();
}

QVariant FormulaEvaluator::globalFieldValue(const QString &id)
{
    // A value stored for the previous label is seen: it was kept as stored.
    const QList<GlobalField> *fields = globalFields().fields(errorText);
    // A null list means the fields could not be read; errorText was passed to fields() for the
    // message.
    if (!fields)
        return QVariant();
    for (const GlobalField &field : *fields) {
        if (field.id != id)
            continue;
        // A field whose value prints as empty text is refused, just like a missing one.
        if (!field.value.isValid() || field.value.isNull() || field.value.toString().isEmpty()) {
            errorText = GeneralContext::tr("Field %1 has empty value, formula can't be calculated")
                            .arg(field.name);
            return QVariant();
        }
        return field.value;
    }
    errorText = GeneralContext::tr("No global field found with this ID %1 in global fields table. Please "
                                   "re-add any deleted fields in table and in formula or else the value of "
                                   "the formula can't be calculated. Or delete label fields with formula, "
                                   "that uses deleted field.")
                    .arg(id);
    return QVariant();
}

bool FormulaEvaluator::isOperator(const QString &token)
{
    return token == QLatin1String("+") || token == QLatin1String("-") || token == QLatin1String("*")
        || token == QLatin1String("/");
}

int FormulaEvaluator::operatorPriority(const QString &token)
{
    if (token == QLatin1String("+") || token == QLatin1String("-"))
        return 1;
    if (token == QLatin1String("*") || token == QLatin1String("/"))
        return 2;
    return 0;
}

// A shunting-yard pass without parentheses: non-operators, empty texts included, go straight to
// the output.
QStringList FormulaEvaluator::toPostfix(const QStringList &tokens)
{
    QStringList output;
    QStringList actions;
    for (const QString &token : tokens) {
        if (!isOperator(token)) {
            output << token;
            continue;
        }
        const int priority = operatorPriority(token);
        // Using >= makes equal priorities left-associative: 8 - 3 - 2 becomes 8 3 - 2 -, which
        // gives 3.
        while (!actions.isEmpty() && operatorPriority(actions.last()) >= priority)
            output << actions.takeLast();
        actions << token;
    }
    // The remaining actions are emitted in reverse, the highest priority first.
    while (!actions.isEmpty())
        output << actions.takeLast();
    return output;
}

QVariant FormulaEvaluator::evaluatePostfix(const QStringList &postfix, const QString &valueType)
{
    // int and double are both computed in double arithmetic; int is rounded only when formatted.
    const bool numbers = valueType == QLatin1String("int") || valueType == QLatin1String("double");
    QVector<QVariant> stack;
    for (const QString &token : postfix) {
        if (!isOperator(token)) {
            // A null QString would make a null QVariant, which the caller reads as a missing
            // result; empty text keeps it a value.
            stack << QVariant(token.isNull() ? QString(QLatin1String("")) : token);
            continue;
        }
        // e.g. the tokens "+ 3" reach an action with one value on the stack.
        if (stack.size() < 2) {
            errorText = GeneralContext::tr("Not enough values for the action \"%1\".").arg(token);
            return QVariant();
        }
        const QVariant right = stack.takeLast();
        const QVariant left = stack.takeLast();
        if (numbers) {
            auto number = [](const QVariant &v) {
                // Results of earlier actions are already Doubles; text operands go through
                // parseNumber, so unreadable text counts as 0.
                return v.type() == QVariant::Double ? v.toDouble() : parseNumber(v.toString());
            };
            const double l = number(left);
            const double r = number(right);
            double outcome = 0;
            if (token == QLatin1String("+"))
                outcome = l + r;
            else if (token == QLatin1String("-"))
                outcome = l - r;
            else if (token == QLatin1String("*"))
                outcome = l * r;
            else
                outcome = l / r;
            // Dividing by zero gives an infinity or NaN, which the int branch refuses through
            // withinIntegers.
            stack << QVariant(outcome);
        } else if (valueType == QLatin1String("string")) {
            // Text values can only be concatenated.
            if (token != QLatin1String("+")) {
                errorText = GeneralContext::tr("Unsupported action \"%1\" with string value.").arg(token);
                return QVariant();
            }
            stack << QVariant(left.toString() + right.toString());
        } else {
            // The left operand is a date-time and the right is "amount;unit"; the result is
            // printed in dateTimeFormat again, so chains such as dt + 3;Days - 1;Hours work.
            const QString shifted = calculateDateTime(left.toString(), right.toString(), token);
            if (shifted.isEmpty())
                return QVariant();
            stack << QVariant(shifted);
        }
    }
    if (stack.isEmpty()) {
        errorText = GeneralContext::tr("The value has no parts to calculate.");
        return QVariant();
    }
    // With more operands than actions, the last one is the result, e.g. tokens "1","2" give "2".
    return stack.last();
}

QString FormulaEvaluator::calculateDateTime(const QString &dateTime, const QString &amount,
                                            const QString &action)
{
    // An unparsable date-time gives an empty text without a message.
    const QDateTime start = QDateTime::fromString(dateTime, dateTimeFormat);
    // "3;Days" splits into ["3","Days"]; an amount without ';' is refused.
    const QStringList pieces = amount.split(QLatin1Char(';'));
    if (pieces.size() < 2) {
        errorText = GeneralContext::tr("Date and time units not specified, can't calculate the result.");
        return QString();
    }
    bool ok = false;
    // The amount has to fit in an int; text that is not a number shifts by 0.
    qint64 count = pieces.at(0).toInt(&ok, 10);
    if (!ok)
        count = 0;
    if (action == QLatin1String("-"))
        count = -count;
    // Whole months and years are stepped through by Qt; beyond these bounds the
    // year has more than four digits anyway and the result cannot be read back.
    const qint64 yearBound = 100000;
    const QString unit = pieces.at(1);
    QDateTime shifted;
    if (sameText(unit, QLatin1String("Minutes")))
        shifted = start.addSecs(count * 60);
    else if (sameText(unit, QLatin1String("Hours")))
        shifted = start.addSecs(count * 3600);
    else if (sameText(unit, QLatin1String("Days")))
        shifted = start.addDays(count);
    else if (sameText(unit, QLatin1String("Months")))
        shifted = start.addMonths(int(qBound(-yearBound * 12, count, yearBound * 12)));
    else if (sameText(unit, QLatin1String("Years")))
        shifted = start.addYears(int(qBound(-yearBound, count, yearBound)));
    else {
        errorText = GeneralContext::tr("Invalid date and time unit specified.");
        return QString();
    }
    // Qt shifts the date part of an invalid date-time into a valid one.
    if (!start.isValid())
        return QString();
    return shifted.toString(dateTimeFormat);
}

double FormulaEvaluator::parseNumber(const QString &text)
{
    const QLocale locale;
    const QChar point = locale.decimalPoint();
    QString normalised = text;
    normalised.remove(QLatin1Char(' '));
    // Both '.' and ',' become the locale's point, so "1,5" and "1.5" both read as 1.5; "1,234.5"
    // gets two points and reads as 0. Removing spaces makes "1 000" read as 1000.
    normalised.replace(QLatin1Char('.'), point);
    normalised.replace(QLatin1Char(','), point);
    bool ok = false;
    const double number = locale.toDouble(normalised, &ok);
    return ok ? number : 0.0;
}
