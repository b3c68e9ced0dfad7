/*
 * Qt Test cases for the main window and the application's start-up: the form as constructed, what
 * adjustUi changes, the admin password lock, unreadable or unwritable configuration files, where
 * the single-instance lock may go, failed and successful full starts, a source file that is a
 * FIFO, and the Russian translation. initTestCase saves XDG_RUNTIME_DIR and TMPDIR once, init
 * calls resetUserDirectories and sets US English as the default locale, and cleanup puts both
 * variables back after each case. Some cases build a MainWindow and call adjustUi or startWindow
 * on it directly. Others run runApplication on qApp with a 20 ms timer that closes the window.
 * Modal dialogs are answered by whenModal callbacks registered before the call that opens them,
 * and message boxes are recorded by MessageBoxLog or MessageBoxCatcher.
 */
#include "app/mainwindow.h"
#include "app/startup.h"
#include "store/configuration.h"
#include "ui_mainwindow.h"

#include "app_windowstart.h"
#include "files_nonregular.h"
#include "sources/sourcesettings.h"
#include "store/translation.h"
#include "testutil.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLockFile>
#include <QMovie>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// Each private slot is a test case; a slot ending in _data feeds rows to the slot of the same name
// without the suffix.
class StartupTest : public QObject
{
    Q_OBJECT

    QList<QAbstractButton *> lockedButtons(MainWindow &w)
    {
        // These eight buttons are what the admin lock acts on: locked cases expect every one
        // hidden and disabled, and noPasswordAsksNothing expects every one shown.
        return {w.ui->addSourceBtn, w.ui->editSourceBtn, w.ui->deleteSourceBtn, w.ui->addTemplateBtn,
                w.ui->editTemplateBtn, w.ui->copyTemplateBtn, w.ui->deleteTemplateBtn, w.ui->previewBtn};
    }

    // The values as the run started. A variable that was not set reads as a null QByteArray, which
    // cleanup tells apart from a set but empty one.
    QByteArray runtimeDirectory;
    QByteArray temporaryDirectory;

private slots:
    void initTestCase()
    {
        // Read once, before any case changes these variables, so cleanup always restores the
        // values the whole run started with.
        runtimeDirectory = qgetenv("XDG_RUNTIME_DIR");
        temporaryDirectory = qgetenv("TMPDIR");
    }

