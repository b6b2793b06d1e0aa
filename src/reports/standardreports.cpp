/*
 * Turns each standard report and its request into a statement, runs it into the report data set,
 * and lays out its template for a viewer. Run asks for the period (or the departures filter)
 * through the injected dialogs and builds the statement with ReportStatement. It then opens
 * ForReportsTab with openReport, adds the client index for one forwarder's work, and hands a
 * layout job from startLayout to the viewer. Prepare does the same without dialogs and returns the
 * finished pages. TRepDM and ReportVariables are made on first use and kept, so every report
 * shares one data set and one set of variables, and reads commit their transaction right after.
 */
#include "reports/standardreports.h"

#include "core/errors.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/ui.h"
#include "db/tdm.h"
#include "reports/engine/reportrenderer.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace {

QString D(const QDate& d)
{
    // Midnight of the day as an SQL date-time literal. Statements pass to.addDays(1) to cover a
    // whole last day, so a one-day period X runs from X 00:00 to X+1 00:00.
    return SQLDateTime(QDateTime(d, QTime(0, 0)));
}

// E(x) and F(x): the date as DD.MM.YYYY, quoted as a string literal.
QString E(const QDate& d)
{
    return QLatin1Char('\'') + d.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('\'');
}

QString F(const QDate& d)
{
    return E(d);
}

// Reads end their transaction at once: a long one holds back the shared database.
void endRead(fb::Connection& c)
{
    if (c.inTransaction())
        c.commit();
}

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

QString join(const QStringList& lines)
{
    // Lines are joined with CRLF, so a condition split over two list elements still reads as one
    // statement.
    return lines.join(QStringLiteral("\r\n"));
}

QString byOrders(const ReportRequest& r, const QString& S)
{
    // "Returned" is the forwarder's return time (the departure's), and the rows come in the
    // order they were received
    if (r.byLogicalDate)
        return join({ L("SELECT O.*,e.EXPEDITOR_NAME,e.RETURN_TIME EXP_RETURN_TIME FROM DLV_ORDERS o"),
            L("Left Join dlv_expeditors_work e on e.order_id=o.order_id"),
            L("WHERE (O.VX_LDATE_CLOSE  between ") + D(r.from) + L(" AND ") + D(r.to) + L(")"), L("AND O.DELETED<>1"),
            L("ORDER BY O.APPLY_TIME, O.ORDER_ID") });
    // a union is ordered by the positions of its columns: the sort keys lead
    const QString head = L("SELECT O.APPLY_TIME SORT_TIME,O.ORDER_ID SORT_ID,O.*,e.EXPEDITOR_NAME,e.RETURN_TIME EXP_RETURN_TIME FROM DLV_ORDERS o");
    // The first half takes orders applied in the period, the second orders whose departure came
    // back in it, and S narrows both halves. UNION drops rows that come out the same in both
    // halves, so an order meeting both conditions appears once. The logical-date form above
    // filters only on VX_LDATE_CLOSE and DELETED, without S.
    return join({ head, L("Left Join dlv_expeditors_work e on e.order_id=o.order_id"),
        L("WHERE (O.APPLY_TIME  between ") + D(r.from) + L(" AND ") + D(r.to.addDays(1)) + L(")"), L("AND O.DELETED<>1"),
        L("AND ") + S, L("UNION"), head, L("Right Join dlv_expeditors_work e on e.order_id=o.order_id"),
        L("WHERE (e.return_time  between ") + D(r.from) + L(" AND ") + D(r.to.addDays(1)) + L(")"), L("AND O.DELETED<>1"),
        L("AND ") + S, L("ORDER BY 1, 2") });
}

QString totalExp(const ReportRequest& r, const QString& S)
{
    // By logical date the period ends at midnight of r.to rather than the next day, the left join
    // keeps orders without a departure, and no status condition applies.
    if (r.byLogicalDate)
        return join({ L("SELECT O.*,e.EXPEDITOR_NAME FROM DLV_ORDERS O"),
            L("Left Join dlv_expeditors_work e on e.order_id=o.order_id"),
            L("WHERE (o.VX_LDATE_CLOSE between ") + D(r.from) + L(" AND ") + D(r.to) + L(" )"),
            L("AND ( O.DELETED = 0 )"), L("AND ( O.DLV_TYPE<>1 )"), L("ORDER BY O.EXPEDITOR_ID, O.APPLY_TIME, O.ORDER_ID") });
    // By real date the right join keeps only orders with a departure sent or returned in the
    // period, narrowed by S.
    return join({ L("SELECT O.*,e.EXPEDITOR_NAME FROM DLV_ORDERS O"),
        L("Right Join dlv_expeditors_work e on e.order_id=o.order_id"),
        L("WHERE ((e.return_time between ") + D(r.from) + L(" AND ") + D(r.to.addDays(1)) + L(" )"),
        L("or (e.SEND_time between ") + D(r.from) + L(" AND ") + D(r.to.addDays(1)) + L(" ))"), L("AND"), S,
        L("AND ( O.DELETED = 0 )"), L("AND ( O.DLV_TYPE<>1 )"), L("ORDER BY O.EXPEDITOR_ID, O.APPLY_TIME, O.ORDER_ID") });
}

