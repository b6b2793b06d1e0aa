// The forwarder windows on a demo database and the simulator, under Xvfb: the choice dialog with
// its car list following the forwarder, the departure dialog keeping itself open on a wrong
// entry, and the presence panel with a forwarder out (drawn bold red), its "Hide" and its
// placement in the settings file. Screenshots go to screenshots/ in the program directory.

#include "forwardersfixture.h"

#include "core/profile.h"
#include "workflow/addexpworkform.h"
#include "workflow/expeditorsform.h"
#include "workflow/expspresent.h"
#include "support/modalanswer.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The screenshots folder is created first, then the window is saved as <name>.png.
void SaveShot(QWidget& w, const char* name)
{
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    w.grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/%1.png").arg(QLatin1String(name)));
}

// The scan covers column 0 from row 0, including the title row, and returns -1 when the text is
// absent. ASSERT_GT(..., 0) thus checks that a forwarder row was found.
int RowOf(const QTableWidget& grid, const QString& text)
{
    for (int r = 0; r < grid.rowCount(); ++r)
        if (grid.item(r, 0) && grid.item(r, 0)->text() == text)
            return r;
    return -1;
}

// A row counts as out only if its first cell is both bold and red.
bool DrawnOut(const QTableWidget& grid, int row)
{
    const QTableWidgetItem* item = grid.item(row, 0);
    return item && item->font().bold() && item->foreground().color() == QColor(Qt::red);
}

using ForwarderWindowsTest = ForwardersTest;

TEST_F(ForwarderWindowsTest, ChoiceDialogCarFollowsTheForwarder)
{
    shared.boUse_CarList = true;
    MarkForwarders(*station);
    // The form is built only from the setup, so its car list and rows follow
    // MakePersonChoiceSetup.
    const PersonChoiceSetup setup = MakePersonChoiceSetup(*station, QStringLiteral("WB"));
    TExpeditorsForm form(setup);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Forwarders"));
    EXPECT_EQ(form.height(), 435);
    EXPECT_TRUE(form.CarListLC->isVisible());
    EXPECT_EQ(form.ExpSG->item(0, 0)->text(), QStringLiteral("Forwarder name"));
    EXPECT_TRUE(form.ExpSG->item(0, 0)->font().bold());
    EXPECT_NE(form.findChild<QLabel*>(QStringLiteral("OutLegendLbl")), nullptr);

    const int volkov = RowOf(*form.ExpSG, QStringLiteral("Dmitry Volkov"));
    const int morozov = RowOf(*form.ExpSG, QStringLiteral("Oleg Morozov"));
    const int sokolov = RowOf(*form.ExpSG, QStringLiteral("Ivan Sokolov")); // out with order 133
    ASSERT_GT(volkov, 0);
    ASSERT_GT(morozov, 0);
    // Forwarders who are out are listed last. Ivan Sokolov (2001) is second to last, before 2006,
    // matching the order seen in the list test.
    ASSERT_EQ(sokolov, form.ExpSG->rowCount() - 2);
    EXPECT_TRUE(DrawnOut(*form.ExpSG, sokolov));
    EXPECT_FALSE(DrawnOut(*form.ExpSG, volkov));

    // Selecting a row moves the car box to that forwarder's car: Volkov gets Scooter, and Morozov,
    // who has no car, gets no selection (-1).
    form.ExpSG->setCurrentCell(volkov, 0);
    EXPECT_EQ(form.CarListLC->currentText(), QStringLiteral("Scooter"));
    form.ExpSG->setCurrentCell(morozov, 0);
    EXPECT_EQ(form.CarListLC->currentIndex(), -1);
    form.ExpSG->setCurrentCell(volkov, 0);
    SaveShot(form, "forwarder-choice-with-cars");
    EXPECT_EQ(form.answer().row, volkov);
    // The answer's carIndex indexes setup.cars; the entry there is car id 3.
    EXPECT_EQ(setup.cars[size_t(form.answer().carIndex)].id, 3);
}

TEST_F(ForwarderWindowsTest, DoubleClickConfirmsTheChoice)
{
    ExpeditorsChoice chooser;
    ScriptedChoice ignored;
    ModalAnswer answer([](QWidget* form) {
        auto* grid = form->findChild<QTableWidget*>(QStringLiteral("ExpSG"));
        ASSERT_NE(grid, nullptr);
        const int row = RowOf(*grid, QStringLiteral("Pavel Orlov"));
        grid->setCurrentCell(row, 0);
        // The signal is emitted directly rather than with a mouse click. The form takes it as a
        // confirmation, and since the car list is off the car is -1.
        emit grid->cellDoubleClicked(row, 0);
    });
    const auto choice = ChooseForwarder(*station, chooser);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->employeeId, 2002);
    EXPECT_EQ(choice->carId, -1);
}

