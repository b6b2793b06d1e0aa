/*
 * Lays out a report template over a master data set into pages of positioned items in millimetres,
 * and measures and paints their text. Layout walks the data rows one by one. A change of a group
 * key closes the inner groups' footers and opens their headers. A master band is printed per row,
 * and a band that does not fit starts a new page with its header, finishing the old page with its
 * footer. Total-page placeholders are replaced once the last page exists. ReportLayoutJob owns a
 * Layout together with the template copy and callback it refers to, so a preview can step it in
 * parts, while render() runs it to the end. Text is measured on a fixed 300 dpi image, so line
 * breaks are the same on screen, in PDF and on paper, and PaintPage draws exactly the lines that
 * were measured.
 */
#include "reports/engine/reportrenderer.h"

#include "reports/engine/reportdata.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <map>
#include <memory>
#include <tuple>

namespace {

constexpr double TextMargin = 0.5; // millimetres left and right inside a text box
const QString TotalPagesMark = QStringLiteral("\x01TOTALPAGES\x01");
// 300 / 25.4 gives about 11.81 device pixels per millimetre. Every millimetre value is multiplied
// by this before measuring and divided by it afterwards.
constexpr double MeasureDpi = 300.0;
constexpr double MmPerInch = 25.4;

const QImage& measureDevice()
{
    static const QImage img = [] {
        QImage i(4, 4, QImage::Format_RGB32);
        // 300 dpi as dots per metre: 300 / 25.4 × 1000 ≈ 11811.
        i.setDotsPerMeterX(int(MeasureDpi / MmPerInch * 1000));
        i.setDotsPerMeterY(int(MeasureDpi / MmPerInch * 1000));
        return i;
    }();
    return img;
}

// The metrics of a text item's font on the measuring device, made once per font.
const QFontMetricsF& metricsOf(const PageItem& item)
{
    // One metrics object per family, size, bold and italic, per thread. Entries are never removed,
    // so the returned reference stays valid for the thread's lifetime.
    static thread_local std::map<std::tuple<QString, double, bool, bool>, std::unique_ptr<QFontMetricsF>> cache;
    std::unique_ptr<QFontMetricsF>& fm = cache[{ item.fontFamily, item.fontSize, item.bold, item.italic }];
    if (!fm)
        fm = std::make_unique<QFontMetricsF>(item.font(), &measureDevice());
    return *fm;
}

// Alignment bits plus word wrap, as QFontMetricsF::boundingRect expects them in textHeight.
int textFlags(const PageItem& item)
{
    return int(item.align) | (item.wordWrap ? Qt::TextWordWrap : 0);
}

// Copies only kind and style. The caller sets the rectangle, text and image.
PageItem itemFromObject(const ReportObject& o)
{
    PageItem it;
    switch (o.kind) {
    case ReportObject::Kind::Text: it.kind = PageItem::Kind::Text; break;
    case ReportObject::Kind::Line: it.kind = PageItem::Kind::Line; break;
    case ReportObject::Kind::Rect: it.kind = PageItem::Kind::Rect; break;
    case ReportObject::Kind::Image: it.kind = PageItem::Kind::Image; break;
    }
    it.fontFamily = o.fontFamily;
    it.fontSize = o.fontSize;
    it.bold = o.bold;
    it.italic = o.italic;
    it.wordWrap = o.wordWrap;
    it.align = o.align;
    it.frame = o.frame;
    it.frameWidth = o.frameWidth;
    it.color = o.color;
    it.fill = o.fill;
    return it;
}

// An error of a template's expression, naming the file, the band and the object.
ReportError located(const ReportTemplate& t, const ReportBand& band, int object, const ReportError& e)
{
    QString where = t.file.isEmpty() ? QStringLiteral("Report template") : QDir::toNativeSeparators(t.file);
    where += QStringLiteral(": band ") + (band.name.isEmpty() ? bandTypeName(band.type) : band.name);
    // A negative index stands for the band's group condition. Unnamed objects are shown 1-based,
    // so index 2 reads "#3".
    if (object >= 0) {
        const ReportObject& o = band.objects[size_t(object)];
        where += QStringLiteral(", object ") + (o.name.isEmpty() ? QStringLiteral("#%1").arg(object + 1) : o.name);
    } else {
        where += QStringLiteral(", condition");
    }
    return ReportError(where + QStringLiteral(": ") + e.message());
}

// One band instance: its items before placement, and the lines of stretching texts.
struct BandPiece {
    // One object of a band instance. For stretching text, the wrapped lines and line height are
    // kept so that an over-tall band can be split line by line.
    struct Obj {
        PageItem item;
        double top = 0;       // within the band
        double height = 0;    // as placed
        bool stretch = false;
        QStringList lines;    // stretch: the wrapped lines
        double lineHeight = 0;
    };
    std::vector<Obj> objs;
    double height = 0;
};

// Holds the whole layout state: the current y on the page, the row and group keys, and the pages
// made so far. Calls must run begin() once, then step() until it returns true, and only then
// take().
class Layout {
public:
    Layout(const ReportTemplate& tpl, const ReportDataSet* master, EvalContext base,
        const std::function<void(const RenderedReport&, int)>& pageReady)
        : t(tpl)
        , data(master)
        , ctx(std::move(base))
        , ready(pageReady)
    {
        out.title = t.title;
        out.paperWidth = t.paperWidth();
        out.paperHeight = t.paperHeight();
        out.landscape = t.landscape;
        for (const ReportBand& b : t.bands) {
            for (size_t i = 0; i < b.objects.size(); ++i)
                if (b.objects[i].kind == ReportObject::Kind::Text) {
                    try {
                        // Text templates are compiled once and keyed by the object's address, so
                        // the template must outlive the Layout. ReportLayoutJob::State ensures
                        // this.
                        texts.emplace(&b.objects[i], TemplateText::compile(b.objects[i].text));
                    } catch (const ReportError& e) {
                        throw located(t, b, int(i), e);
                    }
                }
            switch (b.type) {
            case BandType::ReportTitle: title = &b; break;
            case BandType::PageHeader: pageHeader = &b; break;
            case BandType::PageFooter: pageFooter = &b; break;
            case BandType::Summary: summary = &b; break;
            // Only the first master data band is used. A later title, page header, page footer or
            // summary band replaces an earlier one.
            case BandType::MasterData: if (!masterBand) masterBand = &b; break;
            case BandType::GroupHeader:
                groupHeaders.push_back(&b);
                try {
                    // An empty condition compiles to a constant, so such a group opens only on the
                    // first row.
                    groupConditions.push_back(Expression::compile(b.condition.isEmpty() ? QStringLiteral("''") : b.condition));
                } catch (const ReportError& e) {
                    throw located(t, b, -1, e);
                }
                break;
            case BandType::GroupFooter: footers.push_back(&b); break;
            }
        }
        // pair the footers: by name, else the first footer closes the innermost group
        groupFooters.assign(groupHeaders.size(), nullptr);
        std::vector<const ReportBand*> unnamed;
        // A named footer is matched to headers by name, ignoring case. If several headers share
        // that name, every one of them gets this footer.
        for (const ReportBand* f : footers) {
            bool named = false;
            for (size_t g = 0; g < groupHeaders.size(); ++g)
                if (!f->group.isEmpty() && groupHeaders[g]->name.compare(f->group, Qt::CaseInsensitive) == 0) {
                    groupFooters[g] = f;
                    named = true;
                }
            if (!named)
                unnamed.push_back(f);
        }
        // Unnamed footers go, in order, to groups without a footer, from the innermost outward.
        // With headers A, B, C and footers "A", x and y, C gets x and B gets y.
        size_t u = 0;
        for (size_t g = groupHeaders.size(); g-- > 0 && u < unnamed.size();)
            if (!groupFooters[g])
                groupFooters[g] = unnamed[u++];
        // Master bands stop here, leaving room for the page footer.
        bodyBottom = t.paperHeight() - t.marginBottom - (pageFooter ? pageFooter->height : 0);
    }

