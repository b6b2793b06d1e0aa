/*
 * Carries out the main window's order corrections against the main database and the cash server:
 * deleting an order, deleting dishes through a cash-server edit, picking refusal reasons, setting
 * the invoice and table-number generators, and switching to the partner applications. Database
 * writes use the data module's shared Query or client Datasets on connMain. commit or applyRow
 * ends the transaction, and rollback undoes it on failure. Delete order first commits a guarded
 * DELETED update, then voids the order on the cash server, and puts the update back when that void
 * is not confirmed. Delete dish keeps its DeliveryEditOrder edit in a CashEdit guard that cancels
 * the edit on exit unless it was marked closed. Both corrections then pass the order to the
 * call-centre transport, and ReportCCMark shows any failure.
 */
#include "workflow/corrections.h"

#include "cashserver/vx7client.h"
#include "core/commandtext.h"
#include "core/datetime.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/station.h"
#include "core/ui.h"
#include "db/ccmarks.h"
#include "db/orderlist.h"
#include "db/tdm.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

using cmdtext::kCrLf;
using cmdtext::text;
using cmdtext::idText;
using cmdtext::col;

// Both a null value and one that does not convert to a valid date-time become dt::zeroDate(). The
// PRODUCTION_TIME and CALCSENDEXP sent to the cash server are therefore never invalid.
QDateTime timeOrZero(const QVariant& v)
{
    return v.isNull() || !v.toDateTime().isValid() ? dt::zeroDate() : v.toDateTime();
}

// The cooking time of the cash server ("cookMins", whole minutes) as a duration on the zero
// date, the form PRODUCTION_TIME is kept in.
QDateTime cookingDuration(qint32 minutes)
{
    // Negative minutes are clamped to 0. The qint64 cast comes before the multiplication, so large
    // values do not overflow an int. For example, 45 gives the zero date plus 2700 seconds.
    return dt::zeroDate().addSecs(qint64(std::max(minutes, 0)) * 60);
}

// An edit opened on the cash server with DeliveryEditOrder: unless it was closed (confirmed or
// cancelled) when the command ends, it is cancelled there, so that the order is not left locked
// in an edit nobody finishes.
class CashEdit {
public:
    // A new guard is not open. The caller calls opened() once DeliveryEditOrder has answered, or
    // may have opened an edit without an answer.
    CashEdit(Station& st, qint32 visit, qint32 ident, qint64 orderId)
        : m_st(st)
        , m_visit(visit)
        , m_ident(ident)
        , m_orderId(orderId)
    {
    }
    // Runs on every exit after construction, exceptions included.
    ~CashEdit()
    {
        if (!m_open)
            return;
        // A failed cancel is only logged, because an exception escaping a destructor during stack
        // unwinding would end the program.
        try {
            m_st.cash->QCancelOrder(m_visit, m_ident);
            m_st.shared.WriteLog(text(msg::LogEditCancelled).arg(m_orderId).arg(m_reason));
        } catch (const std::exception& e) {
            m_st.shared.WriteLog(text(msg::LogEditNotCancelled).arg(m_orderId).arg(QString::fromUtf8(e.what())));
        }
    }
    void opened() { m_open = true; }
    void closed() { m_open = false; }
    // The reason appears only in the log line written when the destructor cancels the edit.
    void because(const QString& reason) { m_reason = reason; }

private:
    Station& m_st;
    qint32 m_visit;
    qint32 m_ident;
    qint64 m_orderId;
    bool m_open = false;
    // This is logged when a guard is still open and because() was never called.
    QString m_reason = QStringLiteral("the command ended early");
};

} // namespace

// Both limits are inclusive. With NumberLow and NumberHigh, 1 and 2147000000 give an empty string,
// while 0 and 2147000001 give the message.
QString IntInputError(qint64 value, qint64 low, qint64 high)
{
    return value < low || value > high ? text(msg::OutOfLimits) : QString();
}

QString RunCashProgram(const Shared& s)
{
    // Surrounding whitespace is ignored. A blank setting returns an empty string, which
    // dxBarLargeButton_TOCashClick reports as missing.
    const QString name = s.stRunCash.trimmed();
    if (name.isEmpty())
        return {};
    // A relative name is appended directly to ProgramDir; no separator is inserted here.
    return QDir::isAbsolutePath(name) ? name : s.ProgramDir + name;
}

