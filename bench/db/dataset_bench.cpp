// Reads 20,000 DLV_ORDERS rows ("SELECT * FROM DLV_ORDERS") into a Dataset and, in the same run,
// with a bare loop over the Firebird result set of the same statement (fetch every row, read
// every text blob's bytes, convert nothing). The database is an embedded one made in a
// temporary folder. Last line: "dataset_open_orders ratio R limit 1.5" (R = Dataset time /
// bare time, process CPU time, best of the repetitions).

#include "db/dataset.h"
#include "db/dbcreate.h"
#include "db/firebird.h"

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int Rows = 20000;
const char* const Sql = "SELECT * FROM DLV_ORDERS";
fb::Connection* gConn = nullptr;

void fill(fb::Connection& c)
{
    fb::Statement ins(c, QStringLiteral(
        "INSERT INTO DLV_ORDERS (ORDER_ID, GUEST_ID, ADDRESS_ID, APPLY_TIME, WORK_TIME, STATUS, ORDER_SUMM, PAYED_SUMM, "
        "EXPEDITOR_ID, EXPEDITOR_NAME, WAIT_DELIVERY_TIME, WAY_TIME, DELETED, DISCOUNT, PRODUCTION_TIME, DLV_TYPE, "
        "SUMM_WCD, DATE_INSERT, OPERATOR_ID, OPERATOR_NAME, RESTAURANT_ID, ORDER_NUM, CALCSENDEXP, FULL_DATA, VX7VISIT, "
        "VX7IDENT, ORDER_VERSION) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"));
    const QDateTime base(QDate(2026, 12, 1), QTime(10, 0));
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 30));
    for (int i = 0; i < Rows; ++i) {
        const qint32 visit = 1000 + i;
        const qint32 ident = visit * 10 + 1;
        const QDateTime apply = base.addSecs(i * 60);
        ins.execute({qint64(visit) * 1000000 + ident, qint64(1 + i % 500), qint64(11 + i % 500), apply, apply.addSecs(600),
                     1 + i % 7, 500.0 + i % 1000, 0.0, qint64(2001 + i % 6), QString::fromUtf8("Иван Соколов"),
                     apply.addSecs(3600), zero, (i % 10) * 1.5, zero, i % 2, 480.0 + i % 1000, apply, qint64(1001),
                     QStringLiteral("Anna Petrova"), 1 + i % 2, QString::number(ident), apply.addSecs(1800),
                     QStringLiteral("<Order Visit=\"%1\" Ident=\"%2\"><Item Name=\"Borscht\" Qnt=\"1\"/></Order>").arg(visit).arg(ident),
                     visit, ident});
    }
    c.commit();
}

void BareResultSet(benchmark::State& state)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    IAttachment* att = gConn->attachment();
    ITransaction* tra = gConn->transaction();
    for (auto _ : state) {
        IStatement* stmt = att->prepare(&status, tra, 0, Sql, 3, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* meta = stmt->getOutputMetadata(&status);
        const unsigned n = meta->getCount(&status);
        std::vector<unsigned> blobs;
        std::vector<unsigned> blobNulls;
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
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(bytes);
        if (rows != Rows)
            state.SkipWithError("wrong row count");
    }
    status.dispose();
}

void DatasetOpen(benchmark::State& state)
{
    for (auto _ : state) {
        Dataset ds(gConn);
        ds.open(QString::fromLatin1(Sql));
        benchmark::DoNotOptimize(ds.rowCount());
        if (ds.rowCount() != Rows)
            state.SkipWithError("wrong row count");
    }
}

class BestTimes : public benchmark::ConsoleReporter {
public:
    BestTimes() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> best;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            const double t = r.GetAdjustedCPUTime();   // the engine runs in this process: CPU time is what both spend
            const std::string name = r.run_name.function_name;
            if (!best.count(name) || t < best[name])
                best[name] = t;
        }
    }
};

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
        fill(conn);
        gConn = &conn;

        benchmark::RegisterBenchmark("bare_result_set", BareResultSet)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3);
        benchmark::RegisterBenchmark("dataset_open", DatasetOpen)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3);
        benchmark::Initialize(&argc, argv);
        BestTimes reporter;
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
