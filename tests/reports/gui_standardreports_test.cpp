// The twelve standard reports on the demo database: every statement in each of its variants
// runs and returns rows, each shipped template renders with the period and a total equal to
// the same sum taken in SQL, and the menu commands around them.
#include "reports/engine/reportexport.h"
#include "reportsfixture.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

using dsp::test::ReportsTest;

namespace {

// One way to build a statement: the report, whether the period filters on the logical date, the
// forwarder to restrict to, and whether to order by name; forwarder -1 is the value that selects
// the all-forwarders template in the splice test below.
struct Variant {
    StandardReport report;
    // logical has no default, so every brace list must give it as the second member.
    bool logical;
    qint64 forwarder = -1;
    bool byName = false;
};

// Adds the real-date variant of every table entry and a logical-date one only where
// hideOrderOptions is false. It then appends three that take other paths: ExpWorks for forwarder
// 2001 in both date modes, and AllClients ordered by name. With n entries of which k hide the
// options, that is n + (n − k) + 3 variants.
std::vector<Variant> allVariants()
{
    std::vector<Variant> v;
    for (const StandardReportInfo& i : StandardReportTable()) {
        const bool realOnly = i.hideOrderOptions;
        v.push_back({ i.report, false });
        if (!realOnly) v.push_back({ i.report, true });
    }
    v.push_back({ StandardReport::ExpWorks, false, 2001 });
    v.push_back({ StandardReport::ExpWorks, true, 2001 });
    v.push_back({ StandardReport::AllClients, false, -1, true });
    return v;
}

// Runs pdftotext with -layout and "-" as the output file, so the page text arrives on standard
// output with columns kept on their lines. The tool must be on the path; if it does not start or
// outlasts the 30 s wait, whatever was read, possibly nothing, is returned and the callers'
// contains checks fail.
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), path, QStringLiteral("-") });
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each variant's statement, built for the fixture's fortnight, must open on the main connection
// without throwing and yield at least one row; the SQL is traced so a failure names the statement
// that broke.
TEST_F(ReportsTest, EveryStatementReturnsRows)
{
    for (const Variant& v : allVariants()) {
        ReportRequest rq = fortnight(v.report);
        rq.byLogicalDate = v.logical;
        rq.forwarder = v.forwarder;
        rq.orderByName = v.byName;
        const QString sql = ReportStatement(v.report, rq);
        SCOPED_TRACE(sql.toStdString());
        Dataset ds(&dm->connMain, Dataset::Kind::Client);
        ASSERT_NO_THROW(ds.open(sql));
        EXPECT_GT(ds.rowCount(), 0);
        // Commits after each read so no transaction is carried into the next variant's open.
        dm->connMain.commit();
    }
}

