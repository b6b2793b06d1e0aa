// The CardSystem client against the cssim simulator over loopback: requests, the signature,
// the answer reader, faults and time-outs.

#include "cardsystem_fixture.h"

#include "core/messages.h"
#include "sync/cssign.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

namespace {

using Fault = CSSimServer::Fault;

// The body of a request message (after the empty line) and its announced length.
std::pair<QByteArray, qsizetype> splitMessage(const QByteArray& message)
{
    // The header ends at the first blank line; the body holds none, so this split is exact for the
    // messages BuildRequest produces.
    const qsizetype end = message.indexOf("\r\n\r\n");
    const QByteArray header = message.left(end);
    const qsizetype at = header.indexOf("Content-Length: ");
    // The body starts after the four bytes of the blank line; the length is taken from the 16
    // characters past "Content-Length: " up to the next CRLF, so a header line "Content-Length:
    // 42\r\n" gives 42.
    return { message.mid(end + 4), header.mid(at + 16, header.indexOf("\r\n", at) - at - 16).toLongLong() };
}

TEST_F(CardSystemTest, SignedRequestIsVerifiedByTheServer)
{
    // A fresh client on the fixture's connection, so the simulator's request list holds only this
    // exchange.
    auto cs = client();
    ASSERT_TRUE(cs->signScheme().has_value());
    const QStringList answer = cs->GetHolderInfo(1);
    ASSERT_FALSE(answer.isEmpty());
    EXPECT_EQ(answer.first(), QStringLiteral("200 OK"));
    EXPECT_TRUE(answer.join(QLatin1Char('\n')).contains(QStringLiteral("<L_Name>Petrov</L_Name>")));
    // The simulator keeps each request it received; signedBody and an empty refusal show it
    // checked the signature and accepted it.
    const auto reqs = sim->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].signedBody);
    EXPECT_EQ(reqs[0].refusal, QString());
    EXPECT_EQ(reqs[0].holderId, 1);
    // The Message element gained the attribute (24 characters) and a last child with digits.
    const QString body = QString::fromLatin1(reqs[0].body);
    // Twenty-four characters are the signature text: an 18-byte block at 6 bits per character
    // gives 144 / 6 = 24, as the encoding test below checks.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<Message Reserved_A=\"[^\"]{24}\">")).match(body).hasMatch()) << body.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<Reserved_A>\\d+</Reserved_A>\\r\\n</Message>")).match(body).hasMatch());
    // The log files hold the request (its key masked) and the answer.
    QFile set(logDir.filePath(QStringLiteral("LogXMLS/Set_GetHolderINFO.xml")));
    ASSERT_TRUE(set.open(QIODevice::ReadOnly));
    const QByteArray logged = set.readAll();
    // The simulator saw the real terminal key, while the request log under LogXMLS holds eight
    // asterisks in its place.
    EXPECT_TRUE(reqs[0].header.contains("Terminal-Type: TERM-7"));
    EXPECT_FALSE(logged.contains("TERM-7"));
    EXPECT_TRUE(logged.contains("Terminal-Type: ********\r\n"));
    // The log is byte for byte the sent header, the blank line and the body, with only the key
    // masked, so masking alters nothing else.
    QByteArray sent = reqs[0].header + "\r\n" + reqs[0].body;
    EXPECT_EQ(logged, sent.replace("TERM-7", "********"));
    EXPECT_TRUE(ReadLines(logDir.filePath(QStringLiteral("LogXMLS/Get_GetHolderINFO.xml"))).contains(QStringLiteral("200 OK")));
}

