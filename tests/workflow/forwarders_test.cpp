// The forwarder lists, the choice, departure rows, Set the forwarder and the SMS, on a demo
// delivery database on the test server and the cash-server simulator; the SMS goes through the
// sample plug-in, whose outbox file the tests read.

#include "forwardersfixture.h"

namespace {

// Free forwarders (2002, 2003, 2004, 2005 and 3002) are expected first and the two with delivery
// orders out last. 2002 stays among the free ones even though take-out order 136001361 was put out
// with him.
TEST_F(ForwardersTest, FreeForwardersComeFirstAndTakeOutDoesNotMakeBusy)
{
    // Roles "5,x,7": a role-7 employee of the first restaurant becomes a forwarder too.
    sim->withState([](vx7sim::State& s) {
        // A role-7 entry with employee 3002 is added to the simulator's first restaurant before
        // MarkForwarders reads the roles. Because ForwarderRoles lists "7", 3002 then shows up in
        // the list right after 2005.
        s.restaurants[0].roles.push_back({ 7, QStringLiteral("Driver"), { 3002 } });
    });
    // "x" is not a number. The assertion on cashier 3001 below shows that such an entry is skipped
    // and the marking still goes on for the other roles.
    shared.ForwarderRoles = QStringList { QStringLiteral("5"), QStringLiteral("x"), QStringLiteral("7") };
    // A take-out order out with 2002 does not make him busy.
    change(QStringLiteral("UPDATE DLV_ORDERS SET STATUS=3, EXPEDITOR_ID=2002 WHERE ORDER_ID=136001361"),
        QStringLiteral("UPDATE DLV_ORDERS SET STATUS=2, EXPEDITOR_ID=NULL WHERE ORDER_ID=136001361"));

    // MarkForwarders must come after the role and order changes, since FillPersonList below works
    // from the marks it leaves on the shared employees.
    MarkForwarders(*station);
    PersonList list;
    // idents skips row 0 by default because in this mode row 0 is the title row and has no
    // employee.
    FillPersonList(*station, list, 1, true, PersonSource::Employees, QStringLiteral("WB"));

    // Delivery orders 132 (2006) and 133 (2001) are out in the demo data.
    EXPECT_EQ(idents(list), (std::vector<qint64> { 2002, 2003, 2004, 2005, 3002, 2001, 2006 }));
    // The list has 8 rows: the title row plus seven forwarders. Rows 6 and 7 are 2001 and 2006,
    // out with delivery orders 133 and 132, which is why out is r >= 6.
    ASSERT_EQ(list.rows.size(), 8u);
    // The loop starts at 1 so the employee-less title row is never dereferenced.
    for (size_t r = 1; r < list.rows.size(); ++r) {
        const bool out = r >= 6;
        EXPECT_EQ(list.rows[r].employee->busy, out) << r;
        // Out since the last departure: drawn highlighted; back from the last one: not.
        EXPECT_EQ(list.rowIsHighlighted(int(r)), out) << r;
    }
    // Row 1 holds 2002, the first free forwarder, and its text is his name.
    EXPECT_EQ(list.rows[1].text, QStringLiteral("Pavel Orlov"));
    // The entry x was skipped, the cashier 3001 stays unmarked.
    EXPECT_EQ(shared.FindEmployee(3001)->kind, QChar(13));

    // With the busy mark 0 the forwarders out keep a cleared flag, still listed last.
    FillPersonList(*station, list, 0, false, PersonSource::Employees, QStringLiteral("WB"));
    // With busy mark 0 there is no title row: idents from index 0 gives the same seven idents. The
    // two forwarders who are out therefore sit at indices 5 and 6.
    EXPECT_EQ(idents(list, 0), (std::vector<qint64> { 2002, 2003, 2004, 2005, 3002, 2001, 2006 }));
    // Index 5 is 2001, who is out with order 133, yet his busy flag stays cleared in this mode.
    EXPECT_FALSE(list.rows[5].employee->busy);
}

// With boUse_DLVPersonal on, only forwarders whose DLV_PERSONALS row has IN_DLV=1 are listed. 2004
// is switched to IN_DLV=0 and 2005's row is deleted, so both drop out. Turning the setting off
// brings them back.
TEST_F(ForwardersTest, PersonnelSettingOffersOnlyForwardersInTheTable)
{
    shared.boUse_DLVPersonal = true;
    change(QStringLiteral("UPDATE DLV_PERSONALS SET IN_DLV=0 WHERE VX_PERSONAL_ID=2004"),
        QStringLiteral("UPDATE DLV_PERSONALS SET IN_DLV=1 WHERE VX_PERSONAL_ID=2004"));
    // The undo re-inserts 2005's whole row with its original values so later tests see the demo
    // data unchanged.
    change(QStringLiteral("DELETE FROM DLV_PERSONALS WHERE VX_PERSONAL_ID=2005"),
        QStringLiteral(
            "INSERT INTO DLV_PERSONALS (PERSONAL_ID, PERSONAL_GROUP, PERSONAL_NAME, VX_PERSONAL_ID, "
            "PERSONAL_PASS, DELETED, CAR_ID, PHONE, IN_DLV) VALUES (8, 3, 'Oleg Morozov', 2005, '', 0, "
            "NULL, '+7 916 200-00-05', 1)"));
    // The marks are set once here. The second fill after the setting is switched off is not
    // preceded by a new MarkForwarders, so the filter is applied when the list is filled.
    MarkForwarders(*station);
    PersonList list;
    FillPersonList(*station, list, 1, true, PersonSource::Employees, QStringLiteral("WB"));
    EXPECT_EQ(idents(list), (std::vector<qint64> { 2002, 2003, 2001, 2006 }));

    shared.boUse_DLVPersonal = false;
    FillPersonList(*station, list, 1, true, PersonSource::Employees, QStringLiteral("WB"));
    EXPECT_EQ(idents(list), (std::vector<qint64> { 2002, 2003, 2004, 2005, 2001, 2006 }));
}

// Picking 2003 gives his car 3; picking 2005, who has no car, gives -1. Without the car list the
// dialog is 70 px shorter (365 against 435) and offers no cars. A cancelled choice yields an empty
// result.
TEST_F(ForwardersTest, ChoiceWithCarsFollowsTheForwarderAndClearsForNone)
{
    shared.boUse_CarList = true;
    ScriptedChoice dialog;
    // With followCarOfRow set, ScriptedChoice takes the car index from setup.carForRow for the
    // picked row, as the real window does when a row is selected, instead of matching carId.
    dialog.followCarOfRow = true;
    dialog.pick = 2003; // Dmitry Volkov, car 3 "Scooter"
    auto c = ChooseForwarder(*station, dialog);
    ASSERT_TRUE(c);
    EXPECT_EQ(dialog.last.caption, QStringLiteral("Forwarders"));
    EXPECT_EQ(dialog.last.list.title, QStringLiteral("Forwarder name"));
    EXPECT_EQ(dialog.last.height, 435);
    // Four cars are offered; the deleted car from the demo data is left out.
    ASSERT_EQ(dialog.last.cars.size(), 4u); // the deleted car is not offered
    EXPECT_EQ(c->employeeId, 2003);
    EXPECT_EQ(c->carId, 3);

    dialog.pick = 2005; // Oleg Morozov has no car
    c = ChooseForwarder(*station, dialog);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->employeeId, 2005);
    // carForRow gives nothing for 2005's row, so the answer carries no car and ChooseForwarder
    // reports -1.
    EXPECT_EQ(c->carId, -1);

