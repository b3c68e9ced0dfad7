#include "store/configuration.h"
#include "store/directories.h"

#include "testutil.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

class ConfigurationTest : public QObject
{
    Q_OBJECT

    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    QByteArray configHome = qgetenv("XDG_CONFIG_HOME");

private slots:
    void init() { resetUserDirectories(); }

    // Whatever a case did to the user directories, even when it failed half-way.
    void cleanup()
    {
        qputenv("XDG_DATA_HOME", dataHome);
        qputenv("XDG_CONFIG_HOME", configHome);
    }

    void directoriesAreCreatedOnDemand()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(!QDir(data).exists());
        bool ok = false;
        QCOMPARE(appDataDirectory(ok), data);
        QVERIFY(ok);
        QVERIFY(QDir(data).exists());
        QCOMPARE(appDataDirectory(ok), data);
        QVERIFY(ok);
        const QString config = appConfigDirectory();
        QCOMPARE(config, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
        QVERIFY(QDir(config).exists());
    }

    void uncreatableDirectoriesGiveMessageOrEmpty()
    {
        // Values of an earlier start must not survive a failed one.
        QVERIFY(loadConfiguration());
        QCOMPARE(configValue(maxPrintCountKey, 42).toInt(), 0);

        // A file where the parent directory should be makes mkpath fail.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        for (const QString &p : {data, config}) {
            QDir().mkpath(QFileInfo(p).path());
            QFile blocker(QFileInfo(p).path() + "/blocker");
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        qputenv("XDG_DATA_HOME", QFileInfo(data).path().toUtf8() + "/blocker/x");
        qputenv("XDG_CONFIG_HOME", QFileInfo(config).path().toUtf8() + "/blocker/x");
        bool ok = true;
        const QString message = appDataDirectory(ok);
        const QString configDir = appConfigDirectory();
        QVERIFY(!loadConfiguration());
        cleanup(); // back to the private directories
        QVERIFY(!ok);
        QCOMPARE(message, QStringLiteral("Failed to create application data directory."));
        QVERIFY(configDir.isEmpty());
        QCOMPARE(configValue("Configuration/Printing/MaxPrintCount", 42).toInt(), 42);
    }

    void firstStartWritesDefaults()
    {
        QVERIFY(loadConfiguration());
        QSettings file(configurationFilePath(), QSettings::IniFormat);
        QCOMPARE(file.allKeys().size(), 3);
        QCOMPARE(file.value(maxPrintCountKey).toInt(), 0);
        QCOMPARE(file.value(adminPasswordKey).toString(), QString());
        QCOMPARE(file.value(disableTableEditingKey).toBool(), false);
        QCOMPARE(configValue(maxPrintCountKey, 7).toInt(), 0);
        QCOMPARE(configValue(disableTableEditingKey, true).toBool(), false);
        QCOMPARE(configValue("Configuration/Nope", "dflt").toString(), QStringLiteral("dflt"));
    }

    void presentKeysAreKeptAndForeignKeysCached()
    {
        QDir().mkpath(appConfigDirectory());
        {
            QSettings file(configurationFilePath(), QSettings::IniFormat);
            file.setValue(maxPrintCountKey, 5);
            file.setValue("Configuration/Printing/Extra", "keep me");
        }
        QVERIFY(loadConfiguration());
        QSettings file(configurationFilePath(), QSettings::IniFormat);
        QCOMPARE(file.value(maxPrintCountKey).toInt(), 5);
        QCOMPARE(file.value("Configuration/Printing/Extra").toString(), QStringLiteral("keep me"));
        QVERIFY(file.contains(disableTableEditingKey));
        QCOMPARE(configValue("Configuration/Printing/Extra").toString(), QStringLiteral("keep me"));
        QCOMPARE(configValue(maxPrintCountKey).toInt(), 5);

        // A key taken out of the file is gone after the next load.
        file.remove("Configuration/Printing/Extra");
        file.sync();
        QVERIFY(loadConfiguration());
        QCOMPARE(configValue("Configuration/Printing/Extra", "gone").toString(), QStringLiteral("gone"));
    }

    void plainPasswordIsReplacedByItsHash()
    {
        QDir().mkpath(appConfigDirectory());
        {
            QSettings file(configurationFilePath(), QSettings::IniFormat);
            file.setValue(adminPasswordKey, "Secret1");
        }
        QVERIFY(loadConfiguration());
        QFile raw(configurationFilePath());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray text = raw.readAll();
        QVERIFY(!text.contains("Secret1"));
        const QString stored = configValue(adminPasswordKey).toString();
        QVERIFY(isHashedPassword(stored));
        QVERIFY(verifyPassword("Secret1", stored));
        QVERIFY(!verifyPassword("secret1", stored));
        QVERIFY(!verifyPassword("", stored));
        // A second start keeps the hash as it is.
        QVERIFY(loadConfiguration());
        QCOMPARE(configValue(adminPasswordKey).toString(), stored);
    }