// Silent when `ok` is true. A positive orderId selects the order message; otherwise the restaurant
// id is shown.
void ReportCCMark(Station& st, bool ok, qint64 orderId, qint32 restaurant)
{
    if (ok)
        return;
    if (orderId > 0)
        st.ui.error(text(msg::CCMarkNotSaved).arg(orderId));
    else
        st.ui.error(text(msg::CCEventNotSaved).arg(restaurant));
}

OrderCorrections::OrderCorrections(Station& station, TOrderList& list, CorrectionWindows windows)
    : m_station(station)
    , m_list(list)
    , m_windows(windows)
{
}

void OrderCorrections::commit(qint64 orderId)
{
    // A failed commit is retried once. StationError is raised only when both attempts fail.
    if (!m_station.dm->FinishTransaction(true) && !m_station.dm->FinishTransaction(true))
        throw StationError(text(msg::CorrectionNotCommitted).arg(orderId));
}

// Starts a transaction if none is open and writes the posted changes of `work`. A failed write
// raises before any commit, which leaves the open transaction for the caller's rollback.
void OrderCorrections::applyRow(Dataset& work, qint64 orderId)
{
    TDM& dm = *m_station.dm;
    if (!dm.connMain.inTransaction())
        dm.connMain.startTransaction();
    if (!dm.ExecuteWithRetry(work))
        throw StationError(text(msg::CorrectionNotCommitted).arg(orderId));
    commit(orderId);
}

void OrderCorrections::rollback()
{
    // Does nothing without an open transaction, so it can follow a commit or a failure before any
    // transaction started.
    if (m_station.dm->connMain.inTransaction())
        m_station.dm->FinishTransaction(false);
}

// ---- Delete order -------------------------------------------------------------------------------

QString DeleteOrderQuestionText(const QVariantMap& row)
{
    // A blank ORDER_NUM falls back to the ORDER_ID text.
    QString number = col(row, "ORDER_NUM").toString().trimmed();
    if (number.isEmpty())
        number = idText(col(row, "ORDER_ID").toLongLong());
    QStringList lines { text(msg::DeleteOrderQuestion).arg(number) };
    const QString client = col(row, "FIO").toString().simplified();
    if (!client.isEmpty())
        lines << text(msg::DeleteOrderClient).arg(client);
    // The sum is shown with two decimals: 1234.5 appears as 1234.50.
    lines << text(msg::DeleteOrderSum).arg(col(row, "ORDER_SUMM").toDouble(), 0, 'f', 2);
    return lines.join(QLatin1Char('\r'));
}

qint64 OrderCorrections::setDeleted(qint64 id, int status, bool deleted)
{
    TDM& dm = *m_station.dm;
    try {
        if (!dm.connMain.inTransaction())
            dm.connMain.startTransaction();
        dm.Query.close();
        dm.Query.setParams({});
        // The WHERE clause is the guard. STATUS must still be the value read, and DELETED must
        // hold the other value (NULL counts as not deleted when deleting). If another station
        // changed the order meanwhile, no row matches.
        dm.Query.setCommandText(QStringLiteral("UPDATE DLV_ORDERS SET DELETED = ") + QString::number(deleted ? 1 : 0)
            + kCrLf + QStringLiteral("WHERE ORDER_ID = ") + idText(id) + QStringLiteral(" AND") + kCrLf
            + QStringLiteral("      STATUS = ") + QString::number(status) + kCrLf
            + (deleted ? QStringLiteral("      AND (DELETED = 0 OR DELETED IS NULL)") : QStringLiteral("      AND DELETED = 1")));
        const bool written = dm.ExecuteWithRetry(dm.Query);
        // The affected-row count is read before the query is closed.
        const qint64 changed = dm.LastRowsAffected();
        dm.Query.close();
        if (!written)
            throw StationError(text(msg::CorrectionNotCommitted).arg(id));
        // No matching row means nothing is committed, and 0 is returned.
        if (changed == 0)
            rollback();
        else
            commit(id);
        return changed;
    } catch (...) {
        rollback();
        throw;
    }
}

bool OrderCorrections::markDeleted(qint64 id, int status)
{
    return setDeleted(id, status, true) > 0;
}

