/*
 * Tests for the station main window and its helpers. Most tests build a StationUnderTest: it
 * writes a settings file into a temporary folder, constructs TMainForm over a Shared state, a
 * scripted UI, a manual clock and RecordingSeams, then runs FormCreate. Each test then checks one
 * or more of these: the log file, the order of seam calls, the enabled, visible and menu state of
 * named actions, the timers, or the files the form writes back on close or destruction. Several
 * tests need a real display, because they wait for exposed windows, send key clicks, grab the
 * screen or edit the X11 client list.
 */
#include "app/mainform.h"
#include "app/stationapplication.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/heartbeat.h"
#include "core/printer.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/scriptedui.h"
#include "core/shared.h"
#include "support/modalanswer.h"
#include "support/stationfixture.h"
#include "support/x11windows.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Replaces the station hooks with recorders. Each hook appends its name to calls, so tests compare
// the exact sequence. Login answers come from a scripted queue, and the restaurant-working answer
// and the refresh count are plain fields that tests set or read.
struct RecordingSeams : StationSeams {
    QStringList calls;
    // Answers for login, used front first. Once the queue is empty, login returns 1, so a queue of
    // {0, 5, 1} yields three login calls before start-up goes on.
    std::deque<int> logins;
    // Returned by isRestaurantWorking. MenuAdaptation sets it false to expect the "Renew" caption
    // on the stop command.
    bool working = true;
    // Counts refreshOrderList calls, which is how the timer test sees whether an UpdateTimer tick
    // got through to a refresh.
    int refreshes = 0;
    // Adds three employees, E0 to E2, with ident 1 to 3. Only index 1 gets role 9 and the others
    // get role 2. With inPersonalRole=9 the login is offered one candidate, and without that
    // setting it is offered all three.
    void reloadEmployees(Station& st) override
    {
        calls << QStringLiteral("reloadEmployees");
        for (int i = 0; i < 3; ++i) {
            auto e = std::make_unique<TPersonalItem>();
            e->ident = i + 1;
            e->role = i == 1 ? 9 : 2;
            st.shared.Employees.add(QStringLiteral("E%1").arg(i), std::move(e));
        }
    }
    // Records how many candidates were offered, e.g. "login 3", then returns the next scripted
    // answer or 1 when none is left.
    int login(Station&, const EmployeeView& candidates) override
    {
        calls << QStringLiteral("login %1").arg(candidates.size());
        if (logins.empty())
            return 1;
        const int r = logins.front();
        logins.pop_front();
        return r;
    }
    void startComparisonThread(TMainForm&) override { calls << QStringLiteral("startCompare"); }
    void stopComparisonThread(TMainForm&) override { calls << QStringLiteral("stopCompare"); }
    void refreshOrderList(TMainForm&) override { ++refreshes; }
    bool isRestaurantWorking(Station&, qint32) override { return working; }
};

// Counter that makes each default instance name unique within this process; the pid keeps it apart
// from other test processes. Tests that pass an existing name on purpose simulate a second copy of
// the station.
int g_instance = 0;

// One station with its main window in a temporary program folder.
struct StationUnderTest {
    // Owns the temporary program folder. ProgramFile points inside it, so dxBars.ini is written
    // there, as BarLayoutIsStoredAndRestored reads it. Declaration order matters: shared, ui and
    // clock must exist before station, which is built from them, and form is destroyed before
    // seams and station, which it uses.
    QTemporaryDir dir;
    Shared shared;
    ScriptedUi ui;
    // Fixed moment for every timestamp. kTimestamp must spell out the same moment, and ReportFrom
    // is expected to equal its date.
    ManualClock clock { QDateTime(QDate(2026, 12, 12), QTime(4, 10, 38)) };
    Station station { shared, ui, clock };
    RecordingSeams seams;
    std::unique_ptr<TMainForm> form;
    QString iniPath;

    // The default argument is evaluated on each construction, so every default StationUnderTest
    // takes a fresh ++g_instance number.
    explicit StationUnderTest(const QString& instance
        = QStringLiteral("DspGuiTest%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_instance))
        : instanceName(instance)
    {
        // Set before anything reads the time, so log lines and dates come from the manual clock
        // rather than the system clock.
        shared.setClock(&clock);
        shared.ProgramFile = dir.filePath(QStringLiteral("Qorvel"));
    }
    // Writes the settings, fills Options and builds the form, returning FormCreate's result. False
    // means start-up stopped, as with a missing cash server or a refused second copy. The default
    // arguments hold only the program path.
    bool create(const QString& ini, QStringList args = { QStringLiteral("Qorvel") })
    {
        // Kept so tests can read back what the form saved into the same file on close.
        iniPath = WriteSettings(dir, ini);
        TMainForm::Options o;
        o.arguments = args;
        // Empty unless the test assigns printerSetup before calling create, since it is copied
        // into Options here.
        o.printerSetup = printerSetup;
        o.settingsFile = iniPath;
        o.instanceName = instanceName;
        form = std::make_unique<TMainForm>(station, seams, o);
        return form->FormCreate();
    }
    // Rereads the log file on each call, so the result reflects every line written up to that
    // moment.
    QStringList log() const { return ReadLines(shared.LogFileName()); }
    QString instanceName;
    std::function<bool(QPrinter&, QWidget*)> printerSetup;
};

// Whether the entry stands in a menu or the menu bar.
bool inMenu(QAction* a)
{
    // associatedObjects also lists toolbars, so an action that only sits on a toolbar does not
    // count as being in a menu.
    for (QObject* o : a->associatedObjects())
        if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o))
            return true;
    return false;
}

// Prefix carried by each timestamped log line, built from the manual clock's moment. "Ini Read" is
// logged without it.
const QString kTimestamp = QStringLiteral("12:12:2026 04:10:38: >> ");

} // namespace