    shared.boUse_CarList = false;
    c = ChooseForwarder(*station, dialog);
    EXPECT_EQ(dialog.last.height, 365);
    EXPECT_TRUE(dialog.last.cars.empty());
    // Without the car list no car is reported, even with followCarOfRow still set.
    EXPECT_EQ(c->carId, -1);

    // With pick cleared, ScriptedChoice::choose returns nullopt and ChooseForwarder returns an
    // empty optional.
    dialog.pick.reset();
    EXPECT_FALSE(ChooseForwarder(*station, dialog));
}

// A departure is entered for order 137001371 and then a return. Bad entries are refused with their
// messages, and the return fills RETURN_TIME on the same work row without touching SEND_TIME.
TEST_F(ForwardersTest, DepartureThenReturnKeepsTheSendTime)
{
    shared.boUse_CarList = true;
    MarkForwarders(*station);
    // Order 137001371 has status 1 and no forwarder, so the departure creates its work row.
    const qint64 order = 137001371; // status 1, no forwarder
    const QDateTime apply
        = otherValue(QStringLiteral("SELECT APPLY_TIME FROM DLV_ORDERS WHERE ORDER_ID=137001371"))
              .toDateTime();
    // TearDown runs restore in list order, and prepend puts each newer undo first. The DLV_ORDERS
    // reset below therefore runs before this DELETE of the work row.
    restore.prepend(QStringLiteral("DELETE FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=137001371"));
    restore.prepend(
        QStringLiteral("UPDATE DLV_ORDERS SET STATUS=1, EXPEDITOR_ID=NULL, EXPEDITOR_NAME=NULL, CAR_ID=NULL "
                       "WHERE ORDER_ID=137001371"));

    ScriptedDeparture dialog;
    // leave is 20 minutes after the order was taken. For example, apply 19:03:41 gives leave
    // 19:23:41.
    const QDateTime leave = apply.addSecs(20 * 60);
    // Three entries are typed in order. "25:99" is refused as a malformed time. The right time on
    // the day before the order is refused as earlier than its receiving. The third entry is
    // accepted, and ScriptedDeparture stops there. The two errors checked below come out in that
    // order.
    dialog.entries = { { leave.date(), QStringLiteral("25:99") },
        { apply.date().addDays(-1), leave.toString(QStringLiteral("HH:mm")) },
        { leave.date(), leave.toString(QStringLiteral("HH:mm")) } };
    // The demo order was placed just before the test: the station's clock is past its departure
    // (a departure later than now would be asked about).
    clock.set(leave.addSecs(5 * 60));
    // ForwarderCar(*station, 2002) looks up 2002's car; the CAR_ID check below expects 2.
    ASSERT_TRUE(RunDepartureDialog(*station, dialog, DepartureMode::Departure,
        QString::fromUtf8(msg::LessThanReceiving), ForwarderCar(*station, 2002), apply, 2002, order));
    EXPECT_EQ(dialog.last.caption, QStringLiteral("Time of forwarder's departure"));
    EXPECT_EQ(ui.errors(),
        (QStringList { QStringLiteral("Time is entered incorrect!"),
            QStringLiteral("Entered data is less than date of order receiving") }));
    // Only HH:mm was typed, so the stored send time has no seconds. For example, leave 19:23:41 is
    // stored as 19:23:00.
    const QDateTime sent(leave.date(), QTime(leave.time().hour(), leave.time().minute()));
    EXPECT_EQ(otherValue(QStringLiteral("SELECT SEND_TIME FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=137001371"))
                  .toDateTime(),
        sent);
    // A departure leaves RETURN_TIME empty.
    EXPECT_TRUE(
        otherValue(QStringLiteral("SELECT RETURN_TIME FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=137001371"))
            .isNull());
    EXPECT_EQ(
        otherValue(QStringLiteral("SELECT EXPEDITOR_NAME FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=137001371"))
            .toString(),
        QStringLiteral("Pavel Orlov"));
    EXPECT_EQ(otherValue(QStringLiteral("SELECT EXPEDITOR_ID FROM DLV_ORDERS WHERE ORDER_ID=137001371"))
                  .toLongLong(),
        2002);
    EXPECT_EQ(
        otherValue(QStringLiteral("SELECT CAR_ID FROM DLV_ORDERS WHERE ORDER_ID=137001371")).toInt(), 2);

    // The return, with the order out: the send time stays, the return time is filled.
    exec(QStringLiteral("UPDATE DLV_ORDERS SET STATUS=3 WHERE ORDER_ID=137001371"));
    // ui.shown is cleared so that ui.errors() below reports only the messages of the return
    // dialog.
    ui.shown.clear();
    const QDateTime back = sent.addSecs(45 * 60);
    // The first entry is one minute before the send time, which is refused as earlier than the
    // delivery. The second, 45 minutes after the send time, is accepted.
    dialog.entries = { { sent.date(), sent.addSecs(-60).toString(QStringLiteral("HH:mm")) },
        { back.date(), back.toString(QStringLiteral("HH:mm")) } };
    clock.set(back.addSecs(5 * 60));
    // For the return, the send time is the lower bound the entry is checked against, and 2 is the
    // car.
    ASSERT_TRUE(RunDepartureDialog(*station, dialog, DepartureMode::Return,
        QString::fromUtf8(msg::LessThanDelivery), 2, sent, 2002, order));
    EXPECT_EQ(dialog.last.caption, QStringLiteral("Time of forwarder's arrival"));
    EXPECT_EQ(ui.errors(), QStringList { QStringLiteral("Entered date is less than delivery date") });
    EXPECT_EQ(otherValue(QStringLiteral("SELECT SEND_TIME FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=137001371"))
                  .toDateTime(),
        sent);
    EXPECT_EQ(
        otherValue(QStringLiteral("SELECT RETURN_TIME FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=137001371"))
            .toDateTime(),
        back);
    // The return updates the existing work row instead of adding a second one.
    EXPECT_EQ(otherValue(QStringLiteral("SELECT COUNT(*) FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=137001371"))
                  .toInt(),
        1);

    // Cancelled: nothing stored.
    dialog.entries.clear();
    // With no entries, ScriptedDeparture::run returns false. Although 2003 is passed here, the row
    // still shows 2002, so a cancelled dialog writes nothing.
    EXPECT_FALSE(RunDepartureDialog(*station, dialog, DepartureMode::Return,
        QString::fromUtf8(msg::LessThanDelivery), 2, sent, 2003, order));
    EXPECT_EQ(
        otherValue(QStringLiteral("SELECT EXPEDITOR_ID FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=137001371"))
            .toLongLong(),
        2002);
}

