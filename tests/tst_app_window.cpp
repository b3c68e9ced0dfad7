// The window as an operator sees it at the form's size of 1024 × 768, in
// English and in Russian, with this platform's desktop font: no text of the
// main window or of its dialogs is cut, and no widget covers another.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "ui_createsourcedialog.h"
#include "ui_mainwindow.h"
#include "ui_sourcecsvdialog.h"
#include "ui_sourceexceldialog.h"

#include "app_windowstart.h"
#include "sources/sourcesettings.h"
#include "sources/fieldbinding.h"
#include "sources/newsourcewizard.h"
#include "sources/sourcecsvdialog.h"
#include "sources/sourceexceldialog.h"
#include "store/configuration.h"
#include "store/translation.h"
#include "store_sourcerecords.h"
#include "testutil.h"
#include "app_twofieldlabel.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTranslator>

#include <functional>
#include <memory>

namespace {

// The desktop font Qt takes on this platform's X11 desktop; the offscreen
// platform of the tests would draw with 12 pt instead.
QFont desktopFont()
{
    return QFont(QStringLiteral("Sans Serif"), 9);
}

// What a push button's text and icon need: Qt's size hint without the style's
// least width of 80 pixels for text buttons, which is a look, not the text's need.
QSize pushButtonNeeds(const QPushButton *button)
{
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    int width = text.width();
    int height = text.height();
    if (!button->icon().isNull()) {
        width += button->iconSize().width() + 4;
        height = qMax(height, button->iconSize().height());
    }
    QStyleOptionButton frame;
    frame.initFrom(button);
    if (button->autoDefault())
        frame.features |= QStyleOptionButton::AutoDefaultButton;
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &frame, QSize(width, height), button);
}

// What the window manager's title bar needs to show the whole title: the title
// in the window's font, bold as window managers commonly draw it, beside the
// window's icon and its close, minimise and maximise buttons, each about as
// wide as the bar is high, margins included.
int titleBarNeeds(const QWidget *window)
{
    QFont font = window->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int bar = metrics.height() + 8;
    return metrics.horizontalAdvance(window->windowTitle()) + 4 * bar;
}

QString describe(const QWidget *widget, const QString &text)
{
    return QStringLiteral("%1 \"%2\" (%3)").arg(widget->objectName(), text,
                                                  QString::fromLatin1(widget->metaObject()->className()));
}

// The title of a window `root` that its title bar would cut, every visible
// label, button and group box title of `root` whose text does not fit its
// widget, and every layout-placed widget that covers a sibling or leaves its parent.
QStringList problemsOf(QWidget *root)
{
    QStringList problems;
    if (root->isWindow() && titleBarNeeds(root) > root->width()) {
        problems << QStringLiteral("title \"%1\" of %2 needs %3 wide, has %4")
                        .arg(root->windowTitle(), QString::fromLatin1(root->metaObject()->className()))
                        .arg(titleBarNeeds(root))
                        .arg(root->width());
    }
    const auto check = [&](QWidget *widget, const QString &text, QSize needs) {
        if (needs.width() > widget->width() || needs.height() > widget->height()) {
            problems << QStringLiteral("%1 needs %2 x %3, has %4 x %5")
                            .arg(describe(widget, text))
                            .arg(needs.width()).arg(needs.height())
                            .arg(widget->width()).arg(widget->height());
        }
    };
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(root) || widget->isWindow())
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            if (label->text().isEmpty())
                continue;
            QSize needs = label->sizeHint();
            if (label->wordWrap())
                needs = QSize(0, label->heightForWidth(label->width()));
            check(label, label->text(), needs);
        } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
            if (!button->text().isEmpty())
                check(button, button->text(), pushButtonNeeds(button));
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (!button->text().isEmpty())
                check(button, button->text(), button->sizeHint());
        } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
            if (!group->title().isEmpty())
                check(group, group->title(), group->minimumSizeHint());
        }
    }

    // Widgets placed by a layout stay inside their parent and clear of each other.
    QMap<QWidget *, QList<QWidget *>> placed;
    std::function<void(QLayout *)> collect = [&](QLayout *layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (item->layout())
                collect(item->layout());
            QWidget *widget = item->widget();
            if (widget && widget->isVisibleTo(root) && !widget->isWindow())
                placed[widget->parentWidget()] << widget;
        }
    };
    for (QLayout *layout : root->findChildren<QLayout *>()) {
        if (!layout->parent() || !layout->parent()->isWidgetType())
            continue;
        if (static_cast<QWidget *>(layout->parent())->isVisibleTo(root) || layout->parent() == root)
            collect(layout);
    }
    for (auto it = placed.constBegin(); it != placed.constEnd(); ++it) {
        const QList<QWidget *> &siblings = it.value();
        for (int i = 0; i < siblings.size(); ++i) {
            QWidget *one = siblings.at(i);
            if (!it.key()->rect().contains(one->geometry()))
                problems << QStringLiteral("%1 leaves its parent").arg(describe(one, QString()));
            for (int j = i + 1; j < siblings.size(); ++j) {
                QWidget *other = siblings.at(j);
                if (one->geometry().intersects(other->geometry()))
                    problems << QStringLiteral("%1 covers %2").arg(describe(one, QString()), describe(other, QString()));
            }
        }
    }
    problems.removeDuplicates();
    return problems;
}

