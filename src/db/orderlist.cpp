#include "db/orderlist.h"

#include "core/clock.h"
#include "core/commandtext.h"
#include "core/datetime.h"
#include "core/errors.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/backgroundreader.h"
#include "db/dataset.h"
#include "db/tdm.h"

#include <cmath>

namespace {

using cmdtext::kCrLf;

QString latin(const char* s)
{
    return QString::fromLatin1(s);
}

// Resumes the grid's display when the refresh ends, also by an error.
class DisplaySuspension {
public:
    explicit DisplaySuspension(const std::function<void(bool)>& suspend)
        : m_suspend(suspend)
    {
        if (m_suspend)
            m_suspend(true);
    }
    ~DisplaySuspension()
    {
        if (m_suspend)
            m_suspend(false);
    }

private:
    const std::function<void(bool)>& m_suspend;
};

bool isEmptyValue(const QVariant& v)
{
    if (v.isNull())
        return true;
    if (v.typeId() == QMetaType::QDateTime)
        return !v.toDateTime().isValid();
    return v.toString().isEmpty();
}

double dayNumberOrZero(const QVariant& v)
{
    return v.isNull() ? 0.0 : dt::toDayNumber(v.toDateTime());
}

// The two delivery-type texts, shared by every row (the stored texts include their quotes).
const QString kTakeOut = QStringLiteral("\"Take out\"");
const QString kWithDelivery = QStringLiteral("\"With delivery\"");

} // namespace

// ---- the query -------------------------------------------------------------------------------

QString BuildOrderQuery(const QDateTime& periodFrom, const QDateTime& periodTo, const QString& orderFilter)
{
    // The address reads as one: the three labels stand between blanks, and an order without an
    // address shows none (not the bare labels).
    // A missing part of the client's name is left out rather than emptying the whole name (an
    // upper-case function of a site may give nothing for an empty part).
    QString sql = QStringLiteral("SELECT o.*,winapi_charupper(coalesce(c.L_Name,''))||' '||winapi_charupper(coalesce(C.F_Name,''))||' '||"
                                 "winapi_charupper(coalesce(C.M_Name,'')) FIO,\r\nIIF(a.Address_ID IS NULL, '', "
                                 "winapi_charupper(S.Street_Name)|| '");
    sql += QStringLiteral(" h. ") + QStringLiteral("'") + QStringLiteral("||winapi_charupper(A.House)|| ")
        + QStringLiteral("'") + QStringLiteral(" flt. ") + QStringLiteral("'")
        + QStringLiteral("||winapi_charupper(a.Building)|| ") + QStringLiteral("'")
        + QStringLiteral(" flat. (office) ") + QStringLiteral("'") + QStringLiteral("||winapi_charupper(a.Flat)) Address,")
        + kCrLf;
    sql += QStringLiteral("E.SEND_TIME ESEND_TIME,E.EXPEDITOR_NAME EEXPEDITOR_NAME,E.RETURN_TIME "
                          "ERETURN_TIME,R.RESTAURANT_NAME,z.ZONE_NAME,a.ZONE_ID")
        + kCrLf;
    sql += QStringLiteral("FROM DLV_ORDERS o") + kCrLf;
    sql += QStringLiteral("Left Join DLV_CLIENTS C on C.Client_ID=O.Guest_ID") + kCrLf;
    sql += QStringLiteral("Left Join DLV_Addresses a on a.Address_ID=o.Address_ID") + kCrLf;
    sql += QStringLiteral("Left Join DLV_Streets s on s.Street_ID=a.Street_ID") + kCrLf;
    sql += QStringLiteral("Left Join DLV_ZONES z on z.ZONE_ID=a.ZONE_ID") + kCrLf;
    sql += QStringLiteral("Left Join DLV_EXPEDITORS_WORK E on E.ORDER_ID=o.ORDER_ID") + kCrLf;
    sql += QStringLiteral("Left Join DLV_RESTAURANTS R on R.RESTAURANT_ID=o.RESTAURANT_ID") + kCrLf;
    sql += QStringLiteral("WHERE (( o.WAIT_DELIVERY_TIME Between ") + SQLDateTime(periodFrom) + QStringLiteral(" AND ")
        + SQLDateTime(periodTo) + QStringLiteral(" )") + kCrLf;
    sql += QStringLiteral("OR    ( o.WORK_TIME between ") + SQLDateTime(periodFrom) + QStringLiteral(" AND ")
        + SQLDateTime(periodTo) + QStringLiteral(" ))");
    // The filter gets a line break of its own before it is appended.
    sql += kCrLf;
    if (!orderFilter.isEmpty())
        sql += orderFilter + kCrLf;
    return sql;
}

