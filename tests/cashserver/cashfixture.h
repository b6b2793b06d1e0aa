#pragma once
// A program directory of its own (the shipped request templates and an empty LogXMLS), the
// simulator on an ephemeral loopback port, and a client talking to it with short time-outs.

#include "cashserver/vx7client.h"
#include "core/shared.h"
#include "simserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class CashFixture : public ::testing::Test {
protected:
    static constexpr int ConnectTimeoutMs = 1'000;
    static constexpr int AnswerTimeoutMs = 3'000;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        shared.ProgramDir =
            vx7sim::LayProgramDir(m_dir.path(), QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
        sim = std::make_unique<vx7sim::Server>(vx7sim::DemoState(now()));
        sim->start();
        shared.VXServerAddress = sim->address();
        client = std::make_unique<VX7Client>(
            shared, std::make_unique<HttpVX7Transport>(ConnectTimeoutMs, AnswerTimeoutMs));
    }

    static QDateTime now() { return QDateTime(QDate(2026, 12, 12), QTime(18, 30)); }
    QString programDir() const { return shared.ProgramDir; }
    QByteArray readFile(const QString& relative) const
    {
        QFile f(shared.ProgramDir + relative);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QString& relative, const QByteArray& bytes) const
    {
        QFile f(shared.ProgramDir + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The parameters of the last request of that name the simulator received.
    vx7sim::Request lastRequest(const QString& name) const
    {
        auto list = sim->received(name);
        return list.empty() ? vx7sim::Request{} : list.back().request;
    }
    vx7sim::Order order(qint32 visit, qint32 ident)
    {
        return sim->withState([&](vx7sim::State& s) {
            vx7sim::Order* o = s.findOrder(visit, ident);
            return o ? *o : vx7sim::Order{};
        });
    }

    QTemporaryDir m_dir;
    Shared shared;
    std::unique_ptr<vx7sim::Server> sim;
    std::unique_ptr<VX7Client> client;
};

// A canned answer for one request.
inline vx7sim::Fault Canned(const char* request, const QByteArray& body)
{
    return vx7sim::Fault::canned(QString::fromLatin1(request), body);
}