// Checks the order of the start-up log: creation lines first, then the show and login lines once
// the window is exposed. It also checks that closing saves the panel flag and keeps the other keys
// of the settings file.
TEST(MainForm, NormalStartLogsInOrderAndCloseStoresThePanelState)
{
    StationUnderTest t;
    // The file enables auto-hide, and the test switches it off before close. The saved "0"
    // therefore proves that close writes the current state, not the value it read.
    ASSERT_TRUE(t.create(MinimalSettings(QStringLiteral("[MainLayOut]\nboAdvInfoAutoHide=1\n"))));
    EXPECT_EQ(t.form->windowTitle(), QStringLiteral("Dispatcher (Manager)"));
    EXPECT_TRUE(t.shared.RefreshAllowed);
    EXPECT_EQ(t.shared.ReportFrom, QDate(2026, 12, 12));
    t.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.form.get()));
    EXPECT_EQ(t.log(),
        (QStringList { QStringLiteral("Ini Read"), kTimestamp + QStringLiteral("Server Ready"),
            kTimestamp + QStringLiteral("Creation Finished"),
            kTimestamp + QStringLiteral("Form Show Entered"),
            kTimestamp + QStringLiteral("Manager Selected") }));
    // Employees are reloaded once before the login, and the login is offered all three of them.
    EXPECT_EQ(t.seams.calls, (QStringList { QStringLiteral("reloadEmployees"), QStringLiteral("login 3") }));
    // Index 0 has role 2, yet it is marked 'M', because with no role setting every employee
    // qualifies.
    EXPECT_EQ(t.shared.Employees.item(0)->kind, QLatin1Char('M')); // role 0: everyone may log in
    EXPECT_TRUE(t.ui.shown.isEmpty());

    t.form->setAdvInfoAutoHide(false);
    // The closing path clears RefreshAllowed and StatusNames and stops UpdateTimer.
    t.form->close();
    EXPECT_FALSE(t.shared.RefreshAllowed);
    EXPECT_TRUE(t.shared.StatusNames.isEmpty());
    EXPECT_FALSE(t.form->UpdateTimer.isActive());
    EXPECT_EQ(
        IniFile(t.iniPath).readString(QStringLiteral("MainLayOut"), QStringLiteral("boAdvInfoAutoHide")),
        QStringLiteral("0"));
    // stVXServer comes from MinimalSettings, so this shows that saving rewrote only its own key.
    EXPECT_EQ(IniFile(t.iniPath).readString(QStringLiteral("Servers"), QStringLiteral("stVXServer")),
        QStringLiteral("127.0.0.1")); // the rest of the file kept
}

TEST(MainForm, LoginRoleMarksManagersAndRetriesUntilSuccess)
{
    StationUnderTest t;
    // Answers 0 and 5 both lead to another login attempt and 1 ends the loop, so three calls are
    // expected.
    t.seams.logins = { 0, 5, 1 };
    // Role 9 leaves only the second employee as a candidate, hence "login 1".
    ASSERT_TRUE(t.create(MinimalSettings(QStringLiteral("[Settings]\ninPersonalRole=9\n"))));
    t.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.form.get()));
    EXPECT_EQ(t.seams.calls.count(QStringLiteral("login 1")), 3);
    EXPECT_EQ(t.shared.Employees.item(1)->kind, QLatin1Char('M'));
    // A non-matching employee gets character 13 as its kind instead of 'M'.
    EXPECT_EQ(t.shared.Employees.item(0)->kind, QChar(13));
    EXPECT_EQ(t.log().last(), kTimestamp + QStringLiteral("Manager Selected"));
}

TEST(MainForm, CancelledLoginEndsWithoutClosingNormally)
{
    StationUnderTest t;
    // A -1 answer cancels the login, yet the log still ends with "Manager Selected".
    t.seams.logins = { -1 };
    ASSERT_TRUE(t.create(MinimalSettings()));
    t.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.form.get()));
    EXPECT_EQ(t.log().last(), kTimestamp + QStringLiteral("Manager Selected"));
    // Destroying the form without close skips the closing path, so no boAdvInfoAutoHide key may
    // appear in the file.
    t.form.reset(); // the loop ended: windows destroyed without FormClose
    EXPECT_FALSE(IniFile(t.iniPath)
                     .value(QStringLiteral("MainLayOut"), QStringLiteral("boAdvInfoAutoHide"))
                     .has_value());
}

TEST(MainForm, SettingsWithoutStatusNamesStillOpenTheWindow)
{
    StationUnderTest t;
    // The file has a cash server and an enabled update timer but no status names, so creation logs
    // the exception and its message and still finishes.
    ASSERT_TRUE(t.create(QStringLiteral("[Servers]\nstVXServer=cash\n[Update Timer]\nboEnabled_upd=1\n")));
    EXPECT_EQ(t.log(),
        (QStringList { kTimestamp + QStringLiteral("Exception During Creation"),
            kTimestamp + QStringLiteral("Message: ") + QString::fromUtf8(msg::TooFewStatusNames),
            kTimestamp + QStringLiteral("Creation Finished") }));
    // RefreshAllowed stays false because the error interrupted creation.
    EXPECT_FALSE(t.shared.RefreshAllowed);
    EXPECT_TRUE(t.form->UpdateTimer.isActive()); // timers were started before the error
    EXPECT_TRUE(t.ui.shown.isEmpty());
}