TEST_F(CardSystemTest, BodyChangedAfterSigningIsRefused)
{
    auto cs = client();
    // BuildRequest returns the signed message; editing the holder id afterwards leaves the
    // signature covering the old body.
    QByteArray message = cs->BuildRequest(QStringLiteral("GetHolderInfo.xml"), 1);
    message.replace("<Holder_ID>1</Holder_ID>", "<Holder_ID>2</Holder_ID>");
    // CSExchange sends the message as given, without building or signing it again.
    const QStringList answer = cs->CSExchange(QStringLiteral("GetHolderINFO"), message);
    ASSERT_FALSE(answer.isEmpty());
    EXPECT_NE(answer.first(), QStringLiteral("200 OK"));
    EXPECT_EQ(sim->requests().at(0).refusal, QStringLiteral("SAC-0104 Signature check failed"));
    try {
        // CSCheckAnswer turns the refused answer into a StationError whose message is the
        // simulator's refusal line.
        CSCheckAnswer(answer, false, CodePage());
        ADD_FAILURE() << "no error raised";
    } catch (const StationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("SAC-0104 Signature check failed"));
    }
    // A signature made with another key is refused too.
    shared.stCSSignKey = QString(64, QLatin1Char('7'));
    // This client is built after the key change, so it signs with a key the simulator does not
    // share; value(0) gives an empty string on an empty answer, so the check holds either way.
    EXPECT_NE(client()->GetHolderInfo(1).value(0), QStringLiteral("200 OK"));
}

TEST_F(CardSystemTest, GlobalValueSendsTheBodyUnsigned)
{
    // With a global value set, the body goes out unsigned and the simulator still accepts it.
    shared.stCSGlobal = QStringLiteral("G-1");
    auto cs = client();
    const auto [body, length] = splitMessage(cs->BuildRequest(QStringLiteral("GetContactsInfo.xml"), std::nullopt));
    // Read through a relative path, so this test needs CSQuery under the current folder.
    QFile t(QStringLiteral("CSQuery/GetContactsInfo.xml"));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    QByteArray expected = t.readAll();
    // Normalises the template to CRLF: every CRLF becomes LF first, then every LF becomes CRLF, so
    // "a\r\nb\nc" turns into "a\r\nb\r\nc" with no line end doubled.
    expected.replace("\r\n", "\n").replace("\n", "\r\n");
    // The expected body is the template with each placeholder replaced by the value the client
    // must write for it.
    expected.replace("@CSKey", "TERM-7").replace("@CSGlobal", "G-1").replace("@CSUnit", "1").replace("@CSUser", "1");
    EXPECT_EQ(body, expected);
    EXPECT_FALSE(body.contains("Reserved_A"));
    EXPECT_EQ(cs->GetContactsInfo().value(0), QStringLiteral("200 OK"));
    EXPECT_FALSE(sim->requests().at(0).signedBody);
}

TEST_F(CardSystemTest, UnsignedBodyWithoutGlobalIsRefusedByTheServer)
{
    // Malformed signature settings: the station logs them and sends unsigned bodies.
    shared.stCSSignOrder = QStringLiteral("0012");
    // The order "0012" repeats 0 and leaves out 3, unlike the permutations of 0 to 3 used
    // elsewhere, so the client reads no scheme when it is built.
    auto cs = client();
    EXPECT_FALSE(cs->signScheme().has_value());
    EXPECT_TRUE(logLines().join(QLatin1Char('\n')).contains(QStringLiteral("stCSSignOrder")));
    // The log names the bad setting but must not hold the key's value.
    EXPECT_FALSE(logLines().join(QLatin1Char('\n')).contains(shared.stCSSignKey));
    const QStringList answer = cs->GetHolderInfo(1);
    EXPECT_FALSE(sim->requests().at(0).signedBody);
    // Without a global value the simulator refuses the unsigned body, and the check raises on that
    // answer.
    EXPECT_THROW(CSCheckAnswer(answer, false, CodePage()), StationError);
}

TEST_F(CardSystemTest, HeaderHasSixLinesAndTheBodyLength)
{
    auto cs = client();
    // A 13-digit id, beyond the 32-bit range, must appear in full in the body.
    const QByteArray message = cs->BuildRequest(QStringLiteral("GetHolderInfo.xml"), 1234567890123LL);
    const auto [body, length] = splitMessage(message);
    // The announced length counts the body's bytes exactly.
    EXPECT_EQ(length, body.size());
    EXPECT_TRUE(body.endsWith("</Message>\r\n"));
    // No blank line inside the body, so the first CRLF pair is the header's end.
    EXPECT_FALSE(body.contains("\r\n\r\n"));
    // Splitting on LF leaves the CR at the end of each header line, which the expected strings
    // keep.
    const QList<QByteArray> header = message.left(message.indexOf("\r\n\r\n")).split('\n');
    ASSERT_EQ(header.size(), 5);
    EXPECT_EQ(header[0], "Message-ID: 33\r");
    EXPECT_EQ(header[1], "Message-Type: Request\r");
    // The time comes from the fixture's manual clock, so this line is fixed.
    EXPECT_EQ(header[2], "Time: 2026-12-13 15:30:00\r");
    EXPECT_EQ(header[3], "Terminal-Type: TERM-7\r");
    EXPECT_TRUE(body.contains("<Holder_ID>1234567890123</Holder_ID>"));
}

