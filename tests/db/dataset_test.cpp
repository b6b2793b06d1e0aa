// Dataset and its model adapter against the test server.

#include "db/dataset.h"
#include "db/datasetmodel.h"
#include "support/firebird_test.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using dsp::test::TempDatabase;

namespace {

// Each test gets two separate attachments to the same server database: conn carries the dataset
// under test, and other commits changes that the dataset must then meet as another station's work.
class DatasetTest : public dsp::test::ServerDatabaseSuite<true> {
protected:
    void SetUp() override
    {
        ServerDatabaseSuite::SetUp();
        // When the suite skipped the test or its own setup failed fatally, no attachment is
        // opened, and TearDown then finds conn closed and does nothing.
        if (IsSkipped() || HasFatalFailure())
            return;
        conn.open(db->params());
        other.open(db->params());
    }
    void TearDown() override
    {
        // Whatever a test left uncommitted on conn is rolled back; other is left to its
        // destructor.
        if (conn.isOpen())
            conn.rollback();
    }
    fb::Connection conn;
    fb::Connection other;   // a second station
};

TEST_F(DatasetTest, OpenReadsRowsWithColumnMetadata)
{
    Dataset ds(&conn);
    // The two parameters bind the BETWEEN range on VX7VISIT, and the test expects exactly ten
    // orders in visits 130 to 139; column 6 comes from the LEFT JOIN, so its metadata must name
    // DLV_CLIENTS rather than the driving table.
    ds.open(QStringLiteral("SELECT o.ORDER_ID, o.ORDER_NUM, o.STATUS, o.ORDER_SUMM, o.APPLY_TIME, o.REAL_DELIVERY_TIME, "
                           "c.L_NAME FROM DLV_ORDERS o LEFT JOIN DLV_CLIENTS c ON c.CLIENT_ID = o.GUEST_ID "
                           "WHERE o.VX7VISIT BETWEEN ? AND ? ORDER BY o.ORDER_ID"),
            {130, 139});
    ASSERT_TRUE(ds.isOpen());
    EXPECT_EQ(ds.rowCount(), 10);
    EXPECT_EQ(ds.columnCount(), 7);
    EXPECT_EQ(ds.column(0).table, QStringLiteral("DLV_ORDERS"));
    EXPECT_EQ(ds.column(6).table, QStringLiteral("DLV_CLIENTS"));
    EXPECT_EQ(ds.column(1).size, 15);
    EXPECT_TRUE(ds.column(1).required);
    EXPECT_EQ(ds.column(3).type, QMetaType::Double);
    EXPECT_EQ(ds.column(0).type, QMetaType::LongLong);
    EXPECT_EQ(ds.currentRow(), 0);
    // Field lookup ignores case: "order_id" finds ORDER_ID, and right after open the current row
    // is the first one.
    EXPECT_EQ(ds.field(QStringLiteral("order_id")).toLongLong(), 130001301);
    // An order not yet delivered has no real delivery time.
    ASSERT_TRUE(ds.locate(QStringLiteral("ORDER_ID"), qint64(137001371)));
    EXPECT_TRUE(ds.field(QStringLiteral("REAL_DELIVERY_TIME")).isNull());
    EXPECT_EQ(ds.field(QStringLiteral("STATUS")).toInt(), 1);
    // An unknown field name raises StationError rather than returning a null value.
    EXPECT_THROW(ds.field(QStringLiteral("NO_SUCH")), StationError);
    // locate of a missing value keeps the position.
    EXPECT_FALSE(ds.locate(QStringLiteral("ORDER_ID"), qint64(1)));
    EXPECT_EQ(ds.field(QStringLiteral("ORDER_ID")).toLongLong(), 137001371);
    // walking
    ds.first();
    // first() followed by next() until eof() must visit every row exactly once, so the count
    // matches rowCount().
    int n = 0;
    while (!ds.eof()) {
        ++n;
        ds.next();
    }
    EXPECT_EQ(n, 10);
}

TEST_F(DatasetTest, ApplyWritesOnlyTheChangedColumnsOfChangedRows)
{
    Dataset ds(&conn);
    ds.open(QStringLiteral("SELECT * FROM DLV_CAR_LIST ORDER BY CAR_ID"));
    ASSERT_TRUE(ds.locate(QStringLiteral("CAR_ID"), 2));
    // Only CAR_NAME is assigned; after post() the row becomes one pending change, and it is not
    // written until apply().
    ds.edit();
    ds.setField(QStringLiteral("CAR_NAME"), QString::fromUtf8("Седан"));
    ds.post();
    EXPECT_EQ(ds.pendingCount(), 1);

    // Meanwhile another station changes another column of the same row and commits.
    other.execute(QStringLiteral("UPDATE DLV_CAR_LIST SET CAR_NUMBER = 'B777OP 77' WHERE CAR_ID = 2"));
    other.commit();

    // apply returns the number of rows it could not write, so 0 means every pending row was
    // written; its UPDATE names only CAR_NAME, which is why the CAR_NUMBER that other committed
    // survives.
    EXPECT_EQ(ds.apply(QStringLiteral("DLV_CAR_LIST"), {QStringLiteral("CAR_ID")}), 0);
    EXPECT_FALSE(ds.hasPendingChanges());
    conn.commit();
    fb::Statement st(other, QStringLiteral("SELECT CAR_NAME, CAR_NUMBER, CAR_TYPE FROM DLV_CAR_LIST WHERE CAR_ID = 2"));
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.value(0).toString(), QString::fromUtf8("Седан"));
    EXPECT_EQ(st.value(1).toString(), QStringLiteral("B777OP 77"));   // not overwritten
    EXPECT_EQ(st.value(2).toString(), QStringLiteral("Renault Logan"));
}

