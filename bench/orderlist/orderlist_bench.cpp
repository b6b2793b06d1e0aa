// The order list's refresh with 20,000 orders in the period, from the command (RefreshOrderList)
// until the grid's model is filled, measured in the same run against a bare fetch of the same
// query text (prepare, fetch every row, read every text blob's bytes, convert nothing). The
// database is an embedded one made in a temporary folder, with the demo reference data.
// Built twice: bench_orderlist_rebuild (a new query each time; last line
// "orderlist_rebuild ratio R limit 2.0") and bench_orderlist_reread (a re-read with nothing
// changed; "orderlist_reread ratio R limit 1.2"). R = refresh time / bare time, best of the
// repetitions.

#include "app/ordergridmodel.h"
#include "core/scriptedui.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/dbcreate.h"
#include "db/orderlist.h"
#include "db/tdm.h"

#include <firebird/Interface.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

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

void fill(fb::Connection& c, const QDateTime& day)
{
    fb::Statement ins(c, QStringLiteral(
        "INSERT INTO DLV_ORDERS (ORDER_ID, GUEST_ID, ADDRESS_ID, APPLY_TIME, WORK_TIME, STATUS, ORDER_SUMM, PAYED_SUMM, "
        "EXPEDITOR_ID, EXPEDITOR_NAME, WAIT_DELIVERY_TIME, WAY_TIME, DELETED, DISCOUNT, PRODUCTION_TIME, DLV_TYPE, "
        "SUMM_WCD, DATE_INSERT, OPERATOR_ID, OPERATOR_NAME, RESTAURANT_ID, ORDER_NUM, CALCSENDEXP, FULL_DATA, VX7VISIT, "
        "VX7IDENT, ORDER_VERSION) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"));
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 30));
    for (int i = 0; i < Rows; ++i) {
        const qint32 visit = 5000 + i;
        const qint32 ident = visit * 10 + 1;
        const QDateTime apply = day.addSecs(i * 4);
        const qint64 client = 1 + i % 14;
        ins.execute({qint64(visit) * 1000000 + ident, client, client * 10 + 1, apply, apply.addSecs(600), 1 + i % 7,
                     500.0 + i % 1000, 0.0, qint64(2001 + i % 6), QString::fromUtf8("Иван Соколов"), apply.addSecs(3600),
                     zero, (i % 10) * 1.5, zero, i % 2, 480.0 + i % 1000, apply, qint64(1001),
                     QStringLiteral("Anna Petrova"), 1 + i % 2, QString::number(ident), apply.addSecs(1800),
                     QStringLiteral("<Order Visit=\"%1\" Ident=\"%2\"><Item Name=\"Borscht\" Qnt=\"1\"/></Order>").arg(visit).arg(ident),
                     visit, ident});
    }
    c.commit();
}

long bareFetch(const QString& sql)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    IAttachment* att = gDm->connMain.attachment();
    ITransaction* tra = gDm->connMain.transaction();
    const QByteArray text = sql.toLocal8Bit();
    IStatement* stmt = att->prepare(&status, tra, 0, text.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&status);
    const unsigned n = meta->getCount(&status);
    std::vector<unsigned> blobs, blobNulls;
    for (unsigned i = 0; i < n; ++i)
        if ((meta->getType(&status, i) & ~1u) == SQL_BLOB) {
            blobs.push_back(meta->getOffset(&status, i));
            blobNulls.push_back(meta->getNullOffset(&status, i));
        }
    std::vector<unsigned char> buffer(meta->getMessageLength(&status));
    IResultSet* rs = stmt->openCursor(&status, tra, nullptr, nullptr, meta, 0);
    long rows = 0;
    size_t bytes = 0;
    char chunk[32768];
    while (rs->fetchNext(&status, buffer.data()) == IStatus::RESULT_OK) {
        ++rows;
        for (size_t b = 0; b < blobs.size(); ++b) {
            if (*reinterpret_cast<short*>(buffer.data() + blobNulls[b]))
                continue;
            IBlob* blob = att->openBlob(&status, tra, reinterpret_cast<ISC_QUAD*>(buffer.data() + blobs[b]), 0, nullptr);
            unsigned got = 0;
            for (;;) {
                const int r = blob->getSegment(&status, sizeof chunk, chunk, &got);
                if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT)
                    break;
                bytes += got;
            }
            blob->close(&status);
        }
    }
    rs->close(&status);
    meta->release();
    stmt->free(&status);
    status.dispose();
    benchmark::DoNotOptimize(bytes);
    return rows;
}

void BareFetch(benchmark::State& state)
{
    for (auto _ : state)
        if (bareFetch(gSql) != Rows)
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

class BestTimes : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> best;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            const double t = r.GetAdjustedRealTime();
            const std::string name = r.run_name.function_name;
            if (!best.count(name) || t < best[name])
                best[name] = t;
        }
    }
};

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
        dsp::db::CreateDeliveryDatabase(params, true, QStringLiteral(DSP_SOURCE_DIR "/share/sql"));
        const QDateTime day(QDate(2026, 6, 1), QTime(0, 0));
        {
            fb::Connection conn;
            conn.open(params);
            fill(conn, day);
        }
        Shared shared;
        shared.ProgramFile = QDir(dir.path()).filePath(QStringLiteral("Qorvel"));
        shared.stDBServer = params.database;
        shared.DBUserName = QStringLiteral("SYSDBA");
        shared.stDefCharSet = QStringLiteral("WIN1251");
        for (int n = 1; n <= 7; ++n)
            shared.StatusTable[n].name = QStringLiteral("Status %1").arg(n);
        ScriptedUi ui;
        TDM dm(shared, ui);
        dm.Create();
        gDm = &dm;
        shared.PeriodFrom = day;
        shared.PeriodTo = day.addDays(1);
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
        BestTimes reporter;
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
