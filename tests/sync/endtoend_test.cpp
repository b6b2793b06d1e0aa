// A new order on the cash server for a loyalty-card holder the delivery database does not know
// yet: one comparison cycle stores the order with the holder's client, address and contacts from
// the CardSystem simulator, and a second cycle leaves them as they are.

#include "cssimserver.h"
#include "sync/cardsystem.h"
#include "sync/csconnection.h"
#include "syncfixture.h"

namespace {

const char* const kSignKey = "3f1c9a7e5b2d4c6a8e0f1b3d5c7a9e2f4b6d8c0a1e3f5b7d9c2a4e6f8b0d1c3e";

class EndToEndTest : public SyncFixture {
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        shared->stCSSignKey = QLatin1String(kSignKey);
        shared->inCSSignTrail = 0x5A;
        shared->stCSSignOrder = QStringLiteral("2031");
        shared->stCSSignAlphabet = QStringLiteral("QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm9876543210_-");
        CSSimServer::Config config;
        QString error;
        config.scheme = ReadCSSignScheme(*shared, &error);
        ASSERT_TRUE(config.scheme) << error.toStdString();
        cards = std::make_unique<CSSimServer>(config);
        ASSERT_TRUE(cards->loadHolders(CSSimServer::demoHolders(), &error)) << error.toStdString();
        ASSERT_NE(cards->start(), 0);
        shared->stCSServer = QStringLiteral("127.0.0.1");
        shared->inCSPort = cards->port();
        shared->stCSKey = QStringLiteral("TERM-7");
        holders = std::make_unique<CardSystemClient>(*shared, &connection);
        work = std::make_unique<ComparisonWork>(*shared, *cash, *dm, holders.get());
        work->setReport([this](const CompareEntryReport& r) { reports.push_back(r); });
    }
    void TearDown() override
    {
        SyncFixture::TearDown();
        holders.reset();
        if (cards)
            cards->stop();
    }
    QVariant value(const QString& sql)
    {
        const QVariant v = check.selectValue(sql);
        check.commit();
        return v;
    }
    size_t holderRequests() const
    {
        size_t n = 0;
        for (const auto& r : cards->requests())
            if (r.kind == QLatin1String("GetHolderInfo"))
                ++n;
        return n;
    }

    std::unique_ptr<CSSimServer> cards;
    CSConnection connection;
    std::unique_ptr<CardSystemClient> holders;
};

TEST_F(EndToEndTest, ANewOrderOfAnUnknownHolderArrivesWithItsClientAddressAndContacts)
{
    ASSERT_EQ(value(QStringLiteral("select count(*) from DLV_CLIENTS where CLIENT_ID=15")).toInt(), 0);
    vx7sim::NewOrder n;
    n.clientID = 15;
    n.addressID = 151;
    n.orderName = QStringLiteral("WEB-15");
    n.zoneID = 2;
    n.zoneName = QStringLiteral("East");
    const vx7sim::Order o = place(n);

    cycle();
    EXPECT_EQ(reportFor(o).action, CompareEntryReport::Action::Stored) << reportFor(o).error.toStdString();
    EXPECT_TRUE(reportFor(o).appended);
    EXPECT_EQ(column(o, "GUEST_ID").toLongLong(), 15);
    EXPECT_EQ(column(o, "ADDRESS_ID").toLongLong(), 151);
    EXPECT_EQ(value(QStringLiteral("select L_NAME || ' ' || F_NAME from DLV_CLIENTS where CLIENT_ID=15")).toString(),
        QStringLiteral("Orlova Nina"));
    EXPECT_EQ(value(QStringLiteral("select CLIENT_ID from DLV_ADDRESSES where ADDRESS_ID=151")).toLongLong(), 15);
    EXPECT_EQ(value(QStringLiteral("select HOUSE from DLV_ADDRESSES where ADDRESS_ID=151")).toString(), QStringLiteral("21"));
    EXPECT_EQ(value(QStringLiteral("select STREET_ID from DLV_ADDRESSES where ADDRESS_ID=151")).toLongLong(), 5);
    // The street of the address is known to the database after the cycle.
    EXPECT_EQ(value(QStringLiteral("select count(*) from DLV_STREETS where STREET_ID=5")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("select PHONE_NUMBER from DLV_CLIENT_PHONES where CLIENT_ID=15")).toString(),
        QStringLiteral("+7 495 150-10-15"));
    EXPECT_EQ(value(QStringLiteral("select EMAIL from DLV_CLIENT_EMAILS where CLIENT_ID=15")).toString(),
        QStringLiteral("client15@example.com"));
    const size_t asked = holderRequests();
    EXPECT_GE(asked, 1u);

    // Nothing changed on the cash server: the next cycle neither asks for the holder again nor
    // writes the client twice.
    cycle();
    EXPECT_EQ(reportFor(o).action, CompareEntryReport::Action::Unchanged) << reportFor(o).error.toStdString();
    EXPECT_EQ(holderRequests(), asked);
    EXPECT_EQ(value(QStringLiteral("select count(*) from DLV_CLIENT_PHONES where CLIENT_ID=15")).toInt(), 1);
}

} // namespace
