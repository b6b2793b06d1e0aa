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

QDateTime timeOrZero(const QVariant& v)
{
    return v.isNull() || !v.toDateTime().isValid() ? dt::zeroDate() : v.toDateTime();
}

// The cooking time of the cash server ("cookMins", whole minutes) as a duration on the zero
// date, the form PRODUCTION_TIME is kept in.
QDateTime cookingDuration(qint32 minutes)
{
    return dt::zeroDate().addSecs(qint64(std::max(minutes, 0)) * 60);
}

// An edit opened on the cash server with DeliveryEditOrder: unless it was closed (confirmed or
// cancelled) when the command ends, it is cancelled there, so that the order is not left locked
// in an edit nobody finishes.
class CashEdit {
public:
    CashEdit(Station& st, qint32 visit, qint32 ident, qint64 orderId)
        : m_st(st)
        , m_visit(visit)
        , m_ident(ident)
        , m_orderId(orderId)
    {
    }
    ~CashEdit()
    {
        if (!m_open)
            return;
        try {
            m_st.cash->QCancelOrder(m_visit, m_ident);
            m_st.shared.WriteLog(text(msg::LogEditCancelled).arg(m_orderId).arg(m_reason));
        } catch (const std::exception& e) {
            m_st.shared.WriteLog(text(msg::LogEditNotCancelled).arg(m_orderId).arg(QString::fromUtf8(e.what())));
        }
    }
    void opened() { m_open = true; }
    void closed() { m_open = false; }
    void because(const QString& reason) { m_reason = reason; }

private:
    Station& m_st;
    qint32 m_visit;
    qint32 m_ident;
    qint64 m_orderId;
    bool m_open = false;
    QString m_reason = QStringLiteral("the command ended early");
};

} // namespace

QString IntInputError(qint64 value, qint64 low, qint64 high)
{
    return value < low || value > high ? text(msg::OutOfLimits) : QString();
}

QString RunCashProgram(const Shared& s)
{
    const QString name = s.stRunCash.trimmed();
    if (name.isEmpty())
        return {};
    return QDir::isAbsolutePath(name) ? name : s.ProgramDir + name;
}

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
    if (!m_station.dm->FinishTransaction(true) && !m_station.dm->FinishTransaction(true))
        throw StationError(text(msg::CorrectionNotCommitted).arg(orderId));
}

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
    if (m_station.dm->connMain.inTransaction())
        m_station.dm->FinishTransaction(false);
}

// ---- Delete order -------------------------------------------------------------------------------

void OrderCorrections::DelOrderSIClick()
{
    Station& st = m_station;
    Shared& s = st.shared;
    TDM& dm = *st.dm;
    const qint64 id = col(m_list.CurrentRow(), "ORDER_ID").toLongLong();
    RefreshGuard guard(s);
    if (dm.IsOrderLocked(id))
        return;
    dm.Query.close();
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

    st.cash->QVoids(s.Voids);
    if (status == 3 || status == 5 || status == 6)
        return;
    if (!st.ui.confirm(text(msg::ConfirmCaption), text(msg::AreYouSure)))
        return;

    qint32 reason = 0;
    try {
        if (status == 1 || status == 2 || status == 4 || status == 7) {
            const std::optional<qint32> chosen = m_windows.voids->ChooseVoid(s.Voids, reason);
            if (!chosen)
                return;
            reason = *chosen;
            st.cash->QVoidOrder(reason, visit, ident, QString(), s.OperatorID);
            if (!dm.connMain.inTransaction())
                dm.connMain.startTransaction();
            dm.Query.setParams({});
            dm.Query.setCommandText(QStringLiteral("UPDATE DLV_ORDERS SET DELETED = 1") + kCrLf
                + QStringLiteral("WHERE ORDER_ID = ") + idText(id) + QStringLiteral(" AND") + kCrLf
                + QStringLiteral("      STATUS = ") + QString::number(status));
            const bool written = dm.ExecuteWithRetry(dm.Query);
            dm.Query.close();
            if (!written)
                throw StationError(text(msg::CorrectionNotCommitted).arg(id));
        }
        commit(id);
    } catch (...) {
        rollback();
        throw;
    }
    ReportCCMark(st,
        AddCCEvent(s, dm, restaurant, CCEventType::OrderRefused, CCRefusalPacket(reason, s.OperatorID), id), id,
        restaurant);
    m_list.RefreshOrderList();
}

// ---- Delete dish --------------------------------------------------------------------------------

