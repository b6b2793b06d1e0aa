#pragma once
// A Ui for tests: records every box shown and answers confirmations and questions from a queue.
// An unexpected question (empty queue) is recorded and answered with the first/last safe choice
// so a test sees it in `shown` instead of hanging.

#include "core/ui.h"

#include <QStringList>
#include <deque>

class ScriptedUi final : public Ui {
public:
    struct Shown {
        QString kind; // "error", "information", "warning", "confirm", "question"
        QString caption;
        QString text;
        Button defaultButton = Button::Ok; // of a question asked with `ask`
        bool onTop = false;
    };

    void error(const QString& text) override;
    void information(const QString& caption, const QString& text) override;
    void warning(const QString& caption, const QString& text) override;
    bool confirm(const QString& caption, const QString& text) override;
    Button question(
        const QString& caption, const QString& text, Icon icon, const QList<Button>& buttons) override;
    Button ask(const QString& caption, const QString& text, Icon icon, const QList<Button>& buttons,
        Button defaultButton, bool onTop) override;

    // Queue the next answers.
    void answerConfirm(bool yes) { m_confirms.push_back(yes); }
    void answerQuestion(Button b) { m_questions.push_back(b); }

    QList<Shown> shown;
    QStringList errors() const; // texts of the error boxes, in order
    int unanswered = 0; // questions asked with nothing queued

private:
    std::deque<bool> m_confirms;
    std::deque<Button> m_questions;
};
