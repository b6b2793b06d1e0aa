/*
 * Answers template variable requests and keeps a client-side row order for the report data set.
 * ReadRepPrinters parses the printer list of a settings file. TRepDM owns ForReportsTab and a
 * permutation of its rows: AddIndex builds it and RowOf applies it. RepDataSet shows the rows to
 * the engine through that permutation and moves ForReportsTab's current row as the engine walks.
 * ReportVariables::getValue tries, in order, the order item at the template kind's record number,
 * the order record, the period, and finally the current row of ForReportsTab. The row names
 * therefore answer only once a current row exists, set by moveTo or by a first() after opening.
 */
#include "reports/reportvariables.h"

#include "core/datetime.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/shared.h"

#include <algorithm>
#include <cmath>

namespace {

// Null or invalid input counts as day 0, which is how a missing time reaches DayPhExpTime and
// DayPhOrderTime. A value that is neither a date, a date-time nor a time is read as a plain
// number.
double dayNumber(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return 0;
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
        return dt::toDayNumber(v.toDateTime());
    if (v.typeId() == QMetaType::QTime)
        return dt::fromTime(v.toTime());
    return v.toDouble();
}

// M(t): whole days x 1440 + hour x 60 + minute; seconds dropped.
qint64 minuteCount(double d)
{
    // Example: if wholeDays gives 2 and the time of day converts to 12:34:50, M = 2 x 1440 + 12 x
    // 60 + 34 = 3634. The 50 seconds are lost, so two times within the same minute count the same.
    const QTime t = dt::toTime(dt::timeOfDay(d));
    return qint64(dt::wholeDays(d)) * 1440 + t.hour() * 60 + t.minute();
}

QVariant minutesOrZero(qint64 m)
{
    // A negative difference becomes the integer 0 and any other value a double, so the variant
    // type differs between the cases: a difference of exactly 0 minutes comes back as 0.0, not as
    // int 0.
    return m < 0 ? QVariant(int(0)) : QVariant(double(m));
}

QVariant dateTimeOrZero(const QDateTime& v)
{
    // An invalid QDateTime, as in a TOrderReportInfo nobody filled, is replaced by dt::zeroDate so
    // a template gets a date rather than an invalid variant.
    return v.isValid() ? v : dt::zeroDate();
}

} // namespace

std::vector<TRepPrinter> ReadRepPrinters(const QString& settingsFile)
{
    std::vector<TRepPrinter> out;
    const IniFile ini(settingsFile);
    // Keys are numbered from 1 with no upper bound, so the tenth key is st110. The first empty
    // value ends the list, which means a gap in the numbering hides every later key.
    for (int n = 1;; ++n) {
        const QString v = ini.readString(QStringLiteral("RepPrinters"), QStringLiteral("st1%1").arg(n));
        if (v.isEmpty())
            break;
        if (v == QLatin1String("( None )"))
            continue;
        TRepPrinter p;
        // Only a leading lowercase 'w' gives kind 1, and the first character is dropped in every
        // case: 'wLaser' gives kind 1 with name 'Laser', and 'xLaser' gives kind 0 with name
        // 'Laser'.
        p.kind = v.startsWith(QLatin1Char('w')) ? 1 : 0;
        p.name = v.mid(1);
        out.push_back(p);
    }
    return out;
}

TRepDM::TRepDM(fb::Connection* connection)
    : ForReportsTab(connection, Dataset::Kind::Client)
{
    ForReportsTab.setObjectName(QStringLiteral("ForReportsTab"));
    // the orders' stored answers (FULL_DATA) are read only when a template asks for one, as in
    // the order list: a year of orders would otherwise read every one of them
    ForReportsTab.setTableName(QStringLiteral("DLV_ORDERS"));
    ForReportsTab.setKeyColumns({ QStringLiteral("ORDER_ID") });
    ForReportsTab.setBlobsOnDemand(true);
}

