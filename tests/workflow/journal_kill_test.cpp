// A station killed (SIGKILL) at a step of a command, while the cash server holds one of its
// requests; the reconciler then settles what it left: both sides agree, at most one payment
// reached the cash server, the journal entry says what was done.

#include "statusfixture.h"
#include "workflow/orderjournal.h"
#include "workflow/reconciler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <cstring>
#include <functional>

namespace {

using dsp::test::StatusFixture;

class JournalKillTest : public StatusFixture {
protected:
    // Waits for the condition, failing after a generous limit (the machine may be loaded).
    bool waitFor(const std::function<bool()>& condition)
    {
        QDeadlineTimer limit(120000);
        while (!condition()) {
            if (limit.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return true;
    }
};

TEST_F(JournalKillTest, AStationKilledAtEachStepIsSettledByTheReconciler)
{
    struct Case {
        const char* name;
        const char* command; // of the killed station
        const char* held; // the request the cash server holds when the station is killed
        int from, to; // the command's move
        bool paid;
        JournalState ends;
    };
    const Case cases[] = {
        { "Send, payment held", "send", "QPayAndBill", 2, 3, false, JournalState::Done },
        { "Send, forwarder held", "send", "QSetForwarder", 2, 3, false, JournalState::Done },
        { "Send, status held", "send", "QSetStatus", 2, 3, false, JournalState::Done },
        { "Made, status held", "made", "QSetStatus", 3, 4, true, JournalState::Done },
        { "To the back file, payment held", "archive", "QPayAndReceipt", 4, 5, false, JournalState::Done },
        { "Production, kitchen ticket held", "produce", "QServPrint", 1, 1, true, JournalState::NeedsAttention },
        { "Change status, status held", "change", "QSetStatus", 6, 2, true, JournalState::Done },
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_PASSWORD"), dsp::test::TestServer().password);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDbStatus(OrderA, c.from);
        exec(QStringLiteral("UPDATE DLV_ORDERS SET PAYED_SUMM = 0 WHERE ORDER_ID = ?"), { OrderA });
        setSim(100, [&c](vx7sim::Order& o) {
            o.deliveryState = c.from;
            o.paid = c.paid;
            o.bills = 0;
            o.receipts = 0;
            o.forwarder = 0;
            o.started = false;
            o.kitchenPrints = 0;
            for (auto& s : o.sessions)
                s.printed = false;
        });
        const size_t entriesBefore = ReadJournal(other, OrderA).size();
        other.commit();
        sim->clearReceived();
        vx7sim::Fault hang = vx7sim::Fault::make(vx7sim::Fault::Hang, QString::fromLatin1(c.held));
        sim->setFault(hang);

        QProcess station;
        station.setProcessEnvironment(env);
        station.setProcessChannelMode(QProcess::MergedChannels);
        station.start(QStringLiteral(DSP_KILLSTATION),
            { db->database(), sim->address(), shared.ProgramDir, QString::fromLatin1(c.command), QString::number(OrderA) });
        ASSERT_TRUE(station.waitForStarted());
        const bool reached = waitFor([&] {
            return !sim->received(QString::fromLatin1(c.held)).empty() || station.state() == QProcess::NotRunning;
        });
        ASSERT_TRUE(reached && station.state() == QProcess::Running)
            << "the station did not reach " << c.held << ": " << station.readAll().toStdString();
        station.kill(); // SIGKILL
        ASSERT_TRUE(station.waitForFinished());
        sim->clearFaults();

        // The entry the killed station left: pending, held by an attachment that goes away.
        std::vector<JournalEntry> all = ReadJournal(other, OrderA);
        other.commit();
        ASSERT_EQ(all.size(), entriesBefore + 1);
        const JournalEntry left = all.back();
        EXPECT_EQ(left.state, JournalState::Pending);
        EXPECT_NE(left.attachment, 0);
        Reconciler reconciler(dm->connMain, *cash, shared);
        ASSERT_TRUE(waitFor([&] { return reconciler.AttachmentGone(left.attachment); }));

        const ReconcileReport report = reconciler.Run();
        EXPECT_EQ(report.taken, 1) << report.lines.join(QLatin1Char('\n')).toStdString();
        const vx7sim::Order o = simOrder(100);
        EXPECT_EQ(dbStatus(OrderA), o.deliveryState) << "the sides disagree";
        EXPECT_EQ(o.deliveryState, c.to);
        // One payment taken for an order that had none, none for a paid one; and beside the
        // held request (never answered, as a proxy holding it) at most one payment request.
        EXPECT_EQ(o.bills + o.receipts, c.paid ? 0 : 1);
        EXPECT_TRUE(o.paid);
        const bool payHeld = std::strncmp(c.held, "QPay", 4) == 0;
        EXPECT_LE(sim->received(QStringLiteral("QPayAndBill")).size() + sim->received(QStringLiteral("QPayAndReceipt")).size(),
            payHeld ? 2u : 1u)
            << "a second payment request reached the cash server";
        EXPECT_EQ(sim->received(QStringLiteral("QServPrint")).size(), std::strcmp(c.command, "produce") == 0 ? 1u : 0u);
        if (std::strcmp(c.command, "send") == 0)
            EXPECT_EQ(o.forwarder, 2001);
        const JournalEntry settled = ReadJournal(other, OrderA).back();
        other.commit();
        EXPECT_EQ(settled.id, left.id);
        EXPECT_EQ(settled.state, c.ends) << settled.message.toStdString();
        EXPECT_FALSE(settled.message.isEmpty());
    }
}

} // namespace
