/*
 * Support code for widget tests, in three parts: a watcher that answers and closes modal dialogs,
 * helpers that drive dialogs and table cells as an operator would, and process-wide limits with a
 * way to rerun a test in a child process. The watcher is one object owned by the application, with
 * a timer that fires every 10 ms. Each watch goes from Pending to Scheduled to Running to
 * Answered. A watch is dropped when its test function or data row ends, when its owner is gone, or
 * when its dialog closes. Callbacks run from their own zero-delay timers, so the watcher keeps
 * ticking inside nested exec() loops.
 */
#include "testutil.h"

#include <QProcess>

#include <csignal>
#include <limits>
#include <sys/resource.h>

namespace modaltest {

namespace {

// How long a dialog may stay on top, unanswered, before the test fails.
constexpr int graceMs = 5000;

// Class name and window title, plus the text of a message box, for failure messages and warnings.
QString describe(QWidget *w)
{
    QString text = QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"")
        + w->windowTitle() + QLatin1Char('"');
    if (auto *box = qobject_cast<QMessageBox *>(w))
        text += QStringLiteral(" saying \"") + box->text() + QLatin1Char('"');
    return text;
}

// Closed from a timer of its own: whatever the application does when the
// dialog closes (another dialog, say) must not run inside the watcher's tick.
void close(QWidget *w)
{
    // The timer's context is w, so if w is deleted before the timer fires, nothing runs. The
    // dialog may also have closed in the meantime, which the visibility check covers.
    QTimer::singleShot(0, w, [w]() {
        if (!w->isVisible())
            return;
        // done() ends the dialog's exec() loop. A widget that is not a QDialog, or a dialog still
        // shown afterwards, is hidden instead.
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->done(QDialog::Rejected);
        if (w->isVisible())
            w->hide();
    });
}

// Gives "function/tag", with empty parts when Qt reports none. Watches store this key, so they end
// with their own test function and data row.
QByteArray currentTest()
{
    const char *function = QTest::currentTestFunction();
    const char *tag = QTest::currentDataTag();
    return QByteArray(function ? function : "") + '/' + QByteArray(tag ? tag : "");
}

class Watcher : public QObject
{
public:
    // Held through a QPointer, so a watcher deleted with the application is created again on next
    // use instead of dangling.
    static Watcher &instance()
    {
        static QPointer<Watcher> watcher;
        if (!watcher)
            watcher = new Watcher;
        return *watcher;
    }

    void add(std::shared_ptr<Watch> watch)
    {
        // The modal already open at arming time is kept as a baseline, so the stuck check does not
        // blame the watch for it.
        watch->test = currentTest();
        watch->baseline = QApplication::activeModalWidget();
        watch->clock.start();
        watches.append(watch);
    }

private:
    QList<std::shared_ptr<Watch>> watches;
    QTimer timer;
    // The unanswered modal now timed by stuckClock. swept remembers the last dialog closed after a
    // failed check, so its warning is printed once and not on every tick.
    QPointer<QWidget> stuck;
    QElapsedTimer stuckClock;
    QPointer<QWidget> swept;

