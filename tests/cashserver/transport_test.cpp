// The request mechanism: answer buffer, placeholders and values, the answer check, the logs,
// the transports (HTTP against the simulator, a site library), time-outs and the lock.

#include "cashfixture.h"

#include "cashserver/vx7text.h"
#include "core/errors.h"

#include <QElapsedTimer>
#include <QStringEncoder>

#include <thread>

using namespace vx7;

TEST(AnswerBuffer, GrowsInStepsOf256KiBOrByAQuarter)
{
    struct Case {
        qsizetype current, wanted, expected;
    };
    const Case cases[] = {
        {0, 1, 262'144},
        {0, 262'144, 262'144},
        {262'144, 100, 262'144},            // fits: unchanged
        {262'144, 262'145, 524'288},        // rounded request wins over the quarter
        {1'048'576, 1'048'577, 1'310'720},  // both give 5 steps
        {2'097'152, 2'097'153, 2'621'440},  // the quarter (10 steps) beats the request (9)
        {4'194'304, 9'000'000, 9'175'040},  // a large jump takes the rounded request
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSEAMemoryStream::grownCapacity(c.current, c.wanted), c.expected)
            << c.current << " " << c.wanted;

    TSEAMemoryStream s;
    QByteArray chunk(100'000, 'x');
    for (int i = 0; i < 30; ++i)
        s.write(chunk.constData(), chunk.size());
    EXPECT_EQ(s.size(), 3'000'000);
    EXPECT_EQ(s.capacity() % TSEAMemoryStream::GrowthStep, 0);
    EXPECT_GE(s.capacity(), s.size());
    s.setPosition(0);
    QByteArray back(3'000'000, '\0');
    EXPECT_EQ(s.read(back.data(), back.size()), 3'000'000);
    EXPECT_EQ(back, s.bytes());
}

TEST(Placeholders, CaseIgnoredEveryOccurrenceAndValuesNeverSearchedAgain)
{
    QByteArray templ = "<Q a=\"@visit\" b=\"@VISIT\" c=\"@Visit\" w=\"@WaiterID\" p=\"@password\"/>";
    QByteArray out = FillTemplate(templ, {Int("@visit", 12), Utf8Text("@password", "@WaiterID"),
                                          Int("@WaiterID", 1001)});
    EXPECT_EQ(out, "<Q a=\"12\" b=\"12\" c=\"12\" w=\"1001\" p=\"@WaiterID\"/>");

    // The order given is the order applied: a shorter name that is the start of a longer one
    // takes the longer one's place when it comes first.
    EXPECT_EQ(FillTemplate("@printImmediately", {Bool("@print", true)}), "TrueImmediately");
    EXPECT_EQ(FillTemplate("@printImmediately @print",
                           {Bool("@printImmediately", false), Bool("@print", true)}),
              "False True");
}

TEST(Placeholders, ValueConversions)
{
    EXPECT_EQ(Int("@x", -42).value, "-42");
    EXPECT_EQ(Int("@x", 12345678901234LL).value, "12345678901234");
    EXPECT_EQ(Bool("@x", true).value, "True");
    EXPECT_EQ(Bool("@x", false).value, "False");
    EXPECT_EQ(DateTime("@x", QDateTime(QDate(2006, 3, 5), QTime(4, 7, 9, 999))).value,
              "2006-03-05T04:07:09");
    EXPECT_EQ(DateTime("@x", dt::zeroDate()).value, "1899-12-30T00:00:00");
    EXPECT_EQ(Utf8Text("@x", QString::fromUtf8("Щи \"да\" <каша> & 'хлеб'")).value,
              QString::fromUtf8("Щи &quot;да&quot; &lt;каша&gt; &amp; &apos;хлеб&apos;").toUtf8());
    CodePage cp;
    EXPECT_EQ(Text("@x", QString::fromUtf8("Щи"), cp).value, QByteArray("\xD9\xE8"));
    EXPECT_EQ(Fragment("@x", "<a b=\"1\"/>").value, "<a b=\"1\"/>");
}

TEST(Readers, DateTimeAndNumberConventions)
{
    EXPECT_EQ(ParseDateTime("2026-12-12T18:30:05"), QDateTime(QDate(2026, 12, 12), QTime(18, 30, 5)));
    EXPECT_EQ(ParseDateTime("2026-1-2T3:4:5"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    for (const char* bad : {"", "2026-12-12", "2026/12/12T18:30:05", "2026-13-01T00:00:00", "x"})
        EXPECT_TRUE(dt::isZero(ParseDateTime(bad))) << bad;
    pugi::xml_document doc;
    doc.load_string("<a i=\"-7\" big=\"99999999999\" d1=\"12.5\" d2=\"12,5\" bad=\"x1\" id=\"123456789012\"/>");
    pugi::xml_node a = doc.child("a");
    EXPECT_EQ(AttrInt(a, "i"), -7);
    EXPECT_EQ(AttrInt(a, "big"), 0);
    EXPECT_EQ(AttrInt(a, "bad"), 0);
    EXPECT_EQ(AttrInt(a, "missing"), 0);
    EXPECT_DOUBLE_EQ(AttrDecimal(a, "d1"), 12.5);
    EXPECT_DOUBLE_EQ(AttrDecimal(a, "d2"), 12.5);
    EXPECT_EQ(AttrInt64(a, "id"), 123456789012LL);
    EXPECT_EQ(AttrInt64(a, "bad"), 0);
}

TEST(AnswerCheck, ResultElementAndErrorText)
{
    CodePage cp;
    struct Case {
        const char* name;
        QByteArray answer;
        bool utf8;
        QString expected;
    };
    QStringEncoder enc("windows-1251");
    const QString cyr = QString::fromUtf8("Заказ закрыт");
    const Case cases[] = {
        {"empty answer", "", false, "Can not connect to ZA7Dere!"},
        {"no result element", "<Other/>", false, "Can not connect to ZA7Dere!"},
        {"result below document level", "<A><VX7QueryResult ErrorText=\"x\"/></A>", false,
         "Can not connect to ZA7Dere!"},
        {"empty ErrorText", "<VX7QueryResult ErrorText=\"\"/>", false, ""},
        {"no ErrorText", "<VX7QueryResult/>", false, ""},
        {"ErrorText", "<VX7QueryResult ErrorText=\"Order is locked\"/>", false, "Order is locked"},
        {"UTF-8 Cyrillic", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VX7QueryResult ErrorText=\"" +
                               cyr.toUtf8() + "\"/>", true, cyr},
        {"code page Cyrillic", "<VX7QueryResult ErrorText=\"" + QByteArray(enc.encode(cyr)) + "\"/>",
         false, cyr},
    };
    for (const Case& c : cases) {
        TSEAMemoryStream s;
        s.write(c.answer.constData(), c.answer.size());
        EXPECT_EQ(VX7Client::CheckVX7Answer(s, c.utf8, cp), c.expected) << c.name;
    }
    TSEAMemoryStream broken;
    broken.write("<VX7QueryResult ErrorText=\"\"><Order", 35);
    try {
        VX7Client::CheckVX7Answer(broken, false, cp);
        FAIL() << "a broken answer passed the check";
    } catch (const StationError& e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("XML parse error"))) << e.message().toStdString();
    }
}

using Transport = CashFixture;

TEST_F(Transport, RequestAndAnswerAreLoggedWithCrLf)
{
    auto o = client->GetOrder(100, 1001);
    ASSERT_FALSE(o->failed);
    QByteArray sent = readFile(QStringLiteral("LogXMLS/Set_GetOrder.xml"));
    EXPECT_TRUE(sent.contains("VisitNo=\"100\"\r\n")) << sent.constData();
    EXPECT_TRUE(sent.contains("VXIdent=\"1001\"/>\r\n"));
    EXPECT_FALSE(sent.contains('@'));
    EXPECT_EQ(sent.count('\n'), sent.count("\r\n"));
    // The request the server got is the logged one, line ends aside.
    QByteArray got = lastRequest(QStringLiteral("GetOrder")).body;
    EXPECT_EQ(QByteArray(sent).replace("\r\n", "\n"), got + (got.endsWith('\n') ? "" : "\n"));
    QByteArray answer = readFile(QStringLiteral("LogXMLS/Get_GetOrder.Xml"));
    EXPECT_EQ(QByteArray(answer).replace("\r\n", "\n"), QByteArray(o->answerText).replace("\r\n", "\n") + (o->answerText.endsWith('\n') ? "" : "\n"));
    EXPECT_TRUE(answer.contains("orderIdent=\"1001\""));

    // The next request of the same name replaces both files, also when it is shorter.
    EXPECT_THROW(client->GetOrder(7, 8), StationError);
    QByteArray shortAnswer = readFile(QStringLiteral("LogXMLS/Get_GetOrder.Xml"));
    EXPECT_LT(shortAnswer.size(), answer.size());
    EXPECT_TRUE(shortAnswer.endsWith("\r\n"));
    EXPECT_EQ(shortAnswer.count("<VX7QueryResult"), 1);
    EXPECT_TRUE(shortAnswer.contains("ErrorText=\"Order 7/8 not found\""));
    EXPECT_FALSE(shortAnswer.contains("orderIdent"));
    EXPECT_TRUE(readFile(QStringLiteral("LogXMLS/Set_GetOrder.xml")).contains("VisitNo=\"7\""));
}

TEST_F(Transport, MissingLogFolderFailsBeforeAnythingIsSent)
{
    QDir(programDir() + QStringLiteral("LogXMLS")).removeRecursively();
    EXPECT_THROW(client->GetOrder(100, 1001), StationError);
    EXPECT_TRUE(sim->received().empty());
}

TEST_F(Transport, MissingTemplateSendsAnEmptyRequestAndTheAnswerDecides)
{
    QFile::remove(programDir() + QStringLiteral("VX7Query/QServPrint.xml"));
    try {
        client->QServPrint(100, 1001);
        FAIL() << "an empty request was accepted";
    } catch (const StationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Bad request"));
    }
    ASSERT_EQ(sim->received().size(), 1u);
    EXPECT_TRUE(sim->received()[0].request.body.isEmpty());
}

TEST_F(Transport, ServerFailuresBecomeTheRequestError)
{
    struct Case {
        vx7sim::Fault fault;
        QString expected;
    };
    vx7sim::Fault error = vx7sim::Fault::error(QString::fromUtf8("Касса закрыта"));
    vx7sim::Fault empty = vx7sim::Fault::make(vx7sim::Fault::Empty);
    vx7sim::Fault deeper = Canned("QCancelOrder", "<?xml version=\"1.0\" encoding=\"utf-8\"?><Answer><VX7QueryResult ErrorText=\"\"/></Answer>");
    const Case cases[] = {
        {error, QString::fromUtf8("Касса закрыта")},
        {empty, QStringLiteral("Can not connect to ZA7Dere!")},
        {deeper, QStringLiteral("Can not connect to ZA7Dere!")},
    };
    for (const Case& c : cases) {
        sim->setFault(c.fault);
        try {
            client->QCancelOrder(100, 1001);
            ADD_FAILURE() << "no error for " << c.expected.toStdString();
        } catch (const StationError& e) {
            EXPECT_EQ(e.message(), c.expected);
        }
    }
    sim->setFault(vx7sim::Fault::make(vx7sim::Fault::BrokenXml));
    try {
        client->QCancelOrder(100, 1001);
        ADD_FAILURE() << "broken XML accepted";
    } catch (const StationError& e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("XML parse error")));
    }
    sim->clearFaults();
    EXPECT_TRUE(client->QCancelOrder(100, 1001));
}

TEST_F(Transport, RefusedConnectionIsTheConnectionError)
{
    sim->refuseConnections(true);
    try {
        client->QServPrint(100, 1001);
        FAIL() << "no error";
    } catch (const StationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Can not connect to ZA7Dere!"));
    }
    EXPECT_TRUE(readFile(QStringLiteral("LogXMLS/Get_QServPrint.Xml")).isEmpty());
    sim->refuseConnections(false);
    EXPECT_TRUE(client->QServPrint(100, 1001));
}

TEST_F(Transport, ServerThatNeverAnswersEndsWithTheConnectionErrorWithinTheTimeOut)
{
    sim->setFault(vx7sim::Fault::make(vx7sim::Fault::Hang, QStringLiteral("GetOrder")));
    QElapsedTimer timer;
    timer.start();
    try {
        client->GetOrder(100, 1001);
        FAIL() << "no error";
    } catch (const StationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Can not connect to ZA7Dere!"));
    }
    qint64 elapsed = timer.elapsed();
    EXPECT_GE(elapsed, AnswerTimeoutMs - 100);
    EXPECT_LT(elapsed, AnswerTimeoutMs + 5'000);
    sim->clearFaults();
    // A slow answer inside the time-out is a normal answer.
    sim->setFault(vx7sim::Fault::slow(300, QStringLiteral("GetOrder")));
    EXPECT_FALSE(client->GetOrder(100, 1001)->failed);
}

TEST_F(Transport, MarkedRequestsAreServedOneAfterTheOther)
{
    sim->setFault(vx7sim::Fault::slow(400));
    auto twoAtOnce = [this](auto request) {
        sim->resetConcurrency();
        std::thread a([&] { request(); });
        std::thread b([&] { request(); });
        a.join();
        b.join();
        return sim->maxConcurrent();
    };
    EXPECT_EQ(twoAtOnce([this] { client->GetOrder(100, 1001); }), 1);
    auto getOrders = sim->received(QStringLiteral("GetOrder"));
    ASSERT_EQ(getOrders.size(), 2u);
    EXPECT_GE(getOrders[1].startMs, getOrders[0].endMs);
    // The same server answers an unmarked request for both threads at once.
    EXPECT_EQ(twoAtOnce([this] { client->QServPrint(100, 1001); }), 2);
}

TEST_F(Transport, LockIsHeldUntilTheReaderHasFinished)
{
    auto freeForAnotherThread = [this] {
        bool free = false;
        std::thread other([&] {
            free = shared.CashServerLock.try_lock();
            if (free)
                shared.CashServerLock.unlock();
        });
        other.join();
        return free;
    };
    VX7Answer answer = client->SendVX7Query(QStringLiteral("GetOrder"),
                                            {Int("@VisitNo", 100), Int("@VXIdent", 1001)}, {}, true);
    EXPECT_TRUE(answer.holdsLock());
    EXPECT_FALSE(freeForAnotherThread());
    answer = client->SendVX7Query(QStringLiteral("QServPrint"), {Int("@visit", 100), Int("@ident", 1001)}, {}, false);
    EXPECT_FALSE(answer.holdsLock());
    EXPECT_TRUE(freeForAnotherThread());
}

TEST_F(Transport, SiteLibraryNamedInTheSettingsIsUsedInsteadOfHttp)
{
    shared.stVXLibrary = QStringLiteral(VX7SITELIB);
    VX7Client site(shared);
    VX7Answer a = site.SendVX7Query(QStringLiteral("QServPrint"), {Int("@visit", 1), Int("@ident", 2)}, {}, false);
    pugi::xml_node echo = a.document().child("VX7QueryResult").child("Echo");
    ASSERT_TRUE(echo);
    EXPECT_EQ(QString::fromUtf8(echo.attribute("address").value()), sim->address());
    EXPECT_EQ(echo.attribute("length").as_int(), readFile(QStringLiteral("LogXMLS/Set_QServPrint.xml")).replace("\r\n", "\n").size());
    EXPECT_EQ(echo.attribute("errorSize").as_int(), 1025);
    EXPECT_EQ(echo.attribute("errorZero").as_int(), 1);
    EXPECT_TRUE(sim->received().empty());

    shared.stVXLibrary = QStringLiteral("no-such-library.so");
    VX7Client missing(shared);
    EXPECT_THROW(missing.QServPrint(1, 2), StationError);
}