    // Starts the layout: the first page with its title and header.
    void begin()
    {
        // Every text made during the layout carries the placeholder until step() knows the page
        // count.
        ctx.totalPages = TotalPagesMark;
        rows = data ? data->rowCount() : 0;
        for (int r = 0; r < rows; ++r)
            allRows.push_back(r);
        // The first page gets the title and page header before any rows.
        newPage(true);
        keys.assign(groupHeaders.size(), QVariant());
        groupRows.assign(groupHeaders.size(), {});
        next = 0;
    }
    // Lays out up to `count` more rows; after the last row the summary and the last page.
    // Answers true when the report is complete.
    bool step(int count)
    {
        // Once done, further calls change nothing.
        if (done)
            return true;
        if (masterBand)
            for (int n = 0; n < count && next < rows; ++n, ++next)
                printRow(next);
        // Rows are still left, so the summary and last footer must wait.
        if (masterBand && next < rows)
            return false;
        // At the end, every open group's footer is printed for the last row, innermost first.
        if (masterBand && rows > 0)
            closeGroups(0, rows - 1);
        if (summary) printBand(*summary, -1, &allRows);
        finishPage();
        // Page-count texts are replaced only now, on every page, because pages already handed to
        // the ready callback could not know the total.
        const QString total = QString::number(out.pages.size());
        for (RenderedPage& p : out.pages)
            for (PageItem& it : p.items)
                if (it.kind == PageItem::Kind::Text && it.text.contains(TotalPagesMark))
                    it.text.replace(TotalPagesMark, total);
        done = true;
        return true;
    }
    bool finished() const { return done; }
    // Pages whose layout is complete (the last one is still being filled while running).
    int readyPages() const { return done ? int(out.pages.size()) : int(out.pages.size()) - 1; }
    const RenderedReport& report() const { return out; }
    RenderedReport take() { return std::move(out); }

private:
    // Prints one data row: it closes the groups whose key changed, opens their headers, then
    // prints the master band. The print order is footers of the previous group, then headers of
    // the new one, then the row.
    void printRow(int r)
    {
        setRow(r);
        // Ends as the index of the outermost group whose key differs from the previous row (0 on
        // the first row), or the group count if none differ. That group and all inner ones are
        // closed and reopened.
        size_t changed = groupHeaders.size();
        for (size_t g = 0; g < groupHeaders.size(); ++g) {
            const QVariant k = groupKey(g, ctx);
            if (r == 0 || changed < groupHeaders.size() || k != keys[g]) {
                if (changed == groupHeaders.size()) changed = g;
            }
            keys[g] = k;
        }
        // Footers are evaluated at the previous row, the group's last one.
        if (r > 0)
            closeGroups(changed, r - 1);
        // Group evaluation and closeGroups moved the data cursor, so it is set back to this row.
        setRow(r);
        for (size_t g = changed; g < groupHeaders.size(); ++g) {
            groupRows[g].clear();
            collectGroup(g, r);
            // A header asking for a new page breaks only if something stands below the page
            // header, never on an empty page.
            if (groupHeaders[g]->startNewPage && r > 0 && y > headerEnd)
                breakPage();
            printBand(*groupHeaders[g], r, &groupRows[g]);
        }
        setRow(r);
        // A running count of master rows across the whole report, starting at 1. Bands printed
        // before the first row see 0.
        ++line;
        // the last row of a group keeps its group's footers on its page, and the last row the
        // summary: a footer never starts a page alone
        double reserve = 0;
        // Reserve example: row 9 is the last of a group whose footer is 8 mm, and the summary is
        // 12 mm, so 20 mm must fit below the row or it moves to the next page.
        for (size_t g = 0; g < groupHeaders.size(); ++g)
            if (groupFooters[g] && !groupRows[g].empty() && groupRows[g].back() == r)
                reserve += groupFooters[g]->height;
        if (summary && r == rows - 1) // nor the report's summary
            reserve += summary->height;
        printBand(*masterBand, r, &allRows, true, reserve);
        pageRows.push_back(r);
    }

