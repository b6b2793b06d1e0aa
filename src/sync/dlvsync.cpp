// Reference reconciliation of the comparison thread: the restaurant, street, town and zone rows
// kept present and their names current, on the thread's own connection. Errors are not caught
// here: they reach the caller after the data set is closed.

#include "sync/comparecycle.h"

#include "cashserver/vx7client.h"
#include "core/errors.h"
#include "core/shared.h"
#include "sync/compdm.h"

namespace {

// Closes the data set when the step leaves (also on an error, dropping its changes).
struct Closer {
    Dataset& ds;
    ~Closer() { ds.close(); }
};

void applyChanges(Dataset& ds, int maxErrors)
{
    if (!ds.hasPendingChanges())
        return;
    if (ds.apply({}, {}, maxErrors) > 0) {
        const auto& errors = ds.lastErrors();
        throw StationError(errors.empty() ? QStringLiteral("The changes of %1 were not applied").arg(ds.tableName())
                                          : errors.front().message);
    }
}

// An id column: empty counts as not found / never equal.
bool sameId(const QVariant& stored, qint64 id)
{
    return !stored.isNull() && stored.toLongLong() == id;
}

} // namespace

QString ComparisonWork::SyncRestaurant(qint32 restaurantCode)
{
    OwnedList<TRestItem> list;
    m_cash.QRestaurants(false, list);
    const TRestItem* found = nullptr;
    for (const auto& e : list)
        if (e.item && e.item->ident == restaurantCode) {
            found = e.item.get();
            break;
        }
    if (!found)
        return QStringLiteral("not listed");
    m_dm.EnsureConnected();
    Dataset ds(&m_dm.SQLConn, Dataset::Kind::Client);
    Closer closer { ds };
    ds.setTableName(QStringLiteral("DLV_RESTAURANTS"));
    ds.setKeyColumns({ QStringLiteral("RESTAURANT_ID") });
    ds.open(QStringLiteral("select RESTAURANT_ID, RESTAURANT_NAME, E_MAIL, DELETED, WORKING, RBO_ID,PDS_ID, "
                           "DEFCOOK_TIME, DEFWAY_TIME from DLV_RESTAURANTS WHERE RESTAURANT_ID=")
        + QString::number(restaurantCode));
    QString done = QStringLiteral("unchanged");
    const QVariant id = ds.isEmpty() ? QVariant() : ds.field(QStringLiteral("RESTAURANT_ID"));
    if (!id.isNull() && id.toLongLong() != 0) {
        if (ds.field(QStringLiteral("RESTAURANT_NAME")).toString() != found->name
            || ds.field(QStringLiteral("RESTAURANT_NAME")).isNull()) {
            ds.edit();
            ds.setField(QStringLiteral("RESTAURANT_NAME"), found->name);
            ds.post();
            done = QStringLiteral("renamed");
        }
    } else {
        ds.append();
        ds.setField(QStringLiteral("RESTAURANT_ID"), restaurantCode);
        ds.setField(QStringLiteral("RESTAURANT_NAME"), found->name);
        ds.setField(QStringLiteral("DELETED"), 0);
        ds.setField(QStringLiteral("WORKING"), 1);
        ds.post();
        done = QStringLiteral("created");
    }
    applyChanges(ds, -1);
    TryWorkTransaction(QStringLiteral("COMMIT"), m_dm.SQLConn);
    return done;
}

void ComparisonWork::SyncStreet(const QString& streetName, qint64 townId, qint64 streetId)
{
    m_dm.EnsureConnected();
    Dataset& ds = m_dm.StreetCDS;
    Closer closer { ds };
    ds.close();
    ds.setCommandText(QStringLiteral("select STREET_ID, STREET_NAME, F_USE, DELETED, TOWN_ID from DLV_STREETS WHERE STREET_ID=")
        + QString::number(streetId));
    ds.open();
    if (!ds.isEmpty() && !ds.field(QStringLiteral("STREET_ID")).isNull()) {
        if (!ds.field(QStringLiteral("STREET_NAME")).isNull() && ds.field(QStringLiteral("STREET_NAME")).toString() == streetName
            && sameId(ds.field(QStringLiteral("TOWN_ID")), townId))
            return;
        ds.edit();
        ds.setField(QStringLiteral("STREET_NAME"), streetName);
        ds.setField(QStringLiteral("TOWN_ID"), townId);
    } else {
        ds.append();
        ds.setField(QStringLiteral("STREET_ID"), streetId);
        ds.setField(QStringLiteral("STREET_NAME"), streetName);
        ds.setField(QStringLiteral("DELETED"), 0);
        ds.setField(QStringLiteral("F_USE"), 1);
        ds.setField(QStringLiteral("TOWN_ID"), townId);
    }
    ds.post();
    applyChanges(ds, 0);
}

void ComparisonWork::SyncTown(const QString& townName, qint64 countryId, qint64 townId)
{
    m_dm.EnsureConnected();
    Dataset& ds = m_dm.TownCDS;
    Closer closer { ds };
    ds.close();
    ds.setCommandText(QStringLiteral("select TOWN_ID, TOWN_NAME, TOWN_ALTNAME, TOWN_TYPE_ID, DELETED, COUNTRY_ID from "
                                     "DLV_TOWNS WHERE TOWN_ID=")
        + QString::number(townId));
    ds.open();
    if (!ds.isEmpty() && !ds.field(QStringLiteral("TOWN_ID")).isNull()) {
        if (!ds.field(QStringLiteral("TOWN_NAME")).isNull() && ds.field(QStringLiteral("TOWN_NAME")).toString() == townName
            && sameId(ds.field(QStringLiteral("COUNTRY_ID")), countryId))
            return;
        ds.edit();
        ds.setField(QStringLiteral("TOWN_NAME"), townName);
        ds.setField(QStringLiteral("COUNTRY_ID"), countryId);
    } else {
        ds.append();
        ds.setField(QStringLiteral("TOWN_ID"), townId);
        ds.setField(QStringLiteral("TOWN_NAME"), townName);
        ds.setField(QStringLiteral("DELETED"), 0);
        ds.setField(QStringLiteral("COUNTRY_ID"), countryId);
    }
    ds.post();
    applyChanges(ds, 0);
}

void ComparisonWork::SyncZone(const QString& zoneName, qint64 zoneId)
{
    m_dm.EnsureConnected();
    Dataset& ds = m_dm.ZoneCDS;
    Closer closer { ds };
    ds.close();
    ds.setCommandText(QStringLiteral("select ZONE_ID, ZONE_NAME, DELETED, RESTAURANT_ID from DLV_ZONES WHERE ZONE_ID=")
        + QString::number(zoneId));
    ds.open();
    if (!ds.isEmpty() && !ds.field(QStringLiteral("ZONE_ID")).isNull()) {
        if (!ds.field(QStringLiteral("ZONE_NAME")).isNull() && ds.field(QStringLiteral("ZONE_NAME")).toString() == zoneName)
            return;
        ds.edit();
        ds.setField(QStringLiteral("ZONE_NAME"), zoneName);
    } else {
        ds.append();
        ds.setField(QStringLiteral("ZONE_ID"), zoneId);
        ds.setField(QStringLiteral("ZONE_NAME"), zoneName);
        ds.setField(QStringLiteral("DELETED"), 0);
    }
    ds.post();
    applyChanges(ds, 0);
}
