// Printing from the main window as the operator does it, through the stand-in
// driver, whose spool files show what was printed.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app_windowstart.h"
#include "documents/printdocument.h"
#include "sources/autoupdatecsvfile.h"
#include "sources/sourcesettings.h"
#include "store_sourcerecords.h"
#include "app_printing.h"

#include <QInputDialog>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStyleOptionButton>
#include <QStandardItemModel>
#include <QTextStream>
#include <QThreadPool>
#include <functional>

namespace {

const QString printerA = QStringLiteral("Valmoria LP-200");
const QString printerB = QStringLiteral("Valmoria LP-400");

// Two data items (A as text, B as barcode) and one static text.
const QString labelXml = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data><Formatting Height=\"40\" Width=\"60\">"
    "<barcode id=\"fb\" fieldname=\"B\" static=\"false\"/>"
    "<text id=\"fa\" fieldname=\"A\" static=\"false\"/>"
    "<text id=\"t0\" static=\"true\" value=\"Fixed\"/>"
    "</Formatting><Labels/></Data>");

const QString staticXml = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data><Formatting Height=\"40\" Width=\"60\"><text id=\"t0\" static=\"true\" value=\"Fixed\"/>"
    "</Formatting><Labels/></Data>");

// A formula that cannot be calculated, so that the document cannot be built.
const QString brokenFormulaXml = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data><Formatting Height=\"40\" Width=\"60\">"
    "<text id=\"fa\" fieldname=\"A\" static=\"false\"/>"
    "<text id=\"fc\" fieldname=\"C\" static=\"false\" formula=\"true\" jsonValue=\"\"/>"
    "</Formatting><Labels/></Data>");

const QString counterId = QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}");

// labelXml with a running number: the counter plus one, saved back into it.
QString countingXml()
{
    const QString formula = QStringLiteral(
        "[{\"element_type\":\"dynamic\",\"element_value\":[{\"value_type\":\"int\",\"save_field\":\"%1\"},"
        "{\"value_part_type\":\"variable\",\"value_part_table\":\"GLOBAL_FIELDS\",\"value_part\":\"%1\","
        "\"value_part_action\":\"+\"},{\"value_part_type\":\"fixed\",\"value_part\":1}]}]")
                                .arg(counterId);
    QString xml = labelXml;
    return xml.replace(QStringLiteral("</Formatting>"),
                       QStringLiteral("<text id=\"fn\" fieldname=\"N\" static=\"false\" formula=\"true\" "
                                      "jsonValue=\"%1\"/></Formatting>")
                           .arg(formula.toHtmlEscaped()));
}

// countingXml with a date (D) before the running number: the year of B,
// which fails on a B that is not a date.
QString datedCountingXml()
{
    const QString formula = QStringLiteral(
        "[{\"element_type\":\"dynamic\",\"element_value\":[{\"value_type\":\"datetime\",\"value_format\":\"yyyy\"},"
        "{\"value_part_type\":\"variable\",\"value_part_table\":\"DATA_SOURCE\",\"value_part\":\"1\"}]}]");
    QString xml = countingXml();
    return xml.replace(QStringLiteral("<text id=\"fn\""),
                       QStringLiteral("<text id=\"fd\" fieldname=\"D\" static=\"false\" formula=\"true\" "
                                      "jsonValue=\"%1\"/><text id=\"fn\"")
                           .arg(formula.toHtmlEscaped()));
}

// labelXml with the counter shown eight digits wide (P), the running number
// (N) and the counter shown as text (S), in this order: P reads what the
// label before stored, S what N has just stored.
QString counterShownXml()
{
    const QString counter =
        QStringLiteral("{\"value_part_type\":\"variable\",\"value_part_table\":\"GLOBAL_FIELDS\",\"value_part\":\"%1\"")
            .arg(counterId);
    const auto item = [](const QString &id, const QString &value) {
        const QString formula = QStringLiteral("[{\"element_type\":\"dynamic\",\"element_value\":[%1]}]").arg(value);
        return QStringLiteral("<text id=\"f%1\" fieldname=\"%1\" static=\"false\" formula=\"true\" jsonValue=\"%2\"/>")
            .arg(id, formula.toHtmlEscaped());
    };
    const QString items =
        item("P", QStringLiteral("{\"value_type\":\"int\",\"value_format\":\"8\"},") + counter + "}")
        + item("N", QStringLiteral("{\"value_type\":\"int\",\"save_field\":\"%1\"},").arg(counterId) + counter
                   + ",\"value_part_action\":\"+\"},{\"value_part_type\":\"fixed\",\"value_part\":1}")
        + item("S", QStringLiteral("{\"value_type\":\"string\"},") + counter + "}");
    QString xml = labelXml;
    return xml.replace(QStringLiteral("</Formatting>"), items + QStringLiteral("</Formatting>"));
}

QString checkMarks(QAbstractItemModel *model, int column)
{
    QString marks;
    for (int r = 0; r < model->rowCount(); ++r)
        marks += model->index(r, column).data(Qt::CheckStateRole).toInt() == Qt::Checked ? 'x' : '-';
    return marks;
}

// The labels of every job spooled, oldest job first.
QStringList printedLabels()
{
    QStringList labels;
    for (const QString &job : spooledJobs())
        labels << labelsOf(readUtf8(job));
    return labels;
}

QList<int> countsOf(QAbstractItemModel *model)
{
    QList<int> counts;
    for (int r = 0; r < model->rowCount(); ++r)
        counts << model->index(r, model->columnCount() - 1).data().toInt();
    return counts;
}

// The options sit on the settings tab; the operator goes there, clicks, and comes back.
void clickOption(MainWindow &w, QCheckBox *option)
{
    QWidget *shown = w.ui->tabWidget->currentWidget();
    w.ui->tabWidget->setCurrentWidget(w.ui->tab_2);
    QVERIFY(option->isVisible());
    QStyleOptionButton style;
    style.initFrom(option);
    const QRect indicator = option->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &style, option);
    QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, indicator.center());
    w.ui->tabWidget->setCurrentWidget(shown);
}

void clickPrint(MainWindow &w)
{
    QVERIFY(w.ui->printBtn->isEnabled());
    QTest::mouseClick(w.ui->printBtn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
}

// Keeps the global thread pool from starting anything until it is released,
// so that a search waits while the case opens the designer: the pool's one
// thread is taken by a task that waits for the release.
class PoolHold
{
public:
    PoolHold() : maximum(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start(QRunnable::create([this]() {
            running.release();
            gate.acquire();
        }));
        running.acquire();
    }
    ~PoolHold() { release(); }
    void release()
    {
        if (!held)
            return;
        held = false;
        gate.release();
        QThreadPool::globalInstance()->setMaxThreadCount(maximum);
    }

private:
    const int maximum;
    bool held = true;
    QSemaphore running;
    QSemaphore gate;
};

QString fixedEdited(const QString &document)
{
    return QString(document).replace(QStringLiteral("Fixed"), QStringLiteral("Edited"));
}

// Works in the stand-in designer while it is open: `during` runs in its event
// loop, then the designer is accepted with its document changed by `edit`
// ("Fixed" changed to "Edited") and the name kept, after which `named` runs;
// or it is cancelled. It is closed whatever happens, so that a failed check
// ends the case at once.
void whileTheDesignerIsOpen(bool accept, const std::function<void()> &during, bool *done,
                            const std::function<QString(const QString &)> &edit = fixedEdited,
                            const std::function<void()> &named = {})
{
    whenModal<QDialog>([=](QDialog *designer) {
        struct Close
        {
            QDialog *designer;
            ~Close()
            {
                if (designer->isVisible())
                    designer->reject();
            }
        } close{designer};
        auto *document = designer->findChild<QPlainTextEdit *>(QStringLiteral("documentEdit"));
        QVERIFY2(document, "not the designer");
        during();
        if (QTest::currentTestFailed())
            return;
        *done = true;
        if (!accept)
            return;
        document->setPlainText(edit(document->toPlainText()));
        document->document()->setModified(true);
        whenModal<QInputDialog>([named](QInputDialog *name) {
            name->accept();
            if (named)
                named();
        });
        designer->accept();
    });
}

} // namespace

class PrintTest : public QObject
{
    Q_OBJECT

private:
    InternalSetup setup;
    // Statements that store global fields before the window starts.
    QStringList globalFieldRows;

    // Stored rows of the internal source as "print|count|fa|fb".
    QStringList storedRows()
    {
        const QStringList cells = selectOnFile(setup.sourceFile(), "SELECT print, count, fa, fb FROM AB12CD");
        QStringList rows;
        for (int i = 0; i + 3 < cells.size(); i += 4)
            rows << cells.mid(i, 4).join('|');
        return rows;
    }

    QString storedSetting(const QString &name)
    {
        const QStringList cells =
            selectOnFile(mainDatabaseFile(), QStringLiteral("SELECT value, type FROM SETTINGS WHERE name = '%1'").arg(name));
        return cells.join('|');
    }

