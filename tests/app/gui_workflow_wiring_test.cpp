// The status workflow wired into the real main window: the enabled commands follow the focused
// order (toolbar buttons included), and the menu items run the commands against the simulator;
// the order corrections and the call-centre items open their windows.

#include "app/activework.h"
#include "app/appseams.h"
#include "app/feedbackpanel.h"
#include "app/linkindicators.h"
#include "app/neworders.h"
#include "app/mainform.h"
#include "app/ordergrid.h"
#include "app/ordergridmodel.h"
#include "app/wire_cashserver.h"
#include "app/wire_corrections.h"
#include "app/wire_dispatcher.h"
#include "app/wire_orderlist.h"
#include "app/wire_workflow.h"
#include "core/messages.h"
#include "workflow/cashfeedback.h"
#include "workflow/expeditorsform.h"
#include "cashserver/vx7client.h"
#include "cashserver/vx7transport.h"
#include "db/orderlist.h"
#include "simserver.h"
#include "support/demodm.h"
#include "support/modalanswer.h"
#include "support/stationfixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Counter for the form's instance name. It only grows, so together with the process id each
// fixture built in this process gets its own name.
int g_instance = 0;

// Fixture that builds the real main window over the demo database and a started cash-server
// simulator. It wires the order-list, workflow and dispatcher commands the way the program does,
// then lets a subclass add more wiring through wireMore. Only after that are the unconnected
// commands disabled and the list refreshed once. Each test therefore starts with a visible window,
// loaded orders and a period running from yesterday to tomorrow.
class WorkflowWiringGui : public dsp::test::DemoDmTest {
protected:
    void SetUp() override
    {
        DemoDmTest::SetUp();
        // The base fixture may have failed fatally or skipped, for example without a demo
        // database. Nothing below could work then, so setup stops here.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The period is derived from the database server's current date rather than the test
        // machine's clock.
        const QDate today = otherValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
        ASSERT_TRUE(progDir.isValid());
        // Lays out a program directory inside the temporary dir from the shared query files. The
        // ToCash test later looks for the stRunCash program under this ProgramDir.
        shared.ProgramDir
            = vx7sim::LayProgramDir(progDir.path(), QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
        // The simulator is built from demo state stamped with the current time and started before
        // anything talks to it. Its address reaches shared only after the form exists.
        sim = std::make_unique<vx7sim::Server>(vx7sim::DemoState(QDateTime::currentDateTime()));
        sim->start();
        cash = std::make_unique<VX7Client>(shared, std::make_unique<HttpVX7Transport>(1000, 3000));
        // The station bundles the shared settings, the fake ui and the fake clock from the base
        // fixture. Every seam and wiring call reaches them through it.
        station = std::make_unique<Station>(Station { shared, ui, clock });
        seams = std::make_unique<AppSeams>();
        // Both seam sets are installed before the form is constructed, because the form takes the
        // seams at construction.
        InstallOrderListSeams(*seams, *station, composition);
        InstallWorkflowSeams(*seams, *station, composition);
        TMainForm::Options o;
        o.arguments = { QStringLiteral("Qorvel") };
        o.settingsFile = WriteSettings(logDir, MinimalSettings());
        // Process id plus counter: the third fixture in process 4711 gets the name
        // "DspWorkflow4711-3".
        o.instanceName
            = QStringLiteral("DspWorkflow%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_instance);
        form = std::make_unique<TMainForm>(*station, *seams, o);
        // Window creation must succeed before any action is looked up or triggered.
        ASSERT_TRUE(form->FormCreate());
        shared.VXServerAddress = sim->address();
        // The database module and the cash client are attached to the station after the form was
        // created, but before any command is wired.
        station->dm = dm.get();
        station->cash = cash.get();
        // Period from yesterday 00:00 to the day after tomorrow 00:00. The status bar shows the
        // end minus one day, so it reads yesterday to tomorrow.
        shared.Rights = QStringList { QStringLiteral("920"), QStringLiteral("480") };
        shared.PeriodFrom = QDateTime(today.addDays(-1), QTime(0, 0));
        shared.PeriodTo = QDateTime(today.addDays(2), QTime(0, 0));
        // The wiring order follows the program's: order list, workflow, dispatcher, then whatever
        // a subclass adds in wireMore.
        WireOrderListCommands(*form, *station, composition);
        WireWorkflowCommands(*form, *station, composition);
        WireDispatcherCommands(*form, *station, composition);
        wireMore();
        // This must come after every Wire call, wireMore included. Any action still without a
        // connection is disabled here. CommandsNotBuiltStayDisabledUntilConnected checks exactly
        // that.
        form->DisableUnconnectedCommands();
        form->resize(1400, 700);
        form->show();
        // Grabs, popups and simulated clicks need the window exposed first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The first refresh loads the orders into cdsOrders, so focus() can find them by id.
        form->action(QStringLiteral("UpdateItem"))->trigger();
    }
    void TearDown() override
    {
        // The form goes first, while the base fixture's database module it was given is still
        // alive.
        form.reset();
        DemoDmTest::TearDown();
    }
    // More wiring files, connected as the program connects them (before the unconnected
    // commands are disabled).
    virtual void wireMore() { }
    // Makes an order the current row of the grid, the way a click would. It looks up the order's
    // dataset row and maps it to the ORDER_NUM cell of the view. Processing events then lets the
    // enabled state follow. An unknown id fails the ASSERT, which only returns from this helper;
    // the calling test goes on with the old focus.
    void focus(qint64 id)
    {
        TOrderGrid* grid = FindOrderGrid(*form);
        // A negative result means the order is not in the loaded list.
        const int r = dm->cdsOrders.find(QStringLiteral("ORDER_ID"), id);
        ASSERT_GE(r, 0);
        grid->view()->setCurrentIndex(
            grid->model()->indexOfDatasetRow(r, OrderGridModel::columnOf(QStringLiteral("ORDER_NUM"))));
        // Without this the actions would still show the previous order's state.
        QApplication::processEvents();
    }
    // True when the named action of the form is enabled.
    bool enabled(const char* name) { return form->action(QString::fromLatin1(name))->isEnabled(); }
    TOrderGridView* view() { return FindOrderGrid(*form)->view(); }
    // The order list inside the form, used to read the current order and its values.
    TOrderList* list() { return FindOrderList(*form); }
    // The command menu the row shows (closed again); empty when none popped up.
    QList<QAction*> rowMenu(QAction** defaultAction = nullptr)
    {
        QList<QAction*> shown;
        // Only a popup named OrderRowMenu counts. Any other popup, or none, yields an empty list.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->objectName() != QLatin1String("OrderRowMenu"))
            return shown;
        // Separators are dropped, so the first entry is the first command.
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                shown << a;
        // The active action is the one the menu highlighted when it opened, read before the menu
        // closes.
        if (defaultAction)
            *defaultAction = menu->activeAction();
        // Closing the popup matters: a leftover open menu would swallow the next key or click of
        // the test.
        menu->close();
        QApplication::processEvents();
        return shown;
    }

    // Holds the laid-out program directory for the whole fixture; removed when the fixture is
    // destroyed.
    QTemporaryDir progDir;
    std::unique_ptr<vx7sim::Server> sim;
    std::unique_ptr<VX7Client> cash;
    std::unique_ptr<Station> station;
    std::unique_ptr<AppSeams> seams;
    // Passed to every Install and Wire call.
    Composition composition;
    std::unique_ptr<TMainForm> form;
};

// The enabled actions and toolbar buttons follow the focused order's status. The produce button
// runs a real request against the simulator.
TEST_F(WorkflowWiringGui, ButtonsFollowTheFocusedOrderAndRunTheCommands)
{
    // A waiting order: production is on offer, sending and archiving are not.
    focus(137001371); // waiting
    EXPECT_TRUE(enabled("OrderProduceItem"));
    EXPECT_TRUE(enabled("dxBarLargeButton_Produce"));
    EXPECT_FALSE(enabled("dxBarLargeButton_SENDORDER"));
    EXPECT_FALSE(enabled("OToArchItem"));
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    form->grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/status-main-window-waiting.png"));

    // Exactly one print request reaches the simulator, and no message box comes up on success.
    form->action(QStringLiteral("dxBarLargeButton_Produce"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(sim->received(QStringLiteral("QServPrint")).size(), 1u);
    EXPECT_TRUE(ui.shown.isEmpty());

    // A delivered order offers the archive button but neither production nor status change.
    focus(130001301); // delivered
    EXPECT_TRUE(enabled("dxBarLargeButton_TOARCHIVE"));
    EXPECT_FALSE(enabled("dxBarLargeButton_Produce"));
    EXPECT_FALSE(enabled("ChangeBSItem"));
    // An order being edited offers the status change but not "order ready".
    focus(139001391); // being edited
    EXPECT_TRUE(enabled("ChangeBSItem"));
    EXPECT_FALSE(enabled("dxBarLargeButton_ORDERREADY"));
}

// When the forwarder choice shows nothing but its empty row, OK must end the send with nothing
// done. No request is sent, the status and the expeditor work stay as they were, and no further
// dialog opens.
TEST_F(WorkflowWiringGui, SendRefusesOkOnTheEmptyRowOfTheForwarderChoice)
{
    // No forwarder roles in the settings: the choice lists nobody, only its empty row.
    const qint64 order = 135001351; // in production, no forwarder
    focus(order);
    ASSERT_TRUE(enabled("OrderSendItem"));
    QStringList dialogs;
    // ModalAnswer hands each modal window to the handler; rearm swaps in the handler for the next
    // window.
    ModalAnswer answer([&](QWidget* choice) {
        dialogs << choice->objectName();
        auto* grid = choice->findChild<QTableWidget*>(QStringLiteral("ExpSG"));
        ASSERT_NE(grid, nullptr);
        // Row 0 and the empty row 1 are the whole grid, and the empty row starts current.
        EXPECT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(grid->currentRow(), 1);
        EXPECT_TRUE(grid->item(1, 0)->text().isEmpty());
        choice->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
        // Anything that opens after the choice (the departure dialog) is a fault: close it. It
        // would open before the command returns.
        answer.rearm([&](QWidget* next) {
            dialogs << next->objectName();
            next->close();
        });
    });
    // The modal dialogs run inside trigger(), so every check below sees the final state.
    form->action(QStringLiteral("dxBarLargeButton_SENDORDER"))->trigger();
    // Only the choice opened. A departure dialog would have added its name here.
    EXPECT_EQ(dialogs, QStringList { QStringLiteral("ExpeditorsForm") });
    EXPECT_EQ(sim->received(QStringLiteral("QPayAndBill")).size(), 0u);
    EXPECT_EQ(sim->received(QStringLiteral("QSetForwarder")).size(), 0u);
    EXPECT_EQ(sim->received(QStringLiteral("QSetStatus")).size(), 0u);
    // The order keeps status 2, the value it had when the send started.
    EXPECT_EQ(otherValue(QStringLiteral("SELECT STATUS FROM DLV_ORDERS WHERE ORDER_ID = ?"), { order }).toInt(), 2);
    EXPECT_EQ(otherValue(QStringLiteral("SELECT COUNT(*) FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { order })
                  .toInt(),
        0);
    EXPECT_TRUE(ui.shown.isEmpty());
    // The command leaves shared.RefreshAllowed set after it returns.
    EXPECT_TRUE(shared.RefreshAllowed);
}

// Each order's row menu opens with the command its status makes next, also marked as the menu's
// default. The menu lists only enabled commands and that one just once. Enter and a right click
// open the same menu, and the right click first moves the focus to the clicked row.
TEST_F(WorkflowWiringGui, RowMenuHoldsTheOrdersCommandsNextOneFirst)
{
    struct Case {
        qint64 order;
        const char* first;
    };
    // One order per status, paired with the command expected first in its menu.
    const Case cases[] = { { 137001371, "OrderProduceItem" }, { 135001351, "OrderSendItem" },
        { 132001321, "OrderDoneItem" }, { 130001301, "OToArchItem" }, { 139001391, "ChangeBSItem" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        focus(c.order);
        // The Menu key (a keyboard context menu on the focused row).
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), view()->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(view()->viewport(), &key);
        QAction* def = nullptr;
        const QList<QAction*> shown = rowMenu(&def);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first()->objectName(), QLatin1String(c.first));
        // The first command is also the one highlighted when the menu opens.
        EXPECT_EQ(def, shown.first());
        for (QAction* a : shown)
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        // The first command is not listed a second time further down.
        EXPECT_EQ(shown.count(form->action(QLatin1String(c.first))), 1);
    }
    // Enter on the focused row, and a right click that focuses the row it names.
    focus(137001371);
    // Return on the focused row opens the row menu too.
    QTest::keyClick(view(), Qt::Key_Return);
    QList<QAction*> shown = rowMenu();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first()->objectName(), QStringLiteral("OrderProduceItem"));
    // The waiting order's menu offers the forwarder command but not sending.
    EXPECT_TRUE(shown.contains(form->action(QStringLiteral("SetExpItem"))));
    EXPECT_FALSE(shown.contains(form->action(QStringLiteral("OrderSendItem"))));
    TOrderGrid* grid = FindOrderGrid(*form);
    // Index of the delivered order's first cell, used to aim the mouse at its row.
    const QModelIndex delivered = grid->model()->indexOfDatasetRow(
        dm->cdsOrders.find(QStringLiteral("ORDER_ID"), 130001301), 0);
    const QPoint at = view()->visualRect(delivered).center();
    // A mouse context menu at the row's centre, in viewport coordinates with its global position.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view()->viewport(), &click);
    shown = rowMenu();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first()->objectName(), QStringLiteral("OToArchItem"));
    // The right click moved the list's current order to the clicked row before the menu opened.
    EXPECT_EQ(list()->CurrentOrderID(), 130001301);
}

// Focusing a group header clears every order command and shows no row menu. A refresh brings the
// focus back to an order row.
TEST_F(WorkflowWiringGui, GroupRowsCarryNoOrderCommands)
{
    TOrderGrid* grid = FindOrderGrid(*form);
    focus(137001371);
    ASSERT_TRUE(enabled("OrderProduceItem"));
    // Grouping by STATUS puts group header rows at the top level of the model.
    grid->groupBy(QStringLiteral("STATUS"));
    QApplication::processEvents();
    const QModelIndex group = grid->model()->index(0, 0);
    // The test relies on the first top-level row being a header.
    ASSERT_EQ(grid->model()->kind(group), OrderGridModel::GroupRow);
    view()->setCurrentIndex(group);
    QApplication::processEvents();
    // The grid reports the focus as not on an order while a header is current.
    EXPECT_FALSE(grid->focusOnOrder());
    for (const char* name : { "OrderProduceItem", "dxBarLargeButton_Produce", "SetExpItem", "OrderSendItem",
             "OToArchItem", "ChangeBSItem", "PrintOrderContentsItem" })
        EXPECT_FALSE(enabled(name)) << name;
    // The Menu key on a group row shows no command menu.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), view()->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view()->viewport(), &key);
    EXPECT_TRUE(rowMenu().isEmpty());
    // A refresh puts the focus back on the order, never on a group row.
    form->action(QStringLiteral("UpdateItem"))->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(grid->focusOnOrder());
    EXPECT_EQ(grid->model()->datasetRow(view()->currentIndex()), dm->cdsOrders.currentRow());
    // Which order the refresh lands on is not fixed. The check ties the produce command to that
    // order's status: enabled exactly when it is 1.
    EXPECT_EQ(enabled("OrderProduceItem"), list()->CurrentValue(QStringLiteral("STATUS")).toInt() == 1);
    // Back on an order row the commands follow it again.
    focus(137001371);
    EXPECT_TRUE(enabled("OrderProduceItem"));
    // Ungrouping leaves the grid flat again.
    grid->ungroup({});
}

// Commands the status would allow stay disabled while nothing is connected to them. Once a handler
// is connected, the next focus change enables the command together with its toolbar button. The
// other commands stay as they were.
TEST_F(WorkflowWiringGui, CommandsNotBuiltStayDisabledUntilConnected)
{
    focus(137001371); // waiting: the decision enables client details, content and deletions
    for (const char* name : { "DetailsItem", "ContentItem", "DelOrderItem", "DelFoodItem", "dxBarLargeButton_CLIENT",
             "dxBarLargeButton_CONTENT", "dxBarLargeButton_DELORDER", "dxBarLargeButton_DELDISH" })
        EXPECT_FALSE(enabled(name)) << name;
    // A wiring file that connects the command brings it alive.
    QObject::connect(form->action(QStringLiteral("DetailsItem")), &QAction::triggered, [] { });
    // Moving to another order re-evaluates the commands with the new connection in place.
    focus(138001381);
    EXPECT_TRUE(enabled("DetailsItem"));
    EXPECT_TRUE(enabled("dxBarLargeButton_CLIENT"));
    // ContentItem has no handler yet, so it stays off.
    EXPECT_FALSE(enabled("ContentItem"));
}

// The first status panel describes the period and the status filter. The grid tells why it is
// empty when no order matches. A click on the period opens the filter window.
TEST_F(WorkflowWiringGui, StatusBarShowsThePeriodAndStatusesAndEmptyListsSayWhy)
{
    const QString from = shared.PeriodFrom.date().toString(QStringLiteral("dd.MM.yyyy"));
    // PeriodTo is an exclusive midnight, so the shown end date is one day earlier.
    const QString to = shared.PeriodTo.date().addDays(-1).toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(form->statusPanel(0), QStringLiteral("Orders from %1 to %2; all statuses").arg(from, to));
    EXPECT_TRUE(form->statusPanel(1).startsWith(QStringLiteral("Orders: ")));
    // The two forwarder times side by side, their headers wrapped apart.
    TOrderGrid* grid = FindOrderGrid(*form);
    // Scrolls the forwarder-time columns into view for the screenshot.
    view()->scrollTo(grid->model()->index(0, OrderGridModel::columnOf(QStringLiteral("ERETURN_TIME"))));
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    form->grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/main-window-forwarder-times.png"));
    EXPECT_EQ(grid->model()->headerData(OrderGridModel::columnOf(QStringLiteral("ESEND_TIME")), Qt::Horizontal,
                  Qt::ToolTipRole),
        QStringLiteral("Time of forwarder's departure"));
    // Either the list has rows or the grid gives no empty reason.
    EXPECT_TRUE(view()->emptyReason().isEmpty() || FindOrderGrid(*form)->model()->rowCount() > 0);

    // Filter on statuses 1 and 3 with deleted orders hidden. The panel shows this as "statuses: A,
    // C, deleted hidden".
    shared.OrderFilter = QStringLiteral("AND (o.DELETED=0) AND ((o.STATUS=1) OR (o.STATUS=3))");
    const QDateTime oldFrom = shared.PeriodFrom, oldTo = shared.PeriodTo;
    // A one-day period far from the demo data, so the list comes back empty.
    shared.PeriodFrom = QDateTime(QDate(2001, 3, 5), QTime(0, 0));
    shared.PeriodTo = QDateTime(QDate(2001, 3, 6), QTime(0, 0));
    // The changed filter and period only enter the query when the list is told to rebuild it
    // before the refresh.
    list()->RebuildOrderQuery = true;
    form->action(QStringLiteral("UpdateItem"))->trigger();
    QApplication::processEvents();
    // A period of exactly one day reads "Orders of" a single date instead of a range.
    EXPECT_EQ(form->statusPanel(0), QStringLiteral("Orders of 05.03.2001; statuses: A, C, deleted hidden"));
    EXPECT_EQ(FindOrderGrid(*form)->model()->rowCount(), 0);
    EXPECT_EQ(view()->emptyReason(), QStringLiteral("No orders from 05.03.2001 to 05.03.2001 in the chosen statuses"));
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    form->grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/main-window-empty-list.png"));

    // A click on the period opens the filter window.
    bool opened = false;
    // The filter window is modal. The handler records that it opened and closes it so the click
    // can return.
    ModalAnswer answer([&](QWidget* w) {
        opened = true;
        w->close();
    });
    auto* panel = form->statusBar()->findChild<QLabel*>(QStringLiteral("StatusPanel0"));
    QTest::mouseClick(panel, Qt::LeftButton);
    // Waits, processing events, until the window has come up.
    QTRY_VERIFY_WITH_TIMEOUT(opened, 60000);
    // The filter and the period are put back as they were before the test changed them.
    shared.OrderFilter.clear();
    shared.PeriodFrom = oldFrom;
    shared.PeriodTo = oldTo;
}

// Cash-server commands report two lines: one when the request is sent, one when the answer or
// failure comes. The second line also lands in the fourth status panel. The test wraps the
// installed feedback sink to record every line. It moves the fake clock two seconds on each
// "waiting" line, so sent and answered times differ by two seconds.
TEST_F(WorkflowWiringGui, CashServerCommandsTellWhatWasSentAndWhenTheAnswerCame)
{
    // Wires the cash-server commands on top of the fixture's wiring; this happens after the
    // unconnected commands were disabled.
    WireCashServerCommands(*form, *station, composition);
    // Every line the commands tell; the cash server takes two seconds to answer.
    QStringList told;
    const CommandFeedbackSink toStatusBar = CommandFeedback();
    // The wrapper below forwards to the installed sink, so the sink must exist.
    ASSERT_TRUE(toStatusBar);
    SetCommandFeedback([&](const QString& line) {
        told << line;
        toStatusBar(line);
        // This runs between the send and the answer: the answer is stamped 15:30:02 after a send
        // at 15:30:00.
        if (line.endsWith(QLatin1String("waiting for the answer")))
            clock.advanceMs(2000);
    });
    struct Case {
        const char* command;
        const char* request;
        QString what;
    };
    // Two commands, each with the request it must send and the text its feedback lines begin with.
    const Case cases[] = {
        { "OrderProduceItem", "QServPrint", QStringLiteral("Production of order 1371 (kitchen print)") },
        { "PrintOrderContentsItem", "QPrintInvoice", QStringLiteral("Invoice of order 1371") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        focus(137001371);
        told.clear();
        // Fixed clock time, so the expected lines can be spelled out.
        clock.set(QDateTime(QDate(2026, 12, 13), QTime(15, 30)));
        form->action(QString::fromLatin1(c.command))->trigger();
        QApplication::processEvents();
        ASSERT_EQ(sim->received(QString::fromLatin1(c.request)).size(), 1u);
        EXPECT_EQ(told,
            (QStringList { c.what + QStringLiteral(": sent to the cash server at 15:30:00, waiting for the answer"),
                c.what + QStringLiteral(": sent at 15:30:00, answered at 15:30:02") }));
        EXPECT_EQ(form->statusPanel(3), told.value(1));
        EXPECT_TRUE(ui.shown.isEmpty());

        // A refused request is told as a failure, not as an answer; the error box still comes.
        told.clear();
        clock.set(QDateTime(QDate(2026, 12, 13), QTime(15, 40)));
        // Makes the simulator refuse this request with an error text. It is cleared right after
        // the trigger so the next case starts clean.
        sim->setFault(vx7sim::Fault::error(QStringLiteral("The kitchen printer is off"), QString::fromLatin1(c.request)));
        form->action(QString::fromLatin1(c.command))->trigger();
        QApplication::processEvents();
        sim->setFault({});
        ASSERT_EQ(told.size(), 2);
        // The second line reads FAILED with the failure time, still two seconds after sending,
        // followed by the server's error text.
        EXPECT_TRUE(told[1].startsWith(c.what + QStringLiteral(": sent at 15:40:00, FAILED at 15:40:02: "))) << told[1].toStdString();
        EXPECT_TRUE(told[1].contains(QStringLiteral("The kitchen printer is off"))) << told[1].toStdString();
        EXPECT_EQ(form->statusPanel(3), told[1]);
        // A failed command still shows one error box to the dispatcher.
        EXPECT_EQ(ui.shown.size(), 1);
        ui.shown.clear();
        // Clearing the received requests keeps the next case's count at one.
        sim->clearReceived();
    }
    // The invoice print brings the main window back into view.
    EXPECT_TRUE(form->isVisible()); // the invoice print showed the window again
}

// The send, done and status-change dialogs show a label naming the order, the client and the
// forwarder, or "no forwarder yet".
TEST_F(WorkflowWiringGui, WorkflowDialogsNameTheOrderClientAndForwarder)
{
    // With a forwarder role set, the forwarder choice lists forwarders below its empty row.
    shared.ForwarderRoles = QStringList { QStringLiteral("5") };
    // The label above a dialog's fields, read while the dialog is open, then the dialog closed.
    auto subjectOf = [](QWidget* d, const char* dialogName, bool accept) {
        if (!d || d->objectName() != QLatin1String(dialogName))
            return QStringLiteral("<no %1>").arg(QLatin1String(dialogName));
        auto* label = d->findChild<QLabel*>(QStringLiteral("OrderSubjectLbl"));
        const QString text = label && label->isVisible() ? label->text() : QStringLiteral("<no label>");
        if (accept)
            d->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
        else
            d->close();
        return text;
    };
    // The separator between the label's parts: a middle dot with a space on each side.
    const QString dot = QStringLiteral(" \u00b7 ");

    // Send: the choice names the order and its client; the departure time the chosen forwarder.
    focus(135001351);
    QString choice, departure;
    ModalAnswer answer([&](QWidget* w) {
        if (auto* grid = w->findChild<QTableWidget*>(QStringLiteral("ExpSG")))
            grid->setCurrentCell(1, 0); // the first free forwarder
        choice = subjectOf(w, "ExpeditorsForm", true);
        // After OK the departure dialog follows inside the same trigger. It names the chosen
        // forwarder and is closed without confirming.
        answer.rearm([&](QWidget* next) { departure = subjectOf(next, "AddExpWorkForm", false); });
    });
    form->action(QStringLiteral("OrderSendItem"))->trigger();
    EXPECT_EQ(choice, QStringLiteral("Order 1351") + dot + QStringLiteral("client: POPOVA NATALIA PETROVNA") + dot
            + QStringLiteral("no forwarder yet"));
    EXPECT_EQ(departure, QStringLiteral("Order 1351") + dot + QStringLiteral("client: POPOVA NATALIA PETROVNA") + dot
            + QStringLiteral("forwarder: Pavel Orlov"));

    // Made: the return time of the forwarder out with the order.
    focus(133001331);
    QString back;
    // The "done" command opens the return-time dialog for the forwarder who took the order out.
    answer.rearm([&](QWidget* w) { back = subjectOf(w, "AddExpWorkForm", false); });
    form->action(QStringLiteral("OrderDoneItem"))->trigger();
    EXPECT_EQ(back, QStringLiteral("Order 1331") + dot + QStringLiteral("client: MIKHAILOVA IRINA OLEGOVNA") + dot
            + QStringLiteral("forwarder: Ivan Sokolov"));

    // Change status of an order being edited.
    focus(139001391);
    QString status;
    answer.rearm([&](QWidget* w) { status = subjectOf(w, "FormChangeStatus", false); });
    form->action(QStringLiteral("ChangeBSItem"))->trigger();
    EXPECT_EQ(status, QStringLiteral("Order 1391") + dot + QStringLiteral("client: MOROZOVA SVETLANA YURIEVNA") + dot
            + QStringLiteral("no forwarder yet"));
    // None of the three dialogs led to a message box.
    EXPECT_TRUE(ui.shown.isEmpty());
}

// ---- order corrections and call-centre items -----------------------------------------------------

class CorrectionWiringGui : public WorkflowWiringGui {
protected:
    // Adds the order corrections the program wires: seams first, then commands, both before the
    // unconnected commands are disabled.
    void wireMore() override
    {
        InstallCorrectionSeams(*seams, *station, composition);
        WireCorrectionCommands(*form, *station, composition);
    }
    // Triggers the item and hands the modal window it opens to `step` (closed afterwards when the
    // step left it open); "objectName|title" of that window, empty when none opened.
    QString answer(const char* item, const std::function<void(QDialog*)>& step = {})
    {
        // A modal window runs inside the trigger: once the trigger returns, any window is over.
        auto seen = std::make_shared<QString>();
        auto over = std::make_shared<bool>(false);
        // The poll function holds a shared pointer to itself so it can queue itself again. That
        // reference cycle is why it is cleared at the end.
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [seen, over, poll, step] {
            if (*over)
                return;
            auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!w) {
                QTimer::singleShot(20, *poll);
                return;
            }
            *seen = w->objectName() + QLatin1Char('|') + w->windowTitle();
            if (step)
                step(w);
            if (w->isVisible())
                w->reject();
        };
        QTimer::singleShot(0, *poll);
        form->action(QString::fromLatin1(item))->trigger();
        *over = true;
        // Runs any tick still queued; it sees "over" and does nothing.
        QApplication::processEvents();
        *poll = nullptr; // breaks the cycle (a pending tick holds its own copy)
        return *seen;
    }
    qint64 generator(const char* name)
    {
        // GEN_ID with a step of 0 reads a Firebird generator's current value without moving it.
        return otherValue(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(QLatin1String(name))).toLongLong();
    }
    // Reads one column of an order straight from the database through the second connection, not
    // from the loaded list.
    QVariant orderValue(qint64 id, const char* column)
    {
        return otherValue(
            QStringLiteral("SELECT %1 FROM DLV_ORDERS WHERE ORDER_ID = ?").arg(QLatin1String(column)), { id });
    }
};

// Each correction item opens its own window, and cancelling it leaves the database as it was. The
// number generators are unchanged, the order is not deleted, no void request went out and no
// transaction is left open.
TEST_F(CorrectionWiringGui, CorrectionItemsOpenTheirDialogsAndCancelChangesNothing)
{
    focus(138001381); // in production, not paid
    // The generator values before the test, compared at the end.
    const qint64 invoice = generator("DLV_INVOICE_NUMBER_GEN");
    const qint64 table = generator("DLV_ORDER_NUM_GEN");
    const struct {
        const char* item;
        bool asks; // the deletion's question first
        QString window;
    } cases[] = {
        { "VoidsItem", false, QStringLiteral("VoidsForm|Deletions") },
        { "N4", false, QStringLiteral("InputIntForm|№ накладной") },
        { "N5", false, QStringLiteral("InputIntForm|№ стола") },
        { "DelOrderItem", true, QStringLiteral("VoidsForm|Deletions") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // The deletion first asks a question, answered Yes through the fake ui, before its reasons
        // window opens.
        if (c.asks)
            ui.answerQuestion(Ui::Button::Yes);
        // The window is rejected, since no step is given.
        EXPECT_EQ(answer(c.item), c.window);
    }
    // The queued Yes was used, so the question really was asked.
    EXPECT_EQ(ui.unanswered, 0);
    EXPECT_EQ(generator("DLV_INVOICE_NUMBER_GEN"), invoice);
    EXPECT_EQ(generator("DLV_ORDER_NUM_GEN"), table);
    EXPECT_EQ(orderValue(138001381, "STATUS").toInt(), 1) << "the cancelled deletion left the order";
    EXPECT_EQ(sim->received(QStringLiteral("QVoidOrder")).size(), 0u);
    EXPECT_TRUE(ui.errors().isEmpty()) << ui.errors().join('\n').toStdString();
    EXPECT_TRUE(shared.RefreshAllowed);
    EXPECT_FALSE(dm->connMain.inTransaction());
}

// Confirming the windows does the work. The table number entered becomes the generator's value.
// Deleting with a chosen reason sends one void request and marks the order deleted.
TEST_F(CorrectionWiringGui, NumberAndDeletionConfirmedThroughTheWindows)
{
    // The table numbering: a new value entered and confirmed.
    const QString window = answer("N5", [](QDialog* d) {
        auto* spin = d->findChild<QSpinBox*>(QStringLiteral("InputRSE"));
        ASSERT_TRUE(spin);
        // 4242 entered and confirmed with OK sets the table-number generator to exactly 4242.
        spin->setValue(4242);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
    });
    EXPECT_EQ(window, QStringLiteral("InputIntForm|№ стола"));
    EXPECT_EQ(generator("DLV_ORDER_NUM_GEN"), 4242);

    // Delete order: a reason chosen, the cash server told, the order marked deleted in the
    // database and in the list.
    shared.OperatorID = 1001;
    focus(138001381);
    ui.answerQuestion(Ui::Button::Yes);
    // The first reason is chosen and the window accepted directly, not through a button.
    answer("DelOrderItem", [](QDialog* d) {
        auto* reasons = d->findChild<QTableWidget*>(QStringLiteral("VoidsSG"));
        ASSERT_TRUE(reasons);
        ASSERT_GT(reasons->rowCount(), 0);
        reasons->setCurrentCell(0, 0);
        d->accept();
    });
    EXPECT_EQ(sim->received(QStringLiteral("QVoidOrder")).size(), 1u);
    EXPECT_EQ(orderValue(138001381, "DELETED").toInt(), 1);
    const int row = dm->cdsOrders.find(QStringLiteral("ORDER_ID"), 138001381);
    // The order may be gone from the refreshed list; if it is still there, it must show as
    // deleted.
    EXPECT_TRUE(row < 0 || dm->cdsOrders.value(row, QStringLiteral("DELETED")).toInt() == 1);
    EXPECT_TRUE(ui.errors().isEmpty()) << ui.errors().join('\n').toStdString();
    EXPECT_FALSE(dm->connMain.inTransaction());
}

// The call-centre items follow the station's role. The transport log shows only when the call
// centre is used and this station is the centre. The log window is created once and reused.
// Cancelled move, stop and reject dialogs change no data.
TEST_F(CorrectionWiringGui, CallCentreItemsFollowTheRole)
{
    // The transport log item is offered at the centre only.
    const struct {
        bool useCallCenter, isCenter, logShown;
    } roles[] = { { false, true, false }, { true, false, false }, { true, true, true } };
    for (const auto& r : roles) {
        SCOPED_TRACE(r.isCenter);
        shared.boUseCallCenter = r.useCallCenter;
        shared.boIsCenter = r.isCenter;
        // The file menu is adapted again after each flag change, which re-evaluates the item's
        // visibility.
        form->AdaptFileMenu();
        EXPECT_EQ(form->action(QStringLiteral("ShowCCLogBtn"))->isVisible(), r.logShown);
    }

    // At the centre: the log opens as "Transport work" and is kept for the next use.
    form->action(QStringLiteral("ShowCCLogBtn"))->trigger();
    QApplication::processEvents();
    auto* log = form->findChild<QWidget*>(QStringLiteral("FormLogCC"));
    ASSERT_TRUE(log) << ui.errors().join('\n').toStdString();
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->windowTitle(), QStringLiteral("Transport work"));
    log->hide();
    form->action(QStringLiteral("ShowCCLogBtn"))->trigger();
    QApplication::processEvents();
    // The second trigger shows the same window again instead of creating a second one.
    EXPECT_EQ(form->findChildren<QWidget*>(QStringLiteral("FormLogCC")).size(), 1);
    EXPECT_TRUE(log->isVisible());
    log->hide();

    // Moving an order: the restaurant choice, cancelled, leaves the order where it was.
    focus(136001361);
    // Cancelling the restaurant choice leaves the order at restaurant 1.
    EXPECT_EQ(answer("NewREstMI"), QStringLiteral("FormSelectRest|Restaurant choice "));
    EXPECT_EQ(orderValue(136001361, "RESTAURANT_ID").toInt(), 1);
    // Stopping restaurants: the selection of the restaurants, cancelled, stops none.
    EXPECT_EQ(answer("CCStopGetOrdersMI"), QStringLiteral("FormSelectItem|Выбирете ресторан(ы)"));
    // Cancelling the restaurant selection leaves every restaurant working.
    EXPECT_EQ(otherValue(QStringLiteral("SELECT COUNT(*) FROM DLV_RESTAURANTS WHERE WORKING = 0")).toInt(), 0);

    // At a branch the refusal asks first; No leaves the order.
    shared.boIsCenter = false;
    focus(136001361);
    // At a branch the rejection asks for confirmation first; No is queued.
    ui.answerConfirm(false);
    // An empty result: the No ended the command before any dialog opened.
    EXPECT_EQ(answer("CCRejectOrderMI"), QString());
    EXPECT_EQ(ui.unanswered, 0);
    EXPECT_EQ(orderValue(136001361, "DELETED").toInt(), 0);
    EXPECT_TRUE(ui.errors().isEmpty()) << ui.errors().join('\n').toStdString();
    EXPECT_TRUE(shared.RefreshAllowed);
    EXPECT_FALSE(dm->connMain.inTransaction());
}


// ---- the dispatcher's attention: link indicators, feedback line, new orders, active work ----------

class AttentionGui : public WorkflowWiringGui {
protected:
    // Adds the attention wiring: the link indicators, the new-order marks and the active-work
    // view.
    void wireMore() override
    {
        WireLinkIndicators(*form, *station, composition);
        WireNewOrders(*form, *station, composition);
        WireActiveWork(*form, *station, composition);
    }
    // Finds a status-bar label by object name; null when the bar has none.
    QLabel* statusLabel(const char* name) { return form->statusBar()->findChild<QLabel*>(QString::fromLatin1(name)); }
    TOrderGrid* grid() { return FindOrderGrid(*form); }
    // The order rows the grid shows, in the view's order (groups expanded).
    QList<int> shownRows()
    {
        QList<int> rows;
        const OrderGridModel* m = grid()->model();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < m->rowCount(parent); ++r) {
                const QModelIndex i = m->index(r, 0, parent);
                if (m->kind(i) == OrderGridModel::GroupRow)
                    walk(i);
                else if (m->datasetRow(i) >= 0)
                    rows << m->datasetRow(i);
            }
        };
        walk({});
        return rows;
    }
    QVariant cell(int datasetRow, const char* column)
    {
        return dm->cdsOrders.value(datasetRow, QString::fromLatin1(column));
    }
    // Saves a grab of the whole window under the build's screenshots directory, creating the
    // directory when needed.
    void shot(const QString& name)
    {
        QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
        form->grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/") + name);
    }
};

// A failing automatic-production tick raises no box. It only turns the cash-server indicator to
// "down since" with the error in its tooltip. Later failures keep the first down time. A command
// the dispatcher starts still shows its box. Recovery puts the indicator back up and keeps the
// last error in the tooltip.
TEST_F(AttentionGui, TimersFailIntoTheCashServerIndicatorWithoutABox)
{
    QLabel* link = statusLabel("CashServerLink");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(statusLabel("ComparisonLink")->isVisibleTo(form.get())); // no thread at this station
    // The ways a cash server goes away: the port closed, the server turning requests away, the
    // connection dropped in the middle of an answer.
    struct Case {
        const char* name;
        std::function<void()> fail;
    };
    // Three ways of failing, each undone before the next case.
    const Case cases[] = {
        { "connection refused", [this] { sim->refuseConnections(true); } },
        { "turned away", [this] { sim->setFault(vx7sim::Fault::make(vx7sim::Fault::Refuse)); } },
        { "cut", [this] { sim->setFault(vx7sim::Fault::make(vx7sim::Fault::Cut)); } },
    };
    int minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The minute counter gives each case its own time, 17:40, 17:41 and 17:42, so "down since"
        // proves which failure set it.
        clock.set(QDateTime(QDate(2026, 12, 13), QTime(17, 40 + minute++)));
        const QString downSince = clock.now().toString(QStringLiteral("HH:mm"));
        c.fail();
        ui.shown.clear();
        // Calls the production timer's handler directly instead of waiting for the timer.
        seams->autoProduce(*form); // the production timer's tick
        EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.value(0).text.toStdString();
        EXPECT_EQ(link->text(), QStringLiteral("Cash server down since ") + downSince);
        EXPECT_TRUE(link->toolTip().contains(QStringLiteral("Automatic production failed: Can not connect to ZA7Dere!")))
            << link->toolTip().toStdString();
        // The counter was already incremented, so 1 means the first case; only that one is
        // grabbed.
        if (minute == 1)
            shot(QStringLiteral("attention-cash-server-down.png"));
        // Later ticks keep failing quietly; the indicator keeps the time the link went down.
        clock.advanceMs(120'000);
        seams->autoProduce(*form);
        EXPECT_TRUE(ui.shown.isEmpty());
        EXPECT_EQ(link->text(), QStringLiteral("Cash server down since ") + downSince);

        // A command the dispatcher starts still shows its box: what failed, and what to do.
        focus(137001371);
        form->action(QStringLiteral("OrderProduceItem"))->trigger();
        QApplication::processEvents();
        ASSERT_EQ(ui.errors().size(), 1);
        EXPECT_TRUE(ui.errors()[0].startsWith(
            QStringLiteral("Production of order 1371 (kitchen print): Can not connect to ZA7Dere!")))
            << ui.errors()[0].toStdString();
        // The dispatcher's box names what failed and what to do.
        EXPECT_TRUE(ui.errors()[0].contains(QStringLiteral("does not answer"))) << ui.errors()[0].toStdString();

        // Back: the next tick puts the link up, the last error stays in the tooltip.
        sim->refuseConnections(false);
        sim->clearFaults();
        // The first tick after the server comes back marks the link as working.
        seams->autoProduce(*form);
        EXPECT_EQ(link->text(), QStringLiteral("Cash server"));
        EXPECT_TRUE(link->toolTip().startsWith(QStringLiteral("Cash server: working since "))) << link->toolTip().toStdString();
        EXPECT_TRUE(link->toolTip().contains(QStringLiteral("Last error at "))) << link->toolTip().toStdString();
    }
    // A request the cash server refuses while it answers leaves the link up.
    sim->setFault(vx7sim::Fault::error(QStringLiteral("The restaurant is closed"), QStringLiteral("DeliveryGetOrderList")));
    ui.shown.clear();
    seams->autoProduce(*form);
    sim->clearFaults();
    EXPECT_TRUE(ui.shown.isEmpty());
    EXPECT_EQ(link->text(), QStringLiteral("Cash server"));
    EXPECT_TRUE(link->toolTip().contains(QStringLiteral("Automatic production failed: The restaurant is closed")))
        << link->toolTip().toStdString();
}

// The feedback panel shows the latest line, with the whole line in its tooltip. A failure turns
// the panel red until a later success. A click opens a history of the last lines, newest last,
// which follows new lines while open and keeps at most CommandFeedbackHistoryLimit of them.
TEST_F(AttentionGui, FeedbackLineIsWholeInItsTooltipAndAClickShowsTheLastFifty)
{
    QLabel* panel = statusLabel("StatusPanel3");
    ASSERT_NE(panel, nullptr);
    form->resize(1280, 700);
    // The clock stays fixed, so the sent and answered times below are both 17:47:00.
    clock.set(QDateTime(QDate(2026, 12, 13), QTime(17, 47)));
    focus(137001371);
    form->action(QStringLiteral("OrderProduceItem"))->trigger();
    QApplication::processEvents();
    const QString answered = QStringLiteral("Production of order 1371 (kitchen print): sent at 17:47:00, answered at 17:47:00");
    EXPECT_EQ(panel->text(), answered);
    EXPECT_TRUE(panel->toolTip().startsWith(answered + QLatin1Char('\n'))) << panel->toolTip().toStdString();
    EXPECT_TRUE(panel->styleSheet().isEmpty());

    // A FAILED request is seen: the line turns red.
    sim->setFault(vx7sim::Fault::error(QStringLiteral("The kitchen printer is off"), QStringLiteral("QServPrint")));
    form->action(QStringLiteral("OrderProduceItem"))->trigger();
    QApplication::processEvents();
    sim->clearFaults();
    ui.shown.clear();
    EXPECT_TRUE(panel->text().contains(QStringLiteral("FAILED at 17:47:00: The kitchen printer is off"))) << panel->text().toStdString();
    // The failure colour. The history item below uses the same colour as QColor(0xb0, 0x00, 0x20).
    EXPECT_TRUE(panel->styleSheet().contains(QStringLiteral("#b00020")));
    shot(QStringLiteral("attention-feedback-failed.png"));

    // A click opens the lines since the start, the newest last, the failed one in red.
    QTest::mouseClick(panel, Qt::LeftButton);
    QDialog* history = FeedbackHistoryWindow(*form);
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    auto* lines = history->findChild<QListWidget*>(QStringLiteral("FeedbackHistoryLB"));
    ASSERT_NE(lines, nullptr);
    ASSERT_GE(lines->count(), 2);
    // The second-to-last history line is the earlier successful one.
    EXPECT_EQ(lines->item(lines->count() - 2)->text(), answered);
    EXPECT_EQ(lines->item(lines->count() - 1)->text(), panel->text());
    EXPECT_EQ(lines->item(lines->count() - 1)->foreground().color(), QColor(0xb0, 0x00, 0x20));
    history->grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/attention-feedback-history.png"));

    // It keeps the last fifty, and follows new lines while it is open.
    for (int i = 0; i < 60; ++i)
        TellCashRequest(*station, QStringLiteral("Request %1").arg(i), [] { return true; });
    EXPECT_EQ(lines->count(), CommandFeedbackHistoryLimit);
    EXPECT_TRUE(lines->item(lines->count() - 1)->text().startsWith(QStringLiteral("Request 59: ")));
    EXPECT_TRUE(lines->item(0)->text().startsWith(QStringLiteral("Request 10: ")));
    // A success after the failure clears the red style.
    EXPECT_TRUE(panel->styleSheet().isEmpty());
    history->hide();
}

// Orders stored by another connection show up as new after a refresh. Deleted ones do not count. A
// click on the count focuses the oldest new order, and focusing a new order marks it seen. A later
// refresh does not mark seen orders again.
TEST_F(AttentionGui, NewOrdersAreMarkedCountedAndUnmarkedWhenFocused)
{
    QLabel* count = statusLabel("NewOrdersLabel");
    ASSERT_NE(count, nullptr);
    // The first reading of the list marks nothing as new, so the count is hidden.
    EXPECT_FALSE(count->isVisibleTo(form.get())); // the first reading: nothing is new
    const QDate today = otherValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
    // Another station (or the comparison thread) stores three orders: two waiting, one deleted.
    const struct {
        qint64 id;
        const char* number;
        int deleted;
        QTime applied;
    } added[] = { { 990000002, "9902", 0, QTime(12, 10) }, { 990000001, "9901", 0, QTime(12, 5) },
        { 990000003, "9903", 1, QTime(12, 0) } };
    for (const auto& a : added)
        other.execute(QStringLiteral("INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM, STATUS, DELETED, WAIT_DELIVERY_TIME, "
                                     "APPLY_TIME) VALUES (?, ?, 1, ?, ?, ?)"),
            { a.id, QString::fromLatin1(a.number), a.deleted, QDateTime(today, QTime(13, 0)), QDateTime(today, a.applied) });
    // The inserts become visible to the main connection only once committed.
    other.commit();
    focus(137001371);
    form->action(QStringLiteral("UpdateItem"))->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(count->isVisibleTo(form.get()));
    // Two, not three: the deleted order is not counted.
    EXPECT_EQ(count->text(), QStringLiteral("2 new"));
    const OrderGridModel* m = grid()->model();
    const int number = OrderGridModel::columnOf(QStringLiteral("ORDER_NUM"));
    auto isNew = [&](qint64 id) {
        // Reads the model's NewRole flag at the order's ORDER_NUM cell.
        return m->indexOfDatasetRow(dm->cdsOrders.find(QStringLiteral("ORDER_ID"), id), number)
            .data(OrderGridModel::NewRole)
            .toBool();
    };
    EXPECT_TRUE(isNew(990000001));
    EXPECT_TRUE(isNew(990000002));
    EXPECT_FALSE(isNew(990000003)); // deleted
    EXPECT_FALSE(isNew(137001371));
    EXPECT_EQ(m->indexOfDatasetRow(dm->cdsOrders.find(QStringLiteral("ORDER_ID"), 990000001), number)
                  .data(Qt::BackgroundRole)
                  .value<QColor>(),
        OrderGridModel::NewRowColor());
    shot(QStringLiteral("attention-new-orders.png"));

    // A click on the count focuses the oldest new order, which is then seen.
    QTest::mouseClick(count, Qt::LeftButton);
    QApplication::processEvents();
    // Applied at 12:05, 9901 is older than 9902 at 12:10. 9903 at 12:00 is older still, but
    // deleted.
    EXPECT_EQ(list()->CurrentOrderID(), 990000001);
    EXPECT_FALSE(isNew(990000001));
    EXPECT_EQ(count->text(), QStringLiteral("1 new"));
    // Focusing the other one by hand: nothing new is left.
    focus(990000002);
    EXPECT_FALSE(isNew(990000002));
    EXPECT_FALSE(count->isVisibleTo(form.get()));
    // A later refresh does not mark them again.
    form->action(QStringLiteral("UpdateItem"))->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(count->isVisibleTo(form.get()));
}

// Active work (F2, item and button sharing one checked state) shows only undeleted orders in
// statuses 1, 2, 7, 3 and 4. They are sorted by promised time, with the focus on the first order
// in status 1. The stored layout keeps active work and also the list's own sort under it. Turning
// it off restores every row and that sort.
TEST_F(AttentionGui, ActiveWorkShowsOpenOrdersByPromisedTimeAndTheLayoutKeepsIt)
{
    // The list's own sort is set first, so later checks can prove it comes back.
    grid()->model()->sort(OrderGridModel::columnOf(QStringLiteral("ORDER_NUM")), Qt::DescendingOrder);
    const int allRows = shownRows().size();
    focus(137001371);
    QAction* item = form->action(QStringLiteral("ActiveWorkItem"));
    QAction* button = form->action(QStringLiteral("dxBarLargeButton_ACTIVEWORK"));
    ASSERT_TRUE(item->isEnabled());
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F2));
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(button->isChecked());

    const QList<int> rows = shownRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_LT(rows.size(), allRows);
    QDateTime previous;
    for (int r : rows) {
        const int status = cell(r, "STATUS").toInt();
        EXPECT_TRUE(status == 1 || status == 2 || status == 7 || status == 3 || status == 4)
            << cell(r, "ORDER_NUM").toString().toStdString();
        EXPECT_EQ(cell(r, "DELETED").toInt(), 0);
        const QDateTime promised = cell(r, "WAIT_DELIVERY_TIME").toDateTime();
        // Orders without a promised time are skipped by the ordering check and do not reset the
        // previous time.
        EXPECT_TRUE(!previous.isValid() || !promised.isValid() || previous <= promised);
        if (promised.isValid())
            previous = promised;
    }
    // Every open order of the list is there.
    int open = 0;
    for (int r = 0; r < dm->cdsOrders.rowCount(); ++r) {
        const int status = cell(r, "STATUS").toInt();
        open += cell(r, "DELETED").toInt() == 0 && (status == 1 || status == 2 || status == 7 || status == 3 || status == 4);
    }
    EXPECT_EQ(rows.size(), open);
    // The focus is on the first waiting order.
    int firstWaiting = -1;
    for (int r : rows)
        if (cell(r, "STATUS").toInt() == 1) {
            firstWaiting = r;
            break;
        }
    ASSERT_GE(firstWaiting, 0);
    EXPECT_EQ(dm->cdsOrders.currentRow(), firstWaiting);
    EXPECT_EQ(grid()->model()->datasetRow(view()->currentIndex()), firstWaiting);
    shot(QStringLiteral("attention-active-work.png"));

    // The layout keeps the view, and the whole list's sorting under it.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("PSGrid.ini"));
    ASSERT_TRUE(grid()->StoreLayout(file));
    // A fresh grid over the same dataset proves the stored file alone restores the view.
    TOrderGrid again(shared);
    again.setDataset(&dm->cdsOrders);
    ASSERT_TRUE(again.RestoreLayout(file));
    EXPECT_TRUE(again.activeWork());
    EXPECT_EQ(again.model()->sortColumn(), OrderGridModel::columnOf(QStringLiteral("WAIT_DELIVERY_TIME")));
    // Switching off the restored grid brings back the ORDER_NUM descending sort stored under
    // active work.
    again.setActiveWork(false);
    EXPECT_EQ(again.model()->sortColumn(), OrderGridModel::columnOf(QStringLiteral("ORDER_NUM")));
    EXPECT_EQ(again.model()->sortOrder(), Qt::DescendingOrder);

    // Off again: every order, sorted as before.
    button->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(shownRows().size(), allRows);
    EXPECT_EQ(grid()->model()->sortColumn(), OrderGridModel::columnOf(QStringLiteral("ORDER_NUM")));
}