// Always filters on APPLY_TIME: the logical-date flag is not read, and the status condition for
// TotalOper does not depend on onlyMadeOrders.
QString totalOper(const ReportRequest& r, const QString& S)
{
    // the operator ids of the cash server rarely match a personnel id: the name kept with the
    // order stands in for the employee's when the join finds none
    return join({ L("SELECT O.*,COALESCE(E.personal_name,O.OPERATOR_NAME) PERSONAL_NAME,Z.ZONE_NAME,Z.ZONE_ID FROM DLV_ORDERS O"),
        L("Left Join dlv_Personals e on e.Personal_id=o.Operator_id"),
        L("Left Join dlv_Addresses a on a.Address_id=o.address_id"), L("Left Join dlv_ZONES z on z.ZONE_id=a.ZONE_id"),
        L("WHERE (o.apply_time between ") + D(r.from) + L(" AND ") + D(r.to.addDays(1)) + L(" )"), L("and ") + S,
        L("ORDER BY O.operator_ID,Z.ZONE_ID, O.ORDER_ID") });
}

QString allClients(const ReportRequest& r)
{
    // Clients are selected by registration date, with E/F quoted day strings as bounds and no
    // status condition. A client with several addresses or phones gives one row for each
    // combination produced by the left joins.
    return join({ L("select c.client_id,c.f_name,c.l_name,c.m_name,c.e_mail, birthday,c.vip_flag,c.reg_date,"),
        L("c.orders_count COrdersCount,"),
        L("a.address_id,a.house, a.building, a.flat, a.floor, a.entry, a.street_id, a.orders_count aOrdersCount,"),
        L("s.street_name,"), L("o.company_name, ad.advert_name,ph.phone_number"), L("From DLV_Clients c"),
        L("Left Join dlv_addresses a on a.client_id=c.client_id"), L("Left Join dlv_streets s on s.street_id=a.street_id"),
        L("left join dlv_organizations o on o.company_id=c.company_id"),
        L("left join dlv_advert ad on ad.advert_id=c.advert_id"),
        L("Left join GETPHONESBYADDRESS(a.address_id) g on g.address_id=a.address_id"),
        L("Left Join dlv_client_phones ph on ph.phone_number_id=g.phone_number_id"),
        L("where (C.reg_date between ") + F(r.from) + L(" and ") + F(r.to.addDays(1)) + L(")"),
        r.orderByName ? L("Order by C.L_NAME,C.F_NAME,C.M_NAME") : L("Order by C.Client_ID") });
}

QString expWorks(const ReportRequest& r, const QString& S)
{
    const QStringList head = { L("SELECT O.EXPEDITOR_ID, SUM(O.ORDER_SUMM) ORDER_SUM, SUM(O.PAYED_SUMM) PAYED_SUM,o.Money_Name,o.Money_Type_Name,e.EXPEDITOR_NAME"),
        L("FROM DLV_ORDERS O"), L("Right Join dlv_expeditors_work e on e.order_id=o.order_id") };
    const QString group = L("GROUP BY o.EXPEDITOR_ID,e.EXPEDITOR_NAME,o.Money_Name,o.Money_Type_Name");
    // The id goes into the text as a number; a forwarder below 0 means all forwarders.
    const QString id = QString::number(r.forwarder);
    // All forwarders gives totals per forwarder and money kind. By logical date there is no status
    // condition, and the bounds are E's quoted day strings.
    if (r.forwarder < 0 && r.byLogicalDate)
        return join(head + QStringList { L("WHERE "), L("(o.VX_LDATE_CLOSE between ") + E(r.from) + L(" AND ") + E(r.to) + L(")"),
                               L("AND ( o.DELETED = 0 )"), L("AND ( o.DLV_TYPE<>1 )"), group });
    // All forwarders by real date: departures sent or returned in the period, narrowed by S.
    if (r.forwarder < 0)
        return join(head + QStringList {
                               L("WHERE (( e.return_time between ") + D(r.from) + L("  AND ") + D(r.to.addDays(1)) + L(" ) OR "),
                               L("( e.send_time between ") + D(r.from) + L("  AND ") + D(r.to.addDays(1)) + L(" ))"),
                               L(" AND ") + S, L("AND ( o.DELETED = 0 )"), L("AND (o.DLV_TYPE<>1)"), group });
    // One forwarder gives one row per order and per entry of dlv_discountsfororder. The ORDER BY
    // sits inside an SQL comment; for a forwarder id above 0, Run orders these rows with the
    // client index on MONEY_TYPE_NAME, ORDER_ID and aNUM_Disc instead.
    if (r.byLogicalDate)
        return join({ L("SELECT O.*,pr.*,e.EXPEDITOR_NAME"), L("FROM DLV_ORDERS O"),
            L("Left Join dlv_expeditors_work e on e.order_id=o.order_id"),
            L("Left Join dlv_discountsfororder(o.order_ID) pr on pr.aorder_id=o.order_id"), L("WHERE o.expeditor_ID=") + id,
            L("and (o.VX_LDATE_CLOSE between ") + E(r.from) + L(" AND ") + E(r.to) + L(")"), L("AND ( O.DELETED = 0 )"),
            L("AND ( O.DLV_TYPE<>1 )"), L("/*ORDER BY O.Money_Type,O.ORDER_ID,pr.aNUM_Disc*/") });
    // By real date the forwarder is matched on the departure (e.expeditor_ID); by logical date it
    // is matched on the order (o.expeditor_ID).
    return join({ L("SELECT O.*,pr.*,e.EXPEDITOR_NAME"), L("FROM DLV_ORDERS O"),
        L("Right Join dlv_expeditors_work e on e.order_id=o.order_id"),
        L("Left Join dlv_discountsfororder(o.order_ID) pr on pr.aorder_id=o.order_id"), L("WHERE e.expeditor_ID=") + id,
        L("and ((e.return_time between ") + E(r.from) + L(" AND ") + E(r.to.addDays(1)) + L(")"),
        L("or (e.SEND_time between ") + E(r.from) + L(" AND ") + E(r.to.addDays(1)) + L("))"), L("AND"), S,
        L("AND ( O.DELETED = 0 )"), L("AND ( O.DLV_TYPE<>1 )"), L("/*ORDER BY O.Money_Type,O.ORDER_ID,pr.aNUM_Disc*/") });
}