// Unlike markDeleted, this catches and logs. It runs inside voidOnCashServer's error path, where
// the original void failure is the one that must be raised.
bool OrderCorrections::unmarkDeleted(qint64 id, int status)
{
    try {
        return setDeleted(id, status, false) > 0;
    } catch (const std::exception& e) {
        m_station.shared.WriteLog(QString::fromUtf8(e.what()));
        return false;
    }
}

void OrderCorrections::voidOnCashServer(qint64 id, int status, qint32 reason, qint32 visit, qint32 ident)
{
    Station& st = m_station;
    try {
        // On success nothing more is done; the database deletion was committed before this call.
        st.cash->QVoidOrder(reason, visit, ident, QString(), st.shared.OperatorID);
        return;
    } catch (const StationError& failure) {
        // Refused, or no answer: the cash server's own state of the order settles it. An order it
        // holds voided (the answer was lost, or an earlier attempt voided it) is deleted here too.
        bool voided = false;
        try {
            // A GetOrder answer marked failed counts as not voided, and so does a GetOrder that
            // throws.
            const std::unique_ptr<TVX7Order> held = st.cash->GetOrder(visit, ident);
            voided = !held->failed && held->cancelled;
        } catch (const StationError&) {
            voided = false;
        }
        if (voided) {
            st.shared.WriteLog(text(msg::LogVoidFoundDone).arg(id));
            return;
        }
        // The deletion is put back before the original failure is raised, so the database does not
        // show deleted an order the cash server still holds.
        unmarkDeleted(id, status);
        throw StationError(text(msg::VoidNotTaken).arg(id).arg(failure.message()));
    }
}

void OrderCorrections::DelOrderSIClick()
{
    Station& st = m_station;
    Shared& s = st.shared;
    TDM& dm = *st.dm;
    const QVariantMap row = m_list.CurrentRow();
    const qint64 id = col(row, "ORDER_ID").toLongLong();
    RefreshGuard guard(s);
    // A locked order ends the command without a message here.
    if (dm.IsOrderLocked(id))
        return;
    dm.Query.close();
    // Status, restaurant and cash-server keys come from a fresh read of the database, not from the
    // list row.
    dm.Query.open(QStringLiteral("Select Order_ID,STATUS,EXPEDITOR_ID,RESTAURANT_ID,GUEST_ID,vx7visit,vx7ident from "
                                 "DLV_Orders where Order_ID=")
        + idText(id));
    if (dm.Query.isEmpty()) {
        dm.Query.close();
        return;
    }
    const int status = dm.Query.field(QStringLiteral("STATUS")).toInt();
    const qint32 restaurant = dm.Query.field(QStringLiteral("RESTAURANT_ID")).toInt();
    const qint32 visit = dm.Query.field(QStringLiteral("VX7VISIT")).toInt();
    const qint32 ident = dm.Query.field(QStringLiteral("VX7IDENT")).toInt();
    dm.Query.close();
    // An open transaction is committed before the cash-server call and the dialogs.
    if (dm.connMain.inTransaction())
        dm.FinishTransaction(true);

    // The reasons are loaded before the status check, so they are refreshed even when the command
    // stops there.
    st.cash->QVoids(s.Voids);
    // These three statuses end the command with nothing written.
    if (status == 3 || status == 5 || status == 6)
        return;
    if (st.ui.ask(text(msg::ConfirmCaption), DeleteOrderQuestionText(row), Ui::Icon::Question,
            { Ui::Button::Yes, Ui::Button::No }, Ui::Button::No, false)
        != Ui::Button::Yes)
        return;

    qint32 reason = 0;
    bool deleted = false;
    // Only these four statuses ask for a reason, delete and void. Any other status skips all three
    // and records just the refusal event, with reason 0.
    if (status == 1 || status == 2 || status == 4 || status == 7) {
        // `reason` is still 0 and is passed as the preset; cancelling the dialog ends the command
        // before anything is written.
        const std::optional<qint32> chosen = m_windows.voids->ChooseVoid(s.Voids, reason);
        if (!chosen)
            return;
        reason = *chosen;
        // The database first, as the dispatcher saw the order; the cash server is asked only
        // when this station's deletion took.
        if (!markDeleted(id, status)) {
            // markDeleted returned false: the guarded update matched no row.
            st.ui.error(text(msg::OrderChangedElsewhere));
            m_list.RefreshOrderList();
            return;
        }
        // Throws when the cash server neither voids the order nor holds it voided. The deletion
        // was already put back in that case, and no call-centre event is written.
        voidOnCashServer(id, status, reason, visit, ident);
        deleted = true;
    }
    ReportCCMark(st,
        AddCCEvent(s, dm, restaurant, CCEventType::OrderRefused, CCRefusalPacket(reason, s.OperatorID), id), id,
        restaurant);
    // The order is marked for the centre only when it really was deleted.
    if (deleted)
        ReportCCMark(st, MarkOrderForCentre(s, dm, restaurant, id), id, restaurant);
    m_list.RefreshOrderList();
}