TEST(MainForm, NoCashServerStopsStartUp)
{
    struct Case {
        QString ini;
        QStringList log;
    };
    // The first case has seven status names but no stVXServer, so only "Ini Read" is logged. The
    // second, empty case fails on the status names first and is still stopped by the server check.
    // Both show NoVXServer and make create return false.
    const Case cases[] = {
        { QStringLiteral("[Status Names]\nst1=A\nst2=B\nst3=C\nst4=D\nst5=E\nst6=F\nst7=G\n"),
            { QStringLiteral("Ini Read") } },
        // a file without anything (or no file): the reading fails first, and start-up still stops
        { QString(),
            { kTimestamp + QStringLiteral("Exception During Creation"),
                kTimestamp + QStringLiteral("Message: ") + QString::fromUtf8(msg::TooFewStatusNames) } },
    };
    for (const Case& c : cases) {
        StationUnderTest t;
        EXPECT_FALSE(t.create(c.ini));
        EXPECT_EQ(t.ui.errors(), QStringList { QString::fromUtf8(msg::NoVXServer) });
        EXPECT_EQ(t.log(), c.log);
    }
}

TEST(MainForm, SecondCopyIsRefusedUnlessDouble)
{
    StationUnderTest first;
    ASSERT_TRUE(first.create(MinimalSettings()));
    // Reusing the first station's instance name while it is still alive is what makes this one a
    // second copy.
    StationUnderTest second(first.instanceName);
    EXPECT_FALSE(second.create(MinimalSettings()));
    EXPECT_EQ(second.ui.errors(), QStringList { QString::fromUtf8(msg::SecondCopy) });
    // The refusal comes before any logging.
    EXPECT_TRUE(second.log().isEmpty()); // nothing else done
    StationUnderTest third(first.instanceName);
    // The "-DoUbLe" argument lets the copy start without an error dialog; the test shows that this
    // mixed-case spelling is accepted.
    EXPECT_TRUE(
        third.create(MinimalSettings(), { QStringLiteral("/opt/Qorvel"), QStringLiteral("-DoUbLe") }));
    EXPECT_TRUE(third.ui.shown.isEmpty());
}

TEST(MainForm, EveryCommandIsANamedActionDisabledUntilConnected)
{
    StationUnderTest t;
    // boUse_BlackList=0 is part of this test's settings.
    ASSERT_TRUE(t.create(MinimalSettings(QStringLiteral("[Settings]\nboUse_BlackList=0\n"))));
    const char* disabled[] = { "OrderProduceItem", "OrderSendItem", "OrderDoneItem", "OToArchItem",
        "ChangeBSItem", "SetExpItem", "DelOrderItem", "DelFoodItem", "N4", "N5", "VoidsItem",
        "PrintOrderContentsItem", "SendByEmailItem", "PrintLabelsItem", "ShowExpWorkItem", "CCRejectOrderMI",
        "NewREstMI", "SendOrderToCC", "CCStopGetOrdersMI", "ShowCCLogBtn", "dxBBFilialProdTime",
        "dxBBFilialWayTime", "EditPersMNU", "BlackListItem", "OrdersRepItem", "miRepByAdverts",
        "EditReportTemplate", "ResetGridItem", "ExportGridMI", "SettingsItem", "dxBarLargeButton_Produce",
        "dxBarLargeButton_SENDORDER", "dxBarLargeButton_ORDERREADY", "dxBarLargeButton_TOARCHIVE",
        "dxBarLargeButton_EXPFORORDER", "dxBarLargeButton_DELORDER", "dxBarLargeButton_DELDISH",
        "dxBarLargeButton_TOOPERATOR", "dxBarLargeButton_TOCash", "dxBarLB_SAVECARDSINFO",
        "dxBarLB_LOADCARDSINFO", "dxBarLB_DropCardProp" };
    // Each listed command must exist and start disabled until the station is connected. The name
    // is streamed with a failure so the failing entry can be found.
    for (const char* name : disabled) {
        QAction* a = t.form->action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_FALSE(a->isEnabled()) << name;
    }
    // Only these four are usable right after start-up.
    for (const char* name : { "ExitItem", "AboutItem", "PrinterSetupItem", "miRepByZones" }) {
        QAction* a = t.form->action(QString::fromLatin1(name));
        EXPECT_TRUE(a->isEnabled()) << name;
    }
    // The mnemonic '&' is removed so the check does not depend on which letter is underlined.
    EXPECT_EQ(
        t.form->action(QStringLiteral("OrderProduceItem"))->text().remove(QLatin1Char('&')),
        QStringLiteral("Send to the production"));
    EXPECT_EQ(t.form->action(QStringLiteral("dxBarLargeButton_TOOPERATOR"))->text(),
        QStringLiteral("To the \"Operator\""));

    // a toolbar button follows its menu item
    QAction* item = t.form->action(QStringLiteral("OrderSendItem"));
    QAction* button = t.form->action(QStringLiteral("dxBarLargeButton_SENDORDER"));
    int runs = 0;
    // Shows that the toolbar button and its menu item act as one: enabling the item enables the
    // button, and triggering the button fires the item's triggered signal.
    QObject::connect(item, &QAction::triggered, [&] { ++runs; });
    item->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
    button->trigger();
    EXPECT_EQ(runs, 1);

    // built-in layout: every command a newcomer looks for is in its menu; only the empty "Close
    // of the day" and the forwarders' list that "View" offers are left out
    for (const char* shown : { "ReportsItem", "DictItem", "SendByEmailItem", "PrintLabelsItem",
             "ShowExpWorkItem", "PrinterSetupItem", "AdvDocsItem", "OrderItem", "ActiveWorkItem" })
        EXPECT_TRUE(inMenu(t.form->action(QString::fromLatin1(shown)))) << shown;
    // The built-in layout keeps these two out of every menu.
    for (const char* hidden : { "CloseDayItem", "ShowPresenceItem" })
        EXPECT_FALSE(inMenu(t.form->action(QString::fromLatin1(hidden)))) << hidden;

    // an entry the layout hides stays enabled, and its toolbar button keeps working
    t.form->setLayoutVisible(item, false);
    // Hiding only takes the entry out of the menus. It stays enabled, and its toolbar button still
    // fires it.
    EXPECT_FALSE(inMenu(item));
    EXPECT_TRUE(item->isEnabled());
    button->trigger();
    EXPECT_EQ(runs, 2);
    t.form->setLayoutVisible(item, true);
    const QList<QAction*> order = t.form->menu(QStringLiteral("OrderItem"))->actions();
    // Index 1 in the Order menu is where the entry stood before it was hidden, so showing it again
    // puts it back in its slot.
    EXPECT_EQ(order.indexOf(item), 1); // back in its place
}

