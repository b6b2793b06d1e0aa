// The comparison thread's own connection when the database server restarts: a private server of
// the test's own is stopped between two cycles and started again; the cycles go on without
// ending the thread, the loss and the return are logged once each, and the order placed while
// the server was away is stored when it is back.

#include "cashserver/vx7client.h"
#include "core/messages.h"
#include "core/shared.h"
#include "simcontrol.h"
#include "simserver.h"
#include "support/firebird_test.h"
#include "support/privatefirebird.h"
#include "support/stationfixture.h"
#include "sync/comparecycle.h"
#include "sync/compdm.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace dsp::test;

TEST(CompareDBRestart, TheThreadsConnectionComesBackByItself)
{
    DSP_REQUIRE_FIREBIRD_SERVER();
    const std::unique_ptr<TempDatabase> copy = FreshDatabase(false);
    ASSERT_TRUE(copy && copy->ok());
    PrivateFirebirdServer server;
    if (!server.start())
        GTEST_SKIP() << "No private Firebird server: " << server.why().toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto shared = std::make_shared<Shared>();
    shared->ProgramFile = QDir(dir.path()).filePath(QStringLiteral("Qorvel"));
    shared->ProgramDir = vx7sim::LayProgramDir(dir.path(), QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
    vx7sim::State state = vx7sim::DemoState(QDateTime::currentDateTime());
    state.orders.clear();
    vx7sim::Server sim(std::move(state));
    sim.start();
    shared->VXServerAddress = sim.address();
    shared->stDBServer = server.database(copy->filePath());
    shared->DBUserName = QStringLiteral("SYSDBA");
    shared->DBPassword = TestServer().password;
    shared->stDefCharSet = QStringLiteral("WIN1251");
    shared->inrestid = 1;
    VX7Client cash(*shared, std::make_unique<HttpVX7Transport>(1000, 3000));
    TCompDM dm(*shared);
    ASSERT_TRUE(dm.openError().isEmpty()) << dm.openError().toStdString();
    dm.setReconnectIntervalMs(100);
    ComparisonWork work(*shared, cash, dm);
    const auto place = [&](qint32 visit) {
        vx7sim::NewOrder n;
        n.visit = visit;
        return sim.withState([&](vx7sim::State& s) { return vx7sim::PlaceOrder(s, n, QDateTime::currentDateTime()); });
    };
    const auto stored = [&](const vx7sim::Order& o) {
        fb::Connection c;
        c.open([&] {
            fb::ConnectionParams p = copy->params();
            p.database = server.database(copy->filePath());
            return p;
        }());
        return c.selectValue(QStringLiteral("select count(*) from DLV_ORDERS where ORDER_ID=?"),
                    { OrderIdentifierText(o.visit, o.ident).toLongLong() })
                   .toInt()
            == 1;
    };

    const vx7sim::Order first = place(801);
    work.CompareCycle();
    EXPECT_TRUE(stored(first));

    server.stop();
    const vx7sim::Order second = place(802);
    // Cycles while the server is away end neither with an error nor the thread.
    for (int cycle = 0; cycle < 3; ++cycle)
        EXPECT_NO_THROW(work.CompareCycle());
    EXPECT_TRUE(dm.connectionLost());

    ASSERT_TRUE(server.start()) << server.why().toStdString();
    QThread::msleep(150);
    EXPECT_NO_THROW(work.CompareCycle());
    EXPECT_FALSE(dm.connectionLost());
    EXPECT_TRUE(stored(second));

    const QStringList log = ReadLines(shared->LogFileName());
    const auto count = [&log](const char* m) {
        return log.filter(QString::fromUtf8(m).section(QLatin1Char('%'), 0, 0)).size();
    };
    EXPECT_EQ(count(msg::LogCompareDbLost), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(msg::LogCompareDbReconnected), 1) << log.join(QLatin1Char('\n')).toStdString();
    dm.Release();
    sim.stop();
}

} // namespace
