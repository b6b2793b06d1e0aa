// The order journal in the main window: "History of the order" from the Order menu, the status
// bar's count of commands that need attention with its list and "Try again", the reconciler
// after the login, and a station on a database without the journal (said once; the station
// works on), then upgraded with dlvdb. Screenshots go to screenshots/ in the build's program
// directory.

#include "app/appseams.h"
#include "app/mainform.h"
#include "app/ordergrid.h"
#include "app/ordergridmodel.h"
#include "app/wire_dispatcher.h"
#include "app/wire_journal.h"
#include "app/wire_orderlist.h"
#include "cashserver/vx7client.h"
#include "cashserver/vx7transport.h"
#include "core/clock.h"
#include "core/scriptedui.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/orderlist.h"
#include "db/tdm.h"
#include "simserver.h"
#include "support/firebird_test.h"
#include "support/stationfixture.h"
#include "windows/journalwindows.h"
#include "workflow/orderjournal.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

using namespace dsp::test;

int g_instance = 0;
constexpr qint64 OrderA = 100001001; // visit 100, ident 1001

void Screenshot(QWidget& window, const QString& name)
{
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    QApplication::processEvents();
    window.grab().toImage().save(QStringLiteral(DSP_BIN_DIR "/screenshots/") + name);
}

// Runs `inside` on the modal journal window once it shows (the window's exec() is running).
void WhenJournalWindowShows(const std::function<void(TfrmOrderJournal&)>& inside)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inside] {
        auto* w = qobject_cast<TfrmOrderJournal*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        inside(*w);
        w->accept();
    });
    poll->start(20);
}

class JournalWindowGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        DSP_REQUIRE_FIREBIRD_SERVER();
        ASSERT_TRUE(logDir.isValid() && progDir.isValid());
        shared.ProgramDir = vx7sim::LayProgramDir(progDir.path(), QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
        sim = std::make_unique<vx7sim::Server>(vx7sim::DemoState(QDateTime::currentDateTime()));
        sim->start();
        shared.VXServerAddress = sim->address();
        shared.StatusNames = QStringList { QStringLiteral("Waiting"), QStringLiteral("In production"), QStringLiteral("Sent"),
            QStringLiteral("Delivered"), QStringLiteral("Archived"), QStringLiteral("Edited"), QStringLiteral("Kitchen ready") };
        shared.OperatorID = 1001;
    }
    void TearDown() override
    {
        form.reset();
        if (dm && dm->connMain.inTransaction()) {
            ADD_FAILURE() << "the station left a transaction open";
            dm->connMain.rollback();
        }
        dm.reset();
    }
    // The station on `database`, wired as the program wires it, shown, then logged in.
    void startStation(const TempDatabase& database)
    {
        shared.ProgramFile = QDir(logDir.path()).filePath(QStringLiteral("Qorvel"));
        shared.stDBServer = database.database();
        shared.DBUserName = QStringLiteral("SYSDBA");
        shared.DBPassword = database.params().password;
        shared.stDefCharSet = QStringLiteral("WIN1251");
        dm = std::make_unique<TDM>(shared, ui);
        dm->Create();
        ASSERT_TRUE(dm->Connected());
        cash = std::make_unique<VX7Client>(shared, std::make_unique<HttpVX7Transport>(1000, 3000));
        station = std::make_unique<Station>(Station { shared, ui, clock });
        seams = std::make_unique<AppSeams>();
        InstallOrderListSeams(*seams, *station, composition);
        InstallJournalSeams(*seams, *station, composition);
        TMainForm::Options o;
        o.arguments = { QStringLiteral("Qorvel") };
        o.settingsFile = WriteSettings(logDir, MinimalSettings());
        o.instanceName = QStringLiteral("DspJournal%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_instance);
        form = std::make_unique<TMainForm>(*station, *seams, o);
        ASSERT_TRUE(form->FormCreate());
        // After the settings file: the simulator, the status names, the operator's name.
        shared.VXServerAddress = sim->address();
        shared.StatusNames = QStringList { QStringLiteral("Waiting"), QStringLiteral("In production"), QStringLiteral("Sent"),
            QStringLiteral("Delivered"), QStringLiteral("Archived"), QStringLiteral("Edited"), QStringLiteral("Kitchen ready") };
        station->dm = dm.get();
        station->cash = cash.get();
        cash->ReadEmployees(-1, shared.Employees);
        const QDate today = dm->connMain.selectValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
        shared.PeriodFrom = QDateTime(today.addDays(-30), QTime(0, 0));
        shared.PeriodTo = QDateTime(today.addDays(2), QTime(0, 0));
        WireOrderListCommands(*form, *station, composition);
        WireDispatcherCommands(*form, *station, composition);
        WireJournal(*form, *station, composition);
        form->DisableUnconnectedCommands();
        form->resize(1280, 700);
        form->show();
        // Showing the window logs in; its end connects the order list and runs the reconciler.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QApplication::processEvents();
    }
    QPushButton* attention() { return form->statusBar()->findChild<QPushButton*>(QStringLiteral("JournalAttentionButton")); }
    void focus(qint64 id)
    {
        TOrderGrid* grid = FindOrderGrid(*form);
        const int r = dm->cdsOrders.find(QStringLiteral("ORDER_ID"), id);
        ASSERT_GE(r, 0);
        grid->view()->setCurrentIndex(grid->model()->indexOfDatasetRow(r, OrderGridModel::columnOf(QStringLiteral("ORDER_NUM"))));
        QApplication::processEvents();
    }

    QTemporaryDir logDir;
    QTemporaryDir progDir;
    Shared shared;
    ManualClock clock { QDateTime::currentDateTime() };
    ScriptedUi ui;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<vx7sim::Server> sim;
    std::unique_ptr<VX7Client> cash;
    std::unique_ptr<Station> station;
    std::unique_ptr<AppSeams> seams;
    Composition composition;
    std::unique_ptr<TMainForm> form;
};