TEST_F(ReportsTest, StatementsSpliceThePeriod)
{
    ReportRequest rq;
    rq.from = rq.to = QDate(2015, 3, 3);
    rq.onlyMadeOrders = false;
    EXPECT_EQ(ReportStatement(StandardReport::ByZones, rq),
        QStringLiteral("SELECT COUNT( O.ORDER_ID ) ORDER_COUNT, SUM( O.PAYED_SUMM ) ORDER_SUMM,\r\nZ.ZONE_ID, Z.ZONE_NAME\r\n"
                       "FROM DLV_ORDERS O\r\nLEFT JOIN DLV_ADDRESSES A ON A.ADDRESS_ID = O.ADDRESS_ID\r\n"
                       "LEFT JOIN DLV_ZONES Z ON Z.ZONE_ID = A.ZONE_ID\r\n"
                       "WHERE ( O.APPLY_TIME between '03.03.2015 00:00:00.000' AND \r\n'04.03.2015 00:00:00.000' ) AND\r\n"
                       "(O.STATUS<>6)\r\nAND ( O.DELETED = 0 )\r\nGROUP BY Z.ZONE_ID, Z.ZONE_NAME\r\nORDER BY ORDER_SUMM, Z.ZONE_NAME"));
    // In logical-date mode the filter moves to VX_LDATE_CLOSE and both bounds are the same date
    // with no day added, while onlyMadeOrders narrows the status to 5.
    rq.byLogicalDate = true;
    rq.onlyMadeOrders = true;
    const QString logical = ReportStatement(StandardReport::ByRests, rq);
    EXPECT_TRUE(logical.contains(QStringLiteral("WHERE ( O.VX_LDATE_CLOSE between '03.03.2015 00:00:00.000' AND \r\n'03.03.2015 00:00:00.000' ) AND\r\n(O.STATUS =5)")));
    // E(x) and F(x) are string literals, not identifiers
    rq.forwarder = 0;
    // ExpWorks splices bare dates with no time part, while ByAdverts passes the period to a
    // procedure whose second argument is the day after the end, '04.03.2015'.
    EXPECT_TRUE(ReportStatement(StandardReport::ExpWorks, rq).contains(QStringLiteral("between '03.03.2015' AND '03.03.2015')")));
    EXPECT_TRUE(ReportStatement(StandardReport::ByAdverts, rq).contains(QStringLiteral("dlv_repby_adverts('03.03.2015' , '04.03.2015') ap")));
    // Forwarder 0 counts as one forwarder: the single-forwarder template is chosen and no
    // expeditor index is used; going back to -1 picks the all-forwarders template.
    EXPECT_EQ(ReportTemplateFile(StandardReport::ExpWorks, rq), QStringLiteral("ExpeditorWork.frf"));
    EXPECT_FALSE(UsesExpeditorIndex(StandardReport::ExpWorks, rq));
    rq.forwarder = -1;
    EXPECT_EQ(ReportTemplateFile(StandardReport::ExpWorks, rq), QStringLiteral("ExpeditorsWork.frf"));
    // the real-date variant of "On realization of printed orders" takes the departures that came back in the period
    rq.byLogicalDate = false;
    // byLogicalDate is reset just above, so this is the real-date ByOrders statement.
    const QString orders = ReportStatement(StandardReport::ByOrders, rq);
    EXPECT_TRUE(orders.contains(QStringLiteral("UNION\r\nSELECT O.APPLY_TIME SORT_TIME,O.ORDER_ID SORT_ID,O.*,e.EXPEDITOR_NAME,"
                                               "e.RETURN_TIME EXP_RETURN_TIME FROM DLV_ORDERS o\r\nRight Join dlv_expeditors_work e")));
    EXPECT_TRUE(orders.endsWith(QStringLiteral("\r\nORDER BY 1, 2"))); // in the order received
    // The status condition depends on report and flag: TotalOper without the flag lists statuses 1
    // to 5 and 7 with a lowercase alias, ByExpTimes with it keeps only status 5.
    EXPECT_EQ(StatusCondition(StandardReport::TotalOper, false), QStringLiteral("(o.STATUS IN (1,2,3,4,5,7))"));
    EXPECT_EQ(StatusCondition(StandardReport::ByExpTimes, true), QStringLiteral("(O.STATUS = 5)"));
}

TEST_F(ReportsTest, TemplatesShowPeriodAndTotal)
{
    // the total each template prints, summed over the rows of the same statement (some
    // statements name a column twice, so they cannot be wrapped in an outer SELECT)
    const struct { StandardReport report; qint64 forwarder; const char* column; } cases[] = {
        { StandardReport::ByOrders, -1, "ORDER_SUMM" }, { StandardReport::TotalExp, -1, "ORDER_SUMM" },
        { StandardReport::TotalOper, -1, "ORDER_SUMM" }, { StandardReport::AllClients, -1, nullptr },
        { StandardReport::ExpWorks, -1, "ORDER_SUM" }, { StandardReport::ExpWorks, 2002, "ORDER_SUMM" },
        { StandardReport::ByExpTimes, -1, "RESULTTIME" }, { StandardReport::ClientsPayment, -1, "ORDERED" },
        { StandardReport::DayPhoto, -1, "PAYED" }, { StandardReport::ByZones, -1, "ORDER_SUMM" },
        { StandardReport::ByZips, -1, "ORDER_SUMM" }, { StandardReport::ByRests, -1, "ORDER_SUMM" },
        { StandardReport::ByAdverts, -1, "ORDERS_SUM" },
    };
    // The PDFs live in a temporary directory removed at the end of the test; cases that pick the
    // same template file overwrite each other's PDF, which is read right after it is written.
    QTemporaryDir dir;
    for (const auto& c : cases) {
        ReportRequest rq = fortnight(c.report);
        rq.forwarder = c.forwarder;
        const QString sql = ReportStatement(c.report, rq);
        SCOPED_TRACE(sql.toStdString());
        // The expected total is read through the second connection and committed there, so the
        // later check on connMain sees only what Prepare and WritePdf left behind.
        Dataset rows(&other, Dataset::Kind::Client);
        rows.open(sql);
        other.commit();
        ASSERT_GT(rows.rowCount(), 0);
        double total = 0;
        // A null column (AllClients) skips the loop entirely; that report's total is its row count
        // instead.
        for (int r = 0; c.column && r < rows.rowCount(); ++r) {
            const double v = rows.value(r, QString::fromLatin1(c.column)).toDouble();
            // ByExpTimes values are scaled by 1440 and rounded row by row before summing, to match
            // a whole-number total printed with number:0; a value of 0.0243 adds 35 (34.99
            // rounded).
            total += c.report == StandardReport::ByExpTimes ? std::round(v * 1440) : v;
        }
        const QVariant sum = c.column ? QVariant(total) : QVariant(rows.rowCount());
        const RenderedReport rep = reports->Prepare(c.report, rq);
        const QString pdf = dir.filePath(ReportTemplateFile(c.report, rq) + QStringLiteral(".pdf"));
        WritePdf(rep, pdf);
        const QString text = pdfText(pdf);
        // Both dates in dd.MM.yyyy joined by an en dash between spaces, exactly as the template
        // prints them; an ordinary hyphen would not match.
        const QString period = rq.from.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" – ")
            + rq.to.toString(QStringLiteral("dd.MM.yyyy"));
        EXPECT_TRUE(text.contains(period)) << text.left(400).toStdString();
        // AllClients prints its total as a row-count sentence; the others use the shared number
        // format with 0 decimals for ByExpTimes and 2 otherwise. On failure the expected text and
        // the PDF's last 600 characters are printed.
        const QString want = c.report == StandardReport::AllClients ? QStringLiteral("Total: %1 rows").arg(sum.toLongLong())
            : formatValue(sum, c.report == StandardReport::ByExpTimes ? QStringLiteral("number:0") : QStringLiteral("number:2"));
        EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n" << text.right(600).toStdString();
        // Rendering must not leave a transaction open on the main connection.
        EXPECT_FALSE(dm->connMain.inTransaction());
    }
}

