#include "sync/comparecycle.h"

#include "cashserver/vx7client.h"
#include "core/datetime.h"
#include "core/errors.h"
#include "core/shared.h"
#include "sync/compdm.h"

#include <QThread>

#include <cmath>
#include <mutex>

namespace {

const QString kCommit = QStringLiteral("COMMIT");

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
    qint64 n = 0;
    return isWhole(v, n) ? n : 0;
}

// Writes the columns of one row of a data set in edit or insert state, noting their names.
class RowWriter {
public:
    RowWriter(Dataset& ds, QStringList& written)
        : m_ds(ds)
        , m_written(written)
    {
    }
    QVariant current(const char* column) const { return m_ds.field(QLatin1String(column)); }
    void set(const char* column, const QVariant& value)
    {
        m_ds.setField(QLatin1String(column), value);
        m_written << QLatin1String(column);
    }
    void setIfDifferentInt(const char* column, qint64 value)
    {
        const QVariant cur = current(column);
        qint64 n = 0;
        if (!isWhole(cur, n) || n != value)
            set(column, value);
    }
    void setIfDifferentText(const char* column, const QString& value)
    {
        const QVariant cur = current(column);
        if (cur.isNull() || cur.toString() != value)
            set(column, value);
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
        if (cur.isNull() || std::llround(cur.toDouble() * 10000.0) != hundredths * 100)
            set(column, double(hundredths) / 100.0);
    }

private:
    Dataset& m_ds;
    QStringList& m_written;
};

