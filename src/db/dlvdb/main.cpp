// dlvdb: makes delivery databases and brings older ones up to date.
//   dlvdb init DATABASE [--demo] [--user U] [--password P] [--charset CS]
//   dlvdb upgrade DATABASE [--user U] [--password P] [--charset CS]
// DATABASE is a file path (embedded engine) or host:path / host/port:path (a server). The
// password may also come from the environment variable ISC_PASSWORD, so that it need not be
// written on a command line.

#include "db/dbcreate.h"
#include "db/schemaupgrade.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

// Prints the help to stderr and returns 2, the exit code main uses for every argument error.
static int usage()
{
    std::fprintf(stderr,
                 "usage: dlvdb init DATABASE [--demo] [--user U] [--password P] [--charset CS]\n"
                 "       dlvdb upgrade DATABASE [--user U] [--password P] [--charset CS]\n"
                 "  init      creates a new delivery database\n"
                 "  upgrade   adds to an existing delivery database the tables, columns, indexes and\n"
                 "            generators of this version it lacks (nothing else is changed)\n"
                 "  DATABASE  a file path (embedded engine) or host:path, host/port:path (server)\n"
                 "  --demo    load the demo data (the branch Central's fortnight of orders, today's included)\n"
                 "  --user    database user (default SYSDBA, or ISC_USER)\n"
                 "  --password  its password (default: ISC_PASSWORD)\n"
                 "  --charset character set of the database and the connection (default WIN1251)\n");
    return 2;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name, so args[0] is the command and args[1] the database.
    const QStringList args = app.arguments().mid(1);
    // At least a command and a DATABASE are required, and any command other than init or upgrade
    // is an error.
    if (args.size() < 2 || (args[0] != QLatin1String("init") && args[0] != QLatin1String("upgrade")))
        return usage();
    const bool upgrade = args[0] == QLatin1String("upgrade");
    fb::ConnectionParams params;
    params.database = args[1];
    // The environment defaults are set first, so --user and --password parsed below override them.
    params.user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    params.password = qEnvironmentVariable("ISC_PASSWORD");
    bool demo = false;
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        // next() consumes the following argument. When the option is the last one, it returns an
        // empty string: "dlvdb init x.fdb --user" leaves the user empty, which the check below
        // turns into usage. A trailing --password, however, is accepted as an empty password.
        auto next = [&]() -> QString {
            if (i + 1 >= args.size())
                return {};
            return args[++i];
        };
        // --demo is accepted only with init; with upgrade it falls through to the final else and
        // prints usage.
        if (a == QLatin1String("--demo") && !upgrade)
            demo = true;
        else if (a == QLatin1String("--user"))
            params.user = next();
        else if (a == QLatin1String("--password"))
            params.password = next();
        else if (a == QLatin1String("--charset"))
            params.charset = next();
        else
            return usage();
    }
    // Only the user and the charset must be non-empty; an empty password is passed through as is.
    if (params.user.isEmpty() || params.charset.isEmpty())
        return usage();
    if (upgrade) {
        try {
            fb::Connection connection;
            connection.open(params);
            // UpgradeSchema returns one description per object it added, and an empty list means
            // nothing was missing.
            const QStringList added = dsp::db::UpgradeSchema(connection);
            // The connection is closed before anything is printed, so a failure on close lands in
            // the catch and exits with 1 without the success lines.
            connection.close();
            for (const QString& what : added)
                std::printf("dlvdb: added %s\n", what.toLocal8Bit().constData());
            if (added.isEmpty())
                std::printf("dlvdb: %s is up to date\n", params.database.toLocal8Bit().constData());
            else
                std::printf("dlvdb: upgraded %s\n", params.database.toLocal8Bit().constData());
        } catch (const StationError& e) {
            std::fprintf(stderr, "dlvdb: %s\n", e.message().toLocal8Bit().constData());
            return 1;
        }
        return 0;
    }
    try {
        // The SQL scripts are looked up in the sql folder beside the running program, and a
        // creation error is reported on stderr with exit code 1.
        dsp::db::CreateDeliveryDatabase(params, demo, dsp::db::SqlDirectory(QCoreApplication::applicationDirPath()));
    } catch (const StationError& e) {
        std::fprintf(stderr, "dlvdb: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    // Reached only when creation finished, including the rename of a local ".part" file to its
    // final name.
    std::printf("dlvdb: created %s%s\n", params.database.toLocal8Bit().constData(), demo ? " with demo data" : "");
    return 0;
}
