// The request mechanism: answer buffer, placeholders and values, the answer check, the logs,
// the transports (HTTP against the simulator, a site library), time-outs and the lock.

#include "cashfixture.h"

#include "cashserver/vx7text.h"
#include "core/errors.h"

#include <QElapsedTimer>
#include <QStringEncoder>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using namespace vx7;

// Each case checks grownCapacity against the larger of two candidates, both counted in whole
// GrowthStep units of 262,144 bytes: the wanted size rounded up, and the current capacity plus a
// quarter. For 2,097,152 wanting one byte more, the rounded request is 9 steps (2,359,296) and the
// quarter gives 2,621,440 (10 steps), so the quarter is taken. For 4,194,304 wanting 9,000,000,
// the request rounds up to 35 steps (9,175,040) and beats the quarter's 5,242,880.
TEST(AnswerBuffer, GrowsInStepsOf256KiBOrByAQuarter)
{
    struct Case {
        qsizetype current, wanted, expected;
    };
    // A capacity that already holds the wanted size comes back unchanged, and a zero capacity goes
    // straight to one step.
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

    // Thirty writes of 100,000 bytes take the stream through several growths. The capacity must
    // stay a whole number of steps and at least the size, and reading back from position 0 must
    // return every byte, equal to bytes().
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
    // Every spelling of @visit is replaced, so names match without regard to case. The @password
    // value is the text "@WaiterID" and it stays as written even though @WaiterID is applied
    // afterwards, so an inserted value is never searched for later names.
    QByteArray templ = "<Q a=\"@visit\" b=\"@VISIT\" c=\"@Visit\" w=\"@WaiterID\" p=\"@password\"/>";
    QByteArray out = FillTemplate(templ, {Int("@visit", 12), Utf8Text("@password", "@WaiterID"),
                                          Int("@WaiterID", 1001)});
    EXPECT_EQ(out, "<Q a=\"12\" b=\"12\" c=\"12\" w=\"1001\" p=\"@WaiterID\"/>");

    // The order given is the order applied: a shorter name that is the start of a longer one
    // takes the longer one's place when it comes first.
    EXPECT_EQ(FillTemplate("@printImmediately", {Bool("@print", true)}), "TrueImmediately");
    // With the longer name given first, "@printImmediately" is filled before "@print" can claim
    // its start, which gives "False True".
    EXPECT_EQ(FillTemplate("@printImmediately @print",
                           {Bool("@printImmediately", false), Bool("@print", true)}),
              "False True");
}

TEST(Placeholders, ValueConversions)
{
    // Int gives plain decimal text, negative and 64-bit values included.
    EXPECT_EQ(Int("@x", -42).value, "-42");
    EXPECT_EQ(Int("@x", 12345678901234LL).value, "12345678901234");
    // Bool gives "True" or "False", each with a capital first letter.
    EXPECT_EQ(Bool("@x", true).value, "True");
    EXPECT_EQ(Bool("@x", false).value, "False");
    // DateTime writes the ISO form to whole seconds: the 999 milliseconds are dropped, not rounded
    // up.
    EXPECT_EQ(DateTime("@x", QDateTime(QDate(2006, 3, 5), QTime(4, 7, 9, 999))).value,
              "2006-03-05T04:07:09");
    // The zero date comes out as midnight of 1899-12-30, not as an empty value.
    EXPECT_EQ(DateTime("@x", dt::zeroDate()).value, "1899-12-30T00:00:00");
    // Utf8Text keeps Cyrillic as UTF-8 and escapes all five XML special characters, quote and
    // apostrophe included, so the value can sit inside an attribute.
    EXPECT_EQ(Utf8Text("@x", QString::fromUtf8("Щи \"да\" <каша> & 'хлеб'")).value,
              QString::fromUtf8("Щи &quot;да&quot; &lt;каша&gt; &amp; &apos;хлеб&apos;").toUtf8());
    // Text converts through the CodePage, giving one byte per letter here rather than UTF-8.
    // Fragment goes in unchanged, for inserting ready markup.
    CodePage cp;
    EXPECT_EQ(Text("@x", QString::fromUtf8("Щи"), cp).value, QByteArray("\xD9\xE8"));
    EXPECT_EQ(Fragment("@x", "<a b=\"1\"/>").value, "<a b=\"1\"/>");
}