// ---- the filter text -------------------------------------------------------------------------

QString BuildOrderFilter(const OrderFilterChecks& checks)
{
    QString filter = checks.hideDeleted ? QStringLiteral("AND (o.DELETED=0)") : QString();
    QStringList terms;
    for (int n = 1; n <= 7; ++n)
        if (checks.status[size_t(n)])
            terms << QStringLiteral("(o.STATUS=%1)").arg(n);
    if (!terms.isEmpty())
        filter += QStringLiteral(" AND (") + terms.join(QStringLiteral(" OR ")) + QStringLiteral(")");
    return filter;
}

OrderFilterChecks ReadOrderFilter(const QString& orderFilter)
{
    OrderFilterChecks checks;
    const bool any = orderFilter.contains(QStringLiteral("STATUS"));
    for (int n = 1; n <= 7; ++n)
        checks.status[size_t(n)] = !any || orderFilter.contains(QStringLiteral("STATUS=%1").arg(n));
    checks.hideDeleted = orderFilter.contains(QStringLiteral("DELETED=0"));
    return checks;
}

// ---- calculated columns ------------------------------------------------------------------------

double RoundHalfEven2(double value)
{
    // Scaled to hundredths, then cleared of the binary noise below 1e-6 so that a decimal half
    // (1234.5) is seen as one; a half goes to the even neighbour.
    double scaled = value * 100.0;
    scaled = std::round(scaled * 1e6) / 1e6;
    const double lower = std::floor(scaled);
    const double fraction = scaled - lower;
    double r = fraction > 0.5 ? lower + 1 : lower;
    if (fraction == 0.5)
        r = std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1;
    return r / 100.0;
}

double DiscountPercent(double orderSumm, double summWcd)
{
    if (!(orderSumm > 0))
        return 0.0;
    return RoundHalfEven2((orderSumm - summWcd) * 100.0 / orderSumm);
}

// ---- row styles --------------------------------------------------------------------------------

QString OrderRowStyle(const Shared& shared, const OrderRowFacts& row, bool alarmTimerRunning, const QDateTime& now)
{
    // An empty status gets no status style, but still the style of a packet not received.
    const int s = row.status.isNull() ? 0 : row.status.toInt();
    const bool received = shared.boUseCallCenter ? row.getOrder.toBool() : true;
    const bool deleted = !row.deleted.isNull() && row.deleted.toInt() == 1;
    const bool exists = s >= 1 && s <= 9;
    QString style;
    if (deleted) {
        if (exists)
            style = QStringLiteral("SSD_%1").arg(s);
        if (!received)
            style = QStringLiteral("SSD_8");
        return style;
    }
    if (exists)
        style = QStringLiteral("SS_%1").arg(s);
    // At risk of being late: its own colours, flashing in the alarm colours when so set.
    if (IsLateRisk(s, deleted, row.promised, row.expected, now)) {
        style = QString::fromLatin1(LateRiskStyle);
        if (shared.boAlarmLateRisk && alarmTimerRunning && shared.AlarmFlashPhase)
            style = QStringLiteral("SS_9");
    }
    if ((s == 1 || s == 2 || s == 7) && alarmTimerRunning && shared.boAlarmSendExp && row.calcSendExp.isValid() && row.calcSendExp < now
        && shared.AlarmFlashPhase)
        style = QStringLiteral("SS_9");
    if (!received)
        style = QStringLiteral("SS_8");
    return style;
}

// ---- the list ----------------------------------------------------------------------------------

TOrderList::TOrderList(Station& station)
    : m_station(station)
{
}

TOrderList::~TOrderList() = default;

Dataset* TOrderList::dataset() const
{
    return m_station.dm ? &m_station.dm->cdsOrders : nullptr;
}

