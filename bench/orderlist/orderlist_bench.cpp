// The order list's refresh with the 20,000 orders of a busy site in the period (bench/busy-site.sql:
// 30 days, a 3.5 KB stored answer per order, clients, addresses, departures), from the command
// (RefreshOrderList) until the grid's model is filled, measured in the same run against a bare
// fetch of the same query text (prepare, fetch every row, convert nothing; no blob is read, as
// the list reads none). The database is an embedded one made in a temporary folder.
// Built twice: bench_orderlist_rebuild (a new query each time; last line
// "orderlist_rebuild ratio R limit 2.0") and bench_orderlist_reread (a re-read with nothing
// changed; "orderlist_reread ratio R limit 1.2"). R = refresh CPU time / bare CPU time, best of the
// repetitions.

#include "app/ordergridmodel.h"
#include "busysite.h"
#include "core/scriptedui.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/dbcreate.h"
#include "db/orderlist.h"
#include "db/tdm.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int Rows = 20000;
TOrderList* gList = nullptr;
OrderGridModel* gModel = nullptr;
TDM* gDm = nullptr;
QString gSql;

#if defined(BENCH_MODE_rebuild)
const char* const Name = "orderlist_rebuild";
const char* const Limit = "2.0";
constexpr bool Rebuild = true;
#else
const char* const Name = "orderlist_reread";
const char* const Limit = "1.2";
constexpr bool Rebuild = false;
#endif

void BareFetch(benchmark::State& state)
{
    for (auto _ : state)
        if (busysite::BareFetch(gDm->connMain, gSql) != Rows)
            state.SkipWithError("wrong row count");
}

void Refresh(benchmark::State& state)
{
    for (auto _ : state) {
        gList->RebuildOrderQuery = Rebuild;
        gList->RefreshOrderList();
        if (gModel->rowCount() != Rows)
            state.SkipWithError("wrong row count");
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    fb::ConnectionParams params;
    params.database = QDir(dir.path()).filePath(QStringLiteral("bench.fdb"));
    params.charset = QStringLiteral("WIN1251");
    try {
        dsp::db::CreateDeliveryDatabase(params, false, QStringLiteral(DSP_SOURCE_DIR "/share/sql"));
        {
            fb::Connection conn;
            conn.open(params);
            busysite::Fill(conn, Rows, 30);
        }
        Shared shared;
        busysite::PointStation(shared, dir.path(), params.database);
        ScriptedUi ui;
        TDM dm(shared, ui);
        dm.Create();
        busysite::Month(shared);
        gDm = &dm;
        Station station { shared, ui, shared.clock() };
        station.dm = &dm;
        TOrderList list(station);
        list.Attach();
        OrderGridModel model(shared);
        model.setDataset(&dm.cdsOrders);
        gList = &list;
        gModel = &model;
        gSql = BuildOrderQuery(shared.PeriodFrom, shared.PeriodTo, shared.OrderFilter);
        list.RefreshOrderList(); // the first (rebuilding) refresh opens the list

        benchmark::RegisterBenchmark("bare_fetch", BareFetch)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2);
        benchmark::RegisterBenchmark(Rebuild ? "rebuild" : "reread", Refresh)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->Iterations(2);
        benchmark::Initialize(&argc, argv);
        // Process CPU time: the embedded engine runs in this process, and the machine may be busy.
        busysite::BestTimes reporter(true);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        const double bare = reporter.best["bare_fetch"];
        const double refresh = reporter.best[Rebuild ? "rebuild" : "reread"];
        std::printf("%s ratio %.2f limit %s\n", Name, bare > 0 ? refresh / bare : 0.0, Limit);
        return 0;
    } catch (const StationError& e) {
        std::fprintf(stderr, "bench: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
