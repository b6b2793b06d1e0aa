/*
 * Transport log rows for a date range are read from DLV_CCLOG on the main connection, with
 * calculated date, time and restaurant-name columns added. Show reloads the restaurant names
 * before it reopens or refreshes the log, so the calculated names come from the latest read.
 */
#include "sync/transportlog.h"

#include "db/tdm.h"

namespace {

const QString kDay = QStringLiteral("dd.MM.yyyy");

} // namespace

QString TransportLogQuery(const QDate& from, const QDate& till)
{
    // Days are written as dd.MM.yyyy. When from equals till, this selects the rows strictly after
    // that day's midnight and before the next one.
    return QStringLiteral("Select * From DLV_CCLOG where DT>'") + from.toString(kDay) + QStringLiteral("' and DT<'")
        + till.addDays(1).toString(kDay) + QLatin1Char('\'');
}

TransportLog::TransportLog(TDM& dm)
    : m_dm(dm)
    , m_log(&dm.connMain, Dataset::Kind::Client)
{
    m_log.addCalculatedColumn(QStringLiteral("DT_DATE"), QMetaType::QDate);
    m_log.addCalculatedColumn(QStringLiteral("DT_TIME"), QMetaType::QTime);
    m_log.addCalculatedColumn(QStringLiteral("RESTAURANT_NAME"), QMetaType::QString, 100);
    m_log.setDisplayFormat(QStringLiteral("DT_DATE"), kDay);
    m_log.setDisplayFormat(QStringLiteral("DT_TIME"), QStringLiteral("hh:mm:ss"));
    m_log.setCalcFields([this](Dataset& ds, int row) {
        const QDateTime dt = ds.value(row, QStringLiteral("DT")).toDateTime();
        ds.setCalcValue(row, QStringLiteral("DT_DATE"), dt.isValid() ? QVariant(dt.date()) : QVariant());
        ds.setCalcValue(row, QStringLiteral("DT_TIME"), dt.isValid() ? QVariant(dt.time()) : QVariant());
        const QVariant rid = ds.value(row, QStringLiteral("RID"));
        // A null RID gives a null name; an RID missing from the hash gives an empty string.
        ds.setCalcValue(row, QStringLiteral("RESTAURANT_NAME"),
            rid.isNull() ? QVariant() : QVariant(m_restaurants.value(rid.toInt())));
    });
}

void TransportLog::readRestaurants()
{
    Dataset r(&m_dm.connMain, Dataset::Kind::Query);
    r.open(QStringLiteral("Select * From DLV_RESTAURANTS"));
    QHash<qint32, QString> names;
    for (int i = 0; i < r.rowCount(); ++i)
        names.insert(r.value(i, QStringLiteral("RESTAURANT_ID")).toInt(),
            r.value(i, QStringLiteral("RESTAURANT_NAME")).toString());
    // The map is rebuilt and swapped in whole, so a restaurant that has gone loses its name; with
    // a repeated RESTAURANT_ID the last row read wins.
    m_restaurants = std::move(names);
}

bool TransportLog::Show(const QDate& from, const QDate& till)
{
    readRestaurants();
    const QString sql = TransportLogQuery(from, till);
    if (m_log.isOpen() && m_log.commandText() == sql) {
        m_log.refresh();
        return false;
    }
    m_log.open(sql);
    return true;
}
