/*
 * Shows each Ui request as a modal QMessageBox run with exec(), so every call returns only after
 * the person closes the box. Each box first passes its text through shown() and gets its parent
 * from parentOr(), which uses the application's active window when no parent was set. The Ui icon
 * and button enums are translated to their QMessageBox counterparts by toIcon and toStandard. For
 * question and ask, runQuestion maps the pressed standard button back to the Ui button that
 * produced it.
 */
#include "core/qtui.h"

#include "core/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon toIcon(Ui::Icon icon)
{
    switch (icon) {
    case Ui::Icon::Information:
        return QMessageBox::Information;
    case Ui::Icon::Warning:
        return QMessageBox::Warning;
    case Ui::Icon::Error:
        return QMessageBox::Critical;
    case Ui::Icon::Question:
        return QMessageBox::Question;
    case Ui::Icon::None:
        break;
    }
    // Ui::Icon::None, and any value outside the enumerators, gives a box without an icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton toStandard(Ui::Button b)
{
    switch (b) {
    case Ui::Button::Ok:
        return QMessageBox::Ok;
    case Ui::Button::Cancel:
        return QMessageBox::Cancel;
    case Ui::Button::Yes:
        return QMessageBox::Yes;
    case Ui::Button::No:
        return QMessageBox::No;
    case Ui::Button::Abort:
        return QMessageBox::Abort;
    case Ui::Button::Retry:
        return QMessageBox::Retry;
    case Ui::Button::Ignore:
        return QMessageBox::Ignore;
    case Ui::Button::All:
        return QMessageBox::YesToAll;
    case Ui::Button::YesToAll:
        return QMessageBox::YesToAll;
    case Ui::Button::NoToAll:
        return QMessageBox::NoToAll;
    case Ui::Button::Close:
        return QMessageBox::Close;
    }
    // Reached only for a value outside the Ui::Button enumerators; such a button is added as Ok.
    return QMessageBox::Ok;
}

// The message texts break lines with a lone carriage return; a box shows it as a line break.
QString shown(const QString& text)
{
    QString t = text;
    // The pair is replaced before the lone carriage returns so that "\r\n" becomes one break, not
    // two; e.g. "a\r\nb\rc" becomes "a\nb\nc".
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QWidget* parentOr(QWidget* p)
{
    // A null m_parent is resolved anew for each box, so a box follows whichever window is active
    // at the time it is shown.
    return p ? p : QApplication::activeWindow();
}

} // namespace

void QtUi::error(const QString& text)
{
    // The caption is always msg::ErrorCaption; callers give only the text.
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(msg::ErrorCaption), shown(text), QMessageBox::Ok,
        parentOr(m_parent));
    box.exec();
}

void QtUi::information(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Information, caption, shown(text), QMessageBox::Ok, parentOr(m_parent));
    box.exec();
}

void QtUi::warning(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, caption, shown(text), QMessageBox::Ok, parentOr(m_parent));
    box.exec();
}

bool QtUi::confirm(const QString& caption, const QString& text)
{
    QMessageBox box(
        QMessageBox::Question, caption, shown(text), QMessageBox::Yes | QMessageBox::No, parentOr(m_parent));
    // Only Yes gives true; any other result of exec() gives false.
    return box.exec() == QMessageBox::Yes;
}

namespace {

// A question box; `defaultButton` null leaves the box's own default.
Ui::Button runQuestion(QWidget* parent, const QString& caption, const QString& text, Ui::Icon icon,
    const QList<Ui::Button>& buttons, const Ui::Button* defaultButton, bool onTop)
{
    // Starts with no buttons so that exactly the listed ones are shown, added in list order.
    QMessageBox box(toIcon(icon), caption, shown(text), QMessageBox::NoButton, parentOr(parent));
    for (Ui::Button b : buttons)
        box.addButton(toStandard(b));
    // A default that is not among the listed buttons is ignored, so the box keeps the default
    // QMessageBox picks by itself.
    if (defaultButton && buttons.contains(*defaultButton))
        box.setDefaultButton(toStandard(*defaultButton));
    if (onTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int r = box.exec();
    // exec() returns the standard button that was pressed; the first listed Ui button that maps to
    // it is the answer.
    for (Ui::Button b : buttons)
        if (r == toStandard(b))
            return b;
    // When the result matches no listed button, the answer is the last listed button, or Cancel
    // for an empty list; ScriptedUi answers an unqueued question the same way.
    return buttons.isEmpty() ? Ui::Button::Cancel : buttons.last();
}

} // namespace

Ui::Button QtUi::question(
    const QString& caption, const QString& text, Icon icon, const QList<Button>& buttons)
{
    // A plain question never sets a default button and never keeps the box on top.
    return runQuestion(m_parent, caption, text, icon, buttons, nullptr, false);
}

Ui::Button QtUi::ask(const QString& caption, const QString& text, Icon icon, const QList<Button>& buttons,
    Button defaultButton, bool onTop)
{
    return runQuestion(m_parent, caption, text, icon, buttons, &defaultButton, onTop);
}
