// Reference reconciliation of the comparison thread: the restaurant, street, town and zone rows
// kept present and their names current, on the thread's own connection. Errors are not caught
// here: they reach the caller after the data set is closed.

#include "sync/comparecycle.h"

#include "cashserver/vx7client.h"
#include "core/errors.h"
#include "core/shared.h"
#include "sync/compdm.h"
#include "sync/textfit.h"

namespace {

// Closes the data set when the step leaves (also on an error, dropping its changes).
struct Closer {
    Dataset& ds;
    ~Closer() { ds.close(); }
};

// The name as the column holds it (cut to its width, foreign characters replaced), so that a
// long name is stored once and then found equal.
QString fittedName(const Dataset& ds, const QString& column, const QString& name)
{
    const int c = ds.columnIndex(column);
    if (c < 0 || !ds.connection())
        return name;
    return FitText(name, ds.column(c).size, ds.connection()->codec()).text;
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
    // The check reads in a read-only transaction (ended without a page write); a change is
    // applied in a transaction of its own.
    m_dm.SQLConn.startReadOnlyTransaction();
    Dataset ds(&m_dm.SQLConn, Dataset::Kind::Client);
    Closer closer { ds };
    ds.setTableName(QStringLiteral("DLV_RESTAURANTS"));
    ds.setKeyColumns({ QStringLiteral("RESTAURANT_ID") });
    ds.open(QStringLiteral("select RESTAURANT_ID, RESTAURANT_NAME, E_MAIL, DELETED, WORKING, RBO_ID,PDS_ID, "
                           "DEFCOOK_TIME, DEFWAY_TIME from DLV_RESTAURANTS WHERE RESTAURANT_ID=")
        + QString::number(restaurantCode));
    QString done = QStringLiteral("unchanged");
    const QString name = fittedName(ds, QStringLiteral("RESTAURANT_NAME"), found->name);
    const QVariant id = ds.isEmpty() ? QVariant() : ds.field(QStringLiteral("RESTAURANT_ID"));
    TryWorkTransaction(QStringLiteral("COMMIT"), m_dm.SQLConn);
    if (!id.isNull() && id.toLongLong() != 0) {
        if (ds.field(QStringLiteral("RESTAURANT_NAME")).toString() != name
            || ds.field(QStringLiteral("RESTAURANT_NAME")).isNull()) {
            ds.edit();
            ds.setField(QStringLiteral("RESTAURANT_NAME"), name);
            ds.post();
            done = QStringLiteral("renamed");
        }
    } else {
        ds.append();
        ds.setField(QStringLiteral("RESTAURANT_ID"), restaurantCode);
        ds.setField(QStringLiteral("RESTAURANT_NAME"), name);
        ds.setField(QStringLiteral("DELETED"), 0);
        ds.setField(QStringLiteral("WORKING"), 1);
        ds.post();
        done = QStringLiteral("created");
    }
    if (ds.hasPendingChanges()) {
        ApplyChanges(ds, -1);
        TryWorkTransaction(QStringLiteral("COMMIT"), m_dm.SQLConn);
    }
    return done;
}

namespace {

// The one step of a street, town or zone: the row found by its id keeps its place when its
// name (and parent id, when the table has one) equal the given ones; otherwise they are
// written; a missing row is inserted with `insertExtra`. Applied, stopping at the first error.
void syncReferenceRow(Dataset& ds, const QString& select, const char* idColumn, qint64 id, const char* nameColumn,
    const QString& givenName, const char* parentColumn, qint64 parent,
    std::initializer_list<std::pair<const char*, QVariant>> insertExtra)
{
    const QString idCol = QLatin1String(idColumn);
    const QString nameCol = QLatin1String(nameColumn);
    const QString parentCol = parentColumn ? QLatin1String(parentColumn) : QString();
    Closer closer { ds };
    ds.close();
    ds.setCommandText(select + QString::number(id));
    ds.open();
    const QString name = fittedName(ds, nameCol, givenName);
    if (!ds.isEmpty() && !ds.field(idCol).isNull()) {
        const bool sameName = !ds.field(nameCol).isNull() && ds.field(nameCol).toString() == name;
        if (sameName && (!parentColumn || sameId(ds.field(parentCol), parent)))
            return;
        ds.edit();
        ds.setField(nameCol, name);
        if (parentColumn)
            ds.setField(parentCol, parent);
    } else {
        ds.append();
        ds.setField(idCol, id);
        ds.setField(nameCol, name);
        ds.setField(QStringLiteral("DELETED"), 0);
        if (parentColumn)
            ds.setField(parentCol, parent);
        for (const auto& [column, value] : insertExtra)
            ds.setField(QLatin1String(column), value);
    }
    ds.post();
    ApplyChanges(ds, 0);
}

} // namespace

void ComparisonWork::SyncStreet(const QString& streetName, qint64 townId, qint64 streetId)
{
    m_dm.EnsureConnected();
    syncReferenceRow(m_dm.StreetCDS,
        QStringLiteral("select STREET_ID, STREET_NAME, F_USE, DELETED, TOWN_ID from DLV_STREETS WHERE STREET_ID="),
        "STREET_ID", streetId, "STREET_NAME", streetName, "TOWN_ID", townId, { { "F_USE", 1 } });
}

void ComparisonWork::SyncTown(const QString& townName, qint64 countryId, qint64 townId)
{
    m_dm.EnsureConnected();
    syncReferenceRow(m_dm.TownCDS,
        QStringLiteral("select TOWN_ID, TOWN_NAME, TOWN_ALTNAME, TOWN_TYPE_ID, DELETED, COUNTRY_ID from DLV_TOWNS WHERE "
                       "TOWN_ID="),
        "TOWN_ID", townId, "TOWN_NAME", townName, "COUNTRY_ID", countryId, {});
}

void ComparisonWork::SyncZone(const QString& zoneName, qint64 zoneId)
{
    m_dm.EnsureConnected();
    syncReferenceRow(m_dm.ZoneCDS,
        QStringLiteral("select ZONE_ID, ZONE_NAME, DELETED, RESTAURANT_ID from DLV_ZONES WHERE ZONE_ID="), "ZONE_ID",
        zoneId, "ZONE_NAME", zoneName, nullptr, 0, {});
}
