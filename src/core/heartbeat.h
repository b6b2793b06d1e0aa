#pragma once
// The comparison thread's heartbeat: an event of type 1331 carrying the word parameter 33,
// posted to the main window, which notes the time of the last heartbeat for its watchdog.
//
// Threading: post from any thread with QCoreApplication::postEvent(mainWindow, new HeartbeatEvent).

#include <QEvent>

class HeartbeatEvent final : public QEvent {
public:
    static constexpr QEvent::Type EventType = QEvent::Type(1331);
    static constexpr int Word = 33;
    explicit HeartbeatEvent(int word = Word)
        : QEvent(EventType)
        , m_word(word)
    {
    }
    int word() const { return m_word; }

private:
    int m_word;
};
