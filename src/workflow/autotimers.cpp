/*
 * Two timer ticks that move orders on without the user. ProduceTimerTimer fetches the cash
 * server's delivery orders and sends each started or kitchen-ready order its new status there. It
 * then writes the collected ids to DLV_ORDERS in status-guarded UPDATEs and refreshes the list.
 * SendExpTimerTimer queries the orders whose computed send time passed within the last two days,
 * hands each one to StatusCommands::AutoSendOrder, commits and refreshes. Both ticks return at
 * once in call-centre mode, while a command holds the pause, or without a live database link, and
 * they hold a TickPause while they run.
 */
#include "workflow/autotimers.h"

#include "cashserver/vx7client.h"
#include "core/commandtext.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/ccmarks.h"
#include "db/orderlist.h"
#include "db/tdm.h"
#include "workflow/statuscommands.h"

#include <QStringList>

#include <vector>

namespace {

using cmdtext::kCrLf;

bool isCallCentre(const Shared& s)
{
    // Call-centre mode needs both flags; a restaurant with boUseCallCenter alone still runs the
    // ticks.
    return s.boUseCallCenter && s.boIsCenter;
}

QString orderIdText(qint32 visit, qint32 ident)
{
    // The visit followed by the ident padded to six digits: visit 12, ident 345 gives "12000345".
    return QString::number(visit) + QStringLiteral("%1").arg(ident, 6, 10, QLatin1Char('0'));
}

} // namespace

AutoTimers::AutoTimers(Station& station, TOrderList& list, StatusCommands& commands)
    : m_station(station)
    , m_list(list)
    , m_commands(commands)
{
}

QString AutoTimers::ProduceStatement(const QString& ids)
{
    // The STATUS=1 guard limits the update to orders still at status 1, so an order that has
    // already moved on keeps its status.
    return QStringLiteral("UPDATE DLV_ORDERS SET STATUS=2 where (ORDER_ID in ( ") + ids
        + QStringLiteral(")) and ") + kCrLf + QStringLiteral("STATUS=1");
}

QString AutoTimers::KitchenReadyStatement(const QString& ids)
{
    // Only orders still at status 2 become 7.
    return QStringLiteral("UPDATE DLV_ORDERS SET STATUS=7 where (ORDER_ID in ( ") + ids
        + QStringLiteral(")) and ") + kCrLf + QStringLiteral("STATUS=2");
}

QString AutoTimers::DueOrdersQuery()
{
    // DParam is the lower bound of the send time (now minus two days), and FParam is the status an
    // order must have.
    return QStringLiteral("Select Order_ID From DLV_Orders o ") + kCrLf
        + QStringLiteral("where (O.CALCSENDEXP<'Now')") + kCrLf
        + QStringLiteral("and (O.CALCSENDEXP>:DParam)") + kCrLf + QStringLiteral("and (deleted=0)") + kCrLf
        + QStringLiteral("and (status=:FParam)");
}

void AutoTimers::ProduceTimerTimer()
{
    Station& st = m_station;
    Shared& s = st.shared;
    // While the database connection is lost the timers wait for it, as the refresh does.
    if (isCallCentre(s) || s.CommandHoldsPause() || !st.dm || st.dm->link.isDown())
        return;
    TickPause pause(s);
    std::vector<TVX7OrderItem> items;
    TVx7Res result {};
    bool restaurantState = s.boUseCallCenter;
    // A false answer ends the tick with nothing stored and no refresh.
    if (!st.cash->DeliveryGetOrderList(QString::number(s.inDLVExtSource), QString::number(s.inInetExtSource),
            items, result, s.VXServerAddress, restaurantState))
        return;

    QStringList started;
    QStringList ready;
    TDM& dm = *st.dm;
    // The database follows every order the cash server was already told about, also when a
    // later request of the tick fails.
    auto storeLists = [&] {
        dm.Query.close();
        auto run = [&dm](const QString& sql) {
            dm.Query.setCommandText(sql);
            dm.ExecuteWithRetry(dm.Query);
            dm.Query.close();
            // Each statement is committed on its own.
            dm.FinishTransaction(true);
        };
        if (!started.isEmpty())
            run(ProduceStatement(started.join(QLatin1Char(','))));
        if (!ready.isEmpty())
            run(KitchenReadyStatement(ready.join(QLatin1Char(','))));
    };
    try {
        for (const TVX7OrderItem& item : items) {
            // Only started orders below state 2 get status 2. The id is listed once QSetStatus
            // returns, and a thrown error goes to the catch below before the listing.
            if (item.started && item.deliveryState < 2) {
                QString error;
                st.cash->QSetStatus(2, item.visit, item.orderIdent, {}, s.VXServerAddress, error);
                started << orderIdText(item.visit, item.orderIdent);
                if (s.boAutoPrintInvoice && s.boPrnToStatus2)
                    PrintInvoiceInCommand(st, nullptr, ComposeOrderID(item.visit, item.orderIdent));
            }
            // Disjoint from the first branch, which needs a state below 2, so an order gets at
            // most one status per tick.
            if (s.boUseKitReadyOrder && item.deliveryState == 2 && item.ready) {
                QString error;
                st.cash->QSetStatus(7, item.visit, item.orderIdent, {}, s.VXServerAddress, error);
                ready << orderIdText(item.visit, item.orderIdent);
            }
        }
    } catch (...) {
        // The ids already sent to the cash server are stored before the error goes on; the list is
        // not refreshed then.
        storeLists();
        throw;
    }
    storeLists();
    m_list.RefreshOrderList();
}

void AutoTimers::SendExpTimerTimer()
{
    Station& st = m_station;
    Shared& s = st.shared;
    if (isCallCentre(s) || !s.RefreshAllowed || s.CommandHoldsPause() || !st.dm || st.dm->link.isDown())
        return;
    TickPause pause(s);
    // The sending timer is stopped so that a long tick is not entered again by its own next
    // timeout.
    if (setSendExpTimerActive)
        setSendExpTimerActive(false);
    // The destructor restarts the timer on every exit, including an exception from the query.
    struct Restart {
        std::function<void(bool)>& set;
        ~Restart()
        {
            if (set)
                set(true);
        }
    } restart { setSendExpTimerActive };

    TDM& dm = *st.dm;
    std::vector<qint64> due;
    {
        Dataset q(&dm.connMain, Dataset::Kind::Query);
        const fb::NamedSql sql = fb::ParseNamedParameters(DueOrdersQuery());
        q.open(sql.sql,
            fb::BindNamed(sql.names,
                { { QStringLiteral("DParam"), st.clock.now().addDays(-2) },
                    { QStringLiteral("FParam"), s.boUseKitReadyOrder ? 7 : 2 } }));
        for (int r = 0; r < q.rowCount(); ++r)
            due.push_back(q.value(r, 0).toLongLong());
        q.close();
    }
    for (qint64 id : due) {
        try {
            m_commands.AutoSendOrder(id);
        } catch (...) {
            // The next order follows.
        }
    }
    // One commit after all the sends, also when some of them failed.
    dm.FinishTransaction(true);
    m_list.RefreshOrderList();
}
