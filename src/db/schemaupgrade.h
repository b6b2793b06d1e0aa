#pragma once
// Additive schema changes for databases made before them: the declarative list of tables,
// columns, indexes and generators that `dlvdb upgrade` adds when missing. share/sql/schema.sql
// holds the same objects, so `dlvdb init` makes new databases with them; a change enters both
// (a test checks that a new database lacks nothing of the list).
//
//     const auto added = dsp::db::UpgradeSchema(connection);   // names of what was added
//
// Threading: any thread; works on the connection it is given (outside any transaction of it).

#include "db/firebird.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace dsp::db {

struct SchemaChange {
    enum class Kind { Generator, Table, Column, Index };
    Kind kind;
    QString table;   // the table of a column or index; the table itself for a table
    QString name;    // the generator, column or index (empty for a table)
    QString ddl;     // the statement that makes it
    // "table DLV_X", "column DLV_X.Y", "index Z on DLV_X", "generator G"
    QString describe() const;
};

// Every additive change, in the order they are applied (a table before its columns and
// indexes).
const std::vector<SchemaChange>& SchemaChanges();

// Whether the object of the change exists in the connected database.
bool SchemaChangePresent(fb::Connection& connection, const SchemaChange& change);

// The changes the database lacks (none on an up-to-date database).
std::vector<SchemaChange> MissingSchemaChanges(fb::Connection& connection);

// Applies what is missing, each change committed on its own; a change another upgrade made
// meanwhile counts as present. Returns the descriptions of what this call added. Throws
// fb::Error when a change cannot be made (what was added before it stays).
QStringList UpgradeSchema(fb::Connection& connection);

// The journal of the order commands is there (DLV_ORDER_JOURNAL with every column the
// station writes).
bool HasOrderJournal(fb::Connection& connection);

}  // namespace dsp::db
