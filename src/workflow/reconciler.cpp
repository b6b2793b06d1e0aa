/*
 * Settles the order-journal entries that commands left pending, so that the delivery database and
 * the cash server end on the same status. Run gathers the pending entries and keeps those whose
 * holding attachment is released or gone; RunEntry picks one entry by id. Both pass each kept
 * entry to settle, which claims it through the OrderJournal on the same connection. It then reads
 * the order from DLV_ORDERS and from the cash server and compares the two statuses with the
 * entry's before and after. It sends what is still owed through the journal's step and closes the
 * entry. A LeavePending thrown anywhere inside releases the entry for a later run, and a
 * JournalHeldElsewhere drops it without a report line.
 */
#include "workflow/reconciler.h"

#include "cashserver/vx7client.h"
#include "core/commandtext.h"
#include "core/messages.h"
#include "core/shared.h"
#include "db/firebird.h"
#include "db/schemaupgrade.h"

#include <algorithm>

namespace {

using cmdtext::text;

// Requests are matched by these texts in an entry's list, so outcome() and the planned-payment
// check find a request only when its name agrees exactly.
const QString kPay = QStringLiteral("QPayAndBill");
const QString kForwarder = QStringLiteral("QSetForwarder");
const QString kStatus = QStringLiteral("QSetStatus");
const QString kPrint = QStringLiteral("QServPrint");

// The order as the database holds it now.
struct DbOrder {
    bool found = false;
    int status = 0;
    qint64 forwarder = 0;
    qint32 visit = 0;
    qint32 ident = 0;
    QString number;
    // Stays invalid when REAL_DELIVERY_TIME is null; ToArchive copies it into the status block
    // only when it is valid.
    QDateTime realDelivery;
};

DbOrder readOrder(fb::Connection& c, qint64 id)
{
    DbOrder o;
    fb::ReadScope scope(c);
    fb::Statement st(c, QStringLiteral("SELECT STATUS, EXPEDITOR_ID, VX7VISIT, VX7IDENT, ORDER_NUM, REAL_DELIVERY_TIME "
                                       "FROM DLV_ORDERS WHERE ORDER_ID = ?"));
    st.execute({ id });
    if (st.fetch()) {
        o.found = true;
        o.status = st.value(0).toInt();
        o.forwarder = st.value(1).toLongLong();
        o.visit = st.value(2).toInt();
        o.ident = st.value(3).toInt();
        o.number = st.value(4).toString().trimmed();
        if (!st.isNull(5))
            o.realDelivery = st.value(5).toDateTime();
    }
    st.closeCursor();
    // When both cash ids are zero they are derived from the order id with SplitOrderID, so
    // GetOrder and the requests still get a visit and an ident.
    if (o.found && o.visit == 0 && o.ident == 0) {
        const OrderIdParts parts = SplitOrderID(id);
        o.visit = parts.visit;
        o.ident = parts.ident;
    }
    return o;
}

// Reads the send and return times of the order's departure row; a missing row or null column
// leaves that time at the block's default.
TDLVBlock departureBlock(fb::Connection& c, qint64 id)
{
    TDLVBlock block;
    fb::ReadScope scope(c);
    fb::Statement st(c, QStringLiteral("SELECT SEND_TIME, RETURN_TIME FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"));
    st.execute({ id });
    if (st.fetch()) {
        if (!st.isNull(0))
            block.forwarderSendTime = st.value(0).toDateTime();
        if (!st.isNull(1))
            block.forwarderReturnTime = st.value(1).toDateTime();
    }
    st.closeCursor();
    return block;
}

// True only for a failure classed Unknown (no answer came). settle then leaves the entry pending
// rather than judging a request that may have gone through.
bool noAnswer(const StationError& e)
{
    return OutcomeOfFailure(e) == JournalOutcome::Unknown;
}

// The reason an entry cannot be finished now and waits for the next run.
class LeavePending : public StationError {
public:
    using StationError::StationError;
};

} // namespace

