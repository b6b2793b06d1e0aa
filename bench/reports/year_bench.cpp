// "General on operators" over a whole year of a busy site (200 orders a day for 365 days, each
// with its stored answer) as the station runs it: the statement opened in ForReportsTab and the
// shipped template laid out on every page. Measured against a bare fetch of the same statement
// text in the same run (prepare, fetch every row into the message buffer, convert nothing):
// the time (limit 4.0) and the peak resident memory of the process while each runs (limit 2.0;
// the fetch's peak taken before any report ran). Also the time until
// the preview shows its first page (the menu command from the period's answer to the first page
// drawn; limit 2 s). The database is an embedded one made in a temporary folder.
// Last line: "reports_year ratio R limit 4.0 memory M limit 2.0 first_page S s limit 2.0";
// the exit status is 1 when any of the three is over its limit.
//
//   bench_reports_year [ORDERS_PER_DAY [DAYS]]
#include "busysite.h"
#include "core/clock.h"
#include "core/scriptedui.h"
#include "core/station.h"
#include "db/dbcreate.h"
#include "db/tdm.h"
#include "reports/engine/reportexport.h"
#include "reports/standardreports.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The peak resident memory since the last reset (VmHWM), in bytes.
double PeakBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

// Starts a new peak from the memory resident now.
void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The period dialog answering the year, and a preview that draws the first page as soon as it
// is laid out, as the station's preview window does, and stops there.
class YearDialogs final : public ReportPeriodDialog, public ReportViewer {
public:
    QDate from, to;
    QElapsedTimer* clock = nullptr;
    double firstPageMs = -1;
    std::optional<ReportPeriodAnswer> AskReportPeriod(QDate, QDate, int, bool) override
    {
        clock->start(); // the manager has answered: the report runs from here
        return ReportPeriodAnswer { from, to, true, false };
    }
    void ShowReport(const RenderedReport&) override { }
    void ShowReportLayout(std::unique_ptr<ReportLayoutJob> job) override
    {
        while (job->readyPages() == 0 && !job->step(20)) { }
        RenderedReport one;
        one.paperWidth = job->report().paperWidth;
        one.paperHeight = job->report().paperHeight;
        one.pages.push_back(job->pageSoFar(0, QStringLiteral("?")));
        const QImage shown = PageImage(one, 0, 96);
        firstPageMs = clock->nsecsElapsed() / 1e6;
        if (shown.isNull())
            std::printf("the first page was not drawn\n");
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int perDay = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int days = argc > 2 ? std::max(1, std::atoi(argv[2])) : 365;
    QTemporaryDir dir;
    fb::ConnectionParams params;
    params.database = QDir(dir.path()).filePath(QStringLiteral("year.fdb"));
    params.charset = QStringLiteral("WIN1251");
    try {
        QElapsedTimer timer;
        timer.start();
        dsp::db::CreateDeliveryDatabase(params, false, QStringLiteral(DSP_SOURCE_DIR "/share/sql"));
        {
            fb::Connection conn;
            conn.open(params);
            busysite::Fill(conn, perDay * days, days);
        }
        std::printf("database: %d orders over %d days, made in %.0f s\n", perDay * days, days, timer.nsecsElapsed() / 1e9);

        Shared shared;
        busysite::PointStation(shared, dir.path(), params.database);
        ScriptedUi ui;
        TDM dm(shared, ui);
        dm.Create();
        SystemClock clock;
        Station station { shared, ui, clock, &dm, nullptr };
        YearDialogs dialogs;
        ReportServices services;
        services.period = &dialogs;
        services.viewer = &dialogs;
        StandardReports reports(station, services);
        reports.setTemplateFolder(QStringLiteral(DSP_SOURCE_DIR "/share/Reports"));
        ReportRequest rq;
        rq.to = QDate::currentDate();
        rq.from = rq.to.addDays(-(days - 1));
        dialogs.from = rq.from;
        dialogs.to = rq.to;
        const QString sql = ReportStatement(StandardReport::TotalOper, rq);
        busysite::BareFetch(dm.connMain, sql); // the database's pages in the cache for both sides

        // the memory of the process at its peak while it fetches (the engine, its cache, Qt), taken
        // before any report has run
        ResetPeak();
        busysite::BareFetch(dm.connMain, sql);
        const double bareMem = PeakBytes();
        double bestRatio = 1e300, bestFirst = 1e300, reportMem = 1e300;
        long rows = 0;
        for (int run = 1; run <= 3; ++run) {
            timer.start();
            rows = busysite::BareFetch(dm.connMain, sql);
            const double bare = timer.nsecsElapsed() / 1e6;

            malloc_trim(0);
            ResetPeak();
            timer.start();
            size_t pages = 0;
            {
                const RenderedReport rep = reports.Prepare(StandardReport::TotalOper, rq);
                pages = rep.pages.size();
            }
            const double report = timer.nsecsElapsed() / 1e6;
            const double reportBytes = PeakBytes();
            reports.RepDM().ForReportsTab.close();
            malloc_trim(0);

            dialogs.clock = &timer;
            reports.Run(StandardReport::TotalOper);
            reports.RepDM().ForReportsTab.close();

            std::printf("run %d: %ld rows; bare fetch %.0f ms, %.0f MiB; report of %zu pages %.0f ms, %.0f MiB; "
                        "first page shown after %.0f ms\n",
                run, rows, bare, bareMem / 1048576, pages, report, reportBytes / 1048576, dialogs.firstPageMs);
            bestRatio = std::min(bestRatio, report / bare);
            reportMem = std::min(reportMem, reportBytes);
            bestFirst = std::min(bestFirst, dialogs.firstPageMs);
        }
        const double timeRatio = bestRatio;
        const double memRatio = bareMem > 0 ? reportMem / bareMem : 0;
        const double first = bestFirst / 1000;
        std::printf("reports_year ratio %.2f limit 4.0 memory %.2f limit 2.0 first_page %.2f s limit 2.0\n", timeRatio, memRatio, first);
        return timeRatio <= 4.0 && memRatio <= 2.0 && first <= 2.0 ? 0 : 1;
    } catch (const StationError& e) {
        std::fprintf(stderr, "bench: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