// An order's story: a Send done, then a Production a killed station left, which the reconciler
// run after the login finds not printed. The status bar counts it; the list shows it; "Try
// again", once the cash server shows the ticket printed, settles it and the count goes.
TEST_F(JournalWindowGui, HistoryAndTheNeedsAttentionListWithTryAgain)
{
    const auto database = FreshDatabase(true);
    ASSERT_TRUE(database && database->ok());
    sim->withState([](vx7sim::State& s) {
        for (auto& o : s.orders)
            if (o.visit == 100) {
                o.started = false;
                for (auto& session : o.sessions)
                    session.printed = false;
            }
    });
    {
        fb::Connection gone;
        gone.open(database->params());
        OrderJournal journal(gone, shared);
        gone.startTransaction();
        JournalEntry send = journal.open(OrderA, JournalCommand::Send, 2, 3, { "QPayAndBill", "QSetForwarder", "QSetStatus" });
        gone.commit();
        for (const char* r : { "QPayAndBill", "QSetForwarder", "QSetStatus" })
            journal.record(send, QString::fromLatin1(r), JournalOutcome::Done);
        journal.close(send, JournalState::Done);
        gone.startTransaction();
        journal.open(OrderA, JournalCommand::Production, 3, 3, { "QServPrint" });
        gone.commit();
        gone.close();
    }
    startStation(*database);
    ASSERT_NE(attention(), nullptr);
    EXPECT_TRUE(attention()->isVisible());
    EXPECT_EQ(attention()->text(), QStringLiteral("Needs attention: 1"));
    EXPECT_TRUE(ui.errors().isEmpty()) << ui.errors().join(QLatin1Char('\n')).toStdString();
    Screenshot(*form, QStringLiteral("journal-statusbar.png"));

    // The history from the Order menu (the row menu holds the same entry).
    focus(OrderA);
    QAction* history = form->action(QStringLiteral("OrderHistoryItem"));
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isEnabled());
    EXPECT_TRUE(form->menuEntries(QStringLiteral("OrderItem")).contains(history));
    QStringList rows;
    WhenJournalWindowShows([&](TfrmOrderJournal& w) {
        EXPECT_EQ(w.objectName(), QStringLiteral("TfrmOrderHistory"));
        for (int r = 0; r < w.JournalTable->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < w.JournalTable->columnCount(); ++c)
                cells << w.JournalTable->item(r, c)->text();
            rows << cells.join(QLatin1Char('|'));
        }
        Screenshot(w, QStringLiteral("journal-history.png"));
    });
    history->trigger();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].contains(QStringLiteral("|Send|2 In production \u2192 3 Sent|"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].contains(QStringLiteral("QPayAndBill: done\nQSetForwarder: done\nQSetStatus: done|done|")))
        << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(QStringLiteral("|Production|3 Sent|QServPrint: planned|needs attention|"))) << rows[1].toStdString();

    // The list of what needs attention, and "Try again" once the cash server shows it printed.
    sim->withState([](vx7sim::State& s) {
        for (auto& o : s.orders)
            if (o.visit == 100)
                for (auto& session : o.sessions)
                    session.printed = true;
    });
    int before = -1, after = -1;
    WhenJournalWindowShows([&](TfrmOrderJournal& w) {
        EXPECT_EQ(w.objectName(), QStringLiteral("TfrmJournalAttention"));
        before = w.JournalTable->rowCount();
        EXPECT_FALSE(w.TryAgainBtn->isEnabled());
        w.JournalTable->selectRow(0);
        Screenshot(w, QStringLiteral("journal-attention.png"));
        ASSERT_TRUE(w.TryAgainBtn->isEnabled());
        QTest::mouseClick(w.TryAgainBtn, Qt::LeftButton);
        after = w.JournalTable->isVisible() ? w.JournalTable->rowCount() : 0;
        EXPECT_TRUE(w.EmptyLabel->isVisible());
    });
    QTest::mouseClick(attention(), Qt::LeftButton);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(attention()->isVisible());
    EXPECT_EQ(sim->received(QStringLiteral("QServPrint")).size(), 0u);
    const auto entries = ReadJournal(dm->connMain, OrderA);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].state, JournalState::Done);
}

