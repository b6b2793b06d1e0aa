#pragma once
// TDBConnectionState: whether the main connection is usable, and its recovery after the
// database server went away (restarted, network cut).
//
//   TDBConnectionState& link = dm.link;
//   try { ... } catch (const StationError& e) { if (link.NoteFailure(e)) return; throw; }
//   connect(&link, &TDBConnectionState::lost, ...);      // once per outage: show the warning
//   connect(&link, &TDBConnectionState::restored, ...);  // back: clear it, refresh the list
//
// A failure that is a lost connection (fb::IsConnectionLost) takes the state down once: it is
// logged, the dead attachment is released, lost() is emitted and a timer opens the connection
// again every reconnectIntervalMs() (each failed attempt is logged when its reason changes).
// When an attempt succeeds the state is up again: logged, restored() emitted. While it is down
// the connection is closed, so every database step fails at once instead of waiting.
//
// Threading: main thread (the connection's thread); the timer runs on its event loop.

#include "db/firebird.h"

#include <QObject>
#include <QTimer>

#include <functional>

class Shared;

class TDBConnectionState : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultReconnectIntervalMs = 3000;

    TDBConnectionState(fb::Connection& connection, const Shared& shared, QObject* parent = nullptr);

    bool isDown() const { return m_down; }
    // True when `error` is a lost connection (the state is then down, whether or not it was
    // already); false for any other error, which the caller handles as before.
    bool NoteFailure(const StationError& error);
    // One attempt to open the connection again with the parameters it had; true when it is up.
    bool TryReconnect();

    void setReconnectIntervalMs(int ms);
    int reconnectIntervalMs() const { return m_timer.interval(); }

signals:
    void lost(const QString& reason);
    void restored();

private:
    fb::Connection& m_conn;
    const Shared& m_shared;
    fb::ConnectionParams m_params;
    QTimer m_timer;
    QString m_lastAttemptError;
    bool m_down = false;
};

// One tick of a periodic database step (the refresh timer's): nothing while the connection is
// lost; a failure that is a lost connection takes the state down and raises nothing (the
// warning is the state's, not a box per tick); any other error is raised. True when the step ran.
bool RunWhileConnected(TDBConnectionState& link, const std::function<void()>& step);
