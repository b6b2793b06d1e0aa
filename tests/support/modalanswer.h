#pragma once
// Answering a modal window that a command opens, once it is up: the event loop is asked at each
// turn whether the window is shown, however long the loaded machine takes to bring it up (a test
// waits on the window, never on a fixed number of milliseconds).
//
//     ModalAnswer answer([&](QWidget* w) { seen = w->objectName(); w->close(); });
//     form->action("SettingsItem")->trigger();   // returns once the window was answered
//     EXPECT_TRUE(answer.answered());
//
// One answer per object; give `name` to answer only the window of that object name. A window the
// answer leaves open (an assertion that failed inside it) is closed, so that a failing test does
// not hang; rearm() inside the answer looks for the next window instead. Destroying the object
// stops the looking.
//
// Threading: test (GUI) thread.

#include <QObject>
#include <QString>

#include <functional>

class QTimer;
class QWidget;

class ModalAnswer : public QObject {
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer, QString name = {});
    ~ModalAnswer() override;
    bool answered() const { return m_answered; }
    // Looks for the next modal window with a new answer.
    void rearm(std::function<void(QWidget*)> answer, QString name = {});

private:
    void look();
    std::function<void(QWidget*)> m_answer;
    QString m_name;
    QTimer* m_timer;
    bool m_answered = false;
};
