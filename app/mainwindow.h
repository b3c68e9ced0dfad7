#pragma once

#include "app/printqueue.h"
#include "app/searchrequests.h"
#include "store/records.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QSqlDatabase>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class AutoUpdateCSVFile;
class CheckedRows;
class LoadPauses;
class SearchSnapshot;
class QAbstractButton;
class QAction;
class QMenu;
class QThread;
class Ui_MainWindow;

struct OpenResult
{
    bool ok = false;
    PrinterEntry entry;
};

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence; false when the window must not be shown.
    bool init();

    // Window set-up and administrator lock.
    void adjustUi();
    void setDataControlsEnabled(bool enabled);
    void checkAdminAccess();

    // Start-up steps supplied by the other areas.
    void createTrayIcon();
    void initSearch();
    void setAboutText();
    void createCsvWatcher();
    bool initDatabase();
    // One box naming the templates that internal sources hold no rows for,
    // because their field ids cannot be columns of a data table.
    void reportTemplatesWithoutDataTables();
    void relocateSourceDatabases();
    bool initGlobalFields();
    void fillSourceAndTemplateCombos();
    void reloadSource();
    bool loadPrinterSettings();
    void updateExtendedSettings();
    OpenResult openPrinter();
    // Printing (app/mainwindow_print.cpp, app/mainwindow_printersettings.cpp).
    bool applyPrinterParameters();
    bool print(const QMap<QString, QStringList> &valuesById, const QList<QStringList> &columns,
               const QList<int> &counts);
    void expandCopiesToLabels(const QMap<QString, QStringList> &valuesById, const QList<QStringList> &columns,
                              const QList<int> &counts, QMap<QString, QStringList> &outValuesById,
                              QList<QStringList> &outColumns, QList<int> &outCounts);
    // `cancelled`, when given, tells whether the operator cancelled the prompt.
    bool printWithCopyCount(bool *cancelled = nullptr);
    // Row search: shows every row again.
    void showAllRows();
    // The search task; runs on a pool thread over texts copied on the GUI thread.
    void searchRows(const QString &text, const SearchSnapshot &rows, int request);
    // Tray and window extras: the short shake of a pressed round button.
    void animateButton(QWidget *button);
    // Rows table context menu (app/mainwindow_contextmenu.cpp, app/mainwindow_export.cpp).
    void saveTableToCsv();
    void clearTable();
    // Ticks the three option check boxes from the stored options.
    void restoreStoredOptions();
    // Stops the watcher thread as every reload and the shutdown do: stop flag,
    // quit, at most 5 s of waiting, terminate as the last resort.
    void stopCsvWatcher();
    // The same at close, where the lines already sent are still taken.
    void stopCsvWatcherKeepingSentLines();
    // Lets go of what still uses a connection (the shown rows and the current
    // source's handle, the global-fields model) before the connections close.
    void releaseConnectionUsers();

    // Database files (app/mainwindow_database.cpp).
    QString mainDatabasePath();
    bool moveToDataDirectory(const QString &path);
    bool moveFile(const QString &source, const QString &target);

    // Source loading (app/mainwindow_sources.cpp). The readers return only
    // once their model has been handed over.
    void startCsvReader();
    void startExcelReader();
    QWidget *createWaitingWidget();
    void showInternalSourceTable();
    // While one lives, the loads of internal tables on the GUI thread let
    // the window's events run between their batches of rows: from the first
    // pause on the window is disabled, with the waiting animation, as while a
    // reader runs. The rows table shows no internal source's rows meanwhile
    // (a model may be half refilled), and a reload asked for meanwhile runs
    // when the last one ends. Prints wait, and so does a close, as while the
    // designer is open.
    class RowsLoading
    {
    public:
        explicit RowsLoading(MainWindow *window);
        ~RowsLoading();
        RowsLoading(const RowsLoading &) = delete;
        RowsLoading &operator=(const RowsLoading &) = delete;

    private:
        void pause();

        MainWindow *window;
        const PrintQueue::Hold hold;
        QWidget *waiting = nullptr;
        bool wasEnabled = true;
        std::unique_ptr<LoadPauses> pauses;
    };
    // Shows `rows` in the rows table (null: none), then lets go of the model
    // shown before, so that the view never refers to a model already gone.
    void showRows(const QSharedPointer<QStandardItemModel> &rows);
    // Tray icon: shown only while a tracked CSV source is current.
    void updateTrayIcon();

    // Rows table (app/mainwindow_rows.cpp).
    void updateSelectedRowsLabel();
    void setCountForAllRows(int count);

    // Bindings of internal sources (app/mainwindow_bindings.cpp): one source
    // field per template field, bound one to one.
    QList<Field> bindTemplateFieldsToSource(const LabelTemplate &labelTemplate, const QString &sourceId);
    void addTemplateFieldToInternalSources(const Field &templateField, const LabelTemplate &labelTemplate);

    // Templates, the label designer and the preview (app/mainwindow_templates.cpp).
    void addTemplate(const QString &name, const QString &document);
    QString buildDataDescription(const QString &document);
    QString removeDataDescription(const QString &document);
    // True when the operator accepted the designer and then gave a name.
    // `stored` turns what the designer gave back into the document to store
    // (the same text when not given), which goes to `outDocument`. A document
    // that must not be stored is refused with a message and the designer
    // opens again on what it gave back, until one is accepted or cancelled.
    bool openDesigner(const QString &document, const QString &name, QString &outDocument, QString &outName,
                      const std::function<QString(const QString &)> &stored = {});
    // The entered name; empty when the operator cancelled.
    QString askTemplateName(const QString &name);
    // Shows one row of the rows table in the designer; the preview button and
    // the table's context menu both come here.
    void previewRow(int row);
    // Stores the template the designer gave back as the current template, and
    // keeps fields, bindings and data tables of internal sources in step.
    // False, after the message, when the template could not be stored: then
    // nothing has changed.
    bool storeEditedTemplate(const QString &name, const QString &document);
    // Removes, also from FIELDBOUND, the bindings of one field of one template.
    void removeTemplateFieldBounds(const QString &templateId, const QString &templateFieldId);

