// The preview's fixed export files under "Reports" of the current folder (HTML, framed text,
// XML workbook; the HTML one asks before overwriting; a folder that cannot be made is reported)
// and the preview showing the first page while the rest of the report is still laid out.
#include "core/scriptedui.h"
#include "reports/engine/reportdata.h"
#include "reports/engine/reportexport.h"
#include "reports/engine/reportpreview.h"
#include "reports/reportfiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Returns "<missing>" instead of an empty string when the file cannot be opened, so a failed
// `contains` check prints a telling value.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

// Two framed cells of one row on one page, and a second page with a plain text.
RenderedReport framedRow()
{
    // The two framed cells touch at x = 30 mm, so the framed text has to draw one shared border
    // with a middle junction between them; the bold text on page 2 has no frame and must come out
    // as a bare line.
    RenderedReport r;
    r.title = QStringLiteral("Cells");
    r.pages.resize(2);
    PageItem a;
    a.rect = QRectF(10, 10, 20, 5);
    a.text = QStringLiteral("Ab");
    a.frame = FrameLeft | FrameTop | FrameRight | FrameBottom;
    // The copy keeps the first cell's full frame and height; only the position, text and alignment
    // change.
    PageItem b = a;
    b.rect = QRectF(30, 10, 20, 5);
    b.text = QStringLiteral("12");
    // Right alignment is why "12" is expected against the right border in the framed text.
    b.align = Qt::AlignRight | Qt::AlignVCenter;
    r.pages[0].items = { a, b };
    PageItem c;
    c.rect = QRectF(0, 20, 40, 5);
    c.text = QStringLiteral("Total 1 234.50");
    c.bold = true;
    r.pages[1].items = { c };
    return r;
}

// A report of many pages: one 20 mm row per band, "Page N of TOTAL" in the footer.
ReportTemplate longTemplate()
{
    // 60 mm of page less 5 mm margins on each side leaves 50 mm, so at most two 20 mm rows fit a
    // page, and the footer prints the final page count on every page.
    return ReportTemplate::fromXml(QStringLiteral(R"(<report title="Long">
  <page width="100" height="60" left="5" top="5" right="5" bottom="5"/>
  <band type="MasterData" height="20"><text width="90" height="20">Row [N]</text></band>
  <band type="PageFooter" height="5"><text width="90" height="5">Page [PAGE#] of [TOTALPAGES]</text></band>
</report>)"));
}

// One column "N" holding 1..n in order; n = 0 gives a data set with no rows.
TableDataSet longRows(int n)
{
    TableDataSet rows(QStringLiteral("T"), { QStringLiteral("N") });
    for (int i = 1; i <= n; ++i)
        rows.addRow({ i });
    return rows;
}

// Switches the process's current folder for a scope and restores it in the destructor, so an
// ASSERT that returns early still leaves the old folder in place.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString& path)
        : m_old(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~CurrentFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

} // namespace

// Pages are separated by form feeds, and the expected text places the box after five spaces for
// the 10 mm left edge of the first cell.
TEST(ReportFiles, FramedTextDrawsTheFramesWithBoxCharacters)
{
    const QString text = ReportAsFramedText(framedRow());
    // Exactly two parts means there is no form feed after the last page.
    const QStringList pages = text.split(QLatin1Char('\f'));
    ASSERT_EQ(pages.size(), 2) << "pages are split by form feeds";
    EXPECT_EQ(pages[0], QStringLiteral("     ┌─────────┬─────────┐\n"
                                       "     │Ab       │      12 │\n"
                                       "     └─────────┴─────────┘\n"));
    EXPECT_EQ(pages[1], QStringLiteral("Total 1 234.50\n"));
}

// The folder is passed in, so the current folder plays no part here; the "Reports" subfolder does
// not exist beforehand in a fresh temporary folder.
TEST(ReportFiles, WrittenUnderReportsOfTheGivenFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const RenderedReport report = framedRow();
    const struct {
        ReportFile kind;
        const char* name;
    } cases[] = { { ReportFile::Html, "COrderRep.html" }, { ReportFile::Text, "COrderRep.txt" }, { ReportFile::Xml, "COrderRep.xml" } };
    for (const auto& c : cases) {
        // Each kind has one fixed file name, and the returned path must match what
        // `ReportFilePath` predicts for the same folder.
        const QString path = WriteReportFile(report, c.kind, dir.path());
        EXPECT_EQ(path, dir.filePath(QStringLiteral("Reports/") + QLatin1String(c.name)));
        EXPECT_EQ(path, ReportFilePath(c.kind, dir.path()));
        EXPECT_TRUE(readAll(path).contains(QStringLiteral("Ab"))) << c.name;
    }
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("Reports/COrderRep.html"))).contains(QStringLiteral("width:210mm")))
        << "fixed-width pages";
    // the workbook is well-formed XML whose number cells are numbers
    QXmlStreamReader xml(readAll(dir.filePath(QStringLiteral("Reports/COrderRep.xml"))));
    QStringList numbers, strings;
    QString type;
    // `readElementText` advances the reader to the element's end, so the loop goes on with the
    // next sibling.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Data")) {
            type = xml.attributes().value(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"), QStringLiteral("Type")).toString();
            (type == QLatin1String("Number") ? numbers : strings) << xml.readElementText();
        }
    }
    // Checked after the loop because a parse error also makes `atEnd()` true and would otherwise
    // pass as a short document.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(numbers, QStringList { QStringLiteral("12") });
    // "Total 1 234.50" is expected as a string cell, not a number, despite its digits.
    EXPECT_EQ(strings, (QStringList { QStringLiteral("Ab"), QStringLiteral("Total 1 234.50") }));
}