// ---- Delete dish --------------------------------------------------------------------------------

void OrderCorrections::DelFoodSIClick()
{
    Station& st = m_station;
    Shared& s = st.shared;
    TDM& dm = *st.dm;
    RefreshGuard guard(s);
    // Every value below comes from the list row as shown, without a fresh read.
    const QVariantMap row = m_list.CurrentRow();
    const qint64 id = col(row, "ORDER_ID").toLongLong();
    const qint64 guest = col(row, "GUEST_ID").toLongLong();
    const qint64 address = col(row, "ADDRESS_ID").toLongLong();
    const qint32 restaurant = col(row, "RESTAURANT_ID").toInt();
    const qint32 visit = col(row, "VX7VISIT").toInt();
    const qint32 ident = col(row, "VX7IDENT").toInt();
    const QDateTime productionTime = timeOrZero(col(row, "PRODUCTION_TIME"));
    const QDateTime sendExp = timeOrZero(col(row, "CALCSENDEXP"));
    const qint32 orderType = col(row, "VX7OTYPE").toInt();
    const int status = col(row, "STATUS").toInt();
    const CCRole role = CallCenterRole(s);
    // For the Branch role the external visit is FVX7VISIT; for any other role it is the order's
    // own visit.
    const qint32 extVisit = role == CCRole::Branch ? col(row, "FVX7VISIT").toInt() : visit;

    const std::unique_ptr<TVX7Order> current = st.cash->GetOrder(visit, ident);
    // A failed read ends the command before any edit is opened.
    if (current->failed)
        throw StationError(current->errorText);
    qint32 reason = 0;
    // Only a paid order needs a reason; otherwise 0 is sent. Cancelling the choice ends the
    // command before the cash server is touched.
    if (current->paid) {
        st.cash->QVoids(s.Voids);
        const std::optional<qint32> chosen = m_windows.voids->ChooseVoid(s.Voids, reason);
        if (!chosen)
            return;
        reason = *chosen;
    }

    // The guard exists before the call, so an edit whose answer was lost can still be cancelled.
    CashEdit edit(st, visit, ident, id);
    std::unique_ptr<TVX7Order> edited;
    try {
        edited = st.cash->DeliveryEditOrder(visit, ident, s.OperatorID, reason, extVisit, restaurant, s.inCSIdent,
            address, guest, orderType, productionTime, sendExp);
    } catch (const VX7Refusal&) {
        throw; // refused: no edit was opened
    } catch (const StationError&) {
        // No answer: the edit may be open on the cash server; it is cancelled (a cash server
        // that has none open answers so, which does no harm).
        edit.opened();
        // The cancel is logged with the lost-answer reason.
        edit.because(text(msg::LogEditAnswerLost));
        throw;
    }
    edit.opened();
    // The edit counts as open, so the guard cancels it and logs the cash server's error text.
    if (edited->failed) {
        // An answer without the order is no order with no dishes.
        edit.because(edited->errorText);
        throw StationError(text(msg::EditAnswerWithoutOrder).arg(id).arg(edited->errorText));
    }
    // An order answered as cancelled ends the command; the guard still cancels the open edit on
    // exit.
    if (edited->cancelled) {
        edit.because(QStringLiteral("the cash server answered the order cancelled"));
        return;
    }
    try {
        st.cash->BuildOrderLines(*edited);
        const bool printed = st.cash->IsOrderPrinted(visit, ident);
        const QString holder = dm.ClientFullData(guest);
        // `close` is passed straight to QConfirmOrder; the other arguments are the values read
        // above.
        auto confirm = [&](bool close) {
            st.cash->QConfirmOrder(visit, ident, orderType, close, s.inDLVExtSource, printed, extVisit, holder, address,
                guest, productionTime, sendExp);
        };

        bool deleted = false;
        // No pieces left: Yes is the default answer and deletes the whole order.
        if (edited->totalPieces == 0) {
            const Ui::Button answer = st.ui.ask(text(msg::WarningCaption), text(msg::NoDishLeft),
                Ui::Icon::Question, { Ui::Button::Yes, Ui::Button::No }, Ui::Button::Yes, true);
            if (answer != Ui::Button::Yes) {
                // The edit is cancelled explicitly and marked closed, so the destructor does not
                // cancel it a second time.
                st.cash->QCancelOrder(visit, ident);
                edit.closed();
                return;
            }
            confirm(true);
            Dataset work(&dm.connMain, Dataset::Kind::Client);
            work.setTableName(QString::fromLatin1(TDM::OrdersTable));
            work.setKeyColumns({ QStringLiteral("ORDER_ID") });
            work.open(QStringLiteral("select ORDER_ID,DELETED from DLV_ORDERS WHERE ORDER_ID=") + idText(id));
            if (work.isEmpty()) {
                edit.because(QStringLiteral("the order row is missing"));
                return;
            }
            work.edit();
            // DELETED is written and committed through applyRow before the totals are updated
            // below.
            work.setField(QStringLiteral("DELETED"), 1);
            work.post();
            applyRow(work, id);
            deleted = true;
        }
        confirm(false);
        // From here on a failure no longer cancels anything on the cash server; only the database
        // work is rolled back.
        edit.closed();

        Dataset work(&dm.connMain, Dataset::Kind::Client);
        work.setTableName(QString::fromLatin1(TDM::OrdersTable));
        work.setKeyColumns({ QStringLiteral("ORDER_ID") });
        work.open(QStringLiteral("select ORDER_ID,ORDER_SUMM,Summ_WCD,PAYED_SUMM,Full_DATA,DISCOUNT,PRODUCTION_TIME from "
                                 "DLV_ORDERS WHERE ORDER_ID=")
            + idText(id));
        if (!work.isEmpty()) {
            work.edit();
            // The cash server's amounts are in hundredths: a sumToPay of 123450 is stored as
            // 1234.50. ORDER_SUMM takes the amount to pay and SUMM_WCD the order sum.
            work.setField(QStringLiteral("ORDER_SUMM"), double(edited->sumToPay) / 100.0);
            work.setField(QStringLiteral("SUMM_WCD"), double(edited->orderSum) / 100.0);
            // A paid order stores the order sum as paid. An unpaid one has any positive stored
            // payment reset to 0.
            if (edited->paid)
                work.setField(QStringLiteral("PAYED_SUMM"), double(edited->orderSum) / 100.0);
            else if (work.field(QStringLiteral("PAYED_SUMM")).toDouble() > 0)
                work.setField(QStringLiteral("PAYED_SUMM"), 0.0);
            QString full;
            // FULL_DATA is the answer's lines, decoded with the cash server's code page, each
            // ending in CR LF.
            for (const QString& line : edited->answerLines(st.cash->codePage()))
                full += line + kCrLf;
            work.setField(QStringLiteral("FULL_DATA"), full);
            work.setField(QStringLiteral("DISCOUNT"), double(edited->discountSum) / 100.0);
            const QDateTime cooking = cookingDuration(edited->cookMinutes);
            const QVariant stored = work.field(QStringLiteral("PRODUCTION_TIME"));
            // PRODUCTION_TIME is replaced when it is null or when, compared through
            // dt::toDayNumber, the new cooking duration is greater than the stored one.
            if (stored.isNull() || dt::toDayNumber(cooking) > dt::toDayNumber(stored.toDateTime()))
                work.setField(QStringLiteral("PRODUCTION_TIME"), cooking);
            work.post();
            applyRow(work, id);
            // At the centre the event for the restaurant, at a branch the order travels again.
            ReportCCMark(st,
                AddCCEvent(s, dm, restaurant, CCEventType::OrderRestaurant,
                    deleted ? std::optional<QString>(CCVoidPacket()) : std::nullopt, id),
                id, restaurant);
            ReportCCMark(st, MarkOrderForCentre(s, dm, restaurant, id), id, restaurant);
        }
    } catch (const std::exception& e) {
        // The exception text becomes the guard's log reason. Database work is rolled back, and the
        // guard cancels the edit if it is still open.
        edit.because(QString::fromUtf8(e.what()));
        rollback();
        throw;
    }
    if (role == CCRole::Branch && status == 4) {
        QString error;
        // For the Branch role, an order with status 4 has that status sent again; the error text
        // it returns is not used.
        st.cash->QSetStatus(4, visit, ident, QByteArray(), QString(), error);
    }
    m_list.RefreshOrderList();
}