void TOrderList::Attach()
{
    Dataset* ds = dataset();
    if (!ds || m_attached == ds)
        return;
    m_attached = ds;
    ds->addCalculatedColumn(QStringLiteral("Total_Sum"), QMetaType::Double);
    ds->addCalculatedColumn(QStringLiteral("FDiscount"), QMetaType::Double);
    ds->addCalculatedColumn(QStringLiteral("DLV_TYPESTR"), QMetaType::QString, 20);
    ds->addCalculatedColumn(QStringLiteral("TOTAL_SUMM_WNP"), QMetaType::Double);
    ds->addCalculatedColumn(QStringLiteral("EXP_NAME"), QMetaType::QString, 50);
    ds->addCalculatedColumn(QStringLiteral("FGetOrder"), QMetaType::Bool);
    ds->addCalculatedColumn(QStringLiteral("WaitFromInsert"), QMetaType::QDateTime);
    ds->addCalculatedColumn(QStringLiteral("Expected"), QMetaType::QDateTime);
    ds->addCalculatedColumn(QStringLiteral("Margin"), QMetaType::Int);
    ds->setCalcFields([this](Dataset& d, int row) { CalcFields(d, row); });
}

// ---- the calculated columns' context ---------------------------------------------------------

OrderCalcContext OrderCalcContext::Live(const Shared& shared, const Clock& clock)
{
    OrderCalcContext c;
    c.useCallCenter = shared.boUseCallCenter;
    c.distributedDB = shared.boDistributedDB;
    c.isCenter = shared.boIsCenter;
    c.timeForGetPacks = shared.tiTimeForGetPacks;
    c.m_live = &shared;
    c.m_clock = &clock;
    return c;
}

OrderCalcContext OrderCalcContext::Copy(const Shared& shared, const Clock& clock)
{
    OrderCalcContext c = Live(shared, clock);
    c.m_live = nullptr;
    c.m_clock = nullptr;
    // The first employee of an id names it, as Shared::EmployeeName finds it.
    for (const auto& e : shared.Employees)
        if (e.item && !c.m_employees.contains(e.item->ident))
            c.m_employees.insert(e.item->ident, e.text);
    for (const auto& r : shared.RestForUse)
        c.m_ownRestaurants.insert(r.restId);
    c.m_now = dt::toDayNumber(clock.now());
    return c;
}

void OrderCalcContext::TakeForesight(const Foresight* foresight)
{
    model = foresight ? foresight->model() : nullptr;
    fleetRequest = foresight && foresight->fleetRequest ? foresight->fleetRequest() : ForesightFleetRequest {};
}

void OrderCalcContext::ReadFleetOutlook(fb::Connection& connection)
{
    if (model)
        fleet = ReadFleet(connection, model.get(), fleetRequest.listed, fleetRequest.usePersonnel);
}

QString OrderCalcContext::employeeName(qint64 id) const
{
    return m_live ? m_live->EmployeeName(id) : m_employees.value(id);
}

bool OrderCalcContext::isOwnRestaurant(qint32 restId) const
{
    return m_live ? m_live->IsOwnRestaurant(restId) : m_ownRestaurants.contains(restId);
}

double OrderCalcContext::now() const
{
    return m_clock ? dt::toDayNumber(m_clock->now()) : m_now;
}

void OrderCalcColumns::Find(const Dataset& ds)
{
    columnCount = ds.columnCount();
    const auto at = [&ds](const char* name) { return ds.columnIndex(latin(name)); };
    ORDER_SUMM = at("ORDER_SUMM");
    SUMM_WCD = at("SUMM_WCD");
    DLV_TYPE = at("DLV_TYPE");
    EEXPEDITOR_NAME = at("EEXPEDITOR_NAME");
    EXPEDITOR_ID = at("EXPEDITOR_ID");
    RESTAURANT_ID = at("RESTAURANT_ID");
    GET_TIME = at("GET_TIME");
    SEND_TIME = at("SEND_TIME");
    DATE_INSERT = at("DATE_INSERT");
    WAY_TIME = at("WAY_TIME");
    PRODUCTION_TIME = at("PRODUCTION_TIME");
    WAIT_DELIVERY_TIME = at("WAIT_DELIVERY_TIME");
    TOTAL_SUMM_WNP = at("TOTAL_SUMM_WNP");
    FDiscount = at("FDiscount");
    Total_Sum = at("Total_Sum");
    DLV_TYPESTR = at("DLV_TYPESTR");
    EXP_NAME = at("EXP_NAME");
    FGetOrder = at("FGetOrder");
    WaitFromInsert = at("WaitFromInsert");
    STATUS = at("STATUS");
    DELETED = at("DELETED");
    ESEND_TIME = at("ESEND_TIME");
    WORK_TIME = at("WORK_TIME");
    ZONE_ID = at("ZONE_ID");
    REAL_DELIVERY_TIME = at("REAL_DELIVERY_TIME");
    Expected = at("Expected");
    Margin = at("Margin");
}