TEST(Readers, DateTimeAndNumberConventions)
{
    // Fields without leading zeros are accepted as well.
    EXPECT_EQ(ParseDateTime("2026-12-12T18:30:05"), QDateTime(QDate(2026, 12, 12), QTime(18, 30, 5)));
    EXPECT_EQ(ParseDateTime("2026-1-2T3:4:5"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    // Empty text, a date without a time, other separators, month 13 and garbage all give the zero
    // date rather than an error.
    for (const char* bad : {"", "2026-12-12", "2026/12/12T18:30:05", "2026-13-01T00:00:00", "x"})
        EXPECT_TRUE(dt::isZero(ParseDateTime(bad))) << bad;
    pugi::xml_document doc;
    doc.load_string("<a i=\"-7\" big=\"99999999999\" d1=\"12.5\" d2=\"12,5\" bad=\"x1\" id=\"123456789012\"/>");
    pugi::xml_node a = doc.child("a");
    // AttrInt gives 0 for a value beyond the 32-bit range, for non-numeric text and for a missing
    // attribute, so a 0 cannot be told apart from a real zero.
    EXPECT_EQ(AttrInt(a, "i"), -7);
    EXPECT_EQ(AttrInt(a, "big"), 0);
    EXPECT_EQ(AttrInt(a, "bad"), 0);
    EXPECT_EQ(AttrInt(a, "missing"), 0);
    // AttrDecimal takes a comma as well as a dot as the decimal separator.
    EXPECT_DOUBLE_EQ(AttrDecimal(a, "d1"), 12.5);
    EXPECT_DOUBLE_EQ(AttrDecimal(a, "d2"), 12.5);
    // AttrInt64 reads the 12-digit identifier and still gives 0 for non-numeric text.
    EXPECT_EQ(AttrInt64(a, "id"), 123456789012LL);
    EXPECT_EQ(AttrInt64(a, "bad"), 0);
}

// Only a VX7QueryResult that is the document element counts. An empty answer, a missing result or
// a nested result gives the connection error text. A result with an empty or absent ErrorText
// gives an empty string, which means success.
TEST(AnswerCheck, ResultElementAndErrorText)
{
    CodePage cp;
    struct Case {
        const char* name;
        QByteArray answer;
        bool utf8;
        QString expected;
    };
    // The code-page case is encoded as windows-1251, so with the utf8 flag false the check must
    // decode through the CodePage. The UTF-8 case carries an XML declaration and sets the flag.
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
    // The 35 bytes end inside an unclosed Order element. CheckVX7Answer then throws StationError
    // with the parser's message instead of returning error text.
    TSEAMemoryStream broken;
    broken.write("<VX7QueryResult ErrorText=\"\"><Order", 35);
    try {
        VX7Client::CheckVX7Answer(broken, false, cp);
        FAIL() << "a broken answer passed the check";
    } catch (const StationError& e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("XML parse error"))) << e.message().toStdString();
    }
}

// A fault is a kind with an optional ":request"; without one, the fault applies to every request.
// Kind names ignore case ("ERROR"), "slow" maps to Trickle and "error" to HttpError. An unknown
// kind gives no fault at all rather than None.
TEST(SimulatorFaults, CommandLineKindsForEveryRequestOrOne)
{
    struct Case {
        const char* text;
        bool known;
        vx7sim::Fault::Kind kind;
        const char* request;
    };
    const Case cases[] = {
        {"hang:QSetStatus", true, vx7sim::Fault::Hang, "QSetStatus"},
        {"slow", true, vx7sim::Fault::Trickle, ""},
        {"refuse:GetOrder", true, vx7sim::Fault::Refuse, "GetOrder"},
        {"ERROR", true, vx7sim::Fault::HttpError, ""},
        {"cut:DeliveryGetOrderList", true, vx7sim::Fault::Cut, "DeliveryGetOrderList"},
        {"explode", false, vx7sim::Fault::None, ""},
    };
    for (const Case& c : cases) {
        const std::optional<vx7sim::Fault> f = vx7sim::Server::ParseFault(QString::fromLatin1(c.text));
        ASSERT_EQ(f.has_value(), c.known) << c.text;
        if (!f)
            continue;
        EXPECT_EQ(f->kind, c.kind) << c.text;
        EXPECT_EQ(f->request, QString::fromLatin1(c.request)) << c.text;
    }
}

