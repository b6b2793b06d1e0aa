// The order list of a busy site (bench/busy-site.sql, orders over the last 30 days) refreshed by
// the refresh timer, whose reading runs on a worker. Built three times:
//
// bench_orderlist_stall: the time the window's thread is busy per timer refresh (its own CPU
//   time from the tick until the rows are swapped in, the focus kept and the grid repainted) of
//   20,000 and of 100,000 orders, each as a ratio to a bare fetch of the same query on that
//   thread (best of the repetitions). Last line: "orderlist_window_stall ratio R limit 0.05",
//   R the larger of the two.
// bench_orderlist_memory: (resident memory after a load and 10 timer refreshes of 20,000 orders -
//   resident memory before the first load) / 20,000, against the average UTF-8 bytes of the
//   values the grid shows per order. Last line: "orderlist_memory ratio R limit 4.0".
// bench_foresight_refresh: the timer refresh of 20,000 orders (from the tick until the rows are
//   in and the grid has repainted, worker included: wall time) with the foresight columns
//   ("Expected", "Margin", the late-risk style; the model learned from the site's archive, the
//   forwarders out read beside the list) against the same refresh without them, alternated,
//   best of 7 each. Last line: "foresight_refresh ratio R limit 1.10".
// orderlist_table ORDERS: one row of the README's performance table (not run by bench.sh):
//   load, timer refresh (window's thread), memory after 10 refreshes.
//
// The database is an embedded one made in a temporary folder.

#include "app/ordergrid.h"
#include "app/ordergridmodel.h"
#include "busysite.h"
#include "core/scriptedui.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/dbcreate.h"
#include "db/foresight.h"
#include "db/orderlist.h"
#include "db/tdm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

double threadSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// One busy site: its database, the data module, the list and a grid on it.
class Site {
public:
    explicit Site(int orders)
        : m_orders(orders)
    {
        fb::ConnectionParams params;
        params.database = QDir(m_dir.path()).filePath(QStringLiteral("busy.fdb"));
        params.charset = QStringLiteral("WIN1251");
        dsp::db::CreateDeliveryDatabase(params, false, QStringLiteral(DSP_SOURCE_DIR "/share/sql"));
        {
            fb::Connection conn;
            conn.open(params);
            busysite::Fill(conn, orders, 30);
        }
        busysite::PointStation(m_shared, m_dir.path(), params.database);
        m_dm = std::make_unique<TDM>(m_shared, m_ui);
        m_dm->Create();
        busysite::Month(m_shared);
        m_shared.RefreshAllowed = true;
        m_station = std::make_unique<Station>(Station { m_shared, m_ui, m_shared.clock() });
        m_station->dm = m_dm.get();
        m_list = std::make_unique<TOrderList>(*m_station);
        m_list->Attach();
        m_list->ReportError = [](const QString& message) {
            std::fprintf(stderr, "bench: %s\n", message.toLocal8Bit().constData());
        };
        // The station's own grid, set up as the main window sets it up.
        m_grid = std::make_unique<TOrderGrid>(m_shared);
        m_grid->CreateStyles();
        m_grid->model()->setAlarmState([] { return true; }, [this] { return m_shared.clock().now(); });
        m_grid->resize(1500, 760);
        m_grid->show();
        m_model = m_grid->model();
        m_list->SuspendDisplay = [this](bool on) { m_grid->view()->setUpdatesEnabled(!on); };
    }
    // Connects the grid; from here on the model follows the order dataset.
    void connectGrid() { m_grid->setDataset(&m_dm->cdsOrders); }