TEST_F(DatasetTest, AppendInsertsTheAssignedColumnsAndCancelDropsTheRow)
{
    Dataset ds(&conn);
    // The table name given here is what lets apply() later run without naming a table or key
    // columns.
    ds.setTableName(QStringLiteral("DLV_ZONES"));
    ds.open(QStringLiteral("SELECT * FROM DLV_ZONES ORDER BY ZONE_ID"));
    const int before = ds.rowCount();
    ds.append();
    // 4000000000 is above the 32-bit maximum of 2147483647, so the value goes in as qint64 and has
    // to come back through the insert without being cut.
    ds.setField(QStringLiteral("ZONE_ID"), qint64(4000000000LL));
    ds.setField(QStringLiteral("ZONE_NAME"), QStringLiteral("Airport"));
    // cancel() on an appended row that was never posted removes it, leaving neither an extra row
    // nor a pending change.
    ds.cancel();
    EXPECT_EQ(ds.rowCount(), before);
    EXPECT_FALSE(ds.hasPendingChanges());

    ds.append();
    ds.setField(QStringLiteral("ZONE_ID"), qint64(4000000000LL));
    ds.setField(QStringLiteral("ZONE_NAME"), QStringLiteral("Airport"));
    // After post() the appended row counts in rowCount() at once, but it is inserted only by
    // apply(), and only with the columns that were assigned.
    ds.post();
    EXPECT_EQ(ds.rowCount(), before + 1);
    EXPECT_EQ(ds.apply(), 0);   // the table's primary key is found by itself
    conn.commit();
    EXPECT_EQ(other.selectValue(QStringLiteral("SELECT ZONE_NAME FROM DLV_ZONES WHERE ZONE_ID = 4000000000")).toString(),
              QStringLiteral("Airport"));
    // DELETED was not assigned: the column default applies.
    EXPECT_EQ(other.selectValue(QStringLiteral("SELECT DELETED FROM DLV_ZONES WHERE ZONE_ID = 4000000000")).toInt(), 0);
    other.commit();
}

