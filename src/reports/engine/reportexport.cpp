/*
 * Turns a rendered report, whose pages hold items placed in millimetres, into output files,
 * printouts and images. PDF, printing and page images all go through PaintPage with a
 * pixels-per-millimetre scale taken from the device resolution, while HTML places each item as an
 * absolutely positioned box. Plain text snaps texts to a 2 mm column grid, framed text also draws
 * the frames as box-drawing characters on a row grid, and both spreadsheet formats are written
 * from one shared cell layout built by sheetOf. textItems gives the text-based exports and the
 * sheet layout the same reading order, ExportByExtension picks a writer from the file suffix, and
 * every failure is thrown as a ReportError.
 */
#include "reports/engine/reportexport.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextStream>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// Dividing a resolution in dots per inch by this gives device pixels per millimetre, the scale
// PaintPage expects.
constexpr double MmPerInch = 25.4;

QPageLayout layoutOf(const RenderedReport& r)
{
    // In landscape the page size is built from the paper height as width and the paper width as
    // height, together with the Landscape orientation; the zero margins let item millimetres start
    // at the paper edge.
    const double w = r.landscape ? r.paperHeight : r.paperWidth;
    const double h = r.landscape ? r.paperWidth : r.paperHeight;
    return QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Millimeter), r.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Paints pages from..to inclusive onto one device; a negative or too large `to` means the last
// page, so with 5 pages and to = -1 pages 0 to 4 are painted.
void paintAll(const RenderedReport& report, QPagedPaintDevice& device, int from, int to)
{
    QPainter p;
    if (!p.begin(&device))
        throw ReportError(QStringLiteral("Cannot start painting the report"));
    // The scale comes from the device's logical resolution, e.g. 600 dpi gives about 23.6 pixels
    // per millimetre.
    const double s = device.logicalDpiX() / MmPerInch;
    if (to < 0 || to >= int(report.pages.size())) to = int(report.pages.size()) - 1;
    for (int i = from; i <= to; ++i) {
        // The device already stands on a page when painting begins, so a new page is started only
        // before the second page and each later one.
        if (i > from) device.newPage();
        PaintPage(p, report.pages[size_t(i)], s);
    }
    p.end();
}

