// What the managers read on the pages of the demo's reports: the sums an order sheet asks the
// guest for, one forwarder's report over a period without orders, the operators' names, the
// status names and return times of the orders and the order of their rows.
#include "reports/advreports.h"
#include "reports/ordermail.h"
#include "reportsfixture.h"

#include <QDateTime>

#include <gtest/gtest.h>

using dsp::test::ReportsTest;

namespace {

const qint64 kDiscounted = 105001051; // number 1051: 1,010.00 less a discount of 101.00

QStringList allTexts(const RenderedReport& r)
{
    QStringList t;
    for (int p = 0; p < int(r.pages.size()); ++p)
        t << r.pageTexts(p);
    return t;
}

// The text printed right of a label on the same line ("To pay:" -> "909.00").
QString rightOf(const RenderedReport& r, const QString& label)
{
    for (const RenderedPage& page : r.pages)
        for (const PageItem& l : page.items)
            if (l.kind == PageItem::Kind::Text && l.text.trimmed() == label) {
                const PageItem* best = nullptr;
                for (const PageItem& v : page.items)
                    if (v.kind == PageItem::Kind::Text && &v != &l && std::abs(v.rect.center().y() - l.rect.center().y()) < 1.0
                        && v.rect.left() >= l.rect.right() - 0.01 && (!best || v.rect.left() < best->rect.left()))
                        best = &v;
                return best ? best->text : QStringLiteral("(nothing right of it)");
            }
    return QStringLiteral("(no label %1)").arg(label);
}

// The texts of the master rows' cells in one column (by the left edge of the column; the
// column captions are bold, the page footer lies below).
QStringList column(const RenderedReport& r, double left)
{
    QStringList out;
    for (const RenderedPage& page : r.pages)
        for (const PageItem& it : page.items)
            if (it.kind == PageItem::Kind::Text && std::abs(it.rect.left() - left) < 0.01 && !it.bold
                && it.rect.top() < r.paperHeight - 16 - 0.01)
                out << it.text;
    return out;
}

class ReportContent : public ReportsTest {
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        shared.StatusNames = { QStringLiteral("Accepted"), QStringLiteral("In production"), QStringLiteral("Sent"),
            QStringLiteral("Delivered"), QStringLiteral("Archived"), QStringLiteral("Being edited"), QStringLiteral("Kit ready") };
        adv = std::make_unique<AdvReports>(*station, dialogs.services(),
            [this](const QString& kind, const QString& n, QVariant& v) { return reports->Variables().GetValue(kind, n, v); });
    }
    std::unique_ptr<AdvReports> adv;
};

} // namespace

