// The dlvdb program: a new database with every table, procedure and generator of the schema,
// demo data, and no overwriting.

#include "core/profile.h"
#include "core/scriptedui.h"
#include "core/settings.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/dbcreate.h"
#include "db/firebird.h"
#include "db/tdm.h"
#include "support/firebird_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The file is created by running the dlvdb program itself; exit code 0 is required, and its output
// is printed on failure.
TEST(Dlvdb, InitWithDemoMakesEveryObjectOfTheSchemaAndRefusesToOverwrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = QDir(dir.path()).filePath(QStringLiteral("X.fdb"));
    QString out;
    ASSERT_EQ(dsp::test::RunDlvdb({QStringLiteral("init"), file, QStringLiteral("--demo")}, &out), 0) << out.toStdString();

    // Only a database path is set, so the new file is opened directly rather than through a
    // server.
    fb::ConnectionParams p;
    p.database = file;
    fb::Connection c;
    c.open(p);
    // Each query lists the non-system objects of one kind, trimmed because the system tables pad
    // names; each expected name must be present, and extra objects are allowed.
    const struct {
        const char* sql;
        QStringList names;
    } kinds[] = {
        {"SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         {"DLV_ORDERS", "DLV_EXPEDITORS_WORK", "DLV_ORDER_DETAILS", "DLV_ORDER_MODS", "DLV_CLIENTS", "DLV_ADDRESSES",
          "DLV_CLIENT_PHONES", "DLV_CLIENT_EMAILS", "DLV_STREETS", "DLV_TOWNS", "DLV_ZONES", "DLV_ZIPS",
          "DLV_RESTAURANTS", "DLV_PERSONALS", "DLV_CAR_LIST", "DLV_ORDER_REGULATION", "DLV_ORGANIZATIONS", "DLV_ADVERT",
          "DLV_BLACKLIST", "DLV_BLACKLIST_PHONES", "DLV_BLACKLIST_ADDRESSES", "DLV_CCEVENTS", "DLV_CCLOG",
          "DLV_TIME_AVERAGE", "DLV_TIME_INTERVALS", "DLV_TIME_SUBINTERVALS", "DLV_TIME_INTERVAL_DAYS"}},
        {"SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         {"DLV_INVOICE_NUMBER_GEN", "DLV_ORDER_NUM_GEN", "GEN_DLV_CCEVENTS_ID", "DLV_GET_PERSONAL_ID"}},
        {"SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         {"DLV_CLIENT_FIRST_PHONE", "GETPHONESBYADDRESS", "DLV_DISCOUNTSFORORDER", "DLV_REPBY_ADVERTS"}},
        {"SELECT TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0", {"WINAPI_CHARUPPER"}},
    };
    for (const auto& k : kinds) {
        QStringList found;
        fb::Statement st(c, QString::fromLatin1(k.sql));
        st.execute();
        while (st.fetch())
            found << st.value(0).toString();
        for (const QString& name : k.names)
            EXPECT_TRUE(found.contains(name)) << name.toStdString();
    }
    // The demo fortnight: orders in every status, departures, intervals with sub-intervals.
    for (int status = 1; status <= 7; ++status)
        EXPECT_GE(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM DLV_ORDERS WHERE STATUS = ?"), {status}).toInt(), 1) << status;
    // No order is older than 13 days before the current date.
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM DLV_ORDERS WHERE APPLY_TIME < CURRENT_DATE - 13")).toInt(), 0);
    // A busy restaurant: each of the 13 days before today holds some 60 orders, mostly archived
    // with a departure, all of them the branch's own.
    for (int day = 1; day <= 13; ++day) {
        // Day d covers the range from CURRENT_DATE - d up to CURRENT_DATE - (d - 1); day 1, for
        // example, is yesterday.
        const QString on = QStringLiteral(" FROM DLV_ORDERS WHERE APPLY_TIME >= CURRENT_DATE - %1 AND APPLY_TIME < CURRENT_DATE - %2")
                               .arg(day).arg(day - 1);
        const int orders = c.selectValue(QStringLiteral("SELECT COUNT(*)") + on).toInt();
        EXPECT_GE(orders, 50) << day;
        EXPECT_LE(orders, 70) << day;
        // At least nine tenths of a day's orders must be archived and not deleted; integer
        // division rounds down, so 60 orders need at least 54.
        EXPECT_GE(c.selectValue(QStringLiteral("SELECT COUNT(*)") + on + QStringLiteral(" AND STATUS = 5 AND DELETED = 0")).toInt(),
                  orders * 9 / 10) << day;
    }
    // Orders and addresses must all belong to restaurant 1.
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM DLV_ORDERS WHERE RESTAURANT_ID <> 1")).toInt(), 0);
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM DLV_ADDRESSES WHERE RESTAURANT_ID <> 1")).toInt(), 0);
    EXPECT_GT(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM DLV_EXPEDITORS_WORK")).toInt(), 600);
    // Today's orders lie before now and within today, whatever the time of day.
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM DLV_ORDERS WHERE VX7VISIT >= 128 AND VX7VISIT < 140 AND "
                                           "(APPLY_TIME < CURRENT_DATE OR APPLY_TIME > CURRENT_TIMESTAMP)")).toInt(), 0);
    // At least one time interval must have more than one sub-interval.
    EXPECT_GT(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM DLV_TIME_INTERVALS I WHERE (SELECT COUNT(*) FROM "
                                           "DLV_TIME_SUBINTERVALS S WHERE S.TIME_INTERVAL_ID = I.TIME_INTERVAL_ID) > 1"))
                  .toInt(),
              0);
    // Every order id is composed from its visit and ident.
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM DLV_ORDERS WHERE ORDER_ID <> VX7VISIT * 1000000 + VX7IDENT")).toInt(), 0);
    c.close();

    // Size and modification time are taken before the second run, so an overwrite would show as a
    // change in either.
    const QFileInfo before(file);
    // A second init on an existing file must fail, name the reason with the word "exists", and
    // leave the file untouched.
    EXPECT_NE(dsp::test::RunDlvdb({QStringLiteral("init"), file}, &out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("exists"))) << out.toStdString();
    const QFileInfo after(file);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.lastModified(), before.lastModified());
}

