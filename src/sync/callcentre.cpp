/*
 * Runs the call-centre commands on orders and restaurants against the station's main data module.
 * Each command builds its SQL text and runs it through the local execute helper, which joins the
 * open transaction on the main connection; the command then ends with commit() or rollback() and
 * rethrows on failure. A guarded update that touches no row goes to changedElsewhere.
 * CallCenterRole picks the path: a branch tells the cash server first and reverses it if the
 * database step fails, while the centre writes the change and its call-centre event in one
 * transaction. Marks for the centre are reported only after the commit.
 */
#include "sync/callcentre.h"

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

namespace {

using cmdtext::kCrLf;
using cmdtext::text;
using cmdtext::idText;
using cmdtext::col;

// Executes one statement of the command's transaction (retried); false when it failed.
bool execute(TDM& dm, const QString& sql)
{
    // A transaction is opened only when none is running, so a command's statements all join the
    // same transaction until commit() or rollback() ends it.
    if (!dm.connMain.inTransaction())
        dm.connMain.startTransaction();
    // Closing first drops any result or statement that an earlier caller left on the shared query.
    dm.Query.close();
    dm.Query.setCommandText(sql);
    dm.Query.setParams({}); // the shared query may still hold another statement's values
    // Callers turn a false result into a rollback and an error.
    const bool done = dm.ExecuteWithRetry(dm.Query);
    // Closed again so the shared query is left without this statement.
    dm.Query.close();
    return done;
}

} // namespace

// Row 0 always has id 0 and acts as a catch-all. Null items and restaurants without a genRestIP
// are skipped. For example, a list of three with one lacking an IP gives three rows: the
// placeholder and two restaurants.
std::vector<RestaurantChoiceRow> RestaurantChoiceRows(const OwnedList<TRestItem>& list)
{
    std::vector<RestaurantChoiceRow> rows { { 0, text(msg::RestNotDefined), 0 } };
    for (const auto& e : list)
        if (e.item && !e.item->genRestIP.isEmpty())
            rows.push_back({ e.item->ident, e.item->name, 0 });
    return rows;
}

void RecountRestaurantOrders(TDM& dm, std::vector<RestaurantChoiceRow>& rows, const QDateTime& from, const QDateTime& to)
{
    // Both bounds are written into the statement as text in this day.month.year hour:minute form.
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm");
    Dataset q(&dm.connMain, Dataset::Kind::Query);
    q.open(QStringLiteral("Select o.Restaurant_id R_ID,r.restaurant_name R_NAME,Count(o.Order_ID) ORDERSCOUNT\r\n"
                          " from dlv_orders o\r\n"
                          " left join dlv_restaurants r on r.restaurant_id=o.restaurant_id\r\n"
                          " where (o.CALCSENDEXP>='")
        + from.toString(format) + QStringLiteral("') and (o.CALCSENDEXP<='") + to.toString(format)
        + QStringLiteral("')\r\n AND (o.STATUS<>5)  GROUP BY R_ID,R_NAME"));
    // Each result row is one restaurant id with its order count. Rows that get no result keep the
    // count they already had.
    for (int r = 0; r < q.rowCount(); ++r) {
        const QVariant id = q.value(r, QStringLiteral("R_ID"));
        const qint32 count = q.value(r, QStringLiteral("ORDERSCOUNT")).toInt();
        // The search starts after the placeholder. A null R_ID never matches, so its count, like
        // that of any restaurant not in `rows`, is written into row 0.
        auto row = std::find_if(rows.begin() + 1, rows.end(),
            [&id](const RestaurantChoiceRow& x) { return !id.isNull() && x.id == id.toInt(); });
        (row != rows.end() ? *row : rows.front()).ordersCount = count;
    }
    // If the read left a transaction open on the main connection, it is committed so the read
    // leaves none behind.
    q.close();
    if (dm.connMain.inTransaction())
        dm.FinishTransaction(true);
}

