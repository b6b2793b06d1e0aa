// The report variables: names in any case, neutral order values, the period, the minute counts
// of "Photo of the day", the forwarder's name per template kind, "RepPrinters".
#include "reports/reportvariables.h"

#include "core/datetime.h"
#include "core/shared.h"
#include "support/demodm.h"
#include "support/stationfixture.h"

#include <gtest/gtest.h>

namespace {

QDateTime at(int y, int m, int d, int h, int mi) { return QDateTime(QDate(y, m, d), QTime(h, mi)); }
// A value carrying only a time of day, added to the zero date, like a delivery time stored without
// a date.
QDateTime timeOnly(int h, int mi) { return dt::addDuration(dt::zeroDate(), dt::fromTime(QTime(h, mi))); }

} // namespace

TEST(ReportVariables, NeutralValuesAndPeriod)
{
    Shared shared;
    TRepDM dm(nullptr);
    ReportVariables vars(shared, dm, {});
    QVariant v;
    ASSERT_TRUE(vars.FR_ReportGetValue(QStringLiteral("from_date"), v));
    EXPECT_EQ(v.toDateTime(), dt::zeroDate());
    // The names mix upper and lower case to show that the lookup ignores case. Each want also
    // fixes the type, so 0 (an int) and 0.0 (a double) are different expectations.
    const struct { const char* name; QVariant want; } cases[] = {
        { "ORDER_NO", 0 }, { "guest_id", 0 }, { "Exp_Id", 0 }, { "DISCOUNT", 0.0 }, { "MONEYRATE", 0.0 },
        { "ADDR", QString() }, { "cash_type", QString() }, { "Card_Type", QString() }, { "FTOWN_NAME", QString() },
        { "APPLY_TIME", dt::zeroDate() }, { "SEND_TIME", dt::zeroDate() }, { "HOUSE_LETTER", QStringLiteral("h.") },
        { "build_letter", QStringLiteral("flt.") }, { "FLAT_LETTER", QStringLiteral("flat. (office)") },
    };
    for (const auto& c : cases) {
        for (bool fr3 : { false, true }) {
            // Seeded with a string, so a lookup that claims an answer without setting the value
            // fails the comparison.
            QVariant got = QStringLiteral("untouched");
            ASSERT_TRUE(fr3 ? vars.frxReportGetValue(QString::fromLatin1(c.name), got)
                            : vars.FR_ReportGetValue(QString::fromLatin1(c.name), got))
                << c.name;
            EXPECT_EQ(got, c.want) << c.name;
            // QVariant equality can compare across numeric types, so the type id is checked
            // separately to catch a double where an int is wanted.
            EXPECT_EQ(got.typeId(), c.want.typeId()) << c.name;
        }
    }
    // the order items: none, so none answers and the item data set ends at once
    QVariant item = QStringLiteral("untouched");
    EXPECT_FALSE(vars.FR_ReportGetValue(QStringLiteral("item_num"), item));
    EXPECT_EQ(item, QVariant(QStringLiteral("untouched")));
    int count = -1;
    EXPECT_TRUE(vars.frxUserDataSetCheckEOF(0, &count));
    EXPECT_EQ(count, 0);
    // With one item in OrderDetailsList, item_num answers with that item's first field, 3, and the
    // data set reports one row and no end.
    vars.OrderDetailsList.push_back({ 3, QStringLiteral("Soup"), 120, 2, false, {} });
    ASSERT_TRUE(vars.FR_ReportGetValue(QStringLiteral("item_num"), item));
    EXPECT_EQ(item, QVariant(3));
    EXPECT_FALSE(vars.frxUserDataSetCheckEOF(0, &count));
    EXPECT_EQ(count, 1);
    // unknown names and row variables without an open data set are left to the engine
    EXPECT_FALSE(vars.FR_ReportGetValue(QStringLiteral("NO_SUCH"), v));
    EXPECT_FALSE(vars.FR_ReportGetValue(QStringLiteral("MONEY_NAME"), v));
    // Setting shared.ReportFrom after construction changes the answer, so the variables read the
    // shared period when looked up.
    shared.ReportFrom = QDate(2015, 3, 3);
    ASSERT_TRUE(vars.frxReportGetValue(QStringLiteral("From_Date"), v));
    EXPECT_EQ(v.toDateTime(), at(2015, 3, 3, 0, 0));
}