// The application's translations for one language while it lives, as
// start-up installs them for that system locale.
class Language
{
public:
    explicit Language(const QString &name) : previous(QLocale())
    {
        if (name != QLatin1String("ru"))
            return;
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        application.reset(installTranslation());
        if (application)
            qt.reset(installQtTranslation(*application, QLibraryInfo::location(QLibraryInfo::TranslationsPath)));
    }
    ~Language() { QLocale::setDefault(previous); }
    bool complete(const QString &name) const { return name != QLatin1String("ru") || (application && qt); }

private:
    QLocale previous;
    std::unique_ptr<QTranslator> application;
    std::unique_ptr<QTranslator> qt;
};

// Looks at the next modal dialog of type T as it is shown, then closes it;
// what is cut goes into `problems`, `seen` tells it came.
template <typename T>
void lookAtNext(QStringList *problems, bool *seen, std::function<void(T *)> before = nullptr)
{
    whenModal<T>([=](T *dialog) {
        *seen = true;
        if (before)
            before(dialog);
        *problems << problemsOf(dialog);
        dialog->reject();
    });
}

void expectNothingCut(QStringList problems)
{
    problems.removeDuplicates();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

const QList<Field> sampleFields = {Field(QStringLiteral("f1"), QStringLiteral("Наименование товара")),
                                   Field(QStringLiteral("f2"), QStringLiteral("Code"))};

} // namespace

class WindowTest : public QObject
{
    Q_OBJECT

    void languages()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ru") << "ru";
    }

    // Shows a dialog at its own size and returns what is cut in it.
    QStringList shown(QDialog &dialog)
    {
        prepareSourceDialog(&dialog);
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return {QStringLiteral("%1 not shown").arg(dialog.objectName())};
        return problemsOf(&dialog);
    }

