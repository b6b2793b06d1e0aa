/*
 * Compares the delivery orders a cash server lists against the rows of DLV_ORDERS and writes the
 * differences. CompareCycle takes the order list, reads the stored version, status, deletion and
 * client state of every listed order in one read-only query, and fetches each changed order from
 * the cash server before any write transaction opens. storeBatch then stores the fetched orders
 * through StoreOrder in one transaction, with a savepoint per order. After the commit, each
 * order's client is brought over from the holder source by clientStep and syncClientTask in a
 * transaction of its own; clients not stored whole wait in m_pendingClients for the end of a later
 * cycle. Every entry ends in exactly one emitReport call, which also runs the once-per-cycle
 * restaurant check and keeps the shared UnstoredOrders record.
 */
#include "sync/comparecycle.h"

#include "cashserver/vx7client.h"
#include "core/datetime.h"
#include "core/errors.h"
#include "core/shared.h"
#include "core/messages.h"
#include "sync/compdm.h"
#include "sync/textfit.h"
#include "sync/unstoredorders.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The verb that makes TryWorkTransaction commit; any other verb (compared in upper case) rolls
// back.
const QString kCommit = QStringLiteral("COMMIT");

// Whether the value holds a whole number, written to `out`. A double or float must have no
// fraction (2.0 gives 2, 2.5 is refused). Any other type is read as trimmed text, so " 42 " gives
// 42 and "4.2" is refused. A null value is refused and `out` is left as it was.
bool isWhole(const QVariant& v, qint64& out)
{
    if (v.isNull())
        return false;
    bool ok = false;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (d != std::floor(d))
            return false;
        out = qint64(d);
        return true;
    }
    default:
        out = v.toString().trimmed().toLongLong(&ok);
        return ok;
    }
}

// A stored whole number, 0 when missing or not a whole number.
qint64 wholeOrZero(const QVariant& v)
{
    // A null value and a stored 0 both give 0; callers that must tell them apart also test isNull.
    qint64 n = 0;
    return isWhole(v, n) ? n : 0;
}

// Writes the columns of one row of a data set in edit or insert state, noting their names.
class RowWriter {
public:
    // `written` is the report's column list. Every write appends a name to it, so StoreOrder
    // reports Stored exactly when the list is non-empty.
    RowWriter(Dataset& ds, QStringList& written)
        : m_ds(ds)
        , m_written(written)
    {
    }
    QVariant current(const char* column) const { return m_ds.field(QLatin1String(column)); }
    // Writes and notes the column even when the value equals what is stored.
    void set(const char* column, const QVariant& value)
    {
        m_ds.setField(QLatin1String(column), value);
        m_written << QLatin1String(column);
    }
    void setIfDifferentInt(const char* column, qint64 value)
    {
        // A null or non-numeric current value counts as different, so it is overwritten.
        const QVariant cur = current(column);
        qint64 n = 0;
        if (!isWhole(cur, n) || n != value)
            set(column, value);
    }
    // The text as it fits the column (cut, foreign characters replaced; noted in `adjusted`).
    void setIfDifferentText(const char* column, const QString& value, QStringList& adjusted)
    {
        const QString name = QLatin1String(column);
        const int c = m_ds.columnIndex(name);
        // A column the data set lacks gives width 0, which is passed to FitText unchanged.
        const int width = c >= 0 ? m_ds.column(c).size : 0;
        const TextFit fit = FitText(value, width, m_ds.connection()->codec());
        if (fit.changed())
            adjusted << TextFitNote(name, width, fit);
        const QVariant cur = current(column);
        // Compares against the fitted text, not the given value, so a value that must be cut does
        // not rewrite the column on every cycle.
        if (cur.isNull() || cur.toString() != fit.text)
            set(column, fit.text);
    }
    void setIfDifferentTime(const char* column, const QDateTime& value)
    {
        const QVariant cur = current(column);
        if (cur.isNull() || cur.toDateTime() != value)
            set(column, value);
    }
    // Money: the stored value x 10000 rounded against the amount in hundredths x 100.
    void setIfDifferentMoney(const char* column, qint64 hundredths)
    {
        const QVariant cur = current(column);
        // Example: a stored 12.34 gives llround(123400.0) = 123400, and 1234 hundredths x 100 is
        // also 123400, so nothing is written. Rounding at four places absorbs a stored double such
        // as 12.339999999. A write stores hundredths / 100.
        if (cur.isNull() || std::llround(cur.toDouble() * 10000.0) != hundredths * 100)
            set(column, double(hundredths) / 100.0);
    }

private:
    Dataset& m_ds;
    QStringList& m_written;
};

// Closes the data set when the operation leaves; after a failure its unposted or unapplied
// changes are dropped and (unless the caller ends the transaction itself, as a batch does with
// its savepoints) the connection's transaction rolled back, so no row lock is left.
class CloseOnExit {
public:
    // m_exceptions counts the exceptions in flight at construction. The destructor rolls back only
    // when more are in flight, i.e. when an exception thrown after construction is unwinding
    // through this scope. Rollback errors are swallowed because a destructor must not throw during
    // unwinding. The data set is closed in every case.
    CloseOnExit(Dataset& ds, fb::Connection& conn, bool rollback = true)
        : m_ds(ds)
        , m_conn(conn)
        , m_rollback(rollback)
    {
    }
    ~CloseOnExit()
    {
        if (m_rollback && std::uncaught_exceptions() > m_exceptions) {
            try {
                m_conn.rollback();
            } catch (...) {
            }
        }
        m_ds.close();
    }

private:
    Dataset& m_ds;
    fb::Connection& m_conn;
    bool m_rollback;
    int m_exceptions = std::uncaught_exceptions();
};