TEST(MainForm, MenuAdaptation)
{
    // Columns per case: settings lines, the restaurant-working answer, the expected visibility of
    // five command groups, and the stop caption. Without the call center everything is hidden. The
    // center shows stop, log, reject and send. A branch shows stop, reject and the branch times,
    // and adds send when the database is distributed.
    struct Case {
        QString settings;
        bool working;
        bool stop, log, reject, send, branchTimes;
        QString stopCaption;
    };
    const QString stop = QStringLiteral("Stop work of the restaurant");
    const QString renew = QStringLiteral("Renew work of the restaurant");
    const Case cases[] = {
        { QStringLiteral("boUseCallCenter=0\nboIsCenter=0\n"), true, false, false, false, false, false,
            stop },
        { QStringLiteral("boUseCallCenter=1\nboIsCenter=1\nboDistributedDB=1\n"), true, true, true, true,
            true, false, stop + QLatin1Char('/') + renew },
        { QStringLiteral("boUseCallCenter=1\nboIsCenter=0\nboDistributedDB=0\n"), true, true, false, true,
            false, true, stop },
        { QStringLiteral("boUseCallCenter=1\nboIsCenter=0\nboDistributedDB=1\n"), false, true, false, true,
            true, true, renew },
    };
    for (const Case& c : cases) {
        StationUnderTest t;
        t.seams.working = c.working;
        ASSERT_TRUE(t.create(MinimalSettings(QStringLiteral("[Settings]\n") + c.settings)));
        // The three adapt calls are made explicitly, so the checks do not rely on what create
        // already adapted.
        t.form->AdaptFileMenu();
        t.form->AdaptOrderMenu();
        t.form->AdaptDictionariesMenu();
        // Labels later failures in this iteration with the settings lines of the case.
        SCOPED_TRACE(c.settings.toStdString());
        EXPECT_EQ(t.form->action(QStringLiteral("CCStopGetOrdersMI"))->isVisible(), c.stop);
        EXPECT_EQ(t.form->action(QStringLiteral("ShowCCLogBtn"))->isVisible(), c.log);
        EXPECT_EQ(t.form->action(QStringLiteral("CCRejectOrderMI"))->isVisible(), c.reject);
        EXPECT_EQ(t.form->action(QStringLiteral("SendOrderToCC"))->isVisible(), c.send);
        EXPECT_EQ(t.form->action(QStringLiteral("dxBBFilialProdTime"))->isVisible(), c.branchTimes);
        EXPECT_EQ(t.form->action(QStringLiteral("dxBBFilialWayTime"))->isVisible(), c.branchTimes);
        if (c.stop) {
            EXPECT_EQ(t.form->action(QStringLiteral("CCStopGetOrdersMI"))->text(), c.stopCaption);
        }
    }
}

TEST(MainForm, BarLayoutIsStoredAndRestored)
{
    StationUnderTest t;
    ASSERT_TRUE(t.create(MinimalSettings()));
    // Makes three changes against the built-in layout, showing an entry it hides and hiding two it
    // shows, plus hiding a toolbar.
    t.form->setLayoutVisible(t.form->action(QStringLiteral("CloseDayItem")), true);
    t.form->setLayoutVisible(t.form->action(QStringLiteral("DictItem")), false);
    t.form->setLayoutVisible(t.form->action(QStringLiteral("ExitItem")), false);
    t.form->toolBar(QStringLiteral("MainActionsBar"))->setVisible(false);
    // FormDestroy writes dxBars.ini next to ProgramFile: one "1" or "0" per entry under Items, and
    // a Visible key per toolbar section.
    t.form.reset(); // FormDestroy writes dxBars.ini
    const IniFile bars(t.dir.filePath(QStringLiteral("dxBars.ini")));
    ASSERT_TRUE(bars.exists());
    EXPECT_EQ(bars.readString(QStringLiteral("Items"), QStringLiteral("CloseDayItem")), QStringLiteral("1"));
    EXPECT_EQ(bars.readString(QStringLiteral("Toolbar MainActionsBar"), QStringLiteral("Visible")),
        QStringLiteral("0"));

    // The first form is already destroyed, so reusing its instance name is not a second copy.
    // Sharing ProgramFile makes the new form read the same dxBars.ini.
    StationUnderTest again(t.instanceName);
    again.shared.ProgramFile = t.shared.ProgramFile;
    ASSERT_TRUE(again.create(MinimalSettings()));
    EXPECT_TRUE(inMenu(again.form->action(QStringLiteral("CloseDayItem"))));
    // ReportsItem was not touched and keeps its built-in place.
    EXPECT_TRUE(inMenu(again.form->action(QStringLiteral("ReportsItem"))));
    EXPECT_FALSE(inMenu(again.form->action(QStringLiteral("ExitItem"))));
    EXPECT_FALSE(inMenu(again.form->action(QStringLiteral("DictItem"))));
    EXPECT_TRUE(again.form->toolBar(QStringLiteral("MainActionsBar"))->isHidden());
}