// Closes the data set when the operation leaves; after a failure its unposted or unapplied
// changes are dropped and the connection's transaction rolled back, so no row lock is left.
class CloseOnExit {
public:
    CloseOnExit(Dataset& ds, fb::Connection& conn)
        : m_ds(ds)
        , m_conn(conn)
    {
    }
    ~CloseOnExit()
    {
        if (std::uncaught_exceptions() > m_exceptions) {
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
    int m_exceptions = std::uncaught_exceptions();
};

QDateTime timeOfDayMinutes(qint64 minutes)
{
    return dt::fromDayNumber(double(minutes) / dt::MinutesPerDay);
}

} // namespace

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

void ApplyChanges(Dataset& ds, int maxErrors)
{
    if (!ds.hasPendingChanges())
        return;
    if (ds.apply({}, {}, maxErrors) > 0) {
        const auto& errors = ds.lastErrors();
        throw StationError(errors.empty() ? QStringLiteral("The changes of %1 were not applied").arg(ds.tableName())
                                          : errors.front().message);
    }
}

QString OrderIdentifierText(qint32 visit, qint32 ident)
{
    return QString::number(visit) + QStringLiteral("%1").arg(ident, 6, 10, QLatin1Char('0'));
}

ComparisonWork::ComparisonWork(Shared& shared, VX7Client& cash, TCompDM& dm, HolderSource* holders)
    : m_shared(shared)
    , m_cash(cash)
    , m_dm(dm)
    , m_holders(holders)
{
}

void ComparisonWork::log(const QString& message)
{
    m_shared.WriteLog(message.left(255), true);
}

void ComparisonWork::pause(int ms)
{
    if (m_pause)
        m_pause(ms);
    else
        QThread::msleep(ulong(ms));
}

int ComparisonWork::CompareCycle()
{
    std::vector<TVX7OrderItem> items;
    TVx7Res result;
    bool restaurantState = true;
    m_cash.DeliveryGetOrderList(QString::number(m_shared.inDLVExtSource), QString::number(m_shared.inInetExtSource),
        items, result, QString(), restaurantState);
    int seen = 0;
    for (const TVX7OrderItem& entry : items) {
        if (m_stop && m_stop->load())
            break;
        if (m_heartbeat)
            m_heartbeat();
        CompareEntryReport report;
        report.orderId = OrderIdentifierText(entry.visit, entry.orderIdent);
        try {
            CompareOrder(entry, report);
        } catch (const std::exception& e) {
            report.action = CompareEntryReport::Action::Failed;
            report.error = QString::fromStdString(e.what());
            if (auto* se = dynamic_cast<const StationError*>(&e)) {
                report.error = se->message();
                m_dm.NoteFailure(*se);
            }
        }
        ++seen;
        report.restaurant = QStringLiteral("off");
        if (m_shared.inrestid != 0) {
            try {
                report.restaurant = SyncRestaurant(m_shared.inrestid);
            } catch (const StationError& e) {
                report.restaurant = QStringLiteral("failed: ") + e.message();
                // A lost database connection is opened again by the next steps, as the
                // station's own is; anything else ends the thread.
                if (!m_dm.NoteFailure(e) && !m_dm.connectionLost()) {
                    if (m_report)
                        m_report(report);
                    throw;
                }
            }
        }
        if (m_report)
            m_report(report);
    }
    // No transaction stays open across the pause between cycles.
    if (m_dm.SQLConn.isOpen() && m_dm.SQLConn.inTransaction())
        TryWorkTransaction(kCommit, m_dm.SQLConn);
    return seen;
}

void ComparisonWork::CompareOrder(const TVX7OrderItem& entry, CompareEntryReport& report)
{
    const QString id = OrderIdentifierText(entry.visit, entry.orderIdent);
    const QString condition = QStringLiteral("ORDER_ID=") + id;
    const qint64 version = wholeOrZero(SelectFieldValue(QStringLiteral("DLV_ORDERS"), QStringLiteral("ORDER_VERSION"), condition));
    const qint64 status = wholeOrZero(SelectFieldValue(QStringLiteral("DLV_ORDERS"), QStringLiteral("STATUS"), condition));
    if (!(version < entry.version || status != entry.deliveryState)) {
        report.action = CompareEntryReport::Action::Unchanged;
        return;
    }
    std::unique_ptr<TVX7Order> order = m_cash.GetOrder(entry.visit, entry.orderIdent);
    if (!order || order->failed) {
        report.action = CompareEntryReport::Action::Skipped;
        report.error = order ? order->errorText : QStringLiteral("no order");
        return;
    }
    StoreOrder(*order, entry, report);
    const int s = entry.deliveryState;
    if ((s >= 0 && s <= 3) || s == 6 || s == 7)
        SyncClient(*order, entry);
}

void ComparisonWork::StoreOrder(const TVX7Order& order, const TVX7OrderItem& entry, CompareEntryReport& report)
{
    m_dm.EnsureConnected();
    Dataset& ds = m_dm.OrdersCDS;
    CloseOnExit closer(ds, m_dm.SQLConn);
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
        w.setIfDifferentText("ORDER_NUM", order.orderName);
    else
        w.set("ORDER_NUM", id);
    w.setIfDifferentMoney("ORDER_SUMM", order.orderSum - order.discountSum);
    w.setIfDifferentMoney("SUMM_WCD", order.orderSum);
    w.setIfDifferentInt("RESTAURANT_ID", m_shared.inrestid);
    if (order.paid)
        w.setIfDifferentMoney("PAYED_SUMM", order.orderSum);
    const qint64 stored = wholeOrZero(w.current("STATUS"));
    if (AcceptDeliveryState(int(stored), entry.deliveryState)) {
        w.setIfDifferentInt("STATUS", entry.deliveryState);
    } else if (stored < 1) {
        w.set("STATUS", 1);
    }
    if (entry.totalPieces == 0 && wholeOrZero(w.current("DELETED")) == 0) {
        w.set("DELETED", 1);
        QString errorText;
        m_cash.QSetStatus(21, entry.visit, entry.orderIdent, QByteArray(), QString(), errorText);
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
        std::lock_guard<std::recursive_mutex> lock(m_shared.CashServerLock);
        w.setIfDifferentInt("DLV_TYPE", m_shared.IsTakeOutType(order.orderType) ? 1 : 0);
    }
    ds.post();
    ApplyChanges(ds, 0);
    TryWorkTransaction(kCommit, m_dm.SQLConn);
    ds.refresh();
    QString full;
    for (const QString& line : order.answerLines(m_cash.codePage()))
        full += line + QStringLiteral("\r\n");
    if (ds.isEmpty())
        throw StationError(QStringLiteral("The order row %1 was not stored").arg(id));
    if (ds.field(QStringLiteral("FULL_DATA")).toString() != full) {
        ds.edit();
        w.set("FULL_DATA", full);
        ds.post();
        if (ds.hasPendingChanges()) {
            ApplyChanges(ds, 0);
            TryWorkTransaction(kCommit, m_dm.SQLConn);
        }
    }
    report.action = report.columns.isEmpty() ? CompareEntryReport::Action::Unchanged
                                             : CompareEntryReport::Action::Stored;
}

void ComparisonWork::SyncClient(const TVX7Order& order, const TVX7OrderItem& entry)
{
    if (entry.client == 0 || !m_holders)
        return;
    m_dm.EnsureConnected();
    Dataset& client = m_dm.ClientCDS;
    CloseOnExit closeClient(client, m_dm.SQLConn);
    client.close();
    client.setCommandText(QStringLiteral("SELECT * FROM DLV_CLIENTS WHERE CLIENT_ID=") + QString::number(entry.client));
    const QStringList answer = m_holders->GetHolderInfo(entry.client);
    const QString text = answer.join(QStringLiteral("\r\n"));
    const QString open = QStringLiteral("<Holder>");
    const QString close = QStringLiteral("</Holder>");
    if (!text.contains(open) || !text.contains(close))
        return;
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
            return;
        storedSlice = slice(full);
    }
    if (holder == storedSlice)
        return;
    Dataset& address = m_dm.AddressCDS;
    CloseOnExit closeAddress(address, m_dm.SQLConn);
    CloseOnExit closePhones(m_dm.PhonesCDS, m_dm.SQLConn);
    CloseOnExit closeEmails(m_dm.EmailsCDS, m_dm.SQLConn);
    address.close();
    address.setCommandText(QStringLiteral("Select * from DLV_ADDRESSES WHERE CLIENT_ID=") + QString::number(entry.client));
    address.open();
    m_dm.EmailsCDS.close();
    m_dm.PhonesCDS.close();
    ContactTypeTable types;
    m_holders->LoadContactTypes(types, nullptr, false);
    TAddrInfos addrs;
    m_holders->StoreHolder(answer, client, address, addrs, types, m_dm.PhonesCDS, m_dm.EmailsCDS);
    if (address.locate(QStringLiteral("ADDRESS_ID"), entry.address)) {
        const int n = address.currentRow() + 1;
        if (n <= addrs.size()) {
            const TAddrInfo& a = addrs[n - 1];
            SyncStreet(a.streetName, a.townId, a.streetId);
            SyncTown(a.townName, a.countryId, a.townId);
            if (address.field(QStringLiteral("ZONE_ID")).isNull()
                || address.field(QStringLiteral("ZONE_ID")).toLongLong() != order.zone) {
                address.edit();
                address.setField(QStringLiteral("ZONE_ID"), qint64(order.zone));
                address.post();
            }
        }
    }
    SyncZone(order.zoneName, order.zone);
    for (Dataset* ds : { &client, &address, &m_dm.EmailsCDS, &m_dm.PhonesCDS }) {
        try {
            if (ds->isOpen() && ds->hasPendingChanges())
                ds->apply({}, {}, 0);
        } catch (const StationError&) {
        }
    }
    TryWorkTransaction(kCommit, m_dm.SQLConn);
}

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
