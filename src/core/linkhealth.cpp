/*
 * Keeps one LinkStatus per link under a mutex and changes it through set, which runs the change
 * while locked and emits changed only when the change reports that it did something. up is silent
 * when the link is already up; down always reports; restarting is silent for an unchanged due time
 * with no new error; note keeps the state and only records the error.
 */
#include "core/linkhealth.h"

LinkHealth::LinkHealth(QObject* parent)
    : QObject(parent)
{
}

void LinkHealth::set(Link link, const std::function<bool(LinkStatus&)>& change)
{
    bool changedNow = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        changedNow = change(m_links[size_t(link)]);
    }
    // Told outside the lock: a direct receiver may read the status again.
    if (changedNow)
        emit changed(int(link));
}

void LinkHealth::up(Link link, const QDateTime& now)
{
    set(link, [&](LinkStatus& s) {
        if (s.state == LinkState::Up)
            return false;
        s.state = LinkState::Up;
        s.since = now;
        s.until = {};
        return true;
    });
}

void LinkHealth::down(Link link, const QString& error, const QDateTime& now)
{
    set(link, [&](LinkStatus& s) {
        // since moves only on entering Down, so a run of failures keeps the time of its first one.
        if (s.state != LinkState::Down)
            s.since = now;
        s.state = LinkState::Down;
        s.until = {};
        s.lastError = error;
        s.lastErrorAt = now;
        return true;
    });
}

void LinkHealth::restarting(Link link, const QString& error, const QDateTime& now, const QDateTime& due)
{
    set(link, [&](LinkStatus& s) {
        // A repeated report with the same due time and no new error changes nothing and emits
        // nothing.
        if (s.state == LinkState::Restarting && s.until == due && (error.isEmpty() || error == s.lastError))
            return false;
        if (s.state != LinkState::Restarting)
            s.since = now;
        s.state = LinkState::Restarting;
        s.until = due;
        if (!error.isEmpty()) {
            s.lastError = error;
            s.lastErrorAt = now;
        }
        return true;
    });
}

void LinkHealth::note(Link link, const QString& error, const QDateTime& now)
{
    set(link, [&](LinkStatus& s) {
        s.lastError = error;
        s.lastErrorAt = now;
        return true;
    });
}

LinkStatus LinkHealth::status(Link link) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, so the caller keeps a consistent snapshot after the lock is released.
    return m_links[size_t(link)];
}
