// The window around the rows table: tray icon, about text, folding panels,
// the shake of the round buttons, the table's context menu and the CSV export.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app_windowstart.h"
#include "app_twofieldlabel.h"
#include "sources/sourcesettings.h"
#include "app_printing.h"
#include "documents_xmllimits.h"
#include "store_sourcerecords.h"

#include <QAnimationDriver>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPropertyAnimation>
#include <QStandardItemModel>

namespace {

// Animations advance only when the test says so.
class ManualAnimationClock : public QAnimationDriver
{
public:
    // Installing replaces Qt's animation driver for the whole application until the destructor
    // uninstalls it.
    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }
    // Animations see only the time the test has stepped, never wall-clock time.
    qint64 elapsed() const override { return now; }
    // Moves every running animation forward by ms at once. cleanup uses 60000 ms steps to run any
    // shake to its end.
    void step(qint64 ms)
    {
        now += ms;
        advance();
    }

private:
    qint64 now = 0;
};

DataSource csvSource(const QString &id, const QString &settings, const QString &path = QString())
{
    // A CSV source record with the given settings text; the path is empty unless given.
    return sourceRecord(Csv, id, path, settings);
}

QString trackedSettings(bool track)
{
    // UTF-8 coding and a ";" separator; only the fourth argument varies, the tray-tracking option.
    return csvSettingsText(QStringLiteral("UTF-8"), QStringLiteral(";"), false, track, false, false);
}

// Opens the table's context menu at `pos` (viewport coordinates) as a right
// click does, notes its entries and picks `choice` (none: closes the menu).
QStringList useContextMenu(MainWindow &w, const QPoint &pos, const QString &choice)
{
    QStringList entries;
    // Polls every 10 ms for the popup. Once the menu is open, the handler runs from the menu's own
    // event loop.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // No popup yet: keep polling.
        if (!menu)
            return;
        // Stopped first, so one menu is handled once.
        timer.stop();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            entries << action->text();
            if (action->text() == choice)
                chosen = action;
        }
        // With no entry of that text, the menu is closed and nothing is triggered.
        if (!chosen) {
            menu->close();
            return;
        }
        // Making the entry active and pressing Return picks it as the keyboard would.
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    timer.start();
    QWidget *viewport = w.ui->tableView->viewport();
    // The click moves the view's current index as a real right click would. The QContextMenuEvent
    // sent next is what asks the viewport for its menu.
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, pos);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &event);
    // Holds the entries the handler saw, or nothing if no popup was found.
    return entries;
}

QPoint rowPosition(MainWindow &w, int row)
{
    // Centre of the row's cell in column 2, a field column, in viewport coordinates.
    return w.ui->tableView->visualRect(w.ui->tableView->model()->index(row, 2)).center();
}

// Answers the file name prompt and then the separator prompt of the export.
// The answers wait for the dialog's own event loop: a dialog closed while it
// is still being shown would leave its exec() waiting for ever.
void answerExportPrompts(const QString &file, const QString &separator, bool confirmOverwrite = false)
{
    // The separator prompt is armed from within the file dialog's handler, so only an input dialog
    // that comes after the file dialog is answered.
    whenModal<QFileDialog>([=](QFileDialog *dialog) {
        QTimer::singleShot(0, dialog, [=]() {
            whenModal<QInputDialog>([=](QInputDialog *input) {
                QTimer::singleShot(0, input, [=]() {
                    QCOMPARE(input->windowTitle(), QString("Input separator"));
                    // The prompt must offer ";" before the separator is replaced.
                    QCOMPARE(input->textValue(), QString(";"));
                    input->setTextValue(separator);
                    input->accept();
                });
            });
            // When the chosen file exists, a question follows the name; its Yes is armed before
            // the name is typed.
            if (confirmOverwrite) {
                whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
            }
            QCOMPARE(dialog->windowTitle(), QString("Save to CSV file"));
            typeFileName(dialog, file);
        });
    });
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing file reads as the marker "<missing>", so a failed comparison shows a clear value
    // instead of an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A desktop whose tray is there, or the window's own question to the desktop.
class TrayWindow : public MainWindow
{
public:
    enum Tray { Present, AskTheDesktop };
    explicit TrayWindow(Tray tray) : tray(tray) {}

protected:
    // Present forces a tray; AskTheDesktop uses MainWindow's own check, which here finds none.
    bool systemTrayAvailable() const override
    {
        return tray == Present || MainWindow::systemTrayAvailable();
    }

private:
    Tray tray;
};

} // namespace