    void init()
    {
        resetUserDirectories();
        // The application speaks the machine's language; these cases expect English wherever they run.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // A case may change where the lock goes; the next one finds it as CTest set it.
    void cleanup()
    {
        // Pairs of variable name and saved value, walked in the same way for both variables.
        const QList<QPair<const char *, QByteArray>> variables{{"XDG_RUNTIME_DIR", runtimeDirectory},
                                                               {"TMPDIR", temporaryDirectory}};
        for (const auto &variable : variables) {
            // A null value means the variable was unset at start, so it is removed. Putting an
            // empty value back would leave it set but empty.
            if (variable.second.isNull())
                qunsetenv(variable.first);
            else
                qputenv(variable.first, variable.second);
        }
    }

    // The window as its constructor leaves it, before adjustUi or startWindow: the first tab
    // "Stickers" is current, only the two add buttons are usable, and the compiled-in images load.
    void formStateBeforeStartUp()
    {
        MainWindow w;
        QCOMPARE(w.ui->tabWidget->currentIndex(), 0);
        QCOMPARE(w.ui->tabWidget->tabText(0), QStringLiteral("Stickers"));
        // Each pointer is cast to QWidget * so the braced list has a single element type that the
        // range-for can deduce.
        for (QWidget *off : {(QWidget *)w.ui->sourceComboBox, (QWidget *)w.ui->templateComboBox,
                             (QWidget *)w.ui->editSourceBtn, (QWidget *)w.ui->deleteSourceBtn,
                             (QWidget *)w.ui->editTemplateBtn, (QWidget *)w.ui->copyTemplateBtn,
                             (QWidget *)w.ui->deleteTemplateBtn, (QWidget *)w.ui->selectAllBtn,
                             (QWidget *)w.ui->setCountBtn, (QWidget *)w.ui->previewBtn,
                             (QWidget *)w.ui->printBtn})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
        QVERIFY(w.ui->addSourceBtn->isEnabled());
        QVERIFY(w.ui->addTemplateBtn->isEnabled());
        // Fifteen buttons are expected in the movable group. Because it is not exclusive, checking
        // one does not uncheck the others.
        QCOMPARE(w.ui->movableButtonsGroup->buttons().size(), 15);
        QVERIFY(!w.ui->movableButtonsGroup->exclusive());
        // Every image the window and its panels use is compiled in and loads.
        for (const char *name : {"add_b", "edit", "delete", "copy", "1485985599_Sync", "check", "uncheck",
                                 "partially_checked", "number", "preview", "add_y", "remove", "print",
                                 "clear_print_queue", "test", "refresh"})
            QVERIFY2(!QPixmap(QStringLiteral(":/Icons/NewIcons/%1.jpg").arg(name)).isNull(), name);
        // Both application icon formats have to load from the resources.
        for (const char *path : {":/icon.png", ":/icon.ico"})
            QVERIFY2(!QPixmap(path).isNull(), path);
        QVERIFY(QMovie(":/loading2.gif").isValid());
        // More than one frame shows that the whole animation loaded, not just a still image.
        QVERIFY(QMovie(":/loading2.gif").frameCount() > 1);
        // Asking for a 42 by 42 pixmap checks that the icon set on the print button resolves to an
        // image at that size.
        QVERIFY(!w.ui->printBtn->icon().pixmap(42, 42).isNull());
    }

    // adjustUi sets the title, leaves the animation idle, hides the extended and about boxes and
    // the add-row button, disables the set-fields button and masks the round buttons.
    void adjustUiShapesTheWindow()
    {
        MainWindow w;
        w.adjustUi();
        QCOMPARE(w.windowTitle(), QStringLiteral("Valmoria Quintara"));
        QVERIFY(w.animationIdle);
        QVERIFY(w.ui->extendedGroupBox->isHidden());
        QVERIFY(w.ui->aboutGroupBox->isHidden());
        QVERIFY(w.ui->addRowBtn->isHidden());
        QVERIFY(!w.ui->setFieldsBtn->isEnabled());
        // Round buttons are masked to a circle, the queue button stays square.
        QVERIFY(!w.ui->addSourceBtn->mask().contains(QPoint(1, 1)));
        // The corner point (1, 1) lies outside the circular mask and the centre point (15, 15)
        // lies inside it.
        QVERIFY(w.ui->addSourceBtn->mask().contains(QPoint(15, 15)));
        QVERIFY(w.ui->clearPrintQueueBtn->mask().isEmpty());
        // The print button's mask is a 33 by 33 area that starts 3 pixels in from the top-left
        // corner.
        QCOMPARE(w.ui->printBtn->mask().boundingRect(), QRect(3, 3, 33, 33));
    }

    // Internal sources show the row buttons and no data path, while CSV and Excel sources show the
    // path and its button but no row buttons. When the controls are disabled, both groups are
    // hidden.
    void dataControlsFollowSourceKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("dataPathShown");
        QTest::addColumn<bool>("rowButtonsShown");
        QTest::newRow("internal on") << int(Inside) << true << false << true;
        QTest::newRow("csv on") << int(Csv) << true << true << false;
        QTest::newRow("excel on") << int(Excel) << true << true << false;
        QTest::newRow("internal off") << int(Inside) << false << false << false;
        QTest::newRow("csv off") << int(Csv) << false << false << false;
    }

