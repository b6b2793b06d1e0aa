#include "db/dbcreate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dsp::db {

void RunScript(fb::Connection& connection, const QString& script, bool commitEach)
{
    for (const QString& statement : fb::SplitScript(script)) {
        try {
            connection.execute(statement);
            if (commitEach)
                connection.commit();
        } catch (const fb::Error& e) {
            if (connection.inTransaction())
                connection.rollback();
            throw fb::Error(e.message() + QStringLiteral("\nStatement: ") + statement.left(200), e.sqlCode(),
                            e.gdsCode());
        }
    }
    connection.commit();
}

QString SqlDirectory(const QString& programDir)
{
    QString dir = programDir;
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    return QDir(dir).filePath(QStringLiteral("sql"));
}

static QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw StationError(QStringLiteral("Cannot read ") + path);
    return QString::fromUtf8(f.readAll());
}

void CreateDeliveryDatabase(const fb::ConnectionParams& params, bool demo, const QString& sqlDir)
{
    const QString schema = readText(QDir(sqlDir).filePath(QStringLiteral("schema.sql")));
    const QString demoData = demo ? readText(QDir(sqlDir).filePath(QStringLiteral("demo.sql"))) : QString();
    // A local file is built under a temporary name beside it and takes its name only when it is
    // complete; a database on a server is dropped when a script fails. Either way a failed
    // creation leaves nothing behind, and a retry works.
    const bool remote = params.database.contains(QLatin1Char(':'));
    if (!remote && QFileInfo::exists(params.database))
        throw fb::Error(QStringLiteral("The database file already exists: ") + params.database, 0);
    fb::ConnectionParams building = params;
    if (!remote)
        building.database = params.database + QStringLiteral(".part");
    QFile::remove(remote ? QString() : building.database);   // a leftover of a killed run
    fb::Connection connection;
    connection.create(building);
    try {
        RunScript(connection, schema, true);
        if (demo)
            RunScript(connection, demoData, false);
    } catch (...) {
        try {
            connection.drop();
        } catch (const StationError&) {
            connection.close();
        }
        if (!remote)
            QFile::remove(building.database);
        throw;
    }
    connection.close();
    if (!remote && !QFile::rename(building.database, params.database)) {
        QFile::remove(building.database);
        throw fb::Error(QStringLiteral("Cannot give the new database its name: ") + params.database, 0);
    }
}

}  // namespace dsp::db
