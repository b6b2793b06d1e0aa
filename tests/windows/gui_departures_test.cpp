// The departures list on a demo database under Xvfb: the one-day period (midnight to the next
// midnight included), one forwarder, a cancelled filter, the station's departures filter dialog
// in the list's mode (the employees' forwarders offered, the answer from its controls), and the
// list window with its navigator.

#include "windowsfixture.h"

#include "core/shared.h"
#include "db/tdm.h"
#include "reports/reportwindows.h"
#include "windows/departureslist.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using dsp::test::WindowsTest;

// Stands in for the filter dialog. It records the mode and date that ShowDepartures passes and
// hands back the preset answer. An empty answer plays the part of a cancelled dialog.
class ScriptedFilter final : public DeparturesFilterDialog {
public:
    std::optional<DeparturesAnswer> answer;
    QDate today;
    int mode = -1;
    // Captures shared->RefreshAllowed at the moment of asking, so the test can see that it was
    // switched off during the question. shared must point at the fixture's Shared before any call,
    // as SetUp arranges.
    bool refreshAllowedWhileAsked = true;
    Shared* shared = nullptr;
    std::optional<DeparturesAnswer> AskDepartures(int m, const std::vector<ChoiceItem>&, QDate t) override
    {
        mode = m;
        today = t;
        refreshAllowedWhileAsked = shared->RefreshAllowed;
        return answer;
    }
};

// Stands in for the list window. It counts ShowList calls and keeps the listed SEND_TIME values.
class RecordingList final : public DeparturesListWindow {
public:
    std::vector<QDateTime> sendTimes;
    int shown = 0;
    void ShowList(Dataset& ds) override
    {
        ++shown;
        // Cleared first, so after each call the vector reflects only the latest list.
        sendTimes.clear();
        for (int r = 0; r < ds.rowCount(); ++r)
            sendTimes.push_back(ds.value(r, "SEND_TIME").toDateTime());
        // Sorted, so the expected vectors can be written in time order whatever order the dataset
        // rows come in.
        std::sort(sendTimes.begin(), sendTimes.end());
    }
};

class DeparturesTest : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        // Nothing is seeded when the base setup was skipped or failed fatally.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Deleting first keeps the seed repeatable: rows left by an earlier run for 7001 or 7002
        // would otherwise add to every count below.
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
        // Starts true, so the test can see it turned off while asking and restored afterwards.
        shared.RefreshAllowed = true;
    }
    // Parses the same format the seed uses, so expected and stored times compare exactly.
    static QDateTime at(const char* text) { return QDateTime::fromString(QLatin1String(text), "yyyy-MM-dd HH:mm:ss"); }
    ScriptedFilter filter;
    RecordingList list;
};