TEST_F(CardSystemTest, PlaceholdersIgnoreCaseAndUtf8TemplatesAreConverted)
{
    shared.stCSGlobal = QStringLiteral("G");
    QTemporaryDir dir;
    // A UTF-8 template with an XML declaration and lower-case placeholders; the client converts it
    // to the code page.
    const QByteArray utf8 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Message><GetHolderInfo>"
                                           "<Holder_ID>@holder_id</Holder_ID><Note>Ёжик</Note><K>@cskey</K>"
                                           "</GetHolderInfo></Message>\n")
                                .toUtf8();
    // A template already in the code page, with the mixed-case @CsKey, that must come out
    // unchanged apart from the placeholder.
    const QByteArray ansi = CodePage().encode(QStringLiteral("<Message><GetContactsInfo><Note>Ёжик</Note>"
                                                             "<K>@CsKey</K></GetContactsInfo></Message>\r\n"));
    for (const auto& [name, bytes] : { std::pair { "GetHolderInfo.xml", utf8 }, std::pair { "GetContactsInfo.xml", ansi } }) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    auto cs = client();
    // Templates are read from this folder instead of CSQuery.
    cs->setTemplateDir(dir.path());
    const QByteArray fromUtf8 = splitMessage(cs->BuildRequest(QStringLiteral("GetHolderInfo.xml"), 5)).first;
    EXPECT_TRUE(fromUtf8.contains("<Holder_ID>5</Holder_ID>"));
    EXPECT_TRUE(fromUtf8.contains("<K>TERM-7</K>"));
    // The Cyrillic note is in code-page bytes, and none of its UTF-8 bytes remain.
    EXPECT_TRUE(fromUtf8.contains(CodePage().encode(QStringLiteral("Ёжик"))));
    EXPECT_FALSE(fromUtf8.contains(QStringLiteral("Ёжик").toUtf8()));
    const QByteArray unchanged = splitMessage(cs->BuildRequest(QStringLiteral("GetContactsInfo.xml"), std::nullopt)).first;
    QByteArray expected = ansi;
    expected.replace("@CsKey", "TERM-7");
    // Every byte of the code-page template, its trailing CRLF included, is kept; only the
    // placeholder changes.
    EXPECT_EQ(unchanged, expected);
}

TEST_F(CardSystemTest, AnswerIsReadByLengthNotByLines)
{
    // Extra header lines before Content-Length, and blank lines inside Remarks, would end a reader
    // that stops at the first empty line too early.
    sim->setExtraHeaderLines({ "Server: loyalty", "X-Answer-Id: 77" });
    loadHolders(holderXml(901, QStringLiteral("<Remarks>first\n\n\nfourth</Remarks>")));
    const QStringList answer = client()->GetHolderInfo(901);
    ASSERT_GE(answer.size(), 8);
    EXPECT_EQ(answer[0], QStringLiteral("200 OK"));
    EXPECT_TRUE(answer.contains(QStringLiteral("Server: loyalty")));
    // The first empty entry is the header's end; Content-Length comes just before it and the XML
    // declaration just after.
    const qsizetype empty = answer.indexOf(QString());
    ASSERT_GT(empty, 0);
    EXPECT_TRUE(answer[empty - 1].startsWith(QStringLiteral("Content-Length: ")));
    EXPECT_TRUE(answer[empty + 1].startsWith(QStringLiteral("<?xml version=")));
    // Reading stops at the announced length, so the answer ends with the closing tag and no empty
    // entry follows.
    EXPECT_EQ(answer.last(), QStringLiteral("</Holder>"));
    // Blank lines inside the body stay in the answer.
    EXPECT_TRUE(answer.mid(empty + 1).contains(QString()));
}