// Turns a count of minutes into a time on dt's day-number scale, as the fraction minutes /
// dt::MinutesPerDay of a day. It feeds PRODUCTION_TIME when ready and remind times are missing.
QDateTime timeOfDayMinutes(qint64 minutes)
{
    return dt::fromDayNumber(double(minutes) / dt::MinutesPerDay);
}

// The key columns ApplyChanges matches an existing row against. An appended row is applied with
// none.
const QString kOrderGuard[] = { QStringLiteral("ORDER_ID"), QStringLiteral("STATUS"), QStringLiteral("DELETED") };

// The delivery states for which an order's client is synced: 0 to 3, 6 and 7. States 4, 5 and any
// others are not.
bool isClientState(int s)
{
    return (s >= 0 && s <= 3) || s == 6 || s == 7;
}

// The ORDER_ID ranges that cover the ids, gaps of more than `gap` between them split: few ranges
// over the orders a cash server lists (their visits are near one another), each one read through
// the primary key.
QString idRanges(std::vector<qint64> ids)
{
    // Sorting and dropping duplicates lets each id only extend the last range or start a new one.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<std::pair<qint64, qint64>> ranges;
    // Starts at 100,000,000 and quadruples until there are at most 64 ranges. Example: ids 5,
    // 50,000,005 and 300,000,000 give "o.ORDER_ID between 5 and 50000005 or o.ORDER_ID =
    // 300000000", because 50,000,000 lies within the gap and 249,999,995 does not. A gap wider
    // than the whole span yields a single range, so the loop ends.
    qint64 gap = 100'000'000;   // a hundred visits
    for (;;) {
        ranges.clear();
        for (qint64 id : ids) {
            if (!ranges.empty() && id - ranges.back().second <= gap)
                ranges.back().second = id;
            else
                ranges.push_back({ id, id });
        }
        if (ranges.size() <= 64)
            break;
        gap *= 4;
    }
    QStringList parts;
    for (const auto& [from, to] : ranges)
        parts << (from == to ? QStringLiteral("o.ORDER_ID = %1").arg(from)
                             : QStringLiteral("o.ORDER_ID between %1 and %2").arg(from).arg(to));
    return parts.join(QStringLiteral(" or "));
}

} // namespace

// Whether a stored status may move to the cash server's state v. Stored 0 or 6 accepts anything.
// Stored 1 accepts 2 to 7, stored 2 accepts 3 to 7, stored 3 accepts 4 to 6, stored 4 accepts 5 or
// 6, and stored 7 accepts 3 to 6. Staying at the same status is refused for 1 to 4 and 7, so
// StoreOrder writes nothing then. Example: stored 3 and v 2 gives false, and STATUS stays 3.
bool AcceptDeliveryState(int storedStatus, int v)
{
    switch (storedStatus) {
    case 0:
    case 6:
        return true;
    case 1:
        return v >= 2 && v <= 7;
    case 2:
        return v >= 3 && v <= 7;
    case 3:
        return v >= 4 && v <= 6;
    case 4:
        return v == 5 || v == 6;
    case 7:
        return v >= 3 && v <= 6;
    default: // 5, 8 or more, negative
        return false;
    }
}

// Does nothing when the data set has no pending changes. A positive result from apply (maxErrors
// and the key columns passed through) becomes a StationError carrying the first error's message,
// or a generic text when none was recorded.
void ApplyChanges(Dataset& ds, int maxErrors, const QStringList& keyColumns)
{
    if (!ds.hasPendingChanges())
        return;
    if (ds.apply({}, keyColumns, maxErrors) > 0) {
        const auto& errors = ds.lastErrors();
        throw StationError(errors.empty() ? QStringLiteral("The changes of %1 were not applied").arg(ds.tableName())
                                          : errors.front().message);
    }
}

// The visit followed by the ident padded with zeros to six digits: visit 12 and ident 345 give
// "12000345". A longer ident is not cut, so 1234567 gives "121234567". CompareCycle looks up
// ReadStoredStates' hash, keyed by the decimal ORDER_ID, with this text, so both must spell the
// same number.
QString OrderIdentifierText(qint32 visit, qint32 ident)
{
    return QString::number(visit) + QStringLiteral("%1").arg(ident, 6, 10, QLatin1Char('0'));
}


