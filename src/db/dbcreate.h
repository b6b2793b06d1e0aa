#pragma once
// Making a delivery database: the schema of share/sql/schema.sql and, on request, the demo week
// of share/sql/demo.sql. Used by the `dlvdb` program, the demo and the tests.
//
// Threading: any thread; uses its own connection.

#include "db/firebird.h"

#include <QString>

namespace dsp::db {

// Runs every statement of a script (see fb::SplitScript) in the connection's transaction,
// committing after each statement when commitEach is set, else once at the end.
void RunScript(fb::Connection& connection, const QString& script, bool commitEach);

// The folder holding schema.sql and demo.sql: share/sql beside the program, or below the
// given program directory.
QString SqlDirectory(const QString& programDir);

// Creates the database `params.database` (refusing an existing file), runs the schema and,
// with demo, the demo data. A failure leaves no database behind (a local file is built as
// "<name>.part" and renamed at the end; a server's database is dropped). Throws fb::Error /
// StationError.
void CreateDeliveryDatabase(const fb::ConnectionParams& params, bool demo, const QString& sqlDir);

}  // namespace dsp::db