TEST(ReportFiles, PreviewExportsAskBeforeOverwritingAndReportFailures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The preview's exports write under "Reports" of the current folder, so the test moves into a
    // temporary folder first.
    CurrentFolder here(dir.path());
    // Records every dialog the exports would show and answers confirmations as scripted.
    ScriptedUi ui;
    TReportPreview preview(framedRow());
    AddReportFileExports(preview, ui);
    // An ASSERT inside the lambda only leaves the lambda: a missing action is reported and not
    // triggered, and the test carries on.
    auto trigger = [&](const char* name) {
        QAction* a = preview.findChild<QAction*>(QLatin1String(name));
        ASSERT_TRUE(a) << name;
        a->trigger();
    };
    const QString html = dir.filePath(QStringLiteral("Reports/COrderRep.html"));
    // The buttons say what they do; their tooltips name the file they write.
    const struct {
        const char* name;
        const char* caption;
        const char* file;
    } buttons[] = { { "HtmlFileA", "Save as web page", "Reports/COrderRep.html" },
        { "TextFileA", "Save as text", "Reports/COrderRep.txt" },
        { "XmlFileA", "Save as spreadsheet", "Reports/COrderRep.xml" } };
    for (const auto& b : buttons) {
        QAction* a = preview.findChild<QAction*>(QLatin1String(b.name));
        ASSERT_TRUE(a) << b.name;
        EXPECT_EQ(a->text(), QString::fromLatin1(b.caption));
        // The tooltip names the full native path under the current folder, which is `dir` here.
        EXPECT_EQ(a->toolTip(), QStringLiteral("Writes ") + QDir::toNativeSeparators(dir.filePath(QLatin1String(b.file))));
    }
    // The file does not exist yet, so it is written without any confirmation being recorded.
    trigger("HtmlFileA");
    ASSERT_TRUE(QFile::exists(html));
    EXPECT_TRUE(ui.shown.isEmpty()) << "no question for a new file";

    // Replaced by a file with the content "old" so that an overwrite can be told from a kept file.
    QFile::remove(html);
    {
        QFile f(html);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The next confirmation shown is answered No.
    ui.answerConfirm(false);
    trigger("HtmlFileA");
    EXPECT_EQ(readAll(html), QStringLiteral("old")) << "No keeps the file";
    // Exactly one question so far: the first write asked nothing and this refused one asked once.
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown[0].kind, QStringLiteral("confirm"));
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("COrderRep.html")));
    // With Yes the existing file is overwritten with the report.
    ui.answerConfirm(true);
    trigger("HtmlFileA");
    EXPECT_TRUE(readAll(html).contains(QStringLiteral("Ab")));

    trigger("TextFileA");
    trigger("XmlFileA");
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("Reports/COrderRep.txt"))).contains(QStringLiteral("│Ab")));
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("Reports/COrderRep.xml"))).contains(QStringLiteral("<Workbook")));
    // No error was reported by any of the writes up to here.
    EXPECT_TRUE(ui.errors().isEmpty());

    // "Reports" is a file here: the folder cannot be made, the failure is shown
    QTemporaryDir other;
    // Declared after `other`, so it is destroyed first and leaves the folder before that folder is
    // removed; then `here` restores the original folder.
    CurrentFolder there(other.path());
    {
        // An empty file named "Reports" stands where the export wants to create its folder.
        QFile f(other.filePath(QStringLiteral("Reports")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The text export cannot create its folder, and the failure must reach the UI as one error
    // mentioning "Reports".
    trigger("TextFileA");
    ASSERT_EQ(ui.errors().size(), 1);
    EXPECT_TRUE(ui.errors()[0].contains(QStringLiteral("Reports"))) << ui.errors()[0].toStdString();
}

TEST(ReportPreviewLayout, ShowsTheFirstPageWhileThePagesRemain)
{
    // long enough for several layout steps on a fast machine
    const TableDataSet rows = longRows(100000);
    // A full synchronous render gives the final page count to compare the stepwise layout against;
    // at most two rows a page gives at least 50 000 pages for 100 000 rows.
    ReportRenderer renderer(longTemplate());
    renderer.setData(&rows);
    const int total = int(renderer.render().pages.size());
    ASSERT_GT(total, 1000);

    // Built from `start()`, the preview lays pages out in steps and emits `pagesLaidOut(pages,
    // finished)` after each.
    TReportPreview preview(renderer.start());
    const QLabel* label = preview.findChild<QLabel*>(QStringLiteral("PageL"));
    const QLabel* image = preview.findChild<QLabel*>(QStringLiteral("PageImage"));
    ASSERT_TRUE(label && image);
    std::vector<int> counts;
    QString firstLabel;
    // `firstFinished` starts true so that a preview that never signals fails the check below.
    bool firstFinished = true, firstImage = false;
    QStringList firstTexts;
    // Only the first signal captures the label and image, to see what is shown before the layout
    // ends.
    QObject::connect(&preview, &TReportPreview::pagesLaidOut, [&](int pages, bool finished) {
        if (counts.empty()) {
            firstFinished = finished;
            firstLabel = label->text();
            // A non-null pixmap wider than 100 px stands for a painted first page.
            firstImage = !image->pixmap().isNull() && image->width() > 100;
            const QString shots = qEnvironmentVariable("DSP_SCREENSHOT_DIR");
            if (!shots.isEmpty())
                preview.grab().save(shots + QStringLiteral("/preview-first-page-while-laying-out.png"));
        }
        counts.push_back(pages);
    });
    preview.show();
    // Pumps the event loop in which the layout steps run, for up to 3000 × 20 ms = 60 s.
    for (int i = 0; i < 3000 && !preview.layoutFinished(); ++i)
        QTest::qWait(20);
    ASSERT_TRUE(preview.layoutFinished());
    ASSERT_GE(counts.size(), 3u);
    EXPECT_FALSE(firstFinished) << "the first page is shown before the layout ends";
    EXPECT_GE(counts.front(), 1);
    EXPECT_LT(counts.front(), total);
    // While pages remain, the label shows the pages laid out so far followed by "...".
    EXPECT_EQ(firstLabel, QStringLiteral("1 / %1 ...").arg(counts.front()));
    EXPECT_TRUE(firstImage);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << "the page count only grows";
    EXPECT_EQ(counts.back(), total);
    EXPECT_EQ(preview.pageCount(), total);
    EXPECT_EQ(label->text(), QStringLiteral("1 / %1").arg(total));
    // The footer of page 1 carries the final total, so page totals are filled in only after the
    // whole layout.
    EXPECT_TRUE(preview.report().pageTexts(0).contains(QStringLiteral("Page 1 of %1").arg(total)));

    // closed in the middle of the layout: the rest is not laid out, nothing breaks
    int steps = 0;
    {
        TReportPreview early(renderer.start());
        // closed right after its first step, as a dispatcher closing it at the first page
        QObject::connect(&early, &TReportPreview::pagesLaidOut, [&](int, bool) {
            // Rejected on the first step only; later signals only count.
            if (++steps == 1)
                early.reject();
        });
        early.show();
        // Waits at most 200 × 5 ms = 1 s for the first step.
        for (int i = 0; i < 200 && steps == 0; ++i)
            QTest::qWait(5);
        const int stepsAtClose = steps;
        // Another 100 ms without a step shows that rejecting the preview stopped its layout.
        QTest::qWait(100);
        EXPECT_EQ(steps, stepsAtClose) << "no layout after closing";
        EXPECT_FALSE(early.layoutFinished());
        // printing or exporting first completes the layout
        early.completeLayout();
        EXPECT_EQ(early.pageCount(), total);
    }
    EXPECT_GE(steps, 1);
}
