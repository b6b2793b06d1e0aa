// The reference-data windows wired into the real main window: each menu command opens its
// window (found as the active modal window), for the focused order where it needs one.

#include "app/appseams.h"
#include "app/mainform.h"
#include "app/ordergrid.h"
#include "app/ordergridmodel.h"
#include "app/wire_orderlist.h"
#include "app/wire_windows.h"
#include "db/orderlist.h"
#include "support/demodm.h"
#include "support/stationfixture.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

namespace {

int g_instance = 0;

class WindowsWiringGui : public dsp::test::DemoDmTest {
protected:
    void SetUp() override
    {
        DemoDmTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        const QDate today = otherValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
        shared.ProgramDir = logDir.path() + QLatin1Char('/');
        station = std::make_unique<Station>(Station { shared, ui, clock });
        seams = std::make_unique<AppSeams>();
        InstallOrderListSeams(*seams, *station, composition);
        TMainForm::Options o;
        o.arguments = { QStringLiteral("Qorvel") };
        o.settingsFile = WriteSettings(logDir, MinimalSettings());
        o.instanceName = QStringLiteral("DspWindows%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_instance);
        form = std::make_unique<TMainForm>(*station, *seams, o);
        ASSERT_TRUE(form->FormCreate());
        station->dm = dm.get();
        shared.PeriodFrom = QDateTime(today.addDays(-1), QTime(0, 0));
        shared.PeriodTo = QDateTime(today.addDays(2), QTime(0, 0));
        WireOrderListCommands(*form, *station, composition);
        WireWindowCommands(*form, *station, composition);
        form->resize(1200, 600);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->action(QStringLiteral("UpdateItem"))->trigger();
    }
    void TearDown() override
    {
        form.reset();
        DemoDmTest::TearDown();
    }
    // Triggers the action and answers the modal window it opens; the window's object name.
    QString open(const char* action)
    {
        QString seen;
        QTimer::singleShot(300, [&seen] {
            if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                seen = w->objectName();
                w->reject();
            }
        });
        form->action(QLatin1String(action))->trigger();
        QApplication::processEvents();
        return seen;
    }

    std::unique_ptr<Station> station;
    std::unique_ptr<AppSeams> seams;
    Composition composition;
    std::unique_ptr<TMainForm> form;
};

TEST_F(WindowsWiringGui, MenuCommandsOpenTheirWindows)
{
    ASSERT_GT(FindOrderList(*form)->CurrentOrderID(), 0);
    EXPECT_EQ(open("SettingsItem"), QStringLiteral("INIForm"));
    EXPECT_EQ(open("EditPersMNU"), QStringLiteral("FormPersonalEdit"));
    EXPECT_EQ(open("ManagersItem"), QStringLiteral("ExpeditorsForm"));
    EXPECT_EQ(open("ShowExpWorkItem"), QStringLiteral("SEWFilterForm"));
    EXPECT_EQ(open("DetailsItem"), QStringLiteral("DetailsForm"));
    EXPECT_EQ(open("ContentItem"), QStringLiteral("ODetailsForm"));
    EXPECT_EQ(open("RegulItem"), QStringLiteral("FormOrderRules"));
    EXPECT_EQ(open("RestaurantsItem"), QStringLiteral("FormRestaurants"));
    EXPECT_EQ(open("ZonesItem"), QStringLiteral("FormZones"));
    form->action(QStringLiteral("BlackListItem"))->setEnabled(true);
    EXPECT_EQ(open("BlackListItem"), QStringLiteral("FormBlackList"));
    EXPECT_TRUE(ui.errors().isEmpty()) << ui.errors().join('\n').toStdString();
    EXPECT_TRUE(shared.RefreshAllowed);
    EXPECT_FALSE(dm->connMain.inTransaction());
}

} // namespace
