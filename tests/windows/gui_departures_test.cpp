// The departures list on a demo database under Xvfb: the one-day period (midnight to the next
// midnight included), one forwarder, a cancelled filter, the filter dialog's answer from its
// controls, and the list window with its navigator.

#include "windowsfixture.h"

#include "core/shared.h"
#include "db/tdm.h"
#include "windows/departureslist.h"

#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using dsp::test::WindowsTest;

class ScriptedFilter final : public DeparturesFilter {
public:
    std::optional<DeparturesFilterAnswer> answer;
    QDate today;
    bool refreshAllowedWhileAsked = true;
    Shared* shared = nullptr;
    std::optional<DeparturesFilterAnswer> AskDepartures(const PersonList&, const QDate& t) override
    {
        today = t;
        refreshAllowedWhileAsked = shared->RefreshAllowed;
        return answer;
    }
};

class RecordingList final : public DeparturesListWindow {
public:
    std::vector<QDateTime> sendTimes;
    int shown = 0;
    void ShowList(Dataset& ds) override
    {
        ++shown;
        sendTimes.clear();
        for (int r = 0; r < ds.rowCount(); ++r)
            sendTimes.push_back(ds.value(r, "SEND_TIME").toDateTime());
        std::sort(sendTimes.begin(), sendTimes.end());
    }
};

class DeparturesTest : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        OtherExec("DELETE FROM DLV_EXPEDITORS_WORK WHERE EXPEDITOR_ID IN (7001, 7002)");
        const struct {
            int forwarder;
            const char* sent;
        } rows[] = { { 7001, "2025-11-01 23:59:59" }, { 7001, "2025-11-02 00:00:00" }, { 7002, "2025-11-02 12:30:00" },
            { 7001, "2025-11-02 23:59:59" }, { 7001, "2025-11-03 00:00:00" }, { 7001, "2025-11-03 00:00:01" } };
        for (const auto& r : rows)
            OtherExec("INSERT INTO DLV_EXPEDITORS_WORK (ORDER_ID, EXPEDITOR_ID, SEND_TIME, EXPEDITOR_NAME) "
                      "VALUES (1, ?, ?, 'Test forwarder')",
                { r.forwarder, QDateTime::fromString(QLatin1String(r.sent), "yyyy-MM-dd HH:mm:ss") });
        filter.shared = &shared;
        shared.RefreshAllowed = true;
    }
    static QDateTime at(const char* text) { return QDateTime::fromString(QLatin1String(text), "yyyy-MM-dd HH:mm:ss"); }
    ScriptedFilter filter;
    RecordingList list;
};

TEST_F(DeparturesTest, OneDayRunsFromMidnightToTheNextMidnightIncluded)
{
    // The demo's own departures lie in other days: a one-day period far away holds only ours.
    filter.answer = DeparturesFilterAnswer { QDate(2025, 11, 2), QDate(2025, 11, 2), -1 };
    ShowDepartures(*station, filter, list);
    EXPECT_EQ(filter.today, clock.today());
    EXPECT_FALSE(filter.refreshAllowedWhileAsked);
    EXPECT_TRUE(shared.RefreshAllowed);
    ASSERT_EQ(list.shown, 1);
    EXPECT_EQ(list.sendTimes, (std::vector<QDateTime> { at("2025-11-02 00:00:00"), at("2025-11-02 12:30:00"),
                                  at("2025-11-02 23:59:59"), at("2025-11-03 00:00:00") }));
    EXPECT_FALSE(dm->cdsExpWTab.isOpen());

    filter.answer->forwarder = 7002;
    ShowDepartures(*station, filter, list);
    EXPECT_EQ(list.sendTimes, (std::vector<QDateTime> { at("2025-11-02 12:30:00") }));

    filter.answer.reset();
    ShowDepartures(*station, filter, list);
    EXPECT_EQ(list.shown, 2) << "a cancelled filter shows nothing";
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(DeparturesTest, FilterDialogAndListWindow)
{
    auto add = [&](qint64 id, const char* name) {
        auto e = std::make_unique<TPersonalItem>();
        e->ident = id;
        e->name = QLatin1String(name);
        e->kind = QLatin1Char('W');
        const QString text = e->name;
        shared.Employees.add(text, std::move(e));
    };
    add(7001, "Ivan Sokolov");
    add(7002, "Pavel Orlov");
    PersonList persons;
    FillPersonList(*station, persons, 0, false, PersonSource::Employees, QStringLiteral("WB"));

    DeparturesListFilter dialog;
    dialog.Prepare(persons, QDate(2025, 11, 2));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Forwarders' departures"));
    EXPECT_EQ(dialog.FromDE->date(), QDate(2025, 11, 2));
    EXPECT_EQ(dialog.ToDE->date(), QDate(2025, 11, 2));
    EXPECT_TRUE(dialog.AllExpRB->isChecked());
    EXPECT_FALSE(dialog.ExpSG->isEnabled());
    EXPECT_EQ(dialog.Answer().forwarder, -1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.OneExpRB, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(dialog.ExpSG->isEnabled());
    int pavel = -1;
    for (int r = 0; r < dialog.ExpSG->rowCount(); ++r)
        if (dialog.ExpSG->item(r, 0)->text() == QStringLiteral("Pavel Orlov"))
            pavel = r;
    ASSERT_GE(pavel, 0);
    dialog.ExpSG->selectRow(pavel);
    EXPECT_EQ(dialog.Answer().forwarder, 7002);
    Shot(dialog, QStringLiteral("departures-filter"));
    dialog.hide();

    filter.answer = DeparturesFilterAnswer { QDate(2025, 11, 2), QDate(2025, 11, 3), -1 };
    TShowExpWorkForm window;
    QTimer::singleShot(200, &window, [&] {
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.ShowExpWorkRDBG->model()->rowCount(), 5);
        QTest::mouseClick(window.NavLast, Qt::LeftButton);
        EXPECT_EQ(dm->cdsExpWTab.currentRow(), 4);
        QTest::mouseClick(window.NavPrior, Qt::LeftButton);
        EXPECT_EQ(window.ShowExpWorkRDBG->currentIndex().row(), 3);
        Shot(window, QStringLiteral("departures-list"));
        QTest::mouseClick(window.OkBtn, Qt::LeftButton);
    });
    ShowDepartures(*station, filter, window);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(dm->cdsExpWTab.isOpen());
}

} // namespace