TEST_F(ForwarderWindowsTest, DepartureDialogStaysOpenUntilTheEntryIsRight)
{
    AddExpWorkDialog dialog;
    // The order was taken 30 minutes before now, and the time field starts at 15:30. So 14:00 is
    // refused and 15:10 is accepted.
    const QDateTime apply = clock.now().addSecs(-30 * 60);
    ModalAnswer answer([&](QWidget* w) {
        auto* form = qobject_cast<TAddExpWorkForm*>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Time of forwarder's departure"));
        EXPECT_EQ(form->TimeME->text(), QStringLiteral("15:30"));
        form->TimeME->setText(QStringLiteral("14:00")); // before the order was taken
        form->OkBtn->click();
        EXPECT_TRUE(form->isVisible());
        form->TimeME->setText(QStringLiteral("15:10"));
        form->OkBtn->click();
    });
    restore.prepend(QStringLiteral("DELETE FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=138001381"));
    ASSERT_TRUE(RunDepartureDialog(*station, dialog, DepartureMode::Departure,
        QString::fromUtf8(msg::LessThanReceiving), -1, apply, 2003, 138001381));
    EXPECT_EQ(
        ui.errors(), QStringList { QStringLiteral("Entered data is less than date of order receiving") });
    EXPECT_EQ(otherValue(QStringLiteral("SELECT SEND_TIME FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=138001381"))
                  .toDateTime(),
        QDateTime(clock.now().date(), QTime(15, 10)));
}

