#pragma once
// A CardSystem simulator on loopback with the station's signature settings, a client on a
// connection of its own, the station log in a temporary program folder, and (for the mapping
// tests) a demo delivery database on the test server.

#include "core/clock.h"
#include "core/errors.h"
#include "core/shared.h"
#include "cssimserver.h"
#include "support/firebird_test.h"
#include "support/stationfixture.h"
#include "sync/cardsystem.h"
#include "sync/csconnection.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The scheme values of the tests' settings (a site's own values stand in its settings file).
const char* const kSignKey = "3f1c9a7e5b2d4c6a8e0f1b3d5c7a9e2f4b6d8c0a1e3f5b7d9c2a4e6f8b0d1c3e";
const int kSignTrail = 0x5A;
const char* const kSignOrder = "2031";
const char* const kSignAlphabet = "QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm9876543210_-";

// A holder element of the simulator's data with the given extra children.
inline QByteArray holderXml(qint64 id, const QString& children)
{
    return QStringLiteral("<Holder><Holder_ID>%1</Holder_ID><F_Name>Test</F_Name><L_Name>Holder</L_Name>%2</Holder>")
        .arg(id)
        .arg(children)
        .toUtf8();
}

class CardSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSSimServer::Config config;
        shared.stCSSignKey = QLatin1String(kSignKey);
        shared.inCSSignTrail = kSignTrail;
        shared.stCSSignOrder = QLatin1String(kSignOrder);
        shared.stCSSignAlphabet = QLatin1String(kSignAlphabet);
        QString error;
        config.scheme = ReadCSSignScheme(shared, &error);
        ASSERT_TRUE(config.scheme) << error.toStdString();
        sim = std::make_unique<CSSimServer>(config);
        loadHolders({});
        ASSERT_NE(sim->start(), 0);
        shared.stCSServer = QStringLiteral("127.0.0.1");
        shared.inCSPort = sim->port();
        shared.stCSKey = QStringLiteral("TERM-7");
        shared.ProgramDir = logDir.path() + QLatin1Char('/');
        shared.ProgramFile = logDir.filePath(QStringLiteral("Qorvel"));
        shared.setClock(&clock);
    }
    void TearDown() override
    {
        if (sim)
            sim->stop();
    }

    // The demo holders and the given extra ones.
    void loadHolders(const QByteArray& extra)
    {
        QByteArray data = CSSimServer::demoHolders();
        data.replace("</CardSystem>", extra + "</CardSystem>");
        QString error;
        ASSERT_TRUE(sim->loadHolders(data, &error)) << error.toStdString();
    }

    std::unique_ptr<CardSystemClient> client()
    {
        return std::make_unique<CardSystemClient>(shared, &connection);
    }

    QStringList logLines() const { return ReadLines(shared.LogFileName()); }

    QTemporaryDir logDir;
    Shared shared;
    ManualClock clock { QDateTime(QDate(2026, 12, 13), QTime(15, 30)) };
    std::unique_ptr<CSSimServer> sim;
    CSConnection connection;
};

} // namespace
