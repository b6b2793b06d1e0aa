// A new order on the cash server for a loyalty-card holder the delivery database does not know
// yet: one comparison cycle stores the order with the holder's client, address and contacts from
// the CardSystem simulator, and a second cycle leaves them as they are.

#include "cssimserver.h"
#include "sync/cardsystem.h"
#include "sync/csconnection.h"
#include "support/stationfixture.h"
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

    // The demo holders and one holder of this test's own per id (with an address id*10+1 on
    // street 5 whose house is `house`).
    void addHolders(std::initializer_list<qint64> ids, const QString& house = QStringLiteral("7"))
    {
        QByteArray data = CSSimServer::demoHolders();
        QByteArray extra;
        for (qint64 id : ids)
            extra += QStringLiteral("<Holder><Holder_ID>%1</Holder_ID><F_Name>Name%1</F_Name><L_Name>Holder%1</L_Name>"
                                    "<Holders_Addresses><Holder_Address><Address><Address_ID>%2</Address_ID>"
                                    "<House>%3</House><Street_ID>5</Street_ID><Street>Lesnaya</Street><City_ID>1</City_ID>"
                                    "<City>Moscow</City><Country_ID>1</Country_ID></Address></Holder_Address>"
                                    "</Holders_Addresses></Holder>")
                         .arg(id)
                         .arg(id * 10 + 1)
                         .arg(house)
                         .toUtf8();
        data.replace("</CardSystem>", extra + "</CardSystem>");
        QString error;
        ASSERT_TRUE(cards->loadHolders(data, &error)) << error.toStdString();
    }
    vx7sim::Order placeFor(qint64 client)
    {
        vx7sim::NewOrder n;
        n.clientID = client;
        n.addressID = client * 10 + 1;
        n.zoneID = 2;
        n.zoneName = QStringLiteral("East");
        return place(n);
    }
    QString lastName(qint64 client)
    {
        return value(QStringLiteral("select L_NAME from DLV_CLIENTS where CLIENT_ID=%1").arg(client)).toString();
    }
    int logCount(const QString& text) const
    {
        int n = 0;
        for (const QString& line : ReadLines(shared->LogFileName()))
            n += line.contains(text) ? 1 : 0;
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

TEST_F(EndToEndTest, ALateAnswerIsNeverStoredUnderTheNextClient)
{
    addHolders({ 921, 922 });
    // The first holder's answer comes after the read time-out.
    cards->setDelay(1500);
    cards->setFault(CSSimServer::Fault::Slow, 1);
    holders->setTimeouts(2000, 300);
    const vx7sim::Order a = placeFor(921);
    const vx7sim::Order b = placeFor(922);
    cycle();
    EXPECT_EQ(reportFor(a).action, CompareEntryReport::Action::Stored) << reportFor(a).error.toStdString();
    EXPECT_EQ(reportFor(b).action, CompareEntryReport::Action::Stored) << reportFor(b).error.toStdString();
    EXPECT_EQ(reportFor(a).client, QStringLiteral("CardSystem unavailable"));
    EXPECT_EQ(reportFor(b).client, QStringLiteral("postponed"));
    EXPECT_EQ(holderRequests(), 1u);
    // The next cycle asks again on a new connection: each client gets its own holder.
    cycle();
    EXPECT_EQ(lastName(921), QStringLiteral("Holder921"));
    EXPECT_EQ(lastName(922), QStringLiteral("Holder922"));
    EXPECT_TRUE(value(QStringLiteral("select FULL_DATA from DLV_CLIENTS where CLIENT_ID=922")).toString().contains(
        QStringLiteral("<Holder_ID>922</Holder_ID>")));
    EXPECT_EQ(value(QStringLiteral("select count(*) from DLV_CLIENTS where CLIENT_ID in (921, 922)")).toInt(), 2);
    EXPECT_GE(cards->connectionCount(), 2);
}

TEST_F(EndToEndTest, AHungCardSystemCostsOneTimeOutPerCycleAndItsOutageIsLoggedOnce)
{
    addHolders({ 931, 932, 933 });
    cards->setFault(CSSimServer::Fault::Silent);
    holders->setTimeouts(2000, 300);
    const vx7sim::Order orders[] = { placeFor(931), placeFor(932), placeFor(933) };
    cycle();
    for (const auto& o : orders)
        EXPECT_EQ(reportFor(o).action, CompareEntryReport::Action::Stored) << reportFor(o).error.toStdString();
    EXPECT_EQ(holderRequests(), 1u);
    cycle();
    EXPECT_EQ(holderRequests(), 2u);
    EXPECT_EQ(logCount(QStringLiteral("the CardSystem is unavailable")), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from DLV_CLIENTS where CLIENT_ID between 931 and 933")).toInt(), 0);
    // It answers again: every client arrives, and the end of the outage is logged once.
    cards->setFault(CSSimServer::Fault::None);
    cycle();
    cycle();
    for (qint64 client : { 931, 932, 933 })
        EXPECT_EQ(lastName(client), QStringLiteral("Holder%1").arg(client));
    EXPECT_EQ(logCount(QStringLiteral("the CardSystem answers again")), 1);
    EXPECT_EQ(logCount(QStringLiteral("the CardSystem is unavailable")), 1);
}

TEST_F(EndToEndTest, AClientIsFetchedAgainUntilItIsStoredWholeInOneCommit)
{
    addHolders({ 941 }, QStringLiteral("12к3с1"));
    const vx7sim::Order o = placeFor(941);
    // A dispatcher's station holds the address row the holder brings.
    check.execute(QStringLiteral("insert into DLV_ADDRESSES (ADDRESS_ID, CLIENT_ID) values (9411, 0)"));
    cycle();
    EXPECT_EQ(reportFor(o).action, CompareEntryReport::Action::Stored);
    EXPECT_TRUE(reportFor(o).client.startsWith(QStringLiteral("not whole"))) << reportFor(o).client.toStdString();
    check.rollback();
    // Nothing of the client was kept: no row, no FULL_DATA without its addresses.
    EXPECT_EQ(value(QStringLiteral("select count(*) from DLV_CLIENTS where CLIENT_ID=941")).toInt(), 0);
    EXPECT_EQ(logCount(QStringLiteral("client 941 could not be stored whole")), 1);
    // The order is unchanged on the cash server; the client is fetched again all the same.
    cycle();
    EXPECT_EQ(lastName(941), QStringLiteral("Holder941"));
    EXPECT_EQ(value(QStringLiteral("select CLIENT_ID from DLV_ADDRESSES where ADDRESS_ID=9411")).toLongLong(), 941);
    // The house longer than its column is stored cut, and said so once.
    EXPECT_EQ(value(QStringLiteral("select HOUSE from DLV_ADDRESSES where ADDRESS_ID=9411")).toString(), QStringLiteral("12к3с"));
    EXPECT_EQ(logCount(QStringLiteral("HOUSE: cut to 5 characters")), 1);
}

TEST_F(EndToEndTest, AClientMissingAfterARestartIsFetchedAgain)
{
    addHolders({ 951 });
    const quint16 port = cards->port();
    cards->stop();
    const vx7sim::Order o = placeFor(951);
    cycle();
    EXPECT_EQ(reportFor(o).action, CompareEntryReport::Action::Stored);
    EXPECT_EQ(reportFor(o).client, QStringLiteral("CardSystem unavailable"));
    // A new thread (no memory of the first) with the CardSystem back.
    ASSERT_EQ(cards->start(port), port);
    addHolders({ 951 });
    work = std::make_unique<ComparisonWork>(*shared, *cash, *dm, holders.get());
    work->setReport([this](const CompareEntryReport& r) { reports.push_back(r); });
    cycle();
    EXPECT_EQ(reportFor(o).client, QStringLiteral("stored"));
    EXPECT_EQ(lastName(951), QStringLiteral("Holder951"));
    // Stored whole: not asked again.
    const size_t asked = holderRequests();
    cycle();
    EXPECT_EQ(holderRequests(), asked);
}

} // namespace