QString byExpTimes(const ReportRequest& r, const QString& S)
{
    // ResultTime is the departure's return time minus its send time, computed by the database.
    const QStringList head = { L("SELECT O.APPLY_TIME, EW.SEND_TIME, EW.RETURN_TIME RET_TIME,"),
        L("       EW.EXPEDITOR_NAME EXP_NAME, O.EXPEDITOR_ID,(EW.RETURN_TIME-EW.SEND_TIME) as ResultTime,o.MONEY_ID") };
    if (r.byLogicalDate)
        return join(head + QStringList { L("FROM DLV_ORDERS O"), L("Left JOIN DLV_EXPEDITORS_WORK EW ON EW.ORDER_ID = O.ORDER_ID"),
                               L("WHERE ( o.VX_LDATE_CLOSE between ") + D(r.from) + L(" AND "), D(r.to) + L(" )"),
                               L("AND ( O.DELETED = 0 )"), L("AND (o.DLV_TYPE<>1)"), L("ORDER BY O.APPLY_TIME") });
    return join(head + QStringList { L("FROM DLV_ORDERS O"), L("RIGHT JOIN DLV_EXPEDITORS_WORK EW ON EW.ORDER_ID = O.ORDER_ID"),
                           L("WHERE (( ew.return_time between ") + D(r.from) + L(" AND "), D(r.to.addDays(1)) + L(" ) or"),
                           L("( ew.send_time between ") + D(r.from) + L(" AND "), D(r.to.addDays(1)) + L(" ))"), L("AND"), S,
                           L("AND ( O.DELETED = 0 )"), L("AND (o.DLV_TYPE<>1)"), L("ORDER BY O.APPLY_TIME") });
}

QString clientsPayment(const ReportRequest& r, const QString& S)
{
    QStringList lines = { L("SELECT C.CLIENT_ID, C.L_NAME, C.F_NAME, C.M_NAME, CP.PHONE_NUMBER,"),
        L("       s.street_name STREET, A.HOUSE, A.BUILDING, A.FLAT,"),
        L("       COUNT( O.ORDER_ID ) AS ORDER_CNT, SUM( O.ORDER_SUMM ) AS ORDERED, SUM( O.PAYED_SUMM ) AS PAYED,o.MONEY_ID,O.MONEY_NAME,O.MONEY_TYPE_NAME"),
        L("FROM DLV_ORDERS O"), L("JOIN DLV_CLIENTS C ON C.CLIENT_ID = O.GUEST_ID"),
        L("JOIN DLV_ADDRESSES A ON A.ADDRESS_ID = O.ADDRESS_ID"), L("Left join DLV_Streets s on s.street_id=a.street_id"),
        L("LEFT JOIN DLV_CLIENT_FIRST_PHONE( C.CLIENT_ID ) CP ON CP.O_CLIENT_ID = C.CLIENT_ID") };
    // By logical date the status condition is left out. By real date S follows the upper bound,
    // whose line ends with AND.
    if (r.byLogicalDate)
        lines << L("WHERE ( O.VX_LDATE_CLOSE between ") + D(r.from) + L("  AND ") << D(r.to) + L(" ) ")
              << L("AND ( O.DELETED = 0 )");
    else
        lines << L("WHERE ( O.APPLY_TIME between ") + D(r.from) + L("  AND ") << D(r.to.addDays(1)) + L(" ) AND") << S
              << L("AND ( O.DELETED = 0 )");
    // Grouped per client, phone, address and money kind, so one client paying in two kinds gives
    // two rows.
    lines << L("GROUP BY C.CLIENT_ID, C.L_NAME, C.F_NAME, C.M_NAME, CP.PHONE_NUMBER,")
          << L("         s.STREET_name, A.HOUSE, A.BUILDING, A.FLAT,O.Money_ID,O.MONEY_NAME,O.MONEY_TYPE_NAME")
          << L("ORDER BY C.L_NAME, C.F_NAME, C.M_NAME");
    return join(lines);
}

