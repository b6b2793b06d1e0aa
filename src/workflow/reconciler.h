#pragma once
// The reconciler: finishes or undoes what a command left pending in the order journal (a
// station killed, a lost connection, a cash server that did not answer), so that the delivery
// database and the cash server end in agreement.
//
//     Reconciler r(connection, cash, shared);
//     ReconcileReport report = r.Run();            // every entry left behind
//     r.RunEntry(journalId);                       // "Try again" on one entry
//
// An entry is taken over only when it is pending and its holder is gone (its attachment no
// longer in the monitoring tables) or released; the take-over is a guarded update, so two
// reconcilers never work the same entry. Then the order is read with GetOrder and:
//   - the cash server already holds the command's status: done (a Send's forwarder is sent
//     again when its request did not go through; an archived order not paid is paid once);
//   - it holds the status before: what it still lacks is sent (the payment only when `paid`
//     says it has none, the forwarder before the status); a refusal puts the database back
//     (status, forwarder, car and departure row) and the entry is reverted;
//   - a Production entry is done when the order shows printed, else it needs attention (the
//     kitchen ticket is never printed a second time);
//   - anything else (the sides differ in another way, the order is unknown to the cash
//     server) needs attention.
// No answer from the cash server leaves the entry pending and released, for the next run. A
// payment needs an operator (`OperatorID`); without one the entry waits for a station.
// An attachment the monitoring tables cannot show (the reconciler's user sees only its own)
// is treated as live.
//
// Threading: the thread of the connection it is given (the station's main thread, dlvsync's).

#include "workflow/orderjournal.h"

#include <QString>
#include <QStringList>

class Shared;
class VX7Client;
namespace fb {
class Connection;
}

struct ReconcileReport {
    int taken = 0; // entries this run took over
    int done = 0;
    int reverted = 0;
    int attention = 0;
    int left = 0; // left pending (no answer, no operator)
    QStringList lines; // one per entry taken: "order N, command: what was done"
};

class Reconciler {
public:
    Reconciler(fb::Connection& connection, VX7Client& cash, Shared& shared);

    // Settles every entry left behind. Raises StationError only for a database failure.
    ReconcileReport Run();
    // Settles one entry now (pending and left behind, or needing attention).
    ReconcileReport RunEntry(qint64 journalId);

    // The attachment is gone from the database (false when the monitoring tables cannot tell).
    bool AttachmentGone(qint64 attachment);

private:
    void settle(JournalEntry entry, bool retry, ReconcileReport& report);

    fb::Connection& m_conn;
    VX7Client& m_cash;
    Shared& m_shared;
    OrderJournal m_journal;
};
