// dlvdb upgrade: the additive changes of this version brought to a database the earlier
// `dlvdb init` made (a backup of one is kept in tests/fixtures, never regenerated), once, and
// nothing else touched; and a new database made by `dlvdb init` lacks none of them.

#include "db/firebird.h"
#include "db/schemaupgrade.h"
#include "support/firebird_test.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <set>

namespace {

using dsp::test::TempDatabase;

const QString kFixture = QStringLiteral(DSP_SOURCE_DIR "/tests/fixtures/dlvdb-init-without-journal.fbk");

// Each column of the table: name, type, length, scale, not-null, default, in order.
QStringList ColumnsOf(fb::Connection& c, const QString& table)
{
    QStringList columns;
    // The query joins each column to its domain in RDB$FIELDS for type, length and scale. COALESCE
    // turns an absent null flag into 0 and an absent default into an empty string, so two columns
    // that both lack them compare equal. Rows come in field-position order, so a column in a
    // different position makes the lists differ.
    fb::Statement st(c, QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, "
        "COALESCE(RF.RDB$NULL_FLAG, 0), COALESCE(CAST(RF.RDB$DEFAULT_SOURCE AS VARCHAR(100)), '') "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION"));
    st.execute({table});
    while (st.fetch()) {
        QStringList parts;
        for (int i = 0; i < 6; ++i)
            parts << st.value(i).toString();
        // The six values become one space-separated string per column, so the list comparison
        // covers every attribute at once.
        columns << parts.join(QLatin1Char(' '));
    }
    return columns;
}

QStringList IndexesOf(fb::Connection& c, const QString& table)
{
    QStringList indexes;
    // Indexes whose names start with RDB$ are left out. The join gives one entry per index
    // segment, as NAME(FIELD). A two-column index therefore yields two entries, in segment order
    // under its name.
    fb::Statement st(c, QStringLiteral("SELECT TRIM(I.RDB$INDEX_NAME), TRIM(S.RDB$FIELD_NAME) FROM RDB$INDICES I "
                                       "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                       "WHERE I.RDB$RELATION_NAME = ? AND I.RDB$INDEX_NAME NOT STARTING WITH 'RDB$' "
                                       "ORDER BY 1, S.RDB$FIELD_POSITION"));
    st.execute({table});
    while (st.fetch())
        indexes << st.value(0).toString() + QLatin1Char('(') + st.value(1).toString() + QLatin1Char(')');
    return indexes;
}

// Keeps only the lines that begin with "dlvdb: added " and drops that 13-character prefix, so
// "dlvdb: added X" becomes "X". Lines keep the order in which the program printed them.
QStringList AddedLines(const QString& output)
{
    QStringList added;
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("dlvdb: added ")))
            added << line.mid(13).trimmed();
    return added;
}

// Describes each change in SchemaChanges() order. Comparing this with AddedLines unsorted requires
// upgrade to print its additions in the same order. The concurrent test sorts both lists first.
QStringList AllChanges()
{
    QStringList all;
    for (const auto& change : dsp::db::SchemaChanges())
        all << change.describe();
    return all;
}

// Parameterised by engine. The instantiation below runs every test once with Embedded and once
// with Server.
class SchemaUpgrade : public ::testing::TestWithParam<TempDatabase::Engine> {
};

// The earlier database, upgraded with the program, holds the same journal a new one holds, keeps
// its rows, and a second upgrade finds nothing to do.
TEST_P(SchemaUpgrade, AddsWhatTheEarlierDatabaseLacksOnceAndKeepsItsRows)
{
    // Only the Server run is gated on the server check; the Embedded run goes ahead without it.
    if (GetParam() == TempDatabase::Engine::Server)
        DSP_REQUIRE_FIREBIRD_SERVER();
    const auto old = TempDatabase::FromBackup(GetParam(), kFixture);
    ASSERT_TRUE(old->ok()) << old->error().toStdString();
    {
        fb::Connection c;
        c.open(old->params());
        EXPECT_FALSE(dsp::db::HasOrderJournal(c));
        // Before the upgrade, every listed change is reported missing, which shows the fixture
        // predates all of them.
        EXPECT_EQ(dsp::db::MissingSchemaChanges(c).size(), dsp::db::SchemaChanges().size());
        // A row written before the upgrade; it is read back afterwards to show the upgrade keeps
        // existing data.
        c.execute(QStringLiteral("INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM, STATUS, VX7VISIT, VX7IDENT) "
                                 "VALUES (130000007, '7', 3, 130, 7)"));
        c.commit();
        c.close();
    }
    QString out;
    // Runs the dlvdb program as a separate process on the restored file and requires exit code 0.
    // Its output is collected in out.
    ASSERT_EQ(dsp::test::RunDlvdb({QStringLiteral("upgrade"), old->database()}, &out), 0) << out.toStdString();
    EXPECT_EQ(AddedLines(out), AllChanges()) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("upgraded"))) << out.toStdString();

    // A database newly made for the same engine, used as the reference for the upgraded one.
    const auto fresh = TempDatabase(GetParam(), false);
    ASSERT_TRUE(fresh.ok()) << fresh.error().toStdString();
    fb::Connection made;
    made.open(fresh.params());
    fb::Connection c;
    c.open(old->params());
    EXPECT_TRUE(dsp::db::HasOrderJournal(c));
    EXPECT_TRUE(dsp::db::MissingSchemaChanges(c).empty());
    const QString journal = QStringLiteral("DLV_ORDER_JOURNAL");
    // Guards the equality below from passing when both lists are empty.
    EXPECT_FALSE(ColumnsOf(c, journal).isEmpty());
    EXPECT_EQ(ColumnsOf(c, journal), ColumnsOf(made, journal));
    EXPECT_EQ(IndexesOf(c, journal), IndexesOf(made, journal));
    // the reports' period indexes
    for (const char* table : {"DLV_ORDERS", "DLV_EXPEDITORS_WORK"}) {
        EXPECT_EQ(IndexesOf(c, QString::fromLatin1(table)), IndexesOf(made, QString::fromLatin1(table))) << table;
    }
    // The index names are checked explicitly, because the equality above would also pass if both
    // databases lacked these indexes.
    EXPECT_TRUE(IndexesOf(c, QStringLiteral("DLV_ORDERS")).contains(QStringLiteral("DLV_ORDERS_APPLY(APPLY_TIME)")));
    EXPECT_TRUE(IndexesOf(c, QStringLiteral("DLV_EXPEDITORS_WORK")).contains(QStringLiteral("DLV_EXPEDITORS_WORK_RETURN(RETURN_TIME)")));
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT STATUS FROM DLV_ORDERS WHERE ORDER_ID = 130000007")).toInt(), 3);
    // The insert relies on the generator and table the upgrade added; execute is expected to
    // report one affected row.
    EXPECT_EQ(c.execute(QStringLiteral("INSERT INTO DLV_ORDER_JOURNAL (JOURNAL_ID, ORDER_ID, COMMAND) "
                                       "VALUES (GEN_ID(GEN_DLV_ORDER_JOURNAL_ID, 1), 130000007, 'Send')")),
              1);
    c.commit();
    // STATE is not given in the insert, so the 0 read back shows the upgraded column carries its
    // default.
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT STATE FROM DLV_ORDER_JOURNAL")).toInt(), 0);
    c.close();
    made.close();

    // The second run reuses out, so the checks below see only this run's output.
    ASSERT_EQ(dsp::test::RunDlvdb({QStringLiteral("upgrade"), old->database()}, &out), 0) << out.toStdString();
    EXPECT_TRUE(AddedLines(out).isEmpty()) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("up to date"))) << out.toStdString();
}