TEST_F(DeparturesTest, OneDayRunsFromMidnightToTheNextMidnightIncluded)
{
    // The demo's own departures lie in other days: a one-day period far away holds only ours.
    filter.answer = DeparturesAnswer { QDate(2025, 11, 2), QDate(2025, 11, 2), true, false, -1 };
    // With forwarder -1, both 7001 and 7002 rows come back. Of the six seeded rows, 2 Nov
    // 00:00:00, 12:30:00 and 23:59:59 plus 3 Nov 00:00:00 fall in the one-day period.
    ShowDepartures(*station, filter, list);
    EXPECT_EQ(filter.mode, 0);
    EXPECT_EQ(filter.today, clock.today());
    // Refreshing is off only while the question is asked; it is back on once the list is shown.
    EXPECT_FALSE(filter.refreshAllowedWhileAsked);
    EXPECT_TRUE(shared.RefreshAllowed);
    ASSERT_EQ(list.shown, 1);
    EXPECT_EQ(list.sendTimes, (std::vector<QDateTime> { at("2025-11-02 00:00:00"), at("2025-11-02 12:30:00"),
                                  at("2025-11-02 23:59:59"), at("2025-11-03 00:00:00") }));
    // The departures dataset is left closed after listing.
    EXPECT_FALSE(dm->cdsExpWTab.isOpen());

    // Choosing forwarder 7002 narrows the same day to his single 12:30 row.
    filter.answer->forwarder = 7002;
    ShowDepartures(*station, filter, list);
    EXPECT_EQ(list.sendTimes, (std::vector<QDateTime> { at("2025-11-02 12:30:00") }));

    // A cancelled answer leaves shown at 2 and still restores RefreshAllowed.
    filter.answer.reset();
    ShowDepartures(*station, filter, list);
    EXPECT_EQ(list.shown, 2) << "a cancelled filter shows nothing";
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(DeparturesTest, FilterDialogAndListWindow)
{
    // Each employee is keyed by its name. Kind 'W' is the default; the 'M' employee is the one
    // expected not to be offered.
    auto add = [&](qint64 id, const char* name, char kind = 'W') {
        auto e = std::make_unique<TPersonalItem>();
        e->ident = id;
        e->name = QLatin1String(name);
        e->kind = QLatin1Char(kind);
        // The name is copied before e is moved into Employees.
        const QString text = e->name;
        shared.Employees.add(text, std::move(e));
    };
    add(7001, "Ivan Sokolov");
    add(7002, "Pavel Orlov");
    add(7003, "Oleg Barmin", 'M'); // a manager: not offered

    // The station's one departures filter dialog, in the list's mode: the employees'
    // forwarders, no order options; one forwarder chosen gives his departures only.
    TSEWFilterForm dialog;
    TShowExpWorkForm window;
    QStringList offered;
    bool optionsShown = true;
    int listed = -1;
    // ShowDepartures blocks while the dialog is open, so the checks and clicks are queued on a
    // timer that fires inside the dialog's event loop.
    QTimer::singleShot(200, &dialog, [&] {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Forwarders' departures"));
        EXPECT_EQ(dialog.FromDE->date(), clock.today());
        EXPECT_EQ(dialog.ToDE->date(), clock.today());
        EXPECT_TRUE(dialog.AllExpRB->isChecked());
        // The forwarder grid stays disabled until the one-forwarder button is chosen.
        EXPECT_FALSE(dialog.ExpSG->isEnabled());
        optionsShown = dialog.OnlyOKOrderCB->isVisible() || dialog.cxLogicDateRB->isVisible();
        for (int r = 0; r < dialog.ExpSG->rowCount(); ++r)
            offered << dialog.ExpSG->item(r, 0)->text();
        QTest::mouseClick(dialog.OneExpRB, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(dialog.ExpSG->isEnabled());
        // The row is found by name, so the order the grid offers them in does not matter.
        dialog.ExpSG->setCurrentCell(int(offered.indexOf(QStringLiteral("Pavel Orlov"))), 0);
        dialog.FromDE->setDate(QDate(2025, 11, 2));
        dialog.ToDE->setDate(QDate(2025, 11, 2));
        Shot(dialog, QStringLiteral("departures-filter"));
        // Armed before clicking OK, because accepting the dialog leads into the list window, which
        // blocks in turn. This timer reads the row count there and closes the window.
        QTimer::singleShot(200, &window, [&] {
            listed = window.ShowExpWorkRDBG->model()->rowCount();
            QTest::mouseClick(window.OkBtn, Qt::LeftButton);
        });
        QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    });
    ShowDepartures(*station, dialog, window);
    EXPECT_TRUE(offered.contains(QStringLiteral("Ivan Sokolov")));
    EXPECT_TRUE(offered.contains(QStringLiteral("Pavel Orlov")));
    EXPECT_FALSE(offered.contains(QStringLiteral("Oleg Barmin")));
    EXPECT_FALSE(optionsShown);
    EXPECT_EQ(listed, 1) << "Pavel Orlov's one departure of the day";
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(shared.RefreshAllowed);

    // Two days, all forwarders: 2 Nov 00:00:00, 12:30:00 and 23:59:59 plus 3 Nov 00:00:00 and
    // 00:00:01 make five rows. Only 1 Nov 23:59:59 falls outside.
    filter.answer = DeparturesAnswer { QDate(2025, 11, 2), QDate(2025, 11, 3), true, false, -1 };
    QTimer::singleShot(200, &window, [&] {
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.ShowExpWorkRDBG->model()->rowCount(), 5);
        // The columns carry the captions of the order list, not the table's column names.
        QStringList titles;
        // Walks the visual order and maps each position to its logical index, skipping hidden
        // sections, so the titles come out as the user sees them.
        QHeaderView* h = window.ShowExpWorkRDBG->horizontalHeader();
        for (int v = 0; v < h->count(); ++v)
            if (!h->isSectionHidden(h->logicalIndex(v)))
                titles << window.ShowExpWorkRDBG->model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
        EXPECT_EQ(titles, (QStringList { "№ of the order", "Forwarder", "Time of forwarder's departure",
                              "Time of forwarder's return", "Forwarder's ident" }));
        // Of the five rows, NavLast lands on row 4 and NavPrior then moves the grid's current row
        // to 3.
        QTest::mouseClick(window.NavLast, Qt::LeftButton);
        EXPECT_EQ(dm->cdsExpWTab.currentRow(), 4);
        QTest::mouseClick(window.NavPrior, Qt::LeftButton);
        EXPECT_EQ(window.ShowExpWorkRDBG->currentIndex().row(), 3);
        Shot(window, QStringLiteral("departures-list"));
        QTest::mouseClick(window.OkBtn, Qt::LeftButton);
    });
    ShowDepartures(*station, filter, window);
    EXPECT_FALSE(window.isVisible());
    // Closing the window closes the departures dataset too.
    EXPECT_FALSE(dm->cdsExpWTab.isOpen());
}

} // namespace
