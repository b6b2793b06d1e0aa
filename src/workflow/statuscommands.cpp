/*
 * Carries an order through its statuses: production ticket, Send (to 3), Made (to 4), archive (to
 * 5) and a free status change, each for the focused row, plus an automatic Send by order id. Each
 * command checks rights and the current status, claims the move in the database with a guarded
 * update, stores what goes with it, opens a journal entry and commits, all before the cash server
 * is asked. The cash requests then run as journal steps inside tellCash; on a StationError
 * reconcile asks the cash server what it holds and closes, reverts or flags the entry. failed()
 * rolls back and rethrows, so code after a catch that calls it runs only when nothing was thrown.
 */
#include "workflow/statuscommands.h"

#include "cashserver/vx7client.h"
#include "core/commandtext.h"
#include "core/datetime.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/ui.h"
#include "db/ccmarks.h"
#include "db/foresight.h"
#include "db/orderlist.h"
#include "db/tdm.h"
#include "db/waytime.h"
#include "workflow/cashfeedback.h"
#include "workflow/departures.h"
#include "workflow/printinvoice.h"
#include "workflow/sms.h"

#include <QTime>

namespace {

using cmdtext::idText;
using cmdtext::kCrLf;
using cmdtext::text;

// Column readers for a row map: a missing or null column gives 0 or an invalid date-time.
qint64 int64Of(const QVariantMap& row, const char* column)
{
    return row.value(QString::fromLatin1(column)).toLongLong();
}

int intOf(const QVariantMap& row, const char* column)
{
    return row.value(QString::fromLatin1(column)).toInt();
}

QDateTime timeOf(const QVariantMap& row, const char* column)
{
    return row.value(QString::fromLatin1(column)).toDateTime();
}

// A null value gives an invalid QDateTime, so callers can test isValid().
QDateTime toDateTime(const QVariant& v)
{
    return v.isNull() ? QDateTime() : v.toDateTime();
}

// The trimmed number used in the request names shown to the dispatcher.
QString numberOf(const QVariantMap& row)
{
    return row.value(QStringLiteral("ORDER_NUM")).toString().trimmed();
}

// What a command asks of the cash server, told in the feedback line (see cashfeedback.h).
void tellCash(Station& st, const QString& what, const std::function<void()>& requests)
{
    // The wrapper always reports success to TellCashRequest; a failing request reaches the caller
    // only as the exception it throws.
    TellCashRequest(st, what, [&] {
        requests();
        return true;
    });
}

} // namespace

void PrintInvoiceInCommand(Station& st, MainWindowVisibility* mainWindow, qint64 orderId)
{
    // Used when no main window is given, so PrintInvoice gets an object whose hide and show do
    // nothing.
    class NoMainWindow final : public MainWindowVisibility {
    public:
        void hideMainWindow() override { }
        void showMainWindow() override { }
    } none;
    // RefreshAllowed is put back on both the normal and the exception path, whatever PrintInvoice
    // leaves in it.
    const bool was = st.shared.RefreshAllowed;
    try {
        PrintInvoice(st, mainWindow ? *mainWindow : none).Run(orderId);
    } catch (...) {
        st.shared.RefreshAllowed = was;
        throw;
    }
    st.shared.RefreshAllowed = was;
}

// ---- SetOrderStatus ----------------------------------------------------------------------------

bool InvoiceDueOnMove(const Shared& s, int oldStatus, int newStatus)
{
    // With boAutoPrintInvoice and boPrnToStatus3 on, a move from 7 to 3 is due; a move from 1 to 3
    // never is, whatever the flags.
    return s.boAutoPrintInvoice
        && ((s.boPrnToStatus2 && oldStatus == 1 && newStatus == 2)
            || (s.boPrnToStatus3 && (oldStatus == 2 || oldStatus == 7) && newStatus == 3));
}

