// The login window TfrmPass on a real X server, and the cash-server wiring of the station
// against the simulator: the reference reads of the settings reading and a whole login through
// the real window.

#include "app/appseams.h"
#include "app/keyboard.h"
#include "app/loginform.h"
#include "app/wire_cashserver.h"
#include "cashserver/vx7client.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/scriptedui.h"
#include "core/station.h"
#include "simserver.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// `TfrmPass` shows this text in its password field while the field is empty. The tests below
// expect it never to come back as the chosen password.
const QString Sentinel = QString::fromLatin1(PasswordSentinel);

// Builds two employees, 1001 and 1002, in that order. Both of them pass `FilterEmployeesByRole`
// with role 0, so the window's combo box lists two names.
class LoginWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto [ident, name] : { std::pair { 1001, "Anna Petrova" }, { 1002, "Maria Ivanova" } }) {
            auto item = std::make_unique<TPersonalItem>();
            item->ident = ident;
            item->name = QString::fromLatin1(name);
            // The name is copied before the call because `item` is moved into `add`. Reading
            // `item->name` inside the same call could happen after the move, since the order in
            // which arguments are evaluated is unspecified.
            const QString text = item->name;
            employees.add(text, std::move(item));
        }
        candidates = FilterEmployeesByRole(employees, 0);
    }
    // Shows the window and waits until it is exposed and active.
    void show(TfrmPass& w)
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    OwnedList<TPersonalItem> employees;
    EmployeeView candidates;
};

} // namespace

TEST_F(LoginWindow, SentinelFillsTheEmptyPasswordField)
{
    TfrmPass w(candidates, false);
    show(w);
    EXPECT_EQ(w.UsersCB->count(), 2);
    EXPECT_EQ(w.UsersCB->itemText(1), QStringLiteral("Maria Ivanova"));
    EXPECT_EQ(w.UPassME->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.UPassME->text(), Sentinel);
    EXPECT_EQ(w.ReceiveBtn->text(), QStringLiteral("Receive"));
    EXPECT_EQ(w.CancelBtn->text(), QStringLiteral("Cancel"));
    QStringList labels;
    for (const QLabel* l : w.findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("User :")) && labels.contains(QStringLiteral("Password :")))
        << labels.join(u'|').toStdString();

    // Entering empties it; leaving it empty puts the sentinel back; typed text stays.
    w.UPassME->setFocus();
    // Focus moves through queued events, so the check polls until the field really has focus.
    QTRY_VERIFY(w.UPassME->hasFocus());
    EXPECT_TRUE(w.UPassME->text().isEmpty());
    w.UsersCB->setFocus();
    QTRY_VERIFY(w.UsersCB->hasFocus());
    EXPECT_EQ(w.UPassME->text(), Sentinel);
    w.UPassME->setFocus();
    QTest::keyClicks(w.UPassME, QStringLiteral("s3cret"));
    w.UsersCB->setFocus();
    QTRY_VERIFY(w.UsersCB->hasFocus());
    EXPECT_EQ(w.UPassME->text(), QStringLiteral("s3cret"));

    // Escape in the field empties it and keeps the window open.
    w.UPassME->setFocus();
    QTest::keyClick(w.UPassME, Qt::Key_Escape);
    EXPECT_TRUE(w.UPassME->text().isEmpty());
    EXPECT_TRUE(w.isVisible());
    // Escape neither accepts nor closes the dialog, so `result()` stays 0.
    EXPECT_EQ(w.result(), 0);

    // Enter presses "Receive".
    QTest::keyClicks(w.UPassME, QStringLiteral("42"));
    w.UsersCB->setCurrentIndex(1);
    QSignalSpy pressed(w.ReceiveBtn, &QPushButton::clicked);
    // Return must click "Receive" exactly once and accept the dialog. The choice then pairs index
    // 1's employee, 1002, with "42".
    QTest::keyClick(w.UPassME, Qt::Key_Return);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    const LoginChoice c = w.choice();
    ASSERT_NE(c.employee, nullptr);
    EXPECT_EQ(c.employee->ident, 1002);
    EXPECT_EQ(c.password, QStringLiteral("42"));
}

TEST_F(LoginWindow, UntouchedFieldGivesAnEmptyPassword)
{
    TfrmPass w(candidates, false);
    show(w);
    // The field still shows the sentinel, but `choice()` reports an empty password; with no
    // selection change the first candidate is chosen.
    w.ReceiveBtn->click();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(w.choice().password, QString());
    EXPECT_EQ(w.choice().employee, candidates[0].item);

    // With no candidates, the window is not shown and `choice()` gives a null employee.
    TfrmPass none({}, false);
    EXPECT_EQ(none.choice().employee, nullptr);
}

