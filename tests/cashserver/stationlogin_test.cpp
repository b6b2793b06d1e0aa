// The manager's login against the simulator: the outcomes of one login, what it sends, and what
// it leaves in the shared state; the employee lists read for the login.

#include "cashfixture.h"

#include "cashserver/stationlogin.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/scriptedui.h"
#include "core/station.h"

#include <deque>

namespace {

// Answers the login window from a script; records what it was shown.
class ScriptedLogin final : public LoginDialog {
public:
    // Each showing replaces shownNames, records the touch flag, counts itself and pops the next
    // scripted answer, so a test must queue one answer for every showing it expects before calling
    // StationLogin.
    std::optional<LoginChoice> Execute(const EmployeeView& candidates, bool touchScreen) override
    {
        shownNames.clear();
        for (const EmployeeRef& c : candidates)
            shownNames << c.text;
        touch = touchScreen;
        ++shows;
        std::optional<LoginChoice> next = answers.front();
        answers.pop_front();
        return next;
    }
    // std::nullopt in the queue plays a cancelled window; a LoginChoice plays a chosen employee
    // and typed password.
    std::deque<std::optional<LoginChoice>> answers;
    QStringList shownNames;
    bool touch = false;
    int shows = 0;
};

class StationLoginTest : public CashFixture {
protected:
    // The station is pointed at the fixture's client first, then shared.Employees is read for
    // restaurant -1, and candidates is whatever FilterEmployeesByRole returns for 0 from that
    // list.
    void SetUp() override
    {
        CashFixture::SetUp();
        station.cash = client.get();
        client->ReadEmployees(-1, shared.Employees);
        candidates = FilterEmployeesByRole(shared.Employees, 0);
    }
    // Returns nullptr for an ident not among the candidates.
    TPersonalItem* employee(qint64 ident) const
    {
        for (const EmployeeRef& c : candidates)
            if (c.item->ident == ident)
                return c.item;
        return nullptr;
    }
    LoginChoice as(qint64 ident, const QString& password) const
    {
        return LoginChoice { employee(ident), password };
    }

    SystemClock clock;
    ScriptedUi ui;
    Station station { shared, ui, clock };
    EmployeeView candidates;
    ScriptedLogin dialog;
};

} // namespace