signals:
    void hideProgressBar();
    void toggleRows(QMap<int, bool> result);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Whether the desktop offers a system tray to hide into; tests stand in for the desktop.
    virtual bool systemTrayAvailable() const;

public slots:
    void on_selectAllBtn_clicked();
    void on_setCountBtn_clicked();
    void on_addSourceBtn_clicked();
    void on_editSourceBtn_clicked();
    void on_deleteSourceBtn_clicked();
    void on_addTemplateBtn_clicked();
    void on_editTemplateBtn_clicked();
    void on_copyTemplateBtn_clicked();
    void on_deleteTemplateBtn_clicked();
    void on_sourceComboBox_currentIndexChanged(int index);
    void on_templateComboBox_currentIndexChanged(int index);
    void on_dataPathLineEdit_textChanged(const QString &text);
    void on_setDataBtn_clicked();
    void on_setFieldsBtn_clicked();
    void on_addRowBtn_clicked();
    void on_previewBtn_clicked();
    void on_printBtn_clicked();
    void on_extendedBtn_clicked();
    void on_settingsLineEdit_textChanged(const QString &text);
    void on_settingsComboBox_currentIndexChanged(int index);
    void on_printerComboBox_currentIndexChanged(int index);
    void on_languageComboBox_currentIndexChanged(int index);
    void on_dpiComboBox_currentIndexChanged(int index);
    void on_getSettingsBtn_clicked();
    void on_testBtn_clicked();
    void on_removeRowBtn_clicked();
    void on_aboutBtn_clicked();
    void on_addGlobalField_clicked();
    void on_deleteGlobalField_clicked();
    void on_customContextMenu_requested(const QPoint &pos);
    void on_contextMenu_triggered(QAction *action);
    void on_readerFinished();
    void on_newValueInCsvFile(const QStringList &values, const QString &sourceId, int run);
    void on_animationFinished();
    void on_movableButton_pressed(QAbstractButton *button);
    void on_searchLineEdit_returnPressed();
    void on_toggleRows_received(QMap<int, bool> result);
    void on_trayIcon_activated(QSystemTrayIcon::ActivationReason reason);
    void on_tableView_dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void on_labelsInsteadOfCopiesCheckBox_clicked(bool checked);
    void on_printWhenFoundCheckBox_clicked(bool checked);
    void on_resetCopyCountCheckBox_clicked(bool checked);
    void on_clearSearchLineEdit_clicked();
    void recountSelectedRows(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void on_clearPrintQueueBtn_clicked();

public:
    // Public so that tests can look at the window as its areas see it.
    Ui_MainWindow *ui = nullptr;
    QList<DataSource> sources;
    QList<LabelTemplate> templates;
    QList<FieldBound> fieldBounds;
    DataSource currentSource;
    // The model the rows table shows; it lives at least as long as it is shown
    // (see DataSource::tables).
    QSharedPointer<QStandardItemModel> shownRows;
    LabelTemplate currentTemplate;
    QList<FieldBound> columnBounds;
    QList<PrinterParameter> printerParameters;
    QList<PrinterEntry> printerEntries;
    QSqlDatabase database;
    bool fillingCombos = false;
    bool readerRunning = false;
    QMenu *contextMenu = nullptr;
    bool animationIdle = false;
    QFuture<void> searchFuture;
    QFutureWatcher<void> searchWatcher;
    QSystemTrayIcon *trayIcon = nullptr;
    bool minimizeToTray = false;
    // The source whose settings the tray check last reported as unreadable
    // (its id and settings text): the reloads that follow, as at start-up,
    // report them no more while it stays current.
    QString unreadableTraySettings;
    AutoUpdateCSVFile *csvWatcher = nullptr;
    QThread *csvWatcherThread = nullptr;

private:
    // Row search: every result is tagged with the request it answers, so that
    // only the latest request's result reaches the table (app/mainwindow_search.cpp).
    SearchRequests searchRequests;
    void requestShowAll(bool mayPrint);
    void deliverSearchResult(int request, const QMap<int, bool> &result);

    // The checked rows of the table shown, counted as they change
    // (app/mainwindow_rows.cpp).
    CheckedRows *checkedRows = nullptr;
    void followCheckedRows();

    // Internal rows loading (RowsLoading): how many load scopes live, and
    // whether a reload was put off until they are over.
    int rowsLoading = 0;
    bool reloadPutOff = false;

    // The source and the run of the watcher that is running; run 0 while
    // it is stopped. Lines of any other run are no longer the table's.
    QString watchedSourceId;
    int watchedRun = 0;

    // Printing: a print asked for while another one runs, or while a
    // designer hand-over runs (the designer, the name prompt and the storing
    // of what came back), waits for it (app/mainwindow_print.cpp).
    PrintQueue printQueue{this, [this]() { runDeferredPrints(); }};
    PrintPair shownPrintPair() const;
    void runDeferredPrints();
    // Prints what waits, oldest first. With stopAtFailure the first print
    // that does not print ends it; the lines left unprinted are returned.
    int printWaiting(bool stopAtFailure);
    // The rows a waiting print would print.
    int linesOf(const DeferredPrint &request) const;
    // The box that tells how many lines waiting to be printed were not.
    void reportLinesNotPrinted(int lines);
    // A print whose turn it is: none runs, none waits before it. Given
    // `notBuilt`, a document that cannot be built for its lines although the
    // template can be is not reported but told there, with the global fields
    // the attempt stored put back, so that the lines can be printed one by one.
    bool printInTurn(const QMap<QString, QStringList> &valuesById, const QList<QStringList> &columns,
                     const QList<int> &counts, bool *notBuilt = nullptr);
    bool printNow(const QMap<QString, QStringList> &valuesById, const QList<QStringList> &columns,
                  QList<int> counts, bool *notBuilt);
    // The print button's print, its turn come: the copy-count prompt, or the
    // checked rows. True when it printed; `cancelled` as for printWithCopyCount.
    bool printFromButton(bool *cancelled = nullptr);
    // The checked rows as a print request (false, with the message shown, when
    // a row cannot be printed), and the print of them with the locking and
    // the steps that follow a print from the button.
    bool checkedRowsRequest(DeferredPrint &request);
    bool printCheckedRows(const DeferredPrint &request);
    // Set by a close asked for while no print could run: the close follows.
    bool closeAfterPrints = false;
    // At close: the lines still to print are printed, the window busy
    // meanwhile; a print that fails ends it, and a box tells how many lines
    // were not printed.
    void finishWaitingPrints();
};