void OrderCorrections::DelFoodSIClick()
{
    Station& st = m_station;
    Shared& s = st.shared;
    TDM& dm = *st.dm;
    RefreshGuard guard(s);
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
    const qint32 extVisit = role == CCRole::Branch ? col(row, "FVX7VISIT").toInt() : visit;

    const std::unique_ptr<TVX7Order> current = st.cash->GetOrder(visit, ident);
    qint32 reason = 0;
    if (current->paid) {
        st.cash->QVoids(s.Voids);
        const std::optional<qint32> chosen = m_windows.voids->ChooseVoid(s.Voids, reason);
        if (!chosen)
            return;
        reason = *chosen;
    }

    CashEdit edit(st, visit, ident, id);
    const std::unique_ptr<TVX7Order> edited = st.cash->DeliveryEditOrder(visit, ident, s.OperatorID, reason, extVisit,
        restaurant, s.inCSIdent, address, guest, orderType, productionTime, sendExp);
    edit.opened();
    if (edited->cancelled) {
        edit.because(QStringLiteral("the cash server answered the order cancelled"));
        return;
    }
    try {
        st.cash->BuildOrderLines(*edited);
        const bool printed = st.cash->IsOrderPrinted(visit, ident);
        const QString holder = dm.ClientFullData(guest);
        auto confirm = [&](bool close) {
            st.cash->QConfirmOrder(visit, ident, orderType, close, s.inDLVExtSource, printed, extVisit, holder, address,
                guest, productionTime, sendExp);
        };

        bool deleted = false;
        if (edited->totalPieces == 0) {
            const Ui::Button answer = st.ui.question(text(msg::WarningCaption), text(msg::NoDishLeft),
                Ui::Icon::Question, { Ui::Button::Yes, Ui::Button::No });
            if (answer != Ui::Button::Yes) {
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
            work.setField(QStringLiteral("DELETED"), 1);
            work.post();
            applyRow(work, id);
            deleted = true;
        }
        confirm(false);
        edit.closed();

        Dataset work(&dm.connMain, Dataset::Kind::Client);
        work.setTableName(QString::fromLatin1(TDM::OrdersTable));
        work.setKeyColumns({ QStringLiteral("ORDER_ID") });
        work.open(QStringLiteral("select ORDER_ID,ORDER_SUMM,Summ_WCD,PAYED_SUMM,Full_DATA,DISCOUNT,PRODUCTION_TIME from "
                                 "DLV_ORDERS WHERE ORDER_ID=")
            + idText(id));
        if (!work.isEmpty()) {
            work.edit();
            work.setField(QStringLiteral("ORDER_SUMM"), double(edited->sumToPay) / 100.0);
            work.setField(QStringLiteral("SUMM_WCD"), double(edited->orderSum) / 100.0);
            if (edited->paid)
                work.setField(QStringLiteral("PAYED_SUMM"), double(edited->orderSum) / 100.0);
            else if (work.field(QStringLiteral("PAYED_SUMM")).toDouble() > 0)
                work.setField(QStringLiteral("PAYED_SUMM"), 0.0);
            QString full;
            for (const QString& line : edited->answerLines(st.cash->codePage()))
                full += line + kCrLf;
            work.setField(QStringLiteral("FULL_DATA"), full);
            work.setField(QStringLiteral("DISCOUNT"), double(edited->discountSum) / 100.0);
            const QDateTime cooking = cookingDuration(edited->cookMinutes);
            const QVariant stored = work.field(QStringLiteral("PRODUCTION_TIME"));
            if (stored.isNull() || dt::toDayNumber(cooking) > dt::toDayNumber(stored.toDateTime()))
                work.setField(QStringLiteral("PRODUCTION_TIME"), cooking);
            work.post();
            applyRow(work, id);
            if (role == CCRole::Centre)
                ReportCCMark(st,
                    AddCCEvent(s, dm, restaurant, CCEventType::OrderRestaurant,
                        deleted ? std::optional<QString>(CCVoidPacket()) : std::nullopt, id),
                    id, restaurant);
        }
    } catch (const std::exception& e) {
        edit.because(QString::fromUtf8(e.what()));
        rollback();
        throw;
    }
    if (role == CCRole::Branch && status == 4) {
        QString error;
        st.cash->QSetStatus(4, visit, ident, QByteArray(), QString(), error);
    }
    m_list.RefreshOrderList();
}

// ---- Reasons of refusal, numbering --------------------------------------------------------------

void OrderCorrections::VoidsItemClick()
{
    m_windows.voids->ChooseVoid(m_station.shared.Voids, 0);
}

void OrderCorrections::changeGenerator(const char* generator, const char* caption)
{
    TDM& dm = *m_station.dm;
    RefreshGuard guard(m_station.shared);
    const QString gen = QString::fromLatin1(generator);
    dm.Query.close();
    dm.Query.open(QStringLiteral("Select Gen_ID(") + gen + QStringLiteral(",0) From RDB$DATABASE"));
    const qint64 current = dm.Query.isEmpty() ? 0 : dm.Query.field(0).toLongLong();
    dm.Query.close();
    const std::optional<qint64> value = m_windows.input->InputInt(text(caption), current, NumberLow, NumberHigh);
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
        if (!dm.FinishTransaction(true))
            throw StationError(text(msg::CommitFailed));
    } catch (...) {
        rollback();
        throw;
    }
}

void OrderCorrections::N4Click()
{
    changeGenerator("DLV_INVOICE_NUMBER_GEN", msg::InvoiceNumberCaption);
}

void OrderCorrections::N5Click()
{
    changeGenerator("DLV_ORDER_NUM_GEN", msg::TableNumberCaption);
}

// ---- partner applications -----------------------------------------------------------------------

void OrderCorrections::GoOperSIClick()
{
    Shared& s = m_station.shared;
    FindPartnerWindows(s);
    if (s.OperatorWindow == 0)
        return;
    BringWindowToFront(s.OperatorWindow);
    if (s.boUse_TouchScreen)
        MaximizeWindow(s.OperatorWindow);
}

void OrderCorrections::dxBarLargeButton_TOCashClick()
{
    Shared& s = m_station.shared;
    FindPartnerWindows(s);
    if (s.CashWindow != 0) {
        BringWindowToFront(s.CashWindow);
        return;
    }
    // The site's program is started directly, without a shell, and is given no arguments.
    const QString program = RunCashProgram(s);
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile()) {
        m_station.ui.error(text(msg::RunCashMissing).arg(program.isEmpty() ? s.stRunCash : program));
        return;
    }
    if (!QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath()))
        m_station.ui.error(text(msg::RunCashFailed).arg(info.absoluteFilePath()));
}
