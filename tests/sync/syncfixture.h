#pragma once
// A delivery database of its own on the test server (schema only), the cash-server simulator on
// loopback with the demo's reference data and no orders, and the shared state of a branch's
// main station pointing at both. `check` is a second connection (waiting on locks, as the
// dispatcher's) to look at rows and to hold them.

#include "cashserver/vx7client.h"
#include "core/shared.h"
#include "support/firebird_test.h"
#include "simcontrol.h"
#include "simserver.h"
#include "sync/comparecycle.h"
#include "sync/compdm.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class SyncFixture : public dsp::test::ServerDatabaseSuite<false> {
protected:
    void SetUp() override
    {
        ServerDatabaseSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        shared = std::make_shared<Shared>();
        shared->ProgramFile = m_dir.path() + QStringLiteral("/Qorvel");
        shared->ProgramDir = vx7sim::LayProgramDir(m_dir.path(), QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
        vx7sim::State state = vx7sim::DemoState(QDateTime::currentDateTime());
        state.orders.clear();
        sim = std::make_unique<vx7sim::Server>(std::move(state));
        sim->start();
        shared->VXServerAddress = sim->address();
        const fb::ConnectionParams p = db->params();
        shared->stDBServer = p.database;
        shared->DBUserName = p.user;
        shared->DBPassword = p.password;
        shared->stDefCharSet = p.charset;
        shared->inrestid = 1;
        cash = std::make_unique<VX7Client>(*shared, std::make_unique<HttpVX7Transport>(1000, 3000));
        dm = std::make_unique<TCompDM>(*shared);
        ASSERT_TRUE(dm->openError().isEmpty()) << dm->openError().toStdString();
        work = std::make_unique<ComparisonWork>(*shared, *cash, *dm);
        work->setReport([this](const CompareEntryReport& r) { reports.push_back(r); });
        check.open(db->params());
    }
    void TearDown() override
    {
        if (check.isOpen()) {
            // The code under test must not leave its transaction open between cycles.
            if (dm) {
                EXPECT_FALSE(dm->SQLConn.inTransaction());
            }
            check.rollback();
            check.close();
        }
        work.reset();
        dm.reset();
        cash.reset();
        if (sim)
            sim->stop();
    }

    // Each test takes its own visits, so rows of one test never meet another's.
    static qint32 nextVisit()
    {
        static qint32 visit = 700;
        return ++visit;
    }
    vx7sim::Order place(vx7sim::NewOrder n)
    {
        if (n.visit == 0)
            n.visit = nextVisit();
        return sim->withState([&](vx7sim::State& s) { return vx7sim::PlaceOrder(s, n, QDateTime::currentDateTime()); });
    }
    void change(const vx7sim::Order& o, const std::function<void(vx7sim::Order&)>& f)
    {
        ASSERT_TRUE(sim->withState([&](vx7sim::State& s) { return vx7sim::ChangeOrder(s, o.visit, o.ident, f); }));
    }
    static QString id(const vx7sim::Order& o) { return OrderIdentifierText(o.visit, o.ident); }
    QVariant column(const vx7sim::Order& o, const char* name)
    {
        const QVariant v = check.selectValue(
            QStringLiteral("select %1 from DLV_ORDERS where ORDER_ID=%2").arg(QLatin1String(name), id(o)));
        check.commit();
        return v;
    }
    void exec(const QString& sql)
    {
        check.execute(sql);
        check.commit();
    }
    // One cycle; the reports of this cycle only.
    std::vector<CompareEntryReport> cycle()
    {
        reports.clear();
        work->CompareCycle();
        return reports;
    }
    CompareEntryReport reportFor(const vx7sim::Order& o)
    {
        for (const auto& r : reports)
            if (r.orderId == id(o))
                return r;
        ADD_FAILURE() << "no report for " << id(o).toStdString();
        return {};
    }
    size_t setStatusRequests(const vx7sim::Order& o, int status)
    {
        size_t n = 0;
        for (const auto& r : sim->received(QStringLiteral("QSetStatus")))
            if (r.request.number("visit") == o.visit && r.request.number("ident") == o.ident
                && r.request.number("STATUS") == status)
                ++n;
        return n;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Shared> shared;
    std::unique_ptr<vx7sim::Server> sim;
    std::unique_ptr<VX7Client> cash;
    std::unique_ptr<TCompDM> dm;
    std::unique_ptr<ComparisonWork> work;
    std::vector<CompareEntryReport> reports;
    fb::Connection check;
};