// Empty when the entry may be stored; otherwise the reason it is refused. Without an order, only
// the list entry is checked: its own invalid text, then a state from 0 to 7. With an order,
// unparsed numbers come first, then each sum within ±10^12 hundredths, then the net orderSum −
// discountSum. Example: orderSum 900,000,000,000 and discountSum −200,000,000,000 each pass, but
// the net 1,100,000,000,000 is refused. __builtin_sub_overflow catches a subtraction beyond
// qint64.
QString RefusalReason(const TVX7OrderItem& entry, const TVX7Order* order)
{
    if (!entry.invalid.isEmpty())
        return entry.invalid;
    if (entry.deliveryState < 0 || entry.deliveryState > 7)
        return QStringLiteral("delivery state %1 is not a known status").arg(entry.deliveryState);
    if (!order)
        return {};
    if (!order->badNumbers.isEmpty())
        return QStringLiteral("%1 is not a number").arg(order->badNumbers.join(QStringLiteral(", ")));
    constexpr qint64 limit = 1'000'000'000'000;   // hundredths
    qint64 net = 0;
    const bool overflow = __builtin_sub_overflow(order->orderSum, order->discountSum, &net);
    for (const auto& [name, value] : { std::pair { "orderSum", order->orderSum }, std::pair { "discountSum", order->discountSum } })
        if (value > limit || value < -limit)
            return QStringLiteral("%1 %2 is beyond the sane range").arg(QLatin1String(name)).arg(value);
    if (overflow || net > limit || net < -limit)
        return QStringLiteral("the net sum of orderSum %1 and discountSum %2 is beyond the sane range")
            .arg(order->orderSum)
            .arg(order->discountSum);
    return {};
}

// What the one statement of a cycle read of a listed order's row.
struct ComparisonWork::StoredState {
    // A default StoredState (exists false, version 0, status 0) is what states.value returns for a
    // listed order without a row.
    qint64 version = 0;
    qint64 status = 0;
    bool deleted = false;
    bool exists = false;
    bool clientMissing = false;   // GUEST_ID names a client without a DLV_CLIENTS row
};

// A changed order fetched from the cash server, waiting for its batch.
struct ComparisonWork::Fetched {
    // Owns the fetched order until the batch has stored it and synced its client.
    TVX7OrderItem entry;
    std::unique_ptr<TVX7Order> order;
    CompareEntryReport report;
};

// m_unstored starts as a record of this object's own until setUnstored shares another one.
ComparisonWork::ComparisonWork(Shared& shared, VX7Client& cash, TCompDM& dm, HolderSource* holders)
    : m_shared(shared)
    , m_cash(cash)
    , m_dm(dm)
    , m_holders(holders)
    , m_unstored(std::make_shared<UnstoredOrders>())
{
}

ComparisonWork::~ComparisonWork() = default;

void ComparisonWork::setUnstored(std::shared_ptr<UnstoredOrders> unstored)
{
    // A null pointer is ignored and the current record kept.
    if (unstored)
        m_unstored = std::move(unstored);
}

void ComparisonWork::log(const QString& message)
{
    // Messages are cut to 255 characters before they reach the shared log.
    m_shared.WriteLog(message.left(255), true);
}

void ComparisonWork::pause(int ms)
{
    // When the m_pause hook is set, it replaces the thread sleep.
    if (m_pause)
        m_pause(ms);
    else
        QThread::msleep(ulong(ms));
}

void ComparisonWork::commitOpenTransaction()
{
    // TryWorkTransaction's result is dropped: a commit that fails every attempt ends in a rollback
    // there.
    if (m_dm.SQLConn.isOpen() && m_dm.SQLConn.inTransaction())
        TryWorkTransaction(kCommit, m_dm.SQLConn);
}

// Always marks the report Failed. It logs only when UnstoredOrders::noteFailed returns true.
void ComparisonWork::noteFailure(CompareEntryReport& report, const QString& error)
{
    report.action = CompareEntryReport::Action::Failed;
    report.error = error;
    if (m_unstored->noteFailed(report.orderId, error))
        log(QString::fromUtf8(msg::LogCompareNotStored).arg(report.orderId, error));
}

// Each note is logged only when noteAdjusted returns true for it.
void ComparisonWork::noteAdjusted(const QString& orderId, const QStringList& notes)
{
    for (const QString& note : notes)
        if (m_unstored->noteAdjusted(orderId, note))
            log(QString::fromUtf8(msg::LogCompareAdjusted).arg(orderId, note));
}

void ComparisonWork::emitReport(CompareEntryReport& report)
{
    // Stored and Unchanged reports clear the order in the shared record; Failed and Skipped ones
    // leave it.
    if (report.action == CompareEntryReport::Action::Stored || report.action == CompareEntryReport::Action::Unchanged)
        m_unstored->noteStored(report.orderId);
    // The restaurant check runs once per cycle, after its first entry; its outcome stands for
    // every entry of the cycle.
    if (!m_restaurantChecked) {
        m_restaurantChecked = true;
        m_restaurantResult = QStringLiteral("off");
        // Restaurant id 0 leaves the result "off" and makes no call.
        if (m_shared.inrestid != 0) {
            try {
                m_restaurantResult = SyncRestaurant(m_shared.inrestid);
            } catch (const StationError& e) {
                m_restaurantResult = QStringLiteral("failed: ") + e.message();
                // A lost database connection is opened again by the next steps, as the
                // station's own is; anything else ends the thread.
                if (!m_dm.NoteFailure(e) && !m_dm.connectionLost()) {
                    report.restaurant = m_restaurantResult;
                    if (m_report)
                        m_report(report);
                    throw;
                }
            }
        }
    }
    report.restaurant = m_restaurantResult;
    if (m_report)
        m_report(report);
}