    // Each row sets the source type, then applies the opposite state first, so the checked state
    // must come from setDataControlsEnabled itself and not from what the constructor or adjustUi
    // left.
    void dataControlsFollowSourceKind()
    {
        QFETCH(int, type);
        QFETCH(bool, enabled);
        QFETCH(bool, dataPathShown);
        QFETCH(bool, rowButtonsShown);
        MainWindow w;
        w.adjustUi();
        w.currentSource.type = type;
        w.setDataControlsEnabled(!enabled);
        w.setDataControlsEnabled(enabled);
        for (QWidget *c : {(QWidget *)w.ui->selectAllBtn, (QWidget *)w.ui->setCountBtn,
                           (QWidget *)w.ui->previewBtn, (QWidget *)w.ui->printBtn, (QWidget *)w.ui->tableView})
            QCOMPARE(c->isEnabled(), enabled);
        // The set-fields button is usable and shown in every row, even though adjustUi disabled it
        // earlier.
        QVERIFY(w.ui->setFieldsBtn->isEnabled());
        QVERIFY(!w.ui->setFieldsBtn->isHidden());
        QCOMPARE(!w.ui->dataPathLineEdit->isHidden(), dataPathShown);
        QCOMPARE(!w.ui->setDataBtn->isHidden(), dataPathShown);
        QCOMPARE(!w.ui->addRowBtn->isHidden(), rowButtonsShown);
        QCOMPARE(!w.ui->removeRowBtn->isHidden(), rowButtonsShown);
    }