// In the default layout at 1280 pixels, the forwarder column sits right after the status column
// and ends inside the viewport.
TEST_F(AttentionGui, TheForwarderIsOnTheFirstScreenOfTheDefaultLayout)
{
    form->resize(1280, 700);
    QApplication::processEvents();
    QHeaderView* h = view()->header();
    const int forwarder = OrderGridModel::columnOf(QStringLiteral("EXP_NAME"));
    EXPECT_EQ(h->visualIndex(forwarder), h->visualIndex(OrderGridModel::columnOf(QStringLiteral("STATUS"))) + 1);
    EXPECT_LE(h->sectionViewportPosition(forwarder) + h->sectionSize(forwarder), view()->viewport()->width());
}

// With no cash window, ToCash is enabled only when the configured program exists. While disabled,
// its tooltip names the full path and the stRunCash setting. The path is ProgramDir and stRunCash
// joined as they stand.
TEST_F(AttentionGui, ToTheCashIsEnabledOnlyWhenItCanDoSomething)
{
    // No cash application window on this display; the site's program decides.
    QAction* toCash = form->action(QStringLiteral("dxBarLargeButton_TOCash"));
    shared.stRunCash = QStringLiteral("RunCash.sh");
    // Makes sure no leftover file enables the button.
    QFile::remove(shared.ProgramDir + shared.stRunCash);
    form->action(QStringLiteral("UpdateItem"))->trigger();
    EXPECT_EQ(shared.CashWindow, 0u);
    EXPECT_FALSE(toCash->isEnabled());
    EXPECT_TRUE(toCash->toolTip().contains(shared.ProgramDir + QStringLiteral("RunCash.sh"))) << toCash->toolTip().toStdString();
    EXPECT_TRUE(toCash->toolTip().contains(QStringLiteral("stRunCash")));

    QFile program(shared.ProgramDir + shared.stRunCash);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    // After the refresh the program file is found, the button enables and the tooltip drops the
    // setting's name.
    form->action(QStringLiteral("UpdateItem"))->trigger();
    EXPECT_TRUE(toCash->isEnabled());
    EXPECT_FALSE(toCash->toolTip().contains(QStringLiteral("stRunCash")));
    QFile::remove(program.fileName());
}

} // namespace