QString dayPhoto(const ReportRequest& r, const QString& S)
{
    QStringList lines = { L("SELECT C.CLIENT_ID, C.L_NAME, C.F_NAME, C.M_NAME,"),
        L("       s.street_Name STREET, A.HOUSE, A.BUILDING, A.FLAT,"),
        L("       O.ORDER_ID, O.PAYED_SUMM AS PAYED, O.APPLY_TIME, O.WORK_TIME,"),
        L("       EW.EXPEDITOR_NAME, EW.SEND_TIME, EW.RETURN_TIME,"), L("       O.REAL_DELIVERY_TIME,o.MONEY_ID,ORDER_NUM"),
        L("FROM DLV_ORDERS O") };
    const QStringList joins = { L("JOIN DLV_CLIENTS C ON C.CLIENT_ID = O.GUEST_ID"),
        L("JOIN DLV_ADDRESSES A ON A.ADDRESS_ID = O.ADDRESS_ID"), L("Left join DLV_Streets s on s.street_id=a.street_id") };
    // The logical-date form left-joins departures and keeps orders without one; the real-date form
    // right-joins and keeps departures sent or returned in the period.
    if (r.byLogicalDate) {
        lines << L("left JOIN DLV_EXPEDITORS_WORK EW ON EW.ORDER_ID = O.ORDER_ID") << joins
              << L("WHERE ( o.VX_LDATE_CLOSE between ") + D(r.from) + L(" AND ") + D(r.to) + L(" ) ")
              << L("AND ( O.DELETED = 0 )");
    } else {
        lines << L("RIGHT JOIN DLV_EXPEDITORS_WORK EW ON EW.ORDER_ID = O.ORDER_ID") << joins
              << L("WHERE (( ew.return_time between ") + D(r.from) + L(" AND ") + D(r.to.addDays(1)) + L(" ) or")
              << L("( ew.send_time between ") + D(r.from) + L(" AND ") + D(r.to.addDays(1)) + L(" ))") << L("AND") << S
              << L("AND ( O.DELETED = 0 )");
    }
    // An empty selection adds no filter, so every restaurant is reported.
    if (!r.restaurants.isEmpty()) {
        QStringList ids;
        for (qint64 id : r.restaurants)
            ids << QString::number(id);
        // qualified: the addresses have a RESTAURANT_ID of their own
        lines << L(" and (O.RESTAURANT_ID in(") + ids.join(QLatin1Char(',')) + L("))");
    }
    lines << L("ORDER BY O.APPLY_TIME");
    return join(lines);
}

QString summaries(StandardReport rep, const ReportRequest& r, const QString& S)
{
    // ByZones selects set 0, ByZips set 1, and any other report set 2. All four arrays share that
    // index.
    const int kind = rep == StandardReport::ByZones ? 0 : rep == StandardReport::ByZips ? 1 : 2;
    const char* columns[] = { "Z.ZONE_ID, Z.ZONE_NAME", "Z.ZIP_ID,Z.ZIPCODE", "Z.Restaurant_ID,Z.Restaurant_Name" };
    const char* joins[] = { "LEFT JOIN DLV_ZONES Z ON Z.ZONE_ID = A.ZONE_ID", "LEFT JOIN DLV_ZIPS Z ON Z.ZIP_ID = A.ZIP_ID",
        "LEFT JOIN DLV_RESTAURANTS Z ON Z.RESTAURANT_ID = O.RESTAURANT_ID" };
    const char* groups[] = { "GROUP BY Z.ZONE_ID, Z.ZONE_NAME", "GROUP BY Z.ZIP_ID, Z.ZIPCODE",
        "GROUP BY Z.RESTAURANT_ID, Z.RESTAURANT_NAME" };
    const char* orders[] = { "ORDER BY ORDER_SUMM, Z.ZONE_NAME", "ORDER BY ORDER_SUMM, Z.ZIPCODE",
        "ORDER BY ORDER_SUMM, Z.RESTAURANT_NAME" };
    // Ordered by paid sum ascending, then by the group's name. Unlike most statements here, S
    // applies in both date kinds, after the period line that ends with AND.
    return join({ L("SELECT COUNT( O.ORDER_ID ) ORDER_COUNT, SUM( O.PAYED_SUMM ) ORDER_SUMM,"), L(columns[kind]),
        L("FROM DLV_ORDERS O"), L("LEFT JOIN DLV_ADDRESSES A ON A.ADDRESS_ID = O.ADDRESS_ID"), L(joins[kind]),
        r.byLogicalDate ? L("WHERE ( O.VX_LDATE_CLOSE between ") + D(r.from) + L(" AND ")
                        : L("WHERE ( O.APPLY_TIME between ") + D(r.from) + L(" AND "),
        r.byLogicalDate ? D(r.to) + L(" ) AND") : D(r.to.addDays(1)) + L(" ) AND"), S, L("AND ( O.DELETED = 0 )"),
        L(groups[kind]), L(orders[kind]) });
}

