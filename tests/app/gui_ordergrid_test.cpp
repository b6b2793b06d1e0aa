// The order grid on the main window with the demo database of the test server: columns,
// footers, row colours, grouping, focus, incremental search, column hiding, the layout file,
// touch rows and the filter window. Screenshots go to screenshots/ in the program directory.

#include "app/appseams.h"
#include "app/mainform.h"
#include "app/orderfilter.h"
#include "app/ordergrid.h"
#include "app/wire_orderlist.h"
#include "core/profile.h"
#include "db/datasetmodel.h"
#include "db/dbcreate.h"
#include "db/foresight.h"
#include "db/orderlist.h"
#include "support/demodm.h"
#include "support/stationfixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTimer>

namespace {

// Each fixture increments this counter and appends it to the form's instance name, so forms
// created one after another in the same process never share a name.
int g_instance = 0;

// These are the expected horizontal header captions in model column order. The first test compares
// all 27 of them with the model, so adding or reordering a grid column means changing this table
// in step.
const char* const kCaptions[] = { "№ of the order", "Restaurant", "Last First and Middle names", "№ of the forwarder",
                                   "Address", "Receiving time", "Making time", "Status", "Predicted delivery time",
                                   "Expected", "Margin", "Way time", "Sum", "Sum with discount", "Discount %", "Paid sum",
                                   "Time of real delivery", "Type of delivery", "Deleted", "Forwarder",
                                   "Time of forwarder's departure", "Time of forwarder's return",
                                   "Pocket with order is received(CallCentre)", "Delivery zone", "Addition of note",
                                   "Sending (predicted)", "Predicted time of delivery from add." };

// This is the settings text the main form reads at start: the server address, the seven status
// names and the per-status background and text colours as decimal integers. The tests check the
// grid against these names and colours, for example "Sent" for status 3 and the status-3
// background sampled from the screenshot.
QString settings()
{
    return QStringLiteral("[Servers]\nstVXServer=127.0.0.1\n"
                          "[Status Names]\nst1=Accepted\nst2=In production\nst3=Sent\nst4=Delivered\nst5=Archived\n"
                          "st6=Edited by operator\nst7=Kit ready\n"
                          "[Colors]\nclAwaitBG=13434879\nclAwaitF=0\nclProduceBG=13428223\nclProduceF=0\n"
                          "clSendBG=16770508\nclSendF=0\nclDoneBG=13434828\nclDoneF=0\nclArchiveBG=15132390\n"
                          "clArchiveF=0\nclUpdatedBG=15060223\nclUpdatedF=0\nclKitReadyBG=16764133\nclKitReadyF=0\n"
                          "clUnGetPackBG_Color=10092543\nclUnGetPackF_Color=0\nclAlarmColorBG=255\n"
                          "clAlarmColorF=16777215\n");
}

// The fixture builds a real main window over the demo database, wires the order-list commands to
// it and keeps pointers to the grid and the list. It also records every order id the list reports
// as focused, in `focused`.
class OrderGridGui : public dsp::test::DemoDmTest {
protected:
    // The steps run in a fixed order. Seams are installed before the form is built, because the
    // constructor takes them. `dm` is attached once `FormCreate` succeeds. The commands are wired
    // before the first `UpdateItem` trigger reads the list.
    void SetUp() override
    {
        DemoDmTest::SetUp();
        // When the base fixture skipped (no test server) or failed, `dm` and the connections are
        // not usable, so setup stops here.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The period and the rows inserted through `other` are both based on the server's date, so
        // they share one calendar.
        today = otherValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
        // The trailing slash matters: layout files are found by appending a bare file name, as
        // `shared.ProgramDir + "PSGrid.ini"` does in the layout test.
        shared.ProgramDir = logDir.path() + QLatin1Char('/');
        station = std::make_unique<Station>(Station { shared, ui, clock });
        seams = std::make_unique<AppSeams>();
        InstallOrderListSeams(*seams, *station, composition);
        TMainForm::Options o;
        o.arguments = { QStringLiteral("Qorvel") };
        o.settingsFile = WriteSettings(logDir, settings());
        // The process id plus the counter keeps the name distinct across parallel test processes
        // and across fixtures within one process.
        o.instanceName = QStringLiteral("DspOrderGrid%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_instance);
        form = std::make_unique<TMainForm>(*station, *seams, o);
        ASSERT_TRUE(form->FormCreate());
        station->dm = dm.get();
        WireOrderListCommands(*form, *station, composition);
        grid = FindOrderGrid(*form);
        ASSERT_NE(grid, nullptr);
        list = FindOrderList(*form);
        ASSERT_NE(list, nullptr);
        // `Fatal` mode makes any breach of the item-model contract abort the running test. This
        // covers every later reset, grouping and refresh of the grid model.
        tester = std::make_unique<QAbstractItemModelTester>(grid->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The grid's focus notifications are captured here. The empty-list test relies on a null
        // `QVariant` arriving when no order is focused.
        list->UpdateOrderActions = [this](const QVariant& id) { focused << id; };
        // The period runs from midnight seven days back to midnight two days ahead. With today =
        // D, the list covers [D-7 00:00, D+2 00:00]. It must be set before the first `UpdateItem`
        // trigger, because that first read uses it.
        shared.PeriodFrom = QDateTime(today.addDays(-7), QTime(0, 0));
        shared.PeriodTo = QDateTime(today.addDays(2), QTime(0, 0));
        // A fixed window size keeps screenshots and the `visualRect`-based pixel sampling
        // comparable between runs.
        form->resize(1500, 760);
        form->setAdvInfoAutoHide(false);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // This first read loads the rows, so every test starts with a filled grid.
        form->action(QStringLiteral("UpdateItem"))->trigger();
    }
    void TearDown() override
    {
        // The tester observes the grid's model, which the form owns. It is released first so it
        // never sees the model being torn down.
        tester.reset();
        form.reset();
        DemoDmTest::TearDown();
    }
    // Pending repaints are processed before the whole form is grabbed. The image is saved under
    // the build's screenshots folder and returned so callers can sample pixels from it.
    QImage screenshot(const char* name)
    {
        QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
        QApplication::processEvents();
        const QImage shot = form->grab().toImage();
        EXPECT_TRUE(shot.save(QStringLiteral(DSP_BIN_DIR "/screenshots/") + QString::fromLatin1(name)));
        return shot;
    }
    // This returns the logical model column for a field, which does not change when header
    // sections are moved.
    int column(const char* field) { return OrderGridModel::columnOf(QString::fromLatin1(field)); }
    // The order is located by `ORDER_ID` in the orders dataset, and that dataset row is mapped to
    // a model index. The mapping still works when the model is grouped. Callers assert `isValid()`
    // before they use the result.
    QModelIndex rowOf(qint64 orderId, const char* field = "ORDER_NUM")
    {
        const int r = dm->cdsOrders.find(QStringLiteral("ORDER_ID"), orderId);
        return grid->model()->indexOfDatasetRow(r, column(field));
    }
    // The aggregate runs on the server over the test period and is formatted with the same pattern
    // the footers use, so it can be compared with the footer text exactly.
    QString money(const QString& sql)
    {
        return DatasetModel::formatValue(otherValue(sql, periodParams()).toDouble(), QStringLiteral("###,###,##0.00"));
    }
    // There are four parameters because `kWhere` holds two `BETWEEN ? AND ?` pairs: promised
    // delivery time, then work time, each bounded from..to.
    QVariantList periodParams()
    {
        return { shared.PeriodFrom, shared.PeriodTo, shared.PeriodFrom, shared.PeriodTo };
    }

    QDate today;
    std::unique_ptr<Station> station;
    std::unique_ptr<AppSeams> seams;
    Composition composition;
    std::unique_ptr<TMainForm> form;
    TOrderGrid* grid = nullptr;
    TOrderList* list = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QVariantList focused;
};

// The tests expect the grid to hold exactly the orders this condition selects: promised or worked
// inside the period.
const QString kWhere = QStringLiteral(" FROM DLV_ORDERS o WHERE (o.WAIT_DELIVERY_TIME BETWEEN ? AND ?) OR "
                                      "(o.WORK_TIME BETWEEN ? AND ?)");

TEST_F(OrderGridGui, MainWindowShowsTheDemoOrdersWithColumnsFootersAndStatusColours)
{
    OrderGridModel* m = grid->model();
    // The model has 27 columns. Hidden ones are still counted, which is why the index-based checks
    // below run to 27.
    ASSERT_EQ(m->columnCount(), 27);
    for (int c = 0; c < 27; ++c)
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(kCaptions[c])) << c;
    for (int c = 0; c < 27; ++c)
        EXPECT_EQ(grid->view()->isColumnHidden(c), c == 3 || c == 18 || c == 22) << c;
    const int orders = otherValue(QStringLiteral("SELECT COUNT(*)") + kWhere, periodParams()).toInt();
    // More than 30 orders are required so that the count and sum footers are checked against real
    // data, not an almost empty list.
    ASSERT_GT(orders, 30);
    EXPECT_EQ(m->rowCount(), orders);
    EXPECT_EQ(grid->footerText(column("ORDER_NUM")), QStringLiteral("Orders: %1").arg(orders));
    EXPECT_EQ(grid->footerText(column("ORDER_SUMM")),
              QStringLiteral("Total: ") + money(QStringLiteral("SELECT SUM(o.ORDER_SUMM)") + kWhere));
    EXPECT_EQ(grid->footerText(column("Total_Sum")),
              QStringLiteral("Total: ") + money(QStringLiteral("SELECT SUM(o.SUMM_WCD)") + kWhere));
    EXPECT_EQ(grid->footerText(column("PAYED_SUMM")),
              QStringLiteral("Total: ") + money(QStringLiteral("SELECT SUM(o.PAYED_SUMM)") + kWhere));
    // The name column carries no footer, so its footer text is empty.
    EXPECT_EQ(grid->footerText(column("FIO")), QString());

    // Status 3 (sent): its colours, image and name; alignment of the number.
    const QModelIndex sent = rowOf(132001321, "STATUS");
    ASSERT_TRUE(sent.isValid());
    EXPECT_EQ(sent.data().toString(), QStringLiteral("Sent"));
    EXPECT_FALSE(sent.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(sent.data(Qt::BackgroundRole).value<QColor>(), QColor(0xCC, 0xE5, 0xFF)); // 16770508 is BGR
    EXPECT_EQ(sent.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    // The alignment is masked with `AlignRight` because the role may also carry vertical flags.
    EXPECT_EQ(rowOf(132001321).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(rowOf(132001321, "ORDER_SUMM").data().toString(), QStringLiteral("890.00"));
    EXPECT_EQ(rowOf(132001321, "DLV_TYPESTR").data().toString(), QStringLiteral("\"With delivery\""));
    // The deleted order in status 1: background of status 1, red text.
    const QModelIndex deleted = rowOf(105001051, "FIO");
    ASSERT_TRUE(deleted.isValid());
    // The style names follow a pattern: `SS_n` for status n and `SSD_n` for a deleted order in
    // status n. A deleted order keeps its status background and gets red text.
    EXPECT_EQ(deleted.data(OrderGridModel::StyleRole).toString(), QStringLiteral("SSD_1"));
    EXPECT_EQ(deleted.data(Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xFF, 0xCC));
    EXPECT_EQ(deleted.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(grid->styleNames().size(), 19); // SS_1..9, SSD_1..9 and the late risk SS_LR
    EXPECT_TRUE(grid->styleNames().contains(QStringLiteral("SS_LR")));
    // Focus moves to another order so that the sampled row shows its status background rather than
    // the selection highlight.
    grid->view()->setCurrentIndex(rowOf(134001341));
    // On the picture: the sent order's row is painted in the background of status 3.
    const QModelIndex restaurant = rowOf(132001321, "RESTAURANT_NAME");
    grid->view()->scrollTo(restaurant);
    const QImage shot = screenshot("orderlist_main.png");
    const QRect cell = grid->view()->visualRect(restaurant);
    ASSERT_FALSE(cell.isEmpty());
    // The sample point sits 3 px inside the right edge and 1 px below the top of the cell, away
    // from the text and the grid lines. It is mapped from viewport to form coordinates because the
    // screenshot is of the whole form.
    const QPoint inside = grid->view()->viewport()->mapTo(form.get(), QPoint(cell.right() - 3, cell.top() + 1));
    EXPECT_EQ(shot.pixelColor(inside), QColor(0xCC, 0xE5, 0xFF));
}

TEST_F(OrderGridGui, GroupedByStatusWithGroupFootersFromTheGroupByBox)
{
    OrderGridModel* m = grid->model();
    // A drag is simulated with the grid's own MIME type, whose payload is the field name to group
    // by.
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-dsp-grid-column"), "STATUS");
    QWidget* box = grid->findChild<QWidget*>(QStringLiteral("GroupByBox"));
    ASSERT_NE(box, nullptr);
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    // The enter event must be accepted; a real drag only delivers the drop after that.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    ASSERT_EQ(m->grouping(), QStringList { QStringLiteral("STATUS") });
    EXPECT_NE(box->findChild<QWidget*>(QStringLiteral("GroupBy_STATUS")), nullptr);

    const int statuses = otherValue(QStringLiteral("SELECT COUNT(DISTINCT o.STATUS)") + kWhere, periodParams()).toInt();
    // Grouped by status, the top level holds one group row per distinct status in the period.
    ASSERT_EQ(m->rowCount(), statuses);
    int total = 0;
    for (int g = 0; g < m->rowCount(); ++g) {
        const QModelIndex group = m->index(g, 0);
        ASSERT_EQ(m->kind(group), OrderGridModel::GroupRow);
        const int status = m->data(m->index(0, column("STATUS"), group), OrderGridModel::RawRole).toInt();
        // The status is spliced into the period filter. "WHERE (" becomes "WHERE o.STATUS = s AND
        // ((", and a ")" is appended, so the OR stays inside. For example, status 3 gives "WHERE
        // o.STATUS = 3 AND ((…BETWEEN…) OR (…BETWEEN…))".
        const int n = otherValue(QStringLiteral("SELECT COUNT(*)") + QString(kWhere).replace(
                                     QStringLiteral("WHERE ("), QStringLiteral("WHERE o.STATUS = %1 AND ((").arg(status))
                                     + QStringLiteral(")"),
                                 periodParams())
                          .toInt();
        EXPECT_TRUE(group.data().toString().startsWith(QStringLiteral("Status : "))) << group.data().toString().toStdString();
        // The group caption ends with its order count in parentheses, e.g. "(12)" for twelve
        // orders.
        EXPECT_TRUE(group.data().toString().endsWith(QStringLiteral("(%1)").arg(n)));
        ASSERT_EQ(m->rowCount(group), n + 1); // the orders and the group footer
        const QModelIndex footer = m->index(n, 0, group);
        EXPECT_EQ(m->kind(footer), OrderGridModel::FooterRow);
        EXPECT_EQ(footer.data().toString(), QStringLiteral("Orders: %1").arg(n));
        double sum = 0;
        for (int r = 0; r < n; ++r) {
            EXPECT_EQ(m->data(m->index(r, column("STATUS"), group), OrderGridModel::RawRole).toInt(), status);
            // The raw values are summed here, so the group footer's formatted total is checked
            // against the grid's own rows rather than a server query.
            sum += m->data(m->index(r, column("ORDER_SUMM"), group), OrderGridModel::RawRole).toDouble();
        }
        EXPECT_EQ(m->index(n, column("ORDER_SUMM"), group).data().toString(),
                  QStringLiteral("Total: ") + DatasetModel::formatValue(sum, QStringLiteral("###,###,##0.00")));
        total += n;
    }
    // `totalCount` counts orders only, never group or footer rows.
    EXPECT_EQ(total, m->totalCount());
    // A re-read keeps the grouping and the focused order.
    grid->view()->setCurrentIndex(rowOf(136001361));
    form->action(QStringLiteral("UpdateItem"))->trigger();
    EXPECT_EQ(m->grouping(), QStringList { QStringLiteral("STATUS") });
    // After the re-read, the current index must still point at order 1361 inside its group.
    EXPECT_EQ(grid->view()->currentIndex().siblingAtColumn(column("ORDER_NUM")).data().toString(), QStringLiteral("1361"));
    screenshot("orderlist_grouped_by_status.png");
    grid->ungroup(QStringLiteral("STATUS"));
    // Removing the only grouping returns the model to one flat row per order.
    EXPECT_EQ(m->rowCount(), total);
}

TEST_F(OrderGridGui, FocusFillsThePanelAndSurvivesARefreshAndSearchFindsTheNumber)
{
    grid->view()->setFocus();
    grid->view()->setCurrentIndex(rowOf(133001331));
    // Setting the current index alone updates the list's current order and its focus notification.
    EXPECT_EQ(list->CurrentOrderID(), 133001331);
    ASSERT_FALSE(focused.isEmpty());
    EXPECT_EQ(focused.last().toLongLong(), 133001331);
    // The info panel has a label named after each field. It shows the focused order's number.
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("ORDER_NUM"))->text(), QStringLiteral("1331"));
    // Another station adds an order; the refresh keeps the focus.
    other.execute(QStringLiteral("INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM, STATUS, DELETED, WAIT_DELIVERY_TIME) "
                                 "VALUES (990000001, '9901', 1, 0, ?)"),
                  { QDateTime(today, QTime(12, 0)) });
    other.commit();
    const int before = grid->model()->rowCount();
    form->action(QStringLiteral("UpdateItem"))->trigger();
    EXPECT_EQ(grid->model()->rowCount(), before + 1);
    EXPECT_EQ(grid->view()->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("1331"));
    // Typing digits moves to the first order whose number starts with them.
    QTest::keyClicks(grid->view(), QStringLiteral("136"));
    EXPECT_EQ(grid->view()->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("1361"));
    EXPECT_EQ(list->CurrentOrderID(), 136001361);
    EXPECT_EQ(focused.last().toLongLong(), 136001361);
}

TEST_F(OrderGridGui, ColumnsHideOnlyWhileAllowedAndTheLayoutFileRoundTrips)
{
    QHeaderView* h = grid->view()->header();
    QAction* allow = form->action(QStringLiteral("EditGrid"));
    EXPECT_FALSE(allow->isChecked());
    // While "EditGrid" is unchecked, hiding is refused: the call returns false and the section
    // stays visible.
    EXPECT_FALSE(grid->setColumnHidden(QStringLiteral("ZONE_NAME"), true));
    EXPECT_FALSE(h->isSectionHidden(column("ZONE_NAME")));
    allow->setChecked(true);
    EXPECT_TRUE(grid->setColumnHidden(QStringLiteral("ZONE_NAME"), true));
    EXPECT_TRUE(h->isSectionHidden(column("ZONE_NAME")));
    // `STATUS` is moved to visual position 0. The restored layout must show the same order.
    h->moveSection(h->visualIndex(column("STATUS")), 0);
    h->resizeSection(column("FIO"), 333);
    grid->view()->sortByColumn(column("ORDER_SUMM"), Qt::DescendingOrder);
    grid->groupBy(QStringLiteral("RESTAURANT_NAME"));
    const QModelIndex firstGroup = grid->model()->index(0, 0);
    ASSERT_EQ(grid->model()->kind(firstGroup), OrderGridModel::GroupRow);
    // `last` starts far above any sum, so the first value always passes. The loop stops one short
    // because a group's last child is its footer row.
    double last = 1e18;
    for (int r = 0; r + 1 < grid->model()->rowCount(firstGroup); ++r) { // sorted inside the group
        const double v = grid->model()->index(r, column("ORDER_SUMM"), firstGroup).data(OrderGridModel::RawRole).toDouble();
        EXPECT_LE(v, last);
        last = v;
    }
    // Closing the form writes the layout file. Its lines are then checked for the group, sort
    // column and sort order entries.
    form->close(); // stores PSGrid.ini in the program folder
    const QString file = shared.ProgramDir + QStringLiteral("PSGrid.ini");
    const QStringList lines = ReadLines(file);
    EXPECT_TRUE(lines.contains(QStringLiteral("[OrderGrid]")));
    EXPECT_TRUE(lines.contains(QStringLiteral("GroupBy=RESTAURANT_NAME")));
    EXPECT_TRUE(lines.contains(QStringLiteral("SortColumn=ORDER_SUMM")));
    EXPECT_TRUE(lines.contains(QStringLiteral("SortOrder=Descending")));

    // A standalone grid, outside any form, restores everything from the file alone.
    TOrderGrid restored(shared);
    ASSERT_TRUE(restored.RestoreLayout(file));
    QHeaderView* r = restored.view()->header();
    for (int c = 0; c < 25; ++c) {
        EXPECT_EQ(r->visualIndex(c), h->visualIndex(c)) << c;
        EXPECT_EQ(r->isSectionHidden(c), h->isSectionHidden(c)) << c;
    }
    EXPECT_EQ(r->sectionSize(column("FIO")), 333);
    EXPECT_EQ(r->visualIndex(column("STATUS")), 0);
    EXPECT_EQ(restored.model()->sortColumn(), column("ORDER_SUMM"));
    EXPECT_EQ(restored.model()->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(restored.model()->grouping(), QStringList { QStringLiteral("RESTAURANT_NAME") });
    // A file that does not exist makes `RestoreLayout` return false.
    EXPECT_FALSE(restored.RestoreLayout(logDir.filePath(QStringLiteral("missing.ini"))));
}

TEST_F(OrderGridGui, TouchRowsFilterWindowAndTheEmptyList)
{
    const int normal = grid->rowHeight();
    grid->setTouchRows(true);
    // Touch rows set the row height to 40 px. Switching them off restores the height that was in
    // place before.
    EXPECT_EQ(grid->rowHeight(), 40);
    grid->setTouchRows(false);
    EXPECT_EQ(grid->rowHeight(), normal);

    // "Show...": only status 3, deleted hidden.
    bool answered = false;
    // The zero-delay shot runs once the modal filter window's event loop is running. Triggering
    // "ShowFilterItem" blocks until the window is accepted.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TOrderFilterForm*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Parameters of review"));
        // All seven status boxes start checked; only box 3 stays checked.
        for (int n = 1; n <= 7; ++n) {
            auto* cb = w->findChild<QCheckBox*>(QStringLiteral("StatusCB%1").arg(n));
            EXPECT_TRUE(cb->isChecked());
            cb->setChecked(n == 3);
        }
        EXPECT_EQ(w->findChild<QCheckBox*>(QStringLiteral("StatusCB3"))->text(), QStringLiteral("Sent"));
        // Checking StatusCB8 is what adds the `DELETED=0` clause in the filter expected below.
        w->findChild<QCheckBox*>(QStringLiteral("StatusCB8"))->setChecked(true);
        answered = true;
        w->accept();
    });
    form->action(QStringLiteral("ShowFilterItem"))->trigger();
    // `answered` proves the lambda ran. Without it, a window that never opened would go unnoticed.
    ASSERT_TRUE(answered);
    // The accepted window turns into an SQL fragment appended to the list query: the deleted
    // clause, then the status clauses.
    EXPECT_EQ(shared.OrderFilter, QStringLiteral("AND (o.DELETED=0) AND ((o.STATUS=3))"));
    EXPECT_TRUE(shared.RefreshAllowed);
    ASSERT_GT(grid->model()->rowCount(), 0);
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        EXPECT_EQ(grid->model()->index(r, column("STATUS")).data().toString(), QStringLiteral("Sent"));

    // A period without orders: the empty list.
    shared.PeriodFrom = QDateTime(today.addDays(300), QTime(0, 0));
    shared.PeriodTo = shared.PeriodFrom.addDays(1);
    // `RebuildOrderQuery` makes the next read build a new query with the new period. `focused` is
    // cleared so the null entry checked below can only come from this refresh.
    list->RebuildOrderQuery = true;
    focused.clear();
    form->action(QStringLiteral("UpdateItem"))->trigger();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(grid->footerText(column("ORDER_NUM")), QStringLiteral("Orders: 0"));
    ASSERT_FALSE(focused.isEmpty());
    EXPECT_TRUE(focused.last().isNull());
    screenshot("orderlist_empty.png");
}

} // namespace

namespace {

TEST_F(OrderGridGui, RefreshTimerRunsOnlyWhileRefreshIsAllowed)
{
    const int before = grid->model()->rowCount();
    other.execute(QStringLiteral("INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM, STATUS, DELETED, WAIT_DELIVERY_TIME) "
                                 "VALUES (990000002, '9902', 2, 0, ?)"),
                  { QDateTime(today, QTime(13, 0)) });
    other.commit();
    int sounds = 0;
    list->PlayAlertSound = [&sounds] { ++sounds; };
    // A 20 ms interval gives about ten ticks during the 200 ms wait. With refresh disallowed, none
    // of them may bring the new row.
    form->UpdateTimer.setInterval(20);
    form->UpdateTimer.start();
    shared.RefreshAllowed = false; // a command runs
    QTest::qWait(200);
    EXPECT_EQ(grid->model()->rowCount(), before);
    shared.RefreshAllowed = true;
    // The next tick's reading brings the row, however long the loaded machine takes.
    QTRY_VERIFY_WITH_TIMEOUT(grid->model()->rowCount() != before, 60000);
    form->UpdateTimer.stop();
    EXPECT_EQ(grid->model()->rowCount(), before + 1);
    // The single new order sounds the alert once.
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(grid->footerText(column("ORDER_NUM")), QStringLiteral("Orders: %1").arg(before + 1));
}

// The orders of a busy site (the benchmarks' recipe) added by another station: `orders` over the
// seven days that end today, all inside the list's period.
void AddBusySiteOrders(fb::Connection& other, int orders)
{
    QFile f(QStringLiteral(DSP_SOURCE_DIR "/bench/busy-site.sql"));
    // An `ASSERT` here returns from this helper only. Callers check `HasFatalFailure` afterwards.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString script = QString::fromUtf8(f.readAll());
    // The script's placeholders are filled in: the order count and a seven-day span.
    script.replace(QStringLiteral("{ORDERS}"), QString::number(orders));
    script.replace(QStringLiteral("{DAYS}"), QStringLiteral("7"));
    dsp::db::RunScript(other, script, false);
    other.commit();
}

// Background refresh readings are driven by hand. Each alert sound is counted, and each reading's
// end is recorded with whether its rows landed in the grid.
class BackgroundRefresh : public OrderGridGui {
protected:
    void SetUp() override
    {
        OrderGridGui::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        list->PlayAlertSound = [this] { ++sounds; };
        list->BackgroundRefreshEnded = [this](bool landed) { ended.push_back(landed); };
    }
    // One tick of the refresh timer, as TMainForm::UpdateTimerTimer makes it.
    void tick() { seams->refreshOrderList(*form); }
    // Waits until `n` background readings have ended.
    bool waitEnded(size_t n)
    {
        // The wait polls every 25 ms, up to 1200 times, which gives at most about 30 s.
        for (int i = 0; i < 1200 && ended.size() < n; ++i)
            QTest::qWait(25);
        return ended.size() >= n;
    }
    int sounds = 0;
    std::vector<bool> ended;
};

TEST_F(BackgroundRefresh, ALargeListReadWhileACommandsDialogIsOpenLandsNothingUntilTheCommandEnds)
{
    const int before = grid->model()->rowCount();
    AddBusySiteOrders(other, 3000);
    if (HasFatalFailure())
        return;
    // The tick starts the reading; the dispatcher opens "Show..." before it is done, so the
    // rows arrive while the command's window is open.
    tick();
    // The reading must still be running here; otherwise the window would not open during it.
    ASSERT_TRUE(list->BackgroundRefreshRunning());
    int rowsWhileOpen = -1;
    std::vector<bool> endedWhileOpen;
    bool sawWindow = false;
    // This runs inside the filter window's loop. It waits for the reading to end while the window
    // is open, records the rows and the end flags, lets pending events run, then cancels the
    // window.
    QTimer::singleShot(0, [&] {
        waitEnded(1);
        endedWhileOpen = ended;
        rowsWhileOpen = grid->model()->rowCount();
        QApplication::processEvents();
        if (auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            sawWindow = true;
            window->reject();
        }
    });
    form->action(QStringLiteral("ShowFilterItem"))->trigger();
    ASSERT_TRUE(sawWindow);
    EXPECT_EQ(endedWhileOpen, std::vector<bool> { false }); // read, then dropped
    // While the command's window was open, the grid kept its old row count and no alert sounded.
    EXPECT_EQ(rowsWhileOpen, before);
    EXPECT_EQ(sounds, 0);
    // Cancel rebuilds the list (the command's own refresh): now with the new orders.
    EXPECT_EQ(grid->model()->rowCount(), before + 3000);
    // The next tick reads again and lands; one more order sounds the alert.
    other.execute(QStringLiteral("INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM, STATUS, DELETED, WAIT_DELIVERY_TIME) "
                                 "VALUES (990000003, '9903', 1, 0, ?)"),
                  { QDateTime(today, QTime(14, 0)) });
    other.commit();
    // This tick reads the 3000 orders and the one inserted above, and lands them.
    tick();
    ASSERT_TRUE(waitEnded(2));
    EXPECT_TRUE(ended[1]);
    EXPECT_EQ(grid->model()->rowCount(), before + 3001);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(grid->footerText(column("ORDER_NUM")), QStringLiteral("Orders: %1").arg(before + 3001));
    EXPECT_TRUE(ui.errors().isEmpty());
}

TEST_F(BackgroundRefresh, AReadingThatFailsLeavesTheListAndShowsTheError)
{
    grid->view()->setCurrentIndex(rowOf(133001331));
    const int before = grid->model()->rowCount();
    // A rebuild whose query the server refuses.
    shared.OrderFilter = QStringLiteral("AND (o.NO_SUCH_COLUMN = 1)");
    list->RebuildOrderQuery = true;
    tick();
    ASSERT_TRUE(waitEnded(1));
    EXPECT_FALSE(ended[0]);
    ASSERT_EQ(ui.errors().size(), 1);
    EXPECT_TRUE(ui.errors()[0].contains(QStringLiteral("NO_SUCH_COLUMN"), Qt::CaseInsensitive)) << ui.errors()[0].toStdString();
    // After the failure, the dataset stays open with its old rows and focus, and exactly one error
    // is reported.
    EXPECT_TRUE(dm->cdsOrders.isOpen());
    EXPECT_EQ(grid->model()->rowCount(), before);
    EXPECT_EQ(list->CurrentOrderID(), 133001331);
    EXPECT_TRUE(list->RebuildOrderQuery); // the next tick builds the query again
    // With the filter mended, the next tick rebuilds in the background.
    shared.OrderFilter = QStringLiteral("AND (o.DELETED=0)");
    // The mended filter hides deleted orders. The row count is then checked against a server count
    // with the same condition.
    tick();
    ASSERT_TRUE(waitEnded(2));
    EXPECT_TRUE(ended[1]);
    EXPECT_FALSE(list->RebuildOrderQuery);
    EXPECT_EQ(grid->model()->rowCount(),
              otherValue(QStringLiteral("SELECT COUNT(*) FROM DLV_ORDERS o WHERE ((o.WAIT_DELIVERY_TIME BETWEEN ? AND ?) "
                                        "OR (o.WORK_TIME BETWEEN ? AND ?)) AND o.DELETED = 0"),
                         periodParams())
                  .toInt());
    EXPECT_EQ(list->CurrentOrderID(), 133001331);
    EXPECT_EQ(ui.errors().size(), 1);
}

TEST_F(BackgroundRefresh, TheFocusedOrderStaysFocusedWhenItsRowMoves)
{
    grid->view()->setFocus();
    grid->view()->setCurrentIndex(rowOf(133001331));
    const int before = grid->model()->rowCount();
    const int row = dm->cdsOrders.currentRow();
    // The focused row must lie below the first row, so that deleting the first order moves it up.
    ASSERT_GT(row, 0);
    // Another station deletes the order read first: every later row moves up by one.
    const qint64 first = dm->cdsOrders.value(0, QStringLiteral("ORDER_ID")).toLongLong();
    // The order's rows in `DLV_EXPEDITORS_WORK` are deleted before the order itself.
    other.execute(QStringLiteral("DELETE FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { first });
    other.execute(QStringLiteral("DELETE FROM DLV_ORDERS WHERE ORDER_ID = ?"), { first });
    other.commit();
    tick();
    ASSERT_TRUE(waitEnded(1));
    EXPECT_TRUE(ended[0]);
    EXPECT_EQ(grid->model()->rowCount(), before - 1);
    // The dataset's current row follows the order to its new position, one higher. The id, the
    // grid's current index and the focus notification stay on order 1331.
    EXPECT_EQ(dm->cdsOrders.currentRow(), row - 1);
    EXPECT_EQ(list->CurrentOrderID(), 133001331);
    EXPECT_EQ(grid->view()->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("1331"));
    EXPECT_EQ(focused.last().toLongLong(), 133001331);
    EXPECT_EQ(sounds, 1);
}

TEST_F(OrderGridGui, ExpectedMarginAndTheLateRiskRow)
{
    // The station's model, learned from the demo fortnight; order 133 left five minutes ago and
    // was promised in five: its expected delivery lies after the promise, which has not passed.
    Foresight foresight;
    // The travel model is learned from the deliveries in the demo database. More than 100 are
    // required before its expectations are used.
    foresight.setModel(LoadTravelModel(other));
    ASSERT_GT(foresight.model()->deliveries(), 100);
    station->foresight = &foresight;
    const QDateTime now = clock.now();
    // Order 133001331 is promised five minutes from now and was sent five minutes ago, so its
    // expected delivery falls after the promise.
    other.execute(QStringLiteral("UPDATE DLV_ORDERS SET WAIT_DELIVERY_TIME = ? WHERE ORDER_ID = 133001331"),
        { now.addSecs(5 * 60) });
    other.execute(QStringLiteral("UPDATE DLV_EXPEDITORS_WORK SET SEND_TIME = ? WHERE ORDER_ID = 133001331"),
        { now.addSecs(-5 * 60) });
    other.commit();
    form->action(QStringLiteral("UpdateItem"))->trigger();
    OrderGridModel* m = grid->model();
    const QModelIndex risky = rowOf(133001331, "Expected");
    ASSERT_TRUE(risky.isValid());
    const QDateTime expected = m->data(risky, OrderGridModel::RawRole).toDateTime();
    ASSERT_TRUE(expected.isValid());
    EXPECT_GT(expected, now.addSecs(5 * 60));
    // An order expected after its promise gets the late-risk style `SS_LR`, with an amber
    // background.
    EXPECT_EQ(m->data(risky, OrderGridModel::StyleRole).toString(), QStringLiteral("SS_LR"));
    EXPECT_EQ(m->data(risky, Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xBF, 0x00)); // amber
    const QString margin = rowOf(133001331, "Margin").data().toString();
    // The margin text starts with a minus sign when the expectation is later than the promise.
    EXPECT_TRUE(margin.startsWith(QLatin1Char('-'))) << margin.toStdString();
    // A take-out has no expectation; an order sent earlier today has one, in its status colours.
    EXPECT_EQ(rowOf(136001361, "Expected").data().toString(), QString());
    EXPECT_FALSE(rowOf(132001321, "Expected").data().toString().isEmpty());
    // The panel shows the expectation beside the promised time.
    grid->view()->setCurrentIndex(rowOf(133001331));
    // Refreshing the panel for the current row puts "(expected hh:mm)" beside the promised time.
    form->showOrderInfo(list->CurrentRow());
    auto* promised = form->findChild<QLabel*>(QStringLiteral("WAIT_DELIVERY_TIME"));
    ASSERT_NE(promised, nullptr);
    EXPECT_TRUE(promised->text().contains(QStringLiteral("(expected ") + expected.toString(QStringLiteral("hh:mm"))))
        << promised->text().toStdString();
    grid->view()->scrollTo(risky);
    screenshot("grid-expected-margin-late-risk.png");
}

} // namespace