    Watcher() : QObject(qApp)
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, &Watcher::tick);
        timer.start();
    }

    // A dialog counts as claimed while a watch that has taken it has not seen it finish. This
    // keeps two watches off one dialog and exempts the dialog from the stuck check.
    bool claimed(QWidget *w) const
    {
        for (const auto &watch : watches) {
            if (watch->state != Watch::Pending && watch->dialog == w && !watch->closed)
                return true;
        }
        return false;
    }

    void fail(const Watch &watch, const QString &message)
    {
        // The failure is reported at the file and line where the watch was armed, not here.
        QTest::qFail(message.toUtf8().constData(), watch.file.constData(), watch.line);
    }

    void drop(const std::shared_ptr<Watch> &watch)
    {
        // Disconnecting stops the finished handler from touching a watch that is no longer
        // tracked.
        QObject::disconnect(watch->finished);
        watches.removeAll(watch);
    }

    void run(const std::shared_ptr<Watch> &watch)
    {
        // Between claim and this queued run, the dialog may have closed or the test may have moved
        // on.
        if (!watch->dialog || !watch->dialog->isVisible() || watch->test != currentTest()) {
            drop(watch);
            return;
        }
        watch->state = Watch::Running;
        watch->callback(watch->dialog);
        watch->state = Watch::Answered;
        // From here the clock measures how long the answered dialog stays on top.
        watch->clock.restart();
        // A failed check returns from the callback early: close what it left open.
        if (QTest::currentTestFailed() && watch->dialog && watch->dialog->isVisible())
            close(watch->dialog);
    }

    void claim(const std::shared_ptr<Watch> &watch, QWidget *w)
    {
        watch->state = Watch::Scheduled;
        watch->dialog = w;
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            std::weak_ptr<Watch> weak = watch;
            // The flag stays set even if the dialog is later shown again, so a finished dialog is
            // never taken as still open.
            watch->finished = connect(dialog, &QDialog::finished, this, [weak]() {
                if (auto watch = weak.lock())
                    watch->closed = true;
            });
        }
        // From a timer of its own, so that this watcher keeps ticking for the
        // dialogs the callback opens in turn.
        std::weak_ptr<Watch> weak = watch;
        QTimer::singleShot(0, this, [this, weak]() {
            if (auto watch = weak.lock())
                run(watch);
        });
    }

    void tick()
    {
        const QByteArray test = currentTest();
        QWidget *active = QApplication::activeModalWidget();

        // After a failed check nothing may keep the test from ending.
        if (QTest::currentTestFailed() && active) {
            if (swept != active)
                qWarning("Closing %s after a failed check", qPrintable(describe(active)));
            swept = active;
            close(active);
        }

        // Iterates over a copy, because drop() removes entries from watches.
        const auto current = watches;
        for (const auto &watch : current) {
            // An owned watch dies with its owner's token, for example when a MessageBoxCatcher
            // goes out of scope.
            if (watch->test != test || (watch->owned && watch->owner.expired())) {
                drop(watch);
                continue;
            }
            if (watch->state == Watch::Pending) {
                // If a pending watch times out while an unclaimed modal other than its baseline is
                // on top, it is kept. The stuck check below then reports that modal instead of the
                // watch disappearing silently.
                if (active && watch->matches(active) && !claimed(active))
                    claim(watch, active);
                else if (watch->clock.elapsed() > watch->timeoutMs
                         && !(active && active != watch->baseline && !claimed(active)))
                    drop(watch); // Its dialog never came, and nothing else is in the way.
            } else if (watch->state == Watch::Answered) {
                if (!watch->dialog || watch->closed || !watch->dialog->isVisible()) {
                    drop(watch);
                } else if (active != watch->dialog) {
                    // The callback's dialog is covered by another one, perhaps one it opened
                    // itself, so its grace period starts over.
                    watch->clock.restart();
                } else if (watch->clock.elapsed() > graceMs) {
                    fail(*watch, QStringLiteral("The whenModal<%1> callback left %2 open; closed it")
                                     .arg(QString::fromLatin1(watch->type), describe(active)));
                    close(active);
                    drop(watch);
                }
            }
        }

        // A dialog nobody answers while a watcher waits for another one, or
        // opened from inside a callback: the test would hang on it.
        std::shared_ptr<Watch> blocked;
        // The last watch that is still waiting or inside its callback. Its file and line carry the
        // failure.
        for (const auto &watch : watches) {
            if (watch->state == Watch::Pending || watch->state == Watch::Running)
                blocked = watch;
        }
        if (!blocked || !active || claimed(active) || !isForeign(active)) {
            stuck = nullptr;
            return;
        }
        // For example, a foreign message box on top for more than 5000 ms of ticks fails the test
        // and is closed.
        if (stuck != active) {
            stuck = active;
            stuckClock.start();
        } else if (stuckClock.elapsed() > graceMs) {
            fail(*blocked, blocked->state == Watch::Pending
                               ? QStringLiteral("Waiting for a %1, but %2 is open and nobody answers it; closed it")
                                     .arg(QString::fromLatin1(blocked->type), describe(active))
                               : QStringLiteral("The whenModal<%1> callback opened %2 and nobody answers it; closed it")
                                     .arg(QString::fromLatin1(blocked->type), describe(active)));
            close(active);
            stuck = nullptr;
        }
    }

    // Not one that a pending watcher found already open when it was armed.
    bool isForeign(QWidget *w) const
    {
        for (const auto &watch : watches) {
            if (watch->state == Watch::Pending && watch->baseline == w)
                return false;
        }
        return true;
    }
};

} // namespace