    // Rows of (print, count, fa, fb); the window starts as the operator finds it.
    void start(MainWindow &w, const QList<QStringList> &rows)
    {
        QList<QStringList> dataRows;
        for (int i = 0; i < rows.size(); ++i)
            dataRows << QStringList{rows.at(i).at(0), rows.at(i).at(1), QString("n%1").arg(i), rows.at(i).at(2),
                                    rows.at(i).at(3)};
        QVERIFY(startWindow(w, {{setup.labelTemplate},
                                {setup.source},
                                setup.bounds,
                                {{setup.source, setup.labelTemplate, dataRows}},
                                {},
                                {},
                                globalFieldRows}));
        QVERIFY(w.currentTemplate.staticOnly || w.ui->tableView->model());
    }

    QAbstractItemModel *model(MainWindow &w) { return w.ui->tableView->model(); }

    // A tracked CSV source of two fields, read from `file`.
    static DataSource trackedCsv(const QString &id, const QString &file, bool autoPrint)
    {
        DataSource csv = sourceRecord(Csv, id, file,
                                      csvSettingsText(QStringLiteral("UTF-8"), QStringLiteral(";"), false, true, autoPrint, false),
                                      {Field(id + QStringLiteral("c1"), QStringLiteral("A")), Field(id + QStringLiteral("c2"), QStringLiteral("B"))});
        csv.name = QStringLiteral("Watched ") + id;
        return csv;
    }

    // Its two fields bound to A and B.
    QList<FieldBound> boundToAB(const DataSource &csv) const
    {
        return {FieldBound(csv.id, csv.fields.at(0).id, setup.labelTemplate.id, QStringLiteral("fa")),
                FieldBound(csv.id, csv.fields.at(1).id, setup.labelTemplate.id, QStringLiteral("fb"))};
    }

    // A CSV source of two fields bound to A and B, loaded from `file`, which
    // holds the line "x1;y1".
    void startCsv(MainWindow &w, const QString &file, bool autoPrint)
    {
        const DataSource csv = trackedCsv(QStringLiteral("c5vsource"), file, autoPrint);
        QVERIFY(startWindow(w, {{setup.labelTemplate}, {csv}, boundToAB(csv), {}, {{file, "x1;y1\n"}}, {}, globalFieldRows}));
        QVERIFY(w.ui->tableView->model());
        QCOMPARE(w.currentSource.type, int(Csv));
    }

    // Edits the template through the designer, with `during` run while it is
    // open; then waits for the one job that must follow and reads it.
    void editTemplateWhile(MainWindow &w, bool accept, const std::function<void()> &during, QString *printed)
    {
        bool done = false;
        whileTheDesignerIsOpen(accept, during, &done);
        QTest::mouseClick(w.ui->editTemplateBtn, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QVERIFY(done);
        QTRY_COMPARE_WITH_TIMEOUT(spooledJobs().size(), 1, 10000);
        *printed = readUtf8(spooledJobs().first());
    }

    // The designer is accepted with a changed template, or cancelled.
    static void designerOutcomes()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("designer accepted") << true;
        QTest::newRow("designer cancelled") << false;
    }

    static void appendToFile(const QString &file, const QString &text)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::Append));
        f.write(text.toUtf8());
    }

    // Labels numbered by the counting template, its counter at 0 before the first.
    void countFromZero()
    {
        setup.labelTemplate.xml = countingXml();
        globalFieldRows = QStringList{QStringLiteral("INSERT INTO GLOBAL_FIELDS VALUES ('Counter', '0', '%1')").arg(counterId)};
    }

    // Releases `sent` for each line the watcher sends, on the watcher's
    // thread: the line is then on its way, and the window has not taken it.
    static void countSentLines(MainWindow &w, QSemaphore &sent)
    {
        connect(w.csvWatcher, &AutoUpdateCSVFile::newValue, w.csvWatcher, [&sent]() { sent.release(); },
                Qt::DirectConnection);
    }

    // Appends the lines in one write, so that one pass of the watcher sends
    // them all, and waits until it has.
    static void sendLines(const QString &file, QSemaphore &sent, const QString &lines)
    {
        appendToFile(file, lines);
        QVERIFY(sent.tryAcquire(lines.count(QLatin1Char('\n')), 10000));
    }

    static QString expectedDocument(const QString &xml, const QList<QStringList> &rows, const QList<int> &counts)
    {
        QMap<QString, QStringList> byId;
        QList<QStringList> columns{{}, {}};
        for (const QStringList &row : rows) {
            byId[QStringLiteral("fa")] << row.at(0);
            byId[QStringLiteral("fb")] << row.at(1);
            columns[0] << row.at(0);
            columns[1] << row.at(1);
        }
        bool ok = false;
        const QString document = buildPrintDocument(xml, byId, columns, counts, QSqlDatabase(), ok);
        return ok ? document : QStringLiteral("<failed>");
    }