// Each case runs with fresh user directories, an empty spool, no driver switches and a new
// InternalSetup whose template carries the two-field label XML.
class ExtrasTest : public QObject
{
    Q_OBJECT

private:
    InternalSetup setup;

    // The setup's template and the given sources; an internal one holds `rows`.
    void start(MainWindow &w, const QList<DataSource> &sources, const QList<FieldBound> &bounds = {},
               const QList<QStringList> &rows = {}, const QList<StoredFile> &files = {})
    {
        // The fourth member, the stored rows, is filled below; files are extra files given as a
        // path with its content.
        StoredRecords records{{setup.labelTemplate}, sources, bounds, {}, files};
        // Every internal source in the list gets the same rows, all under the setup's template.
        for (const DataSource &source : sources) {
            if (source.type == Inside)
                records.tables << StoredRows{source, setup.labelTemplate, rows};
        }
        QVERIFY(startWindow(w, records));
    }

    // Only the setup's internal source and its bindings; a table model must be there for the menu
    // and export cases.
    void startInternal(MainWindow &w, const QList<QStringList> &rows)
    {
        start(w, {setup.source}, setup.bounds, rows);
        QVERIFY(w.ui->tableView->model());
    }

    // The export target lies in the data directory, so it is removed with the other user files
    // before each case.
    QString exportFile() const { return dataDirectory() + QStringLiteral("/export.csv"); }

private slots:
    void init()
    {
        resetUserDirectories();
        clearSpool();
        clearDriverSwitches();
        // Rebuilt for each case, so edits a case makes to the setup do not last.
        setup = InternalSetup();
        setup.labelTemplate.xml = twoFieldLabelXml();
    }

    void cleanup()
    {
        clearDriverSwitches();
        // A shake still running (or about to start) when its window went keeps
        // the animation driver running into the next case: run such animations
        // to their end, until the driver has stopped, before the usual driver
        // is back.
        // (A step restarts an idle driver, so only a running one is stepped.)
        ManualAnimationClock clock;
        QCoreApplication::processEvents();
        // At most ten rounds of 60000 ms each. A driver that still runs after that fails the check
        // below instead of hanging the case.
        for (int round = 0; clock.isRunning() && round < 10; ++round) {
            clock.step(60000);
            QCoreApplication::processEvents();
        }
        QVERIFY(!clock.isRunning());
    }