// Each case starts from rights {"920"}, operator 77 and manager "Before", so the expected columns
// show what one login changes. Only acceptance replaces rights and manager. OperatorID follows the
// chosen employee whenever a request goes out (1001 even on a wrong password, 0 with no user). A
// cancel leaves everything, 77 included.
TEST_F(StationLoginTest, OutcomesOfOneLogin)
{
    struct Case {
        const char* name;
        std::optional<LoginChoice> answer;
        int result;
        // Also decides how many QStationLogin requests are expected: none when empty, exactly one
        // otherwise.
        QString sentWaiter; // empty: nothing sent
        QString sentPassword;
        QStringList errors;
        QStringList rights;
        qint32 operatorId;
        QString manager;
    };
    const QStringList before { QStringLiteral("920") };
    const Case cases[] = {
        { "accepted", as(1001, QStringLiteral("1")), 1, "1001", "1", {}, { "920", "480", "100" }, 1001,
            QStringLiteral("Anna Petrova") },
        { "wrong password: the server's text, rights kept", as(1001, QStringLiteral("7")), 0, "1001", "7",
            { QStringLiteral("Wrong password") }, before, 1001, QStringLiteral("Before") },
        { "no user chosen: WaiterID 0", LoginChoice { nullptr, QStringLiteral("1") }, 0, "0", "1",
            { QStringLiteral("Unknown employee") }, before, 0, QStringLiteral("Before") },
        { "cancelled: nothing sent", std::nullopt, -1, {}, {}, {}, before, 77, QStringLiteral("Before") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The simulator's log and the ui's messages are cleared so each case sees only its own
        // request and errors.
        sim->clearReceived();
        ui.shown.clear();
        shared.Rights = before;
        shared.OperatorID = 77;
        shared.ManagerName = QStringLiteral("Before");
        dialog.answers = { c.answer };
        EXPECT_EQ(StationLogin(station, dialog, candidates), c.result);
        auto sent = sim->received(QStringLiteral("QStationLogin"));
        ASSERT_EQ(sent.size(), c.sentWaiter.isEmpty() ? 0u : 1u);
        if (!sent.empty()) {
            EXPECT_EQ(sent[0].request.param("WaiterID"), c.sentWaiter);
            EXPECT_EQ(sent[0].request.param("password"), c.sentPassword);
        }
        EXPECT_EQ(ui.errors(), c.errors);
        EXPECT_EQ(shared.Rights, c.rights);
        EXPECT_EQ(shared.OperatorID, c.operatorId);
        EXPECT_EQ(shared.ManagerName, c.manager);
    }
    // Every candidate was offered, in list order.
    EXPECT_EQ(dialog.shownNames, shared.Employees.texts());
    // The window's touch flag mirrors shared.boUse_TouchScreen, which this test leaves as the
    // fixture set it; the next tests set it true and see true.
    EXPECT_FALSE(dialog.touch);
}

// Only the exact 23-character sentinel becomes an empty password; the sentinel with one more
// character passes through unchanged.
TEST_F(StationLoginTest, SentinelAndEmptyPasswordsAreSentEmpty)
{
    EXPECT_EQ(PasswordFromField(QString::fromLatin1(PasswordSentinel)), QString());
    EXPECT_EQ(PasswordFromField(QString::fromLatin1(PasswordSentinel) + QLatin1Char('x')),
        QString::fromLatin1(PasswordSentinel) + QLatin1Char('x'));
    EXPECT_EQ(QString::fromLatin1(PasswordSentinel).size(), 23);

    // 1003's password is "3": an empty one is refused by the server, and the box says so.
    dialog.answers = { as(1003, PasswordFromField(QString::fromLatin1(PasswordSentinel))) };
    EXPECT_EQ(StationLogin(station, dialog, candidates), 0);
    EXPECT_EQ(lastRequest(QStringLiteral("QStationLogin")).param("password"), QString());
    EXPECT_EQ(lastRequest(QStringLiteral("QStationLogin")).param("WaiterID"), QStringLiteral("1003"));
    EXPECT_EQ(ui.errors(), QStringList { QStringLiteral("Wrong password") });
}

TEST_F(StationLoginTest, LoopOfTheFirstShowingUntilAccepted)
{
    // The caller's loop: again on 0, on to the window on 1.
    shared.boUse_TouchScreen = true;
    dialog.answers
        = { as(1002, QStringLiteral("x")), as(1002, QStringLiteral("y")), as(1002, QStringLiteral("2")) };
    int r = 0;
    // The caller's loop shape: 0 means show the window again, so two wrong passwords give two
    // error boxes and the third showing returns 1. Rights {"920"} then grant the status right but
    // not the payment right.
    while ((r = StationLogin(station, dialog, candidates)) == 0) { }
    EXPECT_EQ(r, 1);
    EXPECT_EQ(dialog.shows, 3);
    EXPECT_TRUE(dialog.touch);
    EXPECT_EQ(ui.errors().size(), 2);
    EXPECT_EQ(shared.Rights, QStringList { QStringLiteral("920") });
    EXPECT_TRUE(shared.HasStatusRight());
    EXPECT_FALSE(shared.HasPaymentRight());
    EXPECT_EQ(shared.OperatorID, 1002);
}

TEST_F(StationLoginTest, UnreachableServerShowsItsTextAndAsksAgain)
{
    // A failed connection is treated like a refused login: 0 is returned, the connect text is
    // shown, and the rights stay as the fixture left them, empty.
    shared.VXServerAddress = QStringLiteral("127.0.0.1:1"); // nothing listens there
    dialog.answers = { as(1001, QStringLiteral("1")) };
    EXPECT_EQ(StationLogin(station, dialog, candidates), 0);
    EXPECT_EQ(ui.errors(), QStringList { QStringLiteral("Can not connect to ZA7Dere!") });
    EXPECT_TRUE(shared.Rights.isEmpty());
}

TEST_F(StationLoginTest, EmployeeListsForTheLogin)
{
    // Names in UTF-8 and in the code page come out the same; every one with restaurant -1.
    sim->withState([](vx7sim::State& s) {
        // findEmployee returns a const pointer, hence the cast; the Cyrillic name checks that both
        // the UTF-8 and code-page answers decode to the same text.
        const_cast<vx7sim::Employee*>(s.findEmployee(1002))->name = QString::fromUtf8("Мария Иванова");
    });
    for (auto encoding : { vx7sim::Encoding::Utf8, vx7sim::Encoding::Ansi }) {
        sim->setEncoding(encoding);
        OwnedList<TPersonalItem> list;
        client->ReadEmployees(-1, list);
        ASSERT_EQ(list.size(), shared.Employees.size());
        EXPECT_TRUE(list.texts().contains(QString::fromUtf8("Мария Иванова")));
        for (const auto& e : list)
            EXPECT_EQ(e.item->restaurant, -1);
    }
    // A failed request leaves the employees as they were, flat and by restaurant alike.
    const QStringList before = shared.Employees.texts();
    // The fault is tied to one request name: restaurant -1 is read through QEmployeesRest and
    // restaurant 0 through QEmployees. Both failures throw StationError before the list is
    // touched, so shared.Employees keeps its names.
    sim->setFault(vx7sim::Fault::error(QStringLiteral("busy"), QStringLiteral("QEmployeesRest")));
    EXPECT_THROW(client->ReadEmployees(-1, shared.Employees), StationError);
    sim->setFault(vx7sim::Fault::error(QStringLiteral("busy"), QStringLiteral("QEmployees")));
    EXPECT_THROW(client->ReadEmployees(0, shared.Employees), StationError);
    EXPECT_EQ(shared.Employees.texts(), before);
}
