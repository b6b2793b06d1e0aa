// The status workflow wired into the real main window: the enabled commands follow the focused
// order (toolbar buttons included), and the menu items run the commands against the simulator.

#include "app/appseams.h"
#include "app/mainform.h"
#include "app/ordergrid.h"
#include "app/ordergridmodel.h"
#include "app/wire_orderlist.h"
#include "app/wire_workflow.h"
#include "cashserver/vx7client.h"
#include "cashserver/vx7transport.h"
#include "db/orderlist.h"
#include "simserver.h"
#include "support/demodm.h"
#include "support/stationfixture.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace {

int g_instance = 0;

class WorkflowWiringGui : public dsp::test::DemoDmTest {
protected:
    void SetUp() override
    {
        DemoDmTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        const QDate today = otherValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
        ASSERT_TRUE(progDir.isValid());
        shared.ProgramDir
            = vx7sim::LayProgramDir(progDir.path(), QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
        sim = std::make_unique<vx7sim::Server>(vx7sim::DemoState(QDateTime::currentDateTime()));
        sim->start();
        cash = std::make_unique<VX7Client>(shared, std::make_unique<HttpVX7Transport>(1000, 3000));
        station = std::make_unique<Station>(Station { shared, ui, clock });
        seams = std::make_unique<AppSeams>();
        InstallOrderListSeams(*seams, *station, composition);
        InstallWorkflowSeams(*seams, *station, composition);
        TMainForm::Options o;
        o.arguments = { QStringLiteral("Qorvel") };
        o.settingsFile = WriteSettings(logDir, MinimalSettings());
        o.instanceName
            = QStringLiteral("DspWorkflow%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_instance);
        form = std::make_unique<TMainForm>(*station, *seams, o);
        ASSERT_TRUE(form->FormCreate());
        shared.VXServerAddress = sim->address();
        station->dm = dm.get();
        station->cash = cash.get();
        shared.Rights = QStringList { QStringLiteral("920"), QStringLiteral("480") };
        shared.PeriodFrom = QDateTime(today.addDays(-1), QTime(0, 0));
        shared.PeriodTo = QDateTime(today.addDays(2), QTime(0, 0));
        WireOrderListCommands(*form, *station, composition);
        WireWorkflowCommands(*form, *station, composition);
        form->resize(1400, 700);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->action(QStringLiteral("UpdateItem"))->trigger();
    }
    void TearDown() override
    {
        form.reset();
        DemoDmTest::TearDown();
    }
    void focus(qint64 id)
    {
        TOrderGrid* grid = FindOrderGrid(*form);
        const int r = dm->cdsOrders.find(QStringLiteral("ORDER_ID"), id);
        ASSERT_GE(r, 0);
        grid->view()->setCurrentIndex(
            grid->model()->indexOfDatasetRow(r, OrderGridModel::columnOf(QStringLiteral("ORDER_NUM"))));
        QApplication::processEvents();
    }
    bool enabled(const char* name) { return form->action(QString::fromLatin1(name))->isEnabled(); }

    QTemporaryDir progDir;
    std::unique_ptr<vx7sim::Server> sim;
    std::unique_ptr<VX7Client> cash;
    std::unique_ptr<Station> station;
    std::unique_ptr<AppSeams> seams;
    Composition composition;
    std::unique_ptr<TMainForm> form;
};

TEST_F(WorkflowWiringGui, ButtonsFollowTheFocusedOrderAndRunTheCommands)
{
    focus(137001371); // waiting
    EXPECT_TRUE(enabled("OrderProduceItem"));
    EXPECT_TRUE(enabled("dxBarLargeButton_Produce"));
    EXPECT_FALSE(enabled("dxBarLargeButton_SENDORDER"));
    EXPECT_FALSE(enabled("OToArchItem"));
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    form->grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/status-main-window-waiting.png"));

    form->action(QStringLiteral("dxBarLargeButton_Produce"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(sim->received(QStringLiteral("QServPrint")).size(), 1u);
    EXPECT_TRUE(ui.shown.isEmpty());

    focus(130001301); // delivered
    EXPECT_TRUE(enabled("dxBarLargeButton_TOARCHIVE"));
    EXPECT_FALSE(enabled("dxBarLargeButton_Produce"));
    EXPECT_FALSE(enabled("ChangeBSItem"));
    focus(139001391); // being edited
    EXPECT_TRUE(enabled("ChangeBSItem"));
    EXPECT_FALSE(enabled("dxBarLargeButton_ORDERREADY"));
}

} // namespace