// Reads every listed order's row in one read-only transaction through the ranges idRanges builds.
// Entries with invalid text are not asked for, and with none left no query is run. The transaction
// is ended by TryWorkTransaction's commit on success and on failure (then the error is rethrown),
// so no transaction stays open.
QHash<QString, ComparisonWork::StoredState> ComparisonWork::ReadStoredStates(const std::vector<TVX7OrderItem>& items)
{
    QHash<QString, StoredState> states;
    std::vector<qint64> ids;
    ids.reserve(items.size());
    for (const TVX7OrderItem& e : items)
        if (e.invalid.isEmpty())
            ids.push_back(ComposeOrderID(e.visit, e.orderIdent));
    if (ids.empty())
        return states;
    m_dm.EnsureConnected();
    const QString sql = QStringLiteral(
        "select o.ORDER_ID, o.ORDER_VERSION, o.STATUS, o.DELETED, "
        "case when o.GUEST_ID is null or o.GUEST_ID = 0 "
        "or exists (select 1 from DLV_CLIENTS c where c.CLIENT_ID = o.GUEST_ID) then 0 else 1 end "
        "from DLV_ORDERS o where ") + idRanges(std::move(ids));
    states.reserve(qsizetype(items.size()));
    try {
        m_dm.SQLConn.startReadOnlyTransaction();
        fb::Statement st(m_dm.SQLConn, sql);
        st.execute();
        while (st.fetch()) {
            StoredState s;
            s.exists = true;
            s.version = wholeOrZero(st.value(1));
            s.status = wholeOrZero(st.value(2));
            s.deleted = wholeOrZero(st.value(3)) != 0;
            s.clientMissing = wholeOrZero(st.value(4)) != 0;
            // Keyed by the decimal ORDER_ID, the text CompareCycle looks up through
            // OrderIdentifierText.
            states.insert(QString::number(st.value(0).toLongLong()), s);
        }
        st.closeCursor();
    } catch (...) {
        TryWorkTransaction(kCommit, m_dm.SQLConn);
        throw;
    }
    TryWorkTransaction(kCommit, m_dm.SQLConn);
    return states;
}

// Returns the number of list entries looked at; a set stop flag ends the loop early. The per-cycle
// flags are reset first, so a CardSystem failure or the restaurant check of the last cycle does
// not carry over.
int ComparisonWork::CompareCycle()
{
    m_restaurantChecked = false;
    m_csFailedThisCycle = false;
    m_deletionSent.clear();
    std::vector<TVX7OrderItem> items;
    TVx7Res result;
    bool restaurantState = true;
    m_cash.DeliveryGetOrderList(QString::number(m_shared.inDLVExtSource), QString::number(m_shared.inInetExtSource),
        items, result, QString(), restaurantState);

    QHash<QString, StoredState> states;
    QString statesError;
    try {
        states = ReadStoredStates(items);
    } catch (const StationError& e) {
        // With the stored states unknown, every valid entry is failed with this message below
        // instead of being compared.
        statesError = e.message();
        m_dm.NoteFailure(e);
    }

    QSet<QString> listed;
    std::vector<Fetched> batch;
    int seen = 0;
    for (const TVX7OrderItem& entry : items) {
        if (m_stop && m_stop->load())
            break;
        if (m_heartbeat)
            m_heartbeat();
        ++seen;
        CompareEntryReport report;
        report.orderId = entry.invalid.isEmpty() ? OrderIdentifierText(entry.visit, entry.orderIdent)
                                                 : QStringLiteral("visit %1 ident %2").arg(entry.visit).arg(entry.orderIdent);
        listed.insert(report.orderId);
        if (const QString refused = RefusalReason(entry, nullptr); !refused.isEmpty()) {
            noteFailure(report, refused);
            emitReport(report);
            continue;
        }
        if (!statesError.isEmpty()) {
            noteFailure(report, statesError);
            emitReport(report);
            continue;
        }
        const StoredState stored = states.value(report.orderId);
        // Example: stored version 7 and status 2 against entry version 7 and state 3 is a change.
        // A row that does not exist reads as version 0 and status 0.
        const bool changed = stored.version < entry.version || stored.status != entry.deliveryState;
        // A client the CardSystem could not give when the order was stored is asked for again.
        const bool clientDue = m_holders && stored.exists && stored.clientMissing && entry.client != 0
            && isClientState(entry.deliveryState) && !m_noHolder.contains(entry.client)
            && !m_pendingClients.contains(entry.client) && !m_csFailedThisCycle;
        // Unchanged entries need no cash-server request; they are reported and counted as stored.
        if (!changed && !clientDue) {
            report.action = CompareEntryReport::Action::Unchanged;
            emitReport(report);
            continue;
        }
        // Fetched now, stored with its batch (whose transaction opens and ends in storeBatch):
        // no row stays locked across a cash-server request.
        Fetched f;
        f.entry = entry;
        f.report = report;
        try {
            f.order = m_cash.GetOrder(entry.visit, entry.orderIdent);
            // A missing or failed order is Skipped rather than Failed, so it is not recorded as
            // unstored.
            if (!f.order || f.order->failed) {
                f.report.action = CompareEntryReport::Action::Skipped;
                f.report.error = f.order ? f.order->errorText : QStringLiteral("no order");
                emitReport(f.report);
                continue;
            }
            if (const QString refused = RefusalReason(entry, f.order.get()); !refused.isEmpty()) {
                noteFailure(f.report, refused);
                emitReport(f.report);
                continue;
            }
            // The status-21 request goes out before the batch's transaction opens; m_deletionSent
            // remembers it, so StoreOrder does not send it again.
            if (entry.empty && !stored.deleted && stored.status != 5) {
                SendDeletedStatus(entry);
                f.report.deletedSent = true;
            }
        } catch (const StationError& e) {
            noteFailure(f.report, e.message());
            emitReport(f.report);
            continue;
        }
        batch.push_back(std::move(f));
        // A full batch is stored at once, so at most BatchSize fetched orders wait in memory.
        if (int(batch.size()) >= BatchSize)
            storeBatch(batch);
    }
    if (!batch.empty())
        storeBatch(batch);

    // Clients not stored whole in an earlier cycle.
    if (m_holders && !(m_stop && m_stop->load())) {
        // A copy, because clientStep inserts into and removes from m_pendingClients while the loop
        // runs.
        const QList<ClientTask> pending = m_pendingClients.values();
        for (const ClientTask& task : pending) {
            if (m_csFailedThisCycle)
                break;
            clientStep(task);
        }
    }
    // Passes the set of orders listed this cycle, including refused ones, to UnstoredOrders.
    m_unstored->retainListed(listed);
    // No transaction stays open across the pause between cycles.
    commitOpenTransaction();
    return seen;
}