TEST_F(DatasetTest, ARowChangedByAnotherStationIsRejectedAndStaysPending)
{
    conn.execute(QStringLiteral("INSERT INTO DLV_ADVERT (ADVERT_ID, ADVERT_NAME) VALUES (70, 'Flyer')"));
    conn.commit();
    Dataset ds(&conn);
    ds.open(QStringLiteral("SELECT * FROM DLV_ADVERT WHERE ADVERT_ID = 70"));
    // The value is set on the current row without an explicit edit(); post() then makes it a
    // pending update.
    ds.setField(QStringLiteral("ADVERT_NAME"), QStringLiteral("Leaflet"));
    ds.post();
    other.execute(QStringLiteral("DELETE FROM DLV_ADVERT WHERE ADVERT_ID = 70"));
    other.commit();
    // The row was deleted and committed by other, so the update finds nothing to change: apply
    // reports one failure, records its row index, and keeps the change pending instead of dropping
    // it.
    EXPECT_EQ(ds.apply(QStringLiteral("DLV_ADVERT"), {QStringLiteral("ADVERT_ID")}), 1);
    ASSERT_EQ(ds.lastErrors().size(), 1u);
    EXPECT_EQ(ds.lastErrors()[0].row, 0);
    EXPECT_TRUE(ds.hasPendingChanges());
    // revertRow puts back the value read at open, so "Flyer" returns and no change is left
    // pending.
    ds.revertRow(0);
    EXPECT_FALSE(ds.hasPendingChanges());
    EXPECT_EQ(ds.field(QStringLiteral("ADVERT_NAME")).toString(), QStringLiteral("Flyer"));
}

TEST_F(DatasetTest, RefreshRereadsAndIsRefusedWithPendingChanges)
{
    Dataset ds(&conn);
    ds.open(QStringLiteral("SELECT ZONE_ID, ZONE_NAME FROM DLV_ZONES WHERE ZONE_ID < 100 ORDER BY ZONE_ID"));
    // With ORDER BY ZONE_ID, the test expects row 2 to hold ZONE_ID 3, the row that other renames;
    // refresh keeps the current row by its index.
    ds.setCurrentRow(2);
    other.execute(QStringLiteral("UPDATE DLV_ZONES SET ZONE_NAME = 'East side' WHERE ZONE_ID = 3"));
    other.commit();
    ds.refresh();
    EXPECT_EQ(ds.currentRow(), 2);
    EXPECT_EQ(ds.field(QStringLiteral("ZONE_NAME")).toString(), QStringLiteral("East side"));
    ds.setField(QStringLiteral("ZONE_NAME"), QStringLiteral("x"));
    ds.post();
    // refresh() is refused while a posted change is pending, so that re-reading cannot silently
    // discard it.
    EXPECT_THROW(ds.refresh(), StationError);
    // cancelUpdates drops the pending edit, and the row shows the refreshed name again.
    ds.cancelUpdates();
    EXPECT_EQ(ds.field(QStringLiteral("ZONE_NAME")).toString(), QStringLiteral("East side"));
    // A re-read that cannot run (here: no attachment any more) keeps the rows and the position.
    const int rows = ds.rowCount();
    // The transaction is rolled back and the attachment closed, so the next refresh must fail
    // before it can replace anything.
    conn.rollback();
    conn.close();
    EXPECT_THROW(ds.refresh(), StationError);
    EXPECT_EQ(ds.rowCount(), rows);
    EXPECT_EQ(ds.currentRow(), 2);
    EXPECT_EQ(ds.field(QStringLiteral("ZONE_NAME")).toString(), QStringLiteral("East side"));
}