// ---- Reasons of refusal, numbering --------------------------------------------------------------

void OrderCorrections::VoidsItemClick()
{
    // Opens the reasons window with preset 0; the returned choice is not used.
    m_windows.voids->ChooseVoid(m_station.shared.Voids, 0);
}

void OrderCorrections::changeGenerator(const char* generator, const char* caption)
{
    TDM& dm = *m_station.dm;
    RefreshGuard guard(m_station.shared);
    const QString gen = QString::fromLatin1(generator);
    dm.Query.close();
    // Gen_ID with an increment of 0 reads the generator without changing it. An empty result shows
    // 0.
    dm.Query.open(QStringLiteral("Select Gen_ID(") + gen + QStringLiteral(",0) From RDB$DATABASE"));
    const qint64 current = dm.Query.isEmpty() ? 0 : dm.Query.field(0).toLongLong();
    dm.Query.close();
    const std::optional<qint64> value = m_windows.input->InputInt(text(caption), current, NumberLow, NumberHigh);
    // A cancelled dialog or an out-of-limits value writes nothing.
    if (!value || !IntInputError(*value, NumberLow, NumberHigh).isEmpty())
        return;
    try {
        if (!dm.connMain.inTransaction())
            dm.connMain.startTransaction();
        dm.Query.setParams({});
        dm.Query.setCommandText(QStringLiteral("SET GENERATOR ") + gen + QStringLiteral(" TO ") + QString::number(*value));
        const bool done = dm.ExecuteWithRetry(dm.Query);
        dm.Query.close();
        if (!done)
            throw StationError(text(msg::CommitFailed));
        // The commit is tried only once here, unlike commit().
        if (!dm.FinishTransaction(true))
            throw StationError(text(msg::CommitFailed));
    } catch (...) {
        rollback();
        throw;
    }
}

