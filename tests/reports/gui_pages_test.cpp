// What a printed page must get right whatever the desktop: template numbers read and written in
// one form under a decimal-comma locale, errors that name the file, band and object, texts kept
// inside their boxes at every resolution, and an empty data set that still gives a report.
#include "reports/engine/reportdata.h"
#include "reports/engine/reportexport.h"
#include "reports/engine/reportrenderer.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

namespace {

// The C library's numbers with a decimal comma ("ru_RU.UTF-8") while the object lives, as a
// desktop session in that language has them; the locale is compiled into a temporary folder
// when the system has not installed it.
class CommaLocale {
public:
    CommaLocale()
    {
        m_saved = QByteArray(std::setlocale(LC_ALL, nullptr));
        m_savedPath = qgetenv("LOCPATH");
        if (std::setlocale(LC_ALL, "ru_RU.UTF-8"))
            return;
        QProcess def;
        def.start(QStringLiteral("localedef"),
            { QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                m_dir.filePath(QStringLiteral("ru_RU.UTF-8")) });
        def.waitForFinished(-1);
        qputenv("LOCPATH", m_dir.path().toLocal8Bit());
        std::setlocale(LC_ALL, "ru_RU.UTF-8");
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, m_saved.constData());
        if (m_savedPath.isEmpty())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", m_savedPath);
    }
    // The C library formats 5.5 as "5,5".
    static QByteArray formatted(double v)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return QByteArray(buf);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved, m_savedPath;
};

const QString SmallTemplate = QStringLiteral(R"(<report kind="frf" title="Small">
  <page width="210" height="%1" left="10" top="10" right="10" bottom="10"/>
  <band type="MasterData" name="Rows" height="%2" dataset="T"><text name="Name" width="%3" height="5">[NAME]</text></band>
</report>)");

void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// The pixels of a page drawn on white at the given resolution that are not white.
std::vector<QPoint> inkOf(const RenderedReport& rep, int page, double dpi, QImage* out = nullptr)
{
    const double pxPerMm = dpi / 25.4;
    QImage img(int(rep.paperWidth * pxPerMm) + 1, int(rep.paperHeight * pxPerMm) + 1, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        PaintPage(p, rep.pages[size_t(page)], pxPerMm);
    }
    std::vector<QPoint> ink;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(line[x]) < 250)
                ink.emplace_back(x, y);
    }
    if (out)
        *out = img;
    return ink;
}

} // namespace