void ComparisonWork::storeBatch(std::vector<Fetched>& batch)
{
    std::vector<Fetched> work;
    // Swapping leaves the caller's vector empty and reusable for the next batch.
    work.swap(batch);
    try {
        m_dm.EnsureConnected();
        if (m_dm.SQLConn.inTransaction())
            TryWorkTransaction(kCommit, m_dm.SQLConn);
        m_dm.SQLConn.startTransaction();
    } catch (const StationError& e) {
        // Without a connection or transaction, every order of the batch fails with the same error.
        m_dm.NoteFailure(e);
        for (Fetched& f : work) {
            noteFailure(f.report, e.message());
            emitReport(f.report);
        }
        return;
    }
    m_inBatch = true;
    int n = 0;
    for (Fetched& f : work) {
        // Savepoints are named E1, E2, and so on, one per order. A failing order is rolled back to
        // its own savepoint while the orders before it stay in the transaction.
        const QString savepoint = QStringLiteral("E%1").arg(++n);
        try {
            m_dm.SQLConn.execute(QStringLiteral("SAVEPOINT ") + savepoint);
            StoreOrder(*f.order, f.entry, f.report);
            m_dm.SQLConn.execute(QStringLiteral("RELEASE SAVEPOINT ") + savepoint + QStringLiteral(" ONLY"));
        } catch (const StationError& e) {
            try {
                m_dm.SQLConn.execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
            } catch (const StationError&) {
            }
            f.report.action = CompareEntryReport::Action::Failed;
            f.report.error = e.message();
            m_dm.NoteFailure(e);
            // A closed connection ends the batch. The orders not yet tried keep their report
            // action, but committed is false below, so each is failed with "the batch was not
            // committed".
            if (!m_dm.SQLConn.isOpen())
                break;
        }
    }
    m_inBatch = false;
    // Commits only a transaction that is still open; any failure marks every order of the batch as
    // failed below, even those stored without error.
    const bool committed = m_dm.SQLConn.isOpen() && m_dm.SQLConn.inTransaction()
        && TryWorkTransaction(kCommit, m_dm.SQLConn);
    for (Fetched& f : work) {
        if (f.report.action == CompareEntryReport::Action::Failed || !committed) {
            noteFailure(f.report, f.report.error.isEmpty() ? QStringLiteral("the batch was not committed") : f.report.error);
            // A failed order's columns are cleared, so the report lists no writes that were rolled
            // back.
            f.report.columns.clear();
            emitReport(f.report);
            continue;
        }
        noteAdjusted(f.report.orderId, f.report.adjusted);
        if (f.report.action == CompareEntryReport::Action::Stored || f.report.action == CompareEntryReport::Action::Unchanged)
            SyncClient(*f.order, f.entry, f.report);
        emitReport(f.report);
    }
}

void ComparisonWork::SendDeletedStatus(const TVX7OrderItem& entry)
{
    QString errorText;
    // Status 21 is the deletion request; errorText is not examined.
    m_cash.QSetStatus(21, entry.visit, entry.orderIdent, QByteArray(), QString(), errorText);
    m_deletionSent.insert(OrderIdentifierText(entry.visit, entry.orderIdent));
}

// Writes DELETED without the RowWriter's difference check and notes it in the report's columns.
void ComparisonWork::MarkOrderRowDeleted(QStringList& written)
{
    m_dm.OrdersCDS.setField(QStringLiteral("DELETED"), 1);
    written << QStringLiteral("DELETED");
}

// Writes STATUS unconditionally and notes it in the report's columns.
void ComparisonWork::SetOrderRowStatus(qint64 status, QStringList& written)
{
    m_dm.OrdersCDS.setField(QStringLiteral("STATUS"), status);
    written << QStringLiteral("STATUS");
}