void add(std::shared_ptr<Watch> watch)
{
    // Entry point for the header's watch template.
    Watcher::instance().add(std::move(watch));
}

// Watching from the first event on, so that a failed check closes whatever
// modal dialog is open in every widget test, armed watcher or not.
static void startWatching()
{
    // The call is queued, so the watcher is created at the first event loop. It is only created
    // under a QApplication, because a plain QCoreApplication has no widgets to watch.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        []() {
            if (qobject_cast<QApplication *>(QCoreApplication::instance()))
                Watcher::instance();
        },
        Qt::QueuedConnection);
}
Q_COREAPP_STARTUP_FUNCTION(startWatching)

} // namespace modaltest

// Polls every 5 ms. Given the answers {Yes, No}, the first box gets Yes, the second No, and every
// later box gets Ok.
MessageBoxLog::MessageBoxLog(const QList<QMessageBox::StandardButton> &answers) : answers(answers)
{
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        titles << box->windowTitle();
        texts << box->text();
        // Records whether the Ok button exists and both it and the box are enabled.
        usable << (box->isEnabled() && box->button(QMessageBox::Ok) && box->button(QMessageBox::Ok)->isEnabled());
        icons << box->icon();
        buttons << box->standardButtons();
        parents << box->parentWidget();
        // A click, so that the static functions report the button.
        const QMessageBox::StandardButton answer =
            this->answers.isEmpty() ? QMessageBox::Ok : this->answers.takeFirst();
        // A box that lacks the chosen button, or has it disabled, is ended with done(answer)
        // instead of a click.
        QAbstractButton *button = box->button(answer);
        if (button && button->isEnabled())
            button->click();
        else
            box->done(answer);
    });
    timer.start();
}

void MessageBoxCatcher::arm(const char *file, int line)
{
    // The watch is owned through the lifetime token, so it ends when this catcher is destroyed.
    // The default timeout is 10 s.
    modaltest::watch<QMessageBox>(
        [this](QMessageBox *box) {
            seen = true;
            title = box->windowTitle();
            text = box->text();
            box->accept();
            box->done(QMessageBox::Ok);
        },
        10000, file, line, lifetime.token, true);
}

void typeFileName(QFileDialog *dialog, const QString &path)
{
    // This line edit is looked up by object name. On failure, QVERIFY2 returns from this function,
    // not from the test.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY2(edit, "The file dialog has no file name line");
    edit->setText(path);
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY2(!dialog->isVisible(), qPrintable(QStringLiteral("The file dialog did not take ") + path));
}

void typeIntoCell(QTableView *view, int row, int column, const QString &text)
{
    QAbstractItemModel *model = view->model();
    QVERIFY(model);
    // A dialog that was open before may have left the window inactive.
    view->window()->activateWindow();
    // A dialog opened earlier may have left the window inactive, so it is activated first.
    QVERIFY(QTest::qWaitForWindowActive(view->window()));
    view->setFocus();
    view->setCurrentIndex(model->index(row, column));
    QTest::keyClick(view, Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != view);
    // Selecting all makes the typed text replace the cell's old value.
    if (auto *spin = qobject_cast<QSpinBox *>(editor))
        spin->selectAll();
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->selectAll();
    QTest::keyClicks(editor, text);
    // The delegate commits on Return through a queued call.
    QSignalSpy committed(model, &QAbstractItemModel::dataChanged);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(committed.count() > 0);
}