TEST(ReportTemplateLocale, NumbersSurviveADecimalCommaDesktop)
{
    CommaLocale ru;
    ASSERT_EQ(CommaLocale::formatted(5.5), QByteArray("5,5")) << "the comma locale is not in effect";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Small.frf"));

    // written under the comma locale: one locale-independent form, read back to the same values
    ReportTemplate t = ReportTemplate::fromXml(SmallTemplate.arg(QStringLiteral("297"), QStringLiteral("6"), QStringLiteral("40")));
    t.bands[0].height = 5.5;
    t.marginLeft = 12.25;
    t.bands[0].objects[0].fontSize = 8.5;
    t.bands[0].objects[0].frameWidth = 0.3;
    t.save(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    EXPECT_TRUE(written.contains("height=\"5.5\"")) << written.constData();
    EXPECT_TRUE(written.contains("left=\"12.25\"")) << written.constData();
    EXPECT_FALSE(written.contains(",5\"")) << written.constData();
    const ReportTemplate back = ReportTemplate::load(path);
    EXPECT_DOUBLE_EQ(back.bands[0].height, 5.5);
    EXPECT_DOUBLE_EQ(back.marginLeft, 12.25);
    EXPECT_DOUBLE_EQ(back.bands[0].objects[0].fontSize, 8.5);

    // a template already saved with commas is read too; what is no number names file and attribute
    struct Case {
        const char* height;
        double want; // < 0: an error
    } cases[] = { { "5,5", 5.5 }, { "7.25", 7.25 }, { "12", 12 }, { " 6,75 ", 6.75 }, { "5,5,5", -1 }, { "abc", -1 }, { "", -1 } };
    for (const Case& c : cases) {
        writeFile(path, SmallTemplate.arg(QStringLiteral("297"), QString::fromLatin1(c.height), QStringLiteral("40")));
        if (c.want >= 0) {
            EXPECT_DOUBLE_EQ(ReportTemplate::load(path).bands[0].height, c.want) << c.height;
            continue;
        }
        try {
            ReportTemplate::load(path);
            ADD_FAILURE() << "read as a number: " << c.height;
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Small.frf"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("height"))) << e.message().toStdString();
        }
    }
}

TEST(ReportTemplateErrors, NameTheFileTheBandAndTheObject)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Broken.frf"));
    TableDataSet rows(QStringLiteral("T"), { QStringLiteral("NAME") });
    rows.addRow({ QStringLiteral("Ivan") });
    struct Case {
        const char* body; // the master band's objects
        bool atLoad;      // fails when the file is read, else when the report is laid out
        QStringList named;
    } cases[] = {
        { R"(<text name="Name" width="oops" height="5">[NAME]</text>)", true, { "Broken.frf", "width" } },
        { R"(<text name="Total" width="40" height="5">[SUM(]</text>)", false, { "Broken.frf", "Rows", "Total" } },
        { R"(<text name="Who" width="40" height="5">[NO_SUCH_NAME]</text>)", false, { "Broken.frf", "Rows", "Who", "NO_SUCH_NAME" } },
        { R"(<text width="40" height="5">[NAME]</text><text width="40" height="5">[NAME +]</text>)", false, { "Broken.frf", "Rows", "2" } },
        { R"(<blob width="40" height="5"/>)", true, { "Broken.frf", "blob" } },
    };
    for (const Case& c : cases) {
        writeFile(path, QStringLiteral(R"(<report kind="frf"><page width="210" height="297"/><band type="MasterData" name="Rows" height="6" dataset="T">%1</band></report>)")
                            .arg(QString::fromUtf8(c.body)));
        QString message;
        try {
            ReportTemplate t = ReportTemplate::load(path);
            EXPECT_FALSE(c.atLoad) << c.body;
            ReportRenderer r(t);
            r.setData(&rows);
            r.render();
        } catch (const ReportError& e) {
            message = e.message();
        }
        ASSERT_FALSE(message.isEmpty()) << "no error for " << c.body;
        for (const QString& n : c.named)
            EXPECT_TRUE(message.contains(n)) << message.toStdString() << " lacks " << n.toStdString();
    }
}

TEST(ReportTemplateText, BlankTextsSurviveSaveAndLoad)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Blank.frf"));
    ReportTemplate t = ReportTemplate::fromXml(SmallTemplate.arg(QStringLiteral("297"), QStringLiteral("6"), QStringLiteral("40")));
    for (const QString& text : { QStringLiteral(" "), QStringLiteral("   "), QStringLiteral("\t"), QStringLiteral(" [NAME] ") }) {
        t.bands[0].objects[0].text = text;
        t.save(path);
        EXPECT_EQ(ReportTemplate::load(path).bands[0].objects[0].text, text) << text.toStdString();
    }
}

