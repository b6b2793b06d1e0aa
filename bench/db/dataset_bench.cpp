// Reads the 20,000 orders of a busy site (bench/busy-site.sql: a 3.5 KB stored answer per order,
// clients, addresses, departures) with "SELECT * FROM DLV_ORDERS" into a Dataset set up as the
// order list's (blobs read on demand) and, in the same run, with a bare loop over the Firebird
// result set of the same statement (fetch every row, convert nothing, read no blob: the order
// list needs none). The database is an embedded one made in a temporary folder. Last line:
// "dataset_open_orders ratio R limit 1.5" (R = Dataset time / bare time, process CPU time, best
// of the repetitions).

#include "busysite.h"
#include "db/dataset.h"
#include "db/dbcreate.h"
#include "db/firebird.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int Rows = 20000;
const char* const Sql = "SELECT * FROM DLV_ORDERS";
fb::Connection* gConn = nullptr;

void BareResultSet(benchmark::State& state)
{
    for (auto _ : state)
        if (busysite::BareFetch(*gConn, QString::fromLatin1(Sql)) != Rows)
            state.SkipWithError("wrong row count");
}

void DatasetOpen(benchmark::State& state)
{
    for (auto _ : state) {
        Dataset ds(gConn);
        ds.setTableName(QStringLiteral("DLV_ORDERS"));
        ds.setKeyColumns({QStringLiteral("ORDER_ID")});
        ds.setBlobsOnDemand(true);
        ds.open(QString::fromLatin1(Sql));
        benchmark::DoNotOptimize(ds.rowCount());
        if (ds.rowCount() != Rows)
            state.SkipWithError("wrong row count");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    fb::ConnectionParams params;
    params.database = QDir(dir.path()).filePath(QStringLiteral("bench.fdb"));
    params.charset = QStringLiteral("WIN1251");
    try {
        dsp::db::CreateDeliveryDatabase(params, false, QStringLiteral(DSP_SOURCE_DIR "/share/sql"));
        fb::Connection conn;
        conn.open(params);
        busysite::Fill(conn, Rows, 30);
        gConn = &conn;

        benchmark::RegisterBenchmark("bare_result_set", BareResultSet)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3);
        benchmark::RegisterBenchmark("dataset_open", DatasetOpen)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3);
        benchmark::Initialize(&argc, argv);
        busysite::BestTimes reporter(true);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        gConn = nullptr;
        const double bare = reporter.best["bare_result_set"];
        const double ds = reporter.best["dataset_open"];
        const double ratio = bare > 0 ? ds / bare : 0;
        std::printf("dataset_open_orders ratio %.2f limit 1.5\n", ratio);
        return 0;
    } catch (const StationError& e) {
        std::fprintf(stderr, "bench: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