bool SetOrderStatus(Station& st, MainWindowVisibility* mainWindow, int oldStatus, int newStatus,
    qint64 orderId, bool printInvoice)
{
    TDM& dm = *st.dm;
    const Shared& s = st.shared;
    dm.RequireConnection();
    dm.Query.close();
    // AND STATUS = old makes the update a claim: if another station has already moved the order,
    // no row changes.
    dm.Query.setCommandText(QStringLiteral("UPDATE DLV_ORDERS SET STATUS = ") + QString::number(newStatus)
        + kCrLf + QStringLiteral("WHERE ORDER_ID = ") + idText(orderId) + QStringLiteral(" AND STATUS = ")
        + QString::number(oldStatus));
    const bool executed = dm.ExecuteWithRetry(dm.Query);
    // Read right after the execute, before the query is closed and reused.
    const qint64 changed = dm.LastRowsAffected();
    dm.Query.close();
    dm.RequireConnection();
    // A lock timeout names the order by its number, or by its id when the number cannot be read,
    // together with the configured timeout.
    if (!executed && dm.LastLockTimedOut()) {
        const QVariant number = dm.SelectValue(
            QStringLiteral("DLV_ORDERS"), QStringLiteral("ORDER_NUM"), QStringLiteral("ORDER_ID=") + idText(orderId));
        throw StationError(text(msg::OrderLockTimeout)
                               .arg(number.isNull() ? idText(orderId) : number.toString().trimmed())
                               .arg(s.inDBLockTimeout));
    }
    dm.Query.open(QStringLiteral("SELECT STATUS FROM DLV_ORDERS") + kCrLf
        + QStringLiteral("WHERE ORDER_ID = ") + idText(orderId));
    // Both conditions are needed: a status already equal to newStatus with no row changed (another
    // station made the same move) gives false.
    const bool done = changed > 0 && !dm.Query.isEmpty() && !dm.Query.field(QStringLiteral("STATUS")).isNull()
        && dm.Query.field(QStringLiteral("STATUS")).toInt() == newStatus;
    dm.Query.close();
    // The invoice goes with a move this station made, never with one another station made.
    if (done && printInvoice && InvoiceDueOnMove(s, oldStatus, newStatus))
        PrintInvoiceInCommand(st, mainWindow, orderId);
    return done;
}

// ---- the archive dialog's work -------------------------------------------------------------------

QString ArchiveEntryError(
    const QDate& date, const QString& timeText, const QDateTime& departure, QDateTime* result)
{
    const QString t = timeText.trimmed();
    // "9:05" and "9:05:30" are both accepted; "25:00" fails both formats and gives TimeEntryError.
    QTime time = QTime::fromString(t, QStringLiteral("h:mm"));
    if (!time.isValid())
        time = QTime::fromString(t, QStringLiteral("h:mm:ss"));
    if (!time.isValid() || !date.isValid())
        return text(msg::TimeEntryError);
    const QDateTime real(date, time);
    // A time equal to the departure is rejected too, since it must be strictly later.
    if (departure.isValid() && real <= departure)
        return text(msg::RealTimeNotAfterDeparture);
    // The result is written only when no error is returned.
    if (result)
        *result = real;
    return {};
}

bool RunToArchiveDialog(
    Station& st, ToArchiveDialog& dialog, const QVariantMap& order, const std::function<bool()>& confirmed)
{
    TDM& dm = *st.dm;
    const qint64 id = int64Of(order, "ORDER_ID");
    const QVariant wayTime = order.value(QStringLiteral("WAY_TIME"));
    const double sum = order.value(QStringLiteral("SUMM_WCD")).toDouble();

    dm.Query.close();
    // The departure of this order by the forwarder it currently has.
    dm.Query.open(QStringLiteral("SELECT SEND_TIME FROM DLV_EXPEDITORS_WORK") + kCrLf
        + QStringLiteral("WHERE ORDER_ID = ") + idText(id) + QStringLiteral(" AND") + kCrLf
        + QStringLiteral("      EXPEDITOR_ID = ") + idText(int64Of(order, "EXPEDITOR_ID")));
    ArchiveProposal proposal;
    proposal.subject = OrderSubjectLine(order);
    if (!dm.Query.isEmpty())
        proposal.departure = toDateTime(dm.Query.field(QStringLiteral("SEND_TIME")));
    dm.Query.close();
    // Without a departure, proposed stays at its default; with a departure but no WAY_TIME, the
    // proposal is the departure itself.
    if (proposal.departure.isValid())
        proposal.proposed = wayTime.isNull()
            ? proposal.departure
            : dt::addDuration(proposal.departure, dt::toDayNumber(wayTime.toDateTime()));
    // What the window warns about on OK: a delivery after the forwarder came back, or later
    // than now.
    proposal.returned = toDateTime(dm.SelectValue(
        QStringLiteral("DLV_EXPEDITORS_WORK"), QStringLiteral("RETURN_TIME"), QStringLiteral("ORDER_ID=") + idText(id)));
    proposal.now = st.clock.now();

    const std::optional<ArchiveEntry> entry = dialog.ShowToArchive(proposal);
    // A cancelled dialog or a failed confirmation returns before anything is written.
    if (!entry || (confirmed && !confirmed()))
        return false;

    // A transaction already open is joined rather than started again.
    if (!dm.connMain.inTransaction())
        dm.connMain.startTransaction();
    // The sum is written with two decimals, e.g. 1234.5 becomes 1234.50.
    dm.Query.setCommandText(QStringLiteral("UPDATE DLV_ORDERS") + kCrLf + QStringLiteral("SET PAYED_SUMM = ")
        + QString::number(sum, 'f', 2) + QStringLiteral(" ,") + kCrLf
        + QStringLiteral("    REAL_DELIVERY_TIME = ") + SQLDateTime(entry->realDeliveryTime)
        + QStringLiteral(" ,") + kCrLf + QStringLiteral("    USE_IN_CALCULATIONS = ")
        + QString::number(entry->useInStats ? 1 : 0) + kCrLf + QStringLiteral("WHERE ORDER_ID = ")
        + idText(id));
    const bool written = dm.ExecuteWithRetry(dm.Query);
    dm.Query.close();
    // A failed write rolls the transaction back and the dialog's values are lost.
    if (!written) {
        dm.FinishTransaction(false);
        return false;
    }
    // 51 attempts 100 ms apart, rolled back when the transaction is still open after them.
    if (!dm.FinishTransaction(true))
        return false;
    // The statistics are updated only after the commit succeeded, and only for a delivery the
    // dispatcher marked for them.
    if (entry->useInStats) {
        UpdateWayTimeAverage(dm, id);
        // The travel-time model learns the delivery too; a failed read only leaves it unlearned.
        if (st.foresight) {
            try {
                st.foresight->Learn(dm.connMain, id);
            } catch (const StationError&) {
            }
        }
    }
    return true;
}