QString byAdverts(const ReportRequest& r)
{
    // The period reaches the procedure dlv_repby_adverts as quoted day strings, with the day after
    // r.to as the end. No status condition or date kind applies.
    return join({ L("Select Count(ap.r_order_id) ORDERS,sum(ap.r_sum) ORDERS_SUM,"),
        L("ap.r_zone_id ZONE_ID,ap.r_zone_name ZONE_NAME,"), L("ap.r_advert_id ADVERT_ID,ap.r_advert_name AVERT_NAME,"),
        L("ap.r_street_id STREET_ID,ap.r_street_name STREET_NAME"),
        L("From dlv_repby_adverts(") + F(r.from) + L(" , ") + F(r.to.addDays(1)) + L(") ap"), L("Group by"),
        L("ap.r_advert_id,ap.r_advert_name,"), L("ap.r_zone_id,ap.r_zone_name,"), L("ap.r_street_id,ap.r_street_name") });
}

} // namespace

const std::vector<StandardReportInfo>& StandardReportTable()
{
    static const std::vector<StandardReportInfo> table = {
        { StandardReport::ByOrders, "OrdersRepItem", "On realization of printed orders", "ByOrders.frf", false, "ByOrders" },
        { StandardReport::TotalExp, "TotalByExpsItem", "General on forwarders", "TotalExp.frf", false, "TotalExp" },
        { StandardReport::TotalOper, "TotalByOpersItem", "General on operators", "TotalOper.frf", true, "TotalOper" },
        { StandardReport::AllClients, "miAllClients", "General on clients", "AllClients.frf", true, "AllClients" },
        { StandardReport::ExpWorks, "ExpWorksItem", "On work of forwarders", "ExpeditorsWork.frf", false, "ExpeditorsWork" },
        { StandardReport::ByExpTimes, "RepByExpTimesItem", "On time of forwarder's work", "ByExpTimes.frf", false, "ByExpTimes" },
        { StandardReport::ClientsPayment, "miClientSumm", "Sum of clients according clients", "ClientsPayment.frf", false,
            "ClientsPayment" },
        { StandardReport::DayPhoto, "miDayPhoto", "Photo of the day", "PhotoOfTheDay.frf", false, "PhotoOfTheDay" },
        { StandardReport::ByZones, "miRepByZones", "On delivery zones", "ByZoneSumm.frf", false, "ByZoneSumm" },
        { StandardReport::ByZips, "miRepByZIPS", "On post offices", "ByZIPSumm.frf", false, "ByZIPSumm" },
        { StandardReport::ByRests, "miRepByRests", "On restaurants", "ByRestSumm.frf", false, "ByRestSumm" },
        { StandardReport::ByAdverts, "miRepByAdverts", "On information sources", "RepAdverts.frf", true, "RepAdverts" },
    };
    return table;
}

const StandardReportInfo& ReportInfo(StandardReport report)
{
    for (const StandardReportInfo& i : StandardReportTable())
        if (i.report == report)
            return i;
    // A report missing from the table gets the first entry.
    return StandardReportTable().front();
}

QString StatusCondition(StandardReport report, bool made)
{
    // made narrows the statuses, and TotalOper ignores it. AllClients and ByAdverts get an empty
    // condition, which their statements never use.
    switch (report) {
    case StandardReport::ByOrders:
    case StandardReport::TotalExp:
    case StandardReport::ExpWorks:
        return made ? L("(o.STATUS IN (4,5))") : L("(o.STATUS in (3,4,5))");
    case StandardReport::ByExpTimes:
        return made ? L("(O.STATUS = 5)") : L("(O.STATUS in (3,4,5))");
    case StandardReport::ClientsPayment:
        return made ? L("(O.STATUS =5)") : L("(O.STATUS <> 6)");
    case StandardReport::DayPhoto:
    case StandardReport::ByZones:
    case StandardReport::ByZips:
    case StandardReport::ByRests:
        return made ? L("(O.STATUS =5)") : L("(O.STATUS<>6)");
    case StandardReport::TotalOper:
        return L("(o.STATUS IN (1,2,3,4,5,7))");
    case StandardReport::AllClients:
    case StandardReport::ByAdverts:
        break;
    }
    return {};
}