// The sheet the forwarder takes and the order the restaurant is mailed ask for the sum after
// the discount, beside the sum and the discount.
TEST_F(ReportContent, OrderDocumentsShowTheSumTheDiscountAndWhatToPay)
{
    const TAdvReports shipped = ReadAdvReports(QStringLiteral(DSP_BIN_DIR "/ADV_REPORTS/ADV_REPORTS.xml"));
    TAdvReport sheet;
    for (const TAdvReport& r : shipped)
        if (r.fileName == QLatin1String("OrderSheet.fr3"))
            sheet = r;
    ASSERT_FALSE(sheet.statements.isEmpty());
    TAdvReport mail = sheet;
    mail.fileName = QStringLiteral(DSP_BIN_DIR "/Reports/COrderRep.fr3");
    mail.statements = OrderMailStatements();

    struct Case {
        const char* what;
        const TAdvReport* report;
        qint64 order;
        const char *sum, *discount, *toPay;
    } cases[] = {
        { "order sheet, discounted", &sheet, kDiscounted, "1 010.00", "-101.00", "909.00" },
        { "mailed order, discounted", &mail, kDiscounted, "1 010.00", "-101.00", "909.00" },
        { "order sheet, archived", &sheet, 100001001, "1 150.00", "-115.00", "1 035.00" },
        { "mailed order, archived", &mail, 100001001, "1 150.00", "-115.00", "1 035.00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RenderedReport r = adv->Prepare(*c.report, c.order, {}, {});
        EXPECT_EQ(rightOf(r, QStringLiteral("Sum:")), QString::fromUtf8(c.sum));
        EXPECT_EQ(rightOf(r, QStringLiteral("Discount:")), QString::fromUtf8(c.discount));
        EXPECT_EQ(rightOf(r, QStringLiteral("To pay:")), QString::fromUtf8(c.toPay));
        for (const QString& t : allTexts(r))
            EXPECT_FALSE(t.contains(QStringLiteral("Total:"))) << t.toStdString();
    }
}

// The dialog opens on today: one forwarder over a day without departures gives a report that
// says so, and the one-forwarder report with departures still names the forwarder.
TEST_F(ReportContent, OneForwarderOverAPeriodWithoutOrders)
{
    ReportRequest rq = fortnight();
    rq.forwarder = 2001;
    struct Case {
        QDate from, to;
        bool empty;
    } cases[] = { { QDate(2001, 3, 3), QDate(2001, 3, 3), true }, { firstDay(), lastDay(), false } };
    for (const Case& c : cases) {
        rq.from = c.from;
        rq.to = c.to;
        RenderedReport r;
        ASSERT_NO_THROW(r = reports->Prepare(StandardReport::ExpWorks, rq));
        const QStringList texts = allTexts(r);
        EXPECT_EQ(reports->RepDM().ForReportsTab.rowCount() == 0, c.empty);
        EXPECT_EQ(texts.contains(QStringLiteral("No orders in the period")), c.empty) << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(texts.contains(QStringLiteral("Forwarder: Ivan Sokolov")), !c.empty) << texts.join(QLatin1Char('|')).toStdString();
    }
}

// Cash-server operator ids find no employee by the personnel id: the name stored with the
// order names the group.
TEST_F(ReportContent, OperatorGroupsNameTheOperator)
{
    const RenderedReport r = reports->Prepare(StandardReport::TotalOper, fortnight(StandardReport::TotalOper));
    QStringList heads;
    for (const QString& t : allTexts(r))
        if (t.startsWith(QStringLiteral("Operator:")))
            heads << t;
    EXPECT_EQ(heads, (QStringList { QStringLiteral("Operator: Anna Petrova"), QStringLiteral("Operator: Maria Ivanova"),
                         QStringLiteral("Operator: Olga Kuznetsova") }));
}

// ByOrders: the statuses by name, the forwarder's return time in "Returned", the rows in the
// order they were received; TotalExp: each forwarder's rows in the same order.
TEST_F(ReportContent, OrdersByStatusNameReturnTimeAndDate)
{
    const RenderedReport r = reports->Prepare(StandardReport::ByOrders, fortnight());
    const Dataset& rows = reports->RepDM().ForReportsTab;
    ASSERT_GT(rows.rowCount(), 50);
    const int apply = rows.columnIndex(QStringLiteral("APPLY_TIME"));
    for (int i = 1; i < rows.rowCount(); ++i)
        ASSERT_LE(rows.value(i - 1, apply).toDateTime(), rows.value(i, apply).toDateTime()) << "row " << i;

    // every printed status is a name of the settings; the return times are those of the departures
    const QStringList statuses = column(r, 10 + 42);
    ASSERT_EQ(statuses.size(), rows.rowCount());
    for (const QString& s : statuses)
        EXPECT_TRUE(shared.StatusNames.contains(s)) << s.toStdString();
    EXPECT_TRUE(statuses.contains(QStringLiteral("Archived")));
    const QStringList returned = column(r, 10 + 94 + 0 /* see the template */);
    ASSERT_EQ(returned.size(), rows.rowCount());
    const int id = rows.columnIndex(QStringLiteral("ORDER_ID"));
    int withReturn = 0;
    for (int i = 0; i < rows.rowCount(); ++i) {
        const QVariant back = otherValue(QStringLiteral("SELECT MAX(RETURN_TIME) FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"),
            { rows.value(i, id) });
        const QString want = back.isNull() ? QString() : back.toDateTime().toString(QStringLiteral("dd.MM.yy hh:mm"));
        EXPECT_EQ(returned[i], want) << "order " << rows.value(i, id).toLongLong();
        withReturn += back.isNull() ? 0 : 1;
    }
    EXPECT_GT(withReturn, 20);

    reports->Prepare(StandardReport::TotalExp, fortnight(StandardReport::TotalExp));
    const int exp = rows.columnIndex(QStringLiteral("EXPEDITOR_ID"));
    for (int i = 1; i < rows.rowCount(); ++i)
        if (rows.value(i - 1, exp) == rows.value(i, exp)) {
            EXPECT_LE(rows.value(i - 1, apply).toDateTime(), rows.value(i, apply).toDateTime()) << "row " << i;
        }
}

// "On time of forwarder's work": the average beside the sum counts the departures that came
// back, not the ones still out.
TEST_F(ReportContent, ForwarderTimesAverageTheReturnedDepartures)
{
    const RenderedReport r = reports->Prepare(StandardReport::ByExpTimes, fortnight(StandardReport::ByExpTimes));
    const Dataset& rows = reports->RepDM().ForReportsTab;
    const int minutes = rows.columnIndex(QStringLiteral("RESULTTIME"));
    double sum = 0;
    int back = 0, out = 0;
    for (int i = 0; i < rows.rowCount(); ++i) {
        if (rows.value(i, minutes).isNull()) { ++out; continue; }
        sum += rows.value(i, minutes).toDouble() * 1440;
        ++back;
    }
    ASSERT_GT(back, 0);
    ASSERT_GT(out, 0) << "the demo has departures still out";
    const QStringList texts = allTexts(r);
    const QString want = QStringLiteral("average %1 min").arg(QString::number(sum / back, 'f', 0));
    ASSERT_FALSE(texts.filter(QStringLiteral("average")).isEmpty());
    EXPECT_EQ(texts.filter(QStringLiteral("average")).last(), want);
}