    // A password written by hand is taken whole, also with the characters that
    // Qt's INI reading takes as a list separator or a comment; the other keys stay.
    void handWrittenPasswordIsTakenWhole_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("notPassword");
        QTest::addColumn<QByteArray>("start"); // put before the group; "-": the other keys are missing
        QTest::newRow("comma") << QByteArray("ab,cd") << "ab,cd" << "ab" << QByteArray();
        QTest::newRow("comma and blank") << QByteArray("ab, cd") << "ab, cd" << "ab,cd" << QByteArray();
        QTest::newRow("semicolon") << QByteArray("ab;cd") << "ab;cd" << "ab" << QByteArray();
        QTest::newRow("only a comma") << QByteArray(",") << "," << "" << QByteArray();
        QTest::newRow("blanks around") << QByteArray("  ab;cd  ") << "ab;cd" << "  ab;cd  " << QByteArray();
        QTest::newRow("comma, quoted") << QByteArray("\"ab,cd\"") << "ab,cd" << "\"ab,cd\"" << QByteArray();
        QTest::newRow("semicolon, quoted") << QByteArray("\"ab;cd\"") << "ab;cd" << "ab" << QByteArray();
        QTest::newRow("quoted with blanks") << QByteArray("\" ab;cd \"") << " ab;cd " << "ab;cd" << QByteArray();
        QTest::newRow("quoted with escapes")
            << QByteArray("\"a\\\"b\\\\;c\"") << "a\"b\\;c" << "a\\\"b\\\\;c" << QByteArray();
        QTest::newRow("equals sign") << QByteArray("a=b") << "a=b" << "a" << QByteArray();
        QTest::newRow("leading at sign") << QByteArray("@ab") << "@ab" << "ab" << QByteArray();
        QTest::newRow("not ASCII") << QByteArray("\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c;1")
                                   << QString::fromUtf8("\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c;1")
                                   << QString::fromLatin1("\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c")
                                   << QByteArray();
        QTest::newRow("byte order mark") << QByteArray("ab;cd") << "ab;cd" << "ab" << QByteArray("\xef\xbb\xbf");
        // Qt rewrites the whole file when it adds the missing keys.
        QTest::newRow("comma, other keys missing") << QByteArray("ab,cd") << "ab,cd" << "ab, cd" << QByteArray("-");
        QTest::newRow("semicolon, other keys missing") << QByteArray("ab;cd") << "ab;cd" << "ab" << QByteArray("-");
        QTest::newRow("comment and other groups")
            << QByteArray("ab,cd") << "ab,cd" << "ab" << QByteArray("; written by hand\n[Other]\nAccess\\AdminPassword=no\n");
    }

    void handWrittenPasswordIsTakenWhole()
    {
        QFETCH(QByteArray, written);
        QFETCH(QString, password);
        QFETCH(QString, notPassword);
        QFETCH(QByteArray, start);
        const bool alone = start == "-";
        QDir().mkpath(appConfigDirectory());
        {
            QFile file(configurationFilePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write((alone ? QByteArray() : start) + "[Configuration]\nAccess\\AdminPassword=" + written + "\n"
                       + (alone ? "" : "Access\\DisableTableEditing=true\nPrinting\\MaxPrintCount=3\n"));
        }
        QVERIFY(loadConfiguration());
        const QString stored = configValue(adminPasswordKey).toString();
        QVERIFY2(isHashedPassword(stored), qPrintable(stored));
        QVERIFY(verifyPassword(password, stored));
        QVERIFY(!verifyPassword(notPassword, stored));
        QCOMPARE(configValue(maxPrintCountKey).toInt(), alone ? 0 : 3);
        QCOMPARE(configValue(disableTableEditingKey).toBool(), !alone);

        // The file holds the hash, which the next start reads back unchanged.
        QFile raw(configurationFilePath());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(!raw.readAll().contains(written));
        QCOMPARE(QSettings(configurationFilePath(), QSettings::IniFormat).value(adminPasswordKey).toString(), stored);
        QVERIFY(loadConfiguration());
        QCOMPARE(configValue(adminPasswordKey).toString(), stored);
    }

    void passwordForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("accepted");
        const QString hashed = hashPassword("pw", 1000);
        QTest::newRow("plain match") << "pw" << "pw" << true;
        QTest::newRow("plain other case") << "pw" << "PW" << false;
        QTest::newRow("hash match") << hashed << "pw" << true;
        QTest::newRow("hash wrong") << hashed << "pw " << false;
        QTest::newRow("broken hash") << "pbkdf2-sha256$x$y" << "pw" << false;
        QTest::newRow("hash text typed in") << hashed << hashed << false;
    }

    void passwordForms()
    {
        QFETCH(QString, stored);
        QFETCH(QString, entered);
        QFETCH(bool, accepted);
        QCOMPARE(verifyPassword(entered, stored), accepted);
    }
};

QTEST_GUILESS_MAIN(ConfigurationTest)
#include "tst_store_configuration.moc"