// Order 130001301 (status 4) gets 2002 in place of 2004. The test checks the cash-server call,
// both table rows with the new name, one refresh and the SMS built from the template.
TEST_F(ForwardersTest, NewForwarderOfADeliveredOrderGetsTheRowAndTheSms)
{
    shared.boSendExpSMS = true;
    installPlugin();
    // The template has a second line, but the outbox check below expects only the first line's
    // text.
    writeTemplate("Order @OrderN at @WaitTime\r\nsecond line\r\n");
    // The demo phone contains spaces and dashes, a form the phone test below refuses. It is
    // compacted here so the SMS is sent.
    change(QStringLiteral("UPDATE DLV_PERSONALS SET PHONE='+79162000002' WHERE VX_PERSONAL_ID=2002"),
        QStringLiteral("UPDATE DLV_PERSONALS SET PHONE='+7 916 200-00-02' WHERE VX_PERSONAL_ID=2002"));
    // These undos put the work row and the order back on 2004 (Sergey Kozlov) after the test.
    restore.prepend(
        QStringLiteral("UPDATE DLV_EXPEDITORS_WORK SET EXPEDITOR_ID=2004, EXPEDITOR_NAME='Sergey Kozlov' "
                       "WHERE ORDER_ID=130001301"));
    restore.prepend(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID=2004 WHERE ORDER_ID=130001301"));

    // The order row is read through cdsOrders and handed to ReadSetForwarderOrder as a column-name
    // getter.
    dm->cdsOrders.open(QStringLiteral("SELECT * FROM DLV_ORDERS WHERE ORDER_ID=130001301"));
    const SetForwarderOrder order
        = ReadSetForwarderOrder([&](const QString& c) { return dm->cdsOrders.value(0, c); });
    dm->cdsOrders.close();
    ASSERT_EQ(order.status, 4);
    ASSERT_EQ(order.visit, 130);

    ScriptedChoice dialog;
    dialog.pick = 2002;
    int refreshed = 0;
    // RefreshAllowed starts true. Inside the refresh callback it must be false, and afterwards
    // true again. SetExpSIClick holds refresh off while it works, calls the callback once and then
    // restores the flag.
    shared.RefreshAllowed = true;
    SetExpSIClick(*station, dialog, order, [&] {
        ++refreshed;
        EXPECT_FALSE(shared.RefreshAllowed);
    });
    EXPECT_TRUE(shared.RefreshAllowed);
    EXPECT_EQ(refreshed, 1);
    // No message is shown: the phone passes the check and the plug-in and template are present.
    EXPECT_TRUE(ui.shown.isEmpty());

    // Exactly one QSetForwarder reached the simulator, and its employee parameter is "2002".
    auto req = sim->received(QStringLiteral("QSetForwarder"));
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req.back().request.params.value(QStringLiteral("employee")), QStringLiteral("2002"));
    EXPECT_EQ(otherValue(QStringLiteral("SELECT EXPEDITOR_ID FROM DLV_ORDERS WHERE ORDER_ID=130001301"))
                  .toLongLong(),
        2002);
    // Both DLV_ORDERS and the existing DLV_EXPEDITORS_WORK row take the new forwarder, and the
    // work row also takes his name.
    EXPECT_EQ(
        otherValue(QStringLiteral("SELECT EXPEDITOR_ID FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=130001301"))
            .toLongLong(),
        2002);
    EXPECT_EQ(
        otherValue(QStringLiteral("SELECT EXPEDITOR_NAME FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=130001301"))
            .toString(),
        QStringLiteral("Pavel Orlov"));
    // @WaitTime is filled from waitDeliveryTime formatted as hh:mm.
    const QString wait = order.waitDeliveryTime.toString(QStringLiteral("hh:mm"));
    EXPECT_EQ(sent(), QStringList { QStringLiteral("+79162000002\tOrder 1301 at ") + wait });
}

