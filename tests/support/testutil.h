#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

// Modal dialogs in tests: a dialog shown with exec() blocks the test until
// someone closes it, so every way a test can lose track of one must end in a
// closed dialog and a failed test, within seconds, never in a time-out.
namespace modaltest {

// One armed whenModal or catcher: which dialog it waits for, what it does with it.
struct Watch
{
    enum State { Pending, Scheduled, Running, Answered };
    State state = Pending;
    QByteArray type;
    std::function<bool(QWidget *)> matches;
    std::function<void(QWidget *)> callback;
    int timeoutMs = 0;
    QByteArray file;
    int line = 0;
    QByteArray test;
    QElapsedTimer clock;       // since armed, then since the dialog was last seen on top
    QPointer<QWidget> baseline; // the modal already open when armed
    QPointer<QWidget> dialog;
    bool closed = false;
    bool owned = false;
    std::weak_ptr<void> owner;
    QMetaObject::Connection finished;
};

// Arms a watch; it ends with the test function.
void add(std::shared_ptr<Watch> watch);

template <typename T>
void watch(std::function<void(T *)> callback, int timeoutMs, const char *file, int line,
           std::weak_ptr<void> owner = {}, bool owned = false)
{
    auto watch = std::make_shared<Watch>();
    watch->type = T::staticMetaObject.className();
    watch->matches = [](QWidget *w) { return qobject_cast<T *>(w) != nullptr; };
    watch->callback = [callback](QWidget *w) { callback(qobject_cast<T *>(w)); };
    watch->timeoutMs = timeoutMs;
    watch->file = file;
    watch->line = line;
    watch->owner = owner;
    watch->owned = owned;
    add(watch);
}

// A fresh token for every copy: a copied catcher must not keep the original's
// watcher alive.
struct Lifetime
{
    std::shared_ptr<char> token = std::make_shared<char>();
    Lifetime() = default;
    Lifetime(const Lifetime &) {}
    Lifetime &operator=(const Lifetime &) { return *this; }
};

} // namespace modaltest

// Waits (on events, not a fixed sleep) up to timeoutMs for a modal dialog of
// type T to be the active modal widget, then hands it to the callback. Arm it
// before the call that opens the dialog; it ends with the test function.
// The test fails, and the dialog is closed, when a check in the callback
// fails, when the callback leaves the dialog open and unanswered for a few
// seconds, or when another dialog that nobody answers is in the way.
template <typename T>
inline void whenModal(std::function<void(T *)> callback, int timeoutMs = 10000,
                      const char *file = __builtin_FILE(), int line = __builtin_LINE())
{
    modaltest::watch<T>(std::move(callback), timeoutMs, file, line);
}

// Closes every message box that opens while it lives, with the given answers
// in turn and then Ok, and keeps what they said.
struct MessageBoxLog
{
    QList<QMessageBox::StandardButton> answers;
    QStringList titles;
    QStringList texts;
    QList<bool> usable; // whether the operator could have pressed its Ok button
    QList<QMessageBox::Icon> icons;
    QList<QMessageBox::StandardButtons> buttons;
    QList<QWidget *> parents; // compared, never used: the parent may be gone by then
    QTimer timer;
    explicit MessageBoxLog(const QList<QMessageBox::StandardButton> &answers = {});
};

// Records the next message box's title and text and closes it with its default button.
struct MessageBoxCatcher
{
    QString title;
    QString text;
    bool seen = false;
    modaltest::Lifetime lifetime;
    void arm(const char *file = __builtin_FILE(), int line = __builtin_LINE());
};

// Answers a file dialog as an operator would: the path typed into its file
// name line, then Return. Choosing in the list (selectFile) depends on the
// directory listing, which arrives later from a thread of its own.
void typeFileName(QFileDialog *dialog, const QString &path);

// Edits a cell as an operator does: F2 opens its editor, the text replaces
// what it held, Return commits.
void typeIntoCell(QTableView *view, int row, int column, const QString &text);

// Runs `action` when the widget is hidden, as a close that is accepted hides it.
class OnHide : public QObject
{
public:
    OnHide(QWidget *widget, std::function<void()> action) : action(std::move(action))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            action();
        return false;
    }

private:
    std::function<void()> action;
};

// Empties the per-test user directories (set by CTest) before a case starts.
void resetUserDirectories();

QString testDataPath(const QString &name);

// While it lives, the whole process (every thread) may map at most `roomMb`
// more megabytes than it has mapped now: an allocation beyond that fails at
// once, as it would on a machine out of memory, without touching the memory.
// Not applied under a sanitizer, whose own mappings the cap would break, nor
// where the hard limit is lower.
class AddressSpaceCap
{
public:
    explicit AddressSpaceCap(qint64 roomMb);
    ~AddressSpaceCap();
    AddressSpaceCap(const AddressSpaceCap &) = delete;
    AddressSpaceCap &operator=(const AddressSpaceCap &) = delete;
    bool applied() const { return capped; }

private:
    quint64 softBefore = 0;
    bool capped = false;
};

// For a test that changes the whole process, such as its file-size limit:
// the current test function, with its current data row, runs again in a
// child process of this test program, with the same environment. In the
// parent this runs the child, fails the test when the child fails (with the
// child's output) and returns true, so that the caller returns; in the
// child it returns false, and the caller goes on to do the work.
bool ranInChildProcess(const char *file = __builtin_FILE(), int line = __builtin_LINE());

// While it lives, no file of the process may grow beyond `bytes`: a write
// past that fails as on a full disk ("File too large"), on every thread,
// and the signal the kernel sends for it is ignored. Meant for a child
// process (ranInChildProcess), since it holds for everything the process
// writes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool applied() const { return limited; }
    // Ends it early: what runs after that writes as before.
    void lift();

private:
    quint64 softBefore = 0;
    void (*signalBefore)(int) = nullptr;
    bool limited = false;
};