// A database of the earlier dlvdb init: the station says once which command to run and works
// on; after dlvdb upgrade the station on it has its journal.
TEST_F(JournalWindowGui, AStationOnADatabaseWithoutTheJournalSaysOnceWhatToRun)
{
    const auto old = TempDatabase::FromBackup(TempDatabase::Engine::Server,
        QStringLiteral(DSP_SOURCE_DIR "/tests/fixtures/dlvdb-init-without-journal.fbk"));
    ASSERT_TRUE(old->ok()) << old->error().toStdString();
    startStation(*old);
    const auto told = [this, &old] {
        int n = 0;
        for (const auto& s : ui.shown)
            if (s.text.contains(QStringLiteral("dlvdb upgrade ") + old->database()))
                ++n;
        return n;
    };
    EXPECT_EQ(told(), 1);
    // A second chance to say it (the connection back) says nothing more; the list works.
    emit dm->link.restored();
    QApplication::processEvents();
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(ui.shown.size(), 1);
    form->action(QStringLiteral("UpdateItem"))->trigger();
    EXPECT_TRUE(ui.errors().isEmpty()) << ui.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(attention()->isVisible());
    form.reset();
    dm.reset();

    QString out;
    ASSERT_EQ(RunDlvdb({ QStringLiteral("upgrade"), old->database() }, &out), 0) << out.toStdString();
    ui.shown.clear();
    composition = Composition {};
    startStation(*old);
    EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.front().text.toStdString();
    fb::Connection c;
    c.open(old->params());
    EXPECT_EQ(CountEntriesNeedingAttention(c), 0);
}

} // namespace