// ---- the commands ------------------------------------------------------------------------------

StatusCommands::StatusCommands(Station& station, TOrderList& list, StatusWindows windows)
    : m_station(station)
    , m_list(list)
    , m_windows(windows)
{
}

OrderJournal& StatusCommands::journal()
{
    // The journal is bound to one TDM's connection, so it is rebuilt when the station's dm pointer
    // changes.
    if (!m_journal || m_journalDm != m_station.dm) {
        m_journal = std::make_unique<OrderJournal>(m_station.dm->connMain, m_station.shared);
        m_journalDm = m_station.dm;
    }
    return *m_journal;
}

void StatusCommands::refresh()
{
    m_list.RefreshOrderList();
}

void StatusCommands::commit()
{
    // FinishTransaction rolls back after its own attempts; a second call then commits an empty
    // transaction, so a failed first call is what tells: the move is lost and the dispatcher is
    // told (the cash server already has the new status).
    if (!m_station.dm->FinishTransaction(true)) {
        m_station.dm->FinishTransaction(true);
        throw StationError(text(msg::StatusNotCommitted));
    }
}

void StatusCommands::refreshThenCommit()
{
    // The status update is committed also when the refresh before it fails.
    try {
        refresh();
    } catch (...) {
        commit();
        throw;
    }
    commit();
}

void StatusCommands::rollback()
{
    m_station.dm->FinishTransaction(false);
}

// Must be called from inside a catch block, since the bare throw rethrows the exception being
// handled. Exceptions other than StationError pass unchanged after the rollback; a StationError
// the link counts as a lost connection is replaced by DbConnectionDown.
void StatusCommands::failed()
{
    rollback();
    try {
        throw;
    } catch (const StationError& e) {
        if (m_station.dm->link.NoteFailure(e))
            throw StationError(text(msg::DbConnectionDown));
        throw;
    }
}

bool StatusCommands::claim(int oldStatus, int newStatus, qint64 id, bool tell)
{
    // The invoice of the move is printed by the command, where the move was told before.
    if (SetOrderStatus(m_station, m_windows.mainWindow, oldStatus, newStatus, id, false))
        return true;
    // A lost claim undoes whatever the transaction holds so far; AutoSendOrder passes tell as
    // false so no dialog appears.
    rollback();
    if (tell)
        m_station.ui.error(text(msg::OrderChangedElsewhere));
    return false;
}

void StatusCommands::reconcile(int oldStatus, int newStatus, const QVariantMap& order, qint32 visit,
    qint32 ident, const StationError& failure, const std::function<void()>& undo, JournalEntry* entry)
{
    Station& st = m_station;
    const QString number = order.value(QStringLiteral("ORDER_NUM")).toString().trimmed();
    const QString reason = failure.message().simplified();
    // The entry ends with what was found; the journal's own failure never hides the command's.
    const auto closeEntry = [&](JournalState state, const QString& message) {
        if (!entry)
            return;
        try {
            journal().close(*entry, state, message);
        } catch (const StationError& e) {
            st.shared.WriteLog(e.message());
        }
    };
    int held = 0;
    try {
        // The order is read back from the cash server to learn which status it actually holds.
        held = st.cash->GetOrder(visit, ident)->deliveryState;
    } catch (const StationError& e) {
        // No answer: nobody knows what the cash server holds. An answer refusing the order (it
        // does not know it): it holds no new status, so the database goes back.
        if (e.message() == text(msg::VX7CanNotConnect)) {
            const QString message = text(msg::CashStatusUnknown).arg(number, reason).arg(newStatus);
            if (entry)
                entry->message = message;   // left pending for the reconciler
            throw StationError(message);
        }
        held = oldStatus;
    }
    if (held == newStatus) {
        // Taken although the answer was lost: both sides agree.
        const QString message = text(msg::LogCashStatusTakenLate).arg(newStatus).arg(number, reason);
        st.shared.WriteLog(message);
        closeEntry(JournalState::Done, message);
        return;
    }
    // Not taken: the database follows the cash server (guarded: only this command's move).
    if (held == oldStatus && putBack(oldStatus, newStatus, int64Of(order, "ORDER_ID"), undo)) {
        const QString message = text(msg::CashStatusReverted).arg(newStatus).arg(number, reason).arg(oldStatus);
        closeEntry(JournalState::Reverted, message);
        throw StationError(message);
    }
    // Every path but agreement ends in an exception, so the caller's failed() rolls back.
    const QString message = text(msg::CashStatusDiffers).arg(newStatus).arg(number, reason).arg(newStatus).arg(held);
    closeEntry(JournalState::NeedsAttention, message);
    throw StationError(message);
}

