// The data module TDM against a demo database on the test server.

#include "core/messages.h"
#include "core/scriptedui.h"
#include "core/profile.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/tdm.h"
#include "support/demodm.h"
#include "support/firebird_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using dsp::test::TempDatabase;

namespace {

// Uses the DemoDmTest fixture: its connected data module dm, a second connection other, the
// recorded pauses and the scripted UI.
class TDMTest : public dsp::test::DemoDmTest {};

TEST_F(TDMTest, CreationConnectsAndSetsThePeriodAndLocaleFormats)
{
    EXPECT_TRUE(dm->Connected());
    // The period runs from midnight to the next midnight, one day. No UI message may appear on a
    // successful creation.
    EXPECT_EQ(shared.PeriodFrom, QDateTime(QDate(2026, 12, 13), QTime(0, 0)));
    EXPECT_EQ(shared.PeriodTo, QDateTime(QDate(2026, 12, 14), QTime(0, 0)));
    EXPECT_FALSE(shared.LocaleFormats.ShortDateFormat.isEmpty());
    EXPECT_FALSE(shared.LocaleFormats.ShortTimeFormat.isEmpty());
    EXPECT_TRUE(ui.shown.isEmpty());
}

TEST_F(TDMTest, AMissingDatabaseOrAWrongPasswordIsLoggedShownAndRaised)
{
    // Two ways to fail: a file that does not exist with an empty password, and the demo database
    // with a wrong password.
    const struct {
        const char* what;
        QString database;
        QString password;
    } cases[] = {
        {"missing file", QDir(logDir.path()).filePath(QStringLiteral("none.fdb")), QString()},
        {"wrong password", db->database(), QStringLiteral("not-the-password")},
    };
    for (const auto& c : cases) {
        Shared s;
        // Each case gets its own ProgramFile, named from the first four letters of its name, e.g.
        // Failing_miss and Failing_wron. The log read below comes from s.LogFileName().
        s.ProgramFile = QDir(logDir.path()).filePath(QStringLiteral("Failing_%1").arg(QString::fromLatin1(c.what).left(4)));
        s.stDBServer = c.database;
        s.DBUserName = QStringLiteral("SYSDBA");
        s.DBPassword = c.password;
        s.stDefCharSet = QStringLiteral("WIN1251");
        ScriptedUi failingUi;
        TDM failing(s, failingUi);
        int failedAttempts = 0;
        // The pause hook only counts calls, so failedAttempts shows whether any retry was
        // attempted.
        failing.setPause([&](int) { ++failedAttempts; });
        EXPECT_THROW(failing.Create(), StationError) << c.what;
        EXPECT_FALSE(failing.Connected()) << c.what;
        // Exactly one error box appears, the DbOpenError text.
        EXPECT_EQ(failingUi.errors(), QStringList{QString::fromUtf8(msg::DbOpenError)}) << c.what;
        EXPECT_FALSE(s.PeriodFrom.isValid()) << c.what;   // step 5 skipped
        QFile f(s.LogFileName());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.what;
        // Log lines end in CRLF; empty pieces are skipped, so exactly two lines must remain: the
        // heading and the message.
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << c.what;
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": >> Exception During TDM Creation"))) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains(QStringLiteral(": >> Message: "))) << lines[1].toStdString();
        // The wrong password must not be written into the log.
        EXPECT_FALSE(lines[1].contains(QStringLiteral("not-the-password")));
        // Every later operation fails instead of crashing.
        EXPECT_EQ(failing.NextGeneratorValue(QStringLiteral("DLV_ORDER_NUM_GEN")), -1);
        EXPECT_THROW(failing.SelectValue(QStringLiteral("RDB$DATABASE"), QStringLiteral("1"), QString()), StationError);
        EXPECT_FALSE(failing.UpdateValue(QStringLiteral("DLV_ORDERS"), QStringLiteral("STATUS"), QStringLiteral("1"), QString()));
        EXPECT_EQ(failedAttempts, 0);   // no connection: nothing a retry could cure
    }
}