// Station and list are held by reference and must outlive this object. The window pointers are
// copied as they are.
CallCentreCommands::CallCentreCommands(Station& station, TOrderList& list, CallCentreWindows windows)
    : m_station(station)
    , m_list(list)
    , m_windows(windows)
{
}

bool CallCentreCommands::commit()
{
    // A failed commit has been rolled back: a second one would commit an empty transaction.
    TDM& dm = *m_station.dm;
    // Tracing the cases: a first success returns true. A first failure with the transaction still
    // open is retried once. A first failure that already closed the transaction returns false.
    return dm.FinishTransaction(true) || (dm.connMain.inTransaction() && dm.FinishTransaction(true));
}

void CallCentreCommands::rollback()
{
    // Only an open transaction is ended, so this can be called at any point of an error path,
    // including after a failed commit.
    if (m_station.dm->connMain.inTransaction())
        m_station.dm->FinishTransaction(false);
}

void CallCentreCommands::changedElsewhere()
{
    // The rollback comes before the message and the list refresh, so nothing of the failed command
    // stays pending while the list is read again.
    rollback();
    m_station.ui.error(text(msg::OrderChangedElsewhere));
    m_list.RefreshOrderList();
}

bool CallCentreCommands::IsRestaurantWorking(qint32 restaurant)
{
    // Reads the state through the station's data module. No role check applies, unlike
    // SetRestaurantWorking.
    return RestaurantWorking(*m_station.dm, restaurant);
}

bool RestaurantWorking(TDM& dm, qint32 restaurant)
{
    // A missing row gives a null value and so false. Any Working value other than 1 also counts as
    // not working.
    const QVariant v = dm.SelectValue(
        QStringLiteral("DLV_RESTAURANTS"), QStringLiteral("Working"), QStringLiteral("REstaurant_ID=") + idText(restaurant));
    return !v.isNull() && v.toInt() == 1;
}

void CallCentreCommands::SetRestaurantWorking(qint32 restaurant, int value)
{
    Station& st = m_station;
    const CCRole role = CallCenterRole(st.shared);
    // A station with no call-centre role changes nothing.
    if (role == CCRole::None)
        return;
    TDM& dm = *st.dm;
    const QString update = QStringLiteral("Update DLV_RESTAURANTS Set WORKING=") + QString::number(value) + kCrLf
        + QStringLiteral("where RESTAURANT_ID=") + idText(restaurant);
    // The branch path. If QChangeRestState throws here, nothing has been written yet and the
    // exception propagates.
    if (role == CCRole::Branch) {
        // The cash server first: the database follows its answer.
        st.cash->QChangeRestState(value, QString());
        // On a failed update or commit the transaction is rolled back. The cash server is then
        // told the opposite state (1 becomes 0, anything else becomes 1) so it matches the
        // unchanged database. A failure of that reversal is only logged, and the original failure
        // is reported.
        if (!execute(dm, update) || !commit()) {
            rollback();
            try {
                st.cash->QChangeRestState(value == 1 ? 0 : 1, QString());
            } catch (const StationError& e) {
                st.shared.WriteLog(e.message());
            }
            throw StationError(text(msg::RestStateNotSaved).arg(restaurant));
        }
        return;
    }
    // The centre: the work and its event for the branches together, or neither.
    if (!execute(dm, update)) {
        rollback();
        throw StationError(text(msg::CommitFailed));
    }
    // The event carries no packet and order -1. If the event or the commit fails, the rollback
    // undoes both the event and the WORKING update.
    if (!WriteCCEvent(st.shared, dm, restaurant, CCEventType::RestaurantWorking, std::nullopt, -1) || !commit()) {
        rollback();
        throw StationError(text(msg::RestEventNotSaved).arg(restaurant));
    }
}