bool StatusCommands::putBack(int oldStatus, int newStatus, qint64 id, const std::function<void()>& undo)
{
    // The reverse move is guarded too: it applies only while the order still has newStatus.
    if (!SetOrderStatus(m_station, nullptr, newStatus, oldStatus, id)) {
        rollback();
        return false;
    }
    // The undo runs in the same transaction as the reverse move, so both are committed together.
    if (undo)
        undo();
    commit();
    return true;
}

void StatusCommands::refreshPresence()
{
    RefreshPresence(m_station, m_windows.forwarders.presence);
}

void StatusCommands::OrderProduceSIClick()
{
    Station& st = m_station;
    st.dm->RequireConnection();
    const QVariantMap order = m_list.CurrentRow();
    const qint64 id = int64Of(order, "ORDER_ID");
    if (id <= 0)
        return;
    // A locked order is skipped without a message.
    if (st.dm->IsOrderLocked(id))
        return;
    if (!st.shared.HasStatusRight()) {
        st.ui.error(text(msg::NoStatusRight));
        return;
    }
    // The kitchen ticket is journaled: after a crash the reconciler tells from the order
    // whether it was printed, and never prints it again.
    const QString print = QStringLiteral("QServPrint");
    JournalEntry entry;
    try {
        const int status = intOf(order, "STATUS");
        // Old and new status are the same, since the ticket does not move the order; the entry is
        // committed before the print is asked.
        entry = journal().open(id, JournalCommand::Production, status, status, { print });
        commit();
    } catch (...) {
        failed();
    }
    JournalScope scope(journal(), entry);
    journal().hold(entry);
    try {
        TellCashRequest(st,
            OrderRequestName(msg::ProductionRequest, order.value(QStringLiteral("ORDER_NUM")).toString()),
            [&] {
                bool sent = false;
                // The step's result becomes the request's result for TellCashRequest.
                journal().step(entry, print, [&] { sent = st.cash->QServPrint(intOf(order, "VX7VISIT"), intOf(order, "VX7IDENT")); });
                return sent;
            });
        journal().close(entry, JournalState::Done);
    } catch (const StationError& e) {
        // Refused: nothing was printed. No answer: left to the reconciler.
        if (OutcomeOfFailure(e) == JournalOutcome::Refused)
            journal().close(entry, JournalState::Reverted, e.message());
        else
            entry.message = e.message();
        throw;
    }
    // The list is re-read only when refreshes are allowed at this point.
    if (st.shared.RefreshAllowed)
        refresh();
}