TEST_F(TDMTest, TheStationKeepsADataModuleWithOrWithoutItsDatabase)
{
    // MakeDataModule stores the new module in the station's dm and returns it; with a working
    // database it connects and shows nothing.
    Station good{shared, ui, clock};
    auto dmGood = MakeDataModule(good);
    EXPECT_EQ(good.dm, dmGood.get());
    EXPECT_TRUE(dmGood->Connected());
    EXPECT_TRUE(ui.shown.isEmpty());

    // A station whose database file is missing still receives a data module, unconnected, and two
    // error boxes.
    Shared s;
    s.ProgramFile = QDir(logDir.path()).filePath(QStringLiteral("NoDb"));
    s.stDBServer = QDir(logDir.path()).filePath(QStringLiteral("missing.fdb"));
    s.DBUserName = QStringLiteral("SYSDBA");
    ScriptedUi failingUi;
    Station bad{s, failingUi, clock};
    auto dmBad = MakeDataModule(bad);
    EXPECT_EQ(bad.dm, dmBad.get());
    EXPECT_FALSE(dmBad->Connected());
    ASSERT_EQ(failingUi.errors().size(), 2);   // the station's message, then the error itself
    EXPECT_EQ(failingUi.errors()[0], QString::fromUtf8(msg::DbOpenError));
    EXPECT_TRUE(failingUi.errors()[1].contains(QStringLiteral("missing.fdb"))) << failingUi.errors()[1].toStdString();
}

TEST_F(TDMTest, NextGeneratorValueDrawsSuccessiveValuesAndMinusOneOnError)
{
    // Two draws from one generator differ by exactly one.
    const qint64 a = dm->NextGeneratorValue(QStringLiteral("GEN_DLV_CCEVENTS_ID"));
    const qint64 b = dm->NextGeneratorValue(QStringLiteral("GEN_DLV_CCEVENTS_ID"));
    EXPECT_GE(a, 1);
    EXPECT_EQ(b, a + 1);
    // The demo personnel uses 1..11; the next personnel id follows.
    EXPECT_EQ(dm->NextGeneratorValue(QStringLiteral("DLV_GET_PERSONAL_ID")), 12);
    // An unknown generator yields -1, and Query is left closed either way.
    EXPECT_EQ(dm->NextGeneratorValue(QStringLiteral("NO_SUCH_GENERATOR")), -1);
    EXPECT_FALSE(dm->Query.isOpen());
}

TEST_F(TDMTest, SelectValueWithAndWithoutCondition)
{
    // With an empty condition no "where" is sent: the count covers the whole table.
    EXPECT_EQ(dm->SelectValue(QStringLiteral("DLV_ORDERS"), QStringLiteral("COUNT(*)"), QString()).toInt(), 786);
    // Of the 786 demo orders, exactly one has status 6.
    EXPECT_EQ(dm->SelectValue(QStringLiteral("DLV_ORDERS"), QStringLiteral("COUNT(*)"), QStringLiteral("STATUS=6")).toInt(), 1);
    EXPECT_EQ(dm->SelectValue(QStringLiteral("DLV_ORDERS"), QStringLiteral("ORDER_NUM"), QStringLiteral("ORDER_ID=139001391"))
                  .toString(),
              QStringLiteral("1391"));
    // No matching row gives a null QVariant, not an empty string.
    EXPECT_TRUE(dm->SelectValue(QStringLiteral("DLV_ORDERS"), QStringLiteral("ORDER_NUM"), QStringLiteral("ORDER_ID=1")).isNull());
}

TEST_F(TDMTest, IsOrderLockedOnlyForStatusSixAndShowsTheMessageOnce)
{
    // Only status 6 counts as locked, and only that call shows OrderEditedByOperator. Across the
    // three calls, one box is shown in all.
    EXPECT_TRUE(dm->IsOrderLocked(139001391));   // status 6
    EXPECT_EQ(ui.errors(), QStringList{QString::fromUtf8(msg::OrderEditedByOperator)});
    EXPECT_FALSE(dm->IsOrderLocked(137001371));   // status 1
    EXPECT_FALSE(dm->IsOrderLocked(1));           // no such order
    EXPECT_EQ(ui.shown.size(), 1);
}