    // The first list (a rebuild on this thread); seconds.
    double load()
    {
        QElapsedTimer t;
        t.start();
        m_list->RebuildOrderQuery = true;
        m_list->RefreshOrderList();
        QApplication::processEvents();
        check();
        return double(t.nsecsElapsed()) / 1e9;
    }
    // One refresh as the timer makes it: this thread's CPU seconds from the tick until the rows
    // are in and the grid has repainted.
    double timerRefresh()
    {
        QEventLoop loop;
        bool landed = false;
        m_list->BackgroundRefreshEnded = [&](bool ok) {
            landed = ok;
            loop.quit();
        };
        // The focus sits on an order in the middle, as a dispatcher's would.
        if (m_dm->cdsOrders.isOpen() && !m_dm->cdsOrders.isEmpty())
            m_dm->cdsOrders.setCurrentRow(m_dm->cdsOrders.rowCount() / 2);
        const double start = threadSeconds();
        m_list->RefreshInBackground();
        QElapsedTimer wall;
        wall.start();
        loop.exec();
        // The grid's one repaint after the new rows (asked for by the reset).
        QApplication::processEvents();
        const double busy = threadSeconds() - start;
        m_lastWall = double(wall.nsecsElapsed()) / 1e9;
        if (!landed)
            throw StationError(QStringLiteral("The refresh did not land"));
        check();
        return busy;
    }
    // Wall seconds of the last timer refresh (the worker's reading included).
    double lastWall() const { return m_lastWall; }
    // The foresight of the station: the model learned from the site's archived deliveries (all
    // counted in the statistics), the six forwarders listed; null: none.
    void useForesight(bool on)
    {
        if (on && !m_foresight) {
            m_dm->connMain.execute(QStringLiteral("UPDATE DLV_ORDERS SET USE_IN_CALCULATIONS = 1 WHERE STATUS = 5"));
            m_dm->connMain.commit();
            m_foresight = std::make_unique<Foresight>();
            m_foresight->setModel(LoadTravelModel(m_dm->connMain));
            if (m_foresight->model()->deliveries() == 0)
                throw StationError(QStringLiteral("The busy site has no archived delivery to learn from"));
            m_foresight->fleetRequest = [] { return ForesightFleetRequest { { 2001, 2002, 2003, 2004, 2005, 2006 }, false }; };
        }
        m_station->foresight = on ? m_foresight.get() : nullptr;
    }
    // Orders whose "Expected" the last refresh filled.
    int expectedCount() const
    {
        int n = 0;
        const int c = m_dm->cdsOrders.columnIndex(QStringLiteral("Expected"));
        for (int r = 0; c >= 0 && r < m_dm->cdsOrders.rowCount(); ++r)
            n += m_dm->cdsOrders.value(r, c).isNull() ? 0 : 1;
        return n;
    }
    // Reads the list's query once with a bare fetch (the engine's page cache fills).
    void warmEngine()
    {
        const QString sql = BuildOrderQuery(m_shared.PeriodFrom, m_shared.PeriodTo, m_shared.OrderFilter);
        if (busysite::BareFetch(m_dm->connMain, sql) != m_orders)
            throw StationError(QStringLiteral("The bare fetch missed orders"));
    }
    // The bare fetch of the list's query on this thread: CPU seconds.
    double bareFetch()
    {
        const double start = threadSeconds();
        const long rows = busysite::BareFetch(m_dm->connMain, m_dm->cdsOrders.commandText());
        const double spent = threadSeconds() - start;
        if (rows != m_orders)
            throw StationError(QStringLiteral("The bare fetch read %1 rows").arg(rows));
        return spent;
    }
    // The average UTF-8 bytes of the values the grid shows per order (its visible columns).
    double shownBytesPerOrder() const
    {
        double bytes = 0;
        const int rows = m_dm->cdsOrders.rowCount();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < m_model->columnCount(); ++c)
                if (!OrderGridModel::Columns()[size_t(c)].hidden)
                    bytes += double(m_model->cellText(r, c).toUtf8().size());
        return rows > 0 ? bytes / rows : 0;
    }

