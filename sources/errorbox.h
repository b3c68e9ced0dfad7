#pragma once

class QString;
class QWidget;

// The modal error box of the window's operations and of the source dialogs:
// title "Error", the text, the button Ok.
void showError(QWidget *parent, const QString &text);