// Loads the order's row by its identifier text, edits it or appends a new one, writes only the
// columns whose values differ, and applies the change guarded by kOrderGuard. A stored status 5
// makes the order Skipped with nothing written. Outside a batch it commits its own transaction;
// inside one, storeBatch commits.
void ComparisonWork::StoreOrder(const TVX7Order& order, const TVX7OrderItem& entry, CompareEntryReport& report)
{
    m_dm.EnsureConnected();
    Dataset& ds = m_dm.OrdersCDS;
    // Inside a batch the savepoint undoes a failed order; alone, its transaction is rolled back.
    CloseOnExit closer(ds, m_dm.SQLConn, !m_inBatch);
    const QString id = OrderIdentifierText(order.visit, order.orderIdent);
    ds.close();
    ds.setParams({ id });
    ds.open();
    if (!ds.isEmpty()) {
        if (wholeOrZero(ds.field(QStringLiteral("STATUS"))) == 5 && !ds.field(QStringLiteral("STATUS")).isNull()) {
            report.action = CompareEntryReport::Action::Skipped;
            report.error = QStringLiteral("status 5");
            return;
        }
        ds.edit();
    } else {
        ds.append();
        report.appended = true;
    }
    RowWriter w(ds, report.columns);
    if (w.current("ORDER_ID").isNull() || w.current("ORDER_ID").toString() != id)
        w.set("ORDER_ID", ComposeOrderID(order.visit, order.orderIdent));
    w.setIfDifferentInt("VX7VISIT", order.visit);
    w.setIfDifferentInt("VX7IDENT", order.orderIdent);
    if (!order.orderName.isEmpty())
        w.setIfDifferentText("ORDER_NUM", order.orderName, report.adjusted);
    else
        w.set("ORDER_NUM", id);
    w.setIfDifferentMoney("ORDER_SUMM", order.orderSum - order.discountSum);
    w.setIfDifferentMoney("SUMM_WCD", order.orderSum);
    w.setIfDifferentInt("RESTAURANT_ID", m_shared.inrestid);
    if (order.paid)
        w.setIfDifferentMoney("PAYED_SUMM", order.orderSum);
    const qint64 stored = wholeOrZero(w.current("STATUS"));
    // An accepted state is written when it differs or STATUS is null. A refused one leaves the
    // stored status unless it is below 1. Since stored 0 accepts every state, that branch is
    // reached only for a negative stored status, which becomes 1.
    if (AcceptDeliveryState(int(stored), entry.deliveryState)) {
        if (w.current("STATUS").isNull() || stored != entry.deliveryState)
            SetOrderRowStatus(entry.deliveryState, report.columns);
    } else if (stored < 1) {
        SetOrderRowStatus(1, report.columns);
    }
    if (entry.empty && wholeOrZero(w.current("DELETED")) == 0) {
        // Deletion is marked only while DELETED reads 0 and the cash server lists the order as
        // empty.
        const bool sent = m_deletionSent.contains(id);
        if (!sent && m_inBatch)
            // The row was not deleted when the cycle read it, yet status 21 was not sent: it
            // changed meanwhile; the next cycle sees it as it is.
            throw StationError(QStringLiteral("The order row %1 changed during the cycle").arg(id));
        if (!sent)
            SendDeletedStatus(entry);
        MarkOrderRowDeleted(report.columns);
        report.deletedSent = true;
    }
    w.setIfDifferentTime("APPLY_TIME", entry.createTime);
    w.setIfDifferentMoney("DISCOUNT", order.discountSum);
    if (!dt::isZero(order.readyTime) && !dt::isZero(order.remindTime)
        && order.readyTime > dt::zeroDate() && order.remindTime > dt::zeroDate())
        w.setIfDifferentTime("PRODUCTION_TIME",
            dt::fromDayNumber(dt::toDayNumber(order.readyTime) - dt::toDayNumber(order.remindTime)));
    else
        w.set("PRODUCTION_TIME", timeOfDayMinutes(order.cookMinutes));
    if (!dt::isZero(order.remindTime) && order.remindTime > dt::zeroDate())
        w.setIfDifferentTime("WORK_TIME", order.remindTime);
    if (!dt::isZero(order.deliveryTime) && order.deliveryTime > dt::zeroDate())
        w.setIfDifferentTime("WAIT_DELIVERY_TIME", order.deliveryTime);
    w.setIfDifferentTime("WAY_TIME", order.travelTime);
    const QDateTime sendExp
        = dt::fromDayNumber(dt::toDayNumber(order.deliveryTime) - dt::toDayNumber(order.travelTime));
    const QDateTime recent = QDateTime(m_shared.clock().today().addDays(-7), QTime(0, 0));
    // Only a time after midnight seven days before today is written; older or zero results leave
    // CALCSENDEXP as it is.
    if (sendExp > recent)
        w.setIfDifferentTime("CALCSENDEXP", sendExp);
    if (w.current("DELETED").isNull())
        w.set("DELETED", 0);
    w.setIfDifferentInt("GUEST_ID", entry.client);
    w.setIfDifferentInt("ADDRESS_ID", entry.address);
    w.setIfDifferentInt("ORDER_VERSION", entry.version);
    w.setIfDifferentInt("FVX7VISIT", entry.externalIdent);
    const QVariant otype = w.current("VX7OTYPE");
    qint64 n = 0;
    if (!isWhole(otype, n) || n != order.orderType) {
        w.set("VX7OTYPE", order.orderType);
        // DLV_TYPE is recomputed only when the order type changes, and IsTakeOutType is called
        // while CashServerLock is held.
        std::lock_guard<std::recursive_mutex> lock(m_shared.CashServerLock);
        w.setIfDifferentInt("DLV_TYPE", m_shared.IsTakeOutType(order.orderType) ? 1 : 0);
    }
    // The full answer goes with the row's other values, in the same update and commit.
    QString full;
    for (const QString& line : order.answerLines(m_cash.codePage()))
        full += line + QStringLiteral("\r\n");
    // Width 0 is passed for FULL_DATA; the fit only tells whether characters had to be replaced.
    const TextFit fullFit = FitText(full, 0, m_dm.SQLConn.codec());
    if (fullFit.changed())
        report.adjusted << TextFitNote(QStringLiteral("FULL_DATA"), 0, fullFit);
    if (ds.field(QStringLiteral("FULL_DATA")).toString() != fullFit.text || ds.field(QStringLiteral("FULL_DATA")).isNull())
        w.set("FULL_DATA", fullFit.text);
    ds.post();
    // The update is guarded by what was read: a row a dispatcher changed meanwhile (its status or
    // deletion) fails this order for this cycle; it is compared again in the next.
    ApplyChanges(ds, 0, report.appended ? QStringList() : QStringList(std::begin(kOrderGuard), std::end(kOrderGuard)));
    // Inside a batch the commit belongs to storeBatch, which can still roll back to this order's
    // savepoint.
    if (!m_inBatch)
        TryWorkTransaction(kCommit, m_dm.SQLConn);
    // An order with no noted column reports Unchanged, which sends no write to the database.
    report.action = report.columns.isEmpty() ? CompareEntryReport::Action::Unchanged
                                             : CompareEntryReport::Action::Stored;
}