void CalcOrderRow(const OrderCalcContext& s, OrderCalcColumns& c, Dataset& ds, int row)
{
    // The columns are looked up once per reading (the first row), not per row.
    if (row == 0 || c.columnCount != ds.columnCount())
        c.Find(ds);
    const auto v = [&ds, row](int column) { return column < 0 ? QVariant() : ds.value(row, column); };
    const auto set = [&ds, row](int column, const QVariant& value) {
        if (column >= 0)
            ds.setCalcValue(row, column, value);
    };

    const double orderSumm = c.ORDER_SUMM < 0 ? 0.0 : ds.number(row, c.ORDER_SUMM);
    const double summWcd = c.SUMM_WCD < 0 ? 0.0 : ds.number(row, c.SUMM_WCD);
    set(c.TOTAL_SUMM_WNP, orderSumm);
    set(c.FDiscount, DiscountPercent(orderSumm, summWcd));
    set(c.Total_Sum, summWcd);

    const QVariant type = v(c.DLV_TYPE);
    set(c.DLV_TYPESTR, (!type.isNull() && type.toInt() != 0) ? kTakeOut : kWithDelivery);

    const QString forwarder = v(c.EEXPEDITOR_NAME).toString().trimmed();
    set(c.EXP_NAME, !forwarder.isEmpty() ? forwarder : s.employeeName(v(c.EXPEDITOR_ID).toLongLong()));

    bool received = true;
    if (s.useCallCenter && s.distributedDB) {
        const QVariant getTime = v(c.GET_TIME);
        const QVariant sendTime = v(c.SEND_TIME);
        const bool overdue = s.now() - dayNumberOrZero(sendTime) > s.timeForGetPacks;
        if (s.isCenter) {
            if (!s.isOwnRestaurant(v(c.RESTAURANT_ID).toInt()))
                received = !(isEmptyValue(getTime) && overdue);
        } else {
            received = !(isEmptyValue(getTime) && !isEmptyValue(sendTime) && overdue);
        }
    }
    set(c.FGetOrder, received);

    const double t = dayNumberOrZero(v(c.DATE_INSERT)) + dt::timeOfDay(dayNumberOrZero(v(c.WAY_TIME)))
        + dt::timeOfDay(dayNumberOrZero(v(c.PRODUCTION_TIME)));
    const QVariant wait = v(c.WAIT_DELIVERY_TIME);
    const double waitDays = dayNumberOrZero(wait);
    if (dt::toMinutes(waitDays) < dt::toMinutes(t))
        set(c.WaitFromInsert, dt::fromDayNumber(t));
    else
        set(c.WaitFromInsert, wait.isNull() ? QVariant() : QVariant(wait.toDateTime()));

    // "Expected" and "Margin" (only with a model)
    if (!s.model || c.Expected < 0)
        return;
    // Only the values the order's status needs are read (most rows of a busy list are archived).
    ForesightOrder order;
    order.status = v(c.STATUS).toInt();
    order.deleted = v(c.DELETED).toInt() == 1;
    order.takeOut = !type.isNull() && type.toInt() == 1;
    const bool sent = order.status == 3 || order.status == 4 || order.status == 5;
    const bool waiting = order.status == 1 || order.status == 2 || order.status == 7;
    if (order.deleted || order.takeOut || (!sent && !waiting)) {
        set(c.Expected, QVariant());
        set(c.Margin, QVariant());
        return;
    }
    if (order.status == 5)
        order.realDelivery = v(c.REAL_DELIVERY_TIME).toDateTime();
    if (!order.realDelivery.isValid()) {
        order.zone = v(c.ZONE_ID).toLongLong();
        order.wayTime = v(c.WAY_TIME).toDateTime();
        if (sent) {
            order.departure = v(c.ESEND_TIME).toDateTime();
        } else {
            order.workTime = v(c.WORK_TIME).toDateTime();
            order.productionTime = v(c.PRODUCTION_TIME).toDateTime();
        }
    }
    const std::optional<QDateTime> expected
        = ExpectedDelivery(s.model.get(), s.fleet, order, dt::fromDayNumber(s.now()));
    set(c.Expected, expected ? QVariant(*expected) : QVariant());
    const std::optional<int> margin = expected ? DeliveryMargin(wait.toDateTime(), *expected) : std::nullopt;
    set(c.Margin, margin ? QVariant(*margin) : QVariant());
}