// Escapes the text for HTML and turns line breaks into <br>, so a text of several lines keeps them
// inside its box.
QString html(QString s)
{
    return s.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// Writes all bytes at once and truncates any older content; a failed open or a short write throws
// with the file's error text.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ReportError(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
    if (f.write(bytes) != bytes.size())
        throw ReportError(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
}

// The non-blank texts of a page in reading order, as pointers into page.items that stay valid only
// while the page does.
std::vector<const PageItem*> textItems(const RenderedPage& page)
{
    std::vector<const PageItem*> items;
    for (const PageItem& it : page.items)
        if (it.kind == PageItem::Kind::Text && !it.text.trimmed().isEmpty())
            items.push_back(&it);
    std::stable_sort(items.begin(), items.end(), [](const PageItem* a, const PageItem* b) {
        // Tops less than 0.5 mm apart count as one line and are ordered by left edge; stable_sort
        // keeps page order among ties.
        if (std::abs(a->rect.top() - b->rect.top()) > 0.5) return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    return items;
}

} // namespace

void WritePdf(const RenderedReport& report, const QString& path)
{
    {
        // Opening and truncating the path first makes an unwritable path fail with a ReportError
        // and its reason; the scope closes the file again before QPdfWriter opens it.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ReportError(QStringLiteral("Cannot write %1: %2").arg(path, probe.errorString()));
    }
    QPdfWriter w(path);
    // 600 dpi is the logical resolution paintAll reads back to scale the millimetres.
    w.setResolution(600);
    w.setTitle(report.title);
    w.setCreator(QStringLiteral("Dispatcher"));
    w.setPageLayout(layoutOf(report));
    paintAll(report, w, 0, -1);
}

void PrintReport(const RenderedReport& report, QPrinter& printer, int fromPage, int toPage)
{
    // Full-page mode puts painter coordinates at the paper edge instead of the printable area,
    // matching the zero margins of layoutOf; page numbers are zero-based.
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(report));
    paintAll(report, printer, fromPage, toPage);
}

void WriteHtml(const RenderedReport& report, const QString& path)
{
    QString out;
    QTextStream s(&out);
    s << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << html(report.title) << "</title>\n"
      << "<style>body{background:#888;margin:0}.page{position:relative;background:#fff;margin:8mm auto;"
         "overflow:hidden}.i{position:absolute;box-sizing:border-box;overflow:hidden;padding:0 0.5mm}</style>"
         "</head><body>\n";
    // Each page becomes a box of paper width by height in millimetres, and each item a box placed
    // inside it, with negative widths and heights clamped to zero.
    for (const RenderedPage& page : report.pages) {
        s << "<div class=\"page\" style=\"width:" << report.paperWidth << "mm;height:" << report.paperHeight << "mm\">\n";
        for (const PageItem& it : page.items) {
            QString style = QStringLiteral("left:%1mm;top:%2mm;width:%3mm;height:%4mm;")
                                .arg(it.rect.left(), 0, 'f', 2)
                                .arg(it.rect.top(), 0, 'f', 2)
                                .arg(std::max(0.0, it.rect.width()), 0, 'f', 2)
                                .arg(std::max(0.0, it.rect.height()), 0, 'f', 2);
            // One border spec, from the item's frame width and colour, serves for lines and for
            // every frame side.
            const QString border = QStringLiteral("%1mm solid %2").arg(it.frameWidth, 0, 'f', 2).arg(it.color.name());
            // A line is drawn as the top border of a zero-height box spanning the item's width.
            if (it.kind == PageItem::Kind::Line) {
                style += QStringLiteral("border-top:%1;height:0;").arg(border);
                s << "<div class=\"i\" style=\"" << style << "\"></div>\n";
                continue;
            }
            // Each frame flag adds only its own side, so a text framed left and bottom gets two
            // borders.
            if (it.frame & FrameLeft) style += QStringLiteral("border-left:") + border + QLatin1Char(';');
            if (it.frame & FrameTop) style += QStringLiteral("border-top:") + border + QLatin1Char(';');
            if (it.frame & FrameRight) style += QStringLiteral("border-right:") + border + QLatin1Char(';');
            if (it.frame & FrameBottom) style += QStringLiteral("border-bottom:") + border + QLatin1Char(';');
            if (it.fill.isValid()) style += QStringLiteral("background:%1;").arg(it.fill.name());
            // Right alignment wins over centring, and anything else is left-aligned; the font size
            // is written in points.
            if (it.kind == PageItem::Kind::Text) {
                style += QStringLiteral("font-family:'%1';font-size:%2pt;color:%3;text-align:%4;")
                             .arg(it.fontFamily)
                             .arg(it.fontSize)
                             .arg(it.color.name())
                             .arg(it.align & Qt::AlignRight ? QStringLiteral("right")
                                     : it.align & Qt::AlignHCenter ? QStringLiteral("center")
                                                                   : QStringLiteral("left"));
                if (it.bold) style += QStringLiteral("font-weight:bold;");
                if (it.italic) style += QStringLiteral("font-style:italic;");
                // Without word wrap the text stays on one line and the hidden overflow of class
                // "i" clips it at the box edge.
                if (!it.wordWrap) style += QStringLiteral("white-space:nowrap;");
                s << "<div class=\"i\" style=\"" << style << "\">" << html(it.text) << "</div>\n";
            } else {
                s << "<div class=\"i\" style=\"" << style << "\"></div>\n";
            }
        }
        s << "</div>\n";
    }
    s << "</body></html>\n";
    s.flush();
    // The page is built in memory and written in one go as UTF-8, the charset named in the head.
    writeFile(path, out.toUtf8());
}

// Pages are joined by form feeds; every line of a text becomes a piece at top + i × 4.2 mm and
// column round(left / 2 mm).
QString ReportAsText(const RenderedReport& report)
{
    constexpr double CharMm = 2.0; // one column of the grid
    constexpr double LineMm = 4.2; // one line of a text of several lines
    constexpr double SameLineMm = 1.5; // texts whose tops are this close share a line
    struct Piece {
        double top;
        int col;
        QString text;
    };
    QString out;
    for (size_t p = 0; p < report.pages.size(); ++p) {
        if (p > 0) out += QLatin1Char('\f');
        std::vector<Piece> pieces;
        for (const PageItem* it : textItems(report.pages[p])) {
            const QStringList parts = it->text.split(QLatin1Char('\n'));
            for (int i = 0; i < parts.size(); ++i) {
                const QString text = parts[i].trimmed();
                int col = int(std::lround(it->rect.left() / CharMm));
                const int width = int(it->rect.width() / CharMm);
                // Aligned texts shift by their free columns: left 20 mm and width 40 mm give
                // column 10 and width 20, so a right-aligned "123" lands at column 27.
                if (it->align & Qt::AlignRight) col += std::max(0, width - int(text.size()));
                else if (it->align & Qt::AlignHCenter) col += std::max(0, (width - int(text.size())) / 2);
                pieces.push_back({ it->rect.top() + i * LineMm, col, text });
            }
        }
        // Sorting by top alone keeps textItems' left-to-right order among pieces with equal tops.
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.top < b.top; });
        // lines: pieces whose tops lie close together, left to right; one blank line where the
        // page leaves a gap of more than a line and a half, never more
        double lineTop = 0, lastTop = 0;
        std::vector<const Piece*> line;
        bool first = true;
        // Pads with spaces up to each piece's column; a piece whose column is already passed is
        // set after one space, so overlapping texts push right instead of overwriting.
        auto flush = [&]() {
            std::stable_sort(line.begin(), line.end(), [](const Piece* a, const Piece* b) { return a->col < b->col; });
            QString text;
            for (const Piece* piece : line) {
                if (text.size() < piece->col) text += QString(piece->col - text.size(), QLatin1Char(' '));
                else if (!text.isEmpty()) text += QLatin1Char(' ');
                text += piece->text;
            }
            if (!first)
                out += lineTop - lastTop > 1.5 * LineMm + SameLineMm ? QStringLiteral("\n\n") : QStringLiteral("\n");
            out += text;
            first = false;
            lastTop = lineTop;
            line.clear();
        };
        for (const Piece& piece : pieces) {
            // A piece stays on the current line while its top is within 1.5 mm of the line's first
            // piece, not of the previous piece, so a line cannot drift down step by step.
            if (!line.empty() && piece.top - lineTop > SameLineMm)
                flush();
            if (line.empty())
                lineTop = piece.top;
            line.push_back(&piece);
        }
        if (!line.empty())
            flush();
        // Every page ends with a newline; a page without texts yields just that newline.
        out += QLatin1Char('\n');
    }
    return out;
}

