// The latency of a new order placed in the simulator until its row is in DLV_ORDERS, with the
// comparison thread running (the station's cycle pause) over 200 orders: p95 over 50 tries, as a
// ratio to one cycle pause plus one measured cycle (a new order lands within the next cycle).
// Last line: "sync_latency ratio R limit 2.0".

#include "syncbench.h"

#include "simcontrol.h"
#include "sync/thcompare.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace {

// The busy-site variant is built from this file with these set (see CMakeLists.txt): the budget
// is then the pause plus two cycles, and the ratio must stay within it.
#ifndef SYNC_LATENCY_ORDERS
#define SYNC_LATENCY_ORDERS 200
#define SYNC_LATENCY_CYCLES 1
#define SYNC_LATENCY_LIMIT 2.0
#define SYNC_LATENCY_NAME "sync_latency"
#endif
constexpr int Orders = SYNC_LATENCY_ORDERS;
constexpr int Tries = 50;
constexpr double Limit = SYNC_LATENCY_LIMIT;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        SyncBenchWorld world(Orders);
        // One cycle measured on its own, over the stored (unchanged) orders.
        double cycleMs = 0;
        {
            VX7Client cash(*world.shared);
            TCompDM dm(*world.shared);
            ComparisonWork work(*world.shared, cash, dm);
            work.CompareCycle();
            std::vector<double> cycles;
            QElapsedTimer t;
            for (int i = 0; i < 5; ++i) {
                t.start();
                work.CompareCycle();
                cycles.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            cycleMs = Median(cycles);
        }
        CompareThreadControl::Options o;
        o.shared = world.shared;
        CompareThreadControl control(o);
        control.start();
        fb::Connection check;
        check.open(world.params);
        std::vector<double> latencies;
        for (int i = 0; i < Tries; ++i) {
            vx7sim::NewOrder n;
            n.visit = 20000 + i;
            world.sim->withState([&](vx7sim::State& s) { vx7sim::PlaceOrder(s, n, QDateTime::currentDateTime()); });
            const QString sql = QStringLiteral("select 1 from DLV_ORDERS where ORDER_ID=%1")
                                    .arg(OrderIdentifierText(n.visit, (n.visit * 10 + 1) % 1000000));
            QElapsedTimer t;
            t.start();
            while (check.selectValue(sql).isNull()) {
                check.commit();
                if (t.elapsed() > 20000) {
                    std::fprintf(stderr, "bench: order %d did not arrive\n", n.visit);
                    return 1;
                }
                QThread::msleep(5);
            }
            check.commit();
            latencies.push_back(double(t.nsecsElapsed()) / 1e6);
            // Placed at a random moment of the cycle, not right after the last one.
            QThread::msleep(ulong(37 * i % 900));
        }
        control.stop();
        std::sort(latencies.begin(), latencies.end());
        const double p95 = latencies[size_t(Tries * 95 / 100) - 1];
        const double budget = CompareTiming::CyclePauseMs + SYNC_LATENCY_CYCLES * cycleMs;
        std::fprintf(stderr, "p95 %.1f ms, median %.1f ms; one cycle %.1f ms + pause %d ms\n", p95,
            latencies[latencies.size() / 2], cycleMs, CompareTiming::CyclePauseMs);
        std::printf("%s ratio %.2f limit %.1f\n", SYNC_LATENCY_NAME, p95 / budget, Limit);
        return 0;
    } catch (const StationError& e) {
        std::fprintf(stderr, "bench: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