void TOrderList::CalcFields(Dataset& ds, int row)
{
    // The foresight of a reading is taken once, at its first row.
    if (row == 0 || !m_foresightTaken) {
        m_context = OrderCalcContext::Live(m_station.shared, m_station.clock);
        m_context.TakeForesight(m_station.foresight);
        if (m_context.model && ds.connection())
            m_context.ReadFleetOutlook(*ds.connection());
        m_foresightTaken = true;
    }
    CalcOrderRow(m_context, m_col, ds, row);
}

qint64 TOrderList::focusedOrder(const Dataset& ds) const
{
    if (!ds.isOpen() || ds.currentRow() < 0)
        return 0;
    const QVariant id = ds.field(QStringLiteral("ORDER_ID"));
    return id.isNull() ? 0 : id.toLongLong();
}

void TOrderList::afterRead(Dataset& ds, qint64 focused)
{
    // 6. back to the focused order (when it is still there)
    if (focused != 0)
        ds.locate(QStringLiteral("ORDER_ID"), focused);
    // 7. partner windows: "To the "Operator"" only when the operator application runs
    const bool operatorFound = FindPartnerWindows ? FindPartnerWindows() : false;
    if (EnableToOperator)
        EnableToOperator(operatorFound);
    // 8. no dataset filter is used.
    // 9. an empty list: the commands follow the empty row
    if (ds.isEmpty() && UpdateOrderActions)
        UpdateOrderActions(QVariant());
    // 10. the focused order again; the display resumes
    if (focused != 0)
        ds.locate(QStringLiteral("ORDER_ID"), focused);
}

void TOrderList::RefreshOrderList()
{
    Attach();
    Dataset* ds = dataset();
    if (!ds)
        throw StationError(QStringLiteral("The order list has no database"));
    TDM& dm = *m_station.dm;
    Shared& s = m_station.shared;
    // A background reading begun before this refresh is older than it: it will not land.
    ++m_generation;

    // 1. the focused order
    const qint64 focused = focusedOrder(*ds);
    {
        // 2. suspend the display (resumed at the end, also after an error)
        DisplaySuspension suspension(SuspendDisplay);
        // 3. pending edits are written and committed first
        if (ds->isOpen() && ds->hasPendingChanges()) {
            if (ds->state() != Dataset::State::Browse)
                ds->post();
            dm.ExecuteWithRetry(*ds);
            dm.FinishTransaction(true);
        }
        if (RebuildOrderQuery && !ds->isOpen()) {
            // 4. a new query
            ds->setCommandText(BuildOrderQuery(s.PeriodFrom, s.PeriodTo, s.OrderFilter));
            ds->setParams({});
            ds->open();
        } else if (RebuildOrderQuery) {
            // 4. a new query, read beside the shown rows: a query that fails (a lost
            // connection, a refused filter) leaves the list as it was.
            Dataset fresh(ds->connection(), ds->kind());
            fresh.copySetup(*ds);
            fresh.setCalcFields([this](Dataset& d, int row) { CalcFields(d, row); });
            fresh.setCommandText(BuildOrderQuery(s.PeriodFrom, s.PeriodTo, s.OrderFilter));
            fresh.setParams({});
            fresh.open();
            ds->swapRows(fresh);
        } else {
            // 5. a re-read; a changed row count is announced
            const int before = ds->rowCount();
            ds->refresh();
            if (ds->rowCount() != before && PlayAlertSound)
                PlayAlertSound();
        }
        afterRead(*ds, focused);
    }
    RebuildOrderQuery = false;
}

bool TOrderList::BackgroundRefreshRunning() const
{
    return m_reader && m_reader->busy();
}

