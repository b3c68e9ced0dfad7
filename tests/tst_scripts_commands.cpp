// The developer scripts as a newcomer meets them: a wrong command is told so at
// once, and what a run leaves behind can be found.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Script paths and each run's working directory both come from this root, so every script runs as
// if started from the top of the source tree.
const QString sourceRoot = QStringLiteral(QUINTARA_SOURCE_DIR);

// What one script run gave back; code stays -1 when the run timed out or ended in a crash, so it
// never equals an expected 0, 1 or 2.
struct Result
{
    int code = -1;
    QString out;
    QString err;
};

// Returns false as soon as opening, a complete write or adding the owner's execute bit fails; the
// && chain stops there, so a file that was only partly written is never made executable.
bool writeProgram(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size()
        && file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

class ScriptsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Runs scripts/<script> with bash under the given environment and waits up to 120000 ms; a run
    // that takes longer is killed and reported as "did not finish" with code -1.
    Result runScript(const QString &script, const QStringList &arguments, const QProcessEnvironment &env)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(sourceRoot);
        process.start(QStringLiteral("bash"), QStringList{sourceRoot + "/scripts/" + script} + arguments);
        Result result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            result.err = "did not finish";
            return result;
        }
        // A crash gives -1 rather than whatever exit code QProcess reports, so it cannot pass as
        // an expected code.
        result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Both streams are read only after the process has ended, from what QProcess buffered
        // during the run.
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // A build folder with one test program of two functions, one failing, that
    // shows the variable its environment file sets.
    QString fakeBuild()
    {
        // The folder is built once; later calls find it and return it at once, so every test
        // shares the same fake build. An empty string tells the caller that building it failed.
        const QString build = dir.filePath("fake-build");
        if (QDir(build).exists())
            return build;
        // The layout is tests/env/NAME.env beside tests/bin/NAME/NAME, here for NAME = tst_fake.
        if (!QDir().mkpath(build + "/tests/env") || !QDir().mkpath(build + "/tests/bin/tst_fake"))
            return {};
        QFile env(build + "/tests/env/tst_fake.env");
        if (!env.open(QIODevice::WriteOnly) || env.write("FAKE_SETTING=from-ctest\n") < 0)
            return {};
        env.close();
        // With -functions the program lists passes() and fails(); run as "passes" it prints a PASS
        // line, run as "fails" it prints a FAIL line and exits 1. Both echo FAKE_SETTING, so the
        // output shows whether the .env file was applied.
        if (!writeProgram(build + "/tests/bin/tst_fake/tst_fake",
                          "#!/bin/sh\n"
                          "case \"$1\" in\n"
                          "  -functions) printf 'passes()\\nfails()\\n' ;;\n"
                          "  passes) echo \"PASS   : passes $FAKE_SETTING\" ;;\n"
                          "  fails) echo \"FAIL!  : fails() went wrong $FAKE_SETTING\"; exit 1 ;;\n"
                          "esac\n"))
            return {};
        return build;
    }

