// The transport log window as a real window on a demo database: its columns and period, the rows
// another station adds appearing while the window is active and not while another window is, and
// a screenshot with rows (build/bin/screenshots/transport-log.png).

#include "core/messages.h"
#include "windows/logcc.h"
#include "windowsfixture.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

using dsp::test::WindowsTest;

// Ceilings of the waits for the window's events (activation, the rows of a tick): the waits end
// as soon as the event comes; only a fault reaches them, however loaded the machine.
constexpr int WindowWaitMs = 60000;
constexpr int RowsWaitMs = 60000;

class LogCCGui : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        OtherExec(QStringLiteral("DELETE FROM DLV_CCLOG"));
        today = QDate::currentDate();
    }
    // A row the transport writes (another station's connection).
    void logRow(const QTime& at, int rid, const char* operation, const char* event, const char* order)
    {
        OtherExec(QStringLiteral("INSERT INTO DLV_CCLOG (DT, RID, OPERATION, ERROR, ERROR_TEXT, ORDER_ID, ORDER_NUM, "
                                 "VX7VISIT, FVX7VISIT) VALUES (?, ?, ?, 0, ?, 131001311, ?, 131, 7)"),
            { QDateTime(today, at), rid, QString::fromUtf8(operation), QString::fromUtf8(event),
                QString::fromUtf8(order) });
    }
    static QStringList shownTitles(QTableView* grid)
    {
        QStringList titles;
        QHeaderView* h = grid->horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            if (!grid->isColumnHidden(c))
                titles << grid->model()->headerData(c, Qt::Horizontal).toString();
        }
        return titles;
    }

    QDate today;
};

TEST_F(LogCCGui, ShowsTheDaysRowsAndRefreshesOnlyWhileActive)
{
    logRow(QTime(8, 15, 2), 1, "Packet sent", "", "1311");
    logRow(QTime(9, 40, 31), 2, "Packet received", "", "1312");
    logRow(QTime(10, 5, 0), 2, "Packet sent", "Connection to the restaurant is refused", "1313");
    OtherExec(QStringLiteral("INSERT INTO DLV_CCLOG (DT, RID, OPERATION) VALUES (?, 1, 'Yesterday')"),
        { QDateTime(today.addDays(-1), QTime(23, 0)) });

    TFormLogCC form(*dm, today);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(msg::LogCCCaption));
    auto* grid = form.findChild<QTableView*>(QStringLiteral("LogGrid"));
    auto* from = form.findChild<QDateEdit*>(QStringLiteral("FromDE"));
    auto* till = form.findChild<QDateEdit*>(QStringLiteral("TillDE"));
    auto* timer = form.findChild<QTimer*>(QStringLiteral("RefreshTimer"));
    ASSERT_TRUE(grid && from && till && timer);
    EXPECT_EQ(from->date(), today);
    EXPECT_EQ(till->date(), today);
    EXPECT_EQ(timer->interval(), 5000);
    EXPECT_FALSE(timer->isActive()) << "not refreshed before it is shown";

    form.ShowLog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, WindowWaitMs));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(shownTitles(grid),
        QStringList({ QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Restaurant"),
            QStringLiteral("Operation"), QStringLiteral("Event"), QStringLiteral("Order") }));
    // The focused row's texts as the grid shows them.
    QStringList first;
    for (int v = 0; v < 6; ++v)
        first << grid->model()
                     ->index(0, grid->horizontalHeader()->logicalIndex(v))
                     .data()
                     .toString();
    EXPECT_EQ(first,
        QStringList({ today.toString(QStringLiteral("dd.MM.yyyy")), QStringLiteral("08:15:02"),
            QStringLiteral("Central"), QStringLiteral("Packet sent"), QString(), QStringLiteral("1311") }));
    EXPECT_TRUE(grid->editTriggers() == QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable);
    form.resize(900, 300);
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            grid->resizeColumnToContents(c);
    QApplication::processEvents();
    Shot(form, QStringLiteral("transport-log"));

    // While it is active, the ticks bring what the transport writes.
    timer->setInterval(50);
    logRow(QTime(11, 0, 0), 1, "Packet received", "", "1314");
    QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 4, RowsWaitMs);
    EXPECT_TRUE(form.isActiveWindow());

    // Another window takes the focus: the timer stops and nothing is read.
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.resize(200, 100);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, WindowWaitMs));
    EXPECT_FALSE(timer->isActive());
    logRow(QTime(11, 30, 0), 2, "Packet sent", "", "1315");
    // A tick that comes while another window is active reads nothing.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    EXPECT_EQ(grid->model()->rowCount(), 4);

    // Active again: the timer runs and the row shows.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, WindowWaitMs));
    EXPECT_TRUE(timer->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 5, RowsWaitMs);

    // The period follows the dates at the next tick: yesterday alone.
    from->setDate(today.addDays(-1));
    till->setDate(today.addDays(-1));
    QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 1, RowsWaitMs);
    EXPECT_EQ(shownTitles(grid).size(), 6);

    // "Exit" hides the window and stops the timer.
    auto* exit = form.findChild<QToolBar*>(QStringLiteral("dxBarTop"))->widgetForAction(
        form.findChild<QAction*>(QStringLiteral("ExitBtn")));
    ASSERT_TRUE(exit);
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(dm->connMain.inTransaction());
}

TEST_F(LogCCGui, AFailedReadIsShownInTheWindow)
{
    logRow(QTime(8, 15, 2), 1, "Packet sent", "", "1311");
    TFormLogCC form(*dm, today);
    form.ShowLog();
    auto* grid = form.findChild<QTableView*>(QStringLiteral("LogGrid"));
    auto* status = form.findChild<QLabel*>(QStringLiteral("StatusLbl"));
    ASSERT_TRUE(grid && status);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_TRUE(status->isHidden());

    dm->Create(); // the station's attachment no longer holds the table
    OtherExec(QStringLiteral("DROP TABLE DLV_CCLOG"));
    form.RefreshLog();
    EXPECT_FALSE(status->isHidden());
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("The transport log could not be read: ")))
        << status->text().toStdString();
    EXPECT_FALSE(dm->connMain.inTransaction());
}

} // namespace