void StatusCommands::OrderSendSIClick()
{
    Station& st = m_station;
    Shared& s = st.shared;
    st.dm->RequireConnection();
    const QVariantMap order = m_list.CurrentRow();
    const qint64 id = int64Of(order, "ORDER_ID");
    if (id <= 0 || st.dm->IsOrderLocked(id))
        return;
    RefreshGuard guard(s);
    if (!s.HasStatusRight()) {
        st.ui.error(text(msg::NoStatusRight));
        return;
    }
    if (s.boFiskSendExp && !s.HasPaymentRight()) {
        st.ui.error(text(msg::NoPaymentRight));
        return;
    }
    const int status = intOf(order, "STATUS");
    // Only orders in status 2 or 7 can be sent.
    if (status != 2 && status != 7)
        return;

    qint64 forwarder = int64Of(order, "EXPEDITOR_ID");
    // A forwarder set beforehand keeps the car stored with him.
    const QVariant storedCar = order.value(QStringLiteral("CAR_ID"));
    // A null CAR_ID becomes -1, the value a choice without a car also has.
    qint32 car = storedCar.isNull() ? -1 : storedCar.toInt();
    if (forwarder <= 0) {
        // Without a person dialog there is no way to choose, so the Send stops.
        if (!m_windows.forwarders.person)
            return;
        const std::optional<PersonChoice> choice
            = ChooseForwarder(st, *m_windows.forwarders.person, OrderSubjectLine(order), s.boUse_CarList);
        // The choice read every restaurant's staff: the station's own again, chosen or not.
        st.cash->ReadEmployees(s.inrestid, s.Employees);
        // ... with its forwarders marked again: the presence panel lists them after the Send.
        MarkForwarderRoles(s);
        // OK on the empty row chooses nobody: nothing to send the order with.
        if (!choice || choice->employeeId == 0)
            return;
        if (s.boUse_CarList && choice->carId < 0) {
            st.ui.error(text(msg::NoCarSpecified));
            return;
        }
        forwarder = choice->employeeId;
        car = choice->carId;
    }
    const qint32 visit = intOf(order, "VX7VISIT");
    const qint32 ident = intOf(order, "VX7IDENT");
    const QString pay = QStringLiteral("QPayAndBill");
    const QString setForwarder = QStringLiteral("QSetForwarder");
    const QString setStatus = QStringLiteral("QSetStatus");
    QMap<QString, QString> undo;
    JournalEntry entry;
    try {
        // Without a departure window the result is nullopt and the command rolls back and returns.
        const std::optional<QDateTime> departure = m_windows.forwarders.departure
            ? AskDepartureTime(st, *m_windows.forwarders.departure, DepartureMode::Departure,
                  text(msg::LessThanReceiving), timeOf(order, "APPLY_TIME"),
                  OrderSubjectLine(order, s.EmployeeName(forwarder)))
            : std::nullopt;
        if (!departure) {
            rollback();
            return;
        }
        // The order as the dispatcher saw it, or nothing: the move to 3 and the departure are
        // committed together before the cash server is asked.
        if (!claim(status, 3, id))
            return;
        // What the Send changes beside the status, to take back when it does not go through.
        undo = CaptureUndo(st.dm->connMain, id);
        // The claim is not committed yet, so a departure that cannot be stored is rolled back
        // together with it by failed().
        if (!StoreExpWork(st, DepartureWork(st, DepartureMode::Departure, *departure, car, forwarder, id), false))
            throw StationError(text(msg::DepartureNotStored));
        entry = journal().open(id, JournalCommand::Send, status, 3, { pay, setForwarder, setStatus }, undo);
        commit();
    } catch (...) {
        failed();
    }
    JournalScope scope(journal(), entry);
    // Restores the columns captured before the Send, used when the move is taken back.
    const auto takeBack = [&] { RestoreUndo(st.dm->connMain, id, undo); };
    try {
        try {
            // The SMS goes before any cash request; a StationError from it, such as a missing
            // template, takes the order back.
            SendExpSMS(st, order.value(QStringLiteral("ORDER_NUM")).toString(), ForwarderPhone(st, forwarder),
                timeOf(order, "WAIT_DELIVERY_TIME"), timeOf(order, "APPLY_TIME"));
        } catch (const StationError& e) {
            // Nothing was asked of the cash server yet: the order goes back to where it was.
            putBack(status, 3, id, takeBack);
            journal().close(entry, JournalState::Reverted, e.message());
            throw;
        }
        journal().hold(entry);
        // A Send retried after a failure past the payment must not bill the order twice.
        try {
            tellCash(st, OrderRequestName(msg::SendRequest, numberOf(order)), [&] {
                // A paid order records the payment step as done without asking for it again.
                if (!st.cash->GetOrder(visit, ident)->paid)
                    journal().step(entry, pay, [&] { st.cash->QPayAndBill(visit, ident, s.OperatorID, !s.boFiskSendExp); });
                else
                    journal().record(entry, pay, JournalOutcome::Done);
                journal().step(entry, setForwarder, [&] { st.cash->QSetForwarder(qint32(forwarder), visit, ident); });
                // The invoice is printed between the forwarder request and the status request,
                // only when the move is due one.
                if (InvoiceDueOnMove(s, status, 3))
                    PrintInvoiceInCommand(st, m_windows.mainWindow, id);
                QString error;
                journal().step(entry, setStatus, [&] { st.cash->QSetStatus(3, visit, ident, {}, s.VXServerAddress, error); });
                // Committed with the command's last commit below.
            });
            journal().close(entry, JournalState::Done, {}, false);
        } catch (const JournalHeldElsewhere&) {
            throw;
        } catch (const StationError& e) {
            // A JournalHeldElsewhere passes through here untouched and reaches the outer catch,
            // which rolls back and rethrows.
            reconcile(status, 3, order, visit, ident, e, takeBack, &entry);
        }
    } catch (...) {
        failed();
    }
    // The list is refreshed before the commit; the centre mark and a second refresh follow once
    // RefreshAllowed is back on.
    refreshThenCommit();
    MarkOrderForCentre(s, *st.dm, intOf(order, "RESTAURANT_ID"), id);
    s.RefreshAllowed = true;
    refresh();
    refreshPresence();
}