using Transport = CashFixture;

// Each request leaves two files under LogXMLS named after it: Set_<name>.xml holds the filled
// request and Get_<name>.Xml holds the answer (the two extensions differ in case). Every line end
// in both is CR LF, and no placeholder is left in the request.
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
    // The simulator's copy of the body may lack a final newline, so one is added before comparing
    // it with the LF-normalised log.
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

TEST_F(Transport, LogsNeverFailARequest)
{
    // A missing folder is created.
    QDir(programDir() + QStringLiteral("LogXMLS")).removeRecursively();
    EXPECT_FALSE(client->GetOrder(100, 1001)->failed);
    EXPECT_TRUE(readFile(QStringLiteral("LogXMLS/Get_GetOrder.Xml")).contains("orderIdent=\"1001\""));
    // A log file that cannot be written (a folder in its place) is skipped with one log line.
    ASSERT_TRUE(QDir(programDir()).mkpath(QStringLiteral("LogXMLS/Set_QServPrint.xml")));
    ASSERT_TRUE(QDir(programDir()).mkpath(QStringLiteral("LogXMLS/Get_QServPrint.Xml")));
    // The station log read below is found through LogFileName(), after ProgramFile is pointed into
    // the program folder.
    shared.ProgramFile = programDir() + QStringLiteral("station");
    EXPECT_TRUE(client->QServPrint(100, 1001));
    EXPECT_EQ(sim->received(QStringLiteral("QServPrint")).size(), 1u);
    QFile log(shared.LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << shared.LogFileName().toStdString();
    const QByteArray lines = log.readAll();
    EXPECT_EQ(lines.count("Set_QServPrint.xml"), 1) << lines.constData();
    EXPECT_EQ(lines.count("Get_QServPrint.Xml"), 1) << lines.constData();
}

TEST_F(Transport, MissingTemplateSendsAnEmptyRequestAndTheAnswerDecides)
{
    // With the template file deleted, the client still sends a request with an empty body. The
    // failure then comes from the simulator's answer, "Bad request", not from the client.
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
    // The three failing answers are an error fault whose text becomes the message, an empty
    // answer, and a canned answer whose VX7QueryResult sits below the document element, which
    // counts as no result even though its ErrorText is empty.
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
    // Malformed XML gives the parse error, not the connection error.
    sim->setFault(vx7sim::Fault::make(vx7sim::Fault::BrokenXml));
    try {
        client->QCancelOrder(100, 1001);
        ADD_FAILURE() << "broken XML accepted";
    } catch (const StationError& e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("XML parse error")));
    }
    sim->clearFaults();
    // Once the faults are cleared and the order is copied into the simulator's editing map, the
    // same cancel succeeds.
    sim->withState([](vx7sim::State& s) { s.editing[{100, 1001}] = *s.findOrder(100, 1001); });
    EXPECT_TRUE(client->QCancelOrder(100, 1001));
}