TEST(MainForm, TimersFollowTheSettingsAndTheRefreshFlag)
{
    StationUnderTest t;
    // "00:01:30" has to become 90 000 ms and the flash time "00:00:01" 1 000 ms. The produce timer
    // is switched off here, and the comparison watchdog stays off because this is not a branch
    // main station.
    ASSERT_TRUE(t.create(MinimalSettings(
        QStringLiteral("[Update Timer]\nboEnabled_upd=1\ntiInterval_upd=00:01:30\n"
                       "[Auto Produce]\nboEnabled_ap=0\n[Settings]\ntiAlarmFlashTime=00:00:01\n"))));
    EXPECT_TRUE(t.form->UpdateTimer.isActive());
    EXPECT_EQ(t.form->UpdateTimer.interval(), 90'000);
    EXPECT_FALSE(t.form->ProduceTimer.isActive());
    EXPECT_TRUE(t.form->AlarmFlashTimer.isActive());
    EXPECT_EQ(t.form->AlarmFlashTimer.interval(), 1'000);
    EXPECT_FALSE(t.form->TimerCheckCompareTH.isActive());

    // A 1 ms interval lets ticks arrive within the short waits, and cleared RefreshAllowed must
    // suppress every refresh.
    t.form->UpdateTimer.start(1);
    t.shared.RefreshAllowed = false;
    QTest::qWait(30);
    EXPECT_EQ(t.seams.refreshes, 0);
    {
        // While the guard lives, ticks still do not refresh. Leaving the scope leaves
        // RefreshAllowed true even though it was false before, and then refreshes resume.
        RefreshGuard guard(t.shared); // a command running
        QTest::qWait(30);
        EXPECT_EQ(t.seams.refreshes, 0);
    }
    EXPECT_TRUE(t.shared.RefreshAllowed);
    QTest::qWait(30);
    EXPECT_GT(t.seams.refreshes, 0);

    // Every tick of the flash timer flips the phase; a stopped timer flips nothing.
    const bool phase = t.shared.AlarmFlashPhase;
    int ticks = 0;
    // Counts ticks alongside the form's own handler. After an odd number of ticks the phase must
    // be the opposite of the starting one, e.g. 3 ticks flip it.
    QObject::connect(&t.form->AlarmFlashTimer, &QTimer::timeout, t.form.get(), [&] { ++ticks; });
    t.form->AlarmFlashTimer.start(1);
    // Waits up to 100 times 5 ms for at least three ticks.
    for (int i = 0; i < 100 && ticks < 3; ++i)
        QTest::qWait(5);
    t.form->AlarmFlashTimer.stop();
    ASSERT_GE(ticks, 3);
    EXPECT_EQ(t.shared.AlarmFlashPhase, ticks % 2 == 0 ? phase : !phase);
    const bool after = t.shared.AlarmFlashPhase;
    // Once the timer is stopped the phase must not change.
    QTest::qWait(20);
    EXPECT_EQ(t.shared.AlarmFlashPhase, after);
}

TEST(MainForm, BranchMainStationRunsTheComparisonThreadWithItsWatchdog)
{
    StationUnderTest t;
    // A branch (call center on, not the center) that is also the main station starts the
    // comparison thread during creation.
    ASSERT_TRUE(t.create(
        MinimalSettings(QStringLiteral("[Settings]\nboUseCallCenter=1\nboIsCenter=0\nboISMainSDisp=1\n"))));
    EXPECT_TRUE(t.seams.calls.contains(QStringLiteral("startCompare")));
    EXPECT_TRUE(t.form->TimerCheckCompareTH.isActive());
    EXPECT_EQ(t.form->TimerCheckCompareTH.interval(), 1000);
    // The heartbeat time starts at creation time.
    EXPECT_EQ(t.form->lastHeartbeat(), t.clock.now());
    // Advancing the clock by 5 s separates "updated" from "left alone" in the next checks.
    t.clock.advanceMs(5000);
    // An event carrying 7 is ignored, so lastHeartbeat stays 5 s behind now.
    QCoreApplication::postEvent(t.form.get(), new HeartbeatEvent(7)); // not the heartbeat word
    QCoreApplication::processEvents();
    EXPECT_EQ(t.form->lastHeartbeat(), t.clock.now().addMSecs(-5000));
    // A default-constructed HeartbeatEvent is accepted and moves lastHeartbeat to now.
    QCoreApplication::postEvent(t.form.get(), new HeartbeatEvent);
    QCoreApplication::processEvents();
    EXPECT_EQ(t.form->lastHeartbeat(), t.clock.now());
    // Destroying the form stops the comparison thread, and that is the last recorded call.
    t.form.reset();
    EXPECT_EQ(t.seams.calls.last(), QStringLiteral("stopCompare"));
}

TEST(MainForm, PanelStatusBarAndAbout)
{
    StationUnderTest t;
    ASSERT_TRUE(t.create(MinimalSettings(QStringLiteral("[MainLayOut]\nboAdvInfoAutoHide=0\n"))));
    EXPECT_FALSE(t.form->advInfoAutoHide());
    EXPECT_EQ(t.form->infoPanel()->windowTitle(), QStringLiteral("Additional information"));
    // Values land in labels named after their keys, and each value is shown as text.
    t.form->showOrderInfo({ { QStringLiteral("ORDER_NUM"), 42 },
        { QStringLiteral("EEXPEDITOR_NAME"), QStringLiteral("Ivan") } });
    EXPECT_EQ(
        t.form->infoPanel()->findChild<QLabel*>(QStringLiteral("ORDER_NUM"))->text(), QStringLiteral("42"));
    EXPECT_EQ(t.form->infoPanel()->findChild<QLabel*>(QStringLiteral("EEXPEDITOR_NAME"))->text(),
        QStringLiteral("Ivan"));
    // Eight fields, each with a caption and a value label, plus one title: 17 labels in all.
    EXPECT_EQ(t.form->infoPanel()->findChildren<QLabel*>().size(), 8 * 2 + 1); // captions, values, title

    t.shared.ManagerName = QStringLiteral("Olga");
    t.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.form.get()));
    // Panel 2 shows the manager's name once the window is shown, and panel 3 stays empty.
    EXPECT_EQ(t.form->statusPanel(2), QStringLiteral("Manager: Olga"));
    EXPECT_TRUE(t.form->statusPanel(3).isEmpty());

    // About is shown through the scripted UI with its caption, and RefreshAllowed is restored once
    // the command ends.
    t.form->action(QStringLiteral("AboutItem"))->trigger();
    ASSERT_EQ(t.ui.shown.size(), 1);
    EXPECT_EQ(t.ui.shown[0].caption, QStringLiteral("About programm ..."));
    EXPECT_TRUE(t.shared.RefreshAllowed);

    auto* grid = new QLabel(QStringLiteral("grid"));
    // orderGrid returns the very widget that was installed.
    t.form->installOrderGrid(grid);
    EXPECT_EQ(t.form->orderGrid(), grid);

}