QString ReportStatement(StandardReport report, const ReportRequest& r)
{
    const QString S = StatusCondition(report, r.onlyMadeOrders);
    switch (report) {
    case StandardReport::ByOrders: return byOrders(r, S);
    case StandardReport::TotalExp: return totalExp(r, S);
    case StandardReport::TotalOper: return totalOper(r, S);
    case StandardReport::AllClients: return allClients(r);
    case StandardReport::ExpWorks: return expWorks(r, S);
    case StandardReport::ByExpTimes: return byExpTimes(r, S);
    case StandardReport::ClientsPayment: return clientsPayment(r, S);
    case StandardReport::DayPhoto: return dayPhoto(r, S);
    case StandardReport::ByZones:
    case StandardReport::ByZips:
    case StandardReport::ByRests: return summaries(report, r, S);
    case StandardReport::ByAdverts: return byAdverts(r);
    }
    return {};
}

QString ReportTemplateFile(StandardReport report, const ReportRequest& r)
{
    // Any forwarder id of 0 or more switches to the one-forwarder template, while
    // UsesExpeditorIndex needs an id above 0. Forwarder 0 therefore gets this template without the
    // index.
    if (report == StandardReport::ExpWorks && r.forwarder >= 0)
        return QStringLiteral("ExpeditorWork.frf");
    return QString::fromLatin1(ReportInfo(report).templateFile);
}

bool UsesExpeditorIndex(StandardReport report, const ReportRequest& r)
{
    return report == StandardReport::ExpWorks && r.forwarder > 0;
}

// ---- the commands ----------------------------------------------------------------------------

StandardReports::StandardReports(Station& station, ReportServices services)
    : m_station(station)
    , m_services(services)
{
}

StandardReports::~StandardReports() = default;

TRepDM& StandardReports::RepDM()
{
    // Made on first use and kept for the object's life. Without a station database the call throws
    // StationError, which also covers the later m_station.dm uses in openReport that come after
    // RepDM().
    if (!m_repDM) {
        if (!m_station.dm)
            throw StationError(QString::fromUtf8(msg::DbOpenError));
        m_repDM = std::make_unique<TRepDM>(&m_station.dm->connMain);
    }
    return *m_repDM;
}

ReportVariables& StandardReports::Variables()
{
    if (!m_vars) {
        // The callback captures this, so the variables must not outlive this object; as members of
        // it, they do not.
        m_vars = std::make_unique<ReportVariables>(m_station.shared, RepDM(), [this](qint64 id) { return EmployeeName(id); });
        // The name comes from the shared list entry whose item ident equals inrestid; with several
        // matches the last one wins.
        for (const auto& r : m_station.shared.Restaurants)
            if (r.item && r.item->ident == m_station.shared.inrestid)
                m_vars->RestaurantName = r.text;
        // Only when the list gave no name and the database is connected is the name read from
        // DLV_RESTAURANTS. A failing read is rolled back and leaves the name empty; since m_vars
        // already exists by then, it is not tried again.
        if (m_vars->RestaurantName.isEmpty() && m_station.dm && m_station.dm->Connected()) {
            try {
                m_vars->RestaurantName = m_station.dm->connMain
                                             .selectValue(QStringLiteral("SELECT RESTAURANT_NAME FROM DLV_RESTAURANTS WHERE RESTAURANT_ID = ?"),
                                                 { m_station.shared.inrestid })
                                             .toString();
                endRead(m_station.dm->connMain);
            } catch (const std::exception&) {
                if (m_station.dm->connMain.inTransaction())
                    m_station.dm->connMain.rollback();
            }
        }
    }
    return *m_vars;
}

QString StandardReports::EmployeeName(qint64 id)
{
    // Shared's own names come first. The database is asked only for an id they lack, and only when
    // connected.
    QString name = m_station.shared.EmployeeName(id);
    if (!name.isEmpty() || !m_station.dm || !m_station.dm->Connected())
        return name;
    // All personal names, keyed by VX_PERSONAL_ID, are read once per object and cached. The flag
    // is set before the read, so a failing read is not repeated and leaves the cache empty, and
    // later changes to DLV_PERSONALS are not seen.
    if (!m_personalNamesRead) {
        m_personalNamesRead = true;
        Dataset ds(&m_station.dm->connMain, Dataset::Kind::Client);
        ds.open(QStringLiteral("SELECT VX_PERSONAL_ID, PERSONAL_NAME FROM DLV_PERSONALS"));
        endRead(m_station.dm->connMain);
        for (int r = 0; r < ds.rowCount(); ++r)
            m_personalNames[ds.value(r, 0).toLongLong()] = ds.value(r, 1).toString();
    }
    // An unknown id gives an empty string.
    auto it = m_personalNames.find(id);
    return it == m_personalNames.end() ? QString() : it->second;
}