// Thousands of rows of every kind of number, text, date-time and NULL, shifted by the second
// parameter: what the dataset holds must be what the result set gives.
const char* const kManyRows =
    "EXECUTE BLOCK (N INTEGER = ?, SHIFT INTEGER = ?) RETURNS (ID INTEGER, SMALL SMALLINT, BIG NUMERIC(18,0), "
    "PRICE NUMERIC(9,2), CENTS NUMERIC(4,1), AMOUNT DOUBLE PRECISION, RATIO FLOAT, NAME VARCHAR(20), "
    "CODE CHAR(3), AT_TIME TIMESTAMP) AS "
    "DECLARE K INTEGER; BEGIN ID = 0; WHILE (ID < N) DO BEGIN ID = ID + 1; K = ID + SHIFT; "
    "SMALL = IIF(MOD(K, 11) = 0, NULL, MOD(K, 300) - 150); "
    "BIG = IIF(MOD(K, 13) = 0, NULL, K * 1000000007 - 5000000000); "
    "PRICE = IIF(MOD(K, 7) = 0, NULL, K * 1.25 - 900); "
    "CENTS = MOD(K, 999) / 10.0 - 20; "
    "AMOUNT = IIF(MOD(K, 5) = 0, NULL, K * 0.37); "
    "RATIO = K / 8.0; "
    "NAME = IIF(MOD(K, 3) = 0, NULL, 'name ' || MOD(K, 40)); "
    "CODE = IIF(MOD(K, 4) = 0, NULL, MOD(K, 10)); "
    "AT_TIME = IIF(MOD(K, 6) = 0, NULL, DATEADD(K MINUTE TO TIMESTAMP '2026-03-01 00:00:00')); "
    "SUSPEND; END END";

// Runs the same block a second time through a plain statement, with the same parameters, and
// compares every cell with what the dataset holds; the ASSERT inside the loop stops at the first
// difference, and the final check catches a dataset holding more rows than the result.
void ExpectSameAsResult(fb::Connection& conn, const Dataset& ds, const QVariantList& params)
{
    fb::ReadScope scope(conn);
    fb::Statement st(conn, QString::fromLatin1(kManyRows));
    st.execute(params);
    int row = 0;
    while (st.fetch()) {
        ASSERT_LT(row, ds.rowCount());
        for (int c = 0; c < st.columnCount(); ++c) {
            const QVariant expected = st.value(c);
            const QVariant held = ds.value(row, c);
            // Null-ness, type and value are checked one after another, so a failure shows which of
            // the three differs for that row and column.
            ASSERT_EQ(held.isNull(), expected.isNull()) << "row " << row << " column " << c;
            ASSERT_EQ(held.typeId(), expected.typeId()) << "row " << row << " column " << c;
            ASSERT_EQ(held, expected) << "row " << row << " column " << c;
            // number() is compared only for numeric columns; text and date-time cells are skipped
            // because they have no numeric value to compare.
            if (expected.typeId() != QMetaType::QString && expected.typeId() != QMetaType::QDateTime) {
                ASSERT_EQ(ds.number(row, c), expected.toDouble()) << "row " << row << " column " << c;
            }
        }
        ++row;
    }
    EXPECT_EQ(row, ds.rowCount());
}

TEST_F(DatasetTest, ManyRowsOfEveryKindReadAndRereadAsTheResultGivesThem)
{
    Dataset ds(&conn);
    // Parameters {6000, 0} give N = 6000 rows with SHIFT 0, so K runs from 1 to 6000.
    ds.open(QString::fromLatin1(kManyRows), {6000, 0});
    ASSERT_EQ(ds.rowCount(), 6000);
    ExpectSameAsResult(conn, ds, {6000, 0});
    // Re-reads into the storage of the rows they replace: other values, NULLs where there were
    // values and back, fewer rows, then more rows than before.
    for (const QVariantList& params : {QVariantList {6000, 1}, QVariantList {900, 5}, QVariantList {9000, 2}}) {
        // Each shift moves the NULL patterns: with SHIFT 1 the row with ID 10 gets K = 11, so
        // SMALL turns NULL where it held a value before; {900, 5} shrinks the set to 900 rows and
        // {9000, 2} grows it past the first 6000.
        ds.setParams(params);
        ds.refresh();
        ASSERT_EQ(ds.rowCount(), params[0].toInt());
        ExpectSameAsResult(conn, ds, params);
    }
}

