// The printer panel: the settings the driver reports, shown as the three
// fixed combo boxes and one generated row per other setting; sending them to
// the driver and saving them; the test print.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "documents/xmllimits.h"
#include "printing/driverbridge.h"
#include "printing/printersettingsxml.h"
#include "sources/errorbox.h"
#include "store/stores.h"
#include "store/tableaccess.h"
#include "store/translation.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QSet>
#include <QSpacerItem>

using namespace PrinterSettingsXml;

namespace {

// The caption a numeric setting's label had before its range was added.
const char driverCaptionProperty[] = "quintaraDriverCaption";

// Index of the first setting of that name, or -1.
int settingIndex(const QList<PrinterParameter> &settings, const QString &name, Qt::CaseSensitivity cs)
{
    // Linear search, earliest match wins: with two settings of the same name the later one is
    // never found. Callers choose the case rule, insensitive in updateExtendedSettings, sensitive
    // in the change handlers.
    for (int i = 0; i < settings.size(); ++i) {
        if (settings.at(i).name.compare(name, cs) == 0)
            return i;
    }
    return -1;
}

// Adds the choices of the element's first ChoiceList; the choice whose value
// is the setting's becomes current.
void fillChoices(QComboBox *box, const QDomElement &element, PrinterParameter &setting)
{
    // As long as the box and setting.values start empty, item i of the box and values[i] stay
    // paired, which the change handlers rely on to turn an index into a value. When several
    // choices carry the setting's value, the last one becomes current.
    for (const Choice &choice : choiceListOf(element)) {
        box->addItem(choice.caption);
        setting.values << choice.value;
        if (choice.value == setting.value)
            box->setCurrentIndex(box->count() - 1);
    }
}

// An empty stored value takes the first choice, on screen and in the setting; with no choices the
// value stays empty and applyPrinterParameters skips it.
void takeFirstChoiceWhenEmpty(QComboBox *box, PrinterParameter &setting)
{
    if (!setting.value.isEmpty())
        return;
    box->setCurrentIndex(0);
    if (!setting.values.isEmpty())
        setting.value = setting.values.first();
}

} // namespace

// Appends one PrinterParameter per shown setting to printerParameters and one grid row per generic
// setting, without clearing either; false on a parse or database error, leaving whatever was built
// before it.
bool MainWindow::loadPrinterSettings()
{
    QDomDocument document;
    QString message;
    if (!parse(driverSettingsXml(), document, message)) {
        showError(this, message);
        return false;
    }
    QList<PrinterParameter> stored;
    QString error;
    if (!selectSettings(database, stored, error)) {
        showError(this, error);
        return false;
    }

    QGridLayout *grid = ui->extendedGridLayout;
    int row = 0;
    // The group box height starts at 12 and grows by 31 per generated row; three generated rows
    // give 12 + 3 * 31 = 105.
    int height = 12;
    for (const QDomElement &element : shownSettingElements(document.documentElement())) {
        PrinterParameter setting(element.attribute(QStringLiteral("Name")), QString(), QStringList(), 0);
        bool found = false;
        // storedValue reports through found whether a row exists; a missing one is inserted with
        // an empty value.
        setting.value = storedValue(stored, setting.name, found);
        if (!found) {
            // A setting reported for the first time gets its row now and its
            // value at the first successful print or test.
            if (!insertSetting(database, PrinterParameter(setting.name, QString(), QStringList(), 0), error)) {
                showError(this, error);
                return false;
            }
        }

        QComboBox *fixedBox = nullptr;
        // Three setting names are shown in the fixed combo boxes; every other setting gets a
        // generated row.
        if (setting.name == printerNameSetting)
            fixedBox = ui->printerComboBox;
        else if (setting.name == dpiSetting)
            fixedBox = ui->dpiComboBox;
        else if (setting.name == printerLanguageSetting)
            fixedBox = ui->languageComboBox;

        if (fixedBox) {
            fillChoices(fixedBox, element, setting);
            takeFirstChoiceWhenEmpty(fixedBox, setting);
        } else {
            height += 31;
            auto *caption = new QLabel(element.attribute(QStringLiteral("Caption")), ui->extendedGroupBox);
            caption->setFixedSize(300, 25);
            grid->addWidget(caption, row, 0);
            // The type decides how applyPrinterParameters sends the value: 1 as an integer, 0 as a
            // string. Settings of the fixed boxes keep the 0 from the constructor.
            setting.type = isNumericType(element) ? 1 : 0;
            QWidget *input = nullptr;
            if (isListSetting(element)) {
                auto *box = new QComboBox(ui->extendedGroupBox);
                // The object name is the setting name: findChild in updateExtendedSettings and
                // settingIndex in the change handlers find the setting by it.
                box->setObjectName(setting.name);
                fillChoices(box, element, setting);
                takeFirstChoiceWhenEmpty(box, setting);
                // Connected only after filling, so adding items does not call the handler.
                connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                        &MainWindow::on_settingsComboBox_currentIndexChanged);
                input = box;
            } else {
                auto *edit = new QLineEdit(ui->extendedGroupBox);
                edit->setObjectName(setting.name);
                // Connected before setText, so setText calls the handler, but the setting is
                // appended only further down and the lookup finds nothing yet.
                connect(edit, &QLineEdit::textChanged, this, &MainWindow::on_settingsLineEdit_textChanged);
                edit->setText(setting.value);
                input = edit;
            }
            input->setFixedSize(500, 25);
            grid->addWidget(input, row, 1);
            // The expanding spacer in column 2 keeps caption and input at their fixed widths on
            // the left.
            grid->addItem(new QSpacerItem(25, 25, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 2);
            ++row;
        }
        // Appended only after its box is filled: change signals fired while filling find no entry
        // and cannot overwrite the stored value.
        printerParameters.append(setting);
        // Set again after the loop so the height is also set when no setting is shown.
        ui->extendedGroupBox->setFixedHeight(height);
    }
    // One spacer below the last generic row keeps the rows at the top.
    grid->addItem(new QSpacerItem(25, 25, QSizePolicy::Minimum, QSizePolicy::Expanding), row, 1);
    ui->extendedGroupBox->setFixedHeight(height);
    return true;
}

