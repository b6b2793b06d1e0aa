/*
 * Stands in for the person in tests. Each call appends one Shown record to `shown`, and
 * confirmations and questions take their answer from the front of their own queue, first queued
 * first used. With an empty queue the call still returns at once and adds one to `unanswered`, so
 * a test can check both.
 */
#include "core/scriptedui.h"

void ScriptedUi::error(const QString& text)
{
    // The caption is always "Error", since error() is given no caption.
    shown.append({ QStringLiteral("error"), QStringLiteral("Error"), text });
}

void ScriptedUi::information(const QString& caption, const QString& text)
{
    shown.append({ QStringLiteral("information"), caption, text });
}

void ScriptedUi::warning(const QString& caption, const QString& text)
{
    shown.append({ QStringLiteral("warning"), caption, text });
}

bool ScriptedUi::confirm(const QString& caption, const QString& text)
{
    shown.append({ QStringLiteral("confirm"), caption, text });
    if (m_confirms.empty()) {
        ++unanswered;
        // An unqueued confirmation is answered No.
        return false;
    }
    const bool yes = m_confirms.front();
    m_confirms.pop_front();
    return yes;
}

Ui::Button ScriptedUi::question(
    const QString& caption, const QString& text, Icon, const QList<Button>& buttons)
{
    shown.append({ QStringLiteral("question"), caption, text });
    if (m_questions.empty()) {
        ++unanswered;
        // Same fallback as QtUi for a result that matches no button: the last listed button, or
        // Cancel when none is listed.
        return buttons.isEmpty() ? Button::Cancel : buttons.last();
    }
    const Button b = m_questions.front();
    m_questions.pop_front();
    return b;
}

Ui::Button ScriptedUi::ask(const QString& caption, const QString& text, Icon icon, const QList<Button>& buttons,
    Button defaultButton, bool onTop)
{
    // Goes through question so the answer, the record and the unanswered count follow the same
    // rules; question always appends, so shown.back() is this question's record.
    const Button b = question(caption, text, icon, buttons);
    shown.back().defaultButton = defaultButton;
    shown.back().onTop = onTop;
    return b;
}

QStringList ScriptedUi::errors() const
{
    // An empty `shown` gives an empty list.
    QStringList out;
    for (const auto& s : shown)
        if (s.kind == QLatin1String("error"))
            out << s.text;
    return out;
}