void TRepDM::AddIndex(const QString& name, const QStringList& fields)
{
    // The index is a snapshot of the rows present now, so it must be rebuilt whenever the data set
    // is reopened; openReport clears it for that reason.
    m_indexName = name;
    const Dataset& ds = ForReportsTab;
    std::vector<int> cols;
    for (const QString& f : fields)
        cols.push_back(ds.columnIndex(f));
    m_order.resize(size_t(ds.rowCount()));
    for (int i = 0; i < ds.rowCount(); ++i)
        m_order[size_t(i)] = i;
    auto less = [&](int a, int b) {
        for (int c : cols) {
            // A field the data set lacks (columnIndex below 0) is skipped instead of failing, so
            // the index orders by the remaining fields.
            if (c < 0) continue;
            const QVariant x = ds.value(a, c), y = ds.value(b, c);
            // Nulls sort before any value. Two nulls tie, and the next field decides.
            if (x.isNull() != y.isNull()) return x.isNull();
            if (x.isNull()) continue;
            // Values QVariant cannot order (Unordered), and values that compare equal, fall
            // through to the next field.
            const QPartialOrdering o = QVariant::compare(x, y);
            if (o == QPartialOrdering::Less) return true;
            if (o == QPartialOrdering::Greater) return false;
        }
        return false;
    };
    // stable_sort keeps statement order among rows that are equal on every field. Example with
    // fields MONEY_TYPE_NAME, ORDER_ID and rows 0 (B, 2), 1 (A, 5), 2 (A, 1): m_order becomes [2,
    // 1, 0].
    std::stable_sort(m_order.begin(), m_order.end(), less);
}

void TRepDM::ClearIndex()
{
    m_indexName.clear();
    m_order.clear();
}

int TRepDM::RowOf(int reportRow) const
{
    // Without an index, or for a row outside it, the report row is passed through unchanged as the
    // data set row.
    if (m_order.empty() || reportRow < 0 || reportRow >= int(m_order.size()))
        return reportRow;
    return m_order[size_t(reportRow)];
}

QStringList RepDataSet::fieldNames() const
{
    QStringList out;
    for (int i = 0; i < m_dm.ForReportsTab.columnCount(); ++i)
        out << m_dm.ForReportsTab.column(i).name;
    return out;
}

void RepDataSet::moveTo(int row) const
{
    // m_current is kept even for a row out of range. Only an existing row moves ForReportsTab, and
    // it goes through RowOf, so the row variables read the same row that value() returned to the
    // engine.
    m_current = row;
    if (row >= 0 && row < rowCount())
        m_dm.ForReportsTab.setCurrentRow(m_dm.RowOf(row));
}

ReportVariables::ReportVariables(const Shared& shared, TRepDM& dm, std::function<QString(qint64)> employeeName)
    : m_shared(shared)
    , m_dm(dm)
    , m_employeeName(std::move(employeeName))
{
}

bool ReportVariables::FR_ReportGetValue(const QString& name, QVariant& value) const
{
    return getValue(false, name, value);
}

bool ReportVariables::frxReportGetValue(const QString& name, QVariant& value) const
{
    return getValue(true, name, value);
}

bool ReportVariables::GetValue(const QString& kind, const QString& name, QVariant& value) const
{
    // Any kind other than 'fr3' in any letter case, including an empty string, is answered as an
    // '*.frf' template.
    return getValue(kind.compare(QLatin1String("fr3"), Qt::CaseInsensitive) == 0, name, value);
}

