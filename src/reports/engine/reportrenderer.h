#pragma once
// Lays a template's bands out on pages for the rows of a data set, and paints the pages with
// QPainter on any device (screen image, PDF writer, printer).
//
//     ReportRenderer r(tpl);
//     r.setData(&rows);                                   // the master data set
//     r.setVariables([](const QString& n, QVariant& v) { ... return known; });
//     RenderedReport pages = r.render();                  // throws ReportError
//     WritePdf(pages, "out.pdf");                         // reportexport.h
//
// Page layout: report title (first page), page header (every page), groups with their header
// and footer, master data, summary (last page), page footer (every page, at the bottom). A band
// with stretching text grows with it; a band that does not fit goes to the next page, and a
// band taller than a whole page is split between pages line by line.
// Aggregates: in a group footer over the group's rows, in the page footer over the page's rows,
// elsewhere over all rows.
//
// Threading: the thread that owns the QGuiApplication (fonts are measured).

#include "reports/engine/expression.h"
#include "reports/engine/reporttemplate.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class ReportDataSet;

struct PageItem {
    enum class Kind { Text, Line, Rect, Image };
    Kind kind = Kind::Text;
    QRectF rect;              // millimetres from the paper's top left corner
    QString text;
    QString fontFamily;
    double fontSize = 9;
    bool bold = false, italic = false, wordWrap = true;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    int frame = 0;
    double frameWidth = 0.2;
    QColor color = Qt::black;
    QColor fill;
    QImage image;
    QFont font() const;
};

struct RenderedPage {
    std::vector<PageItem> items;
};

struct RenderedReport {
    QString title;
    double paperWidth = 210, paperHeight = 297; // millimetres as the page stands
    bool landscape = false;
    std::vector<RenderedPage> pages;
    // The texts of a page, top to bottom, left to right (one line per item).
    QStringList pageTexts(int page) const;
};

// Paints a page at pxPerMm device pixels per millimetre, with its top left corner at origin.
void PaintPage(QPainter& painter, const RenderedPage& page, double pxPerMm, QPointF origin = {});

// A layout in progress: the preview lays a report out a few rows at a time and shows the pages
// that are complete while the rest is still being laid out.
//
//     auto job = renderer.start();
//     while (!job->step(50)) show(job->readyPages());
//     RenderedReport pages = job->finish();
class ReportLayoutJob {
public:
    struct State;
    explicit ReportLayoutJob(std::unique_ptr<State> state);
    ~ReportLayoutJob();
    ReportLayoutJob(const ReportLayoutJob&) = delete;
    ReportLayoutJob& operator=(const ReportLayoutJob&) = delete;

    // Lays out up to `rows` more master rows (then the summary and the last page); true when
    // the report is complete. Throws ReportError.
    bool step(int rows);
    bool finished() const;
    // The pages laid out completely so far; all pages once finished.
    int readyPages() const;
    // The pages so far; TOTALPAGES is filled in only when the layout has finished.
    const RenderedReport& report() const;
    // A copy of a page laid out so far with TOTALPAGES shown as the given text.
    RenderedPage pageSoFar(int page, const QString& totalPages) const;
    // Runs the layout to its end and hands the report over.
    RenderedReport finish();
    // Keeps what the layout reads (the data sets) alive as long as the job.
    void keepAlive(std::shared_ptr<void> owner);

private:
    std::unique_ptr<State> m;
};

class ReportRenderer {
public:
    explicit ReportRenderer(ReportTemplate tpl);
    void setData(const ReportDataSet* master) { m_master = master; }
    // Other data sets that "NAME"."FIELD" may read (their current row).
    void addDataSet(const ReportDataSet* ds) { m_others.push_back(ds); }
    void setVariables(std::function<bool(const QString&, QVariant&)> variables) { m_variables = std::move(variables); }
    // Names the host owns though it may leave them unset: they print empty then (see EvalContext).
    void setHostNames(std::function<bool(const QString&)> names) { m_hostNames = std::move(names); }
    void setNow(const QDateTime& now) { m_now = now; }
    // Called after each finished page (the preview shows the first one early).
    void setPageReady(std::function<void(const RenderedReport&, int page)> f) { m_pageReady = std::move(f); }
    RenderedReport render();
    // The layout in steps; the job keeps its own copy of the template and of the settings
    // above, while the data sets must outlive it (see ReportLayoutJob::keepAlive).
    std::unique_ptr<ReportLayoutJob> start() const;
    const ReportTemplate& reportTemplate() const { return m_tpl; }

    // The height in millimetres that text needs in a box of the given width.
    static double textHeight(const PageItem& item, double width);
    // The lines the text breaks into in a box of the given width.
    static QStringList textLines(const PageItem& item, double width, double* lineHeight);
    // The lines of a text item as they are painted, on every device alike: wrapped at the box's
    // inner width, as many as its height holds (at least one); when text remains, the last line
    // shown ends in an ellipsis, and so does a one-line text wider than its box.
    static QStringList paintedLines(const PageItem& item, double* lineHeight = nullptr);

private:
    ReportTemplate m_tpl;
    const ReportDataSet* m_master = nullptr;
    std::vector<const ReportDataSet*> m_others;
    std::function<bool(const QString&, QVariant&)> m_variables;
    std::function<bool(const QString&)> m_hostNames;
    std::function<void(const RenderedReport&, int)> m_pageReady;
    QDateTime m_now;
};