void resetUserDirectories()
{
    // Only the writable locations are removed, together with everything inside them.
    for (auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation}) {
        QDir dir(QStandardPaths::writableLocation(location));
        if (dir.exists())
            dir.removeRecursively();
    }
}

QString testDataPath(const QString &name)
{
    // With the variable unset, the result is "/" followed by the name.
    return qEnvironmentVariable("QUINTARA_TEST_DATA") + QLatin1Char('/') + name;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUINTARA_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUINTARA_SANITIZED
#endif
#endif

// Only the soft limit is lowered. The old soft limit is kept so the destructor can put it back.
AddressSpaceCap::AddressSpaceCap(qint64 roomMb)
{
#ifdef QUINTARA_SANITIZED
    Q_UNUSED(roomMb);
#else
    rlimit limit{};
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly) || getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    quint64 mappedKb = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            mappedKb = line.mid(7).trimmed().split(' ').value(0).toULongLong();
    }
    // Converts kilobytes to bytes. For example, 500000 kB mapped with roomMb 100 gives (500000 +
    // 102400) * 1024 = 616857600.
    const quint64 cap = (mappedKb + quint64(roomMb) * 1024) * 1024;
    // Nothing is applied when VmSize is missing, when the cap overflows rlim_t, or when the cap is
    // above a finite hard limit.
    if (mappedKb == 0 || cap > quint64(std::numeric_limits<rlim_t>::max())
        || (limit.rlim_max != RLIM_INFINITY && cap > quint64(limit.rlim_max)))
        return;
    softBefore = quint64(limit.rlim_cur);
    limit.rlim_cur = rlim_t(cap);
    capped = setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

AddressSpaceCap::~AddressSpaceCap()
{
    rlimit limit{};
    // Restores the old soft limit only when the constructor actually set one.
    if (capped && getrlimit(RLIMIT_AS, &limit) == 0) {
        limit.rlim_cur = rlim_t(softBefore);
        setrlimit(RLIMIT_AS, &limit);
    }
}

namespace {

const char childVariable[] = "QUINTARA_TEST_CHILD";

} // namespace

bool ranInChildProcess(const char *file, int line)
{
    const QByteArray function = QTest::currentTestFunction();
    const QByteArray tag = QTest::currentDataTag();
    // The key is "function" or "function:tag". The same text is passed as the child's argument, so
    // QTest runs just that function and row.
    const QByteArray test = tag.isEmpty() ? function : function + ':' + tag;
    // The variable already equals this test, so this process is the child and goes on to do the
    // work.
    if (qgetenv(childVariable) == test)
        return false;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QString::fromUtf8(test));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QString::fromUtf8(test)};
    // A GUI child gets the same platform plugin as its parent.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        arguments << QStringLiteral("-platform") << QGuiApplication::platformName();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // The child's own watchdog ends it when it hangs.
    const bool finished = child.waitForStarted(-1) && child.waitForFinished(-1);
    const QByteArray output = child.readAll();
    // A crash, an exit through a signal, or a non-zero exit code fails the parent test, with the
    // child's merged output in the message.
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        QTest::qFail(QByteArray("in the child process:\n" + output).constData(), file, line);
    }
    return true;
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit limit{};
    if (bytes < 0 || getrlimit(RLIMIT_FSIZE, &limit) != 0
        || (limit.rlim_max != RLIM_INFINITY && quint64(bytes) > quint64(limit.rlim_max)))
        return;
    // SIGXFSZ is ignored before the limit is set, so a write past the limit fails with an error
    // instead of ending the process. The old handler is restored if setrlimit fails.
    signalBefore = signal(SIGXFSZ, SIG_IGN);
    softBefore = quint64(limit.rlim_cur);
    limit.rlim_cur = rlim_t(bytes);
    limited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!limited)
        signal(SIGXFSZ, signalBefore);
}

// Restores the soft limit and the signal handler, then clears limited, so the destructor's call
// does nothing the second time.
void FileSizeLimit::lift()
{
    rlimit limit{};
    if (limited && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = rlim_t(softBefore);
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, signalBefore);
    }
    limited = false;
}