// One queued period answer drives a complete ByZones run: the period dialog is asked once with
// scale 1024 and options visible, and one preview is shown. The chosen start is stored in the
// shared ReportFrom, RefreshAllowed ends true and no error is reported.
TEST_F(ReportsTest, MenuCommandAsksRunsAndShows)
{
    dialogs.periods.push_back(ReportPeriodAnswer { firstDay(), lastDay(), false, false });
    shared.RefreshAllowed = true;
    reports->Run(StandardReport::ByZones);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].scale, 1024);
    EXPECT_FALSE(dialogs.asked[0].hide);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(shared.ReportFrom, firstDay());
    EXPECT_TRUE(shared.RefreshAllowed);
    EXPECT_TRUE(ui.errors().isEmpty());
    // cancelled: nothing touched
    const QString before = reports->RepDM().ForReportsTab.commandText();
    reports->Run(StandardReport::ByOrders);
    EXPECT_EQ(reports->RepDM().ForReportsTab.commandText(), before);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(shared.RefreshAllowed);
    // "General on clients" answered No is ordered by client id; its dialog hides the options
    dialogs.periods.push_back(ReportPeriodAnswer { firstDay(), lastDay(), true, true });
    ui.answerConfirm(false);
    reports->Run(StandardReport::AllClients);
    EXPECT_TRUE(dialogs.asked.back().hide);
    EXPECT_TRUE(reports->RepDM().ForReportsTab.commandText().endsWith(QStringLiteral("Order by C.Client_ID")));
    EXPECT_FALSE(reports->RepDM().ForReportsTab.commandText().contains(QStringLiteral("VX_LDATE_CLOSE")));
    // "On information sources" shows the progress window while the data are chosen
    dialogs.periods.push_back(ReportPeriodAnswer { firstDay(), lastDay(), true, false });
    reports->Run(StandardReport::ByAdverts);
    EXPECT_EQ(dialogs.progress, (QStringList { QStringLiteral("show Data choice"), QStringLiteral("hide") }));
}

// A departures answer for forwarder 2001 runs ExpWorks. The offered forwarder list must start with
// the expected name, and one preview is shown whose first page, joined with '|', contains another
// expected name. The data module's index name is empty once the preview is over.
TEST_F(ReportsTest, ForwarderWorkOfOneForwarder)
{
    dialogs.departures.push_back(DeparturesAnswer { firstDay(), lastDay(), false, false, 2001 });
    reports->Run(StandardReport::ExpWorks);
    ASSERT_FALSE(dialogs.forwardersOffered.empty());
    EXPECT_EQ(dialogs.forwardersOffered.front().text, QStringLiteral("Dmitry Volkov"));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].pageTexts(0).join(QLatin1Char('|')).contains(QStringLiteral("Ivan Sokolov")));
    EXPECT_TRUE(reports->RepDM().IndexName().isEmpty()); // cleared after the preview
    // the index orders by the payment type, then the order
    ReportRequest rq = fortnight();
    rq.forwarder = 2001;
    reports->Prepare(StandardReport::ExpWorks, rq);
    TRepDM& rep = reports->RepDM();
    rep.AddIndex(QStringLiteral("idx_test"), { QStringLiteral("MONEY_TYPE_NAME"), QStringLiteral("ORDER_ID"), QStringLiteral("aNUM_Disc") });
    RepDataSet rows(rep);
    const int type = rows.fieldIndex(QStringLiteral("MONEY_TYPE_NAME")), id = rows.fieldIndex(QStringLiteral("ORDER_ID"));
    // Compares each row with the one before: payment type names must not decrease under QString's
    // ordering, and within equal names order ids must not decrease. The third index field is not
    // checked, and fewer than two rows pass with no comparison.
    for (int r = 1; r < rows.rowCount(); ++r) {
        const QString a = rows.value(r - 1, type).toString(), b = rows.value(r, type).toString();
        EXPECT_LE(a, b);
        if (a == b) EXPECT_LE(rows.value(r - 1, id).toLongLong(), rows.value(r, id).toLongLong());
    }
}