TEST_F(Transport, HttpErrorsCarryTheServersOwnText)
{
    struct Case {
        vx7sim::Fault fault;
        QString expected;
    };
    // An HTTP error that carries text shows that text. One without text, a refused connection and
    // a cut answer all become the connection error message.
    vx7sim::Fault withText = vx7sim::Fault::make(vx7sim::Fault::HttpError);
    withText.text = QString::fromUtf8("Смена не открыта");
    vx7sim::Fault withoutText = vx7sim::Fault::make(vx7sim::Fault::HttpError);
    const Case cases[] = {
        {withText, QString::fromUtf8("Смена не открыта")},
        {withoutText, QStringLiteral("Can not connect to ZA7Dere!")},   // a 500 without a message
        {vx7sim::Fault::make(vx7sim::Fault::Refuse), QStringLiteral("Can not connect to ZA7Dere!")},
        {vx7sim::Fault::make(vx7sim::Fault::Cut), QStringLiteral("Can not connect to ZA7Dere!")},
    };
    for (const Case& c : cases) {
        sim->setFault(c.fault);
        try {
            client->GetOrder(100, 1001);
            ADD_FAILURE() << "no error for " << c.expected.toStdString();
        } catch (const StationError& e) {
            EXPECT_EQ(e.message(), c.expected);
        }
    }
    // A trickled answer inside the time-out is a normal answer.
    vx7sim::Fault trickle = vx7sim::Fault::make(vx7sim::Fault::Trickle, QStringLiteral("GetOrder"));
    // A 500 ms trickle stays inside the answer time-out.
    trickle.delayMs = 500;
    sim->setFault(trickle);
    EXPECT_EQ(client->GetOrder(100, 1001)->orderIdent, 1001);
}

