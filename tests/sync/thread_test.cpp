// The comparison thread's life: heartbeats, the watchdog's replacement, and a bounded stop.

#include "syncfixture.h"

#include "core/heartbeat.h"
#include "sync/thcompare.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Stands in for the main window: counts heartbeat events.
class HeartbeatSink : public QObject {
public:
    int beats = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == HeartbeatEvent::EventType) {
            if (static_cast<HeartbeatEvent*>(e)->word() == HeartbeatEvent::Word)
                ++beats;
            return true;
        }
        return QObject::event(e);
    }
};

// Waits (handling posted events) until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

} // namespace

class ThreadTest : public SyncFixture {
protected:
    CompareThreadControl::Options options()
    {
        CompareThreadControl::Options o;
        o.shared = shared;
        o.window = &sink;
        o.makeTransport = [] { return std::make_unique<HttpVX7Transport>(500, 1500); };
        o.cyclePauseMs = 20;
        return o;
    }
    bool stored(const vx7sim::Order& o) { return !column(o, "ORDER_ID").isNull(); }

    HeartbeatSink sink;
};

TEST_F(ThreadTest, TheWatchdogReplacesAThreadThatEndedWhenTheCashServerStopped)
{
    CompareThreadControl control(options());
    const vx7sim::Order first = place({});
    control.start();
    ASSERT_TRUE(waitFor([&] { return stored(first); }, 10000));
    ASSERT_TRUE(waitFor([&] { return sink.beats > 0; }, 5000));
    EXPECT_EQ(control.current()->objectName(), QStringLiteral("ThredCompare"));

    sim->refuseConnections(true);
    ASSERT_TRUE(waitFor([&] { return control.current()->isFinished(); }, 10000));
    const int beats = sink.beats;
    QCoreApplication::processEvents();
    // The clock seam: the watchdog compares the last heartbeat with "now".
    const QDateTime last = QDateTime(QDate(2026, 12, 12), QTime(12, 0));
    EXPECT_FALSE(control.check(last, last.addSecs(150)));
    sim->refuseConnections(false);
    const vx7sim::Order second = place({});
    EXPECT_TRUE(control.check(last, last.addSecs(151)));
    EXPECT_EQ(control.replacements(), 1);
    EXPECT_TRUE(waitFor([&] { return stored(second); }, 10000));
    EXPECT_TRUE(waitFor([&] { return sink.beats > beats; }, 5000));
    EXPECT_TRUE(control.stop());
    EXPECT_EQ(control.abandonedRunning(), 0);
}

TEST_F(ThreadTest, AThreadPastTheJoinLimitKeepsWhatItUsesUntilItEnds)
{
    place({});
    sim->setFault(vx7sim::Fault::make(vx7sim::Fault::Hang, QStringLiteral("DeliveryGetOrderList")));
    std::weak_ptr<Shared> state = shared;
    {
        // A transport that cannot cut its request short (as a site library may be): the thread
        // outlives the join limit.
        struct Uncancellable : HttpVX7Transport {
            Uncancellable() : HttpVX7Transport(500, 1500) {}
            void cancel() override {}
        };
        CompareThreadControl::Options o = options();
        o.makeTransport = [] { return std::make_unique<Uncancellable>(); };
        o.joinLimitMs = 100;
        o.cancelJoinMs = 100;
        auto control = std::make_unique<CompareThreadControl>(o);
        control->start();
        ASSERT_TRUE(waitFor([&] { return !sim->received(QStringLiteral("DeliveryGetOrderList")).empty(); }, 5000));
        QElapsedTimer t;
        t.start();
        const bool ended = control->stop();
        EXPECT_LT(t.elapsed(), 1000);
        ASSERT_FALSE(ended);
        // The thread still waits for the cash server: it holds the state, not the test.
        work.reset();
        cash.reset();
        shared.reset();
        EXPECT_FALSE(state.expired());
        EXPECT_EQ(control->abandonedRunning(), 1);
        // It ends by itself (its request times out) and lets go of the locks.
        EXPECT_TRUE(waitFor([&] { return control->abandonedRunning() == 0; }, 5000));
        std::shared_ptr<Shared> alive = state.lock();
        ASSERT_TRUE(alive);
        EXPECT_TRUE(alive->CashServerLock.try_lock());
        alive->CashServerLock.unlock();
        EXPECT_TRUE(alive->LogLock.try_lock());
        alive->LogLock.unlock();
        const int beats = sink.beats;
        QCoreApplication::processEvents();
        EXPECT_EQ(sink.beats, beats); // no heartbeat after the stop
    }
    EXPECT_TRUE(state.expired()); // released with the thread
    sim->clearFaults();
}

TEST_F(ThreadTest, StoppingDuringAHungRequestEndsWithinTwoSecondsWithNothingHeld)
{
    // The transport's cancel cuts the request; without it the stop would wait for the answer
    // time-out.
    {
        HttpVX7Transport probe(500, 4000);
        sim->setFault(vx7sim::Fault::make(vx7sim::Fault::Hang, QStringLiteral("QRoles")));
        std::thread canceller([&] {
            QThread::msleep(200);
            probe.cancel();
        });
        QElapsedTimer t;
        t.start();
        QByteArray body;
        VX7Stream stream { &body, [](void* c, const void* d, int32_t n) -> int32_t {
                              static_cast<QByteArray*>(c)->append(static_cast<const char*>(d), n);
                              return n;
                          } };
        char error[256] = {};
        const QByteArray address = sim->address().toUtf8();
        probe.CallVX7XMLRPCToStream(address.constData(), "<QRoles/>", 9, &stream, error, sizeof error);
        canceller.join();
        sim->clearFaults();
        ASSERT_LT(t.elapsed(), 3000) << "the HTTP transport did not cut the request short";
    }
    place({});
    sim->setFault(vx7sim::Fault::make(vx7sim::Fault::Hang, QStringLiteral("DeliveryGetOrderList")));
    CompareThreadControl::Options o = options();
    o.makeTransport = [] { return std::make_unique<HttpVX7Transport>(); }; // the station's time-outs
    CompareThreadControl control(o);
    control.start();
    ASSERT_TRUE(waitFor([&] { return !sim->received(QStringLiteral("DeliveryGetOrderList")).empty(); }, 5000));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(control.stop());
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(shared->CashServerLock.try_lock());
    shared->CashServerLock.unlock();
    EXPECT_EQ(control.abandonedRunning(), 0);
    sim->clearFaults();
}