TEST(Dlvdb, WrongArgumentsShowTheUsage)
{
    QString out;
    // An unknown command and an unknown option both give exit code 2 and print the usage text.
    EXPECT_EQ(dsp::test::RunDlvdb({QStringLiteral("create"), QStringLiteral("x.fdb")}, &out), 2);
    EXPECT_TRUE(out.contains(QStringLiteral("usage"))) << out.toStdString();
    EXPECT_EQ(dsp::test::RunDlvdb({QStringLiteral("init"), QStringLiteral("x.fdb"), QStringLiteral("--bogus")}, &out), 2);
}

}  // namespace

namespace {

// The demo's way: an embedded demo database and the sample settings pointed at it.
TEST(Dlvdb, TheSampleSettingsOpenAnEmbeddedDemoDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = QDir(dir.path()).filePath(QStringLiteral("demo.fdb"));
    QString out;
    ASSERT_EQ(dsp::test::RunDlvdb({QStringLiteral("init"), file, QStringLiteral("--demo")}, &out), 0) << out.toStdString();
    const QString ini = QDir(dir.path()).filePath(QStringLiteral("VIRudedo.ini"));
    // The sample settings file from the source tree is copied and then pointed at the new file, so
    // the shipped file itself is not changed.
    ASSERT_TRUE(QFile::copy(QStringLiteral(DSP_SOURCE_DIR "/share/VIRudedo.ini"), ini));
    {
        IniFile settings(ini);
        settings.writeString(QStringLiteral("Servers"), QStringLiteral("stDBServer"), file);
        ASSERT_TRUE(settings.save());
    }
    Shared shared;
    shared.ProgramFile = QDir(dir.path()).filePath(QStringLiteral("Qorvel"));
    SettingsHooks hooks;
    try {
        // Other parts of the sample settings may raise; only the database path read here matters,
        // and it is checked right after.
        ReadSettings(shared, ini, hooks);
    } catch (const StationError&) {
        // a settings problem of the sample file is not this test's concern
    }
    ASSERT_EQ(shared.stDBServer, file);
    ScriptedUi ui;
    Station station{shared, ui, shared.clock()};
    auto dm = MakeDataModule(station);
    // Building the data module connects to the embedded file; any errors the UI collected are
    // printed on failure, and no message may be shown to the user.
    ASSERT_TRUE(dm->Connected()) << ui.errors().join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(ui.shown.isEmpty());
    // After connecting, the order period spans exactly one day from PeriodFrom.
    EXPECT_EQ(shared.PeriodTo, shared.PeriodFrom.addDays(1));
    dm->cdsOrders.open(QStringLiteral("SELECT o.* FROM DLV_ORDERS o"));
    EXPECT_EQ(dm->cdsOrders.rowCount(), 786); // every demo order, the fortnight's included
}

}  // namespace