private slots:
    void initTestCase() { QApplication::setFont(desktopFont()); }
    void init() { resetUserDirectories(); }

    void mainWindowTabs_data() { languages(); }

    // Every tab at 1024 × 768, with the data path row and both panels of the settings shown.
    void mainWindowTabs()
    {
        QFETCH(QString, language);
        Language texts(language);
        QVERIFY(texts.complete(language));
        MainWindow w;
        QVERIFY(w.init());
        w.currentSource.type = Csv;
        w.setDataControlsEnabled(true);
        w.showNormal();
        w.resize(1024, 768);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(w.size(), QSize(1024, 768));
        if (language == QLatin1String("ru"))
            QCOMPARE(w.ui->setDataBtn->text(), QStringLiteral("Выбрать файл"));
        QStringList problems;
        for (int tab = 0; tab < w.ui->tabWidget->count(); ++tab) {
            w.ui->tabWidget->setCurrentIndex(tab);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            problems << problemsOf(&w);
        }
        QTest::mouseClick(w.ui->extendedBtn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
        QTest::mouseClick(w.ui->aboutBtn, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
        QVERIFY(w.ui->extendedGroupBox->isVisible() && w.ui->aboutGroupBox->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        problems << problemsOf(&w);
        expectNothingCut(problems);
    }

    void sourceDialogs_data() { languages(); }

    // The wizard's first step, the internal source's step and the CSV and Excel dialogs.
    void sourceDialogs()
    {
        QFETCH(QString, language);
        Language texts(language);
        QStringList problems;
        {
            CreateSourceDialog wizard;
            problems << shown(wizard);
            SetFieldBoundsDialog bindings(DataSource(), LabelTemplate(), {});
            // One title, one translation.
            QCOMPARE(wizard.windowTitle(), bindings.windowTitle());
        }
        {
            SourceInsideDialog step(newSourceRecord(Inside), GeneralContext::tr("Creat new source. Step 2"));
            problems << shown(step);
        }
        for (bool fixedWidth : {false, true}) {
            SourceCsvDialog step(newSourceRecord(Csv), QStringLiteral("CSV"));
            step.ui->pathLineEdit->setText(testDataPath(QStringLiteral("csv_utf8.csv")));
            if (fixedWidth)
                QTest::mouseClick(step.ui->SeparateByCharCheckBox, Qt::LeftButton, Qt::NoModifier, QPoint(5, 12));
            QCOMPARE(step.ui->addColumn->isVisibleTo(&step), fixedWidth);
            problems << shown(step);
        }
        {
            SourceExcelDialog step(newSourceRecord(Excel), QStringLiteral("Excel"));
            step.ui->pathLineEdit->setText(testDataPath(QStringLiteral("wb_sample.xlsx")));
            step.ui->useColumWithQuantityValues->click();
            problems << shown(step);
        }
        expectNothingCut(problems);
    }

    void bindingDialogs_data() { languages(); }

    void bindingDialogs()
    {
        QFETCH(QString, language);
        Language texts(language);
        QStringList problems;
        DataSource source = newSourceRecord(Csv);
        source.fields = sampleFields;
        LabelTemplate labelTemplate;
        labelTemplate.fields = sampleFields;
        {
            SetFieldBoundsDialog bindings(source, labelTemplate, {});
            problems << shown(bindings);
        }
        {
            SelectFieldDialog chooser(sampleFields,
                                      GeneralContext::tr("Select template field"));
            problems << shown(chooser);
        }
        expectNothingCut(problems);
    }

    void inputDialogs_data() { languages(); }

    // The prompts of the application, each looked at as it comes up.
    void inputDialogs()
    {
        QFETCH(QString, language);
        Language texts(language);
        QStringList problems;
        bool seen = false;
        const auto expectSeen = [&](const char *what) {
            if (!seen)
                problems << QStringLiteral("%1 never came").arg(QLatin1String(what));
            seen = false;
        };

        // A CSV source of one row, so that there is a table to save.
        QTemporaryDir dir;
        InternalSetup setup;
        setup.labelTemplate.xml = twoFieldLabelXml();
        DataSource csv = newSourceRecord(Csv);
        csv.id = QStringLiteral("c5v");
        csv.path = dir.filePath(QStringLiteral("data.csv"));
        csv.settings = csvSettingsText(QStringLiteral("UTF-8"), QStringLiteral(";"), false, false, false, false);
        csv.fields = {Field(QStringLiteral("c1"), QStringLiteral("A"))};
        MainWindow w;
        QVERIFY(startWindow(w, {{setup.labelTemplate},
                                {csv},
                                {FieldBound(csv.id, QStringLiteral("c1"), setup.labelTemplate.id, QStringLiteral("fa"))},
                                {},
                                {{csv.path, "x\n"}}}));
        QVERIFY(w.ui->tableView->model());
        lookAtNext<QInputDialog>(&problems, &seen);
        w.askTemplateName(QStringLiteral("New template"));
        expectSeen("template name");
        lookAtNext<QInputDialog>(&problems, &seen);
        w.on_setCountBtn_clicked();
        expectSeen("count of all rows");
        lookAtNext<QInputDialog>(&problems, &seen);
        w.printWithCopyCount();
        expectSeen("copy count");

        bool separatorSeen = false;
        whenModal<QFileDialog>([&](QFileDialog *files) {
            lookAtNext<QInputDialog>(&problems, &separatorSeen);
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name) {
                files->reject();
                return;
            }
            QTest::keyClicks(name, dir.filePath(QStringLiteral("rows.csv")));
            QTest::keyClick(name, Qt::Key_Return);
        });
        w.saveTableToCsv();
        if (!separatorSeen)
            problems << QStringLiteral("export separator never came");

        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
        {
            QSettings file(configurationFilePath(), QSettings::IniFormat);
            file.setValue(adminPasswordKey, QStringLiteral("secret"));
        }
        QVERIFY(loadConfiguration());
        lookAtNext<QInputDialog>(&problems, &seen);
        w.checkAdminAccess();
        expectSeen("admin password");

        SourceCsvDialog columns(newSourceRecord(Csv), QStringLiteral("CSV"));
        bool widthSeen = false;
        whenModal<QInputDialog>([&](QInputDialog *name) {
            seen = true;
            problems << problemsOf(name);
            lookAtNext<QInputDialog>(&problems, &widthSeen);
            name->accept();
        });
        columns.on_addColumn_clicked();
        expectSeen("column name");
        if (!widthSeen)
            problems << QStringLiteral("column width never came");
        expectNothingCut(problems);
    }
};

QTEST_MAIN(WindowTest)
#include "tst_app_window.moc"