TEST_F(LoginWindow, KeyboardPanelOnlyInTouchScreenMode)
{
    TfrmPass plain(candidates, false);
    TfrmPass touch(candidates, true);
    show(plain);
    show(touch);
    EXPECT_FALSE(plain.KBPanel->isVisible());
    EXPECT_EQ(plain.keyboard(), nullptr);
    EXPECT_EQ(plain.findChild<TOnScreenKeyboard*>(), nullptr);
    EXPECT_TRUE(touch.KBPanel->isVisible());
    ASSERT_NE(touch.keyboard(), nullptr);
    // The touch window is taller by at least the keyboard panel's height.
    EXPECT_GE(touch.height() - plain.height(), touch.KBPanel->height());

    // The keys type into the focused field without taking the focus; Enter presses "Receive".
    touch.UPassME->setFocus();
    QTRY_VERIFY(touch.UPassME->hasFocus());
    // Expected trace: Shift capitalises only the next key (A), B stays lower case, and Backspace
    // removes the 7 before 9 is typed. The result is "Ab9".
    for (const char* key : { "Shift", "A", "B", "7", "Backspace", "9" })
        QTest::mouseClick(touch.keyboard()->key(QString::fromLatin1(key)), Qt::LeftButton);
    EXPECT_TRUE(touch.UPassME->hasFocus());
    EXPECT_EQ(touch.UPassME->text(), QStringLiteral("Ab9"));
    QTest::mouseClick(touch.keyboard()->key(QStringLiteral("Enter")), Qt::LeftButton);
    EXPECT_EQ(touch.result(), int(QDialog::Accepted));
    EXPECT_EQ(touch.choice().password, QStringLiteral("Ab9"));

    // The screenshot is taken only when the environment variable names a directory, so normal runs
    // write nothing.
    const QString shots = qEnvironmentVariable("DSP_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        TfrmPass shot(candidates, true);
        show(shot);
        shot.grab().save(QDir(shots).filePath(QStringLiteral("login-window.png")));
    }
}

namespace {

// Starts the cash-server simulator on a program directory laid out with the VX7Query files and
// points the station at it. The cash-server seams are installed on `station`; `loadReferenceLists`
// sets `station.cash`.
class CashWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        shared.ProgramDir
            = vx7sim::LayProgramDir(dir.path(), QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
        sim = std::make_unique<vx7sim::Server>(vx7sim::DemoState(QDateTime::currentDateTime()));
        sim->start();
        shared.VXServerAddress = sim->address();
        InstallCashServerSeams(seams, station, composition);
    }
    QStringList receivedNames() const
    {
        QStringList names;
        for (const auto& r : sim->received())
            names << r.request.name;
        return names;
    }
    QTemporaryDir dir;
    Shared shared;
    SystemClock clock;
    ScriptedUi ui;
    Station station { shared, ui, clock };
    Composition composition;
    AppSeams seams;
    std::unique_ptr<vx7sim::Server> sim;
};

} // namespace

TEST_F(CashWiring, ReferenceReadsInOrderUntilTheFirstError)
{
    // With `inrestid` set to 1, employees are read with QEmployeesRest; with 0 they are read with
    // QEmployees. The two reads return 9 and 11 people respectively.
    shared.inrestid = 1;
    seams.loadReferenceLists(shared);
    ASSERT_NE(station.cash, nullptr);
    EXPECT_EQ(receivedNames(), (QStringList { "QEmployeesRest", "QRestaurants", "QGetOrderType", "QRoles" }));
    EXPECT_EQ(shared.Employees.size(), 9);   // Central's people
    EXPECT_EQ(shared.Restaurants.size(), 2);
    EXPECT_EQ(shared.OrderTypes.size(), 2);
    EXPECT_EQ(shared.Roles.size(), 5);

    sim->clearReceived();
    shared.inrestid = 0;
    // A fault on QRestaurants stops the sequence with a `StationError`, so QGetOrderType and
    // QRoles are never sent. Employees are already replaced (11), and Restaurants still holds 2.
    sim->setFault(vx7sim::Fault::error(QStringLiteral("busy"), QStringLiteral("QRestaurants")));
    EXPECT_THROW(seams.loadReferenceLists(shared), StationError);
    EXPECT_EQ(receivedNames(), (QStringList { "QEmployees", "QRestaurants" }));
    EXPECT_EQ(shared.Employees.size(), 11);
    EXPECT_EQ(shared.Restaurants.size(), 2);

    // `reloadEmployees` asks for QEmployeesRest even though `inrestid` is now 0, and the first
    // employee's restaurant comes back as -1.
    seams.reloadEmployees(station);
    EXPECT_EQ(sim->received().back().request.name, QStringLiteral("QEmployeesRest"));
    EXPECT_EQ(shared.Employees.item(0)->restaurant, -1);
}

TEST_F(CashWiring, LoginThroughTheWindow)
{
    seams.reloadEmployees(station);
    const EmployeeView candidates = FilterEmployeesByRole(shared.Employees, 0);
    // Cancel first, then the manager with his password typed and Enter.
    int round = 0;
    // `login` blocks in the window's modal loop, so `drive` polls every 20 ms until the window is
    // active. The first round cancels; the second selects Anna Petrova, types "1" and presses
    // Enter.
    std::function<void()> drive = [&] {
        auto* w = qobject_cast<TfrmPass*>(QApplication::activeModalWidget());
        if (!w) {
            QTimer::singleShot(20, drive);
            return;
        }
        if (round++ == 0) {
            w->CancelBtn->click();
            return;
        }
        w->UsersCB->setCurrentIndex(w->UsersCB->findText(QStringLiteral("Anna Petrova")));
        // The field is emptied first so that "1" is its whole text.
        w->UPassME->clear();
        QTest::keyClicks(w->UPassME, QStringLiteral("1"));
        QTest::keyClick(w->UPassME, Qt::Key_Enter);
    };
    QTimer::singleShot(0, drive);
    // Cancelling returns -1 and sends no QStationLogin request.
    EXPECT_EQ(seams.login(station, candidates), -1);
    EXPECT_TRUE(sim->received(QStringLiteral("QStationLogin")).empty());
    QTimer::singleShot(0, drive);
    // A successful login returns 1 and fills in the operator, the manager's name and the rights
    // list from the simulator's answer.
    EXPECT_EQ(seams.login(station, candidates), 1);
    EXPECT_EQ(shared.OperatorID, 1001);
    EXPECT_EQ(shared.ManagerName, QStringLiteral("Anna Petrova"));
    EXPECT_EQ(shared.Rights, (QStringList { "920", "480", "100" }));
    EXPECT_TRUE(ui.errors().isEmpty());
}
