#include "db/dbcreate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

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
    fb::Connection connection;
    connection.create(params);
    RunScript(connection, schema, true);
    if (demo)
        RunScript(connection, demoData, false);
    connection.close();
}

}  // namespace dsp::db