// Cells of a fixed 5 mm row and a stretching cell: painted at screen, print and proof
// resolutions, no glyph leaves its box, and a text too long for its row ends in an ellipsis.
TEST(ReportPageText, GlyphsStayInsideTheirBoxes)
{
    const QString address = QStringLiteral("Bolshaya Serpukhovskaya st., h. 148, flt. 3, flat. (office) 1207, entry 4, "
                                           "floor 12, code 1207K, ask the guard at the barrier");
    ReportTemplate t = ReportTemplate::fromXml(QStringLiteral(R"(<report kind="frf">
  <page width="210" height="297"/>
  <band type="ReportTitle" height="5">
    <text name="Long" left="80" width="40" height="5" stretch="1">[LONG_ADDRESS]</text>
  </band>
  <band type="MasterData" height="5" dataset="T">
    <text name="Addr" left="0" width="45" height="5">[ADDR]</text>
    <text name="Phone" left="50" width="22" height="5" wrap="0">[PHONE]</text>
  </band>
</report>)"));
    TableDataSet rows(QStringLiteral("T"), { QStringLiteral("ADDR"), QStringLiteral("PHONE") });
    rows.addRow({ address, QStringLiteral("+7 (495) 123-45-67, +7 (916) 765-43-21") });
    rows.addRow({ QStringLiteral("Arbat st., h. 1"), QStringLiteral("+7 495 1") });
    ReportRenderer r(t);
    r.setData(&rows);
    r.setVariables([&address](const QString& name, QVariant& v) {
        v = address;
        return name == QLatin1String("LONG_ADDRESS");
    });
    const RenderedReport rep = r.render();
    ASSERT_EQ(rep.pages.size(), 1u);

    // items: the title's stretching cell, then address and phone of each row
    const std::vector<PageItem>& items = rep.pages[0].items;
    ASSERT_EQ(items.size(), 5u);
    // the fixed cells keep their 5 mm; the long text is cut and says so
    EXPECT_DOUBLE_EQ(items[1].rect.height(), 5.0);
    const QStringList cut = ReportRenderer::paintedLines(items[1]);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut.last().endsWith(QChar(0x2026))) << cut.join(QLatin1Char('|')).toStdString();
    const QStringList phone = ReportRenderer::paintedLines(items[2]);
    ASSERT_EQ(phone.size(), 1);
    EXPECT_TRUE(phone[0].endsWith(QChar(0x2026))) << phone[0].toStdString();
    // short texts are painted whole; the stretching cell shows every word of the address
    EXPECT_EQ(ReportRenderer::paintedLines(items[3]), QStringList { QStringLiteral("Arbat st., h. 1") });
    EXPECT_EQ(ReportRenderer::paintedLines(items[4]), QStringList { QStringLiteral("+7 495 1") });
    EXPECT_EQ(ReportRenderer::paintedLines(items[0]).join(QLatin1Char(' ')).simplified(), address);
    EXPECT_GT(items[0].rect.height(), 10.0);

    for (double dpi : { 72.0, 96.0, 150.0, 300.0, 600.0 }) {
        QImage img;
        const std::vector<QPoint> ink = inkOf(rep, 0, dpi, &img);
        ASSERT_FALSE(ink.empty()) << dpi;
        const double s = dpi / 25.4;
        int outside = 0;
        for (const QPoint& p : ink) {
            bool inside = false;
            for (const PageItem& it : items) {
                const QRectF box(it.rect.left() * s - 1, it.rect.top() * s - 1, it.rect.width() * s + 2, it.rect.height() * s + 2);
                inside = inside || box.contains(QPointF(p) + QPointF(0.5, 0.5));
            }
            outside += inside ? 0 : 1;
        }
        EXPECT_EQ(outside, 0) << "pixels outside their boxes at " << dpi << " dpi";
        // and every box of the first row has ink: nothing was lost
        for (size_t i = 0; i < items.size(); ++i) {
            const QRectF box(items[i].rect.left() * s, items[i].rect.top() * s, items[i].rect.width() * s, items[i].rect.height() * s);
            const bool inked = std::any_of(ink.begin(), ink.end(), [&box](const QPoint& p) { return box.contains(QPointF(p)); });
            EXPECT_TRUE(inked) << "box " << i << " at " << dpi << " dpi";
        }
    }
}