void ComparisonWork::SyncClient(const TVX7Order& order, const TVX7OrderItem& entry, CompareEntryReport& report)
{
    // No client, no holder source, or a state outside isClientState means nothing to sync.
    if (entry.client == 0 || !m_holders || !isClientState(entry.deliveryState))
        return;
    ClientTask task;
    task.orderId = report.orderId;
    task.client = entry.client;
    task.address = entry.address;
    task.zone = order.zone;
    task.zoneName = order.zoneName;
    // The outcome text of clientStep becomes the report's client field.
    report.client = clientStep(task);
}

// Outcomes: "postponed", "CardSystem unavailable", "no holder", "unchanged", "stored" or "not
// whole: …". Unavailable and not-whole clients go to m_pendingClients for a later retry. After the
// first unavailable answer in a cycle, later tasks are postponed without a request.
QString ComparisonWork::clientStep(const ClientTask& task)
{
    if (m_csFailedThisCycle) {
        m_pendingClients.insert(task.client, task);
        return QStringLiteral("postponed");
    }
    QString outcome;
    try {
        outcome = syncClientTask(task);
    } catch (const CardSystemUnavailable& e) {
        m_csFailedThisCycle = true;
        m_pendingClients.insert(task.client, task);
        // m_csOutage outlives the cycle, so an outage is logged once when it starts and once when
        // a request first succeeds again.
        if (!m_csOutage) {
            m_csOutage = true;
            log(QString::fromUtf8(msg::LogCardSystemDown).arg(e.message()));
        }
        return QStringLiteral("CardSystem unavailable");
    } catch (const StationError& e) {
        m_dm.NoteFailure(e);
        outcome = QStringLiteral("not whole: ") + e.message();
    }
    if (m_csOutage) {
        m_csOutage = false;
        log(QString::fromUtf8(msg::LogCardSystemBack));
    }
    if (outcome.startsWith(QLatin1String("not whole"))) {
        const bool known = m_pendingClients.contains(task.client);
        m_pendingClients.insert(task.client, task);
        if (!known)
            log(QString::fromUtf8(msg::LogClientNotWhole).arg(task.client).arg(outcome.mid(11)));
    } else {
        m_pendingClients.remove(task.client);
        if (outcome == QLatin1String("no holder"))
            m_noHolder.insert(task.client);
    }
    return outcome;
}