private slots:
    void initTestCase()
    {
        // The jobs are read from the spool directory that CTest sets.
        QVERIFY(!qEnvironmentVariableIsEmpty("VALMORIA_SPOOL_DIR"));
    }

    void init()
    {
        resetUserDirectories();
        clearSpool();
        clearDriverSwitches();
        setup = InternalSetup();
        setup.labelTemplate.xml = labelXml;
        globalFieldRows.clear();
    }

    void cleanup()
    {
        clearDriverSwitches();
    }

    void printsTheCheckedRows_data()
    {
        QTest::addColumn<bool>("labelsInsteadOfCopies");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("copies") << false
                                << QStringList{"3|A=a1|B=b1", "0|A=a3|B=b3", "2|A=a4|B=b4"};
        QTest::newRow("labels instead of copies")
            << true << QStringList{"1|A=a1|B=b1", "1|A=a1|B=b1", "1|A=a1|B=b1", "1|A=a4|B=b4", "1|A=a4|B=b4"};
    }

    void printsTheCheckedRows()
    {
        QFETCH(bool, labelsInsteadOfCopies);
        QFETCH(QStringList, labels);
        MainWindow w;
        start(w, {{"true", "3", "a1", "b1"}, {"false", "5", "a2", "b2"}, {"true", "0", "a3", "b3"},
                  {"true", "2", "a4", "b4"}});
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("3 row(s) selected"));
        if (labelsInsteadOfCopies)
            clickOption(w, w.ui->labelsInsteadOfCopiesCheckBox);
        QCOMPARE(storedSetting("LabelsInsteadOfCopies"), labelsInsteadOfCopies ? QStringLiteral("true|2") : QString());
        w.ui->searchLineEdit->setText(QStringLiteral("a"));

        BoxCollector boxes;
        clickPrint(w);
        QCOMPARE(boxes.shown(), QStringList());

        const QStringList jobs = spooledJobs();
        QCOMPARE(jobs.size(), 1);
        const QString printed = readUtf8(jobs.first());
        QCOMPARE(labelsOf(printed), labels);
        QList<QStringList> rows;
        QList<int> counts;
        for (const QString &label : labels) {
            const QStringList parts = label.split('|');
            rows << QStringList{parts.at(1).mid(2), parts.at(2).mid(2)};
            counts << parts.at(0).toInt();
        }
        QCOMPARE(printed, expectedDocument(labelXml, rows, counts));

        // Afterwards every row is unchecked, also in the source database; the
        // counts and the search stay as they were with both options off.
        QCOMPARE(checkMarks(model(w), 1), QStringLiteral("----"));
        QCOMPARE(storedRows(), QStringList({"false|3|a1|b1", "false|5|a2|b2", "false|0|a3|b3", "false|2|a4|b4"}));
        QCOMPARE(countsOf(model(w)), QList<int>({3, 5, 0, 2}));
        QCOMPARE(w.ui->searchLineEdit->text(), QStringLiteral("a"));
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("0 row(s) selected"));
        for (QWidget *control : {(QWidget *)w.ui->printBtn, (QWidget *)w.ui->tableView, (QWidget *)w.ui->selectAllBtn,
                                 (QWidget *)w.ui->sourceComboBox, (QWidget *)w.ui->templateComboBox,
                                 (QWidget *)w.ui->editSourceBtn, (QWidget *)w.ui->deleteTemplateBtn})
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(w.ui->addRowBtn->isVisible());

        // The settings were sent, saved and recorded with the printer.
        QCOMPARE(storedSetting("PrinterName"), QStringLiteral("Valmoria LP-200|0"));
        QCOMPARE(storedSetting("Darkness"), QStringLiteral("0|1"));
        QCOMPARE(w.printerEntries.size(), 1);
        QCOMPARE(w.printerEntries.first().printerName, printerA);
        QCOMPARE(w.printerEntries.first().identifier, QStringLiteral("VLP:Valmoria LP-200"));
        QCOMPARE(w.printerEntries.first().parameters.size(), w.printerParameters.size());
    }

    void optionsAfterASuccessfulPrint()
    {
        MainWindow w;
        start(w, {{"true", "3", "a1", "b1"}, {"false", "5", "a2", "b2"}});
        clickOption(w, w.ui->resetCopyCountCheckBox);
        clickOption(w, w.ui->printWhenFoundCheckBox);
        QCOMPARE(storedSetting("ResetCopyCount"), QStringLiteral("true|2"));
        QCOMPARE(storedSetting("PrintWhenFound"), QStringLiteral("true|2"));
        w.ui->searchLineEdit->setText(QStringLiteral("a1"));

        clickPrint(w);
        QCOMPARE(labelsOf(readUtf8(spooledJobs().value(0))), QStringList{"3|A=a1|B=b1"});
        // Every count is reset, the unchecked row's too, and the search is cleared.
        QCOMPARE(countsOf(model(w)), QList<int>({1, 1}));
        QCOMPARE(storedRows(), QStringList({"false|1|a1|b1", "false|1|a2|b2"}));
        QCOMPARE(w.ui->searchLineEdit->text(), QString());

        clickOption(w, w.ui->resetCopyCountCheckBox);
        QCOMPARE(storedSetting("ResetCopyCount"), QStringLiteral("false|2"));
    }

    void storedOptionsAreRestoredAtStart_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("labels instead of copies") << "labelsInsteadOfCopiesCheckBox";
        QTest::newRow("print when found") << "printWhenFoundCheckBox";
        QTest::newRow("reset copy count") << "resetCopyCountCheckBox";
    }

    void storedOptionsAreRestoredAtStart()
    {
        QFETCH(QString, option);
        {
            MainWindow w;
            start(w, {});
            auto *box = w.findChild<QCheckBox *>(option);
            QVERIFY(box && !box->isChecked());
            clickOption(w, box);
        }
        MainWindow again;
        QVERIFY(startWindow(again));
        for (QCheckBox *box : {again.ui->labelsInsteadOfCopiesCheckBox, again.ui->printWhenFoundCheckBox,
                               again.ui->resetCopyCountCheckBox})
            QCOMPARE(box->isChecked(), box->objectName() == option);
    }

    void printLimit_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("labelsInsteadOfCopies");
        QTest::addColumn<bool>("printed");
        QTest::newRow("at the limit") << "10" << 10 << false << true;
        QTest::newRow("above the limit") << "10" << 11 << false << false;
        QTest::newRow("above, as labels") << "10" << 11 << true << false;
        QTest::newRow("limit 0") << "0" << 11 << false << true;
        QTest::newRow("no limit written") << QString() << 11 << false << true;
        QTest::newRow("not a number") << "ten" << 11 << false << true;
    }

    void printLimit()
    {
        QFETCH(QString, limit);
        QFETCH(int, count);
        QFETCH(bool, labelsInsteadOfCopies);
        QFETCH(bool, printed);
        writePrintLimit(limit);
        MainWindow w;
        start(w, {{"true", "1", "a1", "b1"}, {"true", QString::number(count), "a2", "b2"}});
        if (labelsInsteadOfCopies)
            clickOption(w, w.ui->labelsInsteadOfCopiesCheckBox);

        BoxCollector boxes;
        clickPrint(w);
        if (printed) {
            QCOMPARE(boxes.shown(), QStringList());
            QCOMPARE(spooledJobs().size(), 1);
            QCOMPARE(checkMarks(model(w), 1), QStringLiteral("--"));
            return;
        }
        QCOMPARE(boxes.shown(), QStringList{"Warning: Label print count exceeds max value of 10."});
        QCOMPARE(boxes.boxes.first().icon, QMessageBox::Warning);
        // Nothing reached the driver: no job, no printer opened, no setting saved.
        QCOMPARE(spooledJobs(), QStringList());
        QVERIFY(w.printerEntries.isEmpty());
        QCOMPARE(storedSetting("PrinterName"), QStringLiteral("|0"));
        QCOMPARE(checkMarks(model(w), 1), QStringLiteral("xx"));
        QCOMPARE(countsOf(model(w)), QList<int>({1, count}));
        QVERIFY(w.ui->printBtn->isEnabled());
    }

    // The print limit is read from its own line: damage on another line does
    // not lift it, and a line of its own that is not whole refuses every
    // print with a box that names it.
    void printLimitLineReadAlone_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("shown");
        const QString unreadable = QStringLiteral("Error: The print limit on line %1 of %2 cannot be read: %3 Nothing "
                                                  "is printed until the line is corrected.");
        QTest::newRow("quote on another line")
            << QByteArray("[Other]\nNote=it\"s fine\n[Configuration]\nAccess\\DisableTableEditing=true\n"
                          "Printing\\MaxPrintCount=5\n")
            << "Warning: Label print count exceeds max value of 5.";
        QTest::newRow("quote does not close")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=\nAccess\\DisableTableEditing=false\n"
                          "Printing\\MaxPrintCount=\"50\n")
            << unreadable.arg(4).arg(QDir::toNativeSeparators(configurationFilePath()),
                                     QStringLiteral("Its double quotes do not close."));
        QTest::newRow("ends in a backslash")
            << QByteArray("[Configuration]\nAccess\\AdminPassword=\nPrinting\\MaxPrintCount=50\\\n\n[Other]\nKey=1\n"
                          "Access\\DisableTableEditing=false\n")
            << unreadable.arg(3).arg(QDir::toNativeSeparators(configurationFilePath()),
                                     QStringLiteral("It ends in a backslash, which joins the next line to it."));
    }

    void printLimitLineReadAlone()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, shown);
        QDir().mkpath(QFileInfo(configurationFilePath()).path());
        QFile file(configurationFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
        file.close();
        MainWindow w;
        start(w, {{"true", "1", "a1", "b1"}, {"true", "10", "a2", "b2"}});

        for (int attempt = 1; attempt <= 2; ++attempt) {
            BoxCollector boxes;
            clickPrint(w);
            QCOMPARE(boxes.shown(), QStringList{shown});
            QCOMPARE(spooledJobs(), QStringList());
            QVERIFY(w.printerEntries.isEmpty());
            QCOMPARE(checkMarks(model(w), 1), QStringLiteral("xx"));
            QVERIFY(w.ui->printBtn->isEnabled());
        }
    }

    // Copies as labels print every label of its own, up to what one print
    // document can hold; a count as large as an int asks for more and is refused.
    void copiesAsLabelsUpToWhatADocumentHolds_data()
    {
        QTest::addColumn<QString>("copies");
        QTest::addColumn<bool>("memoryShort");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("150000 labels") << "150000" << false << QStringList();
        QTest::newRow("more than a document holds")
            << "2147483647" << false
            << QStringList{"Warning: Too many labels: 2147483648 were asked for, at most 44739242 can be printed at "
                           "once."};
        QTest::newRow("more than the memory holds")
            << "44739241" << true << QStringList{"Error: There is not enough memory to print 44739242 labels."};
    }

    void copiesAsLabelsUpToWhatADocumentHolds()
    {
        QFETCH(QString, copies);
        QFETCH(bool, memoryShort);
        QFETCH(QStringList, shown);
        MainWindow w;
        start(w, {{"true", copies, "a1", "b1"}, {"true", "1", "a2", "b2"}});
        clickOption(w, w.ui->labelsInsteadOfCopiesCheckBox);
        BoxCollector boxes;
        {
            std::unique_ptr<AddressSpaceCap> cap(memoryShort ? new AddressSpaceCap(64) : nullptr);
            if (cap && !cap->applied())
                QSKIP("the address space cannot be capped here");
            clickPrint(w);
        }
        QCOMPARE(boxes.shown(), shown);
        if (!shown.isEmpty()) {
            QCOMPARE(spooledJobs(), QStringList());
            QCOMPARE(checkMarks(model(w), 1), QStringLiteral("xx"));
            return;
        }
        QCOMPARE(spooledJobs().size(), 1);
        const QString job = readUtf8(spooledJobs().first());
        QCOMPARE(job.count(QStringLiteral("<Label Quantity=\"1\">")), copies.toInt() + 1);
        QCOMPARE(job.count(QStringLiteral("<Record ")), 2 * (copies.toInt() + 1));
        QCOMPARE(checkMarks(model(w), 1), QStringLiteral("--"));
    }

    void rowWhoseCountIsNoNumberIsLeftOut()
    {
        MainWindow w;
        start(w, {{"true", "2", "a1", "b1"}, {"true", "1", "a2", "b2"}, {"true", "4", "a3", "b3"}});
        QAbstractItemModel *rows = model(w);
        rows->setData(rows->index(1, rows->columnCount() - 1), QStringLiteral("two"), Qt::EditRole);
        clickPrint(w);
        QCOMPARE(labelsOf(readUtf8(spooledJobs().value(0))), QStringList({"2|A=a1|B=b1", "4|A=a3|B=b3"}));
    }

    void printWithNoRowChecked()
    {
        MainWindow w;
        start(w, {{"false", "2", "a1", "b1"}});
        BoxCollector boxes;
        clickPrint(w);
        QCOMPARE(boxes.shown(), QStringList());
        // The driver still gets a document, one without labels.
        QCOMPARE(spooledJobs().size(), 1);
        QCOMPARE(labelsOf(readUtf8(spooledJobs().first())), QStringList());
        QCOMPARE(readUtf8(spooledJobs().first()), expectedDocument(labelXml, {}, {}));
        QCOMPARE(w.printerEntries.size(), 1);
        QCOMPARE(storedSetting("PrinterName"), QStringLiteral("Valmoria LP-200|0"));
    }

    // A GS1 value from a workbook carries U+001D; CSV files can carry any
    // control character. What XML can carry reaches the printer intact, a
    // value it cannot carry is refused before anything goes to the driver.
    void controlCharactersReachThePrinter_data()
    {
        QTest::addColumn<QString>("value"); // field A of the second of three checked rows
        QTest::addColumn<QString>("refusal");
        QTest::newRow("GS1 separator") << QString("(01)04601234567890\u001D(10)AB") << "";
        QTest::newRow("U+0001") << QString("a\u0001b") << "";
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b"
                             << "Error: Row 2, field \"A\": the value holds the character U+0000, which cannot be "
                                "sent to the printer. Nothing was printed.";
    }

    void controlCharactersReachThePrinter()
    {
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        MainWindow w;
        start(w, {{"true", "1", "a1", "b1"}, {"true", "2", "a2", "b2"}, {"true", "1", "a3", "b3"}});
        // Set as an edit of the cell, since a statement's text cannot hold NUL.
        QVERIFY(model(w)->setData(model(w)->index(1, 2), value));
        QCOMPARE(model(w)->index(1, 2).data().toString(), value);
        BoxCollector boxes;
        clickPrint(w);
        if (!refusal.isEmpty()) {
            QCOMPARE(boxes.shown(), QStringList{refusal});
            // Nothing reached the driver: no job, no printer opened, no setting saved.
            QCOMPARE(spooledJobs(), QStringList());
            QVERIFY(w.printerEntries.isEmpty());
            QCOMPARE(storedSetting("PrinterName"), QStringLiteral("|0"));
            QCOMPARE(checkMarks(model(w), 1), QStringLiteral("xxx"));
            QVERIFY(w.ui->printBtn->isEnabled());
            return;
        }
        QCOMPARE(boxes.shown(), QStringList());
        QCOMPARE(spooledJobs().size(), 1);
        const QString job = readUtf8(spooledJobs().first());
        QCOMPARE(labelsOf(job), QStringList({"1|A=a1|B=b1", "2|A=" + value + "|B=b2", "1|A=a3|B=b3"}));
        // The driver got the character as a reference, as it keeps it in the job.
        const QString reference = QStringLiteral("&#x%1;").arg(value.at(value.indexOf(QRegularExpression("[\\x01-\\x1f]"))).unicode(), 0, 16);
        QVERIFY2(job.contains(reference), qPrintable(reference));
        QCOMPARE(checkMarks(model(w), 1), QStringLiteral("---"));
    }

    void watchedLineWithControlCharacters_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("GS1 separator") << QByteArray("(01)1\x1D(10)2;y2\n") << QStringList()
                                       << QStringList{"1|A=(01)1\u001D(10)2|B=y2"};
        QTest::newRow("NUL") << QByteArray("x2;y\0\n", 6)
                             << QStringList{"Error: Row 2, field \"B\": the value holds the character U+0000, which "
                                            "cannot be sent to the printer. Nothing was printed."}
                             << QStringList();
    }

    void watchedLineWithControlCharacters()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, labels);
        const QString file = dataDirectory() + "/watched.csv";
        MainWindow w;
        startCsv(w, file, true);
        BoxCollector boxes;
        QFile data(file);
        QVERIFY(data.open(QIODevice::Append));
        data.write(line);
        data.close();
        QTRY_COMPARE_WITH_TIMEOUT(model(w)->rowCount(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.shown().size() + spooledJobs().size(), 1, 10000);
        QCOMPARE(boxes.shown(), shown);
        QStringList printed;
        for (const QString &job : spooledJobs())
            printed << labelsOf(readUtf8(job));
        QCOMPARE(printed, labels);
    }

    void staticTemplateAsksForTheCopyCount_data()
    {
        QTest::addColumn<bool>("labelsInsteadOfCopies");
        QTest::addColumn<int>("copies"); // 0: the prompt is cancelled
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("cancelled") << false << 0 << QStringList();
        QTest::newRow("four copies") << false << 4 << QStringList{"4"};
        QTest::newRow("four labels") << true << 4 << QStringList{"1", "1", "1", "1"};
    }

    void staticTemplateAsksForTheCopyCount()
    {
        QFETCH(bool, labelsInsteadOfCopies);
        QFETCH(int, copies);
        QFETCH(QStringList, labels);
        setup.labelTemplate.xml = staticXml;
        MainWindow w;
        start(w, {{"true", "2", "a1", "b1"}});
        QVERIFY(w.currentTemplate.staticOnly);
        if (labelsInsteadOfCopies)
            clickOption(w, w.ui->labelsInsteadOfCopiesCheckBox);

        QString prompt;
        int startsAt = 0;
        int minimum = 0;
        whenModal<QInputDialog>([&](QInputDialog *dialog) {
            prompt = dialog->windowTitle() + "|" + dialog->labelText();
            startsAt = dialog->intValue();
            minimum = dialog->intMinimum();
            if (copies == 0) {
                dialog->reject();
                return;
            }
            dialog->setIntValue(copies);
            dialog->accept();
        });
        BoxCollector boxes;
        clickPrint(w);
        QCOMPARE(prompt, QCoreApplication::applicationName() + "|Please enter copy count:");
        QCOMPARE(startsAt, 1);
        QCOMPARE(minimum, 1);
        QCOMPARE(boxes.shown(), QStringList());
        if (copies == 0) {
            QCOMPARE(spooledJobs(), QStringList());
            QVERIFY(w.printerEntries.isEmpty());
            return;
        }
        QCOMPARE(spooledJobs().size(), 1);
        QCOMPARE(labelsOf(readUtf8(spooledJobs().first())), labels);
        // No row operation follows a print of a static template.
        QCOMPARE(storedRows(), QStringList{"true|2|a1|b1"});
    }

    void failedPrintKeepsTheRowsAndSaysWhy_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("identifier"); // null: the driver's own
        QTest::addColumn<QString>("documentFault"); // "formula" or "writing"
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("settings refused")
            << "SetStringParameter" << QString() << QString()
            << QStringList{"Error: Parametr PrinterName error: refused", "Error: Parametr DPI error: refused",
                           "Error: Parametr Printerlanguage error: refused", "Error: Parametr MediaType error: refused",
                           // Without a printer the driver cannot tell the language, whose range Darkness follows.
                           "Error: Parametr Darkness error: The setting \"Darkness\" depends on the printer language: "
                           "send the printer or the printer language first.",
                           "Error: Parametr CutMode error: refused", "Error: Some settings wasn't set!"};
        QTest::newRow("open fails") << "Open" << QString() << QString()
                                    << QStringList{"Error: refused", "Error: No valid printers"};
        QTest::newRow("open gives no identifier") << QString() << "" << QString() << QStringList{"Error: No valid printers"};
        QTest::newRow("printer not ready") << "InitializePrinter" << QString() << QString()
                                           << QStringList{"Error: Print error: refused"};
        QTest::newRow("print refused") << "PrintLabels" << QString() << QString()
                                       << QStringList{"Error: Print error: refused"};
        QTest::newRow("document cannot be built")
            << QString() << QString() << "formula"
            << QStringList{"Error: Failed to calculate formula for the field \"C\". Error: The formula is empty"};
        QTest::newRow("document written other than measured")
            << QString() << QString() << "writing"
            << QStringList{"Error: The print document could not be put together: its labels came out longer or "
                           "shorter than measured."};
    }

    void failedPrintKeepsTheRowsAndSaysWhy()
    {
        QFETCH(QString, failing);
        QFETCH(QString, identifier);
        QFETCH(QString, documentFault);
        QFETCH(QStringList, shown);
        MainWindow w;
        start(w, {{"true", "3", "a1", "b1"}, {"false", "5", "a2", "b2"}, {"true", "2", "a3", "b3"}});
        clickOption(w, w.ui->resetCopyCountCheckBox);
        if (documentFault == QLatin1String("formula"))
            w.currentTemplate.xml = brokenFormulaXml;
        struct WriteFault
        {
            explicit WriteFault(bool on)
            {
                if (on)
                    printDocumentWriteHook = [](QString &value) { value += QLatin1Char('#'); };
            }
            ~WriteFault() { printDocumentWriteHook = nullptr; }
        } writeFault(documentFault == QLatin1String("writing"));
        if (!failing.isEmpty()) {
            qputenv("VALMORIA_FAIL", failing.toUtf8());
            qputenv("VALMORIA_FAIL_MESSAGE", "refused");
        }
        if (!identifier.isNull())
            qputenv("VALMORIA_OPEN_IDENTIFIER", identifier.toUtf8());
        const QString toolTip = w.ui->selectAllBtn->toolTip();

        BoxCollector boxes;
        clickPrint(w);
        QCOMPARE(boxes.shown(), shown);
        for (const BoxCollector::Box &box : boxes.boxes)
            QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(spooledJobs(), QStringList());
        QCOMPARE(checkMarks(model(w), 1), QStringLiteral("x-x"));
        QCOMPARE(countsOf(model(w)), QList<int>({3, 5, 2}));
        QCOMPARE(storedRows(), QStringList({"true|3|a1|b1", "false|5|a2|b2", "true|2|a3|b3"}));
        QCOMPARE(w.ui->selectAllBtn->toolTip(), toolTip);
        for (QWidget *control : {(QWidget *)w.ui->printBtn, (QWidget *)w.ui->tableView, (QWidget *)w.ui->setCountBtn,
                                 (QWidget *)w.ui->sourceComboBox, (QWidget *)w.ui->templateComboBox,
                                 (QWidget *)w.ui->copyTemplateBtn, (QWidget *)w.ui->deleteSourceBtn})
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));

        // Called directly, the print says it did not print.
        boxes.boxes.clear();
        QVERIFY(!w.print({{"fa", {"x"}}, {"fb", {"y"}}}, {{"x"}, {"y"}}, {1}));
        QCOMPARE(boxes.shown(), shown);
    }

    // A job that the spool disk cannot hold is a failed print with the
    // driver's reason: the rows stay checked with their counts and nothing is
    // left in the queue. The disk has room for the settings saved before the
    // job, but not for the job, whose rows carry long values.
    void printToAFullDiskFails()
    {
        if (ranInChildProcess())
            return;
        const QString a1(200000, QLatin1Char('1'));
        const QString a3(200000, QLatin1Char('3'));
        MainWindow w;
        start(w, {{"true", "3", a1, "b1"}, {"false", "5", "a2", "b2"}, {"true", "2", a3, "b3"}});
        const QStringList rows{"true|3|" + a1 + "|b1", "false|5|a2|b2", "true|2|" + a3 + "|b3"};
        QCOMPARE(storedRows(), rows);
        const qint64 room = QFileInfo(mainDatabaseFile()).size() + 65536;
        QVERIFY(room < a1.size() + a3.size());

        BoxCollector boxes;
        {
            FileSizeLimit limit(room);
            QVERIFY(limit.applied());
            clickPrint(w);
        }
        QCOMPARE(boxes.shown(), QStringList{"Error: Print error: Cannot write the print job \"" + spoolDirectory()
                                            + "/job-000001.xml\": File too large"});
        QCOMPARE(boxes.boxes.first().icon, QMessageBox::Critical);
        QCOMPARE(QDir(spoolDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(checkMarks(model(w), 1), QStringLiteral("x-x"));
        QCOMPARE(countsOf(model(w)), QList<int>({3, 5, 2}));
        QCOMPARE(storedRows(), rows);

        // With room again, the same rows print as the first job.
        clickPrint(w);
        QCOMPARE(spooledJobs(), QStringList{spoolDirectory() + "/job-000001.xml"});
        QCOMPARE(labelsOf(readUtf8(spooledJobs().first())), QStringList({"3|A=" + a1 + "|B=b1", "2|A=" + a3 + "|B=b3"}));
    }

    void adminLockSurvivesAPrint()
    {
        MainWindow w;
        whenModal<QInputDialog>([](QInputDialog *dialog) { dialog->reject(); });
        QVERIFY(startWindow(w, {{setup.labelTemplate},
                                {setup.source},
                                setup.bounds,
                                {{setup.source, setup.labelTemplate, {{"true", "1", "n0", "a1", "b1"}}}},
                                {},
                                {{adminPasswordKey, QStringLiteral("secret")}}}));
        QVERIFY(!w.ui->editTemplateBtn->isEnabled());
        clickPrint(w);
        QCOMPARE(spooledJobs().size(), 1);
        for (QWidget *control : {(QWidget *)w.ui->editSourceBtn, (QWidget *)w.ui->deleteSourceBtn,
                                 (QWidget *)w.ui->addTemplateBtn, (QWidget *)w.ui->editTemplateBtn,
                                 (QWidget *)w.ui->copyTemplateBtn, (QWidget *)w.ui->deleteTemplateBtn})
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(w.ui->sourceComboBox->isEnabled());
        QVERIFY(w.ui->templateComboBox->isEnabled());
    }

    void printerRegistry()
    {
        MainWindow w;
        start(w, {{"true", "1", "a1", "b1"}});
        BoxCollector boxes;
        w.ui->selectAllBtn->setToolTip("Check all");

        // A failed Open records nothing.
        qputenv("VALMORIA_FAIL", "Open");
        clickPrint(w);
        QVERIFY(w.printerEntries.isEmpty());
        qunsetenv("VALMORIA_FAIL");

        for (const QString &printer : {printerA, printerA, printerB}) {
            QTest::mouseClick(w.ui->selectAllBtn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
            w.ui->printerComboBox->setCurrentText(printer);
            clickPrint(w);
        }
        QCOMPARE(spooledJobs(QStringLiteral("Valmoria_LP-200")).size(), 2);
        QCOMPARE(spooledJobs(QStringLiteral("Valmoria_LP-400")).size(), 1);
        QCOMPARE(w.printerEntries.size(), 2);
        QCOMPARE(w.printerEntries.at(0).printerName, printerA);
        QCOMPARE(w.printerEntries.at(1).printerName, printerB);
        QCOMPARE(w.printerEntries.at(1).identifier, QStringLiteral("VLP:Valmoria LP-400"));

        // The identifier is replaced at every print, even one that fails later on.
        qputenv("VALMORIA_OPEN_IDENTIFIER", "VLP:other");
        clickPrint(w);
        QCOMPARE(w.printerEntries.size(), 2);
        QCOMPARE(w.printerEntries.at(1).identifier, QStringLiteral("VLP:other"));
        QCOMPARE(boxes.shown().last(), QStringLiteral("Error: Print error: Invalid printer identifier \"VLP:other\"."));
    }

    void clearPrintQueue()
    {
        MainWindow w;
        start(w, {{"true", "1", "a1", "b1"}});
        BoxCollector boxes;

        // Before anything was printed in this run: nothing happens.
        QDir().mkpath(spoolDirectory());
        QFile leftOver(spoolDirectory() + "/job-000001.xml");
        QVERIFY(leftOver.open(QIODevice::WriteOnly));
        leftOver.close();
        QTest::mouseClick(w.ui->clearPrintQueueBtn, Qt::LeftButton);
        QCOMPARE(spooledJobs().size(), 1);

        clickPrint(w);
        QCOMPARE(spooledJobs().size(), 2);
        // Printer B was not printed to: its queue button does nothing.
        w.ui->printerComboBox->setCurrentText(printerB);
        QTest::mouseClick(w.ui->clearPrintQueueBtn, Qt::LeftButton);
        QCOMPARE(spooledJobs().size(), 2);
        // Back on A, A's queue is emptied with A's identifier.
        w.ui->printerComboBox->setCurrentText(printerA);
        QTest::mouseClick(w.ui->clearPrintQueueBtn, Qt::LeftButton);
        QCOMPARE(spooledJobs(), QStringList());
        QCOMPARE(boxes.shown(), QStringList());

        qputenv("VALMORIA_FAIL", "ClearPrintQueue");
        qputenv("VALMORIA_FAIL_MESSAGE", "queue busy");
        QTest::mouseClick(w.ui->clearPrintQueueBtn, Qt::LeftButton);
        QCOMPARE(boxes.shown(), QStringList{"Error: queue busy"});
    }

    void clearPrintQueuePassesALongIdentifierWhole()
    {
        // Open may hand out up to 128 units; the whole identifier must reach
        // ClearPrintQueue, which quotes what it got in its refusal.
        const QString identifier = QStringLiteral("VLP:") + QString(120, QLatin1Char('x'));
        qputenv("VALMORIA_OPEN_IDENTIFIER", identifier.toUtf8());
        MainWindow w;
        start(w, {{"true", "1", "a1", "b1"}});
        BoxCollector boxes;
        clickPrint(w);
        QCOMPARE(w.printerEntries.value(0).identifier, identifier);
        boxes.boxes.clear();
        QTest::mouseClick(w.ui->clearPrintQueueBtn, Qt::LeftButton);
        QCOMPARE(boxes.shown(), QStringList{"Error: Invalid printer identifier \"" + identifier + "\"."});
    }

    void watchedLineIsAppended_data()
    {
        QTest::addColumn<bool>("autoPrint");
        QTest::newRow("without auto print") << false;
        QTest::newRow("with auto print") << true;
    }

    void watchedLineIsAppended()
    {
        QFETCH(bool, autoPrint);
        const QString file = dataDirectory() + "/watched.csv";
        MainWindow w;
        startCsv(w, file, autoPrint);
        QAbstractItemModel *rows = model(w);
        QCOMPARE(rows->rowCount(), 1);
        QVERIFY(w.csvWatcherThread->isRunning());

        appendToFile(file, "x2;y2\n");
        QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 2, 10000);
        QCOMPARE(rows->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(int(rows->flags(rows->index(1, 0))), 61);
        QCOMPARE(rows->index(1, 1).data().toString(), QStringLiteral("x2"));
        QCOMPARE(rows->index(1, 2).data().toString(), QStringLiteral("y2"));
        QCOMPARE(rows->index(1, 3).data(Qt::EditRole), QVariant(1));
        QCOMPARE(w.ui->selectedRowsCountLabel->text(), QStringLiteral("1 row(s) selected"));
        if (!autoPrint) {
            QCOMPARE(spooledJobs(), QStringList());
            return;
        }
        QCOMPARE(spooledJobs().size(), 1);
        QCOMPARE(labelsOf(readUtf8(spooledJobs().first())), QStringList{"1|A=x2|B=y2"});
        // No step of a print from the button follows: the row stays checked.
        QCOMPARE(checkMarks(rows, 0), QStringLiteral("-x"));
    }

    void linesTheLoadReadAreNeverPrinted()
    {
        // A title line of another width, then the captions: the load skips the
        // one and takes the other, and neither is new to the watcher, at no
        // start and no reload. Only lines written later are printed.
        const QString file = dataDirectory() + "/report.csv";
        DataSource csv = trackedCsv(QStringLiteral("c5vsource"), file, true);
        csv.settings = csvSettingsText(QStringLiteral("UTF-8"), QStringLiteral(";"), true, true, true, false);
        QVERIFY(writeRecords({{setup.labelTemplate}, {csv}, boundToAB(csv), {}, {{file, "Report of today\nName;Code\na;1\n"}}}));
        auto rowsOf = [](QAbstractItemModel *rows) {
            QStringList out;
            for (int r = 0; rows && r < rows->rowCount(); ++r)
                out << rows->index(r, 1).data().toString() + QLatin1Char('|') + rows->index(r, 2).data().toString();
            return out;
        };
        // A line appended and waited for: whatever the watcher reported before it is there too.
        auto appendAndWait = [&](MainWindow &w, const QString &name, int jobs) {
            const int before = model(w)->rowCount();
            appendToFile(file, name + QStringLiteral(";9\n"));
            QTRY_COMPARE_WITH_TIMEOUT(model(w)->rowCount(), before + 1, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(spooledJobs().size(), jobs, 10000);
            QCOMPARE(labelsOf(readUtf8(spooledJobs().last())), QStringList{"1|A=" + name + "|B=9"});
        };
        {
            MainWindow w;
            QVERIFY(startWindow(w));
            QCOMPARE(rowsOf(model(w)), QStringList{"a|1"});
            appendAndWait(w, QStringLiteral("b1"), 1);
            QCOMPARE(rowsOf(model(w)), (QStringList{"a|1", "b1|9"}));

            w.reloadSource();
            QCOMPARE(rowsOf(model(w)), (QStringList{"a|1", "b1|9"}));
            appendAndWait(w, QStringLiteral("b2"), 2);
            QCOMPARE(rowsOf(model(w)), (QStringList{"a|1", "b1|9", "b2|9"}));
        }
        // The next start makes the watcher database anew.
        MainWindow w;
        QVERIFY(startWindow(w));
        QCOMPARE(rowsOf(model(w)), (QStringList{"a|1", "b1|9", "b2|9"}));
        appendAndWait(w, QStringLiteral("b3"), 3);
        QCOMPARE(rowsOf(model(w)), (QStringList{"a|1", "b1|9", "b2|9", "b3|9"}));
    }

    // A value that a formula stores while printing shows in the global-fields
    // view as soon as the print is done, by either road.
    void printShowsStoredGlobalFields_data()
    {
        QTest::addColumn<bool>("watched");
        QTest::addColumn<QString>("counter");
        QTest::newRow("print button, two rows") << false << "7";
        QTest::newRow("watched line printed at once") << true << "6";
    }

    void printShowsStoredGlobalFields()
    {
        QFETCH(bool, watched);
        QFETCH(QString, counter);
        setup.labelTemplate.xml = countingXml();
        globalFieldRows = QStringList{QStringLiteral("INSERT INTO GLOBAL_FIELDS VALUES ('Counter', '5', '%1')").arg(counterId)};
        MainWindow w;
        const QString file = dataDirectory() + "/watched.csv";
        if (watched) {
            startCsv(w, file, true);
        } else {
            start(w, {{"true", "1", "a1", "b1"}, {"true", "1", "a2", "b2"}});
        }
        QAbstractItemModel *globals = w.ui->globalFieldsView->model();
        QCOMPARE(globals->index(0, 1).data().toString(), QStringLiteral("5"));

        BoxCollector boxes;
        if (watched) {
            appendToFile(file, "x2;y2\n");
            QTRY_COMPARE_WITH_TIMEOUT(spooledJobs().size(), 1, 10000);
        } else {
            clickPrint(w);
            QCOMPARE(spooledJobs().size(), 1);
        }
        QCOMPARE(boxes.shown(), QStringList());
        QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT value FROM GLOBAL_FIELDS"), QStringList{counter});
        QCOMPARE(globals->rowCount(), 1);
        QCOMPARE(globals->index(0, 0).data().toString(), QStringLiteral("Counter"));
        QCOMPARE(globals->index(0, 1).data().toString(), counter);
    }

    // Running numbers past a million, ten million and 2^31 print whole, are
    // stored in plain digits and shown so in the global-fields view, and go
    // on from there after a restart; a counter stored in exponent form by an
    // earlier print is read as the number it is.
    void runningNumbersPastAMillion_data()
    {
        QTest::addColumn<QString>("counter"); // stored before the first print
        QTest::addColumn<qint64>("number");   // what it stands for
        QTest::newRow("999,999 to 1,000,001") << "999999" << qint64(999999);
        QTest::newRow("9,999,998 to 10,000,002") << "9999998" << qint64(9999998);
        QTest::newRow("2^31 - 2 to 2^31 + 2") << "2147483646" << qint64(2147483646);
        QTest::newRow("a million in exponent form") << "1e+06" << qint64(1000000);
        QTest::newRow("1,000,010 in exponent form") << "1.00001e+06" << qint64(1000010);
    }

    void runningNumbersPastAMillion()
    {
        QFETCH(QString, counter);
        QFETCH(qint64, number);
        setup.labelTemplate.xml = counterShownXml();
        globalFieldRows = QStringList{
            QStringLiteral("INSERT INTO GLOBAL_FIELDS VALUES ('Counter', '%1', '%2')").arg(counter, counterId)};
        // Two labels from `from` on: the counter before, the running number, the counter after.
        const auto labels = [](qint64 from) {
            QStringList out;
            for (int i = 0; i < 2; ++i) {
                out << QStringLiteral("1|A=a%1|P=%2|N=%3|S=%3|B=b%1")
                           .arg(i + 1)
                           .arg(from + i, 8, 10, QLatin1Char('0'))
                           .arg(from + i + 1);
            }
            return out;
        };
        const auto storedCounter = []() { return selectOnFile(mainDatabaseFile(), "SELECT value FROM GLOBAL_FIELDS"); };
        {
            MainWindow w;
            start(w, {{"true", "1", "a1", "b1"}, {"true", "1", "a2", "b2"}});
            BoxCollector boxes;
            clickPrint(w);
            QCOMPARE(boxes.shown(), QStringList());
            QCOMPARE(spooledJobs().size(), 1);
            QCOMPARE(labelsOf(readUtf8(spooledJobs().last())), labels(number));
            QCOMPARE(storedCounter(), QStringList{QString::number(number + 2)});
            QCOMPARE(w.ui->globalFieldsView->model()->index(0, 1).data().toString(), QString::number(number + 2));
        }
        MainWindow again;
        QVERIFY(startWindow(again));
        QCOMPARE(again.ui->globalFieldsView->model()->index(0, 1).data().toString(), QString::number(number + 2));
        QCOMPARE(checkMarks(model(again), 1), QStringLiteral("--"));
        QTest::mouseClick(again.ui->selectAllBtn, Qt::LeftButton);
        QCOMPARE(checkMarks(model(again), 1), QStringLiteral("xx"));
        BoxCollector boxes;
        clickPrint(again);
        QCOMPARE(boxes.shown(), QStringList());
        QCOMPARE(spooledJobs().size(), 2);
        QCOMPARE(labelsOf(readUtf8(spooledJobs().last())), labels(number + 2));
        QCOMPARE(storedCounter(), QStringList{QString::number(number + 4)});
        QCOMPARE(again.ui->globalFieldsView->model()->index(0, 1).data().toString(), QString::number(number + 4));
    }

    // Lines print in their order, numbered in that order, also when one
    // arrives after a print, before the lines waiting behind that print
    // have had their turn.
    void watchedLinesPrintInTheirOrder()
    {
        countFromZero();
        const QString file = dataDirectory() + "/watched.csv";
        MainWindow w;
        startCsv(w, file, true);
        QSemaphore sent;
        countSentLines(w, sent);
        // The end of the first print, which shows the stored counter: the
        // lines sent with it wait, and another one is sent now.
        bool appended = false;
        connect(w.ui->globalFieldsView->model(), &QAbstractItemModel::modelReset, &w, [&]() {
            if (appended)
                return;
            appended = true;
            sendLines(file, sent, "x5;y5\n");
        });
        BoxCollector boxes;
        sendLines(file, sent, "x2;y2\nx3;y3\nx4;y4\n");
        QTRY_COMPARE_WITH_TIMEOUT(printedLabels().size(), 4, 10000);
        QVERIFY(appended);
        QCOMPARE(printedLabels(),
                 QStringList({"1|A=x2|N=1|B=y2", "1|A=x3|N=2|B=y3", "1|A=x4|N=3|B=y4", "1|A=x5|N=4|B=y5"}));
        QCOMPARE(model(w)->rowCount(), 5);
        QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT value FROM GLOBAL_FIELDS"), QStringList{"4"});
        QCOMPARE(boxes.shown(), QStringList());
    }

    // A print of lines that waited and went out as one job, which fails,
    // says why and how many lines it held; they stay checked rows, and lines
    // after them print in their turn.
    void failedPrintOfWaitingLinesSaysHowMany()
    {
        countFromZero();
        const QString file = dataDirectory() + "/watched.csv";
        MainWindow w;
        startCsv(w, file, true);
        QSemaphore sent;
        countSentLines(w, sent);
        // The driver fails from the end of the first print on.
        connect(w.ui->globalFieldsView->model(), &QAbstractItemModel::modelReset, &w,
                []() { qputenv("VALMORIA_FAIL", "PrintLabels"); });
        BoxCollector boxes;
        sendLines(file, sent, "x2;y2\nx3;y3\nx4;y4\n");
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 2, 10000);
        QCOMPARE(boxes.shown(), QStringList({"Error: Print error: PrintLabels failed",
                                             "Error: 2 line(s) waiting to be printed were not printed."}));
        QCOMPARE(printedLabels(), QStringList{"1|A=x2|N=1|B=y2"});
        QCOMPARE(checkMarks(model(w), 0), QStringLiteral("-xxx"));

        clearDriverSwitches();
        appendToFile(file, "x5;y5\n");
        QTRY_COMPARE_WITH_TIMEOUT(printedLabels().size(), 2, 10000);
        // The failed job's labels were numbered before the driver refused it.
        QCOMPARE(printedLabels().last(), QStringLiteral("1|A=x5|N=4|B=y5"));
        QCOMPARE(boxes.boxes.size(), 2);
    }

    // Lines that wait to be printed when the window is closed print before
    // it closes, in their order: lines the watcher has sent but the window
    // not yet taken, and lines waiting behind a print that the close came
    // during.
    void waitingLinesPrintBeforeTheWindowCloses_data()
    {
        QTest::addColumn<bool>("duringAPrint");
        QTest::newRow("lines sent, then the window closed") << false;
        QTest::newRow("the window closed during a print") << true;
    }

    void waitingLinesPrintBeforeTheWindowCloses()
    {
        QFETCH(bool, duringAPrint);
        countFromZero();
        const QString file = dataDirectory() + "/watched.csv";
        MainWindow w;
        startCsv(w, file, true);
        QSemaphore sent;
        countSentLines(w, sent);
        QStringList printedWhenClosed{"<still open>"};
        OnHide hidden(&w, [&]() { printedWhenClosed = printedLabels(); });
        BoxCollector boxes;
        sendLines(file, sent, "x2;y2\nx3;y3\nx4;y4\n");
        if (duringAPrint) {
            // Taken in the event pass of the first line's print.
            QMetaObject::invokeMethod(&w, "close", Qt::QueuedConnection);
            QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
        } else {
            QVERIFY(w.close());
        }
        const QStringList all{"1|A=x2|N=1|B=y2", "1|A=x3|N=2|B=y3", "1|A=x4|N=3|B=y4"};
        QCOMPARE(printedWhenClosed, all);
        QVERIFY(!w.csvWatcherThread->isRunning());
        QCoreApplication::processEvents();
        QCOMPARE(printedLabels(), all);
        QCOMPARE(model(w)->rowCount(), 4);
        QCOMPARE(boxes.shown(), QStringList());
        QVERIFY(w.cursor().shape() != Qt::WaitCursor);
    }

    // A print that fails at close ends the printing: the window closes and
    // says how many lines were not printed, which stay checked rows until
    // it is gone. The next start shows the file's lines as every load does,
    // unchecked, and prints none of them.
    void failedPrintAtCloseSaysHowManyLinesWereNotPrinted()
    {
        const QString file = dataDirectory() + "/watched.csv";
        {
            MainWindow w;
            startCsv(w, file, true);
            QSemaphore sent;
            countSentLines(w, sent);
            sendLines(file, sent, "x2;y2\nx3;y3\nx4;y4\nx5;y5\n");
            qputenv("VALMORIA_FAIL", "PrintLabels");
            // While the lines print the window shows that it is busy.
            QStringList busy;
            BoxCollector boxes;
            boxes.whileOpen = [&](QMessageBox *) {
                busy << QStringLiteral("%1 %2").arg(w.ui->centralWidget->isEnabled() ? "enabled" : "disabled",
                                                    w.cursor().shape() == Qt::WaitCursor ? "waiting" : "idle");
            };
            QVERIFY(w.close());
            QCOMPARE(boxes.shown(), QStringList({"Error: Print error: PrintLabels failed",
                                                 "Error: 4 line(s) waiting to be printed were not printed."}));
            QCOMPARE(busy, QStringList({"disabled waiting", "enabled idle"}));
            QCOMPARE(spooledJobs(), QStringList());
            QCOMPARE(checkMarks(model(w), 0), QStringLiteral("-xxxx"));
        }
        clearDriverSwitches();
        BoxCollector boxes;
        MainWindow w;
        QVERIFY(startWindow(w));
        QCOMPARE(checkMarks(model(w), 0), QStringLiteral("-----"));
        QCOMPARE(model(w)->index(4, 1).data().toString(), QStringLiteral("x5"));
        QVERIFY(w.csvWatcherThread->isRunning());
        appendToFile(file, "x6;y6\n");
        QTRY_COMPARE_WITH_TIMEOUT(printedLabels(), QStringList{"1|A=x6|B=y6"}, 10000);
        QCOMPARE(boxes.shown(), QStringList());
    }

    // Lines joined into one job, one of which cannot be built (its date
    // formula fails), print as their own jobs would have: the others print,
    // numbered as if printed alone, and the failing one says why, with no
    // box for the joined job. At close, the failing line ends the printing as
    // any failed print does. A template that cannot be built at all is no
    // line's fault: one box, and the count of the lines.
    void lineThatCannotBeBuiltFailsAloneAmongJoinedLines_data()
    {
        QTest::addColumn<bool>("atClose");
        QTest::addColumn<bool>("templateBroken");
        QTest::addColumn<bool>("restoreRefused");
        QTest::addColumn<QString>("lines"); // "bad" for B: not a date
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("counter");
        const QString formulaFailed =
            QStringLiteral("Error: Failed to calculate formula for the field \"D\". Error: Could't convert date.");
        const auto label = [](const QString &a, int n) {
            return QStringLiteral("1|A=%1|D=2024|N=%2|B=31.01.2024 10:00:00").arg(a).arg(n);
        };
        QTest::newRow("joined while a print runs")
            << false << false << false << "x2;D\nx3;D\nx4;bad\nx5;D\n" << QStringList{label("x2", 1), label("x3", 2), label("x5", 3)}
            << QStringList{formulaFailed} << "3";
        QTest::newRow("joined at close")
            << true << false << false << "x2;D\nx3;bad\nx4;D\n" << QStringList{label("x2", 1)}
            << QStringList{formulaFailed, "Error: 2 line(s) waiting to be printed were not printed."} << "1";
        QTest::newRow("template broken")
            << false << true << false << "x2;D\nx3;D\nx4;D\n" << QStringList{label("x2", 1)}
            << QStringList{"Error: unexpected end of file",
                           "Error: 2 line(s) waiting to be printed were not printed."}
            << "1";
        // The number the joined attempt stored cannot be taken back: printed
        // one by one, the lines would skip it, so they fail together.
        QTest::newRow("counter cannot be put back")
            << false << false << true << "x2;D\nx3;D\nx4;bad\nx5;D\n" << QStringList{label("x2", 1)}
            << QStringList{formulaFailed, "Error: 3 line(s) waiting to be printed were not printed."} << "2";
    }

    void lineThatCannotBeBuiltFailsAloneAmongJoinedLines()
    {
        QFETCH(bool, atClose);
        QFETCH(bool, templateBroken);
        QFETCH(bool, restoreRefused);
        QFETCH(QString, lines);
        QFETCH(QStringList, printed);
        QFETCH(QStringList, shown);
        QFETCH(QString, counter);
        countFromZero();
        setup.labelTemplate.xml = datedCountingXml();
        const QString file = dataDirectory() + "/watched.csv";
        MainWindow w;
        startCsv(w, file, true);
        if (restoreRefused) {
            QVERIFY(runOnFile(mainDatabaseFile(),
                              {"CREATE TRIGGER no_going_back BEFORE UPDATE ON GLOBAL_FIELDS "
                               "WHEN CAST(NEW.value AS INTEGER) < CAST(OLD.value AS INTEGER) "
                               "BEGIN SELECT RAISE(ABORT, 'counters only go up'); END"}));
        }
        QSemaphore sent;
        countSentLines(w, sent);
        if (templateBroken) {
            // From the end of the first print on.
            connect(w.ui->globalFieldsView->model(), &QAbstractItemModel::modelReset, &w,
                    [&w]() { w.currentTemplate.xml = QStringLiteral("<Data><Formatting>"); });
        }
        BoxCollector boxes;
        // The first line prints alone; those taken during its print are joined.
        sendLines(file, sent, lines.replace("bad", "no date").replace("D", "31.01.2024 10:00:00"));
        if (atClose) {
            QVERIFY(w.close());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(boxes.shown().size(), shown.size(), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(printedLabels().size(), printed.size(), 10000);
        }
        QCOMPARE(printedLabels(), printed);
        QCOMPARE(boxes.shown(), shown);
        QCOMPARE(selectOnFile(mainDatabaseFile(), "SELECT value FROM GLOBAL_FIELDS"), QStringList{counter});
        QCOMPARE(model(w)->rowCount(), 1 + lines.count('\n'));
    }

    // At close, a print button's copy-count prompt that the operator cancels
    // is no failure: the lines waiting behind it print all the same. Here the
    // button is pressed during a line's print, and the designer, opened from
    // there, leaves the template with static items only.
    void cancelledCopyCountAtCloseLeavesTheLinesBehindToPrint()
    {
        const QString file = dataDirectory() + "/watched.csv";
        MainWindow w;
        startCsv(w, file, true);
        QSemaphore sent;
        countSentLines(w, sent);
        QStringList printedWhenClosed{"<still open>"};
        OnHide hidden(&w, [&]() { printedWhenClosed = printedLabels(); });
        QString prompt;
        bool done = false;
        const auto during = [&]() {
            sendLines(file, sent, "x3;y3\n");
            QTRY_COMPARE_WITH_TIMEOUT(model(w)->rowCount(), 3, 10000);
            QVERIFY(!w.close());
        };
        const auto staticItemsOnly = [](const QString &document) {
            return QString(document).remove(QRegularExpression("<[^>]* static=\"false\"[^>]*/>"));
        };
        whileTheDesignerIsOpen(true, during, &done, staticItemsOnly, [&]() {
            whenModal<QInputDialog>([&](QInputDialog *copies) {
                prompt = copies->labelText();
                copies->reject();
            });
        });
        BoxCollector boxes;
        sendLines(file, sent, "x2;y2\n");
        // Behind the line: in the event pass of its print.
        QMetaObject::invokeMethod(&w, [&]() {
            clickPrint(w);
            QTest::mouseClick(w.ui->editTemplateBtn, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
        QVERIFY(done);
        QVERIFY(w.currentTemplate.staticOnly);
        // The line that came during the designer prints with the template as it came back.
        QCOMPARE(printedWhenClosed, QStringList({"1|A=x2|B=y2", "1"}));
        QCOMPARE(boxes.shown(), QStringList());
        QCOMPARE(prompt, QStringLiteral("Please enter copy count:"));
    }

    // A close asked for while the designer is open waits for it: the line
    // that came meanwhile prints with the template as it came back, then the
    // window closes.
    void closeWhileTheDesignerIsOpenWaitsForIt()
    {
        const QString file = dataDirectory() + "/watched.csv";
        MainWindow w;
        startCsv(w, file, true);
        QSemaphore sent;
        countSentLines(w, sent);
        BoxCollector boxes;
        QStringList printedWhenClosed{"<still open>"};
        OnHide hidden(&w, [&]() { printedWhenClosed = printedLabels(); });
        QString printed;
        editTemplateWhile(w, true, [&]() {
            sendLines(file, sent, "x2;y2\n");
            QTRY_COMPARE_WITH_TIMEOUT(model(w)->rowCount(), 2, 10000);
            QVERIFY(!w.close());
            QVERIFY(w.isVisible());
            QCOMPARE(spooledJobs(), QStringList());
        }, &printed);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(printed.contains("Edited"));
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
        QCOMPARE(printedWhenClosed, QStringList{"1|A=x2|B=y2"});
        QCOMPARE(boxes.shown(), QStringList());
    }

    // A line read from tracked source A that is still on its way when the
    // operator switches to another source belongs to A: it is neither shown
    // nor printed under the other source, and A's next load shows it.
    void watchedLineOfAnotherSourceIsDropped_data()
    {
        QTest::addColumn<bool>("toInternal");
        QTest::newRow("to a CSV source that prints at once") << false;
        QTest::newRow("to an internal source") << true;
    }

    void watchedLineOfAnotherSourceIsDropped()
    {
        QFETCH(bool, toInternal);
        const QString fileA = dataDirectory() + "/a.csv";
        const QString fileB = dataDirectory() + "/b.csv";
        const DataSource a = trackedCsv(QStringLiteral("c5va"), fileA, false);
        const DataSource b = toInternal ? setup.source : trackedCsv(QStringLiteral("c5vb"), fileB, true);
        StoredRecords records{{setup.labelTemplate},
                              {a, b},
                              boundToAB(a) + (toInternal ? setup.bounds : boundToAB(b)),
                              {},
                              {{fileA, "a1;b1\n"}, {fileB, "x1;y1\n"}}};
        if (toInternal)
            records.tables << StoredRows{setup.source, setup.labelTemplate, {{"false", "1", "n0", "i1", "j1"}}};
        MainWindow w;
        QVERIFY(startWindow(w, records));
        QCOMPARE(w.currentSource.id, a.id);
        QVERIFY(w.csvWatcherThread->isRunning());

        // Hold the line: the watcher has sent it, the window has not taken it yet.
        QSemaphore sent;
        countSentLines(w, sent);
        appendToFile(fileA, "a2;b2\n");
        QVERIFY(sent.tryAcquire(1, 10000));
        BoxCollector boxes;
        w.ui->sourceComboBox->setCurrentIndex(1);
        QCOMPARE(w.currentSource.id, b.id);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();

        QCOMPARE(model(w)->rowCount(), 1);
        QCOMPARE(model(w)->index(0, toInternal ? 2 : 1).data().toString(), toInternal ? QStringLiteral("i1") : QStringLiteral("x1"));
        if (toInternal)
            QCOMPARE(storedRows(), QStringList{"false|1|i1|j1"});
        QCOMPARE(spooledJobs(), QStringList());

        // Not lost: A shows it at its next load, and it is not reported again.
        w.ui->sourceComboBox->setCurrentIndex(0);
        QCOMPARE(w.currentSource.id, a.id);
        QCOMPARE(model(w)->rowCount(), 2);
        QCOMPARE(model(w)->index(1, 1).data().toString(), QStringLiteral("a2"));
        appendToFile(fileA, "a3;b3\n");
        QTRY_COMPARE_WITH_TIMEOUT(model(w)->rowCount(), 3, 10000);
        QCOMPARE(model(w)->index(2, 1).data().toString(), QStringLiteral("a3"));
        QCOMPARE(spooledJobs(), QStringList());
        QCOMPARE(boxes.shown(), QStringList());
    }

    // The driver is not called while the label designer is open: a watched
    // line that should print waits until the designer has returned, then
    // prints once, with the template as it is then.
    void watchedLinePrintsAfterTheDesigner_data() { designerOutcomes(); }

    void watchedLinePrintsAfterTheDesigner()
    {
        QFETCH(bool, accept);
        const QString file = dataDirectory() + "/watched.csv";
        MainWindow w;
        startCsv(w, file, true);
        QSemaphore sent;
        countSentLines(w, sent);
        BoxCollector boxes;

        QString printed;
        editTemplateWhile(w, accept, [&]() {
            sendLines(file, sent, "x2;y2\n");
            // The designer's own event loop takes the line: it is shown, not printed.
            QTRY_COMPARE_WITH_TIMEOUT(model(w)->rowCount(), 2, 10000);
            QCOMPARE(model(w)->index(1, 1).data().toString(), QStringLiteral("x2"));
            QCOMPARE(spooledJobs(), QStringList());
        }, &printed);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(labelsOf(printed), QStringList{"1|A=x2|B=y2"});
        QCOMPARE(printed, expectedDocument(w.currentTemplate.xml, {{"x2", "y2"}}, {1}));
        QCOMPARE(printed.contains("Edited"), accept);
        if (!accept)
            QCOMPARE(printed, expectedDocument(labelXml, {{"x2", "y2"}}, {1}));
        QCoreApplication::processEvents();
        QCOMPARE(spooledJobs().size(), 1);
        QCOMPARE(boxes.shown(), QStringList());
        QCOMPARE(model(w)->rowCount(), 2);
    }

    // Likewise a search result that checks the one row found while the
    // designer is open: that row prints after it, followed by the steps of a
    // print from the button.
    void foundRowPrintsAfterTheDesigner_data() { designerOutcomes(); }

    void foundRowPrintsAfterTheDesigner()
    {
        QFETCH(bool, accept);
        MainWindow w;
        start(w, {{"false", "1", "apple", "b1"}, {"false", "3", "cherry", "b2"}});
        clickOption(w, w.ui->printWhenFoundCheckBox);
        BoxCollector boxes;

        // The search is asked for, but held until the designer is open.
        PoolHold pool;
        w.ui->searchLineEdit->setText(QStringLiteral("cher"));
        QTest::keyClick(w.ui->searchLineEdit, Qt::Key_Return);
        QString printed;
        editTemplateWhile(w, accept, [&]() {
            pool.release();
            QTRY_COMPARE_WITH_TIMEOUT(checkMarks(model(w), 1), QStringLiteral("-x"), 10000);
            QCOMPARE(spooledJobs(), QStringList());
        }, &printed);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(labelsOf(printed), QStringList{"3|A=cherry|B=b2"});
        QCOMPARE(printed, expectedDocument(w.currentTemplate.xml, {{"cherry", "b2"}}, {3}));
        QCOMPARE(printed.contains("Edited"), accept);
        // Then as after the print button: unchecked, search cleared, every row shown.
        QTRY_COMPARE(checkMarks(model(w), 1), QStringLiteral("--"));
        QCOMPARE(w.ui->searchLineEdit->text(), QString());
        QTRY_VERIFY(!w.ui->tableView->isRowHidden(0));
        QCOMPARE(storedRows(), QStringList({"false|1|apple|b1", "false|3|cherry|b2"}));
        QCoreApplication::processEvents();
        QCOMPARE(spooledJobs().size(), 1);
        QCOMPARE(boxes.shown(), QStringList());
    }
};

QTEST_MAIN(PrintTest)
#include "tst_app_print.moc"
