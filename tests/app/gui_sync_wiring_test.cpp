// The comparison thread wired into the real main window: started on a branch's main station,
// a discounted order placed on the cash server reaches the order list with a positive discount
// percentage, heartbeats reach the window, and destroying the window stops the thread.

#include "app/appseams.h"
#include "app/linkindicators.h"
#include "app/mainform.h"
#include "app/wire_orderlist.h"
#include "app/wire_sync.h"
#include "core/settings.h"
#include "simcontrol.h"
#include "simserver.h"
#include "support/demodm.h"
#include "support/stationfixture.h"
#include "sync/comparecycle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

namespace {

// Each fixture setup increments this counter, so every form built in this process gets a distinct
// instance name of the form DspSync<pid>-<n>.
int g_instance = 0;

// Fixture that builds a real main window on the demo database from DemoDmTest, pointed at a
// simulated cash server, with the order list and sync seams installed before the window exists.
class SyncWiringGui : public dsp::test::DemoDmTest {
protected:
    void SetUp() override
    {
        DemoDmTest::SetUp();
        // A fatal failure or skip in the base setup leaves the database unusable, so nothing below
        // is built and each test body would meet a null form.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(progDir.isValid());
        shared.ProgramDir
            = vx7sim::LayProgramDir(progDir.path(), QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
        // The simulator starts from the demo state at the current time, so its port is known
        // before the settings text below is written.
        sim = std::make_unique<vx7sim::Server>(vx7sim::DemoState(QDateTime::currentDateTime()));
        sim->start();
        station = std::make_unique<Station>(Station { shared, ui, clock });
        seams = std::make_unique<AppSeams>();
        // Both seam sets go into seams before TMainForm is constructed, because the form takes the
        // seams in its constructor.
        InstallOrderListSeams(*seams, *station, composition);
        InstallSyncSeams(*seams, *station, composition);
        TMainForm::Options o;
        o.arguments = { QStringLiteral("Qorvel") };
        // This text replaces the single stVXServer line of the minimal settings with the
        // simulator's address, its port (for example port 45000 gives inVXPort=45000) and the demo
        // database connection, with user name and password passed through ScrambleDBText.
        const QString servers = QStringLiteral("stVXServer=127.0.0.1\ninVXPort=%1\nstDBServer=%2\ndbuname=%3\n"
                                               "dbpass=%4\nstDefCharSet=WIN1251\ninrestid=1\n")
                                    .arg(sim->port())
                                    .arg(shared.stDBServer, ScrambleDBText(shared.DBUserName),
                                        ScrambleDBText(shared.DBPassword));
        // The [Settings] block marks the station as a call-centre branch's main station rather
        // than the centre, the case in which the tests expect the comparison thread to be started.
        o.settingsFile = WriteSettings(logDir,
            MinimalSettings(QStringLiteral("[Settings]\nboUseCallCenter=1\nboIsCenter=0\nboISMainSDisp=1\n"))
                .replace(QStringLiteral("stVXServer=127.0.0.1\n"), servers));
        o.instanceName = QStringLiteral("DspSync%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_instance);
        form = std::make_unique<TMainForm>(*station, *seams, o);
        ASSERT_TRUE(form->FormCreate());
        // The demo data module is handed to the station only after FormCreate succeeds, and the
        // order list commands are wired after that.
        station->dm = dm.get();
        WireOrderListCommands(*form, *station, composition);
    }
    void TearDown() override
    {
        // The form is destroyed before the simulator stops; the first test relies on that
        // destruction to end the comparison thread.
        form.reset();
        if (sim)
            sim->stop();
        DemoDmTest::TearDown();
    }
    // Polls the condition every 20 ms while processing events, and gives up only after a failed
    // check once more than ms has elapsed; with ms 15000 that is roughly 750 polls.
    bool waitFor(const std::function<bool()>& condition, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!condition()) {
            if (t.elapsed() > ms)
                return false;
            QTest::qWait(20);
        }
        return true;
    }
    // True when DLV_ORDERS holds a row whose ORDER_ID equals id; the id is pasted into the SQL
    // text as is.
    bool stored(const QString& id)
    {
        return !otherValue(QStringLiteral("select ORDER_ID from DLV_ORDERS where ORDER_ID=") + id).isNull();
    }

    QTemporaryDir progDir;
    std::unique_ptr<vx7sim::Server> sim;
    std::unique_ptr<Station> station;
    std::unique_ptr<AppSeams> seams;
    Composition composition;
    std::unique_ptr<TMainForm> form;
};

TEST_F(SyncWiringGui, ADiscountedOrderFlowsIntoTheListAndTheThreadStopsWithTheWindow)
{
    ASSERT_TRUE(form->comparisonThreadStarted());
    vx7sim::NewOrder n;
    n.visit = 9701;
    n.price = 100000;
    // A price of 100000 with a discount sum of -10000 should be listed as a 10 percent discount.
    n.discountSum = -10000;
    sim->withState([&](vx7sim::State& s) { vx7sim::PlaceOrder(s, n, QDateTime::currentDateTime()); });
    const QString id = OrderIdentifierText(9701, 97011);
    ASSERT_TRUE(waitFor([&] { return stored(id); }, 15000));
    // Heartbeats reach the window (the manual clock tells them apart).
    clock.advanceMs(1000);
    // The manual clock only moves when advanced, so a heartbeat equal to the advanced time must
    // have been recorded after the advance.
    EXPECT_TRUE(waitFor([&] { return form->lastHeartbeat() == clock.now(); }, 5000));

    const QDate today = otherValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
    // The list period runs from yesterday to two days ahead of the database's date, so the order
    // just placed falls inside it when UpdateItem reloads the list.
    shared.PeriodFrom = QDateTime(today.addDays(-1), QTime(0, 0));
    shared.PeriodTo = QDateTime(today.addDays(2), QTime(0, 0));
    form->action(QStringLiteral("UpdateItem"))->trigger();
    const int row = dm->cdsOrders.find(QStringLiteral("ORDER_ID"), id.toLongLong());
    ASSERT_GE(row, 0);
    // 10000 / 100000 × 100 gives 10.0, a positive percentage even though the discount sum is
    // negative.
    EXPECT_DOUBLE_EQ(dm->cdsOrders.value(row, QStringLiteral("FDiscount")).toDouble(), 10.0);

    QElapsedTimer t;
    t.start();
    form.reset();
    // Destroying the window, and with it the thread, must take less than 2.5 seconds.
    EXPECT_LT(t.elapsed(), 2500);
    // No thread is left: an order placed now never arrives.
    n.visit = 9702;
    sim->withState([&](vx7sim::State& s) { vx7sim::PlaceOrder(s, n, QDateTime::currentDateTime()); });
    // After 2.5 seconds without a thread, order 9702 must still be absent from the database.
    QTest::qWait(2500);
    EXPECT_FALSE(stored(OrderIdentifierText(9702, 97021)));
}

TEST_F(SyncWiringGui, TheThreadsEndShowsInItsIndicatorUntilANewThreadWorks)
{
    ASSERT_TRUE(form->comparisonThreadStarted());
    WireLinkIndicators(*form, *station, composition);
    QLabel* link = form->statusBar()->findChild<QLabel*>(QStringLiteral("ComparisonLink"));
    QLabel* cash = form->statusBar()->findChild<QLabel*>(QStringLiteral("CashServerLink"));
    ASSERT_TRUE(link && cash);
    EXPECT_TRUE(link->isVisibleTo(form.get()));
    const QString caption = QStringLiteral("New orders");
    // Working: a heartbeat the watchdog has seen.
    clock.advanceMs(1000);
    ASSERT_TRUE(waitFor([&] { return link->text() == caption; }, 20000)) << link->text().toStdString();

    // The cash server goes away: the thread's order list fails and the thread ends.
    sim->refuseConnections(true);
    ASSERT_TRUE(waitFor([&] { return link->text().startsWith(caption + QStringLiteral(" stopped")); }, 20000))
        << link->text().toStdString();
    // The restart is due 150000 ms (150 s) after the last heartbeat and is shown as HH:mm:ss.
    const QDateTime due = form->lastHeartbeat().addMSecs(150'000);
    EXPECT_EQ(link->text(), caption + QStringLiteral(" stopped, restart ") + due.toString(QStringLiteral("HH:mm:ss")));
    EXPECT_TRUE(link->toolTip().contains(QStringLiteral("so no new orders arrive"))) << link->toolTip().toStdString();
    EXPECT_TRUE(link->toolTip().contains(QStringLiteral("Can not connect to ZA7Dere!"))) << link->toolTip().toStdString();
    EXPECT_TRUE(cash->text().startsWith(QStringLiteral("Cash server down since "))) << cash->text().toStdString();
    form->resize(1280, 700);
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    form->grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/attention-thread-stopped.png"));

    // The watchdog's time: a new thread; with the cash server back it works again.
    sim->refuseConnections(false);
    // Advancing 150001 ms passes that due time by one millisecond, so the watchdog starts a new
    // thread and the indicator shows the current time as the restart.
    clock.advanceMs(150'001);
    const QString restarted = caption + QStringLiteral(" stopped, restart ") + clock.now().toString(QStringLiteral("HH:mm:ss"));
    ASSERT_TRUE(waitFor([&] { return link->text() == restarted; }, 20000)) << link->text().toStdString();
    // One more second lets a heartbeat from the new thread be seen, which brings back the plain
    // caption.
    clock.advanceMs(1000);
    ASSERT_TRUE(waitFor([&] { return link->text() == caption; }, 20000)) << link->text().toStdString();
    EXPECT_TRUE(waitFor([&] { return cash->text() == QStringLiteral("Cash server"); }, 20000));
}

} // namespace
