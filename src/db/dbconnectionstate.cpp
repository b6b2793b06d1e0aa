/*
 * Tracks outages of one fb::Connection. NoteFailure takes the state down on a lost-connection
 * error, closes the dead attachment and starts the timer. Each timeout calls TryReconnect, which
 * reopens the connection with the parameters saved at the failure and stops the timer on success.
 * RunWhileConnected wraps a periodic step so that a lost connection is absorbed while other errors
 * propagate.
 */
#include "db/dbconnectionstate.h"

#include "core/messages.h"
#include "core/shared.h"

TDBConnectionState::TDBConnectionState(fb::Connection& connection, const Shared& shared, QObject* parent)
    : QObject(parent)
    , m_conn(connection)
    , m_shared(shared)
{
    m_timer.setInterval(DefaultReconnectIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { TryReconnect(); });
}

void TDBConnectionState::setReconnectIntervalMs(int ms)
{
    m_timer.setInterval(ms);
}

bool TDBConnectionState::NoteFailure(const StationError& error)
{
    if (!fb::IsConnectionLost(error))
        return false;
    if (m_down)
        return true;
    m_down = true;
    // The parameters are saved before closing; every reconnect attempt reopens with this copy.
    m_params = m_conn.params();
    m_lastAttemptError.clear();
    m_shared.WriteLog(QString::fromUtf8(msg::LogDbConnectionLost).arg(error.message().simplified()));
    // The attachment is dead: its handles are released (the server has forgotten them).
    try {
        // Errors from closing a dead attachment are swallowed, so the state still goes down and
        // the timer still starts.
        m_conn.close();
    } catch (...) {
    }
    m_timer.start();
    emit lost(error.message());
    return true;
}

bool TDBConnectionState::TryReconnect()
{
    if (!m_down)
        return true;
    try {
        m_conn.open(m_params);
    } catch (const StationError& e) {
        const QString reason = e.message().simplified();
        // A run of identical failures is logged only once, so a long outage does not write a line
        // every interval.
        if (reason != m_lastAttemptError)
            m_shared.WriteLog(QString::fromUtf8(msg::LogDbReconnectFailed).arg(reason));
        m_lastAttemptError = reason;
        return false;
    }
    m_down = false;
    m_timer.stop();
    m_shared.WriteLog(QString::fromUtf8(msg::LogDbReconnected));
    emit restored();
    return true;
}

bool RunWhileConnected(TDBConnectionState& link, const std::function<void()>& step)
{
    if (link.isDown())
        return false;
    try {
        step();
    } catch (const StationError& e) {
        if (link.NoteFailure(e))
            return false;
        // Errors that are not a lost connection are rethrown unchanged.
        throw;
    }
    return true;
}