void OrderCorrections::N4Click()
{
    // Sets the invoice-number generator.
    changeGenerator("DLV_INVOICE_NUMBER_GEN", msg::InvoiceNumberCaption);
}

void OrderCorrections::N5Click()
{
    // Sets the order-number generator, under the table-number caption.
    changeGenerator("DLV_ORDER_NUM_GEN", msg::TableNumberCaption);
}

// ---- partner applications -----------------------------------------------------------------------

void OrderCorrections::GoOperSIClick()
{
    Shared& s = m_station.shared;
    // The window handles are refreshed first; 0 means the window was not found.
    FindPartnerWindows(s);
    if (s.OperatorWindow == 0)
        return;
    BringWindowToFront(s.OperatorWindow);
    // The window is maximised only with the touch-screen setting.
    if (s.boUse_TouchScreen)
        MaximizeWindow(s.OperatorWindow);
}

void OrderCorrections::dxBarLargeButton_TOCashClick()
{
    Shared& s = m_station.shared;
    FindPartnerWindows(s);
    // A cash window that is already open is brought forward, and no second process is started.
    if (s.CashWindow != 0) {
        BringWindowToFront(s.CashWindow);
        return;
    }
    // The site's program is started directly, without a shell, and is given no arguments.
    const QString program = RunCashProgram(s);
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile()) {
        // A blank setting is reported as typed. Otherwise the resolved path that is not a regular
        // file is reported.
        m_station.ui.error(text(msg::RunCashMissing).arg(program.isEmpty() ? s.stRunCash : program));
        return;
    }
    // The process starts in the program's own folder and is not waited for.
    if (!QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath()))
        m_station.ui.error(text(msg::RunCashFailed).arg(info.absoluteFilePath()));
}