bool ReportVariables::IsRowName(const QString& name)
{
    static const char* const names[] = { "EXP_NAMEBYID", "OPER_NAMEBYID", "MONEY_NAME", "MONEY_TYPE", "DAY_PH_EXP_TIME",
        "DAY_PH_ORDER_TIME", "STATUS_NAME", "ITEM_NUM", "ITEM_NAME", "ITEM_PRICE", "ITEM_COUNT", "IS_MODIFIER", "ALT_NAME" };
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool ReportVariables::frxUserDataSetCheckEOF(int recNo, int* rangeEndCount) const
{
    // With an empty item list the count is 0, so record 0 is already the end and the item band
    // prints nothing.
    const int count = int(OrderDetailsList.size());
    if (rangeEndCount)
        *rangeEndCount = count;
    return recNo >= count;
}

QVariant ReportVariables::DayPhExpTime(const QVariant& sendTime, const QVariant& realDelivery, const QVariant& applyTime)
{
    const double s = dayNumber(sendTime);
    const double r = dayNumber(realDelivery);
    // A delivery value with no whole days is a bare time, so it takes the day of applyTime.
    // Example: send at 10:00 on day D, delivery 10:45 with no date, apply on D gives e = D + 10:45
    // and an answer of 45.0. A negative e falls back to the send time, which gives 0.0.
    double e = dt::wholeDays(r) == 0 ? r + dt::wholeDays(dayNumber(applyTime)) : r;
    if (e < 0)
        e = s;
    return minutesOrZero(minuteCount(e) - minuteCount(s));
}

QVariant ReportVariables::DayPhOrderTime(const QVariant& applyTime, const QVariant& realDelivery)
{
    // Only the times of day count here. An order applied at 23:50 and delivered at 00:20 the next
    // day gives a negative difference and therefore int 0; a negative delivery time falls back to
    // the apply time and gives 0.0.
    const double a = dt::timeOfDay(dayNumber(applyTime));
    double b = dt::timeOfDay(dayNumber(realDelivery));
    if (b < 0)
        b = a;
    return minutesOrZero(minuteCount(b) - minuteCount(a));
}

bool ReportVariables::getValue(bool fr3, const QString& name, QVariant& value) const
{
    // Upper-casing once makes every comparison below case-insensitive for the caller.
    const QString n = name.toUpper();
    // order items: only while the user data set's record is within the list
    const int recNo = fr3 ? frxUserDataSetRecNo : UserDatasetRecNo;
    // Outside 0..size-1 the item names are not answered here. They have no other source, so they
    // fall through to rowValue and stay unset.
    if (recNo >= 0 && recNo < int(OrderDetailsList.size())) {
        const TOrderDetailItem& item = OrderDetailsList[size_t(recNo)];
        if (n == QLatin1String("ITEM_NUM")) { value = item.ItemNum; return true; }
        if (n == QLatin1String("ITEM_NAME")) { value = item.ItemName; return true; }
        if (n == QLatin1String("ITEM_PRICE")) { value = item.ItemPrice; return true; }
        if (n == QLatin1String("ITEM_COUNT")) { value = item.ItemCount; return true; }
        if (n == QLatin1String("IS_MODIFIER")) { value = item.IsModifier; return true; }
        if (n == QLatin1String("ALT_NAME")) { value = item.AltName; return true; }
    }
    const TOrderReportInfo& o = OrderReportInfo;
    // The order record is rebuilt on every request and matched before the period and the row. A
    // name listed here, such as EXP_NAME, therefore never reaches the current row, even when
    // ForReportsTab has that column.
    const std::pair<const char*, QVariant> record[] = {
        { "ORDER_NO", o.OrderNo }, { "GUEST_ID", o.GuestID }, { "ADDRESS_ID", o.AddressID }, { "EXP_ID", o.ExpID },
        { "DISCOUNT", o.Discount }, { "CDISCOUNT", o.CDiscount }, { "MONEYRATE", o.MoneyRate },
        { "APPLY_TIME", dateTimeOrZero(o.ApplyTime) }, { "SEND_TIME", dateTimeOrZero(o.SendTime) },
        { "ENTRY", o.Entry }, { "FLOOR", o.Floor }, { "NOTES", o.Notes }, { "UNAME", o.UName }, { "ADDR", o.Addr },
        { "PHONES", o.Phones }, { "EXP_NAME", o.ExpName }, { "COMPANY", o.Company },
        { "COMPANY_ADDRESS_UR", o.CompanyAddressUr }, { "COMPANY_ADDRESS_FIZ", o.CompanyAddressFiz },
        { "COMPANY_INN", o.CompanyINN }, { "FTOWN_NAME", o.FTownName }, { "SUBWAY", o.Subway }, { "CAR", o.Car },
        { "COD", o.COD }, { "CASH_TYPE", o.CashType }, { "CARD_TYPE", o.CardType }, { "OADVINFO", o.OAdvInfo },
        { "BMONEY_NAME", o.BMoneyName }, { "OPER_NAME", o.OperName },
        { "HOUSE_LETTER", QString::fromUtf8(msg::HouseLetter) }, { "BUILD_LETTER", QString::fromUtf8(msg::BuildLetter) },
        { "FLAT_LETTER", QString::fromUtf8(msg::FlatLetter) }, { "RESTAURANT", RestaurantName },
    };
    for (const auto& [key, v] : record)
        if (n == QLatin1String(key)) {
            value = v;
            return true;
        }
    if (n == QLatin1String("FROM_DATE") || n == QLatin1String("TO_DATE")) {
        const QDate d = n == QLatin1String("FROM_DATE") ? m_shared.ReportFrom : m_shared.ReportTo;
        // An unset period gives dt::zeroDate; a valid day is given as its midnight.
        value = d.isValid() ? QDateTime(d, QTime(0, 0)) : dt::zeroDate();
        return true;
    }
    return rowValue(fr3, n, value);
}

bool ReportVariables::rowValue(bool fr3, const QString& n, QVariant& value) const
{
    const Dataset& ds = m_dm.ForReportsTab;
    try {
        // With no open data set or no current row (an empty period) the row names stay unset.
        if (!ds.isOpen() || ds.currentRow() < 0)
            return false;
        auto text = [&](const char* f) { return ds.field(QString::fromLatin1(f)).toString(); };
        if (n == QLatin1String("EXP_NAMEBYID")) {
            if (!fr3) {
                // The '*.frf' kind prefers a name already in the row, from EXP_NAME and then
                // EXPEDITOR_NAME, and looks the id up only when both are absent or empty. The
                // '*.fr3' kind always looks the id up.
                if (ds.hasColumn(QStringLiteral("EXP_NAME")) && !text("EXP_NAME").isEmpty()) { value = text("EXP_NAME"); return true; }
                if (ds.hasColumn(QStringLiteral("EXPEDITOR_NAME")) && !text("EXPEDITOR_NAME").isEmpty()) { value = text("EXPEDITOR_NAME"); return true; }
            }
            const QVariant id = ds.field(QStringLiteral("EXPEDITOR_ID"));
            // The id is cut to its low 32 bits as a signed value before the lookup, so 4294967297
            // is looked up as 1. Without a lookup function the answer is an empty string.
            value = m_employeeName ? m_employeeName(qint64(qint32(id.toLongLong()))) : QString();
            return true;
        }
        if (n == QLatin1String("OPER_NAMEBYID")) { value = text("Personal_Name"); return true; }
        if (n == QLatin1String("MONEY_NAME")) { value = text("MONEY_NAME"); return true; }
        if (n == QLatin1String("STATUS_NAME")) {
            // the status of the row by the names of the settings ("Status Names"), else its number
            const QVariant status = ds.field(QStringLiteral("STATUS"));
            if (status.isNull()) { value = QString(); return true; }
            const int code = status.toInt();
            // Codes from 1 to the number of names map to StatusNames[code - 1]. With five names,
            // code 3 gives the third name, and code 7 or 0 gives the text '7' or '0'. A null
            // status gives an empty string.
            value = code >= 1 && code <= m_shared.StatusNames.size() ? m_shared.StatusNames[code - 1] : QString::number(code);
            return true;
        }
        if (n == QLatin1String("MONEY_TYPE")) { value = text("MONEY_TYPE_NAME"); return true; }
        if (n == QLatin1String("DAY_PH_EXP_TIME")) {
            value = DayPhExpTime(ds.field(QStringLiteral("SEND_TIME")), ds.field(QStringLiteral("REAL_DELIVERY_TIME")),
                ds.field(QStringLiteral("APPLY_TIME")));
            return true;
        }
        if (n == QLatin1String("DAY_PH_ORDER_TIME")) {
            value = DayPhOrderTime(ds.field(QStringLiteral("APPLY_TIME")), ds.field(QStringLiteral("REAL_DELIVERY_TIME")));
            return true;
        }
    } catch (...) {
        // a closed data set, a missing field or a bad value leaves the variable unset
    }
    return false;
}