TEST_F(Transport, AnswerLargerThanTheCapEndsWithAClearError)
{
    // The order identifier alone is MaxAnswerBytes long, so the answer passes the cap by the
    // wrapper bytes. The local copy is cleared once the simulator has it, to free the memory.
    QByteArray huge = "<VX7QueryResult ErrorText=\"\"><Order orderIdent=\"";
    huge += QByteArray(TSEAMemoryStream::MaxAnswerBytes, '1');
    huge += "\"/></VX7QueryResult>";
    sim->setFault(Canned("GetOrder", huge));
    huge.clear();
    // A 60,000 ms answer time-out lets the oversized transfer end on the size cap rather than on
    // time, so the size error text is what comes back.
    VX7Client patient(shared, std::make_unique<HttpVX7Transport>(ConnectTimeoutMs, 60'000));
    try {
        patient.GetOrder(100, 1001);
        FAIL() << "no error";
    } catch (const StationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The cash server's answer is larger than 64 MiB"));
    }
    // Once the fault is cleared, the fixture's own client still gets the order.
    sim->clearFaults();
    EXPECT_EQ(client->GetOrder(100, 1001)->orderIdent, 1001);
    // A limited stream takes writes up to the limit exactly. The first byte past it writes
    // nothing, returns 0 and sets limitExceeded.
    TSEAMemoryStream limited;
    limited.setLimit(10);
    EXPECT_EQ(limited.write("0123456789", 10), 10);
    EXPECT_FALSE(limited.limitExceeded());
    EXPECT_EQ(limited.write("x", 1), 0);
    EXPECT_TRUE(limited.limitExceeded());
}

TEST_F(Transport, TimeOutsComeFromTheSettings)
{
    // The settings are in seconds and the transport holds milliseconds: 1 becomes 1000 and 2
    // becomes 2000.
    shared.inVXConnectTimeout = 1;
    shared.inVXAnswerTimeout = 2;
    VX7Client configured(shared);
    auto* http = dynamic_cast<HttpVX7Transport*>(configured.transport());
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(http->connectTimeoutMs(), 1000);
    EXPECT_EQ(http->answerTimeoutMs(), 2000);
    // A hung QServPrint fails after about the 2-second answer time-out. The window allows 100 ms
    // early and some scheduling slack late.
    sim->setFault(vx7sim::Fault::make(vx7sim::Fault::Hang, QStringLiteral("QServPrint")));
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(configured.QServPrint(100, 1001), StationError);
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_LT(timer.elapsed(), 4500);
}

TEST_F(Transport, CancelCutsARequestInProgressShort)
{
    sim->setFault(vx7sim::Fault::make(vx7sim::Fault::Hang, QStringLiteral("GetOrder")));
    // The 20-second answer time-out is far above the 2-second bound checked below, so only cancel
    // can end the hung request in time.
    auto transport = std::make_unique<HttpVX7Transport>(1000, 20'000);
    HttpVX7Transport* http = transport.get();
    VX7Client cancellable(shared, std::move(transport));
    QElapsedTimer timer;
    timer.start();
    // cancel() comes from another thread after 300 ms, while GetOrder is blocked, and the cut
    // request reports the connection error.
    std::thread stopper([http] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        http->cancel();
    });
    try {
        cancellable.GetOrder(100, 1001);
        ADD_FAILURE() << "no error";
    } catch (const StationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Can not connect to ZA7Dere!"));
    }
    stopper.join();
    EXPECT_LT(timer.elapsed(), 2000);
    // Later requests fail at once, without reaching the server.
    sim->clearFaults();
    sim->clearReceived();
    EXPECT_THROW(cancellable.QServPrint(100, 1001), StationError);
    EXPECT_TRUE(sim->received().empty());
    // Another transport is not affected.
    EXPECT_TRUE(client->QServPrint(100, 1001));
}

TEST_F(Transport, HolderThatIsNotWellFormedXmlIsLeftOut)
{
    shared.ProgramFile = programDir() + QStringLiteral("station");
    struct Case {
        QStringList lines;
        bool sent;   // the holder reached the simulator inside its element
    };
    // Only a complete, well-formed holder element goes into @HolderXML. An unclosed element, a
    // closing tag first or plain text is left out, yet the invoice is still sent, and each
    // omission writes one "@HolderXML left out" line (three here).
    const Case cases[] = {
        {{QStringLiteral("<Holder><Holder_ID>77</Holder_ID></Holder>")}, true},
        {{QStringLiteral("<Holder><Holder_ID>77</Holder_ID>")}, false},
        {{QStringLiteral("</Holder><Holder><Holder_ID>77</Holder_ID>")}, false},
        {{QStringLiteral("plain text 77")}, false},
    };
    for (const Case& c : cases) {
        QStringList lines = c.lines;
        ASSERT_TRUE(client->QPrintInvoice({}, 100, 1001, QDateTime(), true, false, lines));
        // The holder is read back from the simulator's order state, so it shows what actually
        // arrived.
        const QByteArray holder = order(100, 1001).holder;   // the request reached the simulator
        EXPECT_EQ(holder.contains("77"), c.sent) << holder.constData();
    }
    QFile log(shared.LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("@HolderXML left out"), 3);
    // The order confirmation checks its holder the same way.
    sim->withState([](vx7sim::State& s) { s.editing[{100, 1001}] = *s.findOrder(100, 1001); });
    // The confirmation sends an empty Holder element in place of the unclosed holder text.
    client->QConfirmOrder(100, 1001, 2, false, 21, false, 0, QStringLiteral("<Holder><Holder_ID>77</Holder_ID"), 1, 2, {}, {});
    EXPECT_EQ(lastRequest(QStringLiteral("QConfirmOrder")).fragment, QByteArray("<Holder/>"));
}

TEST_F(Transport, RefusedConnectionIsTheConnectionError)
{
    // A refused connection gives the connection error and leaves nothing in the Get log. Once
    // refusals stop, the same client succeeds again.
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
    // A hung GetOrder must fail no more than 100 ms before AnswerTimeoutMs and within 5 seconds
    // after it.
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
    // Every request is answered 400 ms late, long enough for two threads to overlap if nothing
    // keeps them apart.
    sim->setFault(vx7sim::Fault::slow(400));
    // twoAtOnce sends the same request from two threads and returns the most requests the
    // simulator served at one time.
    auto twoAtOnce = [this](auto request) {
        sim->resetConcurrency();
        std::thread a([&] { request(); });
        std::thread b([&] { request(); });
        a.join();
        b.join();
        return sim->maxConcurrent();
    };
    // GetOrder is marked, so the two calls run one after the other, and the second starts only
    // once the first has ended.
    EXPECT_EQ(twoAtOnce([this] { client->GetOrder(100, 1001); }), 1);
    auto getOrders = sim->received(QStringLiteral("GetOrder"));
    ASSERT_EQ(getOrders.size(), 2u);
    EXPECT_GE(getOrders[1].startMs, getOrders[0].endMs);
    // The same server answers an unmarked request for both threads at once.
    EXPECT_EQ(twoAtOnce([this] { client->QServPrint(100, 1001); }), 2);
}

TEST_F(Transport, LockIsHeldUntilTheReaderHasFinished)
{
    // try_lock runs on a separate thread because CashServerLock is recursive: on the test thread
    // it would always succeed.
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
    // With the last argument true, the answer keeps CashServerLock after SendVX7Query returns, so
    // other threads wait until the answer is released.
    VX7Answer answer = client->SendVX7Query(QStringLiteral("GetOrder"),
                                            {Int("@VisitNo", 100), Int("@VXIdent", 1001)}, {}, true);
    EXPECT_TRUE(answer.holdsLock());
    EXPECT_FALSE(freeForAnotherThread());
    // Assigning an answer that holds no lock releases the lock held by the previous answer.
    answer = client->SendVX7Query(QStringLiteral("QServPrint"), {Int("@visit", 100), Int("@ident", 1001)}, {}, false);
    EXPECT_FALSE(answer.holdsLock());
    EXPECT_TRUE(freeForAnotherThread());
}

TEST_F(Transport, RequestsSharedWithTheComparisonThreadWaitForTheLock)
{
    struct Case {
        const char* name;
        std::function<void()> request;
        // marked is true for requests that must wait for CashServerLock before they are sent.
        bool marked;
    };
    const Case cases[] = {
        {"GetOrder", [this] { client->GetOrder(100, 1001); }, true},
        {"DeliveryGetOrderList",
            [this] {
                std::vector<TVX7OrderItem> items;
                TVx7Res res;
                bool state = true;
                client->DeliveryGetOrderList({}, {}, items, res, {}, state);
            },
            true},
        {"QSetStatus",
            [this] {
                QString error;
                client->QSetStatus(2, 100, 1001, {}, {}, error);
            },
            true},
        {"QVoidOrder", [this] { client->QVoidOrder(2, 137, 1371, {}, 1001); }, true},
        {"QRestaurants",
            [this] {
                OwnedList<TRestItem> list;
                client->QRestaurants(false, list);
            },
            true},
        {"QServPrint", [this] { client->QServPrint(100, 1001); }, false},
        {"QEmployees",
            [this] {
                OwnedList<TPersonalItem> list;
                client->QEmployees(list);
            },
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clearReceived();
        std::atomic<bool> done{false};
        // The test thread holds the lock for 300 ms while the worker runs the request. By then a
        // marked request is neither sent nor finished and an unmarked one is already done; after
        // unlock, each case reaches the simulator exactly once.
        std::unique_lock<std::recursive_mutex> held(shared.CashServerLock);
        std::thread worker([&] {
            c.request();
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // A marked request has not even been sent while another thread holds the lock.
        EXPECT_EQ(sim->received().empty(), c.marked);
        EXPECT_EQ(done.load(), !c.marked);
        held.unlock();
        worker.join();
        EXPECT_EQ(sim->received().size(), 1u);
    }
}

TEST_F(Transport, SiteLibraryNamedInTheSettingsIsUsedInsteadOfHttp)
{
    // Naming a library in stVXLibrary makes VX7Client use it instead of HTTP. The test library
    // echoes the server address and the request length, which equals the logged request with LF
    // line ends, and the simulator receives nothing.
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

    // A library that cannot be loaded makes the request throw StationError.
    shared.stVXLibrary = QStringLiteral("no-such-library.so");
    VX7Client missing(shared);
    EXPECT_THROW(missing.QServPrint(1, 2), StationError);
}