TEST(ReportVariables, MinuteCounts)
{
    // a delivery time stored without a date takes the order's day
    QVariant v = ReportVariables::DayPhExpTime(at(2015, 3, 3, 14, 5), timeOnly(14, 40), at(2015, 3, 3, 13, 55));
    EXPECT_EQ(v.typeId(), QMetaType::Double);
    // 35 = 14:40 − 14:05: the minutes from the first argument to the delivery, with the time-only
    // value taking the order's day.
    EXPECT_EQ(v.toDouble(), 35.0);
    v = ReportVariables::DayPhExpTime(at(2015, 3, 3, 14, 5), at(2015, 3, 3, 15, 0), at(2015, 3, 3, 13, 55));
    EXPECT_EQ(v.toDouble(), 55.0);
    // delivered before departure: the integer 0
    v = ReportVariables::DayPhExpTime(at(2015, 3, 3, 14, 5), at(2015, 3, 3, 13, 0), at(2015, 3, 3, 12, 0));
    // A delivery earlier than the first argument gives the integer 0, not a double, so the type is
    // checked as well.
    EXPECT_EQ(v.typeId(), QMetaType::Int);
    EXPECT_EQ(v.toInt(), 0);
    // delivery after midnight of an order received at 23:50, and no delivery at all
    v = ReportVariables::DayPhOrderTime(at(2015, 3, 3, 23, 50), at(2015, 3, 4, 0, 20));
    EXPECT_EQ(v.typeId(), QMetaType::Int);
    // Thirty minutes across midnight still gives the integer 0.
    EXPECT_EQ(v.toInt(), 0);
    v = ReportVariables::DayPhOrderTime(at(2015, 3, 3, 13, 55), QVariant());
    EXPECT_EQ(v, QVariant(0));
    v = ReportVariables::DayPhOrderTime(at(2015, 3, 3, 13, 55), QDateTime(QDate(2015, 3, 3), QTime(14, 40, 59)));
    // 14:40:59 − 13:55 is 45 minutes 59 seconds; the expected 45.0 shows the seconds are dropped,
    // not rounded.
    EXPECT_EQ(v.toDouble(), 45.0);
}

TEST(ReportVariables, RepPrinters)
{
    QTemporaryDir dir;
    // The first letter of each value is expected to set the kind ('w' gives 1, 'k' and 'x' give 0)
    // and is cut from the name. '( None )', the empty entry and st16 yield no printer, which
    // leaves three.
    const QString ini = WriteSettings(dir, QStringLiteral("[RepPrinters]\nst11=wLaser\nst12=( None )\nst13=kKitchen\nst14=xOther\n"
                                                          "st15=\nst16=wNever\n"));
    const std::vector<TRepPrinter> p = ReadRepPrinters(ini);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].kind, 1);
    EXPECT_EQ(p[0].name, QStringLiteral("Laser"));
    EXPECT_EQ(p[1].kind, 0);
    EXPECT_EQ(p[1].name, QStringLiteral("Kitchen"));
    EXPECT_EQ(p[2].kind, 0);
    EXPECT_EQ(p[2].name, QStringLiteral("Other"));
}

class ReportRowVariables : public dsp::test::DemoDmTest {};

TEST_F(ReportRowVariables, ForwarderNamePerTemplateKind)
{
    TRepDM rep(&dm->connMain);
    // The name lookup knows only the ids -5 and 2002.
    ReportVariables vars(shared, rep, [](qint64 id) { return id == -5 ? QStringLiteral("Minus five") : id == 2002 ? QStringLiteral("Pavel Orlov") : QString(); });
    rep.ForReportsTab.open(QStringLiteral("SELECT CAST('Ivan S.' AS VARCHAR(20)) EXP_NAME, CAST('' AS VARCHAR(20)) EXPEDITOR_NAME, "
                                          "CAST(2002 AS NUMERIC(18,0)) EXPEDITOR_ID, CAST('cash' AS VARCHAR(10)) MONEY_TYPE_NAME FROM RDB$DATABASE"));
    QVariant v;
    // The FR lookup takes the name from the EXP_NAME field. The frx lookup below resolves
    // EXPEDITOR_ID 2002 through the name lookup instead.
    ASSERT_TRUE(vars.FR_ReportGetValue(QStringLiteral("exp_namebyid"), v));
    EXPECT_EQ(v.toString(), QStringLiteral("Ivan S."));
    ASSERT_TRUE(vars.frxReportGetValue(QStringLiteral("EXP_NAMEBYID"), v));
    EXPECT_EQ(v.toString(), QStringLiteral("Pavel Orlov"));
    ASSERT_TRUE(vars.FR_ReportGetValue(QStringLiteral("money_type"), v));
    EXPECT_EQ(v.toString(), QStringLiteral("cash"));
    // a missing field leaves the variable unset
    v = QStringLiteral("untouched");
    EXPECT_FALSE(vars.FR_ReportGetValue(QStringLiteral("OPER_NAMEBYID"), v));
    EXPECT_EQ(v.toString(), QStringLiteral("untouched"));
    // no name fields: the employee of the id, taken as a signed 32-bit number
    rep.ForReportsTab.open(QStringLiteral("SELECT CAST(4294967291 AS NUMERIC(18,0)) EXPEDITOR_ID FROM RDB$DATABASE"));
    ASSERT_TRUE(vars.FR_ReportGetValue(QStringLiteral("EXP_NAMEBYID"), v));
    EXPECT_EQ(v.toString(), QStringLiteral("Minus five"));
    // The queries on the main connection opened a transaction, and TearDown fails any test that
    // leaves one open.
    dm->connMain.rollback();
}