    QVariant groupKey(size_t g, const EvalContext& c) const
    {
        try {
            return groupConditions[g].evaluate(c);
        } catch (const ReportError& e) {
            throw located(t, *groupHeaders[g], -1, e);
        }
    }
    // ctx.row and the data set's cursor must point at the same row before any expression is
    // evaluated.
    void setRow(int r)
    {
        ctx.row = r;
        if (data) data->moveTo(r);
    }
    // The rows of the group that starts at row r: up to the first row whose key of this or an
    // outer group differs.
    void collectGroup(size_t g, int start)
    {
        // Reads ahead to find the group's rows, so headers can work on aggregates over the whole
        // group. Each row costs g+1 key evaluations. It only runs when there are rows, so data is
        // set.
        std::vector<QVariant> first;
        for (size_t k = 0; k <= g; ++k)
            first.push_back(groupKey(k, ctx));
        const int rows = data->rowCount();
        for (int r = start; r < rows; ++r) {
            EvalContext c = ctx;
            c.row = r;
            data->moveTo(r);
            bool same = true;
            for (size_t k = 0; k <= g && same; ++k)
                same = groupKey(k, c) == first[k];
            if (!same) break;
            groupRows[g].push_back(r);
        }
        // Puts the cursor back on the current row after the look-ahead.
        data->moveTo(ctx.row);
    }
    void closeGroups(size_t from, int lastRow)
    {
        // Innermost group first, down to group `from`. Each footer sees its group's rows as scope.
        for (size_t g = groupHeaders.size(); g-- > from;)
            if (groupFooters[g]) {
                setRow(lastRow);
                printBand(*groupFooters[g], lastRow, &groupRows[g]);
            }
    }
    void newPage(bool first = false)
    {
        out.pages.emplace_back();
        ctx.page = int(out.pages.size());
        y = t.marginTop;
        pageRows.clear();
        // Only the first page gets the title.
        if (first && title)
            printBand(*title, -1, &allRows, false);
        if (pageHeader) {
            const int keepRow = ctx.row;
            printBand(*pageHeader, keepRow, &allRows, false);
        }
        // Marks where the body starts. Page breaks are refused at this point, so a band cannot
        // loop onto one empty page after another.
        headerEnd = y;
    }
    void finishPage()
    {
        if (pageFooter) {
            // The footer sits at a fixed place above the bottom margin, however full the page is.
            y = t.paperHeight() - t.marginBottom - pageFooter->height;
            const double saved = bodyBottom;
            // Moves the limit to the paper edge for a moment, so the footer can never cause a
            // break. Its scope is the rows printed on this page.
            bodyBottom = t.paperHeight();
            printBand(*pageFooter, ctx.row, &pageRows, false);
            bodyBottom = saved;
        }
        // Tells the caller the index of the page just completed.
        if (ready) ready(out, int(out.pages.size()) - 1);
    }
    void breakPage()
    {
        finishPage();
        newPage();
    }

