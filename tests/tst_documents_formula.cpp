/*
 * Unit tests for a JSON formula evaluator. Each case builds a formula as a JSON array of static
 * and dynamic elements with the builders below, passes it to calculateFormula with an SQLite
 * database and a list of row values, and compares the returned text and the reported error. The
 * test class owns a temporary database whose GLOBAL_FIELDS table holds a counter row and a row
 * whose value is NULL. init resets the counter to "0" and the default locale to en_US before each
 * test function runs, so saved running numbers and locale switches do not leak into later cases.
 * Data-driven slots pair a _data function that adds rows with a body that fetches and checks them.
 */
#include "documents/formula.h"
#include "documents/globalfields.h"
#include "store/tableaccess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Small builders for formula JSON, so each case reads like the formula it is.
QJsonObject header(const QString &type, const QJsonValue &format = QJsonValue::Undefined,
                   const QString &saveField = QString())
{
    // value_type is always set. value_format and save_field are added only when given, so leaving
    // the Undefined default tests a header with no format.
    QJsonObject h{{"value_type", type}};
    if (!format.isUndefined())
        h.insert("value_format", format);
    if (!saveField.isEmpty())
        h.insert("save_field", saveField);
    return h;
}

// A fixed part carries a literal of any JSON type. Its action is the operator placed between this
// part and the next one, so fixedPart(7, "/") followed by fixedPart(2) means 7 / 2. The action and
// unit are left out when empty.
QJsonObject fixedPart(const QJsonValue &value, const QString &action = QString(),
                      const QString &unit = QString())
{
    QJsonObject p{{"value_part_type", "fixed"}, {"value_part", value}};
    if (!action.isEmpty())
        p.insert("value_part_action", action);
    if (!unit.isEmpty())
        p.insert("value_part_unit", unit);
    return p;
}

// The table names the source of the value. DATA_SOURCE takes an index into the row values,
// GLOBAL_FIELDS takes a field id, and COMMON_VALUES takes a name such as CURRENT_DATE. The cases
// show that table names match in any letter case.
QJsonObject variablePart(const QString &table, const QString &name, const QString &action = QString(),
                         const QString &unit = QString())
{
    QJsonObject p{{"value_part_type", "variable"}, {"value_part_table", table}, {"value_part", name}};
    if (!action.isEmpty())
        p.insert("value_part_action", action);
    if (!unit.isEmpty())
        p.insert("value_part_unit", unit);
    return p;
}

// The header must come first in element_value, followed by the parts in evaluation order.
QJsonObject dynamicElement(const QJsonObject &head, const QList<QJsonObject> &parts)
{
    QJsonArray value{head};
    for (const QJsonObject &p : parts)
        value.append(p);
    return QJsonObject{{"element_type", "dynamic"}, {"element_value", value}};
}

QJsonObject staticElement(const QString &text)
{
    return QJsonObject{{"element_type", "static"}, {"element_value", text}};
}

// The array is serialized compactly, and an empty list gives "[]".
QString formula(const QList<QJsonObject> &elements)
{
    QJsonArray array;
    for (const QJsonObject &e : elements)
        array.append(e);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// One dynamic value as the whole formula.
QString single(const QJsonObject &head, const QList<QJsonObject> &parts)
{
    return formula({dynamicElement(head, parts)});
}

// Returns whatever message QJsonDocument itself gives for the text, so parse-failure cases compare
// against the library's wording rather than a fixed string.
QString jsonError(const QByteArray &text)
{
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    return error.errorString();
}

// %1 is filled with the specific reason the substring failed.
const QString substringFailure = QStringLiteral("Cannot get a substring, %1");

} // namespace

// Holds the database connection for all slots. The temporary directory keeps the database file
// alive until the object is destroyed.
class TestFormula : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QSqlDatabase db;
    // counterId is the id of the row used as a running number. emptyId is the id of the row whose
    // value is NULL.
    const QString counterId = QStringLiteral("{6f1c2a0e-8b3d-4f6a-9c2e-1d2b3c4d5e6f}");
    const QString emptyId = QStringLiteral("{00000000-1111-2222-3333-444444444444}");

    // Reads every global field and matches the id exactly. It returns marker text instead of
    // failing, so a QCOMPARE on the result shows whether the select or the lookup went wrong.
    QString storedValue(const QString &id)
    {
        QList<GlobalField> fields;
        QString error;
        if (!selectGlobalFields(db, fields, error))
            return QStringLiteral("<select failed>");
        for (const GlobalField &f : fields) {
            if (f.id == id)
                return f.value.toString();
        }
        return QStringLiteral("<missing>");
    }

    void setStored(const QString &id, const QString &value)
    {
        QString error;
        // The name is chosen from the id so that the row keeps its own name when the value is
        // overwritten.
        QVERIFY2(updateGlobalField(db, GlobalField(id == counterId ? "Counter" : "Empty", value, id), error),
                 qPrintable(error));
    }