TEST_F(DatasetTest, CalculatedColumnsFollowReadsAndPosts)
{
    Dataset ds(&conn);
    // The calculated column is added after the selected columns, so with two selected it becomes
    // column 2, as checked below.
    ds.addCalculatedColumn(QStringLiteral("DOUBLED"), QMetaType::Double);
    // The callback runs per row and fills DOUBLED from ORDER_SUMM; the test expects it to run both
    // after the rows are read and after each post.
    ds.setCalcFields([](Dataset& d, int row) {
        d.setCalcValue(row, QStringLiteral("DOUBLED"), d.value(row, QStringLiteral("ORDER_SUMM")).toDouble() * 2);
    });
    ds.open(QStringLiteral("SELECT ORDER_ID, ORDER_SUMM FROM DLV_ORDERS WHERE ORDER_ID = 100001001"));
    ASSERT_EQ(ds.rowCount(), 1);
    const double sum = ds.field(QStringLiteral("ORDER_SUMM")).toDouble();
    EXPECT_DOUBLE_EQ(ds.field(QStringLiteral("DOUBLED")).toDouble(), 2 * sum);
    EXPECT_TRUE(ds.column(2).calculated);
    ds.setField(QStringLiteral("ORDER_SUMM"), 10.0);
    ds.post();
    // Posting ORDER_SUMM 10.0 reruns the calculation, so DOUBLED becomes 20.0.
    EXPECT_DOUBLE_EQ(ds.field(QStringLiteral("DOUBLED")).toDouble(), 20.0);
}

TEST_F(DatasetTest, ModelAdapterPassesTheModelTesterThroughOpenEditAppendAndClose)
{
    Dataset ds(&conn);
    DatasetModel model(&ds);
    // In Fatal mode the tester checks the model's consistency on every change signal and aborts at
    // the first broken rule, so open, edit, append and close must each signal correctly.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The format is set before open and applies to the display role only.
    ds.setDisplayFormat(QStringLiteral("ORDER_SUMM"), QStringLiteral("###,###,##0.00"));
    ds.open(QStringLiteral("SELECT ORDER_ID, ORDER_NUM, ORDER_SUMM, APPLY_TIME FROM DLV_ORDERS ORDER BY ORDER_ID"));
    EXPECT_EQ(model.rowCount(), 786); // the demo's 40 current orders and 746 of the fortnight before
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("ORDER_SUMM"));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // A single setData must emit dataChanged exactly once; the display role then shows the
    // formatted text, while the edit role keeps the raw double.
    ASSERT_TRUE(model.setData(model.index(0, 2), 1234567.5));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("1,234,567.50"));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::EditRole).toDouble(), 1234567.5);

    // An appended row appears in the model at once, and cancel() removes it again.
    ds.append();
    EXPECT_EQ(model.rowCount(), 787);
    ds.cancel();
    EXPECT_EQ(model.rowCount(), 786);
    // The setData edit above is still pending, so it is discarded before close.
    ds.cancelUpdates();
    ds.close();
    // After close the model reports no rows and no columns.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

// formatValue is static, so these cases need no dataset: number masks group thousands and round to
// two places, date-time masks take only the parts they name, and a null value gives empty text
// whatever the mask.
TEST(DatasetFormat, DisplayFormats)
{
    const struct {
        QVariant value;
        const char* format;
        const char* text;
    } cases[] = {
        {1234.5, "###,###,##0.00", "1,234.50"},
        {1234567.891, "###,###,##0.00", "1,234,567.89"},
        {12.0, "0", "12"},
        {QDateTime(QDate(2026, 3, 5), QTime(14, 7)), "dd.MM.yyyy hh:mm", "05.03.2026 14:07"},
        {QDateTime(QDate(1899, 12, 30), QTime(0, 30)), "hh:mm", "00:30"},
        {QVariant(), "###,###,##0.00", ""},
    };
    // The format string is streamed with a failure, so the case that failed can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(DatasetModel::formatValue(c.value, QString::fromLatin1(c.format)), QString::fromLatin1(c.text)) << c.format;
}

}  // namespace
