/*
 * Keeps a journal of order commands in DLV_ORDER_JOURNAL, so that a command cut off by a crash or
 * a lost connection can be found and reconciled. A command calls open to write a pending entry
 * that holds its planned requests and the order's forwarder data from CaptureUndo. It runs each
 * request through step, which records the outcome, and ends with close, or with release if it
 * stops without a final state. Ownership lives in ATTACHMENT_ID: updates touch only state-0
 * entries held by this station's old or current attachment, hold takes an entry back after a
 * reconnect, and claim lets a reconciler take over an entry whose holder is gone. When the table
 * is missing, entries keep id 0 and every write is skipped.
 */
#include "workflow/orderjournal.h"

#include "core/commandtext.h"
#include "core/messages.h"
#include "core/shared.h"
#include "db/schemaupgrade.h"
#include "db/firebird.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QUrl>

namespace {

using cmdtext::text;

// MESSAGE and the REQUESTS and UNDO_DATA texts are cut to these lengths with left() before they
// are written.
constexpr int kMessageLength = 1000;
constexpr int kListLength = 400;

// Percent-encoding stops a ';' or '=' inside an undo value from splitting the pairs. For example,
// "a;b" is stored as "a%3Bb", and decodePart turns it back into "a;b".
QString encodePart(const QString& v)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(v));
}

QString decodePart(const QString& v)
{
    return QUrl::fromPercentEncoding(v.toLatin1());
}

// A NULL becomes empty text, and timeValue turns that back into a typed null. Milliseconds are
// kept so that a restore writes back the same time.
QString timeText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toDateTime().toString(Qt::ISODateWithMs);
}

QVariant timeValue(const QString& t)
{
    if (t.isEmpty())
        return QVariant(QMetaType(QMetaType::QDateTime));
    return QDateTime::fromString(t, Qt::ISODateWithMs);
}

// Empty text is restored as a typed NULL rather than 0, so a missing forwarder or car id goes back
// to NULL.
QVariant intValue(const QString& t)
{
    if (t.isEmpty())
        return QVariant(QMetaType(QMetaType::LongLong));
    return t.toLongLong();
}

// Callers pass isNull when the stored text is the \x01 marker. This keeps a NULL name apart from
// an empty one, which empty text alone cannot do.
QVariant textValue(const QString& t, bool isNull)
{
    return isNull ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t);
}

// The column order must match the indexes readEntry uses (0 is JOURNAL_ID, 15 is ORDER_NUM). The
// LEFT JOIN leaves ORDER_NUM null when the order row no longer exists.
const char* const kColumns = "J.JOURNAL_ID, J.ORDER_ID, J.STATION, J.ATTACHMENT_ID, J.OPERATOR_ID, J.OPERATOR_NAME, "
                             "J.COMMAND, J.STATUS_BEFORE, J.STATUS_AFTER, J.CREATED, J.CLOSED, J.REQUESTS, J.UNDO_DATA, "
                             "J.STATE, J.MESSAGE, O.ORDER_NUM";

// The CHAR-like columns are trimmed but MESSAGE is not. closed stays unset while CLOSED is NULL,
// which means the entry is still open.
JournalEntry readEntry(const fb::Statement& st)
{
    JournalEntry e;
    e.id = st.value(0).toLongLong();
    e.orderId = st.value(1).toLongLong();
    e.station = st.value(2).toString().trimmed();
    e.attachment = st.value(3).toLongLong();
    e.operatorId = st.value(4).toLongLong();
    e.operatorName = st.value(5).toString().trimmed();
    e.command = st.value(6).toString().trimmed();
    e.statusBefore = st.value(7).toInt();
    e.statusAfter = st.value(8).toInt();
    e.created = st.value(9).toDateTime();
    if (!st.isNull(10))
        e.closed = st.value(10).toDateTime();
    e.requests = JournalEntry::parseRequests(st.value(11).toString());
    e.undo = JournalEntry::parseUndo(st.value(12).toString());
    e.state = JournalState(st.value(13).toInt());
    e.message = st.value(14).toString();
    e.orderNumber = st.value(15).toString().trimmed();
    return e;
}