TEST_F(TDMTest, ClientFullData)
{
    // An unknown client gives an empty string.
    EXPECT_EQ(dm->ClientFullData(987654321012LL), QString());
    // other writes and commits the XML, so dm's next read sees it.
    other.execute(QStringLiteral("UPDATE DLV_CLIENTS SET FULL_DATA = ? WHERE CLIENT_ID = 3"), {QStringLiteral("<Holder><Holder_ID>77</Holder_ID></Holder>")});
    other.commit();
    EXPECT_EQ(dm->ClientFullData(3), QStringLiteral("<Holder><Holder_ID>77</Holder_ID></Holder>"));
}

TEST_F(TDMTest, UpdateValueWritesAndCommits)
{
    // The value goes in as an SQL literal, hence the quotes around T7. After the call, connMain
    // holds no transaction, and the other connection reads the new value.
    EXPECT_TRUE(dm->UpdateValue(QStringLiteral("DLV_ORDERS"), QStringLiteral("TABLE_NAME"), QStringLiteral("'T7'"),
                                QStringLiteral("ORDER_ID=138001381")));
    EXPECT_FALSE(dm->connMain.inTransaction());
    EXPECT_EQ(other.selectValue(QStringLiteral("SELECT TABLE_NAME FROM DLV_ORDERS WHERE ORDER_ID=138001381")).toString(),
              QStringLiteral("T7"));
}

TEST_F(TDMTest, OnlyConflictsAreTriedAgainOtherErrorsFailAtOnce)
{
    // Errors no retry can cure: an unknown column, a conversion, a constraint.
    for (const char* sql : {"UPDATE DLV_ORDERS SET NO_COLUMN = 1",
                            "UPDATE DLV_ORDERS SET STATUS = 'x' WHERE ORDER_ID = 138001381",
                            "UPDATE DLV_ORDERS SET ORDER_NUM = NULL WHERE ORDER_ID = 138001381"}) {
        // Each statement starts with an empty pause record and a closed Query. A failure with no
        // pause means no retry was tried. FinishTransaction(false) rolls back and reports true.
        pauses.clear();
        dm->Query.close();
        dm->Query.setCommandText(QString::fromLatin1(sql));
        EXPECT_FALSE(dm->ExecuteWithRetry(dm->Query)) << sql;
        EXPECT_TRUE(pauses.empty()) << sql;
        EXPECT_TRUE(dm->FinishTransaction(false));
    }

    // A row another station keeps locked (this connection does not wait here): tried every
    // 100 ms, 201 times in all.
    fb::ConnectionParams p = ConnectionParamsFromSettings(shared, false);
    dm->connMain.open(p);
    // other's uncommitted update holds the row lock for the rest of this block.
    other.execute(QStringLiteral("UPDATE DLV_ORDERS SET TABLE_NAME = 'B' WHERE ORDER_ID = 138001381"));
    pauses.clear();
    dm->Query.setCommandText(QStringLiteral("UPDATE DLV_ORDERS SET TABLE_NAME = 'A' WHERE ORDER_ID = 138001381"));
    EXPECT_FALSE(dm->ExecuteWithRetry(dm->Query));
    // All 201 attempts fail, and every recorded pause is 100 ms.
    EXPECT_EQ(pauses.size(), 201u);
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 100), 201);
    EXPECT_TRUE(dm->FinishTransaction(false));
    // Rolling back other releases the row.
    other.rollback();
}