void CallCentreCommands::ToggleRestaurantWork()
{
    Station& st = m_station;
    const CCRole role = CallCenterRole(st.shared);
    if (role == CCRole::None)
        return;
    RefreshGuard guard(st.shared);
    if (role == CCRole::Branch) {
        // A branch toggles only its own restaurant, inrestid, reading its current state just
        // before.
        const qint32 own = st.shared.inrestid;
        SetRestaurantWorking(own, IsRestaurantWorking(own) ? 0 : 1);
        return;
    }
    OwnedList<TRestItem> list;
    // The centre offers only restaurants with a genRestIP. Each is labelled by ident, name and
    // current state; for example, ident 12 named Central gives "№12-Central/" followed by the
    // works or doesn't-work text.
    st.cash->QRestaurants(true, list);
    std::vector<SelectEntry> entries;
    for (const auto& e : list) {
        if (!e.item || e.item->genRestIP.isEmpty())
            continue;
        const TRestItem& r = *e.item;
        entries.push_back({ QStringLiteral("№%1-%2/%3")
                                .arg(r.ident)
                                .arg(r.name, text(IsRestaurantWorking(r.ident) ? msg::RestWorks : msg::RestDoesntWork)),
            r.ident });
    }
    std::vector<SelectEntry> chosen;
    // Multiple choice is allowed. Any result other than SelectChoose leaves every restaurant
    // unchanged.
    if (m_windows.items->SelectItems(entries, text(msg::ChooseRestaurantsTitle), true, false, chosen) != SelectChoose)
        return;
    // Each chosen restaurant's state is read again rather than taken from its label, and each is
    // set in its own transaction. An exception on one stops the loop, and the restaurants before
    // it stay changed.
    for (const SelectEntry& e : chosen) {
        const qint32 code = e.object.toInt();
        SetRestaurantWorking(code, IsRestaurantWorking(code) ? 0 : 1);
    }
}

void CallCentreCommands::RefuseOrder()
{
    Station& st = m_station;
    TDM& dm = *st.dm;
    const QVariantMap row = m_list.CurrentRow();
    const int status = col(row, "STATUS").toInt();
    // Only orders in status 1 or 2 can be refused; any other status returns silently.
    if (status != 1 && status != 2)
        return;
    RefreshGuard guard(st.shared);
    if (!st.ui.confirm(text(msg::ConfirmCaption), text(msg::AreYouSure)))
        return;
    const qint64 id = col(row, "ORDER_ID").toLongLong();
    const qint32 restaurant = col(row, "RESTAURANT_ID").toInt();
    // Only at the centre, for one of its own restaurants, does the refusal put the order back into
    // the pool (status 1, restaurant 0) and restore its dishes. Every other case clears
    // CCORDERAPPLY and marks the order for the centre after the commit.
    const bool own = CallCenterRole(st.shared) == CCRole::Centre && st.shared.IsOwnRestaurant(restaurant);
    const QString guarded = QStringLiteral("WHERE ORDER_ID = ") + idText(id) + QStringLiteral(" AND") + kCrLf
        + QStringLiteral("      STATUS = ") + QString::number(status);
    const QString detailsOfOrder = QStringLiteral("WHERE ORDER_ID = ") + idText(id);
    try {
        // The refusal takes only while the order has the status shown and is not refused yet
        // (a second, stale refusal would count the dishes twice); the whole refusal is one
        // transaction.
        if (!execute(dm,
                QStringLiteral("UPDATE DLV_ORDERS SET DELETED = 1") + kCrLf + guarded + kCrLf
                    + QStringLiteral("      AND (DELETED = 0 OR DELETED IS NULL)")))
            throw StationError(text(msg::CommitFailed));
        // No row matched: the status changed or the order was already refused elsewhere.
        if (dm.LastRowsAffected() == 0) {
            changedElsewhere();
            return;
        }
        // Each detail row has DELETED incremented and its item_count moved into Prev_Count.
        QStringList steps { QStringLiteral("UPDATE DLV_ORDER_DETAILS SET DELETED = DELETED+1,Prev_Count=item_count,item_count=0")
            + kCrLf + detailsOfOrder };
        // The second guarded update also requires DELETED = 1, which means the row this command
        // just marked.
        if (own)
            steps << QStringLiteral("UPDATE DLV_ORDERS SET DELETED = 0,STATUS=1,RESTAURANT_ID=0") + kCrLf + guarded
                    + QStringLiteral(" AND DELETED = 1")
                  << QStringLiteral("UPDATE DLV_ORDER_DETAILS SET DELETED = DELETED-1,Prev_Count=0,"
                                    "item_count=ITEM_ORIGINAL_COUNT,\r\nIS_PRINTED=0")
                    + kCrLf + detailsOfOrder;
        else
            steps << QStringLiteral("Update DLV_ORDERS Set CCORDERAPPLY=0\r\nwhere Order_ID=") + idText(id);
        // The steps run in order within the same transaction. The first failure throws, and the
        // handler below rolls everything back.
        for (const QString& sql : steps)
            if (!execute(dm, sql))
                throw StationError(text(msg::CommitFailed));
        if (!commit())
            throw StationError(text(msg::CommitFailed));
    } catch (...) {
        // Any exception, including a failed commit or changedElsewhere's own errors, rolls back
        // and is rethrown.
        rollback();
        throw;
    }
    // The list is refreshed and the mark reported only after the commit, so a failed mark never
    // undoes the refusal.
    m_list.RefreshOrderList();
    if (!own)
        ReportCCMark(st, MarkOrderForCentre(st.shared, dm, restaurant, id), id, restaurant);
}

