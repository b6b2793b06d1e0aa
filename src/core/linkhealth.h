#pragma once
// The health of the station's links to its peers: the cash server, the CardSystem server and the
// comparison thread. Whoever talks to a peer tells what happened (up, down with the error, an
// error answered by a peer that is up, the thread restarting); the main window's status bar
// shows one indicator per link from it.
//
//   shared.Links.down(Link::CashServer, QStringLiteral("Connection refused"), clock.now());
//   shared.Links.up(Link::CashServer, clock.now());          // any well-formed answer
//   connect(&shared.Links, &LinkHealth::changed, indicator, [...](int link) { ... });
//
// Threading: every method may be called from any thread (one mutex guards the states);
// `changed` is emitted on the calling thread, so a receiver on the main thread gets it queued
// when the comparison thread reports.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <mutex>

enum class Link { CashServer = 0, CardSystem = 1, Comparison = 2 };
inline constexpr int LinkCount = 3;

enum class LinkState {
    Unknown, // nothing was asked of the peer yet
    Up, // the last exchange worked
    Down, // the last exchange failed (since `since`)
    Restarting, // the comparison thread ended; a new one is on its way (at `until`)
};

struct LinkStatus {
    LinkState state = LinkState::Unknown;
    QDateTime since; // when the state began (the first failure of a run of failures)
    QDateTime until; // Restarting: when the new thread is due
    QString lastError; // the last error, kept after the link came back
    QDateTime lastErrorAt;
};

class LinkHealth : public QObject {
    Q_OBJECT
public:
    explicit LinkHealth(QObject* parent = nullptr);

    void up(Link link, const QDateTime& now);
    // A failure of the link itself: `since` keeps the first failure of a run.
    void down(Link link, const QString& error, const QDateTime& now);
    // The thread ended; a new one starts at `due`.
    void restarting(Link link, const QString& error, const QDateTime& now, const QDateTime& due);
    // An error of a job on a link that answered (the peer refused a request): the state stays,
    // the error is kept for the tooltip.
    void note(Link link, const QString& error, const QDateTime& now);

    LinkStatus status(Link link) const;

signals:
    void changed(int link);

private:
    void set(Link link, const std::function<bool(LinkStatus&)>& change);

    mutable std::mutex m_mutex;
    std::array<LinkStatus, LinkCount> m_links;
};