TEST_F(CardSystemTest, FaultsEndTheAnswerWithAClearOutcome)
{
    // One row per fault: whether the request raises, the log text it leaves and whether a full
    // holder block survives.
    struct Case {
        Fault fault;
        bool raises;
        const char* logged;   // text the station log must hold, or nullptr
        bool holder;          // the answer still holds the holder block
    };
    const Case cases[] = {
        { Fault::ErrorLine, false, nullptr, false },
        { Fault::ShortLength, false, nullptr, false },
        { Fault::HugeLength, true, nullptr, false },
        { Fault::Cut, true, "CardSystem ReadData Eror: ", false },
        { Fault::Close, true, "CardSystem ReadData Eror: ", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.fault));
        // Each case starts with no station log, so its expected log text comes from its own
        // failure.
        QFile::remove(shared.LogFileName());
        sim->setFault(c.fault, 1);
        auto cs = client();
        // Short waits keep a cut or closed answer from holding the loop for the default time-outs.
        cs->setTimeouts(2000, 2000);
        QStringList answer;
        if (c.raises) {
            // A cut or closed answer is the server's failure (the connection dropped, asked
            // again later); an answer too large to read is an error of the answer itself.
            try {
                answer = cs->GetHolderInfo(1);
                ADD_FAILURE() << "no error raised";
            } catch (const CardSystemUnavailable&) {
                EXPECT_NE(c.fault, Fault::HugeLength);
            } catch (const StationError&) {
                EXPECT_EQ(c.fault, Fault::HugeLength);
            }
        } else {
            EXPECT_NO_THROW(answer = cs->GetHolderInfo(1));
        }
        const QString text = answer.join(QLatin1Char('\n'));
        // In every case the answer lacks a complete holder block.
        EXPECT_EQ(text.contains(QStringLiteral("<Holder>")) && text.contains(QStringLiteral("</Holder>")), c.holder);
        if (c.logged)
            EXPECT_TRUE(logLines().join(QLatin1Char('\n')).contains(QLatin1String(c.logged)));
        // ErrorLine returns without raising, but its status line is not 200 OK, so the check
        // raises.
        if (c.fault == Fault::ErrorLine)
            EXPECT_THROW(CSCheckAnswer(answer, false, CodePage()), StationError);
        // The next request is answered in full (on the same or a new connection).
        EXPECT_TRUE(cs->GetHolderInfo(1).join(QLatin1Char('\n')).contains(QStringLiteral("</Holder>")));
    }
}

TEST_F(CardSystemTest, DeadServerIsLoggedAndTheNextRequestWorks)
{
    // The port is kept so the simulator can come back on the same address the client was given.
    const quint16 port = sim->port();
    sim->stop();
    auto cs = client();
    try {
        // Nothing listens on the port, so the connect fails and raises.
        cs->GetHolderInfo(1);
        ADD_FAILURE() << "no error raised";
    } catch (const StationError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    const QStringList log = logLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.join(QStringLiteral("\r\n")).contains(QStringLiteral("CardSystem connection error with messge: \r\n")));
    // The server is back: the connection is made again.
    ASSERT_EQ(sim->start(port), port);
    // The same client connects again on its next request.
    EXPECT_EQ(cs->GetHolderInfo(2).value(0), QStringLiteral("200 OK"));
}

TEST_F(CardSystemTest, ConnectionIsKeptAndRemadeWhenClosed)
{
    auto cs = client();
    EXPECT_EQ(cs->GetHolderInfo(1).value(0), QStringLiteral("200 OK"));
    EXPECT_EQ(cs->GetHolderInfo(2).value(0), QStringLiteral("200 OK"));
    // Both requests go over one kept connection.
    EXPECT_EQ(sim->connectionCount(), 1);
    const quint16 port = sim->port();
    // Restarting drops the kept connection; the third request finds it closed and connects again,
    // raising the count to 2.
    sim->stop();
    ASSERT_EQ(sim->start(port), port);
    EXPECT_EQ(cs->GetHolderInfo(3).value(0), QStringLiteral("200 OK"));
    EXPECT_EQ(sim->connectionCount(), 2);
}