private slots:
    void initTestCase()
    {
        // en_US makes grouping and the decimal point match expected texts such as "1,234.50".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(dir.isValid());
        QVERIFY(openDatabase(db, dir.filePath("sw_database.sqlite")));
        QString error;
        QVERIFY2(createGlobalFieldsTable(db, error), qPrintable(error));
        // The counter starts at "0". The evaluation test checks that it is still "0" afterwards.
        QVERIFY(insertRow(db, globalFieldsTableName, globalFieldsTableColumns, {"Counter", "0", counterId}));
        // A field the operator never gave a value: NULL in the table.
        QSqlQuery query(db);
        // The value column is left out of the insert, so it stays NULL for the "null value" lookup
        // case.
        QVERIFY(query.exec("INSERT INTO GLOBAL_FIELDS (name, id) VALUES ('Empty', '" + emptyId + "')"));
    }

    void init()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Resets the counter, because runningNumber and storedForms write to it and later cases
        // expect "0".
        setStored(counterId, "0");
    }

    void cleanupTestCase()
    {
        closeDatabase(db);
    }

    // The expected order shows that * and / bind tighter than + and -, and that equal priorities
    // apply left to right. For example, 1 + 8 / 2 * 2 becomes 1 8 2 / 2 * +, which evaluates to 1
    // + 8 = 9.
    void postfixOrder_data()
    {
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QStringList>("postfix");
        QTest::newRow("priority") << QStringList{"1", "+", "8", "/", "2", "*", "2"}
                                  << QStringList{"1", "8", "2", "/", "2", "*", "+"};
        QTest::newRow("left to right") << QStringList{"a", "-", "b", "-", "c"}
                                       << QStringList{"a", "b", "-", "c", "-"};
        QTest::newRow("mul before add") << QStringList{"2", "*", "3", "+", "4"}
                                        << QStringList{"2", "3", "*", "4", "+"};
        QTest::newRow("values only") << QStringList{"a", "b"} << QStringList{"a", "b"};
    }

    void postfixOrder()
    {
        QFETCH(QStringList, tokens);
        QFETCH(QStringList, postfix);
        QCOMPARE(FormulaEvaluator::toPostfix(tokens), postfix);
    }

    void parseNumber_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        // Every row is repeated under three locales with the same expectation. This shows that
        // parsing accepts either comma or point as the decimal separator regardless of locale and
        // ignores blanks inside the number.
        for (const QString &locale : {QStringLiteral("en_US"), QStringLiteral("de_DE"), QStringLiteral("ru_RU")}) {
            auto row = [&](const char *name, const QString &text, double number) {
                QTest::addRow("%s %s", qPrintable(locale), name) << locale << text << number;
            };
            row("comma", "1,5", 1.5);
            row("point", "1.5", 1.5);
            row("blank inside", "1 000", 1000);
            // Two different separators make the text unreadable, and unreadable text parses as 0,
            // like letters and the empty string.
            row("two decimal points", "1.234,5", 0);
            row("letters", "abc", 0);
            row("empty", "", 0);
            row("negative", "-2.25", -2.25);
        }
    }

    void parseNumber()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(double, number);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(FormulaEvaluator::parseNumber(text), number);
    }

    // Rows built with ok expect the error to stay at the "untouched" sentinel, meaning a success
    // never writes it. Rows built with fails expect an empty result and the given error, where ""
    // means the error was set to empty text.
    void evaluation_data()
    {
        QTest::addColumn<QString>("formulaText");
        QTest::addColumn<QStringList>("rowValues");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error");
        const QStringList noRow;
        auto ok = [&](const char *name, const QString &f, const QString &result,
                      const QStringList &row = QStringList()) {
            QTest::newRow(name) << f << row << result << QString("untouched");
        };
        auto fails = [&](const char *name, const QString &f, const QString &error,
                         const QStringList &row = QStringList()) {
            QTest::newRow(name) << f << row << QString() << error;
        };

        // Joining and element types.
        ok("batch number", formula({staticElement("Batch "), dynamicElement(header("int", "4"), {fixedPart(7)})}),
           "Batch 0007");
        // Both element_type and value_type match in any letter case.
        ok("Static in capitals", formula({QJsonObject{{"element_type", "Static"}, {"element_value", "A"}},
                                          QJsonObject{{"element_type", "DYNAMIC"},
                                                      {"element_value", QJsonArray{header("STRING"), fixedPart("B")}}}}),
           "AB");
        // Elements with an unknown or missing element_type are skipped without an error.
        ok("unknown element skipped", formula({staticElement("A"), QJsonObject{{"element_type", "other"}, {"element_value", "X"}},
                                               QJsonObject{{"element_value", "Y"}}, staticElement("B")}),
           "AB");
        // A static element whose value is not text contributes nothing.
        ok("static value not text", formula({staticElement("A"), QJsonObject{{"element_type", "static"}, {"element_value", 5}}}),
           "A");

        // int
        ok("int 7 / 2 rounds", single(header("int"), {fixedPart(7, "/"), fixedPart(2)}), "4");
        // Operator priority applies before rounding: 2 + 3 * 4 gives 14, not 20.
        ok("int 2 + 3 * 4", single(header("int"), {fixedPart(2, "+"), fixedPart(3, "*"), fixedPart(4)}), "14");
        ok("int 1 + 8 / 2 * 2", single(header("int"), {fixedPart(1, "+"), fixedPart(8, "/"), fixedPart(2, "*"), fixedPart(2)}), "9");
        ok("int 10 - 2 - 3", single(header("int"), {fixedPart(10, "-"), fixedPart(2, "-"), fixedPart(3)}), "5");
        ok("int 8 / 2 / 2", single(header("int"), {fixedPart(8, "/"), fixedPart(2, "/"), fixedPart(2)}), "2");
        // A lone operand that is not whole, such as 3.7, gives "0", while a whole one such as 12
        // passes through. Compare this with 7 / 2, which rounds to 4.
        ok("int single 3.7 operand", single(header("int"), {variablePart("DATA_SOURCE", "0")}), "0", {"3.7"});
        ok("int single integer operand", single(header("int"), {variablePart("DATA_SOURCE", "0")}), "12", {"12"});
        // The width counts the sign: 3 - 10 = -7 is padded to four characters as "-007".
        ok("int negative padded", single(header("int", "4"), {fixedPart(3, "-"), fixedPart(10)}), "-007");
        // A format given as a JSON number, or as non-numeric text in the next case, adds no
        // padding.
        ok("int format given as number", single(header("int", 4), {fixedPart(7)}), "7");
        ok("int format not a number", single(header("int", "abc"), {fixedPart(7)}), "7");
        // Without an action between them, the later part replaces the earlier one.
        ok("int two parts without action", single(header("int"), {fixedPart(1), fixedPart(2)}), "2");
        // An empty row value counts as 0, while a null one fails (see "null row value").
        ok("int empty operand", single(header("int"), {variablePart("DATA_SOURCE", "0")}), "0", {""});
        // For an int, an index past the row values reads as 0, while a string value fails in the
        // same situation.
        ok("int out of range index", single(header("int"), {variablePart("data_source", "1")}), "0", {"5"});
        // A key that is not a number selects the first row value.
        ok("int index not a number", single(header("int"), {variablePart("DATA_SOURCE", "x")}), "5", {"5"});
        // A part of unknown type contributes 0.
        ok("int unknown part type", single(header("int"), {QJsonObject{{"value_part_type", "other"}, {"value_part", "9"}}}), "0");
        ok("bool part", single(header("string"), {fixedPart(true)}), "true");
        // Division by zero cannot become an integer and is reported, whereas the double case
        // prints infinity.
        fails("int division by zero", single(header("int"), {fixedPart(1, "/"), fixedPart(0)}),
              "Cannot convert the result to an integer.");
        // Widths that are too large, do not fit 64 bits, or are negative are all rejected with the
        // format quoted.
        fails("int huge width", single(header("int", "2000000000"), {fixedPart(7)}),
              "Invalid value format \"2000000000\".");
        fails("int width beyond 64 bits", single(header("int", "99999999999999999999"), {fixedPart(7)}),
              "Invalid value format \"99999999999999999999\".");
        fails("int negative width", single(header("int", "-4"), {fixedPart(7)}), "Invalid value format \"-4\".");

        // double
        ok("double 2 / 3 two decimals", single(header("double", "2"), {fixedPart(2, "/"), fixedPart(3)}), "0.67");
        ok("double 2 / 3 six digits", single(header("double"), {fixedPart(2, "/"), fixedPart(3)}), "0.666667");
        // Numbers are grouped with the default locale's separators.
        ok("double grouping", single(header("double", "2"), {fixedPart(1234.5)}), "1,234.50");
        // Row values may use either separator: 1,5 + 1.5 = 3, printed without trailing zeros
        // because no format is given.
        ok("double operands either separator", single(header("double"), {variablePart("DATA_SOURCE", "0", "+"), variablePart("DATA_SOURCE", "1")}),
           "3", {"1,5", "1.5"});
        // The expected text is infinity formatted by the current locale, with no error set.
        ok("double division by zero", single(header("double"), {fixedPart(1, "/"), fixedPart(0)}),
           QStringLiteral("%L1").arg(qInf(), 0, 'g', -1));
        fails("double huge decimals", single(header("double", "5000"), {fixedPart(1)}), "Invalid value format \"5000\".");

        // string
        ok("string concatenation", single(header("string"), {fixedPart("a", "+"), fixedPart("b")}), "ab");
        // The format "start, count" is zero-based: "2, 3" on ABCDEFGH takes C, D and E.
        ok("substring", single(header("string", "2, 3"), {fixedPart("ABCDEFGH")}), "CDE");
        ok("substring blanks", single(header("string", "  2 ,  3 "), {fixedPart("ABCDEFGH")}), "CDE");
        // A count past the end, or a negative count, takes the rest of the string.
        ok("substring count beyond end", single(header("string", "2, 100"), {fixedPart("ABCDEFGH")}), "CDEFGH");
        ok("substring negative count", single(header("string", "2, -1"), {fixedPart("ABCDEFGH")}), "CDEFGH");
        // If either piece is not a number, the string is returned unchanged.
        ok("substring start not a number", single(header("string", "x, 3"), {fixedPart("ABCDEFGH")}), "ABCDEFGH");
        ok("substring count not a number", single(header("string", "2, y"), {fixedPart("ABCDEFGH")}), "ABCDEFGH");
        ok("huge count", single(header("string", "0, 99999999999999999999"), {fixedPart("AB")}), "AB");
        // Start 8 equals the length of ABCDEFGH, so nothing is left and the empty result is
        // reported as a failure.
        fails("substring empty", single(header("string", "8, 3"), {fixedPart("ABCDEFGH")}),
              substringFailure.arg("check that start index and count are valid."));
        fails("substring start beyond", single(header("string", "9, 1"), {fixedPart("ABCDEFGH")}),
              substringFailure.arg("start index is ouf of bounds."));
        fails("substring negative start", single(header("string", "-1, 1"), {fixedPart("ABCDEFGH")}),
              substringFailure.arg("start index is ouf of bounds."));
        // The format must have exactly two comma-separated pieces.
        fails("substring one piece", single(header("string", "2"), {fixedPart("ABCDEFGH")}),
              substringFailure.arg("invalid format, should be start, count, i.e. 10, 15."));
        fails("substring three pieces", single(header("string", "1,2,3"), {fixedPart("ABCDEFGH")}),
              substringFailure.arg("invalid format, should be start, count, i.e. 10, 15."));
        fails("string minus", single(header("string"), {fixedPart("a", "-"), fixedPart("b")}),
              "Unsupported action \"-\" with string value.");
        // An out-of-range row value for a string fails, and the error is set to empty text.
        fails("string empty value", single(header("string"), {variablePart("DATA_SOURCE", "1")}), "", {"x"});
        // An empty dynamic value empties the whole result, discarding the static "X" before it.
        fails("earlier text dropped", formula({staticElement("X"), dynamicElement(header("string"), {fixedPart("")})}), "");

        // datetime
        const QString jan31 = QStringLiteral("31.01.2024 10:00:00");
        // The dt unit marks the operand as the date, and the next part gives an amount with its
        // unit. Adding one month to 31 January 2024 lands on 29 February, because February has no
        // 31st.
        ok("plus a month", single(header("datetime"), {fixedPart(jan31, "+", "dt"), fixedPart(1, QString(), "Months")}),
           "29.02.2024 10:00:00");
        // * shifts the date forward just like +.
        ok("times adds too", single(header("datetime"), {fixedPart(jan31, "*", "dt"), fixedPart(1, QString(), "Months")}),
           "29.02.2024 10:00:00");
        ok("minus minutes", single(header("datetime"), {fixedPart(jan31, "-", "dt"), fixedPart(90, QString(), "Minutes")}),
           "31.01.2024 08:30:00");
        // The unit matches in any letter case, and the amount may be given as text.
        ok("unit any case", single(header("datetime"), {fixedPart(jan31, "+", "dt"), fixedPart("1", QString(), "YEARS")}),
           "31.01.2025 10:00:00");
        // Several shifts chain: +2 days gives 2 February, and +3 hours gives 13:00.
        ok("days and hours", single(header("datetime"), {fixedPart(jan31, "+", "dt"), fixedPart(2, "+", "days"), fixedPart(3, QString(), "Hours")}),
           "02.02.2024 13:00:00");
        // A fractional amount of 2.5 hours leaves the date unchanged without an error.
        ok("fractional amount", single(header("datetime"), {fixedPart(jan31, "+", "dt"), fixedPart("2.5", QString(), "Hours")}), jan31);
        // The value format is the output pattern for the date.
        ok("output pattern", single(header("datetime", "dd.MM.yyyy"), {fixedPart(jan31)}), "31.01.2024");
        ok("data source date", single(header("datetime", "yyyy-MM-dd"), {variablePart("DATA_SOURCE", "0", "+", "dt"), fixedPart(1, QString(), "Days")}),
           "2024-02-01", {jan31});
        // Two dates cannot be combined, because the right one has no amount unit.
        fails("date on the right", single(header("datetime"), {fixedPart(jan31, "+", "dt"), fixedPart("01.02.2024 00:00:00", QString(), "dt")}),
              "Date and time units not specified, can't calculate the result.");
        fails("unknown unit", single(header("datetime"), {fixedPart(jan31, "+", "dt"), fixedPart(1, QString(), "Weeks")}),
              "Invalid date and time unit specified.");
        // Only the fixed form is accepted as input, so an ISO-style date fails to convert.
        fails("not the fixed form", single(header("datetime"), {fixedPart("2024-01-31")}), "Could't convert date.");
        fails("shift of a bad date", single(header("datetime"), {fixedPart("2024-01-31", "+", "dt"), fixedPart(1, QString(), "Days")}), "");
        // Amounts that push the date out of range fail the same way as unreadable dates.
        fails("huge month amount", single(header("datetime"), {fixedPart(jan31, "+", "dt"), fixedPart(2000000000, QString(), "Months")}),
              "Could't convert date.");
        fails("huge year amount", single(header("datetime"), {fixedPart(jan31, "-", "dt"), fixedPart(2000000000, QString(), "Years")}),
              "Could't convert date.");

        // Malformed formulas and lookups.
        fails("empty formula", QString(), "The formula is empty");
        // Both parse failures expect Qt's own parser message for the same text.
        fails("not JSON", "[{\"element_type\": ", jsonError("[{\"element_type\": "));
        fails("deeply nested", QString(5000, QLatin1Char('[')), jsonError(QByteArray(5000, '[')));
        // A top-level object and an empty array both fail with the error set to empty text.
        fails("top level object", "{\"element_type\": \"static\", \"element_value\": \"A\"}", "");
        fails("empty array", "[]", "");
        fails("unknown value type", single(header("float"), {fixedPart(1)}), "Unknown type of value.");
        // A dynamic element whose value is not an array has no header, so it fails as an unknown
        // type.
        fails("no header", formula({QJsonObject{{"element_type", "dynamic"}, {"element_value", "text"}}}),
              "Unknown type of value.");
        fails("unknown table", single(header("string"), {variablePart("OTHER", "0")}), "");
        fails("unknown common value", single(header("string"), {variablePart("COMMON_VALUES", "tomorrow")}), "");
        // A null row value fails, while an empty one reads as 0 (see "int empty operand").
        fails("null row value", single(header("int"), {variablePart("DATA_SOURCE", "0")}), "", {QString()});
        fails("index equal to row count", single(header("string"), {variablePart("DATA_SOURCE", "1")}), "", {"x"});
        // A row value of "-" is taken as an operator, leaving it without operands.
        fails("minus as a value", single(header("int"), {variablePart("DATA_SOURCE", "0")}),
              "Not enough values for the action \"-\".", {"-"});
        fails("trailing action", single(header("int"), {fixedPart(5, "+")}), "Not enough values for the action \"+\".");
        fails("no parts", single(header("int"), {}), "The value has no parts to calculate.");
    }

    // save is true here, yet the counter must stay "0", because none of these formulas names a
    // save_field.
    void evaluation()
    {
        QFETCH(QString, formulaText);
        QFETCH(QStringList, rowValues);
        QFETCH(QString, result);
        QFETCH(QString, error);
        QString reported = QStringLiteral("untouched");
        QCOMPARE(calculateFormula(formulaText, db, rowValues, true, reported), result);
        QCOMPARE(reported, error);
        QCOMPARE(storedValue(counterId), QStringLiteral("0"));
    }

    // CURRENT_DATE gives the present moment in dateTimeFormat, which is checked to within two
    // seconds. Both the table and key names match in lower case.
    void currentDate()
    {
        QString error;
        const QDateTime before = QDateTime::currentDateTime();
        const QString now = calculateFormula(single(header("datetime"), {variablePart("common_values", "CURRENT_DATE")}),
                                             db, {}, false, error);
        const QDateTime read = QDateTime::fromString(now, FormulaEvaluator::dateTimeFormat);
        QVERIFY2(read.isValid(), qPrintable(now));
        QVERIFY(qAbs(read.secsTo(before)) <= 2);

        // The same value shifted by two days must match the date read above plus two days.
        const QString ahead = calculateFormula(
            single(header("datetime", "dd.MM.yyyy"), {variablePart("COMMON_VALUES", "current_date", "+", "dt"), fixedPart(2, QString(), "Days")}),
            db, {}, false, error);
        QCOMPARE(ahead, read.date().addDays(2).toString("dd.MM.yyyy"));
    }

    // Lookup ids match exactly: the same id in upper case is not found, and a NULL value is
    // reported with the field's name.
    void globalFieldLookup_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("found") << counterId << "0" << "untouched";
        QTest::newRow("other letter case") << counterId.toUpper() << ""
                                           << QString("No global field found with this ID %1 in global fields table. Please re-add any deleted fields in table and in formula or else the value of the formula can't be calculated. Or delete label fields with formula, that uses deleted field.")
                                                  .arg(counterId.toUpper());
        QTest::newRow("null value") << emptyId << "" << "Field Empty has empty value, formula can't be calculated";
    }

    void globalFieldLookup()
    {
        QFETCH(QString, id);
        QFETCH(QString, result);
        QFETCH(QString, error);
        QString reported = QStringLiteral("untouched");
        QCOMPARE(calculateFormula(single(header("int"), {variablePart("GLOBAL_FIELDS", id)}), db, {}, true, reported),
                 result);
        QCOMPARE(reported, error);
    }

    // The formula reads the counter, adds 1, pads to four digits and saves to saveId. When saving,
    // each call reads the previous save, so results count up and the counter ends at "3". An
    // upper-case save id still matches, unlike a lookup id. Without saving, or with an id no row
    // has, every call gives 0001 and the counter stays "0".
    void runningNumber_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("saveId");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QString>("stored");
        QTest::newRow("saving") << true << counterId << QStringList{"0001", "0002", "0003"} << "3";
        QTest::newRow("id in upper case") << true << counterId.toUpper() << QStringList{"0001", "0002", "0003"} << "3";
        QTest::newRow("preview") << false << counterId << QStringList{"0001", "0001", "0001"} << "0";
        // Replacing each '0' in emptyId gives an id that matches no row.
        QTest::newRow("unknown id") << true << QString(emptyId).replace('0', 'f') << QStringList{"0001", "0001", "0001"} << "0";
    }

    void runningNumber()
    {
        QFETCH(bool, save);
        QFETCH(QString, saveId);
        QFETCH(QStringList, results);
        QFETCH(QString, stored);
        const QString f = single(header("int", "4", saveId), {variablePart("GLOBAL_FIELDS", counterId, "+"), fixedPart(1)});
        QStringList got;
        for (int i = 0; i < 3; ++i) {
            QString error;
            got << calculateFormula(f, db, {}, save, error);
            // A failed calculation returns empty text, so the error is shown as the reason.
            QVERIFY2(!got.last().isEmpty(), qPrintable(error));
        }
        QCOMPARE(got, results);
        // Stored without the leading zeros, so the next addition reads it.
        QCOMPARE(storedValue(counterId), stored);
    }

    // A running number is stored in plain digits at any size, and an item
    // that shows the counter reads it as the number it is, also in the
    // exponent form in which whole numbers from a million up used to be stored.
    void runningNumberAcrossDigits_data()
    {
        QTest::addColumn<QString>("start");   // stored before
        QTest::addColumn<QString>("shown");   // the counter eight digits wide
        QTest::addColumn<QString>("printed"); // the next running number, eight digits wide
        QTest::addColumn<QString>("stored");
        // For example, 999999 is shown as 00999999, then 999999 + 1 is printed as 01000000 and
        // stored as "1000000", without padding.
        QTest::newRow("999,999 to a million") << "999999" << "00999999" << "01000000" << "1000000";
        QTest::newRow("1,000,009 to 1,000,010") << "1000009" << "01000009" << "01000010" << "1000010";
        QTest::newRow("9,999,999 to ten million") << "9999999" << "09999999" << "10000000" << "10000000";
        // Values past the 32-bit range, up to 2^53, are expected to stay exact.
        QTest::newRow("2^31 - 1 to 2^31") << "2147483647" << "2147483647" << "2147483648" << "2147483648";
        QTest::newRow("two thousand million") << "1999999999" << "1999999999" << "2000000000" << "2000000000";
        QTest::newRow("2^53 - 1 to 2^53")
            << "9007199254740991" << "9007199254740991" << "9007199254740992" << "9007199254740992";
        // -1000001 + 1 = -1000000 already fills eight characters with its sign, so no zeros are
        // added.
        QTest::newRow("below minus a million") << "-1000001" << "-1000001" << "-1000000" << "-1000000";
        // Exponent forms are read as the whole numbers they denote and stored back in plain
        // digits.
        QTest::newRow("a million in exponent form") << "1e+06" << "01000000" << "01000001" << "1000001";
        QTest::newRow("1,000,010 in exponent form") << "1.00001e+06" << "01000010" << "01000011" << "1000011";
        QTest::newRow("two million in exponent form") << "2e+06" << "02000000" << "02000001" << "2000001";
        QTest::newRow("ten million in exponent form") << "1e+07" << "10000000" << "10000001" << "10000001";
        // -1e+06 + 1 = -999999, padded with the sign counted to "-0999999".
        QTest::newRow("minus a million in exponent form") << "-1e+06" << "-1000000" << "-0999999" << "-999999";
        // 0.000015 rounds to 0 for display, but the stored value is the unrounded 1.000015.
        QTest::newRow("exponent form of a fraction") << "1.5e-05" << "00000000" << "00000001" << "1.000015";
        // "2E3" shows as 0, like any lone operand that is not read as an integer, yet in the
        // addition it counts as 2000, giving 2001.
        QTest::newRow("other exponent forms are no integers") << "2E3" << "00000000" << "00002001" << "2001";
    }

    void runningNumberAcrossDigits()
    {
        QFETCH(QString, start);
        QFETCH(QString, shown);
        QFETCH(QString, printed);
        QFETCH(QString, stored);
        setStored(counterId, start);
        // This formula has no save_field, so showing the counter does not change the stored value.
        const QString counter = single(header("int", "8"), {variablePart("GLOBAL_FIELDS", counterId)});
        const QString next =
            single(header("int", "8", counterId), {variablePart("GLOBAL_FIELDS", counterId, "+"), fixedPart(1)});
        QString error;
        QCOMPARE(calculateFormula(counter, db, {}, true, error), shown);
        QCOMPARE(calculateFormula(next, db, {}, true, error), printed);
        QCOMPARE(storedValue(counterId), stored);
        // The same error string is passed to both calls, so this checks that neither call reported
        // anything.
        QCOMPARE(error, QString());
    }

    void storedForms_data()
    {
        QTest::addColumn<QString>("formulaText");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("locale");
        // A double is stored with its decimals but without grouping.
        QTest::newRow("double stored as printed, without grouping")
            << single(header("double", "2", counterId), {fixedPart(1234.5)}) << "1,234.50" << "1234.50" << "en_US";
        // A running double past 1000 must read back what it stored.
        QTest::newRow("double read back")
            << formula({dynamicElement(header("double", "2", counterId), {fixedPart(1234.5)}), staticElement(" "),
                        dynamicElement(header("double", "2"), {variablePart("GLOBAL_FIELDS", counterId, "+"), fixedPart(1)})})
            << "1,234.50 1,235.50" << "1234.50" << "en_US";
        // Under de_DE the stored text uses a comma and is still read back correctly.
        QTest::newRow("double read back, comma locale")
            << formula({dynamicElement(header("double", "2", counterId), {fixedPart(1234.5)}), staticElement(" "),
                        dynamicElement(header("double", "2"), {variablePart("GLOBAL_FIELDS", counterId, "+"), fixedPart(1)})})
            << "1.234,50 1.235,50" << "1234,50" << "de_DE";
        // An int is displayed rounded but stored as the unrounded 3.5.
        QTest::newRow("int stored unrounded")
            << single(header("int", "3", counterId), {fixedPart(7, "/"), fixedPart(2)}) << "004" << "3.5" << "en_US";
        // 1 / 100000 is stored in plain digits with a point, even under de_DE.
        QTest::newRow("int fraction stored without exponent")
            << single(header("int", "3", counterId), {fixedPart(1, "/"), fixedPart(100000)}) << "000" << "0.00001"
            << "en_US";
        QTest::newRow("int fraction, comma locale")
            << single(header("int", "3", counterId), {fixedPart(1, "/"), fixedPart(100000)}) << "000" << "0.00001"
            << "de_DE";
        // A datetime is stored in the fixed input form, whatever output pattern is used.
        QTest::newRow("datetime stored in the fixed form")
            << single(header("datetime", "yyyy", counterId), {fixedPart("31.01.2024 10:00:00")}) << "2024"
            << "31.01.2024 10:00:00" << "en_US";
        // A string is stored before the substring is taken.
        QTest::newRow("string stored whole")
            << single(header("string", "0, 2", counterId), {fixedPart("ABCD")}) << "AB" << "ABCD" << "en_US";
        // A failing substring or an empty string leaves the counter at "0".
        QTest::newRow("failing substring stores nothing")
            << single(header("string", "9, 1", counterId), {fixedPart("ABCD")}) << "" << "0" << "en_US";
        QTest::newRow("empty string stores nothing")
            << single(header("string", QJsonValue::Undefined, counterId), {fixedPart("")}) << "" << "0" << "en_US";
        // The first element saves 41 even though the second element's unknown type empties the
        // overall result.
        QTest::newRow("earlier value stays stored")
            << formula({dynamicElement(header("int", QJsonValue::Undefined, counterId), {fixedPart(41)}),
                        dynamicElement(header("float"), {fixedPart(1)})})
            << "" << "41" << "en_US";
    }

    void storedForms()
    {
        QFETCH(QString, formulaText);
        QFETCH(QString, result);
        QFETCH(QString, stored);
        QFETCH(QString, locale);
        // Each row sets its own locale, and init restores en_US before the next test function.
        QLocale::setDefault(QLocale(locale));
        QString error;
        QCOMPARE(calculateFormula(formulaText, db, {}, true, error), result);
        QCOMPARE(storedValue(counterId), stored);
    }

    // A fresh database has no GLOBAL_FIELDS table, so the lookup returns empty text and an error
    // naming the table.
    void unreadableGlobalFields()
    {
        QTemporaryDir other;
        QSqlDatabase empty;
        QVERIFY(openDatabase(empty, other.filePath("empty.sqlite")));
        QString error;
        QCOMPARE(calculateFormula(single(header("int"), {variablePart("GLOBAL_FIELDS", counterId)}), empty, {}, true, error),
                 QString());
        QVERIFY2(error.contains("GLOBAL_FIELDS", Qt::CaseInsensitive), qPrintable(error));
        // Closes the connection before the function returns and the temporary directory holding
        // its file is removed.
        closeDatabase(empty);
    }

    // Numbers under locales whose decimal point is a comma.
    void commaLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("formulaText");
        QTest::addColumn<QStringList>("rowValues");
        QTest::addColumn<QString>("result");
        for (const QString &locale : {QStringLiteral("de_DE"), QStringLiteral("ru_RU")}) {
            auto row = [&](const char *name, const QString &f, const QString &result, const QStringList &values = {}) {
                QTest::addRow("%s %s", qPrintable(locale), name) << locale << f << values << result;
            };
            // Under these locales the decimal comma appears in the output: 2 / 3 gives 0,67.
            row("two decimals", single(header("double", "2"), {fixedPart(2, "/"), fixedPart(3)}), "0,67");
            row("six digits", single(header("double"), {fixedPart(2, "/"), fixedPart(3)}), "0,666667");
            // 1.5 * 2.5 = 3.75 is printed as 3,75, with operands accepted in either form.
            row("operands with either separator", single(header("double", "2"), {variablePart("DATA_SOURCE", "0", "*"), variablePart("DATA_SOURCE", "1")}),
                "3,75", {"1.5", "2,5"});
            // 7 / 2 rounds to 4 and pads to 004 regardless of locale.
            row("int unaffected", single(header("int", "3"), {fixedPart(7, "/"), fixedPart(2)}), "004");
            // 1,5 + 1 = 2.5 rounds to 3.
            row("int from text", single(header("int"), {variablePart("DATA_SOURCE", "0", "+"), fixedPart(1)}), "3", {"1,5"});
        }
        // Grouping with points is checked only under de_DE.
        QTest::addRow("de_DE grouping") << "de_DE" << single(header("double", "2"), {fixedPart(1234.5)}) << QStringList() << "1.234,50";
    }

    void commaLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, formulaText);
        QFETCH(QStringList, rowValues);
        QFETCH(QString, result);
        QLocale::setDefault(QLocale(locale));
        QString error;
        // Runs without saving, since none of these cases checks the store.
        QCOMPARE(calculateFormula(formulaText, db, rowValues, false, error), result);
    }
};

// Provides a main that runs the tests without a GUI application. The moc include is required
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFormula)
#include "tst_documents_formula.moc"
