// The main window while its database server restarts: a private server of the test's own is
// stopped under the window with a filled order grid and started again. The grid keeps its rows,
// the status bar shows one warning (no box at any tick), and when the server is back the warning
// goes and the grid shows what another station stored meanwhile. Screenshots go to screenshots/
// in the program directory.

#include "app/appseams.h"
#include "app/mainform.h"
#include "app/ordergrid.h"
#include "app/ordergridmodel.h"
#include "app/wire_dbconnection.h"
#include "app/wire_orderlist.h"
#include "core/clock.h"
#include "core/messages.h"
#include "core/scriptedui.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/orderlist.h"
#include "db/tdm.h"
#include "support/firebird_test.h"
#include "support/privatefirebird.h"
#include "support/stationfixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

namespace {

using namespace dsp::test;

// Runs the event loop until `done` or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; !done() && waited < ms; waited += 25)
        QTest::qWait(25);
    return done();
}

void Screenshot(QWidget& window, const char* name)
{
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    QApplication::processEvents();
    window.grab().toImage().save(QStringLiteral(DSP_BIN_DIR "/screenshots/") + QString::fromLatin1(name));
}

TEST(DBRestartWindow, TheGridKeepsItsRowsOneWarningShowsAndTheListComesBack)
{
    DSP_START_PRIVATE_FIREBIRD(server);
    const std::unique_ptr<TempDatabase> copy = FreshDatabase(true);
    ASSERT_TRUE(copy && copy->ok());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Shared shared;
    ManualClock clock;
    ScriptedUi ui;
    server.pointStation(shared, copy->filePath(), dir.path());
    shared.ProgramDir = dir.path() + QLatin1Char('/');
    shared.setClock(&clock);
    TDM dm(shared, ui);
    dm.Create();
    ASSERT_TRUE(dm.Connected());
    dm.link.setReconnectIntervalMs(300);
    const QDate today = dm.connMain.selectValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();

    Station station { shared, ui, clock };
    AppSeams seams;
    Composition composition;
    InstallOrderListSeams(seams, station, composition);
    TMainForm::Options o;
    o.arguments = { QStringLiteral("Qorvel") };
    o.settingsFile = WriteSettings(dir, MinimalSettings());
    o.instanceName = QStringLiteral("DspDBRestart%1").arg(QCoreApplication::applicationPid());
    TMainForm form(station, seams, o);
    ASSERT_TRUE(form.FormCreate());
    station.dm = &dm;
    WireOrderListCommands(form, station, composition);
    WireDBConnection(form, station, composition);
    shared.PeriodFrom = QDateTime(today.addDays(-7), QTime(0, 0));
    shared.PeriodTo = QDateTime(today.addDays(2), QTime(0, 0));
    form.resize(1280, 700);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TOrderList* list = FindOrderList(form);
    TOrderGrid* grid = FindOrderGrid(form);
    ASSERT_TRUE(list && grid);
    list->RebuildOrderQuery = true;
    form.action(QStringLiteral("UpdateItem"))->trigger();
    const int rows = grid->model()->rowCount();
    ASSERT_GT(rows, 0);
    const auto warnings = [&form] {
        return form.statusBar()->findChildren<QLabel*>(QStringLiteral("DBConnectionLabel"));
    };
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_FALSE(warnings()[0]->isVisible());
    // The status bar as the dispatcher sees it: the selection, the totals, the manager.
    form.setStatusPanel(0, QStringLiteral("Orders of 13.12.2026; all statuses"));
    form.setStatusPanel(1, QStringLiteral("Orders: 12  Sum: 16,960.00  With discount: 16,744.00  Paid: 2,390.00"));
    form.setStatusPanel(2, QStringLiteral("Manager: Anna Petrova"));

    // Another station stores an order, then the server goes away before this one read it.
    {
        fb::Connection other;
        other.open(dm.connMain.params());
        other.execute(QStringLiteral("INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM, STATUS, DELETED, WAIT_DELIVERY_TIME) "
                                     "VALUES (990000011, '9911', 1, 0, ?)"),
                      { QDateTime(today, QTime(14, 0)) });
        other.commit();
    }
    server.stop();
    // Ticks of the refresh timer while it is away (each one given time for its reading).
    std::vector<bool> ended;
    list->BackgroundRefreshEnded = [&ended](bool landed) { ended.push_back(landed); };
    for (int tick = 0; tick < 4; ++tick) {
        seams.refreshOrderList(form);
        QTest::qWait(400);
    }
    ASSERT_TRUE(WaitFor([&] { return dm.link.isDown(); }, 10000));
    EXPECT_EQ(ended, std::vector<bool> { false }); // the first tick's reading failed, the others waited
    EXPECT_TRUE(ui.errors().isEmpty()) << ui.errors().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings()[0]->isVisible());
    EXPECT_EQ(warnings()[0]->text(), QString::fromUtf8(msg::DbConnectionLostWarning));
    EXPECT_EQ(grid->model()->rowCount(), rows);
    EXPECT_EQ(dm.cdsOrders.find(QStringLiteral("ORDER_ID"), 990000011), -1);
    // The warning beside them cuts none of the panels: on a 1280-pixel window it is whole too; on
    // a 1024-pixel one it gives way, and the window stays as wide as it was made.
    const auto panelsWhole = [&form] {
        QApplication::processEvents();
        for (int i = 0; i < 3; ++i) {
            auto* panel = form.statusBar()->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i));
            ASSERT_NE(panel, nullptr);
            EXPECT_GE(panel->width(), panel->sizeHint().width()) << form.width() << " " << panel->text().toStdString();
        }
    };
    panelsWhole();
    EXPECT_GE(warnings()[0]->width(), warnings()[0]->sizeHint().width());
    Screenshot(form, "db-connection-lost.png");
    form.resize(1024, 700);
    panelsWhole();
    EXPECT_EQ(form.width(), 1024);
    EXPECT_GT(warnings()[0]->width(), 0);
    Screenshot(form, "db-connection-lost-1024.png");
    form.resize(1280, 700);

    // Back: the warning goes by itself and the grid shows the order stored meanwhile.
    ASSERT_TRUE(server.start()) << server.why().toStdString();
    EXPECT_TRUE(WaitFor([&] { return !warnings()[0]->isVisible(); }, 20000));
    EXPECT_TRUE(WaitFor([&] { return grid->model()->rowCount() == rows + 1; }, 10000));
    EXPECT_GE(dm.cdsOrders.find(QStringLiteral("ORDER_ID"), 990000011), 0);
    EXPECT_TRUE(ui.errors().isEmpty()) << ui.errors().join(QLatin1Char('\n')).toStdString();
    Screenshot(form, "db-connection-back.png");
    list->BackgroundRefreshEnded = nullptr;
    dm.connMain.close();
}

} // namespace