TEST(MainForm, PrinterSettingKeepsTheChosenPrinterForTheRun)
{
    StationUnderTest t;
    QStringList seen;
    bool take = true;
    // Records the output file each dialog starts with. When take is set, it picks a PDF in the
    // temporary folder and accepts; otherwise it cancels.
    t.printerSetup = [&](QPrinter& printer, QWidget*) {
        seen << printer.outputFileName();
        if (take)
            printer.setOutputFileName(t.dir.filePath(QStringLiteral("reports.pdf")));
        return take;
    };
    ASSERT_TRUE(t.create(MinimalSettings()));
    t.form->action(QStringLiteral("PrinterSetupItem"))->trigger();
    EXPECT_EQ(t.shared.PrinterOutputFile, t.dir.filePath(QStringLiteral("reports.pdf")));
    EXPECT_TRUE(t.shared.RefreshAllowed);
    // The next showing starts from the choice; a cancelled one changes nothing.
    take = false;
    t.form->action(QStringLiteral("PrinterSetupItem"))->trigger();
    // The first showing starts empty and the second starts from the stored choice. The cancelled
    // second showing leaves PrinterOutputFile as it was.
    EXPECT_EQ(seen, (QStringList { QString(), t.dir.filePath(QStringLiteral("reports.pdf")) }));
    EXPECT_EQ(t.shared.PrinterOutputFile, t.dir.filePath(QStringLiteral("reports.pdf")));
    // What prints starts from it.
    QPrinter report;
    // A fresh QPrinter given to UseStationPrinter takes over the stored output file.
    UseStationPrinter(report, t.shared);
    EXPECT_EQ(report.outputFileName(), t.dir.filePath(QStringLiteral("reports.pdf")));
}

// Shows the main window with its "Order" menu open and saves the screen for a person to look at
// (build/bin/screenshots/main-window-*.png).
TEST(MainForm, Screenshot)
{
    StationUnderTest t;
    ASSERT_TRUE(
        t.create(MinimalSettings(QStringLiteral("[MainLayOut]\nboAdvInfoAutoHide=0\n"
                                                "[Main]\ninLeft=0\ninTop=0\ninWidth=1200\ninHeight=800\n"))));
    t.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.form.get()));
    // DSP_BIN_DIR is a build-defined path, and the folder is created before saving into it.
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    for (const char* name : { "FileItem", "OrderItem" }) {
        QMenu* m = t.form->menu(QString::fromLatin1(name));
        // Pops each menu just below its own entry in the menu bar, the place a click would open
        // it.
        m->popup(t.form->mapToGlobal(t.form->menuBar()->actionGeometry(m->menuAction()).bottomLeft()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
        // Gives the popup time to draw before the screen is grabbed.
        QTest::qWait(200);
        EXPECT_TRUE(m->isVisible());
        // Window id 0 grabs the whole screen, so the main window and the open popup both appear in
        // the picture.
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(shot.save(
            QStringLiteral(DSP_BIN_DIR "/screenshots/main-window-%1.png").arg(QLatin1String(name))));
        m->hide();
    }
}

TEST(PartnerWindows, FoundThroughTheWindowManagersClientList)
{
    QWidget cash, oper, other;
    for (QWidget* w : { &cash, &oper, &other }) {
        w->resize(100, 50);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    // Gives each window a set of X11 properties, two text values, a title and a pid. The cash and
    // operator windows carry the values FindPartnerWindows looks for, and the third window matches
    // neither role.
    ASSERT_TRUE(X11SetWindowProperties(quint32(cash.winId()), "vxpos", "ZA7DERE", "VXPOS kassa 1", 4242));
    ASSERT_TRUE(X11SetWindowProperties(quint32(oper.winId()), "oper", "TApplication",
        QString::fromUtf8("Оператор доставки").toUtf8(), 4343));
    ASSERT_TRUE(X11SetWindowProperties(quint32(other.winId()), "x", "za7dere", "VXPOS", 1));
    Shared s;
    // FindPartnerWindows reads the window manager's client list, so the windows must be listed
    // there.
    ASSERT_TRUE(X11SetClientList({ quint32(cash.winId()), quint32(oper.winId()), quint32(other.winId()) }));
    FindPartnerWindows(s);
    EXPECT_EQ(s.CashWindow, quint32(cash.winId()));
    EXPECT_EQ(s.CashWindowPid, 4242);
    EXPECT_EQ(s.OperatorWindow, quint32(oper.winId()));
    EXPECT_EQ(s.OperatorWindowPid, 4343);
    EXPECT_TRUE(BringWindowToFront(s.CashWindow));

    // With only the third window listed, the next find clears the cash window instead of keeping
    // the earlier result.
    ASSERT_TRUE(X11SetClientList({ quint32(other.winId()) }));
    FindPartnerWindows(s);
    EXPECT_EQ(s.CashWindow, 0u); // an earlier find does not stay
    // Empties the client list so later tests start without these entries.
    X11SetClientList({});
}

TEST(GeneralErrorHandler, ShowsTheMessageAndGoesOn)
{
    ScriptedUi ui;
    // DeliverGuarded catches both StationError and std::exception, shows each message through the
    // UI and returns false. A callable that returns normally passes its result through.
    EXPECT_FALSE(DeliverGuarded(
        []() -> bool { throw StationError(QStringLiteral("Error of Data bse opening!")); }, &ui));
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw std::runtime_error("disk full"); }, &ui));
    EXPECT_TRUE(DeliverGuarded([] { return true; }, &ui));
    EXPECT_EQ(ui.errors(),
        (QStringList { QStringLiteral("Error of Data bse opening!"), QStringLiteral("disk full") }));
}