std::vector<JournalEntry> readEntries(fb::Connection& c, const QString& where, const QVariantList& params)
{
    std::vector<JournalEntry> entries;
    // A database without the journal table returns an empty list instead of failing the query.
    if (!dsp::db::HasOrderJournal(c))
        return entries;
    fb::ReadScope scope(c);
    fb::Statement st(c, QStringLiteral("SELECT ") + QString::fromLatin1(kColumns)
            + QStringLiteral(" FROM DLV_ORDER_JOURNAL J LEFT JOIN DLV_ORDERS O ON O.ORDER_ID = J.ORDER_ID ") + where);
    st.execute(params);
    while (st.fetch())
        entries.push_back(readEntry(st));
    st.closeCursor();
    return entries;
}

} // namespace

QString JournalStateName(JournalState state)
{
    switch (state) {
    case JournalState::Pending:
        return QStringLiteral("pending");
    case JournalState::Done:
        return QStringLiteral("done");
    case JournalState::Reverted:
        return QStringLiteral("reverted");
    case JournalState::NeedsAttention:
        return QStringLiteral("needs attention");
    }
    return {};
}

QString JournalOutcomeName(JournalOutcome outcome)
{
    switch (outcome) {
    case JournalOutcome::Planned:
        return QStringLiteral("planned");
    case JournalOutcome::Done:
        return QStringLiteral("done");
    case JournalOutcome::Refused:
        return QStringLiteral("refused");
    case JournalOutcome::Unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

JournalOutcome OutcomeOfFailure(const StationError& error)
{
    // Only a failure to connect counts as Unknown, because the request may or may not have reached
    // the server. Every other error is Refused. The test compares message text, so it depends on
    // that text staying the same.
    return error.message() == text(msg::VX7CanNotConnect) ? JournalOutcome::Unknown : JournalOutcome::Refused;
}

// ---- JournalEntry --------------------------------------------------------------------------------

JournalOutcome JournalEntry::outcome(const QString& request) const
{
    // A request name that was never recorded reads as Planned.
    for (const JournalRequest& r : requests)
        if (r.name == request)
            return r.outcome;
    return JournalOutcome::Planned;
}

void JournalEntry::setOutcome(const QString& request, JournalOutcome o)
{
    for (JournalRequest& r : requests)
        if (r.name == request) {
            r.outcome = o;
            return;
        }
    // A request not listed at open is appended, so the list keeps the order in which requests were
    // first recorded.
    requests.push_back({ request, o });
}

QString JournalEntry::requestsText() const
{
    QStringList parts;
    for (const JournalRequest& r : requests)
        parts << r.name + QLatin1Char('=') + JournalOutcomeName(r.outcome);
    return parts.join(QLatin1Char(';'));
}

QString JournalEntry::undoText() const
{
    QStringList parts;
    for (auto it = undo.cbegin(); it != undo.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + encodePart(it.value());
    return parts.join(QLatin1Char(';'));
}

std::vector<JournalRequest> JournalEntry::parseRequests(const QString& t)
{
    std::vector<JournalRequest> out;
    // Empty parts are skipped. A missing or unrecognised outcome text, "planned" included, leaves
    // Planned. A part without '=' becomes a name on its own.
    for (const QString& part : t.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.section(QLatin1Char('='), 0, 0).trimmed();
        const QString o = part.section(QLatin1Char('='), 1).trimmed();
        JournalRequest r { name, JournalOutcome::Planned };
        for (JournalOutcome k : { JournalOutcome::Done, JournalOutcome::Refused, JournalOutcome::Unknown })
            if (o == JournalOutcomeName(k))
                r.outcome = k;
        out.push_back(r);
    }
    return out;
}

QMap<QString, QString> JournalEntry::parseUndo(const QString& t)
{
    QMap<QString, QString> out;
    for (const QString& part : t.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out.insert(part.section(QLatin1Char('='), 0, 0), decodePart(part.section(QLatin1Char('='), 1)));
    return out;
}

// ---- undo data -----------------------------------------------------------------------------------

QMap<QString, QString> CaptureUndo(fb::Connection& c, qint64 orderId)
{
    // A NULL id becomes empty text and a NULL name becomes the \x01 marker, so RestoreUndo can
    // tell NULL apart from empty.
    QMap<QString, QString> undo;
    fb::ReadScope scope(c);
    {
        fb::Statement st(c, QStringLiteral("SELECT EXPEDITOR_ID, EXPEDITOR_NAME, CAR_ID FROM DLV_ORDERS WHERE ORDER_ID = ?"));
        st.execute({ orderId });
        // If the order row is missing, no order keys are stored, and RestoreUndo then leaves
        // DLV_ORDERS untouched.
        if (st.fetch()) {
            undo.insert(QStringLiteral("EXPEDITOR_ID"), st.isNull(0) ? QString() : st.value(0).toString());
            undo.insert(QStringLiteral("EXPEDITOR_NAME"), st.isNull(1) ? QStringLiteral("\x01") : st.value(1).toString());
            undo.insert(QStringLiteral("CAR_ID"), st.isNull(2) ? QString() : st.value(2).toString());
        }
        st.closeCursor();
    }
    fb::Statement st(c, QStringLiteral("SELECT EXPEDITOR_ID, SEND_TIME, RETURN_TIME, EXPEDITOR_NAME "
                                       "FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"));
    st.execute({ orderId });
    if (st.fetch()) {
        // WORK records whether a work row existed. "0" makes RestoreUndo delete any row the
        // command created, and "1" makes it write the old values back.
        undo.insert(QStringLiteral("WORK"), QStringLiteral("1"));
        undo.insert(QStringLiteral("WORK_EXPEDITOR_ID"), st.isNull(0) ? QString() : st.value(0).toString());
        undo.insert(QStringLiteral("SEND_TIME"), timeText(st.value(1)));
        undo.insert(QStringLiteral("RETURN_TIME"), timeText(st.value(2)));
        undo.insert(QStringLiteral("WORK_NAME"), st.isNull(3) ? QStringLiteral("\x01") : st.value(3).toString());
    } else {
        undo.insert(QStringLiteral("WORK"), QStringLiteral("0"));
    }
    st.closeCursor();
    return undo;
}

void RestoreUndo(fb::Connection& c, qint64 orderId, const QMap<QString, QString>& undo)
{
    // An empty map means nothing was captured, so nothing is restored.
    if (undo.isEmpty())
        return;
    const QString null = QStringLiteral("\x01");
    if (undo.contains(QStringLiteral("EXPEDITOR_ID"))) {
        const QString name = undo.value(QStringLiteral("EXPEDITOR_NAME"));
        c.execute(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = ?, EXPEDITOR_NAME = ?, CAR_ID = ? WHERE ORDER_ID = ?"),
            { intValue(undo.value(QStringLiteral("EXPEDITOR_ID"))), textValue(name, name == null),
                intValue(undo.value(QStringLiteral("CAR_ID"))), orderId });
    }
    // When WORK is absent or has any value other than "0" or "1", the work row is left as it is.
    if (undo.value(QStringLiteral("WORK")) == QLatin1String("0")) {
        c.execute(QStringLiteral("DELETE FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { orderId });
    } else if (undo.value(QStringLiteral("WORK")) == QLatin1String("1")) {
        const QString name = undo.value(QStringLiteral("WORK_NAME"));
        c.execute(QStringLiteral("UPDATE DLV_EXPEDITORS_WORK SET EXPEDITOR_ID = ?, SEND_TIME = ?, RETURN_TIME = ?, "
                                 "EXPEDITOR_NAME = ? WHERE ORDER_ID = ?"),
            { intValue(undo.value(QStringLiteral("WORK_EXPEDITOR_ID"))), timeValue(undo.value(QStringLiteral("SEND_TIME"))),
                timeValue(undo.value(QStringLiteral("RETURN_TIME"))), textValue(name, name == null), orderId });
    }
}

// ---- OrderJournal --------------------------------------------------------------------------------

OrderJournal::OrderJournal(fb::Connection& connection, Shared& shared)
    : m_conn(connection)
    , m_shared(shared)
{
}

QString OrderJournal::StationName()
{
    // Host name plus process id, so two instances on one machine count as different holders.
    return QSysInfo::machineHostName() + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid());
}

bool OrderJournal::available()
{
    // A closed connection reports false without touching the cached answer.
    if (!m_conn.isOpen())
        return false;
    // Asked again on a new attachment (a reconnect, or an upgrade made meanwhile).
    const void* attachment = m_conn.attachment();
    // The answer is cached per attachment, so the catalogue is queried again only after a
    // reconnect.
    if (attachment != m_checkedAttachment) {
        m_available = dsp::db::HasOrderJournal(m_conn);
        m_checkedAttachment = attachment;
    }
    return m_available;
}

JournalEntry OrderJournal::open(qint64 orderId, const QString& command, int statusBefore, int statusAfter,
    const QStringList& requests, const QMap<QString, QString>& undo)
{
    // The entry is filled before the availability check, so callers without the journal still have
    // the requests and undo data in memory. Its id stays 0, so every later write skips it.
    JournalEntry e;
    e.orderId = orderId;
    e.command = command;
    e.statusBefore = statusBefore;
    e.statusAfter = statusAfter;
    for (const QString& r : requests)
        e.requests.push_back({ r, JournalOutcome::Planned });
    e.undo = undo;
    e.station = StationName();
    e.operatorId = m_shared.OperatorID;
    e.operatorName = m_shared.EmployeeName(m_shared.OperatorID);
    if (!available())
        return e;
    fb::Connection& c = m_conn;
    // When the caller has a transaction open, the insert joins it. Otherwise a transaction is
    // started and left open for the command to commit; open never commits.
    if (!c.inTransaction())
        c.startTransaction();
    {
        // The id, the attachment and the server time come from one round trip. The attachment is
        // what later marks the entry as this station's.
        fb::Statement st(c, QStringLiteral("SELECT GEN_ID(GEN_DLV_ORDER_JOURNAL_ID, 1), CURRENT_CONNECTION, "
                                           "CAST('NOW' AS TIMESTAMP) FROM RDB$DATABASE"));
        st.execute();
        st.fetch();
        e.id = st.value(0).toLongLong();
        e.attachment = st.value(1).toLongLong();
        e.created = st.value(2).toDateTime();
        st.closeCursor();
    }
    // The literal STATE 0 is the pending state that update and claim test for.
    c.execute(QStringLiteral("INSERT INTO DLV_ORDER_JOURNAL (JOURNAL_ID, ORDER_ID, STATION, ATTACHMENT_ID, OPERATOR_ID, "
                             "OPERATOR_NAME, COMMAND, STATUS_BEFORE, STATUS_AFTER, CREATED, REQUESTS, UNDO_DATA, STATE) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
        { e.id, orderId, e.station.left(100), e.attachment, e.operatorId, e.operatorName.left(50), command, statusBefore,
            statusAfter, e.created, e.requestsText().left(kListLength), e.undoText().left(kListLength) });
    return e;
}

void OrderJournal::update(JournalEntry& e, bool closing, bool commitNow)
{
    fb::Connection& c = m_conn;
    // own is true only when no transaction is open and commitNow is set; this call then starts and
    // commits its own transaction. Without commitNow, a transaction is started if needed and left
    // for the caller. An open transaction is joined and never committed here, even when commitNow
    // is set.
    const bool own = !c.inTransaction() && commitNow;
    if (!c.inTransaction() && !commitNow)
        c.startTransaction();
    if (own)
        c.startTransaction();
    qint64 rows = 0;
    // Closing stamps CLOSED with server time and keeps the holder. Any other update moves
    // ATTACHMENT_ID to the current connection, so after a reconnect the row follows the new
    // attachment.
    try {
        // Held by this station (its attachment of the open, or the one it has now after a
        // reconnect): another station that took the entry over keeps it.
        rows = c.execute(QStringLiteral("UPDATE DLV_ORDER_JOURNAL SET REQUESTS = ?, STATE = ?, MESSAGE = ?, "
                                        "CLOSED = IIF(? = 1, CAST('NOW' AS TIMESTAMP), NULL), "
                                        "ATTACHMENT_ID = IIF(? = 1, ATTACHMENT_ID, CURRENT_CONNECTION) "
                                        "WHERE JOURNAL_ID = ? AND STATE = 0 AND ATTACHMENT_ID IN (?, CURRENT_CONNECTION)"),
            { e.requestsText().left(kListLength), int(e.state), e.message.isEmpty() ? QVariant() : QVariant(e.message.left(kMessageLength)),
                closing ? 1 : 0, closing ? 1 : 0, e.id, e.attachment });
        if (own)
            c.commit();
    } catch (...) {
        // Only a transaction this call started is rolled back. A failed rollback is ignored so
        // that the original error propagates.
        if (own && c.inTransaction()) {
            try {
                c.rollback();
            } catch (const StationError&) {
            }
        }
        throw;
    }
    // Zero rows means the entry is no longer pending or another attachment holds it. The message
    // shows the order number, or the order id when the order row is gone, together with the
    // holding station.
    if (rows == 0) {
        const QVariant holder = c.selectValue(QStringLiteral("SELECT STATION FROM DLV_ORDER_JOURNAL WHERE JOURNAL_ID = ?"), { e.id });
        const QVariant number = c.selectValue(QStringLiteral("SELECT ORDER_NUM FROM DLV_ORDERS WHERE ORDER_ID = ?"), { e.orderId });
        e.id = 0; // no longer this station's
        throw JournalHeldElsewhere(text(msg::JournalHeldElsewhere)
                               .arg(number.isNull() ? QString::number(e.orderId) : number.toString().trimmed(),
                                   holder.toString().trimmed()));
    }
}

bool OrderJournal::claim(JournalEntry& e, qint64 gone, bool retry)
{
    // An entry without an id (journal unavailable, or taken elsewhere) cannot be claimed.
    if (e.id <= 0)
        return false;
    fb::Connection& c = m_conn;
    if (!c.inTransaction())
        c.startTransaction();
    qint64 rows = 0;
    try {
        // This takes a pending entry that has no holder or whose holder is the given gone
        // attachment. With retry it also takes a state-3 entry and returns it to pending. The
        // commit also ends any transaction the caller had open.
        rows = c.execute(QStringLiteral("UPDATE DLV_ORDER_JOURNAL SET ATTACHMENT_ID = CURRENT_CONNECTION, STATE = 0, "
                                        "STATION = ? WHERE JOURNAL_ID = ? AND ((STATE = 0 AND (ATTACHMENT_ID IS NULL OR "
                                        "ATTACHMENT_ID = ?)) OR (STATE = 3 AND ? = 1))"),
            { StationName().left(100), e.id, gone, retry ? 1 : 0 });
        // The new attachment is stored so that this station's later updates match the row's
        // holder.
        e.attachment = c.selectValue(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong();
        c.commit();
    } catch (const StationError& error) {
        if (c.inTransaction())
            c.rollback();
        // Another reconciler updated the entry at the same moment: it is theirs.
        if (fb::IsTransient(error))
            return false;
        throw;
    }
    // Zero rows means another station holds the entry or its state cannot be claimed.
    if (rows == 0)
        return false;
    e.state = JournalState::Pending;
    e.station = StationName();
    return true;
}

void OrderJournal::hold(JournalEntry& e)
{
    if (e.id <= 0)
        return;
    // The attachment that wrote the entry holds it (nobody takes over a live one): nothing to
    // write. A new one (a reconnect) takes it back, guarded.
    if (m_conn.selectValue(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong() == e.attachment)
        return;
    // This moves the holder to the current connection and commits. If another station claimed the
    // entry meanwhile, JournalHeldElsewhere is thrown.
    update(e, false, true);
}

void OrderJournal::record(JournalEntry& e, const QString& request, JournalOutcome outcome)
{
    e.setOutcome(request, outcome);
    // A request that went through is written with the entry's end (one commit the command
    // makes anyway); a refusal or a missing answer at once. After a crash the reconciler reads
    // the order itself: what the cash server has never rests on these marks.
    if (e.id <= 0 || outcome == JournalOutcome::Done)
        return;
    update(e, false, true);
}

void OrderJournal::step(JournalEntry& e, const QString& request, const std::function<void()>& send)
{
    try {
        // JournalHeldElsewhere is caught first so it is not recorded as a request failure. Other
        // StationErrors are recorded as Unknown or Refused and then rethrown. Any other exception
        // propagates without being recorded.
        send();
    } catch (const JournalHeldElsewhere&) {
        throw;
    } catch (const StationError& error) {
        try {
            record(e, request, OutcomeOfFailure(error));
        } catch (const StationError&) {
            // the request's own failure is what the command reports
        }
        throw;
    }
    // Done is kept in memory only; close writes it with the entry's end.
    record(e, request, JournalOutcome::Done);
}

void OrderJournal::close(JournalEntry& e, JournalState state, const QString& message, bool commitNow)
{
    // Without an id, the new state and message stay in memory only. If the write fails, the
    // previous state is put back so memory still matches the row.
    const JournalState was = e.state;
    e.state = state;
    e.message = message;
    if (e.id <= 0)
        return;
    try {
        update(e, true, commitNow);
    } catch (...) {
        e.state = was;
        throw;
    }
}

void OrderJournal::release(JournalEntry& e) noexcept
{
    // Clearing the holder lets a reconciler claim the entry while it is still pending, and the
    // latest outcomes and message are kept with it. Every error is swallowed to honour noexcept.
    if (e.id <= 0)
        return;
    try {
        fb::Connection& c = m_conn;
        // A command's transaction left open is its own to end.
        if (!c.isOpen() || c.inTransaction())
            return;
        c.startTransaction();
        c.execute(QStringLiteral("UPDATE DLV_ORDER_JOURNAL SET ATTACHMENT_ID = NULL, REQUESTS = ?, MESSAGE = ? "
                                 "WHERE JOURNAL_ID = ? AND STATE = 0 AND ATTACHMENT_ID IN (?, CURRENT_CONNECTION)"),
            { e.requestsText().left(kListLength), e.message.isEmpty() ? QVariant() : QVariant(e.message.left(kMessageLength)),
                e.id, e.attachment });
        c.commit();
        e.attachment = 0;
    } catch (...) {
        try {
            if (m_conn.isOpen() && m_conn.inTransaction())
                m_conn.rollback();
        } catch (...) {
            // the connection is gone: the reconciler finds the attachment gone as well
        }
    }
}

// ---- reading -------------------------------------------------------------------------------------

std::vector<JournalEntry> ReadJournal(fb::Connection& c, qint64 orderId)
{
    // All entries of one order, oldest first.
    return readEntries(c, QStringLiteral("WHERE J.ORDER_ID = ? ORDER BY J.JOURNAL_ID"), { orderId });
}

std::vector<JournalEntry> ReadEntriesNeedingAttention(fb::Connection& c)
{
    // Entries in state 3 only, newest first.
    return readEntries(c, QStringLiteral("WHERE J.STATE = 3 ORDER BY J.JOURNAL_ID DESC"), {});
}

int CountEntriesNeedingAttention(fb::Connection& c)
{
    // A missing journal table counts as zero entries.
    if (!dsp::db::HasOrderJournal(c))
        return 0;
    return c.selectValue(QStringLiteral("SELECT COUNT(*) FROM DLV_ORDER_JOURNAL WHERE STATE = 3")).toInt();
}