void CallCentreCommands::SetOrderRestaurant()
{
    Station& st = m_station;
    Shared& s = st.shared;
    TDM& dm = *st.dm;
    const QVariantMap row = m_list.CurrentRow();
    const qint64 id = col(row, "ORDER_ID").toLongLong();
    RefreshGuard guard(s);
    // The restaurant the order has now, not the one the list showed: another centre station may
    // have moved it.
    const QVariant held
        = dm.SelectValue(QStringLiteral("DLV_ORDERS"), QStringLiteral("RESTAURANT_ID"), QStringLiteral("ORDER_ID=") + idText(id));
    // The read may have opened a transaction; it is committed so none is held across the dialogs
    // below.
    if (dm.connMain.inTransaction())
        dm.FinishTransaction(true);
    // A null restaurant reads as 0 here, but the guard below tests IS NULL for it.
    const qint32 old = held.toInt();
    // The void reasons are fetched from the cash server again before the reason dialog uses them.
    st.cash->QVoids(s.Voids);
    OwnedList<TRestItem> list;
    st.cash->QRestaurants(true, list);
    const std::optional<qint32> chosen = m_windows.restaurant->ChooseRestaurant(list, st.clock.now());
    // Cancelling, or choosing the restaurant the order already has, changes nothing.
    if (!chosen || *chosen == old)
        return;
    // A refusal reason is required; cancelling this dialog also changes nothing.
    const std::optional<qint32> reason = m_windows.voids->ChooseVoid(s.Voids, 0);
    if (!reason)
        return;
    // The move, the old restaurant's refusal and the new restaurant's event go together, and
    // only while the order still has the restaurant read above.
    const QString stillHeld = held.isNull() ? QStringLiteral("RESTAURANT_ID IS NULL")
                                            : QStringLiteral("RESTAURANT_ID=") + idText(old);
    try {
        // FVX7VISIT is cleared together with the move.
        if (!execute(dm,
                QStringLiteral("Update DLV_ORDERS Set Restaurant_ID=") + QString::number(*chosen)
                    + QStringLiteral(",FVX7VISIT=NULL  where Order_ID=") + idText(id) + QStringLiteral(" AND ")
                    + stillHeld))
            throw StationError(text(msg::OrderMoveNotSaved).arg(id).arg(*chosen));
        if (dm.LastRowsAffected() == 0) {
            changedElsewhere();
            return;
        }
        // The old restaurant's event carries the reason and operator; the new restaurant's carries
        // no packet. Evaluation stops at the first failing step, and the handler rolls all of it
        // back.
        if (!WriteCCEvent(s, dm, old, CCEventType::OrderRefused, CCRefusalPacket(*reason, s.OperatorID), id)
            || !WriteCCEvent(s, dm, *chosen, CCEventType::OrderRestaurant, std::nullopt, id) || !commit())
            throw StationError(text(msg::OrderMoveNotSaved).arg(id).arg(*chosen));
    } catch (...) {
        rollback();
        throw;
    }
    // The mark is for the new restaurant and is reported after the commit.
    ReportCCMark(st, MarkOrderForCentre(s, dm, *chosen, id), id, *chosen);
    m_list.RefreshOrderList();
}