TEST_F(TDMTest, NoTransactionStaysOpenBetweenCommands)
{
    // Takes the attachment id of dm's main connection. openTransactions counts that attachment's
    // transactions through MON$TRANSACTIONS, read over the other connection.
    const qint64 attachment = dm->connMain.selectValue(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong();
    const auto openTransactions = [&] {
        return otherValue(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = ?"), {attachment}).toInt();
    };
    EXPECT_EQ(openTransactions(), 0);
    // Opening and refreshing a dataset, SelectValue, IsOrderLocked and ClientFullData each leave
    // no transaction behind.
    dm->cdsOrders.open(QStringLiteral("SELECT * FROM DLV_ORDERS"));
    dm->cdsOrders.refresh();
    EXPECT_EQ(openTransactions(), 0);
    EXPECT_EQ(dm->SelectValue(QStringLiteral("DLV_ORDERS"), QStringLiteral("COUNT(*)"), QString()).toInt(), 786);
    EXPECT_FALSE(dm->IsOrderLocked(137001371));
    EXPECT_EQ(dm->ClientFullData(3), QString());
    EXPECT_EQ(openTransactions(), 0);
    EXPECT_FALSE(dm->connMain.inTransaction());
    EXPECT_FALSE(dm->connMain.inReadTransaction());

    // A read inside a command's write transaction stays in it and sees the command's change.
    dm->Query.setCommandText(QStringLiteral("UPDATE DLV_ORDERS SET STATUS = 3 WHERE ORDER_ID = 137001371"));
    // After a successful command its write transaction stays open: exactly one is counted, and
    // SelectValue reads status 3 inside it. FinishTransaction(false) then closes it.
    ASSERT_TRUE(dm->ExecuteWithRetry(dm->Query));
    EXPECT_EQ(dm->SelectValue(QStringLiteral("DLV_ORDERS"), QStringLiteral("STATUS"), QStringLiteral("ORDER_ID=137001371")).toInt(), 3);
    EXPECT_EQ(openTransactions(), 1);
    EXPECT_TRUE(dm->FinishTransaction(false));
    EXPECT_EQ(openTransactions(), 0);
}

TEST_F(TDMTest, AStatementBlockedByAnotherStationsRowLockSucceedsByRetry)
{
    // other keeps the row locked until the helper thread commits it 400 ms later, so the first
    // attempts fail on the lock and a later one succeeds.
    other.execute(QStringLiteral("UPDATE DLV_ORDERS SET TABLE_NAME = 'B' WHERE ORDER_ID = 136001361"));   // holds the lock
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        other.commit();
    });
    dm->Query.close();
    dm->Query.setCommandText(QStringLiteral("UPDATE DLV_ORDERS SET TABLE_NAME = 'A' WHERE ORDER_ID = 136001361"));
    const bool ok = dm->ExecuteWithRetry(dm->Query);
    releaser.join();
    EXPECT_TRUE(ok);
    EXPECT_GE(pauses.size(), 1u);   // the first attempt failed on the lock
    // With commit true the change is committed, and other, past its own commit, reads A.
    EXPECT_TRUE(dm->FinishTransaction(true));
    EXPECT_EQ(other.selectValue(QStringLiteral("SELECT TABLE_NAME FROM DLV_ORDERS WHERE ORDER_ID = 136001361")).toString(),
              QStringLiteral("A"));
}

TEST_F(TDMTest, ACommitThatCannotSucceedEndsInRollbackAndFalse)
{
    // A commit trigger refuses commits of transactions that ask for it.
    other.execute(QStringLiteral("CREATE EXCEPTION E_NO_COMMIT 'commit refused'"));
    other.commit();
    other.execute(QStringLiteral(
        "CREATE TRIGGER T_NO_COMMIT ON TRANSACTION COMMIT AS BEGIN "
        "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'NO_COMMIT') = '1') THEN EXCEPTION E_NO_COMMIT; END"));
    other.commit();
    dm->Create();   // a new attachment sees the new database trigger

    dm->connMain.startTransaction();
    // Marks the transaction so the commit trigger refuses its commit.
    dm->connMain.selectValue(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'NO_COMMIT', '1') FROM RDB$DATABASE"));
    dm->Query.setCommandText(QStringLiteral("UPDATE DLV_ORDERS SET TABLE_NAME = 'Z' WHERE ORDER_ID = 135001351"));
    ASSERT_TRUE(dm->ExecuteWithRetry(dm->Query));
    // The commit is tried and paused 51 times. It then ends in a rollback, FinishTransaction
    // returns false, and other never sees Z.
    EXPECT_FALSE(dm->FinishTransaction(true));
    EXPECT_EQ(pauses.size(), 51u);
    EXPECT_FALSE(dm->connMain.inTransaction());   // rolled back
    EXPECT_NE(other.selectValue(QStringLiteral("SELECT TABLE_NAME FROM DLV_ORDERS WHERE ORDER_ID = 135001351")).toString(),
              QStringLiteral("Z"));
    // other's transaction is ended before the trigger is dropped, and the drop is committed.
    other.commit();
    other.execute(QStringLiteral("DROP TRIGGER T_NO_COMMIT"));
    other.commit();

    // Without commit: rolled back, true.
    dm->connMain.execute(QStringLiteral("UPDATE DLV_ORDERS SET TABLE_NAME = 'Y' WHERE ORDER_ID = 135001351"));
    EXPECT_TRUE(dm->FinishTransaction(false));
    EXPECT_NE(other.selectValue(QStringLiteral("SELECT TABLE_NAME FROM DLV_ORDERS WHERE ORDER_ID = 135001351")).toString(),
              QStringLiteral("Y"));
}