    BandPiece build(const ReportBand& band)
    {
        BandPiece piece;
        piece.height = band.height;
        for (size_t i = 0; i < band.objects.size(); ++i) {
            const ReportObject& o = band.objects[i];
            BandPiece::Obj obj;
            obj.item = itemFromObject(o);
            obj.top = o.top;
            obj.height = o.height;
            // Horizontal place is final here, while top is set later by place(). Objects are
            // positioned relative to the left margin.
            obj.item.rect = QRectF(t.marginLeft + o.left, 0, o.width, o.height);
            if (o.kind == ReportObject::Kind::Text) {
                try {
                    obj.item.text = texts.at(&o).evaluate(ctx, o.format);
                } catch (const ReportError& e) {
                    throw located(t, band, int(i), e);
                }
                if (o.stretch) {
                    obj.stretch = true;
                    // the width the painter gives the text: the box less its inner margins
                    obj.lines = ReportRenderer::textLines(obj.item, std::max(1.0, o.width - 2 * TextMargin), &obj.lineHeight);
                    // painted in the lines measured here, without wrapping them again
                    if (obj.lines.size() > 1)
                        obj.item.text = obj.lines.join(QLatin1Char('\n'));
                    // The 0.6 mm added covers the box's inner spacing. Three lines of 4.2 mm need
                    // 13.2 mm, so a 5 mm box grows to 13.2 mm.
                    const double need = obj.lineHeight * obj.lines.size() + 0.6;
                    obj.height = std::max(o.height, need);
                }
            } else if (o.kind == ReportObject::Kind::Image && !o.file.isEmpty()) {
                // A path not starting with '/' is read relative to the template's folder.
                obj.item.image = QImage(o.file.startsWith(QLatin1Char('/')) ? o.file : t.folder + QLatin1Char('/') + o.file);
            }
            piece.height = std::max(piece.height, obj.top + obj.height);
            piece.objs.push_back(std::move(obj));
        }
        // objects that reach the band's bottom grow with a stretched band (cells of one row)
        if (piece.height > band.height)
            for (size_t i = 0; i < piece.objs.size(); ++i) {
                const ReportObject& o = band.objects[i];
                BandPiece::Obj& obj = piece.objs[i];
                // Lines are left at their own height. Other objects whose bottom meets the band's
                // bottom, within 0.01 mm, grow with the band, so the cells of one row stay even.
                if (o.kind != ReportObject::Kind::Line && std::abs(o.top + o.height - band.height) < 0.01)
                    obj.height = piece.height - o.top;
            }
        return piece;
    }