TEST(MainForm, FailedEmployeeReloadSkipsTheLogin)
{
    // Seams whose employee reload throws, so the form's show path must handle the error.
    struct Failing : RecordingSeams {
        void reloadEmployees(Station&) override
        {
            throw StationError(QStringLiteral("Can not connect to ZA7Dere!"));
        }
    };
    // Built by hand because StationUnderTest always uses RecordingSeams, not a subclass. Its own
    // instance name keeps it apart from the counted default names.
    QTemporaryDir dir;
    Shared shared;
    ScriptedUi ui;
    ManualClock clock(QDateTime(QDate(2026, 12, 12), QTime(4, 10, 38)));
    shared.setClock(&clock);
    shared.ProgramFile = dir.filePath(QStringLiteral("Qorvel"));
    Station station { shared, ui, clock };
    Failing seams;
    TMainForm::Options o;
    o.settingsFile = WriteSettings(dir, MinimalSettings());
    o.instanceName = QStringLiteral("DspGuiFail%1").arg(QCoreApplication::applicationPid());
    TMainForm form(station, seams, o);
    ASSERT_TRUE(form.FormCreate());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QStringList log = ReadLines(shared.LogFileName());
    ASSERT_GE(log.size(), 3);
    // The last three log lines show the show path catching the exception and logging its message.
    EXPECT_EQ(log.mid(log.size() - 3),
        (QStringList { kTimestamp + QStringLiteral("Form Show Entered"),
            kTimestamp + QStringLiteral("Exception During Show"),
            kTimestamp + QStringLiteral("Message: Can not connect to ZA7Dere!") }));
    // No login is offered with the empty candidate list, OperatorID stays 0, and refreshing
    // remains allowed.
    EXPECT_FALSE(seams.calls.contains(QStringLiteral("login 0")));
    EXPECT_EQ(shared.OperatorID, 0);
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST(MainForm, CustomizationShowsAndHidesEntriesAndToolbars)
{
    StationUnderTest t;
    ASSERT_TRUE(t.create(MinimalSettings()));
    t.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.form.get()));
    bool seen = false;
    // Answers the modal customize dialog from inside its event loop. It checks the dialog's object
    // names, finds tree entries by their text at any depth, changes their checks and accepts.
    ModalAnswer answer([&](QWidget* w) {
        auto* dlg = qobject_cast<QDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->objectName(), QStringLiteral("TBarCustomizeForm"));
        auto* tree = dlg->findChild<QTreeWidget*>(QStringLiteral("BarItemsTree"));
        ASSERT_NE(tree, nullptr);
        auto find = [&](const QString& text) {
            const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
            return items.isEmpty() ? nullptr : items.first();
        };
        QTreeWidgetItem* reports = find(QStringLiteral("Close of the day"));
        QTreeWidgetItem* exit = find(QStringLiteral("Exit"));
        QTreeWidgetItem* bar = find(QStringLiteral("Main actions"));
        ASSERT_TRUE(reports && exit && bar);
        // The entry starts unchecked because the built-in layout hides it.
        EXPECT_EQ(reports->checkState(0), Qt::Unchecked); // hidden in the built-in layout
        EXPECT_NE(find(QStringLiteral("On delivery zones")), nullptr);
        reports->setCheckState(0, Qt::Checked);
        exit->setCheckState(0, Qt::Unchecked);
        bar->setCheckState(0, Qt::Unchecked);
        seen = true;
        dlg->accept();
    });
    t.form->action(QStringLiteral("CustomizeItem"))->trigger();
    EXPECT_TRUE(seen);
    // After accept, every checkbox change must be applied to the menus and toolbars.
    EXPECT_TRUE(inMenu(t.form->action(QStringLiteral("CloseDayItem"))));
    EXPECT_FALSE(inMenu(t.form->action(QStringLiteral("ExitItem"))));
    EXPECT_TRUE(t.form->toolBar(QStringLiteral("MainActionsBar"))->isHidden());
}