void TOrderList::RefreshInBackground()
{
    Attach();
    Dataset* ds = dataset();
    if (!ds)
        throw StationError(QStringLiteral("The order list has no database"));
    if (BackgroundRefreshRunning())
        return;
    TDM& dm = *m_station.dm;
    Shared& s = m_station.shared;
    // Pending edits are written and committed first, on the main connection.
    if (ds->isOpen() && ds->hasPendingChanges()) {
        if (ds->state() != Dataset::State::Browse)
            ds->post();
        dm.ExecuteWithRetry(*ds);
        dm.FinishTransaction(true);
    }
    const bool rebuild = RebuildOrderQuery || !ds->isOpen();
    auto fresh = std::make_unique<Dataset>();
    fresh->copySetup(*ds);
    if (rebuild) {
        fresh->setCommandText(BuildOrderQuery(s.PeriodFrom, s.PeriodTo, s.OrderFilter));
        fresh->setParams({});
    }
    if (!m_reader)
        m_reader = std::make_unique<BackgroundReader>();
    const quint64 generation = m_generation;
    OrderCalcContext context = OrderCalcContext::Copy(s, m_station.clock);
    context.TakeForesight(m_station.foresight);
    auto calc = [context](Dataset& d) {
        // The forwarders out are read on the worker's own attachment, beside the list.
        OrderCalcContext withFleet = context;
        if (d.connection())
            withFleet.ReadFleetOutlook(*d.connection());
        d.setCalcFields([withFleet, columns = OrderCalcColumns()](Dataset& rows, int row) mutable {
            CalcOrderRow(withFleet, columns, rows, row);
        });
    };
    // The worker attaches to the database of the main connection, as that one was made.
    m_reader->read(std::move(fresh), dm.connMain.params(), calc,
                   [this, generation, rebuild](std::unique_ptr<Dataset> rows, const QString& error) {
                       landBackground(std::move(rows), error, generation, rebuild);
                   });
}

void TOrderList::landBackground(std::unique_ptr<Dataset> rows, const QString& error, quint64 generation, bool rebuild)
{
    Dataset* ds = dataset();
    Shared& s = m_station.shared;
    // Nothing lands inside a command, over pending edits, or over a newer refresh.
    const bool dropped = !ds || generation != m_generation || s.CommandHoldsPause() || !s.RefreshAllowed
        || (ds->isOpen() && ds->hasPendingChanges());
    bool landed = false;
    if (!dropped && !error.isEmpty()) {
        // A reading that met a server gone away takes the main connection's link down (its one
        // warning, the refresh paused) instead of a box at every tick; the rows stay as they were.
        const bool connectionLost = m_station.dm && m_station.dm->ConnectionLost();
        if (!connectionLost && ReportError) {
            // No tick starts another reading while the message is shown.
            TickPause pause(s);
            ReportError(error);
        }
    } else if (!dropped && rows) {
        ++m_generation;
        const qint64 focused = focusedOrder(*ds);
        {
            DisplaySuspension suspension(SuspendDisplay);
            const int before = ds->isOpen() ? ds->rowCount() : -1;
            ds->swapRows(*rows);
            if (!rebuild && ds->rowCount() != before && PlayAlertSound)
                PlayAlertSound();
            afterRead(*ds, focused);
        }
        RebuildOrderQuery = false;
        landed = true;
    }
    // The old rows (or the dropped new ones) are released on the worker.
    if (m_reader)
        m_reader->release(std::move(rows));
    if (BackgroundRefreshEnded)
        BackgroundRefreshEnded(landed);
}

void TOrderList::ShowFilterWindow(OrderFilterDialog& dialog)
{
    Shared& s = m_station.shared;
    RefreshGuard guard(s);
    OrderFilterChoice initial;
    initial.from = dt::isZero(s.PeriodFrom) ? m_station.clock.today() : s.PeriodFrom.date();
    initial.to = s.PeriodTo.isValid() ? s.PeriodTo.date().addDays(-1) : initial.from;
    initial.checks = ReadOrderFilter(s.OrderFilter);
    QStringList names;
    for (int n = 1; n <= 7; ++n)
        names << s.StatusTable[n].name;
    if (const std::optional<OrderFilterChoice> choice = dialog.ShowFilter(initial, names, s.boUse_TouchScreen)) {
        s.OrderFilter = BuildOrderFilter(choice->checks);
        s.PeriodFrom = QDateTime(choice->from, QTime(0, 0));
        s.PeriodTo = QDateTime(choice->to.addDays(1), QTime(0, 0));
    }
    RebuildOrderQuery = true;
    RefreshOrderList();
}

qint64 TOrderList::CurrentOrderID() const
{
    const QVariant v = CurrentValue(QStringLiteral("ORDER_ID"));
    return v.isNull() ? 0 : v.toLongLong();
}

QVariant TOrderList::CurrentValue(const QString& column) const
{
    const Dataset* ds = dataset();
    if (!ds || !ds->isOpen() || ds->currentRow() < 0)
        return {};
    return ds->value(ds->currentRow(), column);
}

QVariantMap TOrderList::CurrentRow() const
{
    QVariantMap row;
    const Dataset* ds = dataset();
    if (!ds || !ds->isOpen() || ds->currentRow() < 0)
        return row;
    for (int c = 0; c < ds->columnCount(); ++c)
        row.insert(ds->column(c).name, ds->value(ds->currentRow(), c));
    return row;
}