QString StandardReports::TemplateMissingText(const QString& relativePath)
{
    return QString::fromUtf8(msg::TemplateMissingMessage) + QLatin1Char(' ') + relativePath;
}

QString StandardReports::TemplatePath(const QString& file) const
{
    // A template folder set on the object takes the place of ProgramDir's Reports folder.
    if (!m_templateFolder.isEmpty())
        return QDir(m_templateFolder).filePath(file);
    return m_station.shared.ProgramDir + QStringLiteral("Reports/") + file;
}

void StandardReports::openReport(const QString& sql, bool moveFirst)
{
    TRepDM& dm = RepDM();
    // Clearing the index here matters: an index from the previous report would otherwise reorder
    // the new rows by stale positions.
    if (dm.ForReportsTab.isOpen())
        dm.ForReportsTab.close();
    dm.ClearIndex();
    dm.ForReportsTab.setCommandText(sql);
    try {
        dm.ForReportsTab.open();
        endRead(m_station.dm->connMain);
    } catch (...) {
        // On failure the read is rolled back and the error passes on to the caller.
        if (m_station.dm->connMain.inTransaction())
            m_station.dm->connMain.rollback();
        throw;
    }
    if (moveFirst)
        dm.ForReportsTab.first();
}

std::unique_ptr<ReportLayoutJob> StandardReports::startLayout(const QString& file)
{
    const QString path = TemplatePath(file);
    if (!QFileInfo::exists(path))
        throw ReportError(TemplateMissingText(QStringLiteral("Reports/") + file));
    ReportTemplate tpl = ReportTemplate::load(path);
    if (tpl.title.isEmpty())
        tpl.title = QFileInfo(file).completeBaseName();
    ReportRenderer renderer(std::move(tpl));
    // The renderer gets only a raw pointer. keepAlive below hands the shared owner to the job, so
    // the data set lives as long as the job does.
    auto data = std::make_shared<RepDataSet>(RepDM());
    renderer.setData(data.get());
    ReportVariables& vars = Variables();
    const QString kind = ReportTemplate::kindOfFile(path);
    // The lambda holds the variables by reference and the template kind by value, so the job must
    // not outlive this object.
    renderer.setVariables([&vars, kind](const QString& n, QVariant& v) { return vars.GetValue(kind, n, v); });
    renderer.setHostNames(&ReportVariables::IsRowName);
    // The layout's current time comes from the station clock, the same clock that supplies today
    // to the departures filter.
    renderer.setNow(m_station.clock.now());
    std::unique_ptr<ReportLayoutJob> job = renderer.start();
    job->keepAlive(std::move(data));
    return job;
}

RenderedReport StandardReports::render(const QString& file)
{
    // finish lays out every page before returning.
    return startLayout(file)->finish();
}

bool StandardReports::RunStandardTemplate(const QString& file)
{
    if (!QFileInfo::exists(TemplatePath(file))) {
        m_station.ui.error(TemplateMissingText(QStringLiteral("Reports/") + file));
        return false;
    }
    std::unique_ptr<ReportLayoutJob> job = startLayout(file);
    // Without a viewer the job is dropped, yet the call still returns true.
    if (m_services.viewer)
        m_services.viewer->ShowReportLayout(std::move(job));
    return true;
}

std::vector<ChoiceItem> StandardReports::DepartureForwarders()
{
    std::vector<ChoiceItem> out;
    Dataset ds(&m_station.dm->connMain, Dataset::Kind::Client);
    // Distinct name and id pairs from all of DLV_EXPEDITORS_WORK, not just the period's rows,
    // ordered by name.
    ds.open(QStringLiteral("SELECT Distinct EXPEDITOR_NAME,EXPEDITOR_ID From DLV_EXPEDITORS_WORK order by EXPEDITOR_NAME"));
    endRead(m_station.dm->connMain);
    for (int r = 0; r < ds.rowCount(); ++r)
        out.push_back({ ds.value(r, 0).toString(), ds.value(r, 1).toLongLong() });
    return out;
}

