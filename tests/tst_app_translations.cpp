// Every text the code gives to translation has a Russian translation in the
// compiled-in catalogue. The texts are found by lupdate, run as the
// update_translations target runs it, so a text lupdate cannot see is a
// failure too.
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

const QString sourceRoot = QStringLiteral(QUINTARA_SOURCE_DIR);

QStringList translatedDirectories()
{
    return QStringLiteral(QUINTARA_TRANSLATED_DIRS).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

struct Text
{
    QString context;
    QString source;
    QString comment;
    bool numerus = false;
};

QVector<Text> readTexts(QIODevice &ts, QString &error)
{
    QVector<Text> texts;
    QString context;
    QXmlStreamReader xml(&ts);
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("TS"))
            continue;
        if (xml.name() != QLatin1String("context")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("message")) {
                Text text;
                text.context = context;
                text.numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("source"))
                        text.source = xml.readElementText();
                    else if (xml.name() == QLatin1String("comment"))
                        text.comment = xml.readElementText();
                    else
                        xml.skipCurrentElement();
                }
                texts << text;
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    error = xml.errorString();
    return texts;
}

// The names under which a file keeps texts marked for lupdate: the variable
// whose initialiser holds QT_TR_NOOP or QT_TRANSLATE_NOOP (an array, a table of
// records, one text, a designated member), and the loop variable of a
// range-for over such a name.
QSet<QString> markedNames(const QString &code)
{
    const QRegularExpression marked(QStringLiteral("\\bQT_TR(ANSLATE)?_N?_?NOOP3?\\("));
    const QRegularExpression declared(QStringLiteral("\\b(\\w+)\\s*(?:\\[[^\\]]*\\]\\s*)*=(?!=)"));
    QSet<QString> names;
    QRegularExpressionMatchIterator marks = marked.globalMatch(code);
    while (marks.hasNext()) {
        const int at = marks.next().capturedStart();
        // The declaration holding the mark begins after the statement before it.
        const int from = code.lastIndexOf(QLatin1Char(';'), at) + 1;
        QString name;
        QRegularExpressionMatchIterator candidates = declared.globalMatch(code.mid(from, at - from));
        while (candidates.hasNext())
            name = candidates.next().captured(1);
        if (!name.isEmpty())
            names << name;
    }
    const QRegularExpression rangeFor(QStringLiteral("\\bfor\\s*\\([^;)]*?\\b(\\w+)\\s*:\\s*(\\w+)\\s*\\)"));
    QRegularExpressionMatchIterator loops = rangeFor.globalMatch(code);
    while (loops.hasNext()) {
        const QRegularExpressionMatch loop = loops.next();
        if (names.contains(loop.captured(2)))
            names << loop.captured(1);
    }
    return names;
}

// The argument that starts at `from`, up to the comma or parenthesis that ends it.
QString argumentAt(const QString &code, int from)
{
    int depth = 0;
    for (int i = from; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('['))
            ++depth;
        else if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && depth-- == 0)
            return code.mid(from, i - from);
        else if (c == QLatin1Char(',') && depth == 0)
            return code.mid(from, i - from);
    }
    return code.mid(from);
}

// The lines of the code where a text reaches translate() or tr() as something
// other than a literal, which lupdate cannot see. A marked text given by its
// name (names[i], entry.text) was seen where it was marked.
QVector<int> hiddenTexts(const QString &code)
{
    const QRegularExpression hidden(
        QStringLiteral("\\btranslate\\(\\s*\"[^\"]*\"\\s*,\\s*(?=[^\"\\s])|\\btr\\(\\s*(?=[^\"\\s)])"));
    const QRegularExpression reference(QStringLiteral("^(\\w+)(?:\\[[^\\]]*\\])?(?:(?:\\.|->)(\\w+))?$"));
    const QSet<QString> marked = markedNames(code);
    QVector<int> lines;
    QRegularExpressionMatchIterator matches = hidden.globalMatch(code);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QRegularExpressionMatch name = reference.match(argumentAt(code, match.capturedEnd()).trimmed());
        if (name.hasMatch() && (marked.contains(name.captured(1)) || marked.contains(name.captured(2))))
            continue;
        lines << code.leftRef(match.capturedStart()).count(QLatin1Char('\n')) + 1;
    }
    return lines;
}

} // namespace