// This checks three outcomes on one order: Abort at the missing-car question, a cash server that
// refuses, and an accepted call with car 4.
TEST_F(ForwardersTest, MissingCarAbortWritesNothingAndFailingCashServerWritesNothing)
{
    shared.boUse_CarList = true;
    ScriptedChoice dialog;
    dialog.pick = 2005; // no car of his own, none chosen
    SetForwarderOrder order { 138001381, 1, 138, 1381, 1, QStringLiteral("1381"), {}, {} };
    // The ui answers the "The car isn't specified" question with Abort. Nothing then reaches the
    // cash server, the order keeps no forwarder and refresh is re-enabled.
    ui.answerQuestion(Ui::Button::Abort);
    SetExpSIClick(*station, dialog, order, {});
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("The car isn't specified"));
    EXPECT_TRUE(sim->received(QStringLiteral("QSetForwarder")).empty());
    EXPECT_TRUE(
        otherValue(QStringLiteral("SELECT EXPEDITOR_ID FROM DLV_ORDERS WHERE ORDER_ID=138001381")).isNull());
    EXPECT_TRUE(shared.RefreshAllowed);

    // Ignore goes on without a car; the cash server refuses: the error ends the command before
    // the database is written.
    ui.answerQuestion(Ui::Button::Ignore);
    // The simulator refuses QSetForwarder. The request is still received once, but StationError is
    // thrown before the database is written, and RefreshAllowed is back to true after the throw.
    sim->setFault(
        vx7sim::Fault::error(QStringLiteral("Forwarder is not on shift"), QStringLiteral("QSetForwarder")));
    EXPECT_THROW(SetExpSIClick(*station, dialog, order, {}), StationError);
    EXPECT_EQ(sim->received(QStringLiteral("QSetForwarder")).size(), 1u);
    EXPECT_TRUE(
        otherValue(QStringLiteral("SELECT EXPEDITOR_ID FROM DLV_ORDERS WHERE ORDER_ID=138001381")).isNull());
    EXPECT_TRUE(shared.RefreshAllowed);

    // Accepted, with a car: the order row takes both.
    sim->clearFaults();
    shared.boUse_CarList = true;
    // ScriptedChoice's matching loop turns carId 4 into the index of the car entry with id 4.
    dialog.carId = 4;
    SetExpSIClick(*station, dialog, order, {});
    EXPECT_EQ(otherValue(QStringLiteral("SELECT EXPEDITOR_ID FROM DLV_ORDERS WHERE ORDER_ID=138001381"))
                  .toLongLong(),
        2005);
    EXPECT_EQ(
        otherValue(QStringLiteral("SELECT CAR_ID FROM DLV_ORDERS WHERE ORDER_ID=138001381")).toInt(), 4);
    // No departure row for an order not yet out.
    EXPECT_EQ(otherValue(QStringLiteral("SELECT COUNT(*) FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID=138001381"))
                  .toInt(),
        0);
}

