// 2,000 new orders brought into an empty delivery database by one comparison cycle (each fetched
// with GetOrder and stored with its full answer), against bare inserts of the same rows in one
// transaction into a second empty database. Last line: "sync_import_2000 ratio R limit 3.0".

#include "syncbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int Orders = 2000;
constexpr double Limit = 3.0;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        SyncBenchWorld world(Orders);
        // Only the cycle's time leaves the block; the station objects end with it, before the bare
        // side starts.
        double importMs = 0;
        {
            VX7Client cash(*world.shared);
            TCompDM dm(*world.shared);
            ComparisonWork work(*world.shared, cash, dm);
            int stored = 0;
            // Only Stored reports are counted, so every order must have been newly stored for the
            // run to count.
            work.setReport([&](const CompareEntryReport& r) {
                stored += r.action == CompareEntryReport::Action::Stored ? 1 : 0;
            });
            QElapsedTimer t;
            t.start();
            // The timed span covers the whole cycle, including fetching each order with its
            // answer.
            work.CompareCycle();
            importMs = double(t.nsecsElapsed()) / 1e6;
            if (stored != Orders) {
                std::fprintf(stderr, "bench: %d of %d orders stored\n", stored, Orders);
                return 1;
            }
        }
        // The same rows, read back, inserted in one transaction into an empty database.
        fb::Connection from;
        from.open(world.params);
        // The stored rows are read back untimed with all their columns, so the bare inserts write
        // exactly what the import wrote.
        fb::Statement read(from, QStringLiteral("select * from DLV_ORDERS"));
        read.execute();
        std::vector<QVariantList> rows;
        QStringList columns;
        for (const auto& c : read.columns())
            columns << c.field;
        while (read.fetch()) {
            QVariantList row;
            for (int i = 0; i < columns.size(); ++i)
                row << read.value(i);
            rows.push_back(row);
        }
        read.closeCursor();
        from.commit();
        fb::ConnectionParams second = world.params;
        second.database = QDir(world.dir.path()).filePath(QStringLiteral("bare.fdb"));
        // A second database made from the same scripts gives the bare side an empty table with the
        // same schema.
        dsp::db::CreateDeliveryDatabase(second, false, QStringLiteral(DSP_SOURCE_DIR "/share/sql"));
        fb::Connection to;
        to.open(second);
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        // Timed from here: only the transaction, the prepared insert, its executions and the
        // commit.
        QElapsedTimer t;
        t.start();
        to.startTransaction();
        // One statement with a placeholder per column, prepared once and executed for every row.
        fb::Statement insert(to, QStringLiteral("insert into DLV_ORDERS (%1) values (%2)")
                                     .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        for (const QVariantList& row : rows)
            insert.execute(row);
        to.commit();
        const double bareMs = double(t.nsecsElapsed()) / 1e6;
        // Checked after timing: fewer rows read back would mean the bare side inserted less than
        // the import stored.
        if (int(rows.size()) != Orders) {
            std::fprintf(stderr, "bench: %zu rows read back\n", rows.size());
            return 1;
        }
        std::fprintf(stderr, "%d new orders: import %.1f ms, bare inserts %.1f ms\n", Orders, importMs, bareMs);
        std::printf("sync_import_2000 ratio %.2f limit %.1f\n", bareMs > 0 ? importMs / bareMs : 0.0, Limit);
        return 0;
    } catch (const StationError& e) {
        std::fprintf(stderr, "bench: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