TEST_F(TDMTest, ExecuteWithRetryAppliesAClientDatasetAndReconcilesWhatTheServerRejects)
{
    // A dataset on dm's main connection, with DLV_ORDERS as its table, so applying it writes that
    // table, while the joined L_NAME column comes from DLV_CLIENTS.
    Dataset orders(&dm->connMain);
    orders.setTableName(QStringLiteral("DLV_ORDERS"));
    orders.open(QStringLiteral("SELECT o.*, c.L_NAME FROM DLV_ORDERS o LEFT JOIN DLV_CLIENTS c ON c.CLIENT_ID = o.GUEST_ID "
                               "WHERE o.ORDER_ID IN (134001341, 133001331) ORDER BY o.ORDER_ID"));
    ASSERT_EQ(orders.rowCount(), 2);
    // The current row after opening is the first by ORDER_ID, 133001331, the row checked below.
    orders.setField(QStringLiteral("PAYED_SUMM"), 99.5);
    orders.post();
    ASSERT_TRUE(dm->ExecuteWithRetry(orders));
    ASSERT_TRUE(dm->FinishTransaction(true));
    EXPECT_DOUBLE_EQ(other.selectValue(QStringLiteral("SELECT PAYED_SUMM FROM DLV_ORDERS WHERE ORDER_ID=133001331")).toDouble(), 99.5);
    other.commit();

    // A value the table refuses (ORDER_NUM is required): no retry can cure it, so at once the
    // box with the server's text, and the change is dropped.
    orders.setCurrentRow(1);
    orders.setField(QStringLiteral("ORDER_NUM"), QVariant());
    orders.post();
    EXPECT_FALSE(dm->ExecuteWithRetry(orders));
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(dm->FinishTransaction(false));
    ASSERT_EQ(ui.errors().size(), 1);
    EXPECT_TRUE(ui.errors()[0].contains(QStringLiteral("ORDER_NUM"))) << ui.errors()[0].toStdString();
    EXPECT_FALSE(orders.hasPendingChanges());
    EXPECT_EQ(orders.field(QStringLiteral("ORDER_NUM")).toString(), QStringLiteral("1341"));
}

TEST_F(TDMTest, WriteSettingTypes)
{
    const QString file = QDir(logDir.path()).filePath(QStringLiteral("VIRudedo.ini"));
    const QDateTime when(QDate(2026, 3, 5), QTime(14, 7, 9));
    // DATE and DATETIME are written with this date format; times use hh:mm:ss.
    shared.LocaleFormats.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    const struct {
        const char* type;
        QVariant value;
        bool written;
        const char* text;
    } cases[] = {
        {"INTEGER", 42, true, "42"},
        {"boolean", true, true, "1"},
        {"Boolean", false, true, "0"},
        {"DATE", when, true, "05.03.2026"},
        {"TIME", when, true, "14:07:09"},
        {"DATETIME", when, true, "05.03.2026 14:07:09"},
        {"FLOAT", 2.5, true, "2.5"},
        {"STRING", QStringLiteral("x"), false, nullptr},
    };
    for (const auto& c : cases) {
        const QString key = QStringLiteral("k") + QString::fromLatin1(c.type);
        // Each type gets its own key, e.g. kINTEGER, in section Main.
        EXPECT_EQ(dm->WriteSetting(file, QStringLiteral("Main"), c.value, QString::fromLatin1(c.type), key), c.written) << c.type;
        // The file is re-read for every case, so the check sees what was really written.
        IniFile ini(file);
        const auto v = ini.value(QStringLiteral("Main"), key);
        if (c.written) {
            ASSERT_TRUE(v.has_value()) << c.type;
            EXPECT_EQ(*v, QString::fromLatin1(c.text)) << c.type;
        } else {
            EXPECT_FALSE(v.has_value()) << c.type;
        }
    }
}