std::optional<ReportRequest> StandardReports::ask(StandardReport report)
{
    Shared& s = m_station.shared;
    ReportRequest rq;
    // the answer of either dialog becomes the report period
    auto take = [&s, &rq](const auto& a) {
        s.ReportFrom = rq.from = a.from;
        s.ReportTo = rq.to = a.to;
        rq.onlyMadeOrders = a.onlyMadeOrders;
        rq.byLogicalDate = a.byLogicalDate;
    };
    if (report == StandardReport::ExpWorks) {
        if (!m_services.departures)
            return std::nullopt;
        // ExpWorks uses the departures filter in mode 1, which starts from today rather than the
        // last period.
        const auto a = m_services.departures->AskDepartures(1, DepartureForwarders(), m_station.clock.today());
        if (!a)
            return std::nullopt;
        take(*a);
        rq.forwarder = a->forwarder;
        return rq;
    }
    if (!m_services.period)
        return std::nullopt;
    const bool hide = ReportInfo(report).hideOrderOptions;
    // Other reports start from the last period at scale 1024, with the order options hidden when
    // the table entry says so.
    const auto a = m_services.period->AskReportPeriod(s.ReportFrom, s.ReportTo, 1024, hide);
    if (!a)
        return std::nullopt;
    take(*a);
    // Hidden options force the real date, whatever the dialog reported.
    rq.byLogicalDate = !hide && a->byLogicalDate;
    if (report == StandardReport::AllClients)
        rq.orderByName = m_station.ui.confirm(QString(), QString::fromUtf8(msg::OrderByName));
    // Only a call-center head station chooses restaurants for DayPhoto. Elsewhere, or when the
    // choice is cancelled, restaurants stays empty and dayPhoto adds no filter.
    if (report == StandardReport::DayPhoto && s.boUseCallCenter && s.boIsCenter && m_services.selector) {
        std::vector<ChoiceItem> items;
        Dataset ds(&m_station.dm->connMain, Dataset::Kind::Client);
        ds.open(QStringLiteral("Select * From DLV_RESTAURANTS where DELETED=0"));
        endRead(m_station.dm->connMain);
        for (int r = 0; r < ds.rowCount(); ++r) {
            const qint64 id = ds.value(r, QStringLiteral("RESTAURANT_ID")).toLongLong();
            items.push_back({ QStringLiteral("№%1-%2").arg(id).arg(ds.value(r, QStringLiteral("RESTAURANT_NAME")).toString()), id });
        }
        if (const auto chosen = m_services.selector->SelectItems(QString::fromUtf8(msg::ChooseRestaurants), items, true))
            rq.restaurants = *chosen;
    }
    return rq;
}

void StandardReports::Run(StandardReport report)
{
    RefreshGuard guard(m_station.shared);
    const std::optional<ReportRequest> rq = ask(report);
    if (!rq)
        return;
    // Only ByAdverts shows progress while its statement runs; the progress is hidden on both the
    // error path and the normal path.
    const bool progress = report == StandardReport::ByAdverts && m_services.progress;
    if (progress)
        m_services.progress->ShowProgress(QString::fromUtf8(msg::DataChoice));
    try {
        openReport(ReportStatement(report, *rq), report != StandardReport::ByOrders && report != StandardReport::ExpWorks
                && report != StandardReport::ByExpTimes);
    } catch (...) {
        if (progress)
            m_services.progress->HideProgress();
        throw;
    }
    if (progress)
        m_services.progress->HideProgress();
    // The index is added after openReport, which clears any old one, and only for a single
    // forwarder with an id above 0.
    if (UsesExpeditorIndex(report, *rq))
        RepDM().AddIndex(QStringLiteral("idx_test"),
            { QStringLiteral("MONEY_TYPE_NAME"), QStringLiteral("ORDER_ID"), QStringLiteral("aNUM_Disc") });
    try {
        RunStandardTemplate(ReportTemplateFile(report, *rq));
    } catch (...) {
        // ExpWorks clears its index whether the template ran or threw, so the index does not stay
        // on ForReportsTab after the report.
        if (report == StandardReport::ExpWorks)
            RepDM().ClearIndex();
        throw;
    }
    if (report == StandardReport::ExpWorks)
        RepDM().ClearIndex();
}

RenderedReport StandardReports::Prepare(StandardReport report, const ReportRequest& request)
{
    RefreshGuard guard(m_station.shared);
    // The period goes into Shared first because the FROM_DATE and TO_DATE variables are read from
    // there during rendering.
    m_station.shared.ReportFrom = request.from;
    m_station.shared.ReportTo = request.to;
    // Unlike Run, every report starts at the first row here.
    openReport(ReportStatement(report, request), true);
    if (UsesExpeditorIndex(report, request))
        RepDM().AddIndex(QStringLiteral("idx_test"),
            { QStringLiteral("MONEY_TYPE_NAME"), QStringLiteral("ORDER_ID"), QStringLiteral("aNUM_Disc") });
    RenderedReport out = render(ReportTemplateFile(report, request));
    // The index is cleared only after rendering succeeds; a throw leaves it in place until the
    // next openReport.
    RepDM().ClearIndex();
    return out;
}

void StandardReports::EditReportTemplateClick()
{
    RefreshGuard guard(m_station.shared);
    if (!m_services.designer)
        return;
    // The chooser starts in ProgramDir's Reports folder, even when a template folder is set on the
    // object.
    const std::optional<QString> path = m_services.designer->ChooseTemplate(m_station.shared.ProgramDir + QStringLiteral("Reports/"));
    if (!path)
        return;
    if (!QFileInfo::exists(*path)) {
        m_station.ui.error(TemplateMissingText(*path));
        return;
    }
    m_services.designer->Design(*path);
    // The current folder is set back to ProgramDir after designing. Relative paths, such as the
    // export files written under the current folder, then resolve there whatever Design left.
    QDir::setCurrent(m_station.shared.ProgramDir);
}
