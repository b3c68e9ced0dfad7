#pragma once

#include "store/records.h"

#include <QDialog>

class Ui_CreateSourceDialog;
class Ui_SourceInsideDialog;

// The source dialogs have no parent; the code that opens one gives it the
// program icon and a close button without the help button.
void prepareSourceDialog(QDialog *dialog);

// Step 1 of a new source: the kind of source. Next runs the kind's own dialog
// (step 2), which may come back here.
class CreateSourceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CreateSourceDialog(QWidget *parent = nullptr);
    ~CreateSourceDialog() override;

    Ui_CreateSourceDialog *ui = nullptr;
    DataSource source;

public slots:
    void on_cancelBtn_clicked();
    void on_nextBtn_clicked();
};

// Name of an internal source, for a new one and when editing.
class SourceInsideDialog : public QDialog
{
    Q_OBJECT

public:
    SourceInsideDialog(DataSource source, const QString &title, QWidget *parent = nullptr);
    ~SourceInsideDialog() override;

    Ui_SourceInsideDialog *ui = nullptr;
    DataSource source;
    bool backRequested = false;

public slots:
    void on_nameLineEdit_textChanged(const QString &text);
    void on_readyBtn_clicked();
    void on_backBtn_clicked();
};
