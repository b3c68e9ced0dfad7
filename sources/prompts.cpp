#include "sources/prompts.h"

#include <QInputDialog>
#include <QLabel>
#include <QStyle>

void makeRoomForTitle(QInputDialog *dialog)
{
    QFont font = dialog->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Icon and three buttons, each about as wide as the bar is high, margins included.
    const int bar = metrics.height() + 8;
    const int width = metrics.horizontalAdvance(dialog->windowTitle()) + 4 * bar;
    // The dialog's layout fixes its least size from its contents, so the
    // label, which spans the dialog, asks for the width.
    auto *label = dialog->findChild<QLabel *>();
    if (!label)
        return;
    QStyle *style = dialog->style();
    const int margins = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, dialog)
        + style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, dialog);
    label->setMinimumWidth(qMax(label->minimumWidth(), width - margins));
}

int askInteger(QWidget *parent, const QString &title, const QString &label, int value, int minimum, int maximum,
               bool *ok)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setIntRange(minimum, maximum);
    dialog.setIntValue(value);
    makeRoomForTitle(&dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.intValue() : value;
}

QString askText(QWidget *parent, const QString &title, const QString &label, QLineEdit::EchoMode echo,
                const QString &text, bool *ok)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setTextEchoMode(echo);
    makeRoomForTitle(&dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.textValue() : QString();
}
