// The Firebird client wrapper against the test server and the embedded engine.

#include "core/shared.h"
#include "db/dbcreate.h"
#include "db/firebird.h"
#include "support/firebird_test.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

using dsp::test::TempDatabase;

namespace {

class FirebirdClient : public dsp::test::ServerDatabaseSuite<false> {
protected:
    void SetUp() override
    {
        // The connection is opened only when the base setup neither skipped nor failed fatally;
        // gtest then does not run the test body, so an unopened conn is never used.
        ServerDatabaseSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        conn.open(db->params());
    }
    // Each test's own connection; tests that write without committing end with rollback so their
    // rows are not kept.
    fb::Connection conn;
};

TEST_F(FirebirdClient, ValuesOfEveryKindRoundTripWithNulls)
{
    const qint64 bigId = ComposeOrderID(2500, 123456);   // 2500123456 > 2^31
    // The rest of the test relies on the key not fitting a signed 32-bit integer, whose maximum is
    // 2147483647.
    ASSERT_GT(bigId, qint64(1) << 31);
    // The 250 ms part checks that fractions of a second survive the round trip.
    const QDateTime when(QDate(2026, 3, 5), QTime(14, 7, 9, 250));
    // QVariant() binds NULL to USE_IN_CALCULATIONS. The GUEST_ID value is 2^53 + 1 in magnitude
    // (2^53 is 9007199254740992), which a double cannot hold exactly, so it comes back unchanged
    // only if it is bound and read as a 64-bit integer.
    conn.execute(QStringLiteral("INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM, STATUS, ORDER_SUMM, APPLY_TIME, "
                                "USE_IN_CALCULATIONS, EXPEDITOR_NAME, GUEST_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {bigId, QStringLiteral("A-1"), 7, 1234.56, when, QVariant(), QString::fromUtf8("Иван Соколов"),
                  qint64(-9007199254740993LL)});
    conn.commit();

    fb::Statement st(conn, QStringLiteral("SELECT ORDER_ID, ORDER_NUM, STATUS, ORDER_SUMM, APPLY_TIME, "
                                          "USE_IN_CALCULATIONS, EXPEDITOR_NAME, GUEST_ID, WORK_TIME "
                                          "FROM DLV_ORDERS WHERE ORDER_ID = ?"));
    st.execute({bigId});
    ASSERT_TRUE(st.fetch());
    // The value types are checked too: the key must come back as LongLong and STATUS as Int, not
    // as double or text.
    EXPECT_EQ(st.value(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(st.value(0).toLongLong(), bigId);
    EXPECT_EQ(st.value(1).toString(), QStringLiteral("A-1"));
    EXPECT_EQ(st.value(2).typeId(), QMetaType::Int);
    EXPECT_EQ(st.value(2).toInt(), 7);
    EXPECT_DOUBLE_EQ(st.value(3).toDouble(), 1234.56);
    EXPECT_EQ(st.value(4).toDateTime(), when);
    EXPECT_TRUE(st.value(5).isNull());
    EXPECT_TRUE(st.isNull(5));
    EXPECT_EQ(st.value(6).toString(), QString::fromUtf8("Иван Соколов"));
    EXPECT_EQ(st.value(7).toLongLong(), -9007199254740993LL);
    // WORK_TIME was not inserted, so it reads as NULL.
    EXPECT_TRUE(st.value(8).isNull());
    // Only one row matches the key.
    EXPECT_FALSE(st.fetch());

    // Metadata of the result.
    EXPECT_EQ(st.columns()[0].relation, QStringLiteral("DLV_ORDERS"));
    EXPECT_EQ(st.columns()[6].displaySize, 50);
    EXPECT_FALSE(st.columns()[0].nullable);
    EXPECT_EQ(st.columnIndex(QStringLiteral("apply_time")), 4);
}

TEST_F(FirebirdClient, OrderIdsAboveTwoToThe31AreExactInKeysAndConditions)
{
    // Visit 3000 with ident 999999: 3000999999 does not fit 32 bits.
    const qint64 id = 3000999999LL;
    // The key is written once as literal SQL text and once, as id + 1, as a bound parameter, so
    // both paths must keep the value exact.
    conn.execute(QStringLiteral("INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM) VALUES (") + QString::number(id) +
                 QStringLiteral(", 'x')"));
    conn.execute(QStringLiteral("INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM) VALUES (?, 'y')"), {id + 1});
    EXPECT_EQ(conn.selectValue(QStringLiteral("SELECT ORDER_NUM FROM DLV_ORDERS WHERE ORDER_ID=") + QString::number(id)).toString(),
              QStringLiteral("x"));
    // Two bound parameters in BETWEEN must select both rows; the maximum is the second key.
    EXPECT_EQ(conn.selectValue(QStringLiteral("SELECT MAX(ORDER_ID) FROM DLV_ORDERS WHERE ORDER_ID BETWEEN ? AND ?"),
                               {id, id + 1}).toLongLong(),
              id + 1);
    // Nothing was committed; rollback leaves the table as before.
    conn.rollback();
}

TEST_F(FirebirdClient, OneMegabyteTextBlobRoundTrip)
{
    QString text;
    const QString piece = QString::fromUtf8("Заказ №42: борщ, пельмени; ") + QStringLiteral("0123456789abcdef");
    // Whole pieces are appended until the text reaches 1048576 characters, so its size may end a
    // little above that; the checks compare with text.size().
    while (text.size() < 1024 * 1024)
        text += piece;
    conn.execute(QStringLiteral("INSERT INTO DLV_CLIENTS (CLIENT_ID, FULL_DATA) VALUES (?, ?)"), {qint64(77), text});
    conn.commit();
    // Reading through a second connection after the commit shows the blob was stored, not only
    // visible inside conn's transaction.
    fb::Connection other;
    other.open(db->params());
    const QVariant back = other.selectValue(QStringLiteral("SELECT FULL_DATA FROM DLV_CLIENTS WHERE CLIENT_ID = 77"));
    EXPECT_EQ(back.typeId(), QMetaType::QString);
    EXPECT_EQ(back.toString().size(), text.size());
    // Compared with == inside EXPECT_TRUE so that a mismatch does not print two megabyte strings.
    EXPECT_TRUE(back.toString() == text);
    // The server's character count must equal QString's size; that holds here because each
    // character of the piece is a single UTF-16 unit.
    EXPECT_EQ(other.selectValue(QStringLiteral("SELECT CHAR_LENGTH(FULL_DATA) FROM DLV_CLIENTS WHERE CLIENT_ID = 77")).toLongLong(),
              text.size());
}

TEST_F(FirebirdClient, CyrillicIsStoredAsWin1251AndReadBackThroughAnotherCharset)
{
    const QString name = QString::fromUtf8("Набережная ул.");
    conn.execute(QStringLiteral("INSERT INTO DLV_STREETS (STREET_ID, STREET_NAME) VALUES (900, ?)"), {name});
    conn.commit();
    // The bytes stored are WIN1251: one byte per letter.
    EXPECT_EQ(conn.selectValue(QStringLiteral("SELECT OCTET_LENGTH(STREET_NAME) FROM DLV_STREETS WHERE STREET_ID=900")).toInt(),
              name.size());
    // The server-side uppercase function must turn the stored bytes into Cyrillic capitals.
    EXPECT_EQ(conn.selectValue(QStringLiteral("SELECT WINAPI_CHARUPPER(STREET_NAME) FROM DLV_STREETS WHERE STREET_ID=900")).toString(),
              QString::fromUtf8("НАБЕРЕЖНАЯ УЛ."));
    // A UTF8 connection gets the same text.
    fb::ConnectionParams p = db->params();
    // A copy of the parameters with only the charset changed; each charset gets a connection of
    // its own.
    p.charset = QStringLiteral("UTF8");
    fb::Connection utf8;
    utf8.open(p);
    EXPECT_EQ(utf8.selectValue(QStringLiteral("SELECT STREET_NAME FROM DLV_STREETS WHERE STREET_ID=900")).toString(), name);
    // Charset NONE reads the stored bytes in the station's code page (windows-1251).
    p.charset = QStringLiteral("NONE");
    fb::Connection none;
    none.open(p);
    EXPECT_EQ(none.selectValue(QStringLiteral("SELECT STREET_NAME FROM DLV_STREETS WHERE STREET_ID=900")).toString(), name);
}

TEST_F(FirebirdClient, ErrorsCarryTheServerMessageAndSqlCode)
{
    try {
        conn.execute(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
        FAIL() << "no error";
    } catch (const fb::Error& e) {
        // -204 is the code expected for the unknown table, and the message must name the table.
        EXPECT_EQ(e.sqlCode(), -204);
        EXPECT_TRUE(e.message().contains(QStringLiteral("NO_SUCH_TABLE"))) << e.message().toStdString();
    }
    try {
        conn.execute(QStringLiteral("INSERT INTO DLV_ORDERS (ORDER_ID) VALUES (1)"));   // ORDER_NUM is required
        FAIL() << "no error";
    } catch (const fb::Error& e) {
        // Only a non-zero code is required here; the message must name the missing column.
        EXPECT_NE(e.sqlCode(), 0);
        EXPECT_TRUE(e.message().contains(QStringLiteral("ORDER_NUM"))) << e.message().toStdString();
    }
    // The failed statements leave the transaction open; rollback ends it.
    conn.rollback();
}

TEST_F(FirebirdClient, GeneratorsCountFromTheirValue)
{
    // Set to 41, GEN_ID with step 1 returns 42, and step 0 then reads the current value without
    // changing it; the second query's mixed case checks that keyword case does not matter.
    conn.execute(QStringLiteral("SET GENERATOR DLV_ORDER_NUM_GEN TO 41"));
    conn.commit();
    EXPECT_EQ(conn.selectValue(QStringLiteral("SELECT GEN_ID(DLV_ORDER_NUM_GEN,1) FROM RDB$DATABASE")).toLongLong(), 42);
    EXPECT_EQ(conn.selectValue(QStringLiteral("Select Gen_ID(DLV_ORDER_NUM_GEN,0) From RDB$DATABASE")).toLongLong(), 42);
    conn.commit();
}

TEST_F(FirebirdClient, NowaitTransactionFailsAtOnceOnALockedRow)
{
    conn.execute(QStringLiteral("INSERT INTO DLV_CAR_LIST (CAR_ID, CAR_TYPE) VALUES (50, 'Van')"));
    conn.commit();
    conn.execute(QStringLiteral("UPDATE DLV_CAR_LIST SET CAR_TYPE = 'Bus' WHERE CAR_ID = 50"));   // holds the lock
    fb::Connection other;
    // other runs in its own transaction, so its update of the same row conflicts with conn's
    // uncommitted one.
    other.open(db->params(false));
    const auto start = std::chrono::steady_clock::now();
    // The update must throw, and within five seconds, rather than wait for conn's lock to go away.
    EXPECT_THROW(other.execute(QStringLiteral("UPDATE DLV_CAR_LIST SET CAR_TYPE = 'Truck' WHERE CAR_ID = 50")), fb::Error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Rollback releases the row lock held by conn.
    conn.rollback();
}

TEST_F(FirebirdClient, ParameterCountMismatchIsAnErrorNotACrash)
{
    fb::Statement st(conn, QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE 1 = ?"));
    // The statement reports one parameter; executing it with none throws, and the same statement
    // still runs afterwards with the right count.
    EXPECT_EQ(st.parameterCount(), 1);
    EXPECT_THROW(st.execute({}), fb::Error);
    st.execute({1});
    EXPECT_TRUE(st.fetch());
}

TEST(FirebirdScript, SplitsStatementsAndTerminators)
{
    const QString script = QStringLiteral(
        "-- comment; not a statement\n"
        "CREATE TABLE A (X INTEGER);\n"
        "INSERT INTO A VALUES (1); /* a; comment */ INSERT INTO B VALUES ('a;b''c');\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN EXIT; END^\n"
        "SET TERM ; ^\n"
        "SELECT 1 FROM RDB$DATABASE;");
    // Seven lines give five statements: the line comment and the two SET TERM lines yield none,
    // while semicolons inside a block comment, a quoted string with a doubled quote, and a
    // procedure body under the ^ terminator do not split. The terminator is dropped from each
    // statement; s[1], the first INSERT, is not checked.
    const QStringList s = fb::SplitScript(script);
    ASSERT_EQ(s.size(), 5) << s.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(s[0], QStringLiteral("CREATE TABLE A (X INTEGER)"));
    EXPECT_EQ(s[2], QStringLiteral("INSERT INTO B VALUES ('a;b''c')"));
    EXPECT_EQ(s[3], QStringLiteral("CREATE PROCEDURE P AS BEGIN EXIT; END"));
    EXPECT_EQ(s[4], QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
}

TEST(FirebirdText, CodecsOfTheStationsCharsets)
{
    const QString text = QString::fromUtf8("Щи");
    const struct {
        const char* charset;
        QByteArray bytes;
    } cases[] = {
        {"WIN1251", QByteArray("\xD9\xE8")},
        {"UTF8", QByteArray("\xD0\xA9\xD0\xB8")},
        {"NONE", QByteArray("\xD9\xE8")},   // the station's code page
        {"KOI8R", QByteArray("\xFD\xC9")},
    };
    // Each charset must encode the text to exactly the listed bytes and decode them back; NONE is
    // expected to give the same bytes as WIN1251.
    for (const auto& c : cases) {
        fb::TextCodec codec(QString::fromLatin1(c.charset));
        EXPECT_EQ(codec.encode(text), c.bytes) << c.charset;
        EXPECT_EQ(codec.decode(c.bytes.constData(), c.bytes.size()), text) << c.charset;
    }
}

TEST(FirebirdText, TextTheCharsetCannotHoldIsRefusedNotQuestionMarked)
{
    const struct {
        const char* charset;
        const char* text;
        bool held;
    } cases[] = {
        {"ISO8859_1", "Щи", false},
        {"ISO8859_1", "Café", true},
        {"WIN1251", "東京", false},
        {"WIN1251", "Щи № €", true},
        {"NONE", "東京", false},   // the station's code page, windows-1251
        {"KOI8R", "€", false},
        {"UTF8", "東京 Щи", true},
    };
    // Text the charset can hold must round-trip; text it cannot hold must make encode throw
    // fb::Error instead of replacing the characters.
    for (const auto& c : cases) {
        const fb::TextCodec codec(QString::fromLatin1(c.charset));
        const QString text = QString::fromUtf8(c.text);
        if (c.held) {
            EXPECT_EQ(codec.decode(codec.encode(text).constData(), codec.encode(text).size()), text) << c.charset << c.text;
        } else {
            EXPECT_THROW(codec.encode(text), fb::Error) << c.charset << c.text;
        }
    }
}

TEST_F(FirebirdClient, ANameTheDatabaseCannotHoldIsAnErrorAndNothingIsStored)
{
    // The value cannot be held in the column's charset, so execute throws; after rollback no row
    // with CLIENT_ID 91 exists.
    EXPECT_THROW(conn.execute(QStringLiteral("INSERT INTO DLV_CLIENTS (CLIENT_ID, L_NAME) VALUES (?, ?)"),
                              {qint64(91), QString::fromUtf8("東京")}),
                 fb::Error);
    conn.rollback();
    EXPECT_EQ(conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM DLV_CLIENTS WHERE CLIENT_ID = 91")).toInt(), 0);
}

TEST(FirebirdEmbedded, TheSameSchemaOpensWithTheEmbeddedEngine)
{
    // A fresh database on the embedded engine, holding the demo data counted below.
    TempDatabase db(TempDatabase::Engine::Embedded, true);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    fb::Connection c;
    c.open(db.params());
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM DLV_ORDERS")).toInt(), 786); // the demo fortnight
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'DLV_'"))
                  .toInt(),
              28); // with the order journal
    // The update applies only while the order is in status 1, so reading 2 afterwards shows the
    // demo order started in status 1 and the change was committed.
    c.execute(QStringLiteral("UPDATE DLV_ORDERS SET STATUS = 2 WHERE ORDER_ID = ? AND STATUS = 1"), {qint64(137001371)});
    c.commit();
    EXPECT_EQ(c.selectValue(QStringLiteral("SELECT STATUS FROM DLV_ORDERS WHERE ORDER_ID = 137001371")).toInt(), 2);
}

}  // namespace

namespace {

// Timestamps keep their wall clock across the changes of daylight-saving time (the reading
// reuses the last offset from UTC only when it gives the same wall clock).
TEST_F(FirebirdClient, TimestampsKeepTheirWallClockAcrossDaylightSavingChanges)
{
    // The previous TZ is kept to be put back at the end; tzset makes the C library pick up the new
    // zone.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // The wall clocks fall on both sides of both changes of the year, plus one on the base date
    // used for durations.
    const QDateTime cases[] = {
        QDateTime(QDate(2026, 3, 28), QTime(23, 15)),        // winter, +1
        QDateTime(QDate(2026, 3, 29), QTime(3, 30, 0, 5)),   // summer, +2, right after the change
        QDateTime(QDate(2026, 7, 1), QTime(12, 0)),
        QDateTime(QDate(2026, 10, 25), QTime(4, 0)),         // winter again
        QDateTime(QDate(1899, 12, 30), QTime(0, 30)),        // a duration on the base date
    };
    // Each row stores its timestamp and, in OPERATION, the same moment as ISO text, so each
    // fetched DT can be compared with the text it was written from.
    for (const QDateTime& when : cases)
        conn.execute(QStringLiteral("INSERT INTO DLV_CCLOG (DT, OPERATION) VALUES (?, ?)"), {when, when.toString(Qt::ISODateWithMs)});
    // Rows without text in OPERATION are left out, and the rest come ordered by ID.
    fb::Statement st(conn, QStringLiteral("SELECT DT, OPERATION FROM DLV_CCLOG WHERE OPERATION IS NOT NULL ORDER BY ID"));
    st.execute();
    int n = 0;
    while (st.fetch()) {
        const QDateTime back = st.value(0).toDateTime();
        EXPECT_EQ(back.toString(Qt::ISODateWithMs), st.value(1).toString());
        // Values read back are in local time, not UTC or a fixed offset.
        EXPECT_EQ(back.timeSpec(), Qt::LocalTime);
        ++n;
    }
    // All five inserted rows must be read.
    EXPECT_EQ(n, 5);
    conn.rollback();
    // An unset TZ is removed again rather than set to an empty value; no check above is fatal, so
    // this restoration is reached.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

}  // namespace

namespace {

TEST(FirebirdNamedParameters, NamesBecomePositionalMarksOutsideQuotesAndComments)
{
    // Names inside the quoted 'Now:x', the block comment and the line comment stay as text; the
    // three real names become ? in order of occurrence, with their case kept, so DParam and dparam
    // are listed separately.
    const fb::NamedSql n = fb::ParseNamedParameters(QStringLiteral(
        "Select Order_ID From DLV_Orders o where (O.CALCSENDEXP<'Now:x') and (O.CALCSENDEXP>:DParam) "
        "/* :no */ and (status=:FParam) -- :neither\n and (x=:dparam)"));
    EXPECT_EQ(n.names, (QStringList{QStringLiteral("DParam"), QStringLiteral("FParam"), QStringLiteral("dparam")}));
    EXPECT_EQ(n.sql, QStringLiteral("Select Order_ID From DLV_Orders o where (O.CALCSENDEXP<'Now:x') and (O.CALCSENDEXP>?) "
                                    "/* :no */ and (status=?) -- :neither\n and (x=?)"));
    // Values are matched to names without regard to case: FPARAM fills FParam, and DParam's 1.5
    // fills both DParam and dparam, giving 1.5, 7, 1.5.
    const QVariantList bound = fb::BindNamed(n.names, {{QStringLiteral("FPARAM"), 7}, {QStringLiteral("DParam"), 1.5}});
    EXPECT_EQ(bound, (QVariantList{1.5, 7, 1.5}));
    // A name with no value is an error.
    EXPECT_THROW(fb::BindNamed({QStringLiteral("OID")}, {}), fb::Error);
}

TEST_F(FirebirdClient, ANamedParameterStatementRuns)
{
    conn.execute(QStringLiteral("INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM, STATUS) VALUES (900000001, 'N', 7)"));
    // The marker must be found even with no space between * and from; the statement sees the
    // uncommitted insert of its own transaction, which rollback discards.
    const fb::NamedSql n = fb::ParseNamedParameters(QStringLiteral("Select *from DLV_ORDERS WHERE ORDER_ID=:OID"));
    fb::Statement st(conn, n.sql);
    st.execute(fb::BindNamed(n.names, {{QStringLiteral("OID"), qint64(900000001)}}));
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.value(st.columnIndex(QStringLiteral("STATUS"))).toInt(), 7);
    conn.rollback();
}

}  // namespace