void CallCentreCommands::SendOrderToCC()
{
    Station& st = m_station;
    // Only a distributed database sends orders on to the centre.
    if (!st.shared.boDistributedDB)
        return;
    const QVariantMap row = m_list.CurrentRow();
    const qint64 id = col(row, "ORDER_ID").toLongLong();
    const qint32 restaurant = col(row, "RESTAURANT_ID").toInt();
    const bool centre = CallCenterRole(st.shared) == CCRole::Centre;
    // Both ids must be positive. At the centre, orders of its own restaurants are not sent; for
    // example, an own restaurant 7 gives nothing.
    if (id > 0 && restaurant > 0 && (!centre || !st.shared.IsOwnRestaurant(restaurant)))
        ReportCCMark(st, MarkOrderForCentre(st.shared, *st.dm, restaurant, id), id, restaurant);
}

void CallCentreCommands::ChangeDefaultTime(const QString& itemName, const QString& caption)
{
    Station& st = m_station;
    TDM& dm = *st.dm;
    RefreshGuard guard(st.shared);
    qint32 restaurant = 0;
    try {
        // The restaurant is taken from the order with the highest positive id. A read error or a
        // non-positive result returns silently.
        restaurant = dm.SelectValue(QStringLiteral("DLV_ORDERS"), QStringLiteral("RESTAURANT_ID"),
                           QStringLiteral("ORDER_ID=(select max(Order_id) from dlv_orders where Order_id>0)"))
                         .toInt();
    } catch (const StationError&) {
        restaurant = 0;
    }
    if (restaurant <= 0)
        return;
    // Only the exact name dxBBFilialProdTime selects DEFCOOK_TIME; any other name selects
    // DEFWAY_TIME.
    const QString column = itemName == QLatin1String("dxBBFilialProdTime") ? QStringLiteral("DEFCOOK_TIME")
                                                                             : QStringLiteral("DEFWAY_TIME");
    const QString condition
        = QStringLiteral("RESTAURANT_ID=") + idText(restaurant) + QStringLiteral(" and ((DELETED=0) or (DELETED IS NULL))");
    // The dialog starts at 00:00 when the value is null, is not a valid date-time, or cannot be
    // read.
    QTime current(0, 0);
    try {
        const QVariant v = dm.SelectValue(QStringLiteral("DLV_RESTAURANTS"), column, condition);
        if (!v.isNull() && v.toDateTime().isValid())
            current = v.toDateTime().time();
    } catch (const StationError&) {
    }
    const std::optional<QTime> time = m_windows.input->InputTime(caption, current, st.shared.boUse_TouchScreen);
    if (!time)
        return;
    // A time of day: written on the zero date of the date-time type.
    const QDateTime value(dt::zeroDate().date(), *time);
    // For example, a choice of 00:45 is written as the zero date's day followed by " 00:45:00",
    // quoted. A false result from UpdateValue is reported as a failed commit.
    if (!dm.UpdateValue(QStringLiteral("DLV_RESTAURANTS"), column,
            QLatin1Char('\'') + value.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QLatin1Char('\''), condition))
        throw StationError(text(msg::CommitFailed));
}
