#pragma once

#include <QLineEdit>
#include <QString>

class QInputDialog;
class QWidget;

// The application's prompts are Qt's input dialogs, made wide enough for the
// window manager to show their whole title: the title in the window's font,
// bold as window managers commonly draw it, beside the window's icon and its
// close, minimise and maximise buttons. Qt sizes an input dialog by its label
// and field only, which cuts a title longer than those.
void makeRoomForTitle(QInputDialog *dialog);

// QInputDialog::getInt and QInputDialog::getText with room for the title.
int askInteger(QWidget *parent, const QString &title, const QString &label, int value, int minimum, int maximum,
               bool *ok);
QString askText(QWidget *parent, const QString &title, const QString &label, QLineEdit::EchoMode echo,
                const QString &text, bool *ok);