// The name generator labels each instance Server or Embedded.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaUpgrade,
                         ::testing::Values(TempDatabase::Engine::Embedded, TempDatabase::Engine::Server),
                         [](const auto& info) {
                             return std::string(info.param == TempDatabase::Engine::Server ? "Server" : "Embedded");
                         });

TEST(SchemaUpgradeList, ANewDatabaseLacksNothingOfIt)
{
    DSP_REQUIRE_FIREBIRD_SERVER();
    const auto db = dsp::test::FreshDatabase(false);
    ASSERT_TRUE(db && db->ok());
    {
        fb::Connection c;
        c.open(db->params());
        EXPECT_TRUE(dsp::db::HasOrderJournal(c));
        QStringList missing;
        for (const auto& change : dsp::db::MissingSchemaChanges(c))
            missing << change.describe();
        // On failure, the message lists the descriptions of the changes still missing.
        EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
    }
    QString out;
    // Upgrading a new database must print no "added" line.
    ASSERT_EQ(dsp::test::RunDlvdb({QStringLiteral("upgrade"), db->database()}, &out), 0) << out.toStdString();
    EXPECT_TRUE(AddedLines(out).isEmpty()) << out.toStdString();
}

// Two upgrades started at the same moment on one server database: both succeed and each change
// is made once.
TEST(SchemaUpgradeList, TwoUpgradesAtOnceAddEachChangeOnce)
{
    DSP_REQUIRE_FIREBIRD_SERVER();
    const auto old = TempDatabase::FromBackup(TempDatabase::Engine::Server, kFixture);
    ASSERT_TRUE(old->ok()) << old->error().toStdString();
    // Both child processes get the test server's password through ISC_PASSWORD in their
    // environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_PASSWORD"), dsp::test::TestServer().password);
    // Both processes are started before either is waited on, so the two upgrades run at the same
    // time.
    QProcess runs[2];
    for (QProcess& p : runs) {
        p.setProcessEnvironment(env);
        // Merged channels let readAll collect stdout and stderr together, whichever one carries
        // the "added" lines.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(dsp::test::DlvdbProgram(), {QStringLiteral("upgrade"), old->database()});
    }
    QStringList added;
    for (QProcess& p : runs) {
        // Each process gets up to 120000 ms to finish.
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        added << AddedLines(out);
    }
    // Which process adds which change is not fixed, so both lists are sorted. A change made by
    // both processes would appear twice and break the equality.
    added.sort();
    QStringList all = AllChanges();
    all.sort();
    EXPECT_EQ(added, all);
}

// Bad input: a database that is not there, and an unknown option.
TEST(SchemaUpgradeList, ClearErrorsAndTheUsage)
{
    // The temporary directory is empty, so none.fdb does not exist.
    QTemporaryDir dir;
    QString out;
    // A runtime failure exits with 1 and prints a message prefixed "dlvdb: ". The check that
    // follows shows upgrade does not create a missing database.
    EXPECT_EQ(dsp::test::RunDlvdb({QStringLiteral("upgrade"), dir.filePath(QStringLiteral("none.fdb"))}, &out), 1);
    EXPECT_TRUE(out.startsWith(QStringLiteral("dlvdb: "))) << out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.fdb"))));
    // An unknown option exits with 2, and the output includes the usage text.
    EXPECT_EQ(dsp::test::RunDlvdb({QStringLiteral("upgrade"), dir.filePath(QStringLiteral("x.fdb")), QStringLiteral("--demo")}, &out), 2);
    EXPECT_TRUE(out.contains(QStringLiteral("upgrade DATABASE"))) << out.toStdString();
}

}  // namespace