TEST_F(TDMTest, IsoDayOfWeek)
{
    // Sunday counts as 7, even at 23:59, and Monday as 1.
    EXPECT_EQ(TDM::IsoDayOfWeek(QDateTime(QDate(2026, 12, 13), QTime(23, 59))), 7);   // Sunday
    EXPECT_EQ(TDM::IsoDayOfWeek(QDateTime(QDate(2026, 12, 14), QTime(0, 0))), 1);    // Monday
}

TEST_F(TDMTest, CarsShowTypeAndNumber)
{
    // CAR is the type, a space, then the number. Car 3 has no type, so CAR starts with the space;
    // car 4 has no number and no trailing space.
    dm->cdsCarList.open();
    const struct {
        int car;
        QVariant shown;
    } cases[] = {
        {1, QStringLiteral("Lada Largus A123BC 77")},
        {3, QStringLiteral(" E789KX 99")},        // no type: a leading space
        {4, QStringLiteral("Hyundai Solaris")},   // no number
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(dm->cdsCarList.locate(QStringLiteral("CAR_ID"), c.car));
        EXPECT_EQ(dm->cdsCarList.field(QStringLiteral("CAR")), c.shown) << c.car;
    }
    EXPECT_FALSE(dm->cdsCarList.locate(QStringLiteral("CAR_ID"), 5));   // deleted
    // A blank type with an empty number, added by other and picked up by refresh, gives a null
    // CAR.
    other.execute(QStringLiteral("INSERT INTO DLV_CAR_LIST (CAR_ID, CAR_TYPE, CAR_NUMBER, DELETED) VALUES (60, '  ', '', 0)"));
    other.commit();
    dm->cdsCarList.refresh();
    ASSERT_TRUE(dm->cdsCarList.locate(QStringLiteral("CAR_ID"), 60));
    EXPECT_TRUE(dm->cdsCarList.field(QStringLiteral("CAR")).isNull());
}

TEST_F(TDMTest, PhonesMainFollowsTheAddressPhoneList)
{
    // Client 3 has phones 31 and 32; an address listing "1/32/" must mark only 32 (not 31
    // because "1/" occurs inside "31/").
    other.execute(QStringLiteral("INSERT INTO DLV_CLIENT_PHONES (PHONE_NUMBER_ID, CLIENT_ID, PHONE_NUMBER, DELETED) "
                                 "VALUES (1, 99, '+7 000', 0)"));
    // Address 31 now lists phones 1 and 32. Phone 1 belongs to client 99, which the phones query
    // includes.
    other.execute(QStringLiteral("UPDATE DLV_ADDRESSES SET PHONES_ID = '1/32/' WHERE ADDRESS_ID = 31"));
    other.commit();
    dm->cdsAddress.open(QStringLiteral("SELECT * FROM DLV_ADDRESSES WHERE CLIENT_ID = 3 ORDER BY ADDRESS_ID"));
    // Opening the addresses opens the streets as well, and the streets hold no STREET_ID 0.
    EXPECT_TRUE(dm->cdsSTREETS.isOpen());   // opened before the address
    EXPECT_EQ(dm->cdsSTREETS.find(QStringLiteral("STREET_ID"), 0), -1);   // street 0 is not offered
    dm->cdsPhones.open(QStringLiteral("SELECT * FROM DLV_CLIENT_PHONES WHERE CLIENT_ID IN (3, 99) AND DELETED = 0 ORDER BY PHONE_NUMBER_ID"));
    ASSERT_EQ(dm->cdsPhones.rowCount(), 3);
    // MAIN marks phones 1 and 32 only, and setting it leaves no pending change.
    EXPECT_EQ(dm->cdsPhones.value(0, QStringLiteral("MAIN")).toInt(), 1);   // phone 1
    EXPECT_EQ(dm->cdsPhones.value(1, QStringLiteral("MAIN")).toInt(), 0);   // phone 31
    EXPECT_EQ(dm->cdsPhones.value(2, QStringLiteral("MAIN")).toInt(), 1);   // phone 32
    EXPECT_FALSE(dm->cdsPhones.hasPendingChanges());
}