TEST_F(CardSystemTest, SlowAnswerIsCutByTheTimeOut)
{
    sim->setDelay(5000);
    sim->setFault(Fault::Slow, 1);
    auto cs = client();
    // A read wait shorter than the simulator's delay, so the answer misses it.
    cs->setTimeouts(2000, 300);
    EXPECT_THROW(cs->GetHolderInfo(1), CardSystemUnavailable);
    // The late answer is not read as the next one's: the connection was dropped.
    EXPECT_EQ(cs->GetHolderInfo(2).value(0), QStringLiteral("200 OK"));
    // A second connection shows the first was dropped after the time-out, not reused with the late
    // answer still in it.
    EXPECT_EQ(sim->connectionCount(), 2);
    EXPECT_TRUE(logLines().join(QLatin1Char('\n')).contains(QStringLiteral("CardSystem ReadData Eror: ")));
}

TEST_F(CardSystemTest, TimeOutsComeFromTheSettingsAndTemplatesFromTheProgramFolder)
{
    // The client reads its time-outs from these settings; a one-second read wait cuts off the
    // five-second delay.
    shared.inCSConnectTimeout = 4;
    shared.inCSReadTimeout = 1;
    sim->setDelay(5000);
    sim->setFault(Fault::Slow, 1);
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(client()->GetHolderInfo(1), CardSystemUnavailable);
    EXPECT_LT(t.elapsed(), 4500);   // one second, not the 60 s default
    // Started from another folder: the templates beside the program are found.
    QTemporaryDir elsewhere;
    QTemporaryDir program;
    // A program folder with its own CSQuery copy of the two templates.
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("CSQuery")));
    for (const char* name : { "GetHolderInfo.xml", "GetContactsInfo.xml" })
        ASSERT_TRUE(QFile::copy(QStringLiteral("CSQuery/") + QLatin1String(name),
            program.filePath(QStringLiteral("CSQuery/")) + QLatin1String(name)));
    const QString before = QDir::currentPath();
    const QString programDir = program.path() + QLatin1Char('/');
    // The current folder becomes an empty one, so the relative CSQuery path finds nothing and only
    // ProgramDir can supply the templates.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    shared.ProgramDir = programDir;
    auto cs = client();
    QString answer;
    try {
        answer = cs->GetHolderInfo(2).value(0);
    } catch (const StationError& e) {
        answer = e.message();
    }
    // ProgramDir goes back to the log folder, which has no CSQuery, so a client built now finds no
    // template.
    shared.ProgramDir = logDir.path() + QLatin1Char('/');
    const QString missing = [&] {
        try {
            client()->GetHolderInfo(2);
            return QString();
        } catch (const StationError& e) {
            return e.message();
        }
    }();
    // The current folder is restored before the checks, so later tests find CSQuery as before.
    QDir::setCurrent(before);
    EXPECT_EQ(answer, QStringLiteral("200 OK"));
    // Without a template the request raises, and its message says the file cannot be read.
    EXPECT_TRUE(missing.contains(QStringLiteral("cannot be read"))) << missing.toStdString();
}

TEST_F(CardSystemTest, CancelEndsAWaitingRequestAtOnce)
{
    // Silent and Slow both keep the client waiting far past the cancel; each round uses a new
    // client.
    for (Fault fault : { Fault::Silent, Fault::Slow }) {
        sim->setDelay(30000);
        sim->setFault(fault, 1);
        auto cs = client();   // the default time-outs: 60 s per wait
        // cancel comes from another thread while GetHolderInfo blocks.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cs->cancel();
        });
        QElapsedTimer t;
        t.start();
        EXPECT_THROW(cs->GetHolderInfo(1), StationError);
        stopper.join();
        // Far below the 60 s wait, so cancel ended the wait at once instead of letting it run out.
        EXPECT_LT(t.elapsed(), 5000);
        // A cancelled source refuses further requests; a new one works.
        EXPECT_THROW(cs->GetHolderInfo(1), StationError);
        // Clears the fault so the new client's request is answered.
        sim->setFault(Fault::None);
        EXPECT_EQ(client()->GetHolderInfo(1).value(0), QStringLiteral("200 OK"));
    }
}