private:
    void check() const
    {
        if (m_model->rowCount() != m_orders)
            throw StationError(QStringLiteral("The grid shows %1 orders of %2").arg(m_model->rowCount()).arg(m_orders));
    }

    int m_orders;
    QTemporaryDir m_dir;
    Shared m_shared;
    ScriptedUi m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<Station> m_station;
    std::unique_ptr<TOrderList> m_list;
    std::unique_ptr<TOrderGrid> m_grid;
    OrderGridModel* m_model = nullptr;
    std::unique_ptr<Foresight> m_foresight;
    double m_lastWall = 0;
};

[[maybe_unused]] double stallRatio(int orders, int repetitions)
{
    Site site(orders);
    site.connectGrid();
    site.load();
    double bare = 1e9, busy = 1e9;
    for (int i = 0; i < repetitions; ++i) {
        bare = std::min(bare, site.bareFetch());
        busy = std::min(busy, site.timerRefresh());
    }
    std::printf("%d orders: window's thread %.2f ms per timer refresh, bare fetch %.1f ms, ratio %.4f\n", orders,
                busy * 1e3, bare * 1e3, busy / bare);
    return busy / bare;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
#if defined(BENCH_MODE_stall)
        const double r = std::max(stallRatio(20000, 5), stallRatio(100000, 3));
        std::printf("orderlist_window_stall ratio %.3f limit 0.05\n", r);
#elif defined(BENCH_MODE_foresight)
        Site site(20000);
        site.connectGrid();
        site.load();
        site.useForesight(true);
        site.timerRefresh(); // warm both ways once
        site.useForesight(false);
        site.timerRefresh();
        double with = 1e9, without = 1e9;
        int expected = 0;
        for (int i = 0; i < 7; ++i) {
            site.useForesight(true);
            site.timerRefresh();
            with = std::min(with, site.lastWall());
            expected = site.expectedCount();
            site.useForesight(false);
            site.timerRefresh();
            without = std::min(without, site.lastWall());
            if (site.expectedCount() != 0)
                throw StationError(QStringLiteral("The refresh without foresight filled \"Expected\""));
        }
        if (expected == 0)
            throw StationError(QStringLiteral("The refresh with foresight filled no \"Expected\""));
        std::printf("20000 orders: timer refresh %.1f ms with the foresight columns (%d expected), %.1f ms without\n",
                    with * 1e3, expected, without * 1e3);
        std::printf("foresight_refresh ratio %.3f limit 1.10\n", with / without);
#elif defined(BENCH_MODE_memory)
        constexpr int Orders = 20000;
        Site site(Orders);
        site.connectGrid();
        // The embedded engine runs in this process: its page cache is warmed first with a bare
        // fetch of the list's query, so that "before" holds the engine as a running station has
        // it (with a database server, none of it is in the station).
        site.warmEngine();
        QApplication::processEvents();
        const double before = busysite::ResidentBytes();
        site.load();
        const double loaded = busysite::ResidentBytes();
        for (int i = 0; i < 10; ++i)
            site.timerRefresh();
        QApplication::processEvents();
        const double after = busysite::ResidentBytes();
        std::printf("resident memory after the load: %.1f MiB\n", loaded / 1048576.0);
        const double perOrder = (after - before) / Orders;
        const double shown = site.shownBytesPerOrder();
        std::printf("resident memory: %.1f MiB before the load, %.1f MiB after it and 10 refreshes; %.0f bytes per "
                    "order, %.0f UTF-8 bytes shown per order\n",
                    before / 1048576.0, after / 1048576.0, perOrder, shown);
        std::printf("orderlist_memory ratio %.2f limit 4.0\n", shown > 0 ? perOrder / shown : 0.0);
#else
        const int orders = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
        Site site(orders);
        site.connectGrid();
        const double load = site.load();
        double refresh = 0;
        for (int i = 0; i < 10; ++i)
            refresh += site.timerRefresh();
        QApplication::processEvents();
        std::printf("| %d | %.2f s | %.1f ms | %.0f MiB |\n", orders, load, refresh / 10 * 1e3,
                    busysite::ResidentBytes() / 1048576.0);
#endif
        return 0;
    } catch (const StationError& e) {
        std::fprintf(stderr, "bench: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