void StatusCommands::OrderDoneSIClick()
{
    Station& st = m_station;
    Shared& s = st.shared;
    st.dm->RequireConnection();
    RefreshGuard guard(s);
    const QVariantMap order = m_list.CurrentRow();
    const qint64 id = int64Of(order, "ORDER_ID");
    if (id <= 0 || intOf(order, "STATUS") != 3)
        return;
    if (!s.HasStatusRight()) {
        st.ui.error(text(msg::NoStatusRight));
        return;
    }
    const qint64 forwarder = int64Of(order, "EXPEDITOR_ID");
    // A null CAR_ID gives -1, as in the Send.
    const qint32 car = order.value(QStringLiteral("CAR_ID")).isNull() ? -1 : intOf(order, "CAR_ID");
    const QString where = QStringLiteral("ORDER_ID=") + idText(id);
    const OrderIdParts parts = SplitOrderID(id);
    QVariant returnBefore;
    bool moved = false;
    const QString setStatus = QStringLiteral("QSetStatus");
    JournalEntry entry;
    try {
        const std::optional<QDateTime> back = m_windows.forwarders.departure
            ? AskDepartureTime(st, *m_windows.forwarders.departure, DepartureMode::Return,
                  text(msg::LessThanDelivery), timeOf(order, "ESEND_TIME"), OrderSubjectLine(order))
            : std::nullopt;
        // The return time and the move to 4 succeed or fail together, and are committed before
        // the cash server is asked.
        if (back && claim(3, 4, id)) {
            // The earlier RETURN_TIME, possibly null, is read before StoreExpWork so the undo
            // below can write it back.
            returnBefore = st.dm->SelectValue(QStringLiteral("DLV_EXPEDITORS_WORK"), QStringLiteral("RETURN_TIME"), where);
            const QMap<QString, QString> undo = CaptureUndo(st.dm->connMain, id);
            if (!StoreExpWork(st, DepartureWork(st, DepartureMode::Return, *back, car, forwarder, id), false))
                throw StationError(text(msg::DepartureNotStored));
            entry = journal().open(id, JournalCommand::Made, 3, 4, { setStatus }, undo);
            commit();
            moved = true;
        } else if (!back) {
            rollback();
        }
    } catch (...) {
        failed();
    }
    JournalScope scope(journal(), entry);
    if (moved) {
        try {
            journal().hold(entry);
            TDLVBlock block;
            // The times are read from the database as just stored, for the block sent with status
            // 4.
            const QVariant send = st.dm->SelectValue(
                QStringLiteral("DLV_EXPEDITORS_WORK"), QStringLiteral("SEND_TIME"), where);
            const QVariant back = st.dm->SelectValue(
                QStringLiteral("DLV_EXPEDITORS_WORK"), QStringLiteral("RETURN_TIME"), where);
            if (!send.isNull())
                block.forwarderSendTime = send.toDateTime();
            if (!back.isNull())
                block.forwarderReturnTime = back.toDateTime();
            try {
                tellCash(st, OrderRequestName(msg::MadeRequest, numberOf(order)), [&] {
                    QString error;
                    journal().step(entry, setStatus, [&] {
                        st.cash->QSetStatus(
                            4, parts.visit, parts.ident, st.cash->BuildDLVBlock(block), s.VXServerAddress, error);
                    });
                });
                journal().close(entry, JournalState::Done, {}, false); // committed below
            } catch (const JournalHeldElsewhere&) {
                throw;
            } catch (const StationError& e) {
                // The undo writes the earlier return time back as a parameter, null included; a
                // failed write throws DepartureNotStored.
                reconcile(3, 4, order, parts.visit, parts.ident, e, [&] {
                    st.dm->Query.close();
                    st.dm->Query.setCommandText(QStringLiteral("UPDATE DLV_EXPEDITORS_WORK SET RETURN_TIME = ?")
                        + kCrLf + QStringLiteral("WHERE ORDER_ID = ") + idText(id));
                    st.dm->Query.setParams({ returnBefore });
                    const bool undone = st.dm->ExecuteWithRetry(st.dm->Query);
                    st.dm->Query.setParams({});
                    st.dm->Query.close();
                    if (!undone)
                        throw StationError(text(msg::DepartureNotStored));
                }, &entry);
            }
            MarkOrderForCentre(s, *st.dm, intOf(order, "RESTAURANT_ID"), id);
            // The centre mark is committed together with the journal entry's close.
            commit();
        } catch (...) {
            failed();
        }
    }
    // The list and presence panel are refreshed even when the move did not happen.
    s.RefreshAllowed = true;
    refresh();
    refreshPresence();
}