// Rebuilds the list choices and numeric ranges of the generated rows for the chosen language; an
// unreadable document or no matching language leaves them as they are.
void MainWindow::updateExtendedSettings()
{
    const QString languageText = ui->languageComboBox->currentText();
    const QString printerText = ui->printerComboBox->currentText();
    QDomDocument document;
    if (!parseXmlDocument(document, driverSettingsXml()))
        return;
    const QDomElement extended =
        document.documentElement().firstChildElement(QStringLiteral("ExtendedPrinterSettings"));
    const QDomElement language = chooseLanguage(extended, languageText, printerText);
    if (language.isNull())
        return;

    for (const QDomElement &element : descendants(language, QStringLiteral("ExtendedSetting"))) {
        const QString name = element.attribute(QStringLiteral("Name"));
        if (hasValueList(element)) {
            auto *box = findChild<QComboBox *>(name);
            if (!box)
                continue;
            // Signals are blocked so that clearing and refilling the box does not rewrite the
            // setting through on_settingsComboBox_currentIndexChanged; the value is set directly
            // below.
            const QSignalBlocker blocker(box);
            const int index = settingIndex(printerParameters, box->objectName(), Qt::CaseInsensitive);
            if (index < 0)
                continue;
            PrinterParameter &setting = printerParameters[index];
            setting.values.clear();
            box->clear();
            for (const QDomElement &item : descendants(element, QStringLiteral("Item"))) {
                const QString value = item.attribute(QStringLiteral("Value"));
                setting.values << value;
                box->addItem(value);
            }
            if (setting.values.isEmpty())
                continue;
            // The old value is kept when the new list holds it, else the first item is taken:
            // items "A", "B" with value "C" give "A".
            const QString value = setting.values.contains(setting.value) ? setting.value : setting.values.first();
            box->setCurrentIndex(box->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
            setting.value = value;
            continue;
        }

        auto *edit = findChild<QLineEdit *>(name);
        if (!edit)
            continue;
        const int minimum = rangeBound(element, QStringLiteral("Min"));
        const int maximum = rangeBound(element, QStringLiteral("Max"));
        // A new validator is created on every call; the old one is deleted only after the edit has
        // been given the new one, so the edit never points to a deleted validator.
        const QValidator *previous = edit->validator();
        auto *validator = new QIntValidator(minimum, maximum, edit);
        // The value is sent as a plain decimal number: no locale's digit
        // grouping may be typed in ("1,000" would fail to convert).
        QLocale plain = QLocale::c();
        plain.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        validator->setLocale(plain);
        edit->setValidator(validator);
        delete previous;
        const int index = settingIndex(printerParameters, edit->objectName(), Qt::CaseInsensitive);
        // The edit is matched to its setting without regard to case, unlike the handler that
        // writes its text back.
        if (index >= 0) {
            // A value the driver takes: 0 where the range holds it, else its minimum.
            if (!isAcceptableInteger(printerParameters.at(index).value, minimum, maximum))
                printerParameters[index].value = QString::number(minimum <= 0 && 0 <= maximum ? 0 : minimum);
            // setText calls on_settingsLineEdit_textChanged, which stores the same text again. A
            // range of 10 to 100 with value "5" gives "10"; a range of -5 to 5 with value "x"
            // gives "0".
            edit->setText(printerParameters.at(index).value);
        }

        QGridLayout *grid = ui->extendedGridLayout;
        // The caption is found by position: the label in the same grid row, one column left of the
        // edit.
        const int position = grid->indexOf(edit);
        if (position < 0)
            continue;
        int row = 0;
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        grid->getItemPosition(position, &row, &column, &rowSpan, &columnSpan);
        QLayoutItem *left = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
        if (auto *caption = left ? qobject_cast<QLabel *>(left->widget()) : nullptr) {
            // From the driver's caption every time: a second remark in it would
            // otherwise give way to the range at the next choice, keeping the old range.
            if (!caption->property(driverCaptionProperty).isValid())
                caption->setProperty(driverCaptionProperty, caption->text());
            // The range is always added to the caption kept from the driver, never to the text on
            // screen.
            const QString driverCaption = caption->property(driverCaptionProperty).toString();
            caption->setText(captionWithRange(driverCaption, minimum, maximum));
        }
    }
}

// Refills the printer list from the Parameter named as the printer setting in the document's first
// Page; without one the list is left alone.
void MainWindow::on_getSettingsBtn_clicked()
{
    QDomDocument document;
    QString message;
    if (!parse(driverSettingsXml(), document, message)) {
        showError(this, message);
        return;
    }
    const QDomElement page = firstDescendant(document.documentElement(), QStringLiteral("Page"));
    QDomElement printers;
    for (const QDomElement &parameter : descendants(page, QStringLiteral("Parameter"))) {
        if (parameter.attribute(QStringLiteral("Name")) == printerNameSetting) {
            printers = parameter;
            break;
        }
    }
    if (printers.isNull())
        return;

    // Clearing emits currentIndexChanged with -1, which the printer handler ignores.
    ui->printerComboBox->clear();
    const int index = settingIndex(printerParameters, printerNameSetting, Qt::CaseSensitive);
    if (index >= 0)
        printerParameters[index].values.clear();
    // The values go in first: adding the first item makes it current, and the
    // change handler then takes its value.
    for (const Choice &choice : choiceListOf(printers)) {
        if (index >= 0)
            printerParameters[index].values << choice.value;
        ui->printerComboBox->addItem(choice.caption);
    }
}

void MainWindow::on_printerComboBox_currentIndexChanged(int index)
{
    // An index of -1 comes from clearing the box.
    if (index < 0)
        return;
    const int setting = settingIndex(printerParameters, printerNameSetting, Qt::CaseSensitive);
    // The box index is an index into values because both are filled in step; a printer chosen past
    // the end of values leaves the setting unchanged.
    if (setting >= 0 && index < printerParameters.at(setting).values.size())
        printerParameters[setting].value = printerParameters.at(setting).values.at(index);
    // The English text carries no separator of its own (the Russian one ends in ": ").
    QString caption = tr("Selected printer");
    if (!caption.endsWith(QLatin1Char(' ')))
        caption += QStringLiteral(": ");
    ui->SelectedPrinterLabel->setText(caption + ui->printerComboBox->currentText());
    // With "AUTO" the printer decides the language, and with it these settings.
    if (ui->languageComboBox->currentText() == autoLanguage)
        updateExtendedSettings();
}

void MainWindow::on_dpiComboBox_currentIndexChanged(int index)
{
    const int setting = settingIndex(printerParameters, dpiSetting, Qt::CaseSensitive);
    if (setting >= 0 && index >= 0 && index < printerParameters.at(setting).values.size())
        printerParameters[setting].value = printerParameters.at(setting).values.at(index);
}

void MainWindow::on_languageComboBox_currentIndexChanged(int index)
{
    const int setting = settingIndex(printerParameters, printerLanguageSetting, Qt::CaseSensitive);
    if (setting >= 0 && index >= 0 && index < printerParameters.at(setting).values.size())
        printerParameters[setting].value = printerParameters.at(setting).values.at(index);
    // A language change always rebuilds the generated rows; a printer change does so only with the
    // automatic language.
    updateExtendedSettings();
}

void MainWindow::on_settingsComboBox_currentIndexChanged(int index)
{
    // Works only when called by a generated box's signal: the sender's object name is the setting
    // name. Called directly, sender is null and nothing happens.
    auto *box = qobject_cast<QComboBox *>(sender());
    if (!box)
        return;
    const int setting = settingIndex(printerParameters, box->objectName(), Qt::CaseSensitive);
    if (setting >= 0 && index >= 0 && index < printerParameters.at(setting).values.size())
        printerParameters[setting].value = printerParameters.at(setting).values.at(index);
}

void MainWindow::on_settingsLineEdit_textChanged(const QString &text)
{
    auto *edit = qobject_cast<QLineEdit *>(sender());
    if (!edit)
        return;
    const int setting = settingIndex(printerParameters, edit->objectName(), Qt::CaseSensitive);
    // The text is stored as typed; a numeric value is checked only when applyPrinterParameters
    // converts it.
    if (setting >= 0)
        printerParameters[setting].value = text;
}

// Sends every non-empty setting to the driver, reporting each failure and then one summary; any
// failure returns false before anything is saved. Then all settings are saved in one transaction
// and copied into the current printer's entry.
bool MainWindow::applyPrinterParameters()
{
    bool allSent = true;
    for (const PrinterParameter &setting : qAsConst(printerParameters)) {
        // Empty values are never sent, such as a setting first reported with no choices.
        if (setting.value.isEmpty())
            continue;
        const QString prefix = GeneralContext::tr("Parametr ") + setting.name + GeneralContext::tr(" error: ");
        bool sent = true;
        if (setting.type == 0) {
            sent = driverSetStringParameter(setting.name, setting.value);
        } else if (setting.type == 1) {
            bool isNumber = false;
            // Base 10 only: "1,000" fails here, which is why the validators reject group
            // separators.
            const int number = setting.value.toInt(&isNumber, 10);
            if (!isNumber) {
                showError(this, prefix + GeneralContext::tr("can't convert to number"));
                allSent = false;
                continue;
            }
            sent = driverSetIntParameter(setting.name, number);
        } else {
            // A type other than 0 or 1 is neither sent nor reported.
            continue;
        }
        if (!sent) {
            showError(this, prefix + driverLastError());
            allSent = false;
        }
    }
    if (!allSent) {
        showError(this, GeneralContext::tr("Some settings wasn't set!"));
        return false;
    }

    // From here on only the database can fail; the driver already holds the values.
    if (!beginTransaction(database)) {
        showError(this, databaseErrorText(database));
        return false;
    }
    // Rows whose names differ from the setting's only in letter case are
    // read as that setting at start-up, so they are written with it: a stale
    // one would otherwise win over the saved value at the next start.
    QList<PrinterParameter> stored;
    QString error;
    bool ok = selectSettings(database, stored, error);
    // Each setting updates its own row, then every stored row whose name differs only in case: for
    // setting "Speed" and rows "Speed" and "SPEED", "SPEED" gets the value too. written keeps any
    // name from being written twice.
    for (int i = 0; ok && i < printerParameters.size(); ++i) {
        const PrinterParameter &setting = printerParameters.at(i);
        ok = updateSetting(database, setting, error);
        QSet<QString> written{setting.name};
        for (int r = 0; ok && r < stored.size(); ++r) {
            const QString &name = stored.at(r).name;
            if (name.compare(setting.name, Qt::CaseInsensitive) != 0 || written.contains(name))
                continue;
            written.insert(name);
            ok = updateSetting(database, PrinterParameter(name, setting.value, QStringList(), setting.type), error);
        }
    }
    if (!ok) {
        rollbackTransaction(database);
        showError(this, error);
        return false;
    }
    if (!commitTransaction(database)) {
        // The text is read before the rollback, so the commit's error is the one shown.
        const QString text = databaseErrorText(database);
        rollbackTransaction(database);
        showError(this, text);
        return false;
    }

    const QString printer = ui->printerComboBox->currentText();
    // Matched by exact name, as openPrinter matches; with no entry for this printer nothing is
    // copied, and openPrinter fills a new entry from printerParameters later.
    for (PrinterEntry &entry : printerEntries) {
        if (entry.printerName == printer) {
            entry.parameters = printerParameters;
            break;
        }
    }
    return true;
}

void MainWindow::on_testBtn_clicked()
{
    // The whole window is disabled during the test and enabled again on both ways out.
    setEnabled(false);
    // Let the window show its disabled state before the driver blocks.
    QCoreApplication::processEvents();
    if (!applyPrinterParameters()) {
        setEnabled(true);
        return;
    }
    QString text;
    QString remark;
    if (driverDeviceTest(text, remark)) {
        QMessageBox::information(this, GeneralContext::tr("Info"), text, QMessageBox::Ok);
        // The remark gets a second box only when the driver returned one.
        if (!remark.isEmpty())
            QMessageBox::information(this, GeneralContext::tr("Info"), remark, QMessageBox::Ok);
    } else {
        showError(this, driverLastError());
    }
    setEnabled(true);
}