namespace {

// One page as a character grid with frames drawn in box-drawing characters. Rows come from the
// distinct heights of the frame lines and of the text lines, in page order; columns are 2 mm.
class CharPage {
public:
    explicit CharPage(const RenderedPage& page)
    {
        constexpr double ColMm = 2.0;
        const auto col = [](double x) { return int(std::lround(x / ColMm)); };
        // Rounds to the nearest 0.5 mm so frames and texts at almost the same height share a row,
        // e.g. 10.26 becomes 10.5 and 10.24 becomes 10.0.
        const auto key = [](double y) { return std::lround(y * 2) / 2.0; }; // 0.5 mm
        struct HLine { double y; int c1, c2; };
        struct VLine { double y1, y2; int c; };
        std::vector<HLine> hs;
        std::vector<VLine> vs;
        struct TextLine { double y; int sub; int c1, c2; Qt::Alignment align; QString text; };
        std::vector<TextLine> texts;
        for (const PageItem& it : page.items) {
            const QRectF& r = it.rect;
            if (it.kind == PageItem::Kind::Line) {
                // A line under 0.5 mm high counts as horizontal and one under 0.5 mm wide as
                // vertical; any other line is left out of the grid.
                if (std::abs(r.height()) < 0.5) hs.push_back({ key(r.top()), col(r.left()), col(r.right()) });
                else if (std::abs(r.width()) < 0.5) vs.push_back({ key(r.top()), key(r.bottom()), col(r.left()) });
                continue;
            }
            if (it.frame & FrameTop) hs.push_back({ key(r.top()), col(r.left()), col(r.right()) });
            if (it.frame & FrameBottom) hs.push_back({ key(r.bottom()), col(r.left()), col(r.right()) });
            if (it.frame & FrameLeft) vs.push_back({ key(r.top()), key(r.bottom()), col(r.left()) });
            if (it.frame & FrameRight) vs.push_back({ key(r.top()), key(r.bottom()), col(r.right()) });
            if (it.kind == PageItem::Kind::Text && !it.text.trimmed().isEmpty()) {
                const QStringList parts = it.text.split(QLatin1Char('\n'));
                // Text inside a left or right frame side starts or ends one column in, keeping it
                // off the border column; c2 never falls below c1.
                const int c1 = col(r.left()) + ((it.frame & FrameLeft) ? 1 : 0);
                const int c2 = col(r.right()) - ((it.frame & FrameRight) ? 1 : 0);
                for (int i = 0; i < parts.size(); ++i)
                    texts.push_back({ key(r.top()), i, c1, std::max(c1, c2), it.align, parts[i].trimmed() });
            }
        }
        // rows: a frame line at y comes before the text lines starting at y
        std::set<std::pair<double, int>> keys; // (y, 0 frame / 1+i text line i)
        // The set orders keys by y and then by kind, so a frame row at y comes before the text
        // rows starting at y, and repeated keys collapse into one row.
        for (const HLine& h : hs) keys.insert({ h.y, 0 });
        for (const TextLine& t : texts) keys.insert({ t.y, 1 + t.sub });
        std::map<std::pair<double, int>, int> rowOf;
        // Rows are numbered in key order: emplace reads the map size before the new entry, giving
        // 0, 1, 2 and so on.
        for (const auto& k : keys) rowOf.emplace(k, int(rowOf.size()));
        const int rows = int(rowOf.size());
        // the first row at or after y, the last row at or before y
        const auto rowFrom = [&](double y) {
            auto it = rowOf.lower_bound({ y, 0 });
            return it == rowOf.end() ? rows - 1 : it->second;
        };
        const auto rowTo = [&](double y) {
            // Searching from (y, 0) excludes text rows starting exactly at y: for a vertical side
            // from 10 to 20 with rows (10,0), (10,1), (20,0), (20,1), rowFrom(10) is 0 and
            // rowTo(20) is 2.
            auto it = rowOf.upper_bound({ y, 0 });
            return it == rowOf.begin() ? 0 : std::prev(it)->second;
        };
        m_cells.assign(size_t(rows), {});
        m_edges.assign(size_t(rows), {});
        for (const HLine& h : hs) {
            const int r = rowOf.at({ h.y, 0 });
            // Every cell but the first gets Left and every cell but the last gets Right, so the
            // ends can turn into corners where vertical lines meet them.
            for (int c = std::min(h.c1, h.c2); c <= std::max(h.c1, h.c2); ++c)
                edge(r, c, (c > std::min(h.c1, h.c2) ? Left : 0) | (c < std::max(h.c1, h.c2) ? Right : 0));
        }
        for (const VLine& v : vs) {
            const int r1 = rowFrom(v.y1), r2 = rowTo(v.y2);
            for (int r = r1; r <= r2; ++r)
                edge(r, v.c, (r > r1 ? Up : 0) | (r < r2 ? Down : 0));
        }
        for (const TextLine& t : texts) {
            const int r = rowOf.at({ t.y, 1 + t.sub });
            const int width = t.c2 - t.c1;
            // A text is cut to its column width when that width is positive, then aligned the same
            // way as in ReportAsText.
            QString text = width > 0 ? t.text.left(width) : t.text;
            int c = t.c1;
            if (t.align & Qt::AlignRight) c += std::max(0, width - int(text.size()));
            else if (t.align & Qt::AlignHCenter) c += std::max(0, (width - int(text.size())) / 2);
            for (QChar ch : text) {
                QString& line = m_cells[size_t(r)];
                if (line.size() <= c) line += QString(c - line.size() + 1, QLatin1Char(' '));
                // A character never replaces a frame edge, but the column still advances; a later
                // text does overwrite the characters of an earlier one.
                if (edgeAt(r, c) == 0) line[c] = ch;
                ++c;
            }
        }
    }
    QString text() const
    {
        QString out;
        for (size_t r = 0; r < m_cells.size(); ++r) {
            QString line = m_cells[r];
            // Edges are drawn over the text rows, padding each row with spaces where needed;
            // trailing spaces are trimmed and each row ends with a newline.
            for (const auto& [c, e] : m_edges[r]) {
                if (line.size() <= c) line += QString(c - line.size() + 1, QLatin1Char(' '));
                line[c] = boxChar(e);
            }
            while (line.endsWith(QLatin1Char(' '))) line.chop(1);
            out += line + QLatin1Char('\n');
        }
        return out;
    }

private:
    // Bits naming the directions in which a line leaves a cell.
    enum { Up = 1, Down = 2, Left = 4, Right = 8 };
    void edge(int r, int c, int bits)
    {
        // Cells left of column 0 are dropped; a stored edge is never zero, because no bits become
        // a horizontal dash.
        if (c < 0) return;
        int& e = m_edges[size_t(r)][c];
        e |= bits ? bits : Left | Right; // a lone point of a line: a dash
    }
    int edgeAt(int r, int c) const
    {
        const auto& row = m_edges[size_t(r)];
        const auto it = row.find(c);
        return it == row.end() ? 0 : it->second;
    }
    static QChar boxChar(int e)
    {
        // Picks the box-drawing character for the set directions: a pure vertical piece, a pure
        // horizontal piece, a four-way crossing, the three-way joints, and last the corners.
        const bool u = e & Up, d = e & Down, l = e & Left, r = e & Right;
        if ((u || d) && !l && !r) return QChar(0x2502);
        if ((l || r) && !u && !d) return QChar(0x2500);
        if (u && d && l && r) return QChar(0x253C);
        if (u && d) return QChar(r ? 0x251C : 0x2524);
        if (l && r) return QChar(d ? 0x252C : 0x2534);
        if (d) return QChar(r ? 0x250C : 0x2510);
        return QChar(r ? 0x2514 : 0x2518);
    }
    // m_cells holds the text characters of each row; m_edges maps a row's columns to their
    // direction bits.
    std::vector<QString> m_cells;
    std::vector<std::map<int, int>> m_edges;
};

} // namespace