TEST_F(ForwarderWindowsTest, SendChoiceKeepsOkDisabledUntilACarIsChosen)
{
    shared.boUse_CarList = true;
    MarkForwarders(*station);
    // Only the Send command's choice needs the car ("Set the forwarder" may go on without one);
    // without the car list nothing waits for a car.
    struct Case {
        const char* name;
        bool carList;
        bool carRequired;
        bool okWithoutCar;
    };
    const Case cases[] = {
        { "Send with the car list", true, true, false },
        { "Set the forwarder", true, false, true },
        { "no car list", false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared.boUse_CarList = c.carList;
        PersonChoiceSetup setup = MakePersonChoiceSetup(*station, QStringLiteral("WB"));
        // A car is required only when cars are in use. In the "no car list" case the requirement
        // drops and OK stays enabled.
        setup.carRequired = c.carRequired && setup.carsInUse;
        TExpeditorsForm form(setup);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        const int morozov = RowOf(*form.ExpSG, QStringLiteral("Oleg Morozov")); // no car of his own
        const int volkov = RowOf(*form.ExpSG, QStringLiteral("Dmitry Volkov")); // the scooter
        ASSERT_GT(morozov, 0);
        form.ExpSG->setCurrentCell(morozov, 0);
        // OK being enabled and the car-needed label being visible are always opposites here.
        EXPECT_EQ(form.OkBtn->isEnabled(), c.okWithoutCar);
        EXPECT_EQ(form.CarNeededLbl->isVisible(), !c.okWithoutCar);
        if (!c.okWithoutCar) {
            SaveShot(form, "send-choice-without-car");
            // A double click does not get past the missing car either.
            emit form.ExpSG->cellDoubleClicked(morozov, 0);
            EXPECT_TRUE(form.isVisible());
            // Choosing any entry in the car box enables OK.
            form.CarListLC->setCurrentIndex(0);
            EXPECT_TRUE(form.OkBtn->isEnabled());
            EXPECT_FALSE(form.CarNeededLbl->isVisible());
            // A forwarder with his own car brings it along: OK at once.
            form.ExpSG->setCurrentCell(morozov, 0);
            form.CarListLC->setCurrentIndex(-1);
            EXPECT_FALSE(form.OkBtn->isEnabled());
            form.ExpSG->setCurrentCell(volkov, 0);
            EXPECT_TRUE(form.OkBtn->isEnabled());
        }
    }
}

TEST_F(ForwarderWindowsTest, ATimeLaterThanNowIsKeptOnlyWhenTheDispatcherSaysSo)
{
    AddExpWorkDialog dialog;
    const QDateTime apply = clock.now().addSecs(-30 * 60);
    // 15:30 now: 16:15 is asked about; No leaves the window open, Yes keeps it.
    ui.answerConfirm(false);
    ui.answerConfirm(true);
    bool openAfterNo = false;
    // RunDepartureDialog blocks in the modal window, so the entries are typed from a timer that
    // fires inside its loop after 200 ms. The result is stored and checked afterwards, because an
    // ASSERT here would not stop the test.
    QTimer::singleShot(200, [&] {
        auto* form = qobject_cast<TAddExpWorkForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->TimeME->setText(QStringLiteral("16:15"));
        form->OkBtn->click();
        openAfterNo = form->isVisible();
        form->TimeME->setText(QStringLiteral("16:20"));
        form->OkBtn->click();
    });
    restore.prepend(QStringLiteral("DELETE FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=138001381"));
    ASSERT_TRUE(RunDepartureDialog(*station, dialog, DepartureMode::Return,
        QString::fromUtf8(msg::LessThanDelivery), -1, apply, 2003, 138001381));
    EXPECT_TRUE(openAfterNo);
    ASSERT_EQ(ui.shown.size(), 2);
    EXPECT_EQ(ui.shown[0].kind, QStringLiteral("confirm"));
    // The question shows the entry and now as dd.MM.yyyy HH:mm.
    EXPECT_EQ(ui.shown[0].text,
        QStringLiteral("The time entered, 13.12.2026 16:15, is later than now (13.12.2026 15:30).\nKeep it?"));
    EXPECT_TRUE(ui.shown[1].text.startsWith(QStringLiteral("The time entered, 13.12.2026 16:20")));
    // The confirmed time, later than now, is stored as the return time.
    EXPECT_EQ(otherValue(QStringLiteral("SELECT RETURN_TIME FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=138001381"))
                  .toDateTime(),
        QDateTime(clock.now().date(), QTime(16, 20)));
}

TEST_F(ForwarderWindowsTest, DialogsStartAtTheFieldTheDispatcherTypes)
{
    DepartureSetup setup;
    setup.caption = QString::fromUtf8(msg::ArrivalCaption);
    setup.mode = DepartureMode::Return;
    setup.date = clock.now().date();
    setup.time = QStringLiteral("15:30");
    TAddExpWorkForm form(setup, {});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_EQ(QApplication::focusWidget(), form.TimeME);
    // The time is typed over as it stands, then Tab goes on to the date, then to OK.
    QTest::keyClicks(form.TimeME, QStringLiteral("1642"));
    EXPECT_EQ(form.TimeME->text(), QStringLiteral("16:42"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.DateDE);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.TimeME);
    // The focus chain leads from the time field to the date field.
    EXPECT_EQ(form.TimeME->nextInFocusChain(), form.DateDE);
}

TEST_F(ForwarderWindowsTest, PresencePanelShowsForwardersOutAndKeepsItsPlace)
{
    const QString ini = QDir(progDir.path()).filePath(QStringLiteral("VIRudedo.ini"));
    MarkForwarders(*station);
    {
        TfrmExpsPresent panel(ini);
        EXPECT_FALSE(panel.isVisible());
        // Refreshing a hidden panel does not show it; only ShowPresence does.
        RefreshPresence(*station, &panel);
        EXPECT_FALSE(panel.isVisible());
        ShowPresence(*station, &panel);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        EXPECT_EQ(panel.windowTitle(), QStringLiteral("Forwarders"));
        EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
        const QTableWidget& grid = *panel.ExpSG;
        EXPECT_EQ(grid.item(0, 0)->text(), QStringLiteral("Forwarder name"));
        const int sokolov = RowOf(grid, QStringLiteral("Ivan Sokolov"));
        const int lebedev = RowOf(grid, QStringLiteral("Nikita Lebedev"));
        const int orlov = RowOf(grid, QStringLiteral("Pavel Orlov"));
        // There are seven rows: the title plus six forwarders. SetUp's role "5" covers 2001 to
        // 2006.
        EXPECT_EQ(grid.rowCount(), 7); // title + six forwarders
        // Ivan Sokolov, who is out, is listed below Pavel Orlov, who is not.
        EXPECT_GT(sokolov, orlov);
        EXPECT_TRUE(DrawnOut(grid, sokolov));
        EXPECT_TRUE(DrawnOut(grid, lebedev));
        EXPECT_FALSE(DrawnOut(grid, orlov));
        // The legend says what the bold red rows are.
        auto* legend = panel.findChild<QLabel*>(QStringLiteral("OutLegendLbl"));
        ASSERT_NE(legend, nullptr);
        EXPECT_TRUE(legend->isVisible());
        EXPECT_EQ(legend->text(), QStringLiteral("Bold red: out with an order"));
        // A fresh ini file holds no placement yet.
        EXPECT_FALSE(panel.hasSavedPlacement());
        panel.resize(260, 300);
        panel.move(120, 80);
        // The short wait lets the resize and move take effect before the screenshot.
        QTest::qWait(50);
        SaveShot(panel, "presence-panel-forwarder-out");
        panel.tbHide->click();
        EXPECT_FALSE(panel.isVisible());
    }
    // After the panel is hidden and destroyed, the ini holds its 260×300 size under
    // frmExpsPresent, and a new panel starts at that size.
    const IniFile saved(ini);
    EXPECT_EQ(saved.readInteger(QStringLiteral("frmExpsPresent"), QStringLiteral("Width"), 0), 260);
    EXPECT_EQ(saved.readInteger(QStringLiteral("frmExpsPresent"), QStringLiteral("Height"), 0), 300);
    TfrmExpsPresent again(ini);
    EXPECT_EQ(again.size(), QSize(260, 300));
    EXPECT_TRUE(again.hasSavedPlacement());
}

TEST_F(ForwarderWindowsTest, CourierBoardShowsFreeOutAndLateBackForwarders)
{
    Foresight foresight;
    // Travel takes 30 minutes each way, so the expected return is the departure plus 60 minutes.
    // Lebedev left 100 minutes ago, so he was due 40 minutes ago; Sokolov left 10 minutes ago, so
    // he is due in 50.
    sendOutForTheBoard(foresight);
    TfrmExpsPresent panel(QString {});
    // Late-back rows use a red background and white text.
    panel.setLateBackColours(QColor(Qt::red), QColor(Qt::white));
    QList<qint64> activated;
    QObject::connect(&panel, &TfrmExpsPresent::orderActivated, [&](qint64 id) { activated << id; });
    ShowPresence(*station, &panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QTableWidget& grid = *panel.ExpSG;
    ASSERT_EQ(grid.columnCount(), 6);
    QStringList titles;
    for (int c = 0; c < grid.columnCount(); ++c)
        titles << grid.item(0, c)->text();
    EXPECT_EQ(titles, (QStringList { QStringLiteral("Forwarder name"), QStringLiteral("State"), QStringLiteral("Orders"),
                          QStringLiteral("Zones"), QStringLiteral("Departure"), QStringLiteral("Expected return") }));
    const QDateTime now = clock.now();
    const auto row = [&grid](int r) {
        QStringList cells;
        for (int c = 0; c < grid.columnCount(); ++c)
            cells << (grid.item(r, c) ? grid.item(r, c)->text() : QString());
        return cells;
    };
    const auto hhmm = [](const QDateTime& t) { return t.toString(QStringLiteral("hh:mm")); };
    EXPECT_EQ(row(1).mid(0, 3), (QStringList { QStringLiteral("Dmitry Volkov"), QStringLiteral("free"), QString() }));
    const int lebedev = RowOf(grid, QStringLiteral("Nikita Lebedev"));
    const int orlov = RowOf(grid, QStringLiteral("Pavel Orlov"));
    const int sokolov = RowOf(grid, QStringLiteral("Ivan Sokolov"));
    // Rows 1 to 3 hold the free forwarders. In this data the out rows follow in order of
    // departure, earliest first.
    EXPECT_EQ(std::vector<int>({ lebedev, orlov, sokolov }), std::vector<int>({ 4, 5, 6 }));
    EXPECT_EQ(row(lebedev)[1], QStringLiteral("late back"));
    EXPECT_EQ(row(lebedev)[2], QStringLiteral("1321"));
    EXPECT_EQ(row(lebedev)[4], hhmm(now.addSecs(-100 * 60)));
    EXPECT_EQ(row(lebedev)[5], hhmm(now.addSecs(-40 * 60)));
    EXPECT_EQ(row(orlov)[1], QStringLiteral("out"));
    EXPECT_EQ(row(orlov)[2], QStringLiteral("1311"));
    EXPECT_EQ(row(sokolov)[5], hhmm(now.addSecs(50 * 60)));
    // Late back in the alarm colours, out bold red, free plain.
    EXPECT_EQ(grid.item(lebedev, 0)->background().color(), QColor(Qt::red));
    // The alarm colours reach column 3 as well as the name cell.
    EXPECT_EQ(grid.item(lebedev, 3)->foreground().color(), QColor(Qt::white));
    EXPECT_TRUE(DrawnOut(grid, orlov));
    EXPECT_FALSE(DrawnOut(grid, 1));
    panel.resize(640, 260);
    QTest::qWait(50);
    SaveShot(panel, "courier-board");
    // A double click on a forwarder out asks for his order; on a free one nothing.
    emit panel.ExpSG->cellDoubleClicked(orlov, 2);
    emit panel.ExpSG->cellDoubleClicked(1, 0);
    EXPECT_EQ(activated, QList<qint64> { 131001311 });
}

} // namespace
