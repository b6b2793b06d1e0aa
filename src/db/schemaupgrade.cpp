/*
 * Keeps one ordered list of additive schema objects (a generator, the order journal table and
 * several indexes) and adds to a Firebird database whichever of them it lacks. SchemaChangePresent
 * looks each object up by name in the system tables. MissingSchemaChanges runs that check over the
 * list, and UpgradeSchema then runs each missing statement in its own commit, retrying while a
 * concurrent upgrade holds the same object. HasOrderJournal reuses the list and the presence
 * check. The list is a function-local static, built once and shared by every caller.
 */
#include "db/schemaupgrade.h"

#include <QThread>

namespace dsp::db {

namespace {

using Kind = SchemaChange::Kind;

// Used both as the table of the journal's entries and as the filter in HasOrderJournal; it must
// equal the name in the CREATE TABLE text, because presence is looked up by that name.
const QString kJournal = QStringLiteral("DLV_ORDER_JOURNAL");

}  // namespace

// Builds the label from the kind; e.g. a Column with table DLV_X and name Y gives "column
// DLV_X.Y".
QString SchemaChange::describe() const
{
    switch (kind) {
    case Kind::Generator:
        return QStringLiteral("generator ") + name;
    case Kind::Table:
        return QStringLiteral("table ") + table;
    case Kind::Column:
        return QStringLiteral("column ") + table + QLatin1Char('.') + name;
    case Kind::Index:
        return QStringLiteral("index ") + name + QStringLiteral(" on ") + table;
    }
    // Reached only for a kind value outside the four enumerators.
    return name;
}

const std::vector<SchemaChange>& SchemaChanges()
{
    // Built on the first call, then returned by reference. The order is kept by
    // MissingSchemaChanges and followed by UpgradeSchema, so a generator or table must come before
    // the indexes on it.
    static const std::vector<SchemaChange> changes = {
        // The order journal.
        {Kind::Generator, {}, QStringLiteral("GEN_DLV_ORDER_JOURNAL_ID"),
         QStringLiteral("CREATE GENERATOR GEN_DLV_ORDER_JOURNAL_ID")},
        {Kind::Table, kJournal, {},
         QStringLiteral("CREATE TABLE DLV_ORDER_JOURNAL (\n"
                        "  JOURNAL_ID     NUMERIC(18,0) NOT NULL PRIMARY KEY,\n"
                        "  ORDER_ID       NUMERIC(18,0) NOT NULL,\n"
                        "  STATION        VARCHAR(100),\n"
                        "  ATTACHMENT_ID  BIGINT,\n"
                        "  OPERATOR_ID    NUMERIC(18,0),\n"
                        "  OPERATOR_NAME  VARCHAR(50),\n"
                        "  COMMAND        VARCHAR(40),\n"
                        "  STATUS_BEFORE  SMALLINT,\n"
                        "  STATUS_AFTER   SMALLINT,\n"
                        "  CREATED        TIMESTAMP,\n"
                        "  CLOSED         TIMESTAMP,\n"
                        "  REQUESTS       VARCHAR(400),\n"
                        "  UNDO_DATA      VARCHAR(400),\n"
                        "  STATE          SMALLINT DEFAULT 0 NOT NULL,\n"
                        "  MESSAGE        VARCHAR(1000)\n"
                        ")")},
        {Kind::Index, kJournal, QStringLiteral("DLV_ORDER_JOURNAL_ORDER"),
         QStringLiteral("CREATE INDEX DLV_ORDER_JOURNAL_ORDER ON DLV_ORDER_JOURNAL (ORDER_ID)")},
        {Kind::Index, kJournal, QStringLiteral("DLV_ORDER_JOURNAL_STATE"),
         QStringLiteral("CREATE INDEX DLV_ORDER_JOURNAL_STATE ON DLV_ORDER_JOURNAL (STATE)")},
        // The reports' periods: orders received, and departures sent or back, in a period; one
        // forwarder's departures.
        {Kind::Index, QStringLiteral("DLV_ORDERS"), QStringLiteral("DLV_ORDERS_APPLY"),
         QStringLiteral("CREATE INDEX DLV_ORDERS_APPLY ON DLV_ORDERS (APPLY_TIME)")},
        {Kind::Index, QStringLiteral("DLV_EXPEDITORS_WORK"), QStringLiteral("DLV_EXPEDITORS_WORK_SEND"),
         QStringLiteral("CREATE INDEX DLV_EXPEDITORS_WORK_SEND ON DLV_EXPEDITORS_WORK (SEND_TIME)")},
        {Kind::Index, QStringLiteral("DLV_EXPEDITORS_WORK"), QStringLiteral("DLV_EXPEDITORS_WORK_RETURN"),
         QStringLiteral("CREATE INDEX DLV_EXPEDITORS_WORK_RETURN ON DLV_EXPEDITORS_WORK (RETURN_TIME)")},
        {Kind::Index, QStringLiteral("DLV_EXPEDITORS_WORK"), QStringLiteral("DLV_EXPEDITORS_WORK_EXP"),
         QStringLiteral("CREATE INDEX DLV_EXPEDITORS_WORK_EXP ON DLV_EXPEDITORS_WORK (EXPEDITOR_ID)")},
    };
    return changes;
}

bool SchemaChangePresent(fb::Connection& c, const SchemaChange& change)
{
    QString sql;
    QVariantList params;
    switch (change.kind) {
    case Kind::Generator:
        sql = QStringLiteral("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?");
        params = {change.name};
        break;
    case Kind::Table:
        sql = QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?");
        params = {change.table};
        break;
    case Kind::Column:
        sql = QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?");
        params = {change.table, change.name};
        break;
    case Kind::Index:
        // Indexes are matched by name alone, not by table, so two entries must not share an index
        // name.
        sql = QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?");
        params = {change.name};
        break;
    }
    // An object counts as present when at least one row matches.
    return c.selectValue(sql, params).toInt() > 0;
}

std::vector<SchemaChange> MissingSchemaChanges(fb::Connection& c)
{
    // One query per list entry, kept in list order.
    std::vector<SchemaChange> missing;
    for (const SchemaChange& change : SchemaChanges())
        if (!SchemaChangePresent(c, change))
            missing.push_back(change);
    return missing;
}

QStringList UpgradeSchema(fb::Connection& c)
{
    // Another upgrade of the same database may be adding the same change at this moment: its
    // uncommitted change makes ours fail, in the statement or at the commit, before its change
    // can be seen. Such a failure is tried again a little later, until the change is there (the
    // other upgrade made it) or ours goes through; any other failure stays a failure.
    constexpr int kAttempts = 25;
    // With 25 attempts and a 200 ms pause, one change waits at most 24 pauses, or 4.8 s, plus
    // statement time; the 25th failure throws without pausing.
    constexpr unsigned long kPauseMs = 200;
    QStringList added;
    for (const SchemaChange& change : MissingSchemaChanges(c)) {
        for (int attempt = 1;; ++attempt) {
            try {
                c.execute(change.ddl);
                c.commit();
                added << change.describe();
                break;
            } catch (const fb::Error& e) {
                // The failed transaction is ended first, so neither the presence check nor the
                // next attempt runs inside it.
                if (c.inTransaction())
                    c.rollback();
                // A change found present after a failure is not put in the result, since this call
                // did not make it.
                if (SchemaChangePresent(c, change))
                    break; // another upgrade made it first
                // The rethrown error keeps the SQL, GDS and status codes of the last failure and
                // names the change in its message. Changes committed earlier in the loop stay.
                if (attempt >= kAttempts)
                    throw fb::Error(QStringLiteral("Cannot add the ") + change.describe() + QStringLiteral(": ")
                                        + e.message(),
                                    e.sqlCode(), e.gdsCode(), e.codes());
                QThread::msleep(kPauseMs);
            }
        }
    }
    return added;
}

bool HasOrderJournal(fb::Connection& c)
{
    // Only journal entries that are not indexes count. The generator has an empty table, so it is
    // skipped, and in the list above this leaves the table entry alone. With no matching entry the
    // result is true.
    for (const SchemaChange& change : SchemaChanges())
        if (change.table == kJournal && change.kind != Kind::Index && !SchemaChangePresent(c, change))
            return false;
    return true;
}

}  // namespace dsp::db
