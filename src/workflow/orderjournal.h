#pragma once
// The order journal (DLV_ORDER_JOURNAL): one entry per command that changes an order, so that
// what a command still owes the cash server survives a crash, and the order's history can be
// shown.
//
// A command opens its entry in the transaction of its guarded move (the entry and the move are
// committed together), records each cash-server request's outcome as it completes, and closes
// the entry when it ends:
//
//     OrderJournal journal(*station.dm, station.shared);
//     JournalEntry entry = journal.open(id, JournalCommand::Send, 2, 3, {"QPayAndBill", ...},
//                                       CaptureUndo(dm, id));          // before the commit
//     commit();
//     journal.hold(entry);                            // before the first request
//     journal.step(entry, "QSetStatus", [&] { cash.QSetStatus(...); });
//     journal.close(entry, JournalState::Done);
//
// An entry that stays pending carries the database attachment (CURRENT_CONNECTION) of the
// station that holds it; the reconciler takes over a pending entry whose attachment is gone or
// that was released (no attachment). Every update of an entry is guarded by its holder: a
// station that reconnected takes its entry back, and stops ("...another station...") when
// another station took it over meanwhile.
//
// Without the journal table (a database not yet upgraded) every call does nothing and
// available() is false; the station says so once (NoteJournalMissing).
//
// Threading: the thread of the data module's connection (main thread; the comparison thread
// and dlvsync make their own).

#include "core/errors.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class Shared;
namespace fb {
class Connection;
}

enum class JournalState { Pending = 0, Done = 1, Reverted = 2, NeedsAttention = 3 };
enum class JournalOutcome { Planned, Done, Refused, Unknown };

// The commands' names as the journal stores them.
namespace JournalCommand {
inline const QString Production = QStringLiteral("Production");
inline const QString Send = QStringLiteral("Send");
inline const QString Made = QStringLiteral("Made");
inline const QString ToArchive = QStringLiteral("To the back file");
inline const QString ChangeStatus = QStringLiteral("Change status");
inline const QString SetForwarder = QStringLiteral("Set the forwarder");
inline const QString AutoSend = QStringLiteral("Automatic send");
inline const QString Compare = QStringLiteral("Comparison");
} // namespace JournalCommand

QString JournalStateName(JournalState state); // "pending", "done", "reverted", "needs attention"
QString JournalOutcomeName(JournalOutcome outcome); // "planned", "done", "refused", "unknown"
// The outcome of a request that ended with `error`: unknown when no answer came (it may have
// been taken), refused when the cash server answered with an error.
JournalOutcome OutcomeOfFailure(const StationError& error);

// Another station took over the command's entry: the command sends nothing more.
class JournalHeldElsewhere : public StationError {
public:
    using StationError::StationError;
};

struct JournalRequest {
    QString name;
    JournalOutcome outcome = JournalOutcome::Planned;
};

struct JournalEntry {
    qint64 id = 0; // 0: not journaled (no journal table)
    qint64 orderId = 0;
    QString station;
    qint64 attachment = 0; // 0: released (no holder)
    qint64 operatorId = 0;
    QString operatorName;
    QString command;
    int statusBefore = 0;
    int statusAfter = 0;
    QDateTime created;
    QDateTime closed;
    std::vector<JournalRequest> requests;
    QMap<QString, QString> undo;
    JournalState state = JournalState::Pending;
    QString message;
    QString orderNumber; // read with the entry (ORDER_NUM of the order, empty when it is gone)

    JournalOutcome outcome(const QString& request) const; // Planned when not listed
    void setOutcome(const QString& request, JournalOutcome outcome);
    QString requestsText() const; // "QPayAndBill=done;QSetStatus=planned"
    QString undoText() const;
    static std::vector<JournalRequest> parseRequests(const QString& text);
    static QMap<QString, QString> parseUndo(const QString& text);
};

// What a command changes beside the status (the order's forwarder, its name and car, and the
// departure row), read in the command's transaction before it changes them.
QMap<QString, QString> CaptureUndo(fb::Connection& connection, qint64 orderId);
// Puts those back (in the open transaction): the order's forwarder, name and car, and the
// departure row as it was (removed when there was none).
void RestoreUndo(fb::Connection& connection, qint64 orderId, const QMap<QString, QString>& undo);

class OrderJournal {
public:
    OrderJournal(fb::Connection& connection, Shared& shared);

    // The journal table is in the database (asked once per connection).
    bool available();

    // Writes the entry in the open transaction of the command's move (pending, held by this
    // attachment, each request planned). Nothing without the journal (id 0).
    JournalEntry open(qint64 orderId, const QString& command, int statusBefore, int statusAfter,
        const QStringList& requests, const QMap<QString, QString>& undo = {});
    // Before the first request: takes the entry back when this station's attachment changed
    // (it reconnected); raises "...another station is finishing it..." when another holds it.
    void hold(JournalEntry& entry);
    // Records a request's outcome: a refusal or a missing answer at once (committed; inside the
    // open transaction when there is one), guarded like hold(); a request that went through
    // with the entry's end (the command's commit), so that a command that goes well commits no
    // more often than without the journal. The reconciler never relies on these marks: it reads
    // the order from the cash server.
    void record(JournalEntry& entry, const QString& request, JournalOutcome outcome);
    // Runs one request: its outcome recorded, a failure raised again.
    void step(JournalEntry& entry, const QString& request, const std::function<void()>& send);
    // Ends the entry in `state` with `message`, with the outcomes recorded so far. Committed,
    // or with commitNow false written in the open (or a new) transaction that the caller
    // commits next with its own writes.
    void close(JournalEntry& entry, JournalState state, const QString& message = {}, bool commitNow = true);
    // Leaves the entry pending with no holder, for the reconciler (a command that could not
    // finish it). Never raises.
    void release(JournalEntry& entry) noexcept;

    // The reconciler's take-over: the entry (pending with no holder or the holder `gone`, or,
    // with `retry`, one that needs attention) becomes this attachment's, committed. False when
    // another station took it first. The entry's holder is set to this attachment.
    bool claim(JournalEntry& entry, qint64 gone, bool retry);

    // The station's name in the journal: "host/pid".
    static QString StationName();

private:
    void update(JournalEntry& entry, bool closing, bool commitNow);

    fb::Connection& m_conn;
    Shared& m_shared;
    const void* m_checkedAttachment = nullptr;
    bool m_available = false;
};

// Closes a pending entry when the command leaves without closing it (an error): released for
// the reconciler.
class JournalScope {
public:
    JournalScope(OrderJournal& journal, JournalEntry& entry)
        : m_journal(journal)
        , m_entry(entry)
    {
    }
    ~JournalScope()
    {
        if (m_entry.id > 0 && m_entry.state == JournalState::Pending && m_entry.attachment != 0)
            m_journal.release(m_entry);
    }
    JournalScope(const JournalScope&) = delete;
    JournalScope& operator=(const JournalScope&) = delete;

private:
    OrderJournal& m_journal;
    JournalEntry& m_entry;
};

// Reading the journal: an order's entries, oldest first; the entries that need attention,
// newest first; their count (0 without the journal).
std::vector<JournalEntry> ReadJournal(fb::Connection& connection, qint64 orderId);
std::vector<JournalEntry> ReadEntriesNeedingAttention(fb::Connection& connection);
int CountEntriesNeedingAttention(fb::Connection& connection);