// A report over no rows: names the host answers for its rows (left unset without a row) print
// empty, and the summary can say that the period holds nothing; a name nobody knows still fails.
TEST(ReportEmptyData, HostNamesWithoutARowPrintEmpty)
{
    ReportTemplate t = ReportTemplate::fromXml(QStringLiteral(R"(<report kind="frf">
  <page width="210" height="297"/>
  <band type="ReportTitle" height="6"><text width="190" height="6">Forwarder: [EXP_NAMEBYID]</text></band>
  <band type="MasterData" height="5" dataset="T"><text width="40" height="5">[NAME]</text></band>
  <band type="Summary" height="6"><text width="190" height="6">[IF(COUNT() = 0, 'No orders in the period', 'Orders')]</text></band>
</report>)"));
    TableDataSet rows(QStringLiteral("T"), { QStringLiteral("NAME") });
    ReportRenderer r(t);
    r.setData(&rows);
    r.setVariables([&rows](const QString& name, QVariant& v) {
        if (name.compare(QLatin1String("EXP_NAMEBYID"), Qt::CaseInsensitive) != 0 || rows.currentRow() < 0)
            return false;
        v = QStringLiteral("Pavel Orlov");
        return true;
    });
    r.setHostNames([](const QString& name) { return name.compare(QLatin1String("EXP_NAMEBYID"), Qt::CaseInsensitive) == 0; });
    const RenderedReport rep = r.render();
    ASSERT_EQ(rep.pages.size(), 1u);
    EXPECT_EQ(rep.pageTexts(0), (QStringList { QStringLiteral("Forwarder: "), QStringLiteral("No orders in the period") }));

    r.setHostNames({});
    EXPECT_THROW(r.render(), ReportError);
}

namespace {

RenderedReport groupedRows(int perGroup, double pageHeight, double rowHeight)
{
    ReportTemplate t = ReportTemplate::fromXml(QStringLiteral(R"(<report kind="frf">
  <page width="210" height="%1" left="10" top="10" right="10" bottom="10"/>
  <band type="PageHeader" height="7"><text width="190" height="7">Name and sum</text></band>
  <band type="GroupHeader" name="ByCity" height="6" condition="[CITY]"><text width="190" height="6">City: [CITY]</text></band>
  <band type="MasterData" height="%2" dataset="T"><text width="100" height="%2">[NAME]</text><text left="100" width="50" height="%2" align="right">[SUM]</text></band>
  <band type="GroupFooter" group="ByCity" height="8"><text width="190" height="8">Total [CITY]: [SUM(SUM)]</text></band>
  <band type="Summary" height="8"><text width="190" height="8">Grand total: [SUM(SUM)]</text></band>
  <band type="PageFooter" height="6"><text width="190" height="6" align="right">Page [PAGE#]</text></band>
</report>)").arg(pageHeight).arg(rowHeight));
    TableDataSet rows(QStringLiteral("T"), { QStringLiteral("CITY"), QStringLiteral("NAME"), QStringLiteral("SUM") });
    for (const char* city : { "Oslo", "Rome", "Kiev" })
        for (int i = 1; i <= perGroup; ++i)
            rows.addRow({ QString::fromLatin1(city), QStringLiteral("%1-%2").arg(QString::fromLatin1(city)).arg(i), i });
    ReportRenderer r(t);
    r.setData(&rows);
    return r.render();
}

} // namespace

// Wherever a group ends on a page, its footer is printed on the page of its last row, and so is
// the report's summary.
TEST(ReportPageBreaks, AGroupFooterNeverStartsAPage)
{
    int pagesSeen = 0;
    for (int perGroup = 1; perGroup <= 30; ++perGroup) {
        const RenderedReport rep = groupedRows(perGroup, 120, 6);
        pagesSeen += int(rep.pages.size());
        for (int p = 1; p < int(rep.pages.size()); ++p) {
            const QStringList texts = rep.pageTexts(p);
            ASSERT_GE(texts.size(), 2);
            EXPECT_FALSE(texts[1].startsWith(QStringLiteral("Total"))) << perGroup << " rows a group, page " << p + 1;
            EXPECT_FALSE(texts[1].startsWith(QStringLiteral("Grand"))) << perGroup << " rows a group, page " << p + 1;
        }
        // and every row and footer is printed once
        int footers = 0, rowsPrinted = 0;
        for (int p = 0; p < int(rep.pages.size()); ++p)
            for (const QString& t : rep.pageTexts(p)) {
                footers += t.startsWith(QStringLiteral("Total")) ? 1 : 0;
                rowsPrinted += t.contains(QLatin1Char('-')) ? 1 : 0;
            }
        EXPECT_EQ(footers, 3);
        EXPECT_EQ(rowsPrinted, 3 * perGroup);
    }
    EXPECT_GT(pagesSeen, 60); // the sizes ran over many page ends
}

// The text export: one line per printed row, a blank line only where the page leaves a gap.
TEST(ReportTextExport, OneLinePerRowWithoutStrayBlankLines)
{
    for (double rowHeight : { 4.0, 5.0, 6.0, 7.5 }) {
        const RenderedReport rep = groupedRows(12, 297, rowHeight);
        const QString text = ReportAsText(rep);
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString& l : lines)
            l = l.trimmed();
        const int first = int(lines.indexOf(QStringLiteral("City: Oslo")));
        ASSERT_GE(first, 0) << rowHeight << "\n" << text.toStdString();
        for (int i = 1; i <= 12; ++i) {
            const QString& line = lines.value(first + i);
            EXPECT_TRUE(line.startsWith(QStringLiteral("Oslo-%1 ").arg(i))) << rowHeight << " mm rows, line " << i << ": " << line.toStdString();
            EXPECT_TRUE(line.endsWith(QString::number(i))) << line.toStdString();
        }
        EXPECT_TRUE(lines.value(first + 13).startsWith(QStringLiteral("Total Oslo: 78"))) << rowHeight << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("\n\n\n")));
    }
}

// The OpenDocument names are refused with what to use instead, and nothing is written.
TEST(ReportExportFormats, OpenDocumentNamesSayWhatToUse)
{
    const RenderedReport rep = groupedRows(2, 297, 5);
    QTemporaryDir dir;
    for (const char* name : { "r.ods", "r.ODT" }) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        try {
            ExportByExtension(rep, path);
            ADD_FAILURE() << name << " was accepted";
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral(".xlsx"))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(path)) << name;
    }
}