QString ReportAsFramedText(const RenderedReport& report)
{
    QString out;
    for (size_t p = 0; p < report.pages.size(); ++p) {
        // Pages are joined by form feeds, as in ReportAsText.
        if (p > 0) out += QLatin1Char('\f');
        out += CharPage(report.pages[p]).text();
    }
    return out;
}

void WriteFramedText(const RenderedReport& report, const QString& path)
{
    writeFile(path, ReportAsFramedText(report).toUtf8());
}

void WriteText(const RenderedReport& report, const QString& path)
{
    writeFile(path, ReportAsText(report).toUtf8());
}

namespace {

// The cells of a spreadsheet made from the pages: one row per line of text, one column per
// distinct left edge of the texts (2 mm apart at least), numbers as numbers.
struct SheetCell {
    // Row and column are zero-based; number only counts when isNumber is set.
    int row = 0, col = 0;
    QString text;
    bool isNumber = false;
    double number = 0;
    bool bold = false;
};

struct Sheet {
    std::vector<SheetCell> cells;
    std::vector<double> columnWidths; // in characters
};

Sheet sheetOf(const RenderedReport& report)
{
    // Column starts come from the rounded left edges of every text on every page; a left is kept
    // only 2 mm or more after the previous kept one, so lefts 10, 11, 12 and 30 give columns at
    // 10, 12 and 30.
    std::set<int> lefts;
    for (const RenderedPage& page : report.pages)
        for (const PageItem* it : textItems(page))
            lefts.insert(int(std::lround(it->rect.left())));
    std::vector<int> cols;
    for (int l : lefts)
        if (cols.empty() || l - cols.back() >= 2)
            cols.push_back(l);
    auto column = [&cols](double left) {
        const int l = int(std::lround(left));
        // A text goes to the last column starting at or below its left edge + 1 mm (left 11 joins
        // the column at 12); texts left of the first column go to column 0.
        auto it = std::upper_bound(cols.begin(), cols.end(), l + 1);
        return it == cols.begin() ? 0 : int(it - cols.begin()) - 1;
    };
    Sheet sheet;
    int row = 0;
    for (const RenderedPage& page : report.pages) {
        double lastTop = -1000;
        for (const PageItem* it : textItems(page)) {
            // A new row starts whenever the top moves by more than 0.5 mm from the previous text;
            // the first text of a page does not advance the row.
            if (std::abs(it->rect.top() - lastTop) > 0.5) {
                if (lastTop > -1000) ++row;
                lastTop = it->rect.top();
            }
            SheetCell c;
            c.row = row;
            c.col = column(it->rect.left());
            c.text = it->text.trimmed();
            QString digits = c.text;
            // Spaces are removed before parsing, so "1 234" becomes the number 1234; a blank text
            // is never a number.
            digits.remove(QLatin1Char(' '));
            c.number = digits.toDouble(&c.isNumber);
            c.isNumber = c.isNumber && !digits.isEmpty();
            c.bold = it->bold;
            sheet.cells.push_back(std::move(c));
        }
        // Two rows per page end leave one empty row between pages.
        row += 2;
    }
    for (size_t c = 0; c < cols.size(); ++c) {
        // A column is as wide as half the millimetres to the next column start, or to the paper
        // width for the last one, with at least 4 characters: starts at 10 and 40 give 15.
        const double next = c + 1 < cols.size() ? cols[c + 1] : report.paperWidth;
        sheet.columnWidths.push_back(std::max(4.0, (next - cols[c]) / 2.0));
    }
    return sheet;
}

// Escapes the text for XML and keeps line breaks as character references.
QString xmlText(const QString& s)
{
    QString out = s.toHtmlEscaped();
    out.replace(QLatin1Char('\n'), QStringLiteral("&#10;"));
    return out;
}

} // namespace

