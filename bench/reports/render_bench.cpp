// "Photo of the day" over 20,000 archived orders with departures: the shipped template laid out
// by the engine and written as PDF, against a bare QPdfWriter loop that draws the same texts at
// the same positions with the same fonts (the least any PDF report of these rows costs). The
// rows are the columns of the report's statement, made in memory as ForReportsTab holds them.
// Also printed: the time to the first page shown in the preview, which lays the report out in
// steps and draws the first page as soon as it is complete (layout until then plus one page
// drawn at screen resolution).
// Last line: "reports_render ratio R limit 2.0".
#include "reports/engine/reportexport.h"
#include "reports/engine/reportrenderer.h"
#include "reports/reportvariables.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

TableDataSet makeRows(int n)
{
    const QStringList cols = { "CLIENT_ID", "L_NAME", "F_NAME", "M_NAME", "STREET", "HOUSE", "BUILDING", "FLAT", "ORDER_ID",
        "PAYED", "APPLY_TIME", "WORK_TIME", "EXPEDITOR_NAME", "SEND_TIME", "RETURN_TIME", "REAL_DELIVERY_TIME", "MONEY_ID",
        "ORDER_NUM" };
    TableDataSet t(QStringLiteral("ForReportsTab"), cols);
    const QStringList streets = { "Tverskaya st.", "Arbat st.", "Lenina ave.", "Набережная ул.", "Sadovaya st." };
    const QStringList names = { "Ivan Sokolov", "Pavel Orlov", "Dmitry Volkov", "Sergey Kozlov", "Oleg Morozov" };
    const QDateTime start(QDate(2026, 1, 1), QTime(10, 0));
    for (int i = 0; i < n; ++i) {
        const QDateTime apply = start.addSecs(qint64(i) * 360);
        t.addRow({ i % 900 + 1, QStringLiteral("Client%1").arg(i % 900), QStringLiteral("Name%1").arg(i % 37), QString(),
            streets[i % 5], QString::number(1 + i % 90), QString(), QString::number(1 + i % 120), qint64(100000000 + i),
            850.0 + (i % 40) * 35.5, apply, apply.addSecs(600), names[i % 5], apply.addSecs(1800), apply.addSecs(4800),
            apply.addSecs(3300), 1, QString::number(1000 + i) });
    }
    return t;
}

struct Run {
    double engine = 0, bare = 0, firstPage = 0;
    int pages = 0;
};

Run once(const ReportTemplate& tpl, const TableDataSet& rows, const QString& dir)
{
    Run r;
    QElapsedTimer timer;
    timer.start();
    ReportRenderer renderer(tpl);
    renderer.setData(&rows);
    renderer.setNow(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
    renderer.setVariables([&rows](const QString& name, QVariant& v) {
        const QString n = name.toUpper();
        const int row = rows.currentRow();
        auto f = [&rows, row](const char* c) { return rows.value(row, rows.fieldIndex(QString::fromLatin1(c))); };
        if (n == QLatin1String("DAY_PH_EXP_TIME")) { v = ReportVariables::DayPhExpTime(f("SEND_TIME"), f("REAL_DELIVERY_TIME"), f("APPLY_TIME")); return true; }
        if (n == QLatin1String("DAY_PH_ORDER_TIME")) { v = ReportVariables::DayPhOrderTime(f("APPLY_TIME"), f("REAL_DELIVERY_TIME")); return true; }
        if (n == QLatin1String("FROM_DATE") || n == QLatin1String("TO_DATE")) { v = QDateTime(QDate(2026, 1, 1), QTime(0, 0)); return true; }
        if (n == QLatin1String("RESTAURANT")) { v = QStringLiteral("Central"); return true; }
        if (n.endsWith(QLatin1String("_LETTER"))) { v = QStringLiteral("h."); return true; }
        return false;
    });
    {
        // as the preview does: steps until the first page is complete, then that page drawn
        std::unique_ptr<ReportLayoutJob> job = renderer.start();
        while (job->readyPages() == 0 && !job->step(4)) { }
        RenderedReport one;
        one.paperWidth = job->report().paperWidth;
        one.paperHeight = job->report().paperHeight;
        one.pages.push_back(job->pageSoFar(0, QStringLiteral("?")));
        const QImage shown = PageImage(one, 0, 96);
        r.firstPage = timer.nsecsElapsed() / 1e6;
        if (shown.isNull()) std::printf("first page not drawn\n");
    }
    timer.restart();
    const RenderedReport rep = renderer.render();
    WritePdf(rep, dir + QStringLiteral("/engine.pdf"));
    r.engine = timer.nsecsElapsed() / 1e6;
    r.pages = int(rep.pages.size());

    // the baseline: the same texts at the same places, fonts set per text, nothing else
    struct Text { QRectF rect; QString text; QFont font; int flags; };
    std::vector<std::vector<Text>> pages;
    for (const RenderedPage& p : rep.pages) {
        auto& out = pages.emplace_back();
        for (const PageItem& it : p.items)
            if (it.kind == PageItem::Kind::Text && !it.text.isEmpty())
                out.push_back({ it.rect, it.text, it.font(), int(it.align) | Qt::TextWordWrap });
    }
    timer.restart();
    QPdfWriter w(dir + QStringLiteral("/bare.pdf"));
    w.setResolution(600);
    w.setPageLayout(QPageLayout(QPageSize(QSizeF(210, 297), QPageSize::Millimeter), QPageLayout::Landscape, QMarginsF()));
    QPainter p(&w);
    const double s = 600 / 25.4;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i) w.newPage();
        for (const Text& t : pages[i]) {
            p.setFont(t.font);
            p.drawText(QRectF(t.rect.left() * s, t.rect.top() * s, t.rect.width() * s, t.rect.height() * s), t.flags, t.text);
        }
    }
    p.end();
    r.bare = timer.nsecsElapsed() / 1e6;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    const ReportTemplate tpl = ReportTemplate::load(QStringLiteral(DSP_SOURCE_DIR "/share/Reports/PhotoOfTheDay.frf"));
    const TableDataSet rows = makeRows(n);
    QTemporaryDir dir;
    std::vector<double> ratios;
    Run last;
    for (int i = 0; i < 3; ++i) {
        last = once(tpl, rows, dir.path());
        ratios.push_back(last.engine / last.bare);
        std::printf("run %d: %d rows, %d pages: engine %.0f ms, bare QPdfWriter %.0f ms, first page shown after %.0f ms\n", i + 1,
            n, last.pages, last.engine, last.bare, last.firstPage);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("time to the first page shown in the preview: %.0f ms (the rest is laid out while it is open)\n", last.firstPage);
    std::printf("reports_render ratio %.2f limit 2.0\n", ratios[ratios.size() / 2]);
    return 0;
}
