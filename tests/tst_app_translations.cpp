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
        const QRegularExpression hidden(
            QStringLiteral("\\btranslate\\(\\s*\"[^\"]*\"\\s*,\\s*[^\"\\s]|\\btr\\(\\s*[^\"\\s)]"));
        const QRegularExpression marked(QStringLiteral("\\bQT_TR(ANSLATE)?_N?_?NOOP3?\\("));
        QStringList found;
        for (const QString &directory : translatedDirectories()) {
            QDirIterator it(sourceRoot + QLatin1Char('/') + directory,
                            {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString code = QString::fromUtf8(file.readAll());
                // Texts marked for lupdate may be translated later from a variable.
                if (code.contains(marked))
                    continue;
                QRegularExpressionMatchIterator matches = hidden.globalMatch(code);
                while (matches.hasNext()) {
                    const int line = code.leftRef(matches.next().capturedStart()).count(QLatin1Char('\n')) + 1;
                    found << QStringLiteral("%1:%2").arg(file.fileName()).arg(line);
                }
            }
        }
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("Text given to translation that lupdate cannot see:\n")
                                              + found.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TranslationsTest)
#include "tst_app_translations.moc"