void WriteXlsx(const RenderedReport& report, const QString& path)
{
    const Sheet sheet = sheetOf(report);
    const QByteArray file = QFile::encodeName(path);
    // workbook_new gives null when the workbook cannot be created; the file itself is written by
    // workbook_close, whose error is reported with libxlsxwriter's message.
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb)
        throw ReportError(QStringLiteral("Cannot write %1").arg(path));
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    // One bold format, created once, is shared by every bold cell.
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    for (const SheetCell& c : sheet.cells) {
        lxw_format* fmt = c.bold ? bold : nullptr;
        if (c.isNumber)
            worksheet_write_number(ws, lxw_row_t(c.row), lxw_col_t(c.col), c.number, fmt);
        else
            worksheet_write_string(ws, lxw_row_t(c.row), lxw_col_t(c.col), c.text.toUtf8().constData(), fmt);
    }
    for (size_t c = 0; c < sheet.columnWidths.size(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), sheet.columnWidths[c], nullptr);
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        throw ReportError(QStringLiteral("Cannot write %1: %2").arg(path, QString::fromUtf8(lxw_strerror(err))));
}

QString ReportAsSpreadsheetXml(const RenderedReport& report)
{
    const Sheet sheet = sheetOf(report);
    QString out;
    QTextStream s(&out);
    s << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
         "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
         "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
         "<Styles><Style ss:ID=\"b\"><Font ss:Bold=\"1\"/></Style></Styles>\n";
    QString name = report.title.left(31);
    for (QChar bad : QStringLiteral("[]:*?/\\"))
        name.replace(bad, QLatin1Char(' '));
    s << "<Worksheet ss:Name=\"" << xmlText(name.trimmed().isEmpty() ? QStringLiteral("Report") : name) << "\">\n<Table>\n";
    for (double w : sheet.columnWidths)
        s << "<Column ss:Width=\"" << QString::number(w * 5.5, 'f', 1) << "\"/>\n";
    int row = -1;
    int lastCol = -1;
    for (const SheetCell& c : sheet.cells) {
        if (c.row != row) {
            if (row >= 0) s << "</Row>\n";
            // ss:Index is one-based and skips rows and cells without text, so they stay empty;
            // sheetOf produces rows in ascending order, so each row is opened once.
            s << "<Row ss:Index=\"" << c.row + 1 << "\">";
            row = c.row;
            lastCol = -1;
        }
        if (c.col <= lastCol)
            continue; // two texts starting in one column: the first one stands
        // Numbers are written with 15 significant digits, other cells as escaped strings.
        s << "<Cell ss:Index=\"" << c.col + 1 << "\"" << (c.bold ? " ss:StyleID=\"b\"" : "") << "><Data ss:Type=\""
          << (c.isNumber ? "Number" : "String") << "\">"
          << (c.isNumber ? QString::number(c.number, 'g', 15) : xmlText(c.text)) << "</Data></Cell>";
        lastCol = c.col;
    }
    if (row >= 0) s << "</Row>\n";
    s << "</Table>\n</Worksheet>\n</Workbook>\n";
    s.flush();
    return out;
}