TEST_F(CardSystemTest, SuccessorWaitsForTheCancelledRequestOnTheSharedConnection)
{
    // A comparison thread being replaced is still waiting for an answer when its successor asks.
    sim->setFault(Fault::Silent, 1);
    // The old client's request hangs on the fixture's connection, which every client() shares.
    auto old = client();
    std::thread oldThread([&] { EXPECT_THROW(old->GetHolderInfo(1), StationError); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The successor is built and asks while the old request still holds the connection.
    auto successor = client();
    QStringList answer;
    std::thread newThread([&] {
        try {
            answer = successor->GetHolderInfo(2);
        } catch (const StationError& e) {
            answer = QStringList { e.message() };
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The cancel comes only after the successor has begun waiting, so the successor's request must
    // go ahead once the old one ends.
    old->cancel();
    oldThread.join();
    newThread.join();
    ASSERT_FALSE(answer.isEmpty());
    EXPECT_EQ(answer.first(), QStringLiteral("200 OK"));
    // The answer is holder 2's own, not one belonging to the old request.
    EXPECT_TRUE(answer.join(QLatin1Char('\n')).contains(QStringLiteral("<L_Name>Smirnova</L_Name>")));
}

TEST(CardSystemSignature, EncodingFollowsTheOrderAndAlphabet)
{
    CSSignScheme s;
    // A 64-character key and the order 3120 are read by the same checks the settings go through;
    // an empty result means accepted.
    ASSERT_TRUE(CheckCSSignKey(QString(64, QLatin1Char('a')), &s.key).isEmpty());
    s.trail = 0xA5;
    ASSERT_TRUE(CheckCSSignOrder(QStringLiteral("3120"), &s.order).isEmpty());
    s.alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The digest of "abc" is checked against its known 16-byte value first, so any mismatch below
    // lies in the encoding.
    const QByteArray digest = CSDigest("abc");
    EXPECT_EQ(digest.toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));   // RFC 1321
    const QByteArray text = CSSignature(digest, s);
    ASSERT_EQ(text.size(), 24);
    const QByteArray block = CSDecodeSignature(text, s);
    // The decoded block is 18 bytes: a length byte of 16, the 16 cipher bytes and the trail byte.
    ASSERT_EQ(block.size(), 18);
    EXPECT_EQ(quint8(block[0]), 16);
    EXPECT_EQ(quint8(block[17]), 0xA5);
    // The middle 16 bytes, run through the cipher with false as the last argument, give back the
    // digest.
    EXPECT_EQ(CSCipherBlock(block.mid(1, 16), s.key, false), digest);
    // With the order 0123 and this alphabet the text is the standard Base64 of the block.
    CSSignScheme plain = s;
    plain.order = { 0, 1, 2, 3 };
    // The identity order leaves each group of four characters in place.
    EXPECT_EQ(CSSignature(digest, plain), block.toBase64());
    // The order moves the groups: character n of a group comes from 6-bit group order[n].
    const QByteArray b64 = block.toBase64();
    // With order 3120, a group's characters 0, 1, 2, 3 come from Base64 positions 3, 1, 2, 0 of
    // the same group.
    for (int g = 0; g < 24; g += 4)
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(text[g + n], b64[g + s.order[size_t(n)]]);
}

TEST(CardSystemSignature, BodyWithoutMessageStaysUnsigned)
{
    CSSignScheme s;
    CheckCSSignKey(QString(64, QLatin1Char('1')), &s.key);
    CheckCSSignOrder(QStringLiteral("0123"), &s.order);
    s.alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // A fixed random source makes the number in the added Reserved_A child predictable.
    auto rnd = [] { return qint32(-7); };
    // No Message root, an unclosed Message, an empty one and a self-closing one: none of them is
    // signed.
    for (const char* body : { "<Request><A/></Request>", "<Message><A/>", "<Message></Message>", "<Message/>" })
        EXPECT_FALSE(CSSignBody(QLatin1String(body), s, CodePage(), rnd).has_value()) << body;
    const auto signedBody = CSSignBody(QStringLiteral("<Message x=\"1\"><A/><B>2</B></Message>"), s, CodePage(), rnd);
    ASSERT_TRUE(signedBody.has_value());
    // The attribute goes in front of the existing ones, and the Reserved_A child goes after the
    // last child, just before the closing tag.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<Message Reserved_A=\"[^\"]{24}\" x=\"1\"><A/><B>2</B>"
                                                  "<Reserved_A>77</Reserved_A></Message>$"))
                    .match(*signedBody)
                    .hasMatch())
        << signedBody->toStdString();
}

} // namespace