// SendExpSMS must validate the phone before sending. Refused phones produce one format error and
// an empty outbox; accepted ones produce no message and one outbox line.
TEST_F(ForwardersTest, PhoneFormatIsCheckedBeforeSending)
{
    shared.boSendExpSMS = true;
    installPlugin();
    writeTemplate("Order @OrderN at @WaitTime");
    // With t at 14:05, @WaitTime becomes "14:05" in the expected text.
    const QDateTime t(QDate(2026, 12, 13), QTime(14, 5));
    struct Case {
        const char* phone;
        bool ok;
    };
    // Refused: a phone with a space, an empty phone and a short one with dashes. Accepted: "+7" or
    // "8" followed by ten digits with no separators.
    for (const Case& c : { Case { "+7 916 2000002", false }, Case { "", false }, Case { "8-916-200", false },
             Case { "+79162000002", true }, Case { "89162000002", true } }) {
        ui.shown.clear();
        // The outbox is removed so that sent() sees only this case's message; sent() returns an
        // empty list when the file cannot be opened.
        QFile::remove(outbox);
        SendExpSMS(*station, QStringLiteral("15"), QString::fromLatin1(c.phone), t, t);
        if (c.ok) {
            EXPECT_TRUE(ui.shown.isEmpty()) << c.phone;
            EXPECT_EQ(
                sent(), QStringList { QString::fromLatin1(c.phone) + QStringLiteral("\tOrder 15 at 14:05") });
        } else {
            EXPECT_EQ(ui.errors(), QStringList { QString::fromUtf8("Неверный формат телефона") }) << c.phone;
            EXPECT_TRUE(sent().isEmpty()) << c.phone;
        }
    }
    // The setting off: nothing at all, not even the check.
    shared.boSendExpSMS = false;
    ui.shown.clear();
    // A malformed phone produces no message once the setting is off, so the check runs only when
    // boSendExpSMS is set.
    SendExpSMS(*station, QStringLiteral("15"), QStringLiteral("+7 916"), t, t);
    EXPECT_TRUE(ui.shown.isEmpty());
}