Reconciler::Reconciler(fb::Connection& connection, VX7Client& cash, Shared& shared)
    : m_conn(connection)
    , m_cash(cash)
    , m_shared(shared)
    , m_journal(connection, shared)
{
}

bool Reconciler::AttachmentGone(qint64 attachment)
{
    // A zero attachment means the entry was released, so it counts as gone without asking the
    // monitoring tables.
    if (attachment == 0)
        return true;
    fb::ReadScope scope(m_conn);
    fb::Statement st(m_conn, QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?), TRIM(CURRENT_USER), TRIM(CURRENT_ROLE), "
        "(SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$DATABASE') FROM RDB$DATABASE"));
    st.execute({ attachment });
    // RDB$DATABASE has exactly one row, so the fetch result is not checked.
    st.fetch();
    const bool listed = st.value(0).toInt() > 0;
    const QString user = st.value(1).toString();
    const QString role = st.value(2).toString();
    const QString owner = st.value(3).toString();
    st.closeCursor();
    // Only a missing row from a user who sees every attachment proves the holder is gone. For any
    // other user this returns false, so a live holder is never taken over.
    if (listed)
        return false;
    // Only a user who sees every attachment can tell that one is gone.
    return user == QLatin1String("SYSDBA") || role == QLatin1String("RDB$ADMIN") || user == owner;
}

ReconcileReport Reconciler::Run()
{
    ReconcileReport report;
    if (!m_conn.isOpen() || !dsp::db::HasOrderJournal(m_conn))
        return report;
    std::vector<JournalEntry> pending;
    {
        fb::ReadScope scope(m_conn);
        fb::Statement st(m_conn, QStringLiteral("SELECT JOURNAL_ID, ORDER_ID FROM DLV_ORDER_JOURNAL WHERE STATE = 0 ORDER BY JOURNAL_ID"));
        st.execute();
        // Only order ids are read here; ReadJournal then gives the full entries, and the pending
        // test is repeated on what it returns.
        std::vector<qint64> orders;
        while (st.fetch())
            orders.push_back(st.value(1).toLongLong());
        st.closeCursor();
        // Sorted and deduplicated so an order with two pending entries is read once. Reading it
        // twice would list each of its pending entries twice.
        std::sort(orders.begin(), orders.end());
        orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
        for (qint64 order : orders)
            for (JournalEntry& e : ReadJournal(m_conn, order))
                if (e.state == JournalState::Pending)
                    pending.push_back(std::move(e));
    }
    // Restores JOURNAL_ID order, which the per-order reads lost. Example: entry 5 on order 9 and
    // entry 6 on order 3 come back as 6, 5 (orders 3, 9); this sort settles 5 first.
    std::sort(pending.begin(), pending.end(), [](const JournalEntry& a, const JournalEntry& b) { return a.id < b.id; });
    for (JournalEntry& e : pending) {
        if (e.attachment != 0 && !AttachmentGone(e.attachment))
            continue;
        settle(std::move(e), false, report);
    }
    return report;
}

ReconcileReport Reconciler::RunEntry(qint64 journalId)
{
    ReconcileReport report;
    if (!m_conn.isOpen() || !dsp::db::HasOrderJournal(m_conn))
        return report;
    // An unknown journal id gives a null value and an empty report.
    const QVariant order = m_conn.selectValue(QStringLiteral("SELECT ORDER_ID FROM DLV_ORDER_JOURNAL WHERE JOURNAL_ID = ?"), { journalId });
    if (order.isNull())
        return report;
    for (JournalEntry& e : ReadJournal(m_conn, order.toLongLong())) {
        if (e.id != journalId)
            continue;
        // An entry that needs attention is retried whoever held it; a pending one only when its
        // holder is released or gone.
        if (e.state == JournalState::NeedsAttention
            || (e.state == JournalState::Pending && (e.attachment == 0 || AttachmentGone(e.attachment))))
            settle(std::move(e), e.state == JournalState::NeedsAttention, report);
    }
    return report;
}