    // The stored value is either the plain text or the result of hashPassword. Only an exact,
    // case-sensitive match of the typed text opens the lock, and cancelling keeps it closed even
    // when the right text was typed.
    void administratorLock_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");   // empty with cancel = true means the dialog is cancelled
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("locked");
        QTest::newRow("plain accepted") << "Admin" << "Admin" << false << false;
        QTest::newRow("hashed accepted") << hashPassword("Admin", 1000) << "Admin" << false << false;
        QTest::newRow("wrong") << "Admin" << "nope" << false << true;
        QTest::newRow("other letter case") << "Admin" << "admin" << false << true;
        QTest::newRow("hashed other case") << hashPassword("Admin", 1000) << "ADMIN" << false << true;
        QTest::newRow("cancelled") << "Admin" << "Admin" << true << true;
    }

    // The callback is registered before startWindow because the password dialog blocks inside
    // startWindow. It checks that input is masked, types the row's text, then presses Return or
    // Escape.
    void administratorLock()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, cancel);
        QFETCH(bool, locked);
        MainWindow w;
        bool asked = false;
        QString label;
        whenModal<QInputDialog>([&](QInputDialog *dialog) {
            asked = true;
            label = dialog->labelText();
            QCOMPARE(dialog->textEchoMode(), QLineEdit::Password);
            auto *edit = dialog->findChild<QLineEdit *>();
            QTest::keyClicks(edit, typed);
            if (cancel)
                QTest::keyClick(edit, Qt::Key_Escape);
            else
                QTest::keyClick(edit, Qt::Key_Return);
        });
        StoredRecords records;
        // Only the admin password key is given to the start, so every difference between rows
        // comes from the password check.
        records.ini = {{adminPasswordKey, stored}};
        QVERIFY(startWindow(w, records));
        QVERIFY(asked);
        QCOMPARE(label, QStringLiteral("Please enter the admin password:"));
        // Locked means hidden and disabled; unlocked means shown.
        for (QAbstractButton *b : lockedButtons(w)) {
            QCOMPARE(b->isHidden(), locked);
            if (locked)
                QVERIFY(!b->isEnabled());
        }
        // Nothing shows the locked buttons again.
        w.currentSource.type = Inside;
        // With an internal source this call enables the preview button in
        // dataControlsFollowSourceKind, so a locked window must keep that button hidden anyway.
        w.setDataControlsEnabled(true);
        QCOMPARE(w.ui->previewBtn->isHidden(), locked);
    }

    // A password line that cannot be read as written keeps the lock on: the
    // password is asked, no entry opens it, a box says why; every other setting
    // of the file stays as it was, start after start.
    void unreadablePasswordKeepsTheLock()
    {
        // The configuration directory must exist before the file is written by hand ahead of any
        // start.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
        const QByteArray written = "[Configuration]\nAccess\\AdminPassword=\"ab\nAccess\\DisableTableEditing=true\n"
                                   "Printing\\MaxPrintCount=5\n\n[Other]\nKey=value\n";
        QFile file(configurationFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(written);
        file.close();
        // Two starts against the same file: one typing the raw value with its quote and one typing
        // it without. Neither may open the lock, and the file must come out the same after each
        // start.
        for (const QString &typed : {QStringLiteral("\"ab"), QStringLiteral("ab")}) {
            MessageBoxLog boxes;
            bool asked = false;
            whenModal<QInputDialog>([&](QInputDialog *dialog) {
                asked = true;
                auto *edit = dialog->findChild<QLineEdit *>();
                QTest::keyClicks(edit, typed);
                QTest::keyClick(edit, Qt::Key_Return);
            });
            MainWindow w;
            QVERIFY(startWindow(w));
            QVERIFY(asked);
            // Exactly one box appears, and its title is "Error".
            QCOMPARE(boxes.titles, QStringList{"Error"});
            QVERIFY2(boxes.texts.value(0).startsWith("The administrator password on line 2 of "
                                                     + QDir::toNativeSeparators(configurationFilePath())
                                                     + " cannot be read: Its double quotes do not close"),
                     qPrintable(boxes.texts.value(0)));
            for (QAbstractButton *b : lockedButtons(w))
                QVERIFY(b->isHidden() && !b->isEnabled());
            // The readable keys of the same file still take effect despite the bad line.
            QCOMPARE(configValue(maxPrintCountKey).toInt(), 5);
            QCOMPARE(configValue(disableTableEditingKey).toBool(), true);
            QCOMPARE(configValue("Other/Key").toString(), QStringLiteral("value"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // A byte-for-byte comparison shows the start did not rewrite the file.
            QCOMPARE(file.readAll(), written);
            file.close();
            w.close();
        }
    }

    // A start that cannot write the INI file back (here a file size limit
    // stands for a full disk) leaves it exactly as it was, says so in one
    // warning and goes on with what it read; the next start completes it.
    void failedConfigurationWriteWarnsOnce()
    {
        if (ranInChildProcess())
            return;
        // The admin password key is missing here. The second start adds it, and that addition is
        // what the first start fails to write.
        const QByteArray written = "[Configuration]\nAccess\\DisableTableEditing=true\nPrinting\\MaxPrintCount=5\n"
                                   "\n[Other]\nKey=value\n";
        const QString path = configurationFilePath();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(written);
        file.close();

        // Lifted as soon as the warning shows: the rest of the start-up writes as usual.
        FileSizeLimit limit(written.size());
        // The limit equals the file's current size, so a write that makes the file longer fails.
        // The start's attempt to write the file back is such a write.
        QVERIFY(limit.applied());
        QStringList shown;
        std::unique_ptr<MessageBoxLog> later;
        // The callback lifts the limit before anything else so the rest of the start writes
        // normally. It creates the later log only now, so the log records only boxes shown after
        // the warning; none are expected.
        whenModal<QMessageBox>([&](QMessageBox *box) {
            limit.lift();
            later.reset(new MessageBoxLog);
            shown << box->windowTitle() + ": " + box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        {
            MainWindow w;
            const bool started = startWindow(w);
            // Lifted again here so a start that showed no box still does not leave the limit on
            // for the checks and the second start.
            limit.lift();
            QCOMPARE(shown.size(), 1);
            const QString where = QDir::toNativeSeparators(path);
            QVERIFY2(shown.first().startsWith("Warning: The configuration file " + where + " could not be written ("),
                     qPrintable(shown.first()));
            QVERIFY2(shown.first().endsWith("). The settings read from it are used for this run; the file stays as "
                                            "it was."),
                     qPrintable(shown.first()));
            QVERIFY(started);
            QVERIFY(later);
            QCOMPARE(later->titles, QStringList());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), written);
            file.close();
            QCOMPARE(configValue(maxPrintCountKey).toInt(), 5);
            QCOMPARE(configValue(disableTableEditingKey).toBool(), true);
            w.close();
        }

        // A second start with no limit in place, expected to show no box at all.
        MessageBoxLog boxes;
        MainWindow w;
        QVERIFY(startWindow(w));
        QCOMPARE(boxes.titles, QStringList());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The second start appends a [Configuration] group carrying an empty admin password after
        // the original text, which itself stays unchanged.
        QCOMPARE(file.readAll(), written + "\n[Configuration]\nAccess\\AdminPassword=\n");
        file.close();
        QCOMPARE(configValue(maxPrintCountKey).toInt(), 5);
        QCOMPARE(configValue(disableTableEditingKey).toBool(), true);
    }

    void noPasswordAsksNothing()
    {
        MainWindow w;
        bool asked = false;
        // Should a password dialog appear anyway, the callback rejects it so the start cannot
        // block; the flag records that it appeared.
        whenModal<QInputDialog>([&](QInputDialog *d) { asked = true; d->reject(); }, 500);
        QVERIFY(startWindow(w));
        QVERIFY(!asked);
        for (QAbstractButton *b : lockedButtons(w))
            QVERIFY(!b->isHidden());
    }

    void secondInstanceExitsWithWarning()
    {
        // A timeout of 0 makes tryLock return at once. Holding the lock here makes the start below
        // behave as a second instance.
        QLockFile held(instanceLockPath());
        QVERIFY(held.tryLock(0));
        // The lock lives in the user's own runtime directory, not the shared temp directory.
        QVERIFY(!instanceLockPath().startsWith(QDir::tempPath() + "/Quintara.lock"));
        QVERIFY(instanceLockPath().endsWith("/Quintara.lock"));
        MessageBoxCatcher box;
        box.arm();
        // The whole start runs with the test's own application object and must return exit code 1
        // after showing the box.
        int code = runApplication(*qApp);
        QCOMPARE(code, 1);
        QVERIFY(box.seen);
        QCOMPARE(box.title, QStringLiteral("Quintara"));
        QCOMPARE(box.text, QStringLiteral("Quintara is already running. Only one instance is allowed."));
    }

    // Without a runtime directory the lock goes into a directory of the
    // user's own below the temporary directory, which another user could
    // have prepared to block or redirect the start.
    void lockWithoutRuntimeDirectory_data()
    {
        // The first four rows are accepted, so the lock is taken in that directory. The last three
        // rows are refused, with the given text expected in the problem message.
        QTest::addColumn<QString>("before"); // what lies at the lock directory's place
        QTest::addColumn<QString>("refusal"); // empty: the lock is taken there
        QTest::newRow("nothing") << "" << "";
        QTest::newRow("own directory open to all") << "open directory" << "";
        QTest::newRow("stranger's lock file in own directory") << "foreign lock file" << "";
        QTest::newRow("link as lock file in own directory") << "linked lock file" << "";
        QTest::newRow("symbolic link to an own directory") << "link" << "it is a symbolic link";
        QTest::newRow("file") << "file" << "it is not a directory";
        QTest::newRow("another user's directory") << "foreign directory" << "it belongs to another user";
    }

    void lockWithoutRuntimeDirectory()
    {
        QFETCH(QString, before);
        QFETCH(QString, refusal);
        // Rows starting with "foreign" hand files to another user with chown, which needs root, so
        // those rows are skipped otherwise.
        const bool needsRoot = before.startsWith("foreign");
        if (needsRoot && geteuid() != 0)
            QSKIP("Only root can give a file to another user.");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Pointing TMPDIR at a fresh directory and removing XDG_RUNTIME_DIR forces
        // instanceLockPath to fall back; cleanup restores both variables afterwards.
        qputenv("TMPDIR", root.path().toUtf8());
        qunsetenv("XDG_RUNTIME_DIR");
        // The expected lock directory is named after the real user id; for example, user id 1000
        // gives "Quintara-1000" inside the temporary root.
        const QString dir = root.filePath(QStringLiteral("Quintara-%1").arg(getuid()));
        const QString elsewhere = root.filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        // The target directory of the links starts with mode 0755, so a refused row can prove that
        // nothing changed that mode through a link.
        QVERIFY(::chmod(QFile::encodeName(elsewhere), 0755) == 0);
        if (before == "link") {
            QVERIFY(QFile::link(elsewhere, dir));
        } else if (before == "file") {
            QFile file(dir);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (!before.isEmpty()) {
            // Every other non-empty row starts from a real directory open to everyone, then adds
            // its own variation.
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(::chmod(QFile::encodeName(dir), 0777) == 0);
            if (before == "foreign directory")
                QVERIFY(::chown(QFile::encodeName(dir), 65534, 65534) == 0);
            if (before == "foreign lock file") {
                QFile lock(dir + "/Quintara.lock");
                QVERIFY(lock.open(QIODevice::WriteOnly));
                // The stranger's lock file holds this process's id followed by two more lines. It
                // is then given to another user.
                lock.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nquintara\n\n");
                lock.close();
                QVERIFY(::chown(QFile::encodeName(lock.fileName()), 65534, 65534) == 0);
            }
            if (before == "linked lock file")
                QVERIFY(QFile::link(elsewhere, dir + "/Quintara.lock"));
        }

        QString problem;
        // On refusal instanceLockPath returns an empty path and describes the reason in problem;
        // on success, problem stays empty.
        const QString path = instanceLockPath(&problem);
        struct stat place;
        if (!refusal.isEmpty()) {
            QCOMPARE(path, QString());
            // The message must quote the refused directory and name the row's reason.
            QVERIFY2(problem.contains("\"" + dir + "\"") && problem.contains(refusal), qPrintable(problem));
            // Nothing was changed through the link.
            QVERIFY(::stat(QFile::encodeName(elsewhere), &place) == 0);
            QCOMPARE(int(place.st_mode & 07777), 0755);
            MessageBoxCatcher box;
            box.arm();
            // A full start meets the same refusal, shows the same text in an "Error" box and exits
            // with code 1.
            QCOMPARE(runApplication(*qApp), 1);
            QVERIFY(box.seen);
            QCOMPARE(box.title, QStringLiteral("Error"));
            QCOMPARE(box.text, problem);
            return;
        }
        // An accepted row leaves a real directory owned by this user with mode 0700, so the
        // open-to-all row ends up tightened.
        QCOMPARE(path, dir + "/Quintara.lock");
        QVERIFY(problem.isEmpty());
        QVERIFY(::lstat(QFile::encodeName(dir), &place) == 0);
        QVERIFY(S_ISDIR(place.st_mode));
        QCOMPARE(place.st_uid, getuid());
        QCOMPARE(int(place.st_mode & 07777), 0700);
        // The lock works there: a second start is refused while it is held.
        QLockFile held(path);
        QVERIFY(held.tryLock(0));
        // Once the lock is held, its path is a regular file owned by this user, so neither the
        // stranger's file nor the link remains in its place.
        QVERIFY(::lstat(QFile::encodeName(path), &place) == 0);
        QVERIFY(S_ISREG(place.st_mode));
        QCOMPARE(place.st_uid, getuid());
        MessageBoxCatcher box;
        box.arm();
        // While this case holds the lock, a full start is refused as a second instance.
        QCOMPARE(runApplication(*qApp), 1);
        QCOMPARE(box.text, QStringLiteral("Quintara is already running. Only one instance is allowed."));
    }

    void failedStartUpShowsNoWindow()
    {
        // A main database that is not an SQLite file cannot be read.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(data);
        // 4096 bytes of 'x' have no SQLite header, so opening this file as the main database
        // fails.
        QFile broken(data + "/sw_database.sqlite");
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
        broken.close();
        MessageBoxCatcher box;
        box.arm();
        // Should a window appear after all, close it so the test fails instead of hanging.
        bool shown = false;
        // The guard checks every 20 ms. If a main window becomes visible, it records that, closes
        // the window and quits, so runApplication returns and the checks below fail.
        QTimer guard;
        connect(&guard, &QTimer::timeout, [&]() {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (qobject_cast<MainWindow *>(w) && w->isVisible()) {
                    shown = true;
                    w->close();
                    QCoreApplication::quit();
                }
            }
        });
        guard.start(20);
        int code = runApplication(*qApp);
        QVERIFY(!shown);
        // A failed start returns 1, and the box shows the database error text containing "not a
        // database".
        QCOMPARE(code, 1);
        QVERIFY(box.seen);
        QCOMPARE(box.title, QStringLiteral("Error"));
        QVERIFY2(box.text.contains("not a database"), qPrintable(box.text));
    }

    void startsMaximisedAndClosesCleanly()
    {
        // runApplication on a fresh profile: the window comes up maximised with
        // its three tabs and the event loop ends when it is closed.
        // The probe only notes what it sees and closes the window: a failed
        // check in it would leave the application running.
        bool seen = false;
        bool maximised = false;
        int tabs = 0;
        QString title;
        bool databaseOpen = false;
        QTimer probe;
        // Every 20 ms the probe records the visible main window's state and closes it; closing it
        // is what ends runApplication.
        connect(&probe, &QTimer::timeout, [&]() {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<MainWindow *>(w);
                if (window && window->isVisible()) {
                    seen = true;
                    maximised = window->isMaximized();
                    tabs = window->ui->tabWidget->count();
                    title = window->windowTitle();
                    databaseOpen = window->database.isOpen();
                    window->close();
                }
            }
        });
        probe.start(20);
        // Exit code 0 is expected once the window is closed normally.
        QCOMPARE(runApplication(*qApp), 0);
        QVERIFY(seen);
        QVERIFY(maximised);
        QCOMPARE(tabs, 3);
        QCOMPARE(title, QStringLiteral("Valmoria Quintara"));
        QVERIFY(databaseOpen);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // A fresh profile ends the run with both the database file and the configuration file on
        // disk.
        QVERIFY(QFile::exists(data + "/sw_database.sqlite"));
        QVERIFY(QFile::exists(configurationFilePath()));
    }

    void currentSourceThatIsNoFileDoesNotHangTheStart_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("csv") << QStringLiteral("csv");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
        QTest::newRow("xls") << QStringLiteral("xls");
    }

    void currentSourceThatIsNoFileDoesNotHangTheStart()
    {
        // The current source's file is a FIFO: a reader that opened it would
        // wait for a writer, and every start would hang the same way. It is
        // a missing file: reported, shown in red, and the window comes up.
        QFETCH(QString, suffix);
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("data.") + suffix);
        // The source's path is a FIFO carrying the suffix under test, so the file name alone looks
        // like a normal data file.
        QVERIFY(makeNonRegularFile(QStringLiteral("fifo"), path));
        LabelTemplate label;
        label.id = QStringLiteral("ab12cd");
        label.name = QStringLiteral("Label");
        // The template holds one non-static text element, "fa", for field name "A". That element
        // is bound to the source's only field below.
        label.xml = QStringLiteral("<Data><Formatting><text id=\"fa\" fieldname=\"A\" static=\"false\"/>"
                                   "</Formatting></Data>");
        label.fields = {Field(QStringLiteral("fa"), QStringLiteral("A"))};
        DataSource source;
        source.id = QStringLiteral("c0ffee");
        source.name = QStringLiteral("Piped");
        source.path = path;
        if (suffix == QLatin1String("csv")) {
            source.type = Csv;
            // CSV and Excel sources take different settings text, and their field ids differ too
            // ("d0" against "0").
            source.settings = csvSettingsText(QStringLiteral("UTF-8"), QStringLiteral(";"), false, true, true, false);
            source.fields = {Field(QStringLiteral("d0"), QStringLiteral("A"))};
        } else {
            source.type = Excel;
            source.settings = excelSettingsText(QStringLiteral("Sheet1"), false, false, -1);
            source.fields = {Field(QStringLiteral("0"), QStringLiteral("A"))};
        }
        // The stored records are one template, one source and one binding from the source's field
        // to the template's "fa" element.
        QVERIFY(writeRecords({{label}, {source}, {FieldBound(source.id, source.fields.first().id, label.id, QStringLiteral("fa"))}}));

        MessageBoxLog boxes;
        bool seen = false;
        QColor pathColour;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&]() {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<MainWindow *>(w);
                // The flag keeps only the first sighting, since the window may still be listed on
                // a later tick before it goes away.
                if (window && window->isVisible() && !seen) {
                    seen = true;
                    pathColour = window->ui->dataPathLineEdit->palette().color(QPalette::Text);
                    window->close();
                }
            }
        });
        probe.start(20);
        QCOMPARE(runApplication(*qApp), 0);
        QVERIFY(seen);
        // Exactly one box, with the missing-file text, is shown during the start.
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("Source file does not exist!")});
        QCOMPARE(pathColour, QColor(Qt::red));
    }

    void russianTexts()
    {
        // installTranslation picks the language from the default locale at that moment. Setting it
        // back to C straight afterwards means the texts below come from the installed translator,
        // not from the current locale.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QTranslator *translator = installTranslation();
        QLocale::setDefault(QLocale::c());
        QVERIFY(translator);
        {
            MainWindow w;
            w.adjustUi();
            // The expected title ends with a space.
            QCOMPARE(w.windowTitle(), QStringLiteral("ВАЛМОРИЯ Квинтара "));
            QCOMPARE(w.ui->label_5->text(), QStringLiteral("Источники данных"));
            QCOMPARE(w.ui->SelectedPrinterLabel->text(), QStringLiteral("Выбранный принтер: "));
            QCOMPARE(w.ui->tabWidget->tabText(2), QStringLiteral("Настройки"));
            QCOMPARE(w.ui->printBtn->toolTip(), QStringLiteral("Печать"));
            QCOMPARE(GeneralContext::tr("Quintara is already running. Only one instance is allowed."),
                     QStringLiteral("Квинтара уже запущена. Можно запускать только один экземпляр приложения одновременно."));
            QCOMPARE(GeneralContext::tr("Please enter the admin password:"),
                     QStringLiteral("Введите пароль администратора:"));
        }
        // Removing and deleting the translator keeps later cases in English.
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }

    void qtOwnDialogsFollowTheTranslation_data()
    {
        QTest::addColumn<bool>("qtFilesThere");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("installed") << true << QStringLiteral("Отмена") << QStringLiteral("&Имя файла:");
        // Without Qt's file the application still starts; only Qt's texts stay English.
        QTest::newRow("missing") << false << QStringLiteral("Cancel") << QStringLiteral("File &name:");
    }

    void qtOwnDialogsFollowTheTranslation()
    {
        QFETCH(bool, qtFilesThere);
        QFETCH(QString, cancel);
        QFETCH(QString, fileName);
        QTemporaryDir empty;
        // For the "missing" row, an empty temporary directory stands where Qt's translation files
        // would be.
        const QString directory =
            qtFilesThere ? QLibraryInfo::location(QLibraryInfo::TranslationsPath) : empty.path();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        std::unique_ptr<QTranslator> translator(installTranslation());
        QLocale::setDefault(QLocale::c());
        QVERIFY(translator);
        // The result is null exactly when Qt's files cannot be loaded from that directory, which
        // the next comparison checks for each row.
        std::unique_ptr<QTranslator> qt(installQtTranslation(*translator, directory));
        QCOMPARE(qt != nullptr, qtFilesThere);
        {
            QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
            QCOMPARE(box.button(QMessageBox::Cancel)->text(), cancel);
            QFileDialog files;
            // The non-native dialog builds Qt's own widgets, including the "fileNameLabel" label
            // whose text is checked.
            files.setOption(QFileDialog::DontUseNativeDialog);
            auto *label = files.findChild<QLabel *>(QStringLiteral("fileNameLabel"));
            QVERIFY(label);
            QCOMPARE(label->text(), fileName);
            // The application's own texts are there either way.
            QCOMPARE(GeneralContext::tr("Error"), QStringLiteral("Ошибка"));
        }
        // The translators leave the application when they are deleted.
    }

    void englishLocaleLoadsNoTranslation()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QTranslator *translator = installTranslation();
        QLocale::setDefault(QLocale::c());
        // With an English default locale, installTranslation returns no translator.
        QVERIFY(!translator);
    }
};

// QTEST_MAIN supplies main: it creates the application object that runApplication receives through
// qApp and runs every case.
QTEST_MAIN(StartupTest)
#include "tst_app_startup.moc"
