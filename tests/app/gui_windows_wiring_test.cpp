// The reference-data windows wired into the real main window: each menu command opens its
// window (found as the active modal window), for the focused order where it needs one; the
// placement edited in "Options" applied at once and kept when the window closes.

#include "app/appseams.h"
#include "app/mainform.h"
#include "app/ordergrid.h"
#include "app/ordergridmodel.h"
#include "app/wire_orderlist.h"
#include "app/wire_windows.h"
#include "core/profile.h"
#include "core/settings.h"
#include "db/orderlist.h"
#include "support/demodm.h"
#include "support/modalanswer.h"
#include "support/stationfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {

// Counter that gives every form built in this process a distinct instance name,
// DspWindows<pid>-<n>.
int g_instance = 0;

// Fixture that shows a real, exposed main window over the demo database, with its order list
// loaded so that an order is focused before each test.
class WindowsWiringGui : public dsp::test::DemoDmTest {
protected:
    void SetUp() override
    {
        DemoDmTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        const QDate today = otherValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
        // The program folder is the log folder with a trailing slash.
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
        // The list period around the database's date is set before UpdateItem runs at the end of
        // setup, so the demo orders load.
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
        // seen stays empty if no modal window appears, and the caller's comparison then fails.
        QString seen;
        // The handler reads the window's object name before closing it; seen is returned only
        // after trigger has come back.
        ModalAnswer answer([&seen](QWidget* w) {
            seen = w->objectName();
            w->close();
        });
        form->action(QLatin1String(action))->trigger();
        return seen;
    }

    std::unique_ptr<Station> station;
    std::unique_ptr<AppSeams> seams;
    Composition composition;
    std::unique_ptr<TMainForm> form;
};

TEST_F(WindowsWiringGui, MenuCommandsOpenTheirWindows)
{
    // Details and order-content windows need a focused order, so a current order ID must exist
    // first.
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
    // The black-list command is enabled by hand before it is triggered.
    form->action(QStringLiteral("BlackListItem"))->setEnabled(true);
    EXPECT_EQ(open("BlackListItem"), QStringLiteral("FormBlackList"));
    // After every window has closed, no error may have been reported, refreshing must be allowed
    // again and no transaction may be left open on the main connection.
    EXPECT_TRUE(ui.errors().isEmpty()) << ui.errors().join('\n').toStdString();
    EXPECT_TRUE(shared.RefreshAllowed);
    EXPECT_FALSE(dm->connMain.inTransaction());
}

TEST_F(WindowsWiringGui, PlacementEditedInOptionsIsAppliedAndKeptAtClose)
{
    // The settings file describes the main window's placement keys for the editor.
    {
        // Section and value display names are written so the editor can show the placement keys;
        // the starting values are state 0, position and size 10 each, and auto-hide 1.
        IniFile ini = OpenSettingsFile(shared.SettingsFile);
        const std::pair<const char*, const char*> keys[] = { { "inState", "Window state" }, { "inLeft", "Window left" },
            { "inTop", "Window top" }, { "inWidth", "Window width" }, { "inHeight", "Window height" },
            { "boAdvInfoAutoHide", "Additional information hides itself" } };
        ini.writeString(QStringLiteral("Main"), QStringLiteral("inState"), QStringLiteral("0"));
        for (const char* k : { "inLeft", "inTop", "inWidth", "inHeight" })
            ini.writeString(QStringLiteral("Main"), QLatin1String(k), QStringLiteral("10"));
        ini.writeString(QStringLiteral("MainLayOut"), QStringLiteral("boAdvInfoAutoHide"), QStringLiteral("1"));
        ini.writeString(QStringLiteral("INI_Section_Names"), QStringLiteral("Main"), QStringLiteral("Main window"));
        ini.writeString(QStringLiteral("INI_Section_Names"), QStringLiteral("MainLayOut"), QStringLiteral("Window layout"));
        for (const auto& k : keys)
            ini.writeString(QStringLiteral("INI_Values_Name"), QLatin1String(k.first), QLatin1String(k.second));
        ASSERT_TRUE(ini.save());
    }
    // The form's own auto-hide flag is set to match the value in the file, so unchecking it in the
    // editor is a real change.
    form->setAdvInfoAutoHide(true);
    const QRect edited(70, 60, 900, 500);
    // The handler types the edited rectangle (70, 60, 900, 500) into the four spin boxes named
    // after the keys, unchecks auto-hide and presses OK; an ASSERT failing in here only leaves the
    // handler.
    ModalAnswer answer([&](QWidget* d) {
        ASSERT_EQ(d->objectName(), QStringLiteral("INIForm"));
        const std::pair<const char*, int> values[] = { { "inLeft", edited.left() }, { "inTop", edited.top() },
            { "inWidth", edited.width() }, { "inHeight", edited.height() } };
        for (const auto& v : values) {
            auto* spin = d->findChild<QSpinBox*>(QLatin1String(v.first));
            ASSERT_TRUE(spin) << v.first;
            spin->setValue(v.second);
        }
        auto* hide = d->findChild<QCheckBox*>(QStringLiteral("boAdvInfoAutoHide"));
        ASSERT_TRUE(hide);
        hide->setChecked(false);
        d->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
    });
    form->action(QStringLiteral("SettingsItem"))->trigger();
    // answered() confirms that the handler ran at all, since its assertions cannot stop the test.
    ASSERT_TRUE(answer.answered());
    EXPECT_TRUE(ui.errors().isEmpty()) << ui.errors().join('\n').toStdString();
    EXPECT_EQ(form->geometry(), edited) << "applied at once";
    EXPECT_FALSE(form->advInfoAutoHide());

    // The station writes its placement back as it closes: the edited one.
    form->close();
    const IniFile ini = OpenSettingsFile(shared.SettingsFile);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Main"), QStringLiteral("inLeft"), 0), edited.left());
    EXPECT_EQ(ini.readInteger(QStringLiteral("Main"), QStringLiteral("inTop"), 0), edited.top());
    EXPECT_EQ(ini.readInteger(QStringLiteral("Main"), QStringLiteral("inWidth"), 0), edited.width());
    EXPECT_EQ(ini.readInteger(QStringLiteral("Main"), QStringLiteral("inHeight"), 0), edited.height());
    // With a default of true, false is read only if closing wrote the unchecked value.
    EXPECT_FALSE(ini.readBool(QStringLiteral("MainLayOut"), QStringLiteral("boAdvInfoAutoHide"), true));
}

} // namespace
