#include "support/modalanswer.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

ModalAnswer::ModalAnswer(std::function<void(QWidget*)> answer, QString name)
    : m_answer(std::move(answer))
    , m_name(std::move(name))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(5);
    connect(m_timer, &QTimer::timeout, this, &ModalAnswer::look);
    m_timer->start();
}

ModalAnswer::~ModalAnswer() = default;

void ModalAnswer::rearm(std::function<void(QWidget*)> answer, QString name)
{
    m_answer = std::move(answer);
    m_name = std::move(name);
    m_answered = false;
    m_timer->start();
}

void ModalAnswer::look()
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || (!m_name.isEmpty() && w->objectName() != m_name))
        return;
    m_timer->stop();
    m_answered = true;
    QPointer<QWidget> window(w);
    const auto answer = m_answer;   // the answer may rearm this object
    answer(w);
    // An answer that stopped early (a failed assertion) must not leave the test hanging on the
    // window: what it left open is closed.
    if (window && window->isVisible() && QApplication::activeModalWidget() == window && !m_timer->isActive())
        window->close();
}