private slots:
    // Every file these tests make lives in dir, so a directory that could not be created makes all
    // later checks meaningless.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Nothing is installed, configured or built for a mode the script does not
    // have: stand-ins for the tools it would call record every call.
    void quintaraChecksTheModeFirst_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("unknown mode") << QStringList{"foo"} << 2 << "unknown mode \"foo\"";
        QTest::newRow("near miss") << QStringList{"tests"} << 2 << "unknown mode \"tests\"";
        // "long" is not a number and 0 is no length of time, so the script must refuse both before
        // it does anything.
        QTest::newRow("fuzz without a number") << QStringList{"fuzz", "long"} << 2 << "number of seconds";
        QTest::newRow("fuzz for no time") << QStringList{"fuzz", "0"} << 2 << "number of seconds";
        QTest::newRow("run with more") << QStringList{"run", "now"} << 2 << "takes no arguments";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QString();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << QString();
    }

    void quintaraChecksTheModeFirst()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, said);
        // Each tool in the list is replaced by a script that appends its own path and arguments to
        // the calls file and exits 1.
        const QString tools = dir.filePath("tools");
        const QString calls = dir.filePath("calls");
        // The calls file is appended to and shared across rows, so whatever an earlier row left
        // behind must be removed first.
        QFile::remove(calls);
        QVERIFY(QDir().mkpath(tools));
        for (const char *tool : {"dpkg-query", "apt-get", "sudo", "cmake", "ctest", "nproc"})
            QVERIFY(writeProgram(tools + "/" + tool,
                                 "#!/bin/sh\necho \"$0 $*\" >> '" + calls.toUtf8() + "'\nexit 1\n"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The tools folder goes first on PATH, so the script finds these scripts before any real
        // tool of the same name.
        env.insert("PATH", tools + ":" + env.value("PATH"));
        env.insert("QUINTARA_BUILD_DIR", dir.filePath("build"));
        env.insert("QUINTARA_FUZZ_DIR", dir.filePath("build-fuzz"));

        const Result result = runScript("quintara.sh", arguments, env);
        QCOMPARE(result.code, code);
        // The calls file only exists if the script invoked one of the tools; the failure message
        // shows what the script printed.
        QVERIFY2(!QFile::exists(calls), qPrintable(result.out + result.err));
        QVERIFY(!QFileInfo::exists(dir.filePath("build")));
        QVERIFY(!QFileInfo::exists(dir.filePath("build-fuzz")));
        // A help request is answered on the standard output, a wrong command
        // on the error output, with the usage either way.
        const QString usage = code == 0 ? result.out : result.err;
        // Every usage text has to list the run, test and fuzz [SECONDS] modes.
        QVERIFY2(usage.contains("usage: ") && usage.contains("run") && usage.contains("test")
                     && usage.contains("fuzz [SECONDS]"),
                 qPrintable(usage));
        QVERIFY2(result.err.contains(said), qPrintable(result.err));
        if (code == 0)
            QCOMPARE(result.err, QString());
    }

    // The script that runs each test function alone: a selection that runs
    // nothing or a missing build folder is an error that says so.
    void eachFunctionSelection_data()
    {
        // out and err are texts each stream must contain; an empty text matches any output.
        QTest::addColumn<QString>("build");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // -R selects test programs and -F selects functions by regular expression; here exactly
        // one function of one program runs.
        QTest::newRow("one function") << "fake-build" << QStringList{"-R", "^tst_fake$", "-F", "^passes$"} << 0
                                      << "1 programs, 1 runs (alone), 0 failed" << QString();
        QTest::newRow("no such function") << "fake-build" << QStringList{"-F", "^nothing$"} << 2 << QString()
                                          << "no test function matches -F '^nothing$' in tst_fake";
        QTest::newRow("no such program") << "fake-build" << QStringList{"-R", "tst_nothing"} << 2 << QString()
                                         << "no test program matches -R 'tst_nothing'";
        // missing-build is never created, so the script has to name the full path it did not find.
        QTest::newRow("no build folder") << "missing-build" << QStringList() << 2 << QString()
                                         << "no build folder " + dir.filePath("missing-build");
    }

    void eachFunctionSelection()
    {
        QFETCH(QString, build);
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QVERIFY(!fakeBuild().isEmpty());
        // The build folder is always the first argument, followed by the row's options.
        arguments.prepend(dir.filePath(build));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // TMPDIR is pointed into the temporary directory, so the check that no
        // quintara-test-logs.* folder remains looks exactly where the script would have made one.
        env.insert("TMPDIR", dir.path());
        const Result result = runScript("run-each-test-function.sh", arguments, env);
        QVERIFY2(result.code == code, qPrintable(result.out + result.err));
        QVERIFY2(result.out.contains(out), qPrintable(result.out));
        QVERIFY2(result.err.contains(err), qPrintable(result.err));
        // Nothing failed, so no log is left.
        QCOMPARE(QDir(dir.path()).entryList({"quintara-test-logs.*"}, QDir::Dirs), QStringList());
    }

    // A failed function's log stays where the failure line says; passing
    // functions leave nothing.
    void eachFunctionKeepsTheLogOfAFailure()
    {
        const QString build = fakeBuild();
        QVERIFY(!build.isEmpty());
        // A TMPDIR of its own means this run's log folder is the only one there.
        const QString tmp = dir.filePath("failure-tmp");
        QVERIFY(QDir().mkpath(tmp));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmp);
        // Without -R or -F, both functions of tst_fake run, each alone: 2 runs, 1 failure, and
        // exit code 1.
        const Result result = runScript("run-each-test-function.sh", {build}, env);
        QVERIFY2(result.code == 1, qPrintable(result.out + result.err));
        QVERIFY2(result.out.contains("FAIL tst_fake fails (exit 1)"), qPrintable(result.out));
        QVERIFY2(result.out.contains("1 programs, 2 runs (alone), 1 failed"), qPrintable(result.out));
        // The failure report puts the log path on its own line after "    log: "; the capture
        // stops at the first whitespace.
        const QRegularExpressionMatch match = QRegularExpression("\n    log: (\\S+)\n").match(result.out);
        QVERIFY2(match.hasMatch(), qPrintable(result.out));
        const QFileInfo log(match.captured(1));
        // The log must sit in a quintara-test-logs.* folder directly under the given TMPDIR.
        QVERIFY2(log.absolutePath().startsWith(tmp + "/quintara-test-logs."), qPrintable(log.filePath()));
        QFile file(log.filePath());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(log.filePath()));
        // The program ran with the environment CTest gives it.
        QCOMPARE(file.readAll(), QByteArray("FAIL!  : fails() went wrong from-ctest\n"));
        // Only the failing function's log is in the folder; passes() left no file there.
        QCOMPARE(log.dir().entryList(QDir::Files), QStringList{log.fileName()});
    }
};

QTEST_MAIN(ScriptsTest)
#include "tst_scripts_commands.moc"