class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    void everyTextOfTheCodeHasARussianTranslation()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ts = dir.filePath(QStringLiteral("code.ts"));
        QProcess lupdate;
        lupdate.setWorkingDirectory(sourceRoot);
        lupdate.start(QStringLiteral(QUINTARA_LUPDATE),
                      QStringList{QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                                  QStringLiteral("-I"), sourceRoot}
                          + translatedDirectories() + QStringList{QStringLiteral("-ts"), ts});
        QVERIFY2(lupdate.waitForFinished(60000), qPrintable(lupdate.errorString()));
        QCOMPARE(lupdate.exitCode(), 0);
        // A warning means texts whose context lupdate cannot tell.
        const QString warnings = QString::fromLocal8Bit(lupdate.readAllStandardError());
        QVERIFY2(warnings.trimmed().isEmpty(), qPrintable(warnings));

        QFile file(ts);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString error;
        const QVector<Text> texts = readTexts(file, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(texts.size() > 100);

        QTranslator russian;
        QVERIFY(russian.load(QStringLiteral(":/quintara_ru.qm")));
        // Shown only when the translation is not installed: never seen translated.
        const QSet<QPair<QString, QString>> untranslated{
            {QStringLiteral("QObject"), QStringLiteral("Failed to install translator")}};
        QStringList missing;
        for (const Text &text : texts) {
            if (untranslated.contains({text.context, text.source}))
                continue;
            const QByteArray context = text.context.toUtf8();
            const QByteArray source = text.source.toUtf8();
            const QByteArray comment = text.comment.toUtf8();
            const char *disambiguation = text.comment.isEmpty() ? nullptr : comment.constData();
            // Russian has three plural forms: one, few, many.
            const QVector<int> counts = text.numerus ? QVector<int>{1, 2, 5} : QVector<int>{-1};
            for (int n : counts) {
                if (russian.translate(context.constData(), source.constData(), disambiguation, n).isEmpty()) {
                    missing << QStringLiteral("%1: \"%2\"%3")
                                   .arg(text.context, text.source,
                                        n < 0 ? QString() : QStringLiteral(" (n = %1)").arg(n));
                }
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("No Russian translation for:\n")
                                                + missing.join(QLatin1Char('\n'))));
    }

    // lupdate sees only literal texts: a helper that hands its argument to
    // translate() hides every text passed to it.
    void textsReachTranslationAsLiterals()
    {
        QStringList found;
        for (const QString &directory : translatedDirectories()) {
            QDirIterator it(sourceRoot + QLatin1Char('/') + directory,
                            {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                for (int line : hiddenTexts(QString::fromUtf8(file.readAll())))
                    found << QStringLiteral("%1:%2").arg(file.fileName()).arg(line);
            }
        }
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("Text given to translation that lupdate cannot see:\n")
                                              + found.join(QLatin1Char('\n'))));
    }

    // Texts marked with QT_TR_NOOP or QT_TRANSLATE_NOOP are translated later
    // through the name they were given; any other text passed as a variable
    // is hidden, in a file with marked texts too.
    void hiddenTextsBesideMarkedTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVector<int>>("lines");
        const QString names = QStringLiteral("static const char *const names[] = {\n"
                                             "    QT_TR_NOOP(\"Name\"),\n"
                                             "    QT_TR_NOOP(\"Code\"),\n"
                                             "};\n");
        QTest::newRow("no marked texts") << QStringLiteral("QString f(const char *t)\n{\n    return tr(t);\n}\n")
                                         << QVector<int>{3};
        QTest::newRow("marked array by index") << names + QStringLiteral("QString f(int i) { return tr(names[i]); }\n")
                                               << QVector<int>{};
        QTest::newRow("hidden text beside a marked array")
            << names + QStringLiteral("QString f(int i) { return tr(names[i]); }\n"
                                      "QString g(const QString &t) { return tr(qPrintable(t)); }\n")
            << QVector<int>{6};
        QTest::newRow("a name that only begins like the marked one")
            << names + QStringLiteral("QString f(int i) { return QObject::tr(namesOfOthers[i]); }\n")
            << QVector<int>{5};
        QTest::newRow("marked single text") << QStringLiteral("const char *title = QT_TR_NOOP(\"Title\");\n"
                                                              "QString f() { return tr(title); }\n"
                                                              "QString g(const char *t) { return tr(t); }\n")
                                            << QVector<int>{3};
        QTest::newRow("marked texts of a context")
            << QStringLiteral("const char *kinds[] = {QT_TRANSLATE_NOOP(\"Kinds\", \"CSV file\")};\n"
                              "QString f(int k) { return QCoreApplication::translate(\"Kinds\", kinds[k]); }\n"
                              "QString g(const char *t) { return QCoreApplication::translate(\"Kinds\", t); }\n")
            << QVector<int>{3};
        QTest::newRow("members of a marked table")
            << QStringLiteral("struct Entry { int id; const char *text; };\n"
                              "const Entry entries[] = {{1, QT_TR_NOOP(\"One\")}, {2, QT_TR_NOOP(\"Two\")}};\n"
                              "void f()\n{\n"
                              "    for (const Entry &entry : entries)\n"
                              "        add(tr(entry.text));\n"
                              "    add(tr(entries[0].text));\n"
                              "    add(tr(other.text));\n"
                              "}\n")
            << QVector<int>{8};
    }

    void hiddenTextsBesideMarkedTexts()
    {
        QFETCH(QString, code);
        QFETCH(QVector<int>, lines);
        QCOMPARE(hiddenTexts(code), lines);
    }
};

QTEST_GUILESS_MAIN(TranslationsTest)
#include "tst_app_translations.moc"