TEST(MainForm, PlacementIsKeptAcrossTwoStarts)
{
    // The window starts in the normal state with a 900 by 600 size, and the placement is read
    // before the window is shown.
    const QString settings = MinimalSettings(QStringLiteral("[Main]\ninState=0\ninLeft=10\ninTop=20\n"
                                                            "inWidth=900\ninHeight=600\n"));
    const QRect moved(70, 40, 1010, 650);
    {
        StationUnderTest t;
        ASSERT_TRUE(t.create(settings));
        EXPECT_EQ(t.form->geometry().size(), QSize(900, 600));
        t.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(t.form.get()));
        t.form->setGeometry(moved);
        QTest::qWait(50);
        // Closing writes the current state, 0 for normal, and the moved width, along with the
        // panel flag.
        t.form->close();
        const IniFile saved(t.iniPath);
        EXPECT_EQ(saved.readInteger(QStringLiteral("Main"), QStringLiteral("inState"), -1), 0);
        EXPECT_EQ(saved.readInteger(QStringLiteral("Main"), QStringLiteral("inWidth"), 0), moved.width());
        EXPECT_NE(saved.readInteger(QStringLiteral("MainLayOut"), QStringLiteral("boAdvInfoAutoHide"), -1), -1);
        // The second start reads the file the first one left.
        StationUnderTest again;
        // Feeds the first start's saved file back in, line by line.
        ASSERT_TRUE(again.create(ReadLines(t.iniPath).join(QLatin1Char('\n'))));
        EXPECT_EQ(again.form->geometry(), t.form->geometry());
        again.form->showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(again.form.get()));
        again.form->close();
        // Closing while maximized must store state 2.
        EXPECT_EQ(IniFile(again.iniPath).readInteger(QStringLiteral("Main"), QStringLiteral("inState"), -1), 2);
    }
}

TEST(MainForm, KeysMnemonicsAndTheViewMenu)
{
    StationUnderTest t;
    ASSERT_TRUE(t.create(MinimalSettings()));
    t.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.form.get()));
    // Each command's shortcut. Shift+F9 for ChangeBSItem is kept apart from plain F9 for
    // OToArchItem.
    const std::pair<const char*, QKeySequence> keys[] = {
        { "UpdateItem", QKeySequence(Qt::Key_F5) },
        { "ShowFilterItem", QKeySequence(Qt::CTRL | Qt::Key_F) },
        { "SetExpItem", QKeySequence(Qt::Key_F4) },
        { "OrderProduceItem", QKeySequence(Qt::Key_F6) },
        { "OrderSendItem", QKeySequence(Qt::Key_F7) },
        { "OrderDoneItem", QKeySequence(Qt::Key_F8) },
        { "OToArchItem", QKeySequence(Qt::Key_F9) },
        { "ChangeBSItem", QKeySequence(Qt::SHIFT | Qt::Key_F9) },
        { "ViewPresenceItem", QKeySequence(Qt::Key_F12) },
    };
    for (const auto& [name, key] : keys)
        EXPECT_EQ(t.form->action(QString::fromLatin1(name))->shortcut(), key) << name;
    // The toolbar buttons name the key of their item.
    const std::pair<const char*, const char*> tips[] = { { "dxBarLargeButton_UPDATE", "Update (F5)" },
        { "dxBarLargeButton_SENDORDER", "Send (F7)" }, { "dxBarLargeButton_TOARCHIVE", "To the back file (F9)" },
        { "dxBarLargeButton_EXPFORORDER", "Set the forwarder (F4)" }, { "dxBarLargeButton_CLIENT", "About the client" } };
    for (const auto& [name, tip] : tips)
        EXPECT_EQ(t.form->action(QString::fromLatin1(name))->toolTip(), QString::fromLatin1(tip)) << name;

    // A key runs its command, also from an entry the layout keeps out of the menus.
    int updates = 0, presence = 0;
    QAction* update = t.form->action(QStringLiteral("UpdateItem"));
    QObject::connect(update, &QAction::triggered, [&] { ++updates; });
    update->setEnabled(true);
    QAction* show = t.form->action(QStringLiteral("ShowPresenceItem"));
    QObject::connect(show, &QAction::triggered, [&] { ++presence; });
    show->setEnabled(true);
    // F12, the key of ViewPresenceItem, ends up triggering ShowPresenceItem, which no menu holds.
    // The window must be active for the keys to reach it.
    EXPECT_FALSE(inMenu(show)); // hidden by the built-in layout
    t.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.form.get()));
    QTest::keyClick(t.form.get(), Qt::Key_F5);
    QTest::keyClick(t.form.get(), Qt::Key_F12);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(presence, 1);
    EXPECT_TRUE(t.form->action(QStringLiteral("ViewPresenceItem"))->isEnabled());
    EXPECT_TRUE(inMenu(t.form->action(QStringLiteral("ViewPresenceItem"))));

    // The entries of a menu have underlined letters of their own (every one of "File" and of the
    // status commands; a long menu may run out of letters for its last entries).
    for (const char* menu : { "FileItem", "OrderItem", "ViewItem" }) {
        // Compares the first underlined letter of each entry in lower case, so no two entries in
        // one menu may share it. Separators and entries without '&' are skipped.
        QSet<QChar> letters;
        for (QAction* a : t.form->menuEntries(QString::fromLatin1(menu))) {
            const qsizetype amp = a->text().indexOf(QLatin1Char('&'));
            if (a->isSeparator() || amp < 0)
                continue;
            EXPECT_FALSE(letters.contains(a->text().at(amp + 1).toLower())) << a->text().toStdString();
            letters.insert(a->text().at(amp + 1).toLower());
        }
    }
    for (const char* name : { "UpdateItem", "ShowFilterItem", "ExitItem", "OrderProduceItem", "OrderSendItem",
             "OrderDoneItem", "OToArchItem", "ChangeBSItem", "SetExpItem", "OrderItem", "FileItem" })
        EXPECT_TRUE(t.form->action(QString::fromLatin1(name))->text().contains(QLatin1Char('&'))) << name;
    // Alt and the letter of "Order" opens the menu.
    QTest::keyClick(t.form.get(), Qt::Key_O, Qt::AltModifier);
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activePopupWidget(), t.form->menu(QStringLiteral("OrderItem")));
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    t.form->close();
}