void StatusCommands::OrderToArchiveSIClick()
{
    Station& st = m_station;
    Shared& s = st.shared;
    st.dm->RequireConnection();
    RefreshGuard guard(s);
    if (!s.HasStatusRight()) {
        st.ui.error(text(msg::NoStatusRight));
        return;
    }
    const QVariantMap order = m_list.CurrentRow();
    const qint64 id = int64Of(order, "ORDER_ID");
    const QVariant forwarder = order.value(QStringLiteral("EXPEDITOR_ID"));
    // The forwarder must be a known employee of the station, not only set in the row.
    if (forwarder.isNull() || !s.FindEmployee(forwarder.toLongLong())) {
        st.ui.error(text(msg::ForwarderNotSpecified));
        return;
    }
    if (intOf(order, "STATUS") != 4 || !m_windows.toArchive)
        return;
    // Confirmed: the status is read again before the archive values are stored.
    const auto stillSeen = [&] {
        const QVariant now = st.dm->SelectValue(
            QStringLiteral("DLV_ORDERS"), QStringLiteral("STATUS"), QStringLiteral("ORDER_ID=") + idText(id));
        if (!now.isNull() && now.toInt() == 4)
            return true;
        st.ui.error(text(msg::OrderChangedElsewhere));
        return false;
    };
    if (!RunToArchiveDialog(st, *m_windows.toArchive, order, stillSeen))
        return;
    const qint32 visit = intOf(order, "VX7VISIT");
    const qint32 ident = intOf(order, "VX7IDENT");
    TDLVBlock block;
    bool paid = false;
    const QString pay = QStringLiteral("QPayAndBill");
    const QString setStatus = QStringLiteral("QSetStatus");
    JournalEntry entry;
    try {
        // The paid flag comes from the cash server; the real delivery time is the one the dialog
        // just stored.
        paid = st.cash->GetOrder(visit, ident)->paid;
        const QVariant real = st.dm->SelectValue(QStringLiteral("DLV_ORDERS"),
            QStringLiteral("REAL_DELIVERY_TIME"), QStringLiteral("ORDER_ID=") + idText(id));
        if (!real.isNull())
            block.realDeliveryTime = real.toDateTime();
        // The payment right is needed only when the order still has to be paid.
        if (!paid && !s.HasPaymentRight()) {
            st.ui.error(text(msg::NoPaymentRight));
            return;
        }
        // The move to 5 is this station's before the order is paid and told.
        if (!claim(4, 5, id))
            return;
        // A paid order's entry lists the status request alone.
        entry = journal().open(id, JournalCommand::ToArchive, 4, 5,
            paid ? QStringList { setStatus } : QStringList { pay, setStatus });
        commit();
    } catch (...) {
        failed();
    }
    JournalScope scope(journal(), entry);
    try {
        journal().hold(entry);
        try {
            tellCash(st, OrderRequestName(msg::ArchiveRequest, numberOf(order)), [&] {
                if (!paid)
                    journal().step(entry, pay, [&] { st.cash->QPayAndBill(visit, ident, s.OperatorID, false); });
                QString error;
                journal().step(entry, setStatus,
                    [&] { st.cash->QSetStatus(5, visit, ident, st.cash->BuildDLVBlock(block), s.VXServerAddress, error); });
            });
            journal().close(entry, JournalState::Done);
        } catch (const JournalHeldElsewhere&) {
            throw;
        } catch (const StationError& e) {
            reconcile(4, 5, order, visit, ident, e, {}, &entry);
        }
    } catch (...) {
        failed();
    }
    MarkOrderForCentre(s, *st.dm, intOf(order, "RESTAURANT_ID"), id);
    s.RefreshAllowed = true;
    refresh();
}

void StatusCommands::ChangeBSItemClick()
{
    Station& st = m_station;
    Shared& s = st.shared;
    st.dm->RequireConnection();
    RefreshGuard guard(s);
    if (!s.HasStatusRight()) {
        st.ui.error(text(msg::NoStatusRight));
        return;
    }
    const QVariantMap order = m_list.CurrentRow();
    const qint64 id = int64Of(order, "ORDER_ID");
    const int status = intOf(order, "STATUS");
    // Only orders in status 6 or -1 can be changed here.
    if (id <= 0 || (status != 6 && status != -1) || !m_windows.changeStatus)
        return;
    // The entry of the current status is preselected (none for -1).
    const int preselected = status >= 1 && status <= s.StatusNames.size() ? status - 1 : -1;
    const std::optional<int> position = m_windows.changeStatus->ChooseStatus(s.StatusNames, preselected, OrderSubjectLine(order));
    if (!position)
        return;
    // Positions start at 0 while statuses start at 1; choosing the current status does nothing.
    const int chosen = *position + 1;
    if (chosen == status)
        return;
    const OrderIdParts parts = SplitOrderID(id);
    const QString setStatus = QStringLiteral("QSetStatus");
    JournalEntry entry;
    JournalScope scope(journal(), entry);
    try {
        if (!claim(status, chosen, id))
            return;
        entry = journal().open(id, JournalCommand::ChangeStatus, status, chosen, { setStatus });
        commit();
        journal().hold(entry);
        try {
            tellCash(st, OrderRequestName(msg::ChangeStatusRequest, numberOf(order)).arg(chosen), [&] {
                QString error;
                journal().step(entry, setStatus,
                    [&] { st.cash->QSetStatus(chosen, parts.visit, parts.ident, {}, s.VXServerAddress, error); });
            });
            journal().close(entry, JournalState::Done);
        } catch (const JournalHeldElsewhere&) {
            throw;
        } catch (const StationError& e) {
            reconcile(status, chosen, order, parts.visit, parts.ident, e, {}, &entry);
        }
    } catch (...) {
        failed();
    }
    refresh();
}