void Reconciler::settle(JournalEntry e, bool retry, ReconcileReport& report)
{
    // Read before claim, because claim replaces the entry's attachment with this one.
    const qint64 gone = e.attachment;
    // False when another station claimed it first; nothing is counted.
    if (!m_journal.claim(e, gone, retry))
        return;
    ++report.taken;
    const DbOrder db = readOrder(m_conn, e.orderId);
    // The order id stands in for the number when the order row is gone.
    const QString number = db.found ? db.number : QString::number(e.orderId);
    const QString subject = QStringLiteral("order %1, %2").arg(number, e.command);
    // Closes and commits the entry, counts it by state, and adds a report line and a log line;
    // Pending counts nothing.
    const auto finish = [&](JournalState state, const QString& message) {
        m_journal.close(e, state, message);
        switch (state) {
        case JournalState::Done:
            ++report.done;
            break;
        case JournalState::Reverted:
            ++report.reverted;
            break;
        case JournalState::NeedsAttention:
            ++report.attention;
            break;
        case JournalState::Pending:
            break;
        }
        const QString line = subject + QStringLiteral(": ") + JournalStateName(state) + QStringLiteral(", ") + message;
        report.lines << line;
        m_shared.WriteLog(QStringLiteral("Reconciler: ") + line);
    };
    // Guarded: the database goes back only from the command's status.
    const auto putBack = [&]() {
        m_conn.startTransaction();
        try {
            const qint64 rows = m_conn.execute(QStringLiteral("UPDATE DLV_ORDERS SET STATUS = ? WHERE ORDER_ID = ? AND STATUS = ?"),
                { e.statusBefore, e.orderId, e.statusAfter });
            if (rows > 0)
                RestoreUndo(m_conn, e.orderId, e.undo);
            m_conn.commit();
            return rows > 0;
        } catch (...) {
            if (m_conn.inTransaction())
                m_conn.rollback();
            throw;
        }
    };
    try {
        if (!db.found) {
            finish(JournalState::NeedsAttention, QStringLiteral("The order is no longer in the delivery database."));
            return;
        }
        std::unique_ptr<TVX7Order> cash;
        try {
            cash = m_cash.GetOrder(db.visit, db.ident);
        } catch (const StationError& err) {
            // No answer leaves the entry for the next run; an answered error means the cash server
            // cannot give this order.
            if (noAnswer(err))
                throw LeavePending(err.message());
            finish(JournalState::NeedsAttention, QStringLiteral("The cash server does not give the order: ") + err.message());
            return;
        }
        // The status the cash server holds, compared below with the entry's before and after.
        const int held = cash->deliveryState;
        // One request of the entry: sent, its outcome recorded; no answer leaves the entry for
        // the next run.
        const auto send = [&](const QString& request, const std::function<void()>& call) {
            try {
                m_journal.step(e, request, call);
            } catch (const JournalHeldElsewhere&) {
                throw;
            } catch (const StationError& err) {
                if (noAnswer(err))
                    throw LeavePending(err.message());
                throw;
            }
        };
        const auto pay = [&](bool bill) {
            // An order the cash server already shows paid is marked Done without sending the
            // payment again.
            if (cash->paid) {
                e.setOutcome(kPay, JournalOutcome::Done);
                return;
            }
            if (m_shared.OperatorID == 0)
                throw LeavePending(QStringLiteral("The payment waits for a station with a logged-in operator."));
            send(kPay, [&] { m_cash.QPayAndBill(db.visit, db.ident, m_shared.OperatorID, bill); });
            // Set so a second pay() in the same settle sends nothing.
            cash->paid = true;
        };
        const auto setStatus = [&](const TDLVBlock& block) {
            QString error;
            // A block is built only when some time is later than vx7::ZeroDate(); otherwise
            // QSetStatus gets empty XML.
            const QByteArray xml = block.forwarderSendTime > vx7::ZeroDate() || block.forwarderReturnTime > vx7::ZeroDate()
                    || block.realDeliveryTime > vx7::ZeroDate()
                ? m_cash.BuildDLVBlock(block)
                : QByteArray();
            send(kStatus, [&] { m_cash.QSetStatus(e.statusAfter, db.visit, db.ident, xml, m_shared.VXServerAddress, error); });
        };

        // A Production entry is judged only by the printed flag; nothing is sent, so the kitchen
        // ticket is not printed again.
        if (e.command == JournalCommand::Production) {
            if (cash->printed) {
                finish(JournalState::Done, QStringLiteral("The cash server shows the order printed."));
            } else {
                finish(JournalState::NeedsAttention,
                    QStringLiteral("The cash server does not show the order printed: the kitchen ticket may be missing. "
                                   "Production prints it again."));
            }
            return;
        }
        const bool toArchive = e.command == JournalCommand::ToArchive;
        // The forwarder is sent again only when its request was not marked Done and the database
        // has one.
        if (db.status == e.statusAfter && held == e.statusAfter) {
            // Both sides hold the move: what may still be owed is a forwarder or a payment.
            if (e.command == JournalCommand::Send && e.outcome(kForwarder) != JournalOutcome::Done && db.forwarder > 0)
                send(kForwarder, [&] { m_cash.QSetForwarder(qint32(db.forwarder), db.visit, db.ident); });
            if (toArchive)
                pay(false);
            finish(JournalState::Done, QStringLiteral("Both sides hold status %1.").arg(held));
            return;
        }
        if (db.status == e.statusAfter && held == e.statusBefore) {
            // The cash server lacks the move: it is finished, or the database goes back.
            try {
                TDLVBlock block;
                if (e.command == JournalCommand::Send) {
                    // The payment only when the Send planned it and the order has none.
                    if (std::any_of(e.requests.begin(), e.requests.end(), [](const JournalRequest& r) { return r.name == kPay; }))
                        pay(!m_shared.boFiskSendExp);
                    if (db.forwarder > 0)
                        send(kForwarder, [&] { m_cash.QSetForwarder(qint32(db.forwarder), db.visit, db.ident); });
                } else if (e.command == JournalCommand::Made) {
                    block = departureBlock(m_conn, e.orderId);
                } else if (toArchive) {
                    pay(false);
                    if (db.realDelivery.isValid())
                        block.realDeliveryTime = db.realDelivery;
                }
                setStatus(block);
                finish(JournalState::Done, QStringLiteral("The cash server was told status %1.").arg(e.statusAfter));
            } catch (const LeavePending&) {
                throw;
            } catch (const JournalHeldElsewhere&) {
                throw;
            } catch (const StationError& refused) {
                // A refusal undoes the database side. If the order has already moved past
                // statusAfter, nothing is undone and the entry needs attention.
                if (putBack())
                    finish(JournalState::Reverted,
                        QStringLiteral("The cash server refused (%1): the delivery database is back at status %2.")
                            .arg(refused.message().simplified())
                            .arg(e.statusBefore));
                else
                    finish(JournalState::NeedsAttention,
                        QStringLiteral("The cash server refused (%1) and the order has moved on in the delivery database.")
                            .arg(refused.message().simplified()));
            }
            return;
        }
        // Neither side took the move, so the entry is reverted with nothing to send.
        if (db.status == e.statusBefore && held == e.statusBefore) {
            finish(JournalState::Reverted, QStringLiteral("Both sides hold status %1.").arg(held));
            return;
        }
        // Both sides agree on some status other than before or after, which is taken as settled.
        if (db.status == held) {
            finish(JournalState::Done, QStringLiteral("Both sides hold status %1.").arg(held));
            return;
        }
        finish(JournalState::NeedsAttention,
            QStringLiteral("The delivery database holds status %1, the cash server %2.").arg(db.status).arg(held));
    } catch (const LeavePending& wait) {
        // The wait reason is stored with the released entry; it is counted as left, not closed,
        // and no journal state is reported.
        e.message = wait.message();
        m_journal.release(e);
        ++report.left;
        report.lines << subject + QStringLiteral(": left pending, ") + wait.message();
    } catch (const JournalHeldElsewhere&) {
        // another reconciler has it
    }
}
