// The band report engine on small templates: groups with their sums, page headers and numbers,
// a band stretching over a page break, expressions and formats, the exports by extension.
#include "reports/engine/expression.h"
#include "reports/engine/reportdata.h"
#include "reports/engine/reportexport.h"
#include "reports/engine/reportrenderer.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Readable QString values in failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Every band kind appears once, and the group is keyed on [CITY]. The group footer formats its sum
// with two decimals, while the summary's SUM(SUM) is unformatted. The page is 120 high with
// margins of 10, so bands may end at 110.
ReportTemplate groupedTemplate()
{
    return ReportTemplate::fromXml(QStringLiteral(R"(<report kind="frf" title="Sales">
  <page width="210" height="120" left="10" top="10" right="10" bottom="10"/>
  <band type="ReportTitle" height="8"><text width="190" height="8" size="12" bold="1">Sales from [FROM_DATE]</text></band>
  <band type="PageHeader" height="6"><text width="190" height="6">Name Sum header</text></band>
  <band type="GroupHeader" name="ByCity" height="6" condition="[CITY]"><text width="190" height="6">City: [CITY]</text></band>
  <band type="MasterData" height="6" dataset="T"><text width="100" height="6">[NAME]</text><text left="100" width="50" height="6" format="number:2" align="right">[SUM]</text></band>
  <band type="GroupFooter" group="ByCity" height="6"><text width="190" height="6">Total [CITY]: [FORMATNUMBER(SUM([SUM]), 2)] in [COUNT()] rows</text></band>
  <band type="Summary" height="6"><text width="190" height="6">Grand total: [SUM(SUM)]</text></band>
  <band type="PageFooter" height="6"><text width="190" height="6" align="right">Page [PAGE#] of [TOTALPAGES]</text></band>
</report>)"));
}

// Cities come in order, so the group condition changes once. Row i of a city has sum 10.5 × i, so
// three rows give 10.5 + 21 + 31.5 = 63 per city and 126 in all.
TableDataSet salesRows(int perCity)
{
    TableDataSet t(QStringLiteral("T"), { QStringLiteral("CITY"), QStringLiteral("NAME"), QStringLiteral("SUM") });
    for (const char* city : { "Oslo", "Rome" })
        for (int i = 1; i <= perCity; ++i)
            t.addRow({ QString::fromLatin1(city), QStringLiteral("%1-%2").arg(QString::fromLatin1(city)).arg(i), 10.5 * i });
    return t;
}

RenderedReport renderSales(int perCity)
{
    TableDataSet rows = salesRows(perCity);
    ReportRenderer r(groupedTemplate());
    r.setData(&rows);
    // Only FROM_DATE is answered, and the name is matched without regard to case. Any other name
    // returns false and is left unresolved by this callback.
    r.setVariables([](const QString& name, QVariant& v) {
        if (name.compare(QLatin1String("FROM_DATE"), Qt::CaseInsensitive) != 0) return false;
        v = QDateTime(QDate(2015, 3, 3), QTime(0, 0));
        return true;
    });
    // The renderer holds the data set by pointer, so render() runs here while the local rows still
    // exist.
    return r.render();
}

// Joins the texts of all pages, so a check need not know where the page breaks fall.
QString allText(const RenderedReport& rep)
{
    QStringList all;
    for (int p = 0; p < int(rep.pages.size()); ++p)
        all << rep.pageTexts(p);
    return all.join(QLatin1Char('\n'));
}

} // namespace

TEST(ReportExpression, EvaluatesTable)
{
    TableDataSet t(QStringLiteral("D"), { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("WHEN") });
    t.addRow({ 7, QStringLiteral("x"), QDateTime(QDate(2015, 3, 3), QTime(14, 5)) });
    EvalContext ctx;
    ctx.data = &t;
    ctx.row = 0;
    ctx.page = 3;
    ctx.variable = [](const QString& n, QVariant& v) {
        if (n.compare(QLatin1String("RATE"), Qt::CaseInsensitive) == 0) { v = 2.5; return true; }
        return false;
    };
    // Field names ignore case: [a * 2 + 1] = 15. RATE comes from the callback (7 × 2.5 = 17.5).
    // "+" joins strings, a date shows as dd.MM.yyyy hh:mm unless formatted, and number:2 groups
    // thousands with a space. PAGE# is ctx.page. The nested [-A + [A]] gives -7 + 7 = 0.
    const struct { const char* text; const char* format; const char* want; } cases[] = {
        { "[A]", "", "7" },
        { "[a * 2 + 1]", "", "15" },
        { "[A * RATE]", "", "17.5" },
        { "[A / 2]", "number:2", "3.50" },
        { "[D.\"B\"] and [B + 'y']", "", "x and xy" },
        { "[IF(A > 5, 'big', 'small')]", "", "big" },
        { "[IF(A <> 7 OR B = 'z', 1, 0)]", "", "0" },
        { "[WHEN]", "", "03.03.2015 14:05" },
        { "[FORMATDATE(WHEN, 'dd.MM.yy')]", "", "03.03.15" },
        { "[WHEN]", "time:hh:mm", "14:05" },
        { "[1234567.891]", "number:2", "1 234 567.89" },
        { "Page [PAGE#]", "", "Page 3" },
        { "[-A + [A]]", "", "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TemplateText::compile(QString::fromUtf8(c.text)).evaluate(ctx, QString::fromUtf8(c.format)),
            QString::fromUtf8(c.want))
            << c.text;
}

TEST(ReportExpression, ErrorsNameThePlace)
{
    // Parse errors (a dangling operator, an unclosed bracket, SUM without an argument) throw at
    // compile time. An unknown name compiles and only fails on evaluate, with the name in the
    // message.
    EXPECT_THROW(TemplateText::compile(QStringLiteral("[A +]")), ReportError);
    EXPECT_THROW(TemplateText::compile(QStringLiteral("[A")), ReportError);
    EXPECT_THROW(TemplateText::compile(QStringLiteral("[SUM()]")), ReportError);
    EvalContext ctx;
    try {
        TemplateText::compile(QStringLiteral("[NO_SUCH]")).evaluate(ctx, {});
        FAIL() << "an unknown name must fail";
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NO_SUCH")));
    }
}

TEST(ReportRenderer, GroupsSumPerGroupAndInTotal)
{
    const RenderedReport rep = renderSales(3);
    ASSERT_EQ(rep.pages.size(), 1u);
    const QStringList texts = rep.pageTexts(0);
    // On failure, all texts are printed. Index 4 is the first detail sum: title, header, group
    // header and the name Oslo-1 come before it.
    SCOPED_TRACE(texts.join(QLatin1Char('|')).toStdString());
    // title, header, Oslo group, 3 rows, footer, Rome group, 3 rows, footer, summary, page footer
    EXPECT_EQ(texts.value(0), QStringLiteral("Sales from 03.03.2015"));
    EXPECT_EQ(texts.value(1), QStringLiteral("Name Sum header"));
    EXPECT_EQ(texts.value(2), QStringLiteral("City: Oslo"));
    EXPECT_EQ(texts.value(4), QStringLiteral("10.50"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Total Oslo: 63.00 in 3 rows")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Total Rome: 63.00 in 3 rows")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Grand total: 126")));
    EXPECT_EQ(texts.last(), QStringLiteral("Page 1 of 1"));
}

TEST(ReportRenderer, PageHeaderRepeatsAndPagesAreNumbered)
{
    // Thirty rows per city need at least three pages. No item may end below 120 − 10, allowing
    // 0.01 for rounding. Each city sums to 10.5 × 465 = 4882.50, and both together to 9765.
    const RenderedReport rep = renderSales(30);
    ASSERT_GE(rep.pages.size(), 3u);
    const QString total = QString::number(rep.pages.size());
    for (int p = 0; p < int(rep.pages.size()); ++p) {
        const QStringList texts = rep.pageTexts(p);
        EXPECT_TRUE(texts.contains(QStringLiteral("Name Sum header"))) << p;
        EXPECT_EQ(texts.last(), QStringLiteral("Page %1 of %2").arg(p + 1).arg(total));
        // nothing is drawn over the page footer
        for (const PageItem& it : rep.pages[size_t(p)].items)
            EXPECT_LE(it.rect.bottom(), 120 - 10 + 0.01) << it.text.toStdString();
    }
    const QString all = allText(rep);
    EXPECT_TRUE(all.contains(QStringLiteral("Total Oslo: 4 882.50 in 30 rows")));
    EXPECT_TRUE(all.contains(QStringLiteral("Total Rome: 4 882.50 in 30 rows")));
    EXPECT_TRUE(all.contains(QStringLiteral("Grand total: 9765")));
    // Each of the 30 Oslo rows appears exactly once, so no row is lost or repeated at a page
    // break.
    EXPECT_EQ(all.count(QStringLiteral("Oslo-")), 30);
}

TEST(ReportRenderer, StretchingBandSplitsOverPageBreak)
{
    // The page is 80 high with margins of 5. The 40-line note cannot fit, so its stretching band
    // must split, and nothing may end below 75 (plus 0.01). The word boundaries keep line1 from
    // also matching line10 to line19.
    ReportTemplate t = ReportTemplate::fromXml(QStringLiteral(R"(<report>
  <page width="100" height="80" left="5" top="5" right="5" bottom="5"/>
  <band type="PageHeader" height="5"><text width="90" height="5">HEAD</text></band>
  <band type="MasterData" height="5"><text width="90" height="5" stretch="1">[NOTE]</text></band>
</report>)"));
    TableDataSet rows(QStringLiteral("T"), { QStringLiteral("NOTE") });
    rows.addRow({ QStringLiteral("short") });
    QStringList many;
    for (int i = 1; i <= 40; ++i)
        many << QStringLiteral("line%1").arg(i);
    rows.addRow({ many.join(QLatin1Char('\n')) });
    ReportRenderer r(t);
    r.setData(&rows);
    const RenderedReport rep = r.render();
    ASSERT_GE(rep.pages.size(), 2u);
    const QString all = allText(rep);
    for (int i = 1; i <= 40; ++i)
        EXPECT_EQ(all.count(QRegularExpression(QStringLiteral("\\bline%1\\b").arg(i))), 1) << i;
    // The continued band starts page two after a repeated page header.
    EXPECT_TRUE(rep.pageTexts(1).first() == QStringLiteral("HEAD"));
    for (const RenderedPage& p : rep.pages)
        for (const PageItem& it : p.items)
            EXPECT_LE(it.rect.bottom(), 75.01);
}

TEST(ReportRenderer, TallBandMovesToNextPage)
{
    // The page is 60 high with margins of 5, leaving 50. Two bands of 20 take 40, and the third
    // needs 20 where only 10 remain, so it moves whole to page two without splitting.
    ReportTemplate t = ReportTemplate::fromXml(QStringLiteral(R"(<report>
  <page width="100" height="60" left="5" top="5" right="5" bottom="5"/>
  <band type="MasterData" height="20"><text width="90" height="20">[N]</text></band>
</report>)"));
    TableDataSet rows(QStringLiteral("T"), { QStringLiteral("N") });
    for (int i = 1; i <= 3; ++i)
        rows.addRow({ i });
    ReportRenderer r(t);
    r.setData(&rows);
    const RenderedReport rep = r.render();
    ASSERT_EQ(rep.pages.size(), 2u);
    EXPECT_EQ(rep.pageTexts(0), (QStringList { QStringLiteral("1"), QStringLiteral("2") }));
    EXPECT_EQ(rep.pageTexts(1), (QStringList { QStringLiteral("3") }));
}

TEST(ReportTemplate, SurvivesSaveAndLoad)
{
    ReportTemplate t = groupedTemplate();
    // bands[3] is the detail band and objects[1] its right-aligned sum. Right alignment read from
    // XML carries vertical centring as well.
    t.bands[3].objects[1].left = 123.5;
    const ReportTemplate back = ReportTemplate::fromXml(t.toXml());
    ASSERT_EQ(back.bands.size(), t.bands.size());
    EXPECT_EQ(back.bands[3].objects[1].left, 123.5);
    EXPECT_EQ(back.bands[3].objects[1].format, QStringLiteral("number:2"));
    EXPECT_EQ(back.bands[2].condition, QStringLiteral("[CITY]"));
    EXPECT_EQ(back.bands[3].objects[1].align, Qt::AlignRight | Qt::AlignVCenter);
    // An unknown band type and malformed XML both throw ReportError. kindOfFile lowercases the
    // extension, so .Fr3 gives fr3.
    EXPECT_THROW(ReportTemplate::fromXml(QStringLiteral("<report><band type=\"Nope\"/></report>")), ReportError);
    EXPECT_THROW(ReportTemplate::fromXml(QStringLiteral("<report")), ReportError);
    EXPECT_EQ(ReportTemplate::kindOfFile(QStringLiteral("a/ByOrders.Fr3")), QStringLiteral("fr3"));
    EXPECT_EQ(ReportTemplate::kindOfFile(QStringLiteral("a/ByOrders.frf")), QStringLiteral("frf"));
}

TEST(ReportExport, ByExtension)
{
    const RenderedReport rep = renderSales(3);
    QTemporaryDir dir;
    // Each format is checked by its start or its text: PDF by its signature, xlsx by the zip
    // archive mark "PK", html and txt by rendered lines.
    for (const char* ext : { "pdf", "html", "txt", "xlsx" }) {
        const QString path = dir.filePath(QStringLiteral("r.") + QString::fromLatin1(ext));
        ExportByExtension(rep, path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << ext;
        const QByteArray head = f.read(8);
        if (QByteArray(ext) == "pdf") EXPECT_TRUE(head.startsWith("%PDF"));
        if (QByteArray(ext) == "xlsx") EXPECT_TRUE(head.startsWith("PK"));
        if (QByteArray(ext) == "html") EXPECT_TRUE(f.readAll().contains("Total Oslo: 63.00 in 3 rows"));
        if (QByteArray(ext) == "txt") {
            const QByteArray text = head + f.readAll();
            EXPECT_TRUE(text.contains("Grand total: 126"));
            EXPECT_TRUE(text.contains("Oslo-2"));
        }
    }
    // An unknown extension and a folder that does not exist both raise ReportError rather than
    // writing nothing silently.
    EXPECT_THROW(ExportByExtension(rep, dir.filePath(QStringLiteral("r.doc"))), ReportError);
    EXPECT_THROW(ExportByExtension(rep, QStringLiteral("/no/such/folder/r.pdf")), ReportError);
    // the PDF carries its text
    QProcess p;
    // pdftotext must be installed. Given "-" as the output, it prints the text it finds in the PDF
    // to standard output.
    p.start(QStringLiteral("pdftotext"), { dir.filePath(QStringLiteral("r.pdf")), QStringLiteral("-") });
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_TRUE(p.readAllStandardOutput().contains("Grand total: 126"));
}