bool StatusCommands::AutoSendOrder(qint64 orderId)
{
    Station& st = m_station;
    Shared& s = st.shared;
    TDM& dm = *st.dm;
    dm.RequireConnection();
    if (dm.IsOrderLocked(orderId))
        return false;
    // The order is read fresh from the database by id with a named parameter, not from the list
    // row.
    Dataset row(&dm.connMain, Dataset::Kind::Query);
    const fb::NamedSql sql
        = fb::ParseNamedParameters(QStringLiteral("Select * From DLV_Orders where Order_ID =:FParam"));
    row.open(sql.sql, fb::BindNamed(sql.names, { { QStringLiteral("FParam"), orderId } }));
    if (row.isEmpty())
        return false;
    const int status = row.field(QStringLiteral("STATUS")).toInt();
    // As in the manual Send, only status 2 or 7 is sent.
    if (status != 2 && status != 7)
        return false;
    const qint64 forwarder = row.field(QStringLiteral("EXPEDITOR_ID")).toLongLong();
    const qint32 visit = row.field(QStringLiteral("VX7VISIT")).toInt();
    const qint32 ident = row.field(QStringLiteral("VX7IDENT")).toInt();
    const QString setStatus = QStringLiteral("QSetStatus");
    QMap<QString, QString> undo;
    JournalEntry entry;
    JournalScope scope(journal(), entry);
    QVariantMap order;
    // The map holds only what reconcile and numberOf read.
    for (const char* c : { "ORDER_ID", "ORDER_NUM" })
        order.insert(QString::fromLatin1(c), row.field(QString::fromLatin1(c)));
    try {
        // Another station sending it meanwhile: skipped, nothing stored or sent.
        if (!claim(status, 3, orderId, false))
            return false;
        undo = CaptureUndo(dm.connMain, orderId);
        // The departure is the current clock time, with the forwarder's name and car looked up for
        // him.
        if (!StoreExpWork(st,
                { orderId, forwarder, st.clock.now(), {}, s.EmployeeName(forwarder), ForwarderCar(st, forwarder) },
                false))
            throw StationError(text(msg::DepartureNotStored));
        entry = journal().open(orderId, JournalCommand::AutoSend, status, 3, { setStatus }, undo);
        commit();
        // The SMS is sent after the commit and before the cash server is asked.
        SendExpSMS(st, row.field(QStringLiteral("ORDER_NUM")).toString(), ForwarderPhone(st, forwarder),
            toDateTime(row.field(QStringLiteral("WAIT_DELIVERY_TIME"))),
            toDateTime(row.field(QStringLiteral("APPLY_TIME"))));
        journal().hold(entry);
        try {
            tellCash(st, OrderRequestName(msg::SendRequest, numberOf(order)), [&] {
                if (InvoiceDueOnMove(s, status, 3))
                    PrintInvoiceInCommand(st, m_windows.mainWindow, orderId);
                QString error;
                journal().step(entry, setStatus, [&] { st.cash->QSetStatus(3, visit, ident, {}, s.VXServerAddress, error); });
            });
            journal().close(entry, JournalState::Done, {}, false); // committed below
        } catch (const JournalHeldElsewhere&) {
            throw;
        } catch (const StationError& e) {
            reconcile(status, 3, order, visit, ident, e, [&] { RestoreUndo(dm.connMain, orderId, undo); }, &entry);
        }
    } catch (...) {
        failed();
    }
    // After the commit the centre is marked, the list refreshed, the row's dataset closed and the
    // presence panel refreshed; true means the order was sent or reconciled without an exception.
    refreshThenCommit();
    MarkOrderForCentre(s, dm, row.field(QStringLiteral("RESTAURANT_ID")).toInt(), orderId);
    refresh();
    row.close();
    refreshPresence();
    return true;
}
