#pragma once
// Shared pieces of the order benchmarks: the data of a busy site (bench/busy-site.sql), the bare
// fetch every order benchmark is measured against, the resident memory of the process and a
// reporter keeping the best time of each benchmark.
//
// Usage:
//     busysite::Fill(connection, 20000, 30);               // orders over the last 30 days
//     long rows = busysite::BareFetch(connection, sql);   // the raw baseline of one query
//     busysite::BestTimes reporter;                        // reporter.best["name"] after the run
//
// Threading: the thread of the connection.

#include "core/shared.h"
#include "db/dbcreate.h"
#include "db/firebird.h"

#include <firebird/Interface.h>

#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace busysite {

// Fills an empty delivery database with `orders` orders over the `days` days that end today.
inline void Fill(fb::Connection& connection, int orders, int days)
{
    QFile f(QStringLiteral(DSP_SOURCE_DIR "/bench/busy-site.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw StationError(QStringLiteral("Cannot read bench/busy-site.sql"));
    QString script = QString::fromUtf8(f.readAll());
    script.replace(QStringLiteral("{ORDERS}"), QString::number(orders));
    script.replace(QStringLiteral("{DAYS}"), QString::number(days));
    dsp::db::RunScript(connection, script, false);
    connection.commit();
}

// The shared state of a station on that (embedded) database: its program file in `dir`, the
// account and character set, seven status names.
inline void PointStation(Shared& shared, const QString& dir, const QString& database)
{
    shared.ProgramFile = dir + QStringLiteral("/Qorvel");
    shared.stDBServer = database;
    shared.DBUserName = QStringLiteral("SYSDBA");
    shared.stDefCharSet = QStringLiteral("WIN1251");
    for (int n = 1; n <= 7; ++n)
        shared.StatusTable[n].name = QStringLiteral("Status %1").arg(n);
}

// The list's period: the 30 days that end today (set after the data module's creation, which
// sets today).
inline void Month(Shared& shared)
{
    shared.PeriodFrom = QDateTime(QDate::currentDate().addDays(-29), QTime(0, 0));
    shared.PeriodTo = QDateTime(QDate::currentDate().addDays(1), QTime(0, 0));
}

// The raw way to the rows of a query: prepare, fetch every row into the message buffer, convert
// nothing. With readBlobs, every blob's bytes are read as well (for a reader that needs them).
inline long BareFetch(fb::Connection& connection, const QString& sql, bool readBlobs = false)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    fb::ReadScope scope(connection);
    IAttachment* att = connection.attachment();
    ITransaction* tra = connection.transaction();
    const QByteArray text = sql.toUtf8();
    IStatement* stmt = att->prepare(&status, tra, 0, text.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&status);
    const unsigned n = meta->getCount(&status);
    std::vector<unsigned> blobs, blobNulls;
    for (unsigned i = 0; readBlobs && i < n; ++i)
        if ((meta->getType(&status, i) & ~1u) == SQL_BLOB) {
            blobs.push_back(meta->getOffset(&status, i));
            blobNulls.push_back(meta->getNullOffset(&status, i));
        }
    std::vector<unsigned char> buffer(meta->getMessageLength(&status));
    IResultSet* rs = stmt->openCursor(&status, tra, nullptr, nullptr, meta, 0);
    long rows = 0;
    size_t bytes = 0;
    std::vector<char> chunk(32768);
    while (rs->fetchNext(&status, buffer.data()) == IStatus::RESULT_OK) {
        ++rows;
        for (size_t b = 0; b < blobs.size(); ++b) {
            if (*reinterpret_cast<short*>(buffer.data() + blobNulls[b]))
                continue;
            IBlob* blob = att->openBlob(&status, tra, reinterpret_cast<ISC_QUAD*>(buffer.data() + blobs[b]), 0, nullptr);
            unsigned got = 0;
            for (;;) {
                const int r = blob->getSegment(&status, unsigned(chunk.size()), chunk.data(), &got);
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

// Resident memory of this process in bytes.
inline double ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// Keeps the best (lowest) time per benchmark: real time, or CPU time of the process when the
// engine runs in it and both sides spend it.
class BestTimes : public benchmark::ConsoleReporter {
public:
    explicit BestTimes(bool cpuTime = false)
        : ConsoleReporter(OO_Tabular), m_cpu(cpuTime)
    {
    }
    std::map<std::string, double> best;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            const double t = m_cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            const std::string name = r.run_name.function_name;
            if (!best.count(name) || t < best[name])
                best[name] = t;
        }
    }

private:
    bool m_cpu;
};

}  // namespace busysite