// With boUseCallCenter and boIsCenter both set, the run first asks for restaurants. With
// restaurant 2 marked, the selection dialog gets its title and two items, and the statement gains
// a RESTAURANT_ID filter just before its ORDER BY.
TEST_F(ReportsTest, DayPhotoAtTheCentreAsksForRestaurants)
{
    shared.boUseCallCenter = true;
    shared.boIsCenter = true;
    dialogs.selection = QList<qint64> { 2 };
    dialogs.periods.push_back(ReportPeriodAnswer { firstDay(), lastDay(), false, false });
    reports->Run(StandardReport::DayPhoto);
    EXPECT_EQ(dialogs.selectTitle, QStringLiteral("Выбирете ресторан(ы)"));
    ASSERT_EQ(dialogs.itemsOffered.size(), 2u);
    EXPECT_EQ(dialogs.itemsOffered[1].text, QStringLiteral("№2-Riverside"));
    EXPECT_TRUE(reports->RepDM().ForReportsTab.commandText().contains(QStringLiteral(" and (O.RESTAURANT_ID in(2))\r\nORDER BY O.APPLY_TIME")));
    // confirmed with nothing marked: all restaurants
    dialogs.selection = QList<qint64> {};
    dialogs.periods.push_back(ReportPeriodAnswer { firstDay(), lastDay(), false, false });
    reports->Run(StandardReport::DayPhoto);
    EXPECT_FALSE(reports->RepDM().ForReportsTab.commandText().contains(QStringLiteral("RESTAURANT_ID in")));
    // at a branch nobody is asked
    shared.boIsCenter = false;
    // The title is cleared first, so its staying empty proves the selection dialog was never
    // opened.
    dialogs.selectTitle.clear();
    dialogs.periods.push_back(ReportPeriodAnswer { firstDay(), lastDay(), false, false });
    reports->Run(StandardReport::DayPhoto);
    EXPECT_TRUE(dialogs.selectTitle.isEmpty());
}

// Pointing ProgramDir at an empty directory leaves the TotalExp template missing. The run reports
// one error naming the template's path under the program directory with a leading space, and
// RefreshAllowed ends true.
TEST_F(ReportsTest, MissingTemplateAndFailingStatement)
{
    QTemporaryDir empty;
    shared.ProgramDir = empty.path() + QLatin1Char('/');
    dialogs.periods.push_back(ReportPeriodAnswer { firstDay(), lastDay(), false, false });
    reports->Run(StandardReport::TotalExp);
    EXPECT_EQ(ui.errors(), (QStringList { QStringLiteral(" Reports/TotalExp.frf") }));
    EXPECT_TRUE(reports->RepDM().ForReportsTab.isOpen()); // the data set stays open
    EXPECT_TRUE(shared.RefreshAllowed);
    // an SQL error ends the command with the error and RefreshAllowed set again
    shared.ProgramDir = QStringLiteral(DSP_BIN_DIR "/");
    // A separate connection renames ZIPCODE so the ByZips statement fails on the server.
    // RefreshAllowed is cleared beforehand to show that the failing run sets it back and leaves no
    // transaction open on connMain while the exception escapes.
    fb::Connection admin;
    admin.open(db->params());
    admin.execute(QStringLiteral("ALTER TABLE DLV_ZIPS ALTER COLUMN ZIPCODE TO ZIPCODE_OLD"));
    admin.commit();
    dialogs.periods.push_back(ReportPeriodAnswer { firstDay(), lastDay(), false, false });
    shared.RefreshAllowed = false;
    EXPECT_ANY_THROW(reports->Run(StandardReport::ByZips));
    EXPECT_TRUE(shared.RefreshAllowed);
    EXPECT_FALSE(dm->connMain.inTransaction());
    // Renames the column back so the database keeps its shape for whatever runs on it next.
    admin.execute(QStringLiteral("ALTER TABLE DLV_ZIPS ALTER COLUMN ZIPCODE_OLD TO ZIPCODE"));
    admin.commit();
}