TEST_F(TDMTest, OrderDatasetGetsItsDisplayFormatsAndWritesBackToTheOrders)
{
    // The formats are set before open, so the columns take them: APPLY_TIME gets date and time,
    // WAY_TIME time only, and ORDER_SUMM a fixed money pattern.
    shared.LocaleFormats.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    shared.LocaleFormats.ShortTimeFormat = QStringLiteral("hh:mm");
    dm->cdsOrders.open(QStringLiteral("SELECT o.*, z.ZONE_NAME FROM DLV_ORDERS o LEFT JOIN DLV_ADDRESSES a ON a.ADDRESS_ID = o.ADDRESS_ID "
                                      "LEFT JOIN DLV_ZONES z ON z.ZONE_ID = a.ZONE_ID ORDER BY o.ORDER_ID"));
    const Dataset& o = dm->cdsOrders;
    EXPECT_EQ(o.column(o.columnIndex(QStringLiteral("APPLY_TIME"))).displayFormat, QStringLiteral("dd.MM.yyyy hh:mm"));
    EXPECT_EQ(o.column(o.columnIndex(QStringLiteral("WAY_TIME"))).displayFormat, QStringLiteral("hh:mm"));
    EXPECT_EQ(o.column(o.columnIndex(QStringLiteral("ORDER_SUMM"))).displayFormat, QStringLiteral("###,###,##0.00"));
    ASSERT_TRUE(dm->cdsOrders.locate(QStringLiteral("ORDER_ID"), qint64(132001321)));
    // Both fields are edited, but applying writes only DLV_ORDERS. TABLE_NAME reaches the table;
    // the joined ZONE_NAME does not reach DLV_ZONES.
    dm->cdsOrders.setField(QStringLiteral("TABLE_NAME"), QStringLiteral("12"));
    dm->cdsOrders.setField(QStringLiteral("ZONE_NAME"), QStringLiteral("not written"));
    dm->cdsOrders.post();
    ASSERT_TRUE(dm->ExecuteWithRetry(dm->cdsOrders));
    ASSERT_TRUE(dm->FinishTransaction(true));
    EXPECT_EQ(other.selectValue(QStringLiteral("SELECT TABLE_NAME FROM DLV_ORDERS WHERE ORDER_ID=132001321")).toString(),
              QStringLiteral("12"));
    EXPECT_NE(other.selectValue(QStringLiteral("SELECT ZONE_NAME FROM DLV_ZONES WHERE ZONE_ID=3")).toString(),
              QStringLiteral("not written"));
}

TEST_F(TDMTest, TheDatasetsCarryTheirCommandTexts)
{
    // The texts are compared exactly, CRLF line breaks and spacing included.
    EXPECT_EQ(dm->cdsAddress.commandText(), QStringLiteral("SELECT * FROM DLV_ADDRESSES \r\nWHERE ADDRESS_ID = -1"));
    EXPECT_EQ(dm->cdsGuest.commandText(), QStringLiteral("SELECT * FROM DLV_CLIENTS\r\nWHERE CLIENT_ID = -1"));
    EXPECT_EQ(dm->cdsPhones.commandText(), QStringLiteral("SELECT * FROM DLV_CLIENT_PHONES\r\nWHERE DELETED = 0"));
    EXPECT_EQ(dm->cdsPersonals.commandText(), QStringLiteral("SELECT * FROM DLV_PERSONALS WHERE DELETED=0 and IN_DLV=1"));
    // They run as they stand on the schema.
    for (Dataset* ds : {&dm->cdsAddress, &dm->cdsGuest, &dm->cdsPhones, &dm->cdsSTREETS, &dm->cdsExpWTab, &dm->cdsCarList,
                        &dm->cdsPersonals}) {
        // Each dataset is opened with its own command text and must end up open.
        ds->open();
        EXPECT_TRUE(ds->isOpen()) << ds->commandText().toStdString();
    }
    // Six personnel rows have DELETED=0 and IN_DLV=1, and the demo holds 12 streets.
    EXPECT_EQ(dm->cdsPersonals.rowCount(), 6);   // the six forwarders
    EXPECT_EQ(dm->cdsSTREETS.rowCount(), 12);
}

}  // namespace