// Compares the holder part of the CardSystem answer with the one stored in the client's FULL_DATA
// and writes the client, addresses, phones and e-mails only when they differ. Any open transaction
// is committed before the request, so no lock is held while waiting for the CardSystem.
QString ComparisonWork::syncClientTask(const ClientTask& task)
{
    m_dm.EnsureConnected();
    commitOpenTransaction();
    Dataset& client = m_dm.ClientCDS;
    CloseOnExit closeClient(client, m_dm.SQLConn);
    client.close();
    client.setCommandText(QStringLiteral("SELECT * FROM DLV_CLIENTS WHERE CLIENT_ID=") + QString::number(task.client));
    const QStringList answer = m_holders->GetHolderInfo(task.client);
    const QString text = answer.join(QStringLiteral("\r\n"));
    const QString open = QStringLiteral("<Holder>");
    const QString close = QStringLiteral("</Holder>");
    if (!text.contains(open) || !text.contains(close))
        return QStringLiteral("no holder");
    // Slices from "<Holder>" up to, but not including, "</Holder>"; it yields empty text when the
    // closing tag comes before the opening one.
    auto slice = [&](const QString& t) {
        const int from = t.indexOf(open);
        const int to = t.indexOf(close, from);
        return to < 0 ? QString() : t.mid(from, to - from);
    };
    const QString holder = slice(text);
    client.open();
    QString storedSlice;
    if (!client.isEmpty()) {
        const QString full = client.field(QStringLiteral("FULL_DATA")).toString();
        if (!full.contains(open) || !full.contains(close))
            return QStringLiteral("unchanged");
        storedSlice = slice(full);
    }
    // A client without a row has an empty stored slice, so any holder answer differs from it and
    // is stored.
    if (holder == storedSlice)
        return QStringLiteral("unchanged");
    Dataset& address = m_dm.AddressCDS;
    CloseOnExit closeAddress(address, m_dm.SQLConn);
    CloseOnExit closePhones(m_dm.PhonesCDS, m_dm.SQLConn);
    CloseOnExit closeEmails(m_dm.EmailsCDS, m_dm.SQLConn);
    address.close();
    address.setCommandText(QStringLiteral("Select * from DLV_ADDRESSES WHERE CLIENT_ID=") + QString::number(task.client));
    address.open();
    m_dm.EmailsCDS.close();
    m_dm.PhonesCDS.close();
    ContactTypeTable types;
    m_holders->LoadContactTypes(types, nullptr, false);
    // The holder, its addresses, phones and e-mails, and the client's FULL_DATA are written in one
    // transaction: stored whole, or not at all (and asked for again in a later cycle).
    commitOpenTransaction();
    m_dm.SQLConn.startTransaction();
    TAddrInfos addrs;
    m_holders->StoreHolder(answer, client, address, addrs, types, m_dm.PhonesCDS, m_dm.EmailsCDS);
    QStringList problems = m_holders->storeProblems();
    if (address.locate(QStringLiteral("ADDRESS_ID"), task.address)) {
        // The located address row's 1-based position is used as an index into addrs, which is
        // taken to be in the same order as the address rows.
        const int n = address.currentRow() + 1;
        if (n <= addrs.size()) {
            const TAddrInfo& a = addrs[n - 1];
            SyncStreet(a.streetName, a.townId, a.streetId);
            SyncTown(a.townName, a.countryId, a.townId);
            if (address.field(QStringLiteral("ZONE_ID")).isNull()
                || address.field(QStringLiteral("ZONE_ID")).toLongLong() != task.zone) {
                address.edit();
                address.setField(QStringLiteral("ZONE_ID"), task.zone);
                address.post();
            }
        }
    }
    SyncZone(task.zoneName, task.zone);
    QStringList adjusted;
    // Client and address are applied with maxErrors −1, and each error found is added to the
    // problems instead of being thrown.
    for (Dataset* ds : { &client, &address }) {
        if (!ds->isOpen() || !ds->hasPendingChanges())
            continue;
        adjusted << FitTextColumns(*ds);
        if (ds->apply({}, {}, -1) > 0)
            for (const Dataset::ApplyError& e : ds->lastErrors())
                problems << ds->tableName() + QStringLiteral(": ") + e.message;
    }
    noteAdjusted(task.orderId, adjusted);
    if (!problems.isEmpty()) {
        // Any problem rolls back the whole transaction, so the client is stored whole or not at
        // all.
        TryWorkTransaction(QStringLiteral("ROLLBACK"), m_dm.SQLConn);
        return QStringLiteral("not whole: ") + problems.join(QStringLiteral("; "));
    }
    if (!TryWorkTransaction(kCommit, m_dm.SQLConn))
        return QStringLiteral("not whole: the client's changes were not committed");
    return QStringLiteral("stored");
}

// Ends the connection's transaction and returns true only for a successful commit. With no
// transaction open, a read-only one is started first so there is one to end; if that fails, it
// returns false. Any verb other than COMMIT rolls back and returns false. A failing commit is
// retried up to CommitAttempts times, with CommitPauseMs between attempts, each failure logged;
// after the last one it rolls back and returns false.
bool ComparisonWork::TryWorkTransaction(const QString& verb, fb::Connection& connection)
{
    if (!connection.inTransaction()) {
        try {
            // Nothing was done in it: a read-only one, whose end writes nothing.
            connection.startReadOnlyTransaction();
        } catch (const StationError& e) {
            log(QStringLiteral("tryworktransaction error(StartTransation): ") + e.message());
            return false;
        }
    }
    if (verb.toUpper() != kCommit) {
        try {
            connection.rollback();
        } catch (const StationError&) {
        }
        return false;
    }
    for (int attempt = 1; attempt <= CommitAttempts; ++attempt) {
        try {
            connection.commit();
            return true;
        } catch (const StationError& e) {
            log(QStringLiteral("tryworktransaction error(commit): ") + e.message());
            if (attempt < CommitAttempts)
                pause(CommitPauseMs);
        }
    }
    try {
        connection.rollback();
    } catch (const StationError&) {
    }
    return false;
}

// Returns the first column of the first row, or a null QVariant when no row matches. The condition
// is appended to the SQL text as given. The read-only transaction is committed on success and on
// failure.
QVariant ComparisonWork::SelectFieldValue(const QString& table, const QString& column, const QString& condition)
{
    m_dm.EnsureConnected();
    QString sql = QStringLiteral("Select ") + column + QStringLiteral(" from ") + table;
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    QVariant value;
    try {
        // A read of its own: read-only, so its commit writes nothing.
        m_dm.SQLConn.startReadOnlyTransaction();
        fb::Statement st(m_dm.SQLConn, sql);
        st.execute();
        if (st.fetch())
            value = st.value(0);
        st.closeCursor();
    } catch (...) {
        TryWorkTransaction(kCommit, m_dm.SQLConn);
        throw;
    }
    TryWorkTransaction(kCommit, m_dm.SQLConn);
    return value;
}