    void trayFollowsTrackedCsvSource_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("hidesWhenMinimised");
        // With a tray the icon shows and minimising hides the window. Without one, the icon is
        // still made visible, but the window only minimises.
        QTest::newRow("tracked CSV") << int(Csv) << trackedSettings(true) << true << true << true;
        QTest::newRow("tracked CSV, desktop without tray") << int(Csv) << trackedSettings(true) << false << true
                                                           << false;
        QTest::newRow("untracked CSV") << int(Csv) << trackedSettings(false) << true << false << false;
        // An Excel source with the same settings text has no tray icon.
        QTest::newRow("Excel") << int(Excel) << trackedSettings(true) << true << false << false;
        QTest::newRow("internal") << int(Inside) << QString() << true << false << false;
    }

    void trayFollowsTrackedCsvSource()
    {
        QFETCH(int, type);
        QFETCH(QString, settings);
        QFETCH(bool, trayAvailable);
        QFETCH(bool, tray);
        QFETCH(bool, hidesWhenMinimised);
        // Built as CSV and then given the row's type, so the Excel row keeps the tracked settings
        // text; the internal row uses the setup's source.
        DataSource source = csvSource(QStringLiteral("a1"), settings);
        source.type = type;
        if (type == Inside)
            source = setup.source;
        MessageBoxLog boxes;
        // Without a tray the window asks the desktop, which here has none.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        TrayWindow w(trayAvailable ? TrayWindow::Present : TrayWindow::AskTheDesktop);
        start(w, {source});
        QCOMPARE(w.currentSource.type, type);
        QCOMPARE(w.trayIcon->isVisible(), tray);
        // The tray menu has two entries in every row, whether or not the icon is shown.
        QCOMPARE(w.trayIcon->contextMenu()->actions().size(), 2);

        // Minimising hides the window only into a tray that is there; else
        // the window stays reachable, minimised as any other.
        w.setWindowState(Qt::WindowMinimized);
        // The first wait lets the state change land; the second waits for the hide that follows
        // when the window goes into the tray.
        QTRY_VERIFY(w.isMinimized() || !w.isVisible());
        QTRY_COMPARE(w.isVisible(), !hidesWhenMinimised);
        if (!hidesWhenMinimised)
            QVERIFY(w.isMinimized());
        QCOMPARE(boxes.texts, QStringList());
    }

    // The first Trigger hides the window and a double click leaves it hidden. The next Trigger
    // shows it again, maximised. Quit, the second entry, hides it.
    void trayIconClicksAndQuit()
    {
        MainWindow w;
        start(w, {csvSource(QStringLiteral("a1"), trackedSettings(true))});
        QVERIFY(w.trayIcon->isVisible());

        emit w.trayIcon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!w.isVisible());
        emit w.trayIcon->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(!w.isVisible());
        emit w.trayIcon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(w.isVisible());
        QTRY_VERIFY(w.isMaximized());

        const QList<QAction *> actions = w.trayIcon->contextMenu()->actions();
        QCOMPARE(actions.at(0)->text(), QString("Maximize"));
        QCOMPARE(actions.at(1)->text(), QString("Quit"));
        actions.at(1)->trigger();
        QVERIFY(!w.isVisible());
    }

    // Switching sources: a CSV source without the option keeps the tray as it
    // was; unreadable settings report and keep it; another kind hides it.
    void trayAcrossReloads()
    {
        // a2 has a Settings root without the option, a3 is XML cut off after its first tag, and a4
        // has the wrong root element.
        const DataSource tracked = csvSource(QStringLiteral("a1"), trackedSettings(true));
        const DataSource noOption = csvSource(QStringLiteral("a2"), "<!DOCTYPE Settings>\n<Settings Coder=\"UTF-8\"/>");
        const DataSource broken = csvSource(QStringLiteral("a3"), "<Settings");
        const DataSource wrongRoot = csvSource(QStringLiteral("a4"), "<Options/>");
        MainWindow w;
        // The sources are in combo order: index 0 is the tracked one and index 4 the internal one.
        start(w, {tracked, noOption, broken, wrongRoot, setup.source}, setup.bounds);
        QVERIFY(w.trayIcon->isVisible());

        w.ui->sourceComboBox->setCurrentIndex(1);
        QVERIFY(w.trayIcon->isVisible());
        // The option set by a1 stays when a2 leaves it out.
        QVERIFY(w.minimizeToTray);

        MessageBoxLog boxes;
        w.ui->sourceComboBox->setCurrentIndex(2);
        // Unreadable settings give one Error box with a fixed prefix, and the tray keeps its last
        // state.
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.titles.first(), QString("Error"));
        QVERIFY2(boxes.texts.first().startsWith("Current source check failed to load settings. Reason: "),
                 qPrintable(boxes.texts.first()));
        QVERIFY(w.trayIcon->isVisible());

        w.ui->sourceComboBox->setCurrentIndex(3);
        QTRY_COMPARE(boxes.texts.size(), 2);
        // A wrong root gives its own text, without the Reason prefix.
        QCOMPARE(boxes.texts.last(), QString("\"Settings\" element not found!"));
        QVERIFY(w.trayIcon->isVisible());

        w.ui->sourceComboBox->setCurrentIndex(4);
        // Moving to the internal source hides the icon and clears minimising into the tray.
        QVERIFY(!w.trayIcon->isVisible());
        QVERIFY(!w.minimizeToTray);
    }

    // Settings that cannot be read are reported once at start-up, though
    // start-up reloads the source three times, and once more each time the
    // operator comes back to the source.
    void unreadableSettingsAreReportedOnce_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("message"); // the start of it
        const QString reason = QStringLiteral("Current source check failed to load settings. Reason: ");
        // Nested far past the 256-level limit that the message names.
        QTest::newRow("too deep") << deepened("<!DOCTYPE Settings>\n<Settings Coder=\"UTF-8\"></Settings>\n", 20000, "</Settings>")
                                  << reason + "The document is nested more than 256 levels deep.";
        // Settings that declare entities are refused with their own reason.
        QTest::newRow("entities") << billionLaughs("Settings") << reason + "The document's entities are not read";
        // XML that cannot be parsed: only the prefix is fixed, and the parser's reason follows it.
        QTest::newRow("not XML") << "<Settings" << reason;
        QTest::newRow("wrong root") << "<Options/>" << "\"Settings\" element not found!";
    }

    void unreadableSettingsAreReportedOnce()
    {
        QFETCH(QString, settings);
        QFETCH(QString, message);
        const DataSource broken = csvSource(QStringLiteral("a1"), settings);
        const DataSource other = csvSource(QStringLiteral("a2"), trackedSettings(false));
        MessageBoxLog boxes;
        MainWindow w;
        start(w, {broken, other});
        // broken is listed first, so it is the current source after start-up.
        QCOMPARE(w.currentSource.id, broken.id);
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.titles, QStringList{"Error"});
        QVERIFY2(boxes.texts.first().startsWith(message), qPrintable(boxes.texts.first()));

        // Another template with the same source: nothing new to say.
        w.ui->templateComboBox->setCurrentIndex(-1);
        w.ui->templateComboBox->setCurrentIndex(0);
        QCOMPARE(boxes.texts.size(), 1);
        // Going to the other source and back reloads the broken one, which reports again with the
        // same text.
        w.ui->sourceComboBox->setCurrentIndex(1);
        w.ui->sourceComboBox->setCurrentIndex(0);
        QTRY_COMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.texts.at(1), boxes.texts.at(0));
    }

    void aboutTextCarriesDriverVersion_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("driverLine");
        // The second line of the about text carries the driver's version. When the version query
        // is made to fail through the environment switch, nothing follows the "v".
        QTest::newRow("version") << QString() << "Valmoria Label Printing Driver v1.0.0\n";
        QTest::newRow("no version") << "Get_Version" << "Valmoria Label Printing Driver v\n";
    }

    void aboutTextCarriesDriverVersion()
    {
        QFETCH(QString, failing);
        QFETCH(QString, driverLine);
        if (!failing.isEmpty())
            qputenv("VALMORIA_FAIL", failing.toUtf8());
        MainWindow w;
        start(w, {});
        const QStringList lines = w.ui->aboutLbl->text().split('\n');
        // Three lines: the program with its version, the driver line, and a third line that must
        // not be empty.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QString("Valmoria Quintara v2.4.0"));
        QCOMPARE(lines.at(1) + '\n', driverLine);
        QVERIFY(!lines.at(2).isEmpty());
    }

    void panelButtonsFoldPanels_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("hideTip");
        QTest::addColumn<QString>("showTip");
        QTest::newRow("about") << "aboutBtn" << "aboutGroupBox" << "Hide information about program"
                               << "Show information about program";
        QTest::newRow("extended") << "extendedBtn" << "extendedGroupBox" << "Hide extended settings"
                                  << "Show extended settings";
    }

    void panelButtonsFoldPanels()
    {
        QFETCH(QString, button);
        QFETCH(QString, panel);
        QFETCH(QString, hideTip);
        QFETCH(QString, showTip);
        MainWindow w;
        start(w, {});
        auto *btn = w.findChild<QPushButton *>(button);
        auto *box = w.findChild<QWidget *>(panel);
        QVERIFY(btn && box);
        QVERIFY(box->isHidden());
        // A tab page's parent is the tab widget's stack, whose parent is the QTabWidget. Each
        // ancestor found that way is made the current tab, so the button can become visible.
        for (QWidget *p = btn->parentWidget(); p; p = p->parentWidget()) {
            if (auto *tabs = qobject_cast<QTabWidget *>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
                tabs->setCurrentWidget(p);
        }
        QVERIFY(btn->isVisible());

        // Each click at (15,15) toggles the panel and sets the tooltip to what the next click will
        // do.
        QTest::mouseClick(btn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
        QVERIFY(!box->isHidden());
        QCOMPARE(btn->toolTip(), hideTip);
        QTest::mouseClick(btn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
        QVERIFY(box->isHidden());
        QCOMPARE(btn->toolTip(), showTip);
    }

    // A second press while the button still shakes starts no second shake.
    void roundButtonShakesOnce()
    {
        MainWindow w;
        start(w, {});
        QAbstractButton *button = w.ui->aboutBtn;
        const QRect home = button->geometry();
        // animationIdle is true only while no shake runs.
        QVERIFY(w.animationIdle);
        // Emitting the group's buttonPressed is enough to start a shake.
        emit w.ui->movableButtonsGroup->buttonPressed(button);
        QVERIFY(!w.animationIdle);
        QTRY_VERIFY(button->geometry() != home);
        emit w.ui->movableButtonsGroup->buttonPressed(button);
        // A press while it shakes starts no second animation.
        QCOMPARE(button->findChildren<QPropertyAnimation *>().size(), 1);
        QTRY_VERIFY(w.animationIdle);
        // Once idle, the button is back where it started. The finished animation goes away only
        // later, hence the wait.
        QCOMPARE(button->geometry(), home);
        QTRY_VERIFY(button->findChildren<QPropertyAnimation *>().isEmpty());
    }

    void shakeEndsWhereTheLayoutPutsTheButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("print, wider") << "printBtn" << QSize(1024, 768) << QSize(1600, 1000);
        QTest::newRow("print, narrower") << "printBtn" << QSize(1600, 1000) << QSize(1024, 768);
        QTest::newRow("queue, wider") << "clearPrintQueueBtn" << QSize(1024, 768) << QSize(1400, 900);
    }

    // The layout moves a button while it shakes; when the shake ends the
    // button stands where the layout wants it, clear of its neighbours.
    void shakeEndsWhereTheLayoutPutsTheButton()
    {
        QFETCH(QString, button);
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        MainWindow w;
        start(w, {});
        // showNormal leaves any maximised or minimised state, so resize sets the size asked for.
        w.showNormal();
        w.resize(from);
        QTRY_COMPARE(w.size(), from);
        // Posted layout requests are handled now, so the geometry read below is the laid-out one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto *shaken = w.findChild<QPushButton *>(button);
        QVERIFY(shaken);
        // A disabled button takes no mouse press, so it is enabled first.
        shaken->setEnabled(true);
        QTRY_VERIFY(shaken->isVisible());
        const QRect before = shaken->geometry();

        // Installed before the press, so the shake moves only when step() is called.
        ManualAnimationClock clock;
        QSignalSpy running(&clock, &QAnimationDriver::started);
        QTest::mousePress(shaken, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
        QTest::mouseRelease(shaken, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
        QVERIFY(!w.animationIdle);
        // started may already have fired during the press; otherwise wait for it.
        QVERIFY(running.count() == 1 || running.wait());
        clock.step(100);
        // 100 ms into the shake, the button stands 5 pixels right of where it stood.
        QCOMPARE(shaken->geometry(), before.translated(5, 0));

        // Resizing mid-shake makes the layout move the button, so its x is no longer the shaken
        // before.x()+5.
        w.resize(to);
        QTRY_COMPARE(w.size(), to);
        QTRY_VERIFY(shaken->geometry().x() != before.x() + 5);
        QVERIFY(!w.animationIdle);
        // A further 400 ms, 500 ms in all, brings the shake to its end.
        clock.step(400);
        QVERIFY(w.animationIdle);

        const QRect ended = shaken->geometry();
        // The shake ends at the place the new layout gives, not at the place from before the
        // resize.
        QVERIFY(ended.x() != before.x());
        // Laying the window out again does not move it: it is where the layout wants it.
        QLayout *layout = w.ui->stickerGroupBox->layout();
        layout->invalidate();
        layout->activate();
        QCOMPARE(shaken->geometry(), ended);
        // The shaken button is skipped; each other widget in the group must stay clear of it.
        for (QWidget *neighbour : {(QWidget *)w.ui->printBtn, (QWidget *)w.ui->clearPrintQueueBtn,
                                   (QWidget *)w.ui->label_9, (QWidget *)w.ui->selectedRowsCountLabel}) {
            if (neighbour != shaken)
                QVERIFY2(!ended.intersects(neighbour->geometry()), qPrintable(neighbour->objectName()));
        }
    }

    void contextMenuEntries()
    {
        MainWindow w;
        startInternal(w, {{"false", "1", "n1", "a1", "b1"}});
        // A point near the bottom of the viewport, below the single row.
        const QPoint below(5, w.ui->tableView->viewport()->height() - 5);
        // On a row the menu starts with Preview; below the rows, Preview is left out.
        QCOMPARE(useContextMenu(w, rowPosition(w, 0), QString()),
                 QStringList({"Preview", "Save table to CSV", "Clear table"}));
        QCOMPARE(useContextMenu(w, below, QString()), QStringList({"Save table to CSV", "Clear table"}));
    }

    // A CSV source offers no clearing; without a table the export warns.
    void csvSourceMenu()
    {
        const QString data = dataDirectory() + QStringLiteral("/rows.csv");
        DataSource csv = csvSource(QStringLiteral("c5v"), trackedSettings(false), data);
        csv.fields = {Field(QStringLiteral("c1"), QStringLiteral("A")), Field(QStringLiteral("c2"), QStringLiteral("B"))};
        MainWindow w;
        // One binding, c1 to fa, and a CSV file holding one row, x1;y1.
        start(w, {csv}, {FieldBound(csv.id, "c1", setup.labelTemplate.id, "fa")}, {}, {{data, "x1;y1\n"}});
        QVERIFY(w.ui->tableView->model());
        // A CSV source's menu has no Clear table.
        QCOMPARE(useContextMenu(w, rowPosition(w, 0), QString()), QStringList({"Preview", "Save table to CSV"}));

        MessageBoxLog boxes;
        // With no model, the export warns instead of prompting for a file.
        w.ui->tableView->setModel(nullptr);
        w.saveTableToCsv();
        QCOMPARE(boxes.texts, QStringList({"No data to save"}));
        QCOMPARE(boxes.titles, QStringList({"Warning"}));
    }

    void adminLockRemovesPreview()
    {
        MainWindow w;
        // The sixth member stores an admin password; the password prompt is rejected, and the menu
        // drops Preview even on a row.
        whenModal<QInputDialog>([](QInputDialog *prompt) { prompt->reject(); });
        QVERIFY(startWindow(w, {{setup.labelTemplate},
                                {setup.source},
                                setup.bounds,
                                {{setup.source, setup.labelTemplate, {{"false", "1", "n1", "a1", "b1"}}}},
                                {},
                                {{adminPasswordKey, "secret"}}}));
        QCOMPARE(useContextMenu(w, rowPosition(w, 0), QString()), QStringList({"Save table to CSV", "Clear table"}));
    }

    void previewEntryShowsTheClickedRow()
    {
        const QString received = dataDirectory() + QStringLiteral("/received.xml");
        // With these switches set, the document that Preview hands over is expected at received,
        // and the test waits for that file.
        qputenv("VALMORIA_DESIGNER_MODE", "cancel");
        qputenv("VALMORIA_DESIGNER_RECEIVED", received.toUtf8());
        MainWindow w;
        startInternal(w, {{"false", "1", "n1", "first", "b1"}, {"false", "1", "n2", "second", "b2"}});
        MessageBoxLog boxes;
        useContextMenu(w, rowPosition(w, 1), "Preview");
        QTRY_VERIFY(QFile::exists(received));
        const QString document = QString::fromUtf8(readAll(received));
        qunsetenv("VALMORIA_DESIGNER_MODE");
        qunsetenv("VALMORIA_DESIGNER_RECEIVED");
        // Only the clicked second row's values reach the document.
        QVERIFY2(document.contains("second") && !document.contains("first"), qPrintable(document));
        QCOMPARE(boxes.texts, QStringList());
    }

    void clearTable_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no keeps the rows") << false;
        QTest::newRow("yes empties the table") << true;
    }

    void clearTable()
    {
        QFETCH(bool, yes);
        MainWindow w;
        startInternal(w, {{"false", "1", "n1", "a1", "b1"}, {"true", "2", "n2", "a2", "b2"}});
        // The log answers the question with Yes or No, as the row says.
        MessageBoxLog boxes({yes ? QMessageBox::Yes : QMessageBox::No});
        useContextMenu(w, rowPosition(w, 0), "Clear table");
        QTRY_COMPARE(boxes.texts, QStringList({"Delete all data?"}));
        // The question carries the program's own title, not Warning.
        QCOMPARE(boxes.titles, QStringList({"VALMORIA Quintara"}));

        QAbstractItemModel *model = w.ui->tableView->model();
        QVERIFY(model);
        QCOMPARE(model->rowCount(), yes ? 0 : 2);
        // Five columns stay either way: number, print, the two fields and count.
        QCOMPARE(model->columnCount(), 5);
        const QStringList stored = selectOnFile(setup.sourceFile(), "SELECT number FROM AB12CD");
        QCOMPARE(stored, yes ? QStringList() : QStringList({"n1", "n2"}));
        // The emptied table keeps its columns and takes new rows.
        const QStringList columns = selectOnFile(setup.sourceFile(), "SELECT name FROM pragma_table_info('AB12CD')");
        QCOMPARE(columns, QStringList({"print", "count", "number", "fa", "fb"}));
        if (yes) {
            // The add button puts a new row into the same emptied model.
            w.ui->addRowBtn->click();
            QCOMPARE(model->rowCount(), 1);
        }
    }

    void exportInternalTable_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QByteArray>("expected");
        // Only the field columns A and B are exported, under their header names, and lines end in
        // CRLF. Values are not quoted, so "a;2" with ";" reads as three cells and the empty b
        // leaves a trailing separator.
        const QList<QStringList> rows = {{"false", "1", "n1", "a1", "b1"}, {"true", "3", "n2", "a;2", ""}};
        QTest::newRow("default separator, unquoted values")
            << rows << ";" << QByteArray("A;B\r\na1;b1\r\na;2;\r\n");
        // Only the first character of ", " is used.
        QTest::newRow("first character only") << rows << ", " << QByteArray("A,B\r\na1,b1\r\na;2,\r\n");
        // An empty separator joins the values directly.
        QTest::newRow("no separator") << rows << "" << QByteArray("AB\r\na1b1\r\na;2\r\n");
        // No rows still gives the header line.
        QTest::newRow("no rows") << QList<QStringList>() << ";" << QByteArray("A;B\r\n");
    }

    void exportInternalTable()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, separator);
        QFETCH(QByteArray, expected);
        MainWindow w;
        startInternal(w, rows);
        // Hidden rows are exported as well.
        if (!rows.isEmpty())
            w.ui->tableView->setRowHidden(0, true);
        MessageBoxLog boxes;
        answerExportPrompts(exportFile(), separator);
        // Right-clicks below the rows, then chooses the export entry.
        useContextMenu(w, QPoint(5, w.ui->tableView->viewport()->height() - 5), "Save table to CSV");
        QTRY_VERIFY(QFile::exists(exportFile()));
        QCOMPARE(readAll(exportFile()), expected);
        QCOMPARE(boxes.texts, QStringList());
    }

    // A loaded CSV source has no number column; an existing file is replaced.
    void exportCsvSourceOverExistingFile()
    {
        const QString data = dataDirectory() + QStringLiteral("/rows.csv");
        DataSource csv = csvSource(QStringLiteral("c5v"), trackedSettings(false), data);
        csv.fields = {Field(QStringLiteral("c1"), QStringLiteral("A")), Field(QStringLiteral("c2"), QStringLiteral("B"))};
        // The header is B;A. Columns follow the CSV source's fields, each headed by the name of
        // the template field it is bound to: c1 to fb, c2 to fa.
        const QList<FieldBound> bounds = {FieldBound(csv.id, "c1", setup.labelTemplate.id, "fb"),
                                          FieldBound(csv.id, "c2", setup.labelTemplate.id, "fa")};
        MainWindow w;
        start(w, {csv}, bounds, {},
              {{data, "x1;y1\nx2;y2\n"}, {exportFile(), "old content that is much longer than the export\r\n"}});
        QVERIFY(w.ui->tableView->model());
        QCOMPARE(w.ui->tableView->model()->rowCount(), 2);
        // true arms Yes for the question about the existing file.
        answerExportPrompts(exportFile(), ";", true);
        w.saveTableToCsv();
        QCOMPARE(readAll(exportFile()), QByteArray("B;A\r\nx1;y1\r\nx2;y2\r\n"));
    }

    // An export that the disk cannot hold is reported, and the file that was
    // there stays exactly as it was, with nothing of the export beside it.
    // A small export waits in a buffer, a large one goes to the disk at once.
    void exportToAFullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("room"); // bytes a file may hold
        QTest::newRow("small export") << 3 << 16;
        QTest::newRow("export larger than a write buffer") << 5000 << 20000;
    }

    void exportToAFullDiskKeepsTheOldFile()
    {
        if (ranInChildProcess())
            return;
        QFETCH(int, rows);
        QFETCH(int, room);
        QList<QStringList> table;
        // A 5-byte header plus rows such as "a0;b" with CRLF at 6 bytes each: 3 rows make 23 bytes
        // against a room of 16. 5000 rows far exceed 20000 bytes.
        for (int row = 0; row < rows; ++row)
            table << QStringList{"false", "1", QString("n%1").arg(row), QString("a%1").arg(row), "b"};
        MainWindow w;
        startInternal(w, table);
        const QByteArray old = "old content that the operator keeps\r\n";
        {
            QFile file(exportFile());
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        }
        // Listing taken before the export, hidden files included, to show afterwards that nothing
        // was left beside the old file.
        const QStringList files = QDir(dataDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        // The file dialog asks whether to replace the file, each time.
        MessageBoxLog boxes({QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Yes});
        answerExportPrompts(exportFile(), ";");
        {
            // The limit holds only inside this block, so the second export has room.
            FileSizeLimit limit(room);
            QVERIFY(limit.applied());
            w.saveTableToCsv();
        }
        // Two boxes so far: the replace question and the error.
        QCOMPARE(boxes.titles.size(), 2);
        QCOMPARE(boxes.titles.last(), QString("Error"));
        // The path appears in native separators, followed by the system's reason.
        QCOMPARE(boxes.texts.last(),
                 QString("Cannot write the file %1: File too large").arg(QDir::toNativeSeparators(exportFile())));
        QCOMPARE(readAll(exportFile()), old);
        QCOMPARE(QDir(dataDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);

        // With room again, the export replaces the file.
        answerExportPrompts(exportFile(), ";");
        w.saveTableToCsv();
        // The first 13 bytes: the 5-byte header, the 6-byte first row and "a1" starting the next.
        QCOMPARE(readAll(exportFile()).left(13), QByteArray("A;B\r\na0;b\r\na1"));
        // The third box is the second export's replace question.
        QCOMPARE(boxes.titles.size(), 3);
    }

    // A file that cannot be written is reported, not passed over in silence.
    void exportFailureIsReported()
    {
        MainWindow w;
        startInternal(w, {{"false", "1", "n1", "a1", "b1"}});
        // A plain file stands where the directory should be.
        const QString notADirectory = dataDirectory() + QStringLiteral("/plain");
        {
            QFile file(notADirectory);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        MessageBoxLog boxes;
        // out.csv cannot be made under a path that is a plain file.
        answerExportPrompts(notADirectory + QStringLiteral("/out.csv"), ";");
        w.saveTableToCsv();
        QCOMPARE(boxes.titles, QStringList({"Error"}));
        // Only the prefix is fixed; the path and the system's reason follow it.
        QVERIFY2(boxes.texts.first().startsWith("Cannot write the file "), qPrintable(boxes.texts.first()));
    }
};

QTEST_MAIN(ExtrasTest)
#include "tst_app_extras.moc"