    void place(BandPiece::Obj& obj, double top, double height)
    {
        PageItem it = obj.item;
        it.rect.moveTop(top);
        it.rect.setHeight(height);
        // A line keeps its own width and height from the template, so a stretched band moves it
        // without lengthening it.
        if (it.kind == PageItem::Kind::Line) {
            it.rect = QRectF(it.rect.left(), top, obj.item.rect.width(), obj.item.rect.height());
        }
        out.pages.back().items.push_back(std::move(it));
    }

    // reserve: room the band needs below it on its page (footers kept with it)
    void printBand(const ReportBand& band, int row, const std::vector<int>* scope, bool mayBreak = true, double reserve = 0)
    {
        ctx.row = row;
        ctx.scope = scope;
        ctx.line = line;
        // Texts are evaluated before the break decision, with the row and scope just set.
        BandPiece piece = build(band);
        // A page break happens in either of two cases, and only when the page holds more than its
        // header. First, the band plus the footers it keeps with it would overflow, but would fit
        // on an empty page. Second, the band alone would overflow. A band that is too tall even
        // for an empty page is split below.
        if (mayBreak && y + piece.height + reserve > bodyBottom + 1e-6 && y > headerEnd + 1e-6
            && piece.height + reserve <= bodyBottom - headerEnd)
            breakPage();
        else if (mayBreak && y + piece.height > bodyBottom + 1e-6 && y > headerEnd + 1e-6)
            breakPage();
        // The page header printed on a new page may have moved the row and cursor.
        ctx.row = row;
        if (data && row >= 0) data->moveTo(row);
        // A band that fits is placed whole. The title, headers and footers, which may not break,
        // are always placed whole even when they overflow.
        if (!mayBreak || y + piece.height <= bodyBottom + 1e-6) {
            for (BandPiece::Obj& obj : piece.objs)
                place(obj, y + obj.top, obj.height);
            y += piece.height;
            return;
        }
        // taller than a whole page: split the stretching texts line by line
        bool first = true;
        // For each object, the number of its lines already placed on earlier pages.
        std::vector<int> done(piece.objs.size(), 0);
        for (;;) {
            const double avail = bodyBottom - y;
            bool more = false;
            double used = 0;
            for (size_t i = 0; i < piece.objs.size(); ++i) {
                BandPiece::Obj& obj = piece.objs[i];
                // Offsets inside the band count only on the first part. Continued parts start at
                // the top of the new page body.
                const double top = first ? obj.top : 0;
                // Fixed objects appear once, on the first part.
                if (!obj.stretch) {
                    if (first) { place(obj, y + top, obj.height); used = std::max(used, top + obj.height); }
                    continue;
                }
                // Lines that fit below the object on this page, at least one so that each round
                // moves forward. With 100 mm free, top 0 and a 4.2 mm line, that is int(99.4 /
                // 4.2) = 23.
                const int fit = std::max(1, int((avail - top - 0.6) / obj.lineHeight));
                const int n = std::min(fit, int(obj.lines.size()) - done[size_t(i)]);
                if (n <= 0) continue;
                BandPiece::Obj part = obj;
                part.item.text = obj.lines.mid(done[size_t(i)], n).join(QLatin1Char('\n'));
                // Each part is top-aligned so its lines run straight on from the previous page.
                part.item.align = (obj.item.align & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
                const double h = n * obj.lineHeight + 0.6;
                place(part, y + top, h);
                used = std::max(used, top + h);
                done[size_t(i)] += n;
                if (done[size_t(i)] < int(obj.lines.size())) more = true;
            }
            y += used;
            first = false;
            if (!more) break;
            breakPage();
        }
    }

    const ReportTemplate& t;
    const ReportDataSet* data;
    EvalContext ctx;
    // Points into ReportLayoutJob::State, which owns the callback for the Layout's lifetime.
    const std::function<void(const RenderedReport&, int)>& ready;
    RenderedReport out;
    // Compiled text of every text object, keyed by the object's address in t.
    std::map<const ReportObject*, TemplateText> texts;
    const ReportBand* title = nullptr;
    const ReportBand* pageHeader = nullptr;
    const ReportBand* pageFooter = nullptr;
    const ReportBand* summary = nullptr;
    const ReportBand* masterBand = nullptr;
    std::vector<const ReportBand*> groupHeaders, groupFooters, footers;
    std::vector<Expression> groupConditions;
    std::vector<std::vector<int>> groupRows;
    std::vector<int> allRows, pageRows;
    // y is the next free position on the page. headerEnd is where the body starts. bodyBottom is
    // the lowest point master bands may reach. All are in millimetres.
    double y = 0, headerEnd = 0, bodyBottom = 0;
    int line = 0;
    int rows = 0, next = 0;
    bool done = false;
    // Group keys of the last printed row, one per group header.
    std::vector<QVariant> keys;
};

} // namespace

// Builds the item's font at its point size. The same font is used for measuring and for painting,
// so line breaks match.
QFont PageItem::font() const
{
    QFont f(fontFamily);
    f.setPointSizeF(fontSize);
    // advances that scale with the resolution, so that lines measured once fit on every device
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// The page's non-empty texts in reading order. Items whose tops are within 0.5 mm count as one
// line and are ordered by left edge. Returns an empty list for a page out of range.
QStringList RenderedReport::pageTexts(int page) const
{
    QStringList out;
    if (page < 0 || page >= int(pages.size()))
        return out;
    std::vector<const PageItem*> items;
    for (const PageItem& it : pages[size_t(page)].items)
        if (it.kind == PageItem::Kind::Text && !it.text.isEmpty())
            items.push_back(&it);
    std::stable_sort(items.begin(), items.end(), [](const PageItem* a, const PageItem* b) {
        if (std::abs(a->rect.top() - b->rect.top()) > 0.5) return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    for (const PageItem* it : items)
        out << it->text;
    return out;
}

// Height in millimetres of the text wrapped to the given width in millimetres, as laid out at 300
// dpi. The 1e7 px height leaves the box effectively unbounded. No inner margin is taken off.
double ReportRenderer::textHeight(const PageItem& item, double width)
{
    const double px = MeasureDpi / MmPerInch;
    const QFontMetricsF fm(item.font(), &measureDevice());
    const QRectF r = fm.boundingRect(QRectF(0, 0, width * px, 1e7), textFlags(item), item.text);
    return r.height() / px;
}

// Splits the text at '\n' and, with word wrap, wraps each paragraph to the width in millimetres.
// Lines are trimmed. *lineHeight is set to the font's line spacing in millimetres.
QStringList ReportRenderer::textLines(const PageItem& item, double width, double* lineHeight)
{
    const double px = MeasureDpi / MmPerInch;
    QFont font = item.font();
    const QFontMetricsF& fm = metricsOf(item);
    *lineHeight = fm.lineSpacing() / px;
    QStringList lines;
    const QStringList paragraphs = item.text.split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        // A paragraph stays whole when wrapping is off, when it is empty, or when it fits. The
        // character count times the widest glyph is a cheap upper bound checked before measuring.
        // A paragraph too wide without word wrap is kept as one long line.
        if (!item.wordWrap || para.isEmpty() || para.size() * fm.maxWidth() <= width * px
            || fm.horizontalAdvance(para) <= width * px) {
            lines << para;
            continue;
        }
        // Laid out on the 300 dpi measuring image. Words longer than the width are broken
        // anywhere.
        QTextLayout layout(para, font, const_cast<QImage*>(&measureDevice()));
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        for (;;) {
            QTextLine l = layout.createLine();
            if (!l.isValid()) break;
            l.setLineWidth(width * px);
            lines << para.mid(l.textStart(), l.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

// The lines PaintPage draws for a text item: wrapped to the box less its margins, cut to the lines
// that fit its height, and each elided to the width.
QStringList ReportRenderer::paintedLines(const PageItem& item, double* lineHeight)
{
    const double px = MeasureDpi / MmPerInch;
    const QFontMetricsF& fm = metricsOf(item);
    double lh = fm.lineSpacing() / px;
    if (lineHeight)
        *lineHeight = lh;
    // The painter leaves TextMargin on each side, and the width is at least 1 mm.
    const double width = std::max(1.0, item.rect.width() - 2 * TextMargin);
    const double widthPx = width * px;
    // one line, the usual cell: measured once, and not at all when even its widest letters fit
    if (!item.text.contains(QLatin1Char('\n'))) {
        if (item.text.size() * fm.maxWidth() <= widthPx || fm.horizontalAdvance(item.text) <= widthPx)
            return { item.text };
        if (!item.wordWrap)
            return { fm.elidedText(item.text, Qt::ElideRight, widthPx) };
    }
    QStringList lines;
    if (item.wordWrap)
        lines = textLines(item, width, &lh);
    else
        lines = item.text.split(QLatin1Char('\n'));
    // Lines that fit in the box height, at least one, with 0.05 mm of tolerance. A 10 mm box with
    // 4.2 mm lines holds int(10.05 / 4.2) = 2.
    const int fit = std::max(1, int((item.rect.height() + 0.05) / lh));
    // On overflow, all but the last fitting line are kept. The rest is joined with spaces and
    // elided into the last line, so it ends in an ellipsis.
    if (lines.size() > fit) {
        QStringList rest = lines.mid(fit - 1);
        lines = lines.mid(0, fit - 1);
        const QString last = rest.join(QLatin1Char(' '));
        QString shown = fm.elidedText(last, Qt::ElideRight, widthPx);
        if (!shown.endsWith(QChar(0x2026))) // the rest would fit on the line: it was cut at line breaks
            shown = fm.elidedText(rest.first(), Qt::ElideRight, widthPx - fm.horizontalAdvance(QChar(0x2026))) + QChar(0x2026);
        lines << shown;
    }
    // Lines split at '\n' without word wrap can still be too wide, so they are elided here.
    for (QString& l : lines)
        if (l.size() * fm.maxWidth() > widthPx && fm.horizontalAdvance(l) > widthPx)
            l = fm.elidedText(l, Qt::ElideRight, widthPx);
    return lines;
}

// Paints one page's items. s is device pixels per millimetre and origin is the page's top-left
// corner on the device.
void PaintPage(QPainter& p, const RenderedPage& page, double s, QPointF origin)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PageItem& it : page.items) {
        // The item's rectangle in device pixels.
        const QRectF r(origin.x() + it.rect.left() * s, origin.y() + it.rect.top() * s, it.rect.width() * s,
            it.rect.height() * s);
        QPen pen(it.color);
        // Never thinner than one device pixel, so thin frames stay visible at low zoom.
        pen.setWidthF(std::max(1.0, it.frameWidth * s));
        switch (it.kind) {
        case PageItem::Kind::Line:
            p.setPen(pen);
            // A line runs from its box's top-left to its bottom-right, so a box of zero height
            // gives a horizontal line. `continue` skips the fill, text and frame steps.
            p.drawLine(r.topLeft(), r.bottomRight());
            continue;
        case PageItem::Kind::Image:
            if (!it.image.isNull()) {
                // Scaled to fit the box while keeping its aspect ratio, anchored top-left.
                QSizeF sz = QSizeF(it.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
                p.drawImage(QRectF(r.topLeft(), sz), it.image);
            }
            break;
        case PageItem::Kind::Rect:
        case PageItem::Kind::Text:
            break;
        }
        // Paint order is fill, then text, then frame, so the frame lies on top.
        if (it.fill.isValid())
            p.fillRect(r, it.fill);
        if (it.kind == PageItem::Kind::Text && !it.text.isEmpty()) {
            // the lines as measured, each in its own slot: the same lines on every device, and
            // nothing drawn outside the box
            double lineHeight = 0;
            const QStringList lines = ReportRenderer::paintedLines(it, &lineHeight);
            const double lh = lineHeight * s;
            const double block = lh * lines.size();
            // The block of lines is centred vertically by default, or pinned to the top or bottom
            // by the alignment.
            double top = r.top() + (r.height() - block) / 2;
            if (it.align & Qt::AlignTop) top = r.top();
            else if (it.align & Qt::AlignBottom) top = r.bottom() - block;
            const double m = TextMargin * s; // a small inner margin, as text boxes have
            // lines cut to the box fit it; only a box lower than one line needs clipping
            const bool clip = block > r.height() + 0.5;
            if (clip) {
                p.save();
                p.setClipRect(r, Qt::IntersectClip);
            }
            const QFont font = it.font();
            // Sets the font only when it changes, which saves work on pages of many cells in one
            // font.
            if (p.font() != font)
                p.setFont(font);
            p.setPen(it.color);
            // Each line gets its own slot one line high, centred in it with only the horizontal
            // alignment, so the painter never wraps the text again.
            const int flags = int(it.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine;
            for (int i = 0; i < lines.size(); ++i)
                p.drawText(QRectF(r.left() + m, top + i * lh, std::max(0.0, r.width() - 2 * m), lh), flags, lines[i]);
            if (clip)
                p.restore();
        }
        if (it.frame) {
            p.setPen(pen);
            if (it.frame & FrameLeft) p.drawLine(r.topLeft(), r.bottomLeft());
            if (it.frame & FrameTop) p.drawLine(r.topLeft(), r.topRight());
            if (it.frame & FrameRight) p.drawLine(r.topRight(), r.bottomRight());
            if (it.frame & FrameBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
        }
    }
    p.restore();
}

ReportRenderer::ReportRenderer(ReportTemplate tpl)
    : m_tpl(std::move(tpl))
{
}

// Owns what Layout only refers to: the template copy and the ready callback. layout is declared
// last, so it is destroyed first, before the objects it refers to.
struct ReportLayoutJob::State {
    ReportTemplate tpl;
    std::function<void(const RenderedReport&, int)> ready;
    // Kept alive as long as the job. keepAlive hands it over.
    std::shared_ptr<void> owner;
    std::unique_ptr<Layout> layout;
};

ReportLayoutJob::ReportLayoutJob(std::unique_ptr<State> state)
    : m(std::move(state))
{
}

ReportLayoutJob::~ReportLayoutJob() = default;

bool ReportLayoutJob::step(int rows) { return m->layout->step(rows); }
bool ReportLayoutJob::finished() const { return m->layout->finished(); }
int ReportLayoutJob::readyPages() const { return m->layout->readyPages(); }
const RenderedReport& ReportLayoutJob::report() const { return m->layout->report(); }
void ReportLayoutJob::keepAlive(std::shared_ptr<void> owner) { m->owner = std::move(owner); }

// A copy of a page with the total-page placeholder replaced by the given text, for showing before
// the count is known. at() throws for an index out of range.
RenderedPage ReportLayoutJob::pageSoFar(int page, const QString& totalPages) const
{
    RenderedPage p = report().pages.at(size_t(page));
    for (PageItem& it : p.items)
        if (it.kind == PageItem::Kind::Text)
            it.text.replace(TotalPagesMark, totalPages);
    return p;
}

// Runs the rest of the layout in rounds of 1000 rows, then moves the report out of the layout.
RenderedReport ReportLayoutJob::finish()
{
    while (!m->layout->step(1000)) { }
    return m->layout->take();
}

// Sets up the evaluation context and lays out the first page's title and header at once. Template
// compile errors are thrown here as ReportError.
std::unique_ptr<ReportLayoutJob> ReportRenderer::start() const
{
    EvalContext ctx;
    ctx.data = m_master;
    ctx.variable = m_variables;
    ctx.hostName = m_hostNames;
    ctx.now = m_now.isValid() ? m_now : QDateTime::currentDateTime();
    // Other data sets are found by name, ignoring case. An unknown name gives null.
    ctx.dataset = [others = m_others](const QString& name) -> const ReportDataSet* {
        for (const ReportDataSet* d : others)
            if (d->name().compare(name, Qt::CaseInsensitive) == 0)
                return d;
        return nullptr;
    };
    auto state = std::make_unique<ReportLayoutJob::State>();
    // The template is copied into the state before the Layout is made, so the Layout's references
    // point into the job rather than into this renderer.
    state->tpl = m_tpl;
    state->ready = m_pageReady;
    state->layout = std::make_unique<Layout>(state->tpl, m_master, ctx, state->ready);
    state->layout->begin();
    return std::unique_ptr<ReportLayoutJob>(new ReportLayoutJob(std::move(state)));
}

// The whole report at once, without stepping.
RenderedReport ReportRenderer::render()
{
    return start()->finish();
}