void WriteSpreadsheetXml(const RenderedReport& report, const QString& path)
{
    writeFile(path, ReportAsSpreadsheetXml(report).toUtf8());
}

void ExportByExtension(const RenderedReport& report, const QString& path)
{
    // The suffix is compared in lower case; OpenDocument suffixes are rejected with advice, and
    // any other unknown suffix throws.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("pdf")) WritePdf(report, path);
    else if (ext == QLatin1String("html") || ext == QLatin1String("htm")) WriteHtml(report, path);
    else if (ext == QLatin1String("txt")) WriteText(report, path);
    else if (ext == QLatin1String("xlsx")) WriteXlsx(report, path);
    else if (ext == QLatin1String("xml")) WriteSpreadsheetXml(report, path);
    else if (ext == QLatin1String("ods") || ext == QLatin1String("odt"))
        throw ReportError(QStringLiteral("OpenDocument files are not written: %1. Save the report as a spreadsheet (.xlsx) "
                                         "or as PDF; office suites with OpenDocument open both.").arg(path));
    else throw ReportError(QStringLiteral("Unknown export format: %1 (use .pdf, .html, .txt, .xlsx or .xml)").arg(path));
}

QImage PageImage(const RenderedReport& report, int page, double dpi)
{
    const double s = dpi / MmPerInch;
    // The image is the paper size times dpi / 25.4, truncated to whole pixels (210 mm at 96 dpi
    // gives 793), and carries its resolution as dots per metre.
    QImage img(QSize(int(report.paperWidth * s), int(report.paperHeight * s)), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(dpi / MmPerInch * 1000));
    img.setDotsPerMeterY(int(dpi / MmPerInch * 1000));
    img.fill(Qt::white);
    // A page index outside the report leaves the image blank white.
    if (page >= 0 && page < int(report.pages.size())) {
        QPainter p(&img);
        PaintPage(p, report.pages[size_t(page)], s);
    }
    return img;
}