TEST_F(ForwardersTest, NoPluginOrNoExportMeansNoSmsAndNoMessage)
{
    shared.boSendExpSMS = true;
    const QDateTime t(QDate(2026, 12, 13), QTime(14, 5));
    // No library and no template: quiet.
    EXPECT_NO_THROW(SendExpSMS(*station, QStringLiteral("15"), QStringLiteral("+79162000002"), t, t));
    EXPECT_TRUE(ui.shown.isEmpty());
    EXPECT_TRUE(sent().isEmpty());
    // A library without the export: quiet too.
    const QString other = QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1");
    if (QFile::exists(other)) {
        ASSERT_TRUE(QFile::copy(other, QDir(progDir.path()).filePath(QStringLiteral("libSendSMS.so"))));
        EXPECT_NO_THROW(SendExpSMS(*station, QStringLiteral("15"), QStringLiteral("+79162000002"), t, t));
        EXPECT_TRUE(ui.shown.isEmpty());
        // The copy is removed because QFile::copy does not overwrite, and installPlugin would
        // otherwise fail on the existing file.
        QFile::remove(QDir(progDir.path()).filePath(QStringLiteral("libSendSMS.so")));
    }
    // The plug-in without the template: the file error ends the command.
    installPlugin();
    // The plug-in is present but EXP_SMS.TXT is missing, so reading the template throws
    // StationError and nothing is sent.
    EXPECT_THROW(
        SendExpSMS(*station, QStringLiteral("15"), QStringLiteral("+79162000002"), t, t), StationError);
    EXPECT_TRUE(sent().isEmpty());
}

// Only the first occurrence of each placeholder is replaced, and the match is case-sensitive. A
// second @OrderN and a lower-case @waittime stay as written. @ApplTime takes the apply time,
// 13:20.
TEST(ExpSmsTemplate, FirstOccurrenceOfEachPlaceholderIsReplaced)
{
    const QDateTime apply(QDate(2026, 12, 13), QTime(13, 20));
    const QDateTime wait(QDate(2026, 12, 13), QTime(14, 5));
    EXPECT_EQ(ComposeExpSMS(QStringLiteral("Order @OrderN at @WaitTime"), QStringLiteral("15"), apply, wait),
        QStringLiteral("Order 15 at 14:05"));
    EXPECT_EQ(ComposeExpSMS(
                  QStringLiteral("Order @OrderN at @WaitTime @OrderN"), QStringLiteral("15"), apply, wait),
        QStringLiteral("Order 15 at 14:05 @OrderN"));
    EXPECT_EQ(
        ComposeExpSMS(QStringLiteral("@ApplTime/@waittime/@WaitTime"), QStringLiteral("7"), apply, wait),
        QStringLiteral("13:20/@waittime/14:05"));
}

} // namespace