namespace {

// An sql folder whose demo script fails part-way (the good schema, a broken statement after
// some good demo rows).
QString BrokenSqlFolder(const QTemporaryDir& dir)
{
    // The schema is copied unchanged; the demo script holds one valid insert followed by an insert
    // into a table that does not exist, so the load fails after some rows have already been
    // written.
    const QString sql = QDir(dir.path()).filePath(QStringLiteral("sql"));
    QDir().mkpath(sql);
    QFile::copy(QStringLiteral(DSP_SOURCE_DIR "/share/sql/schema.sql"), QDir(sql).filePath(QStringLiteral("schema.sql")));
    QFile demo(QDir(sql).filePath(QStringLiteral("demo.sql")));
    if (demo.open(QIODevice::WriteOnly))
        demo.write("INSERT INTO DLV_TOWNS (TOWN_ID, TOWN_NAME) VALUES (1, 'Moscow');\n"
                   "INSERT INTO NO_SUCH_TABLE (X) VALUES (1);\n");
    return sql;
}

TEST(Dlvdb, ADemoLoadThatFailsLeavesNothingBehindAndARetryWorks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder is opened to other users as well; the server part below creates remote.fdb inside
    // it.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    const QString broken = BrokenSqlFolder(dir);
    const QString file = QDir(dir.path()).filePath(QStringLiteral("half.fdb"));
    fb::ConnectionParams p;
    p.database = file;
    // Creation with the demo fails, and afterwards neither the database nor any file matching
    // *.fdb* may be left in the folder.
    EXPECT_THROW(dsp::db::CreateDeliveryDatabase(p, true, broken), StationError);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(QDir(dir.path()).entryList(QStringList { QStringLiteral("*.fdb*") }, QDir::Files), QStringList());
    // A retry with the intact sql folder must succeed, and no file ending in .part may remain.
    dsp::db::CreateDeliveryDatabase(p, true, QStringLiteral(DSP_SOURCE_DIR "/share/sql"));   // the retry
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QDir(dir.path()).entryList(QStringList { QStringLiteral("*.part") }, QDir::Files), QStringList());

    // The same on the server: the half-made database is dropped.
    if (!dsp::test::TestServer().available)
        return;
    const QString remote = QDir(dir.path()).filePath(QStringLiteral("remote.fdb"));
    fb::ConnectionParams r;
    // The path is given as host/port:file, so the server, not this process, creates the file.
    r.database = QStringLiteral("%1/%2:%3").arg(dsp::test::TestServer().host).arg(dsp::test::TestServer().port).arg(remote);
    r.password = dsp::test::TestServer().password;
    EXPECT_THROW(dsp::db::CreateDeliveryDatabase(r, true, broken), StationError);
    EXPECT_FALSE(QFileInfo::exists(remote));
    // Without the demo only the intact schema script runs, so the same broken folder now produces
    // a database.
    dsp::db::CreateDeliveryDatabase(r, false, broken);
    EXPECT_TRUE(QFileInfo::exists(remote));
}

}  // namespace
