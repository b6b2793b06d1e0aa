// Seeded mutation run over the CardSystem answer reader and the holder mapping. Answers (the
// simulator's demo holders, one declared UTF-8 with Cyrillic text) are mutated byte-wise and
// token-wise: the reader gets them over loopback from a server that sends the bytes and closes;
// StoreHolder gets them as answer lines and maps them into data sets of a demo database on the
// test server (rolled back after each input; skipped without a server). Built with ASan and
// UBSan; any report aborts the run. Invariants are checked on every input.
//
// usage: fuzz_cardsystem ITERATIONS SEED

#include "core/errors.h"
#include "core/shared.h"
#include "cssimserver.h"
#include "db/dataset.h"
#include "support/firebird_test.h"
#include "sync/cardsystem.h"
#include "sync/csconnection.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Broken invariants across both phases; main returns 1 whenever this is not zero.
int g_failures = 0;

// Records a failure and goes on, so one run reports every broken input; %s stops at the first NUL
// byte, so a printed input may look shorter than it is.
void check(bool ok, const char* what, const QByteArray& input)
{
    if (ok)
        return;
    ++g_failures;
    std::fprintf(stderr, "invariant broken: %s\ninput: %s\n", what, input.left(400).constData());
}

// Applies one to six edits, each at a random position: overwrite a byte, insert a token, delete up
// to 63 bytes, copy up to 299 bytes from elsewhere, or truncate. With rng() % 6 == 0 there is a
// single round.
QByteArray mutate(const QByteArray& seed, std::mt19937& rng)
{
    // Fragments that stress the reader and the mapper: line ends, header lines with huge, negative
    // or non-numeric lengths, status and error prefixes, XML elements and sections, out-of-range
    // values, and raw non-ASCII bytes.
    static const char* const tokens[] = { "\r\n", "\n", "\r\n\r\n", "Content-Length: ", "Content-Length: 99999999999\r\n",
        "Content-Length: -5\r\n", "Content-Length: abc\r\n", "200 OK", "SAC-", "?xml version=", "UTF-8", "<Holder>",
        "</Holder>", "<Holder_ID>", "</Holder_ID>", "<Holders_Addresses>", "<Holder_Address>", "<Address>",
        "</Address>", "<Holders_Contacts>", "<Holder_Contact>", "<Contact><Type_ID>4</Type_ID><Contact_ID>x</Contact_ID>",
        "<Birth>2001-02-30</Birth>", "<ZIP>99999999999</ZIP>", "<IS_MAIN>-1</IS_MAIN>", "<Street_ID>1e9</Street_ID>",
        "\xD0\x9F", "\xFF\xFE", "<!--", "-->", "<![CDATA[", "]]>", "&amp;", "&#0;" };
    QByteArray out = seed;
    const int rounds = 1 + int(rng() % 6);
    for (int r = 0; r < rounds; ++r) {
        const qsizetype size = out.size();
        // An empty buffer gives position 0 and avoids a modulo by zero.
        const qsizetype at = size ? qsizetype(rng() % size) : 0;
        switch (rng() % 5) {
        case 0:
            if (size)
                out[at] = char(rng() & 0xFF);
            break;
        case 1: {
            const char* t = tokens[rng() % (sizeof tokens / sizeof *tokens)];
            out.insert(at, QByteArray(t));
            break;
        }
        case 2:
            // QByteArray clamps a removal that runs past the end.
            out.remove(at, qsizetype(rng() % 64));
            break;
        case 3:
            if (size)
                out.insert(at, out.mid(qsizetype(rng() % size), qsizetype(rng() % 300)));
            break;
        default:
            // Truncating at 0 empties the buffer; later rounds then can only insert.
            out.truncate(at);
            break;
        }
    }
    return out;
}

// A server that answers every connection with the current payload and closes it.
class RawServer {
public:
    // Binding to port 0 lets the kernel pick a free loopback port, read back with getsockname; the
    // thread starts last, after the descriptor and port are set.
    RawServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 8);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // The accept loop sees the cleared flag within its 50 ms poll; the listening socket is closed
    // only after the join, so the thread never polls a closed descriptor.
    ~RawServer()
    {
        m_running = false;
        m_thread.join();
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }
    // Guarded because the accept thread copies the payload while main sets the next one.
    void setPayload(const QByteArray& p)
    {
        std::lock_guard lock(m_mutex);
        m_payload = p;
    }

private:
    void run()
    {
        while (m_running) {
            pollfd p { m_fd, POLLIN, 0 };
            // The short poll time-out keeps the loop checking m_running instead of blocking in
            // accept.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            // Read the request (header and body) before answering.
            QByteArray req;
            char buf[4096];
            // Reads until "</Message>" arrives, the peer closes, recv fails or a second passes
            // idle; the payload is sent in any of these cases.
            while (!req.contains("</Message>")) {
                pollfd q { c, POLLIN, 0 };
                if (::poll(&q, 1, 1000) <= 0)
                    break;
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                req.append(buf, n);
            }
            // Copied under the lock so the send happens outside it and setPayload never waits on a
            // slow peer.
            QByteArray payload;
            {
                std::lock_guard lock(m_mutex);
                payload = m_payload;
            }
            ::send(c, payload.constData(), size_t(payload.size()), MSG_NOSIGNAL);
            ::close(c);
        }
    }
    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_running { true };
    std::mutex m_mutex;
    QByteArray m_payload;
    std::thread m_thread;
};

// Cuts the whole <Holder>…</Holder> element holding the given id out of the demo data; 9 is the
// length of "</Holder>".
QByteArray holderElement(qint64 id)
{
    const QByteArray data = CSSimServer::demoHolders();
    const qsizetype at = data.indexOf("<Holder_ID>" + QByteArray::number(id) + "</Holder_ID>");
    const qsizetype begin = data.lastIndexOf("<Holder>", at);
    const qsizetype end = data.indexOf("</Holder>", at) + 9;
    return data.mid(begin, end - begin);
}

QByteArray answerFor(const QByteArray& xml, const char* encoding)
{
    // Line ends become CRLF before the size is taken, so Content-Length counts the bytes actually
    // sent.
    QByteArray body = "<?xml version=\"1.0\" encoding=\"" + QByteArray(encoding) + "\"?>\n" + xml + "\n";
    body.replace("\n", "\r\n");
    return "200 OK\r\nMessage-ID: 33\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Latin-1 maps each byte to one character; a trailing CRLF leaves an empty last element.
QStringList splitAnswer(const QByteArray& bytes)
{
    QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Both arguments are optional; a fixed default seed makes a run repeatable.
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::mt19937 rng(argc > 2 ? std::uint32_t(std::strtoul(argv[2], nullptr, 10)) : 20261213u);
    QTemporaryDir dir;
    // Three success answers, one of them in windows-1251, and one error answer; the second phase
    // draws only from the first three.
    const QByteArray seeds[] = { answerFor(holderElement(1), "UTF-8"), answerFor(holderElement(16), "UTF-8"),
        answerFor(holderElement(5), "windows-1251"),
        QByteArray("500 Error\r\nMessage-ID: 33\r\nSAC-0404 Holder 7 not found\r\n\r\n") };

    // ---- the answer reader over loopback ----
    RawServer raw;
    Shared shared;
    shared.stCSServer = QStringLiteral("127.0.0.1");
    shared.inCSPort = raw.port();
    shared.stCSGlobal = QStringLiteral("G");
    shared.ProgramDir = dir.path() + QLatin1Char('/');
    shared.ProgramFile = dir.filePath(QStringLiteral("Qorvel"));
    CSConnection connection;
    CardSystemClient reader(shared, &connection);
    reader.setTemplateDir(QStringLiteral(DSP_SOURCE_DIR "/share/CSQuery"));
    reader.setTimeouts(2000, 500);
    for (int i = 0; i < iterations; ++i) {
        const QByteArray& seed = seeds[size_t(rng() % (sizeof seeds / sizeof *seeds))];
        // Every 50th input, the first included, is an unmutated seed, so the exact checks below
        // run.
        const QByteArray input = (i % 50 == 0) ? seed : mutate(seed, rng);
        raw.setPayload(input);
        try {
            // The raw server answers with the payload whatever the request holds, so the holder id
            // asked for does not matter.
            const QStringList lines = reader.GetHolderInfo(1);
            qsizetype chars = 0;
            for (const QString& l : lines) {
                chars += l.size();
                check(!l.contains(QLatin1Char('\n')), "a line holds a line feed", input);
            }
            // Lines carry no line ends, so their total length may not exceed the bytes sent.
            check(chars <= input.size(), "more text read than was sent", input);
            if (input == seed) {
                // Every line sent but the last line end's empty rest (an error answer: up to its
                // empty line).
                const QStringList sent = splitAnswer(seed);
                const bool ok = seed.startsWith("200 OK");
                // For a success answer ending "</Holder>\r\n" the split has one empty rest; the
                // error seed splits into five elements ending in two empty ones, and the reader
                // must return the first three.
                check(lines.size() == sent.size() - (ok ? 1 : 2), "an unchanged answer is read in full", input);
                check(!ok || lines.last().trimmed() == QLatin1String("</Holder>"), "an unchanged body ends the answer", input);
            }
            // Only an answer without "200 OK" may raise here; the inner catch keeps CSAnswerXml
            // running for such answers too.
            try {
                CSCheckAnswer(lines, false, CodePage());
            } catch (const StationError&) {
                check(!lines.join(QLatin1Char('\n')).contains(QLatin1String("200 OK")), "an answer with 200 OK raised", input);
            }
            CSAnswerXml(lines, CodePage());
        } catch (const StationError& e) {
            check(!e.message().isEmpty(), "an error without a message", input);
        }
        // The server closes after each answer; not waiting for its close to arrive keeps the
        // next input from meeting a connection that is just being closed.
        connection.disconnect();
    }
    std::fprintf(stderr, "reader: %d inputs\n", iterations);

    // ---- StoreHolder on a demo database ----
    if (!dsp::test::TestServer().available) {
        std::fprintf(stderr, "StoreHolder: skipped (no Firebird test server: %s)\n",
            qPrintable(dsp::test::TestServer().why));
        return g_failures ? 1 : 0;
    }
    dsp::test::TempDatabase db(dsp::test::TempDatabase::Engine::Server, true);
    if (!db.ok()) {
        std::fprintf(stderr, "StoreHolder: no database: %s\n", qPrintable(db.error()));
        return 1;
    }
    CSSimServer::Config config;
    config.global = QStringLiteral("G");
    CSSimServer sim(config);
    sim.loadHolders(CSSimServer::demoHolders());
    // The mapper's connection now points at the simulator, configured with the same global "G" as
    // shared.
    shared.inCSPort = sim.start();
    CardSystemClient mapper(shared, &connection);
    mapper.setTemplateDir(QStringLiteral(DSP_SOURCE_DIR "/share/CSQuery"));
    fb::Connection conn;
    conn.open(db.params(false));
    Dataset client(&conn), address(&conn), phones(&conn), emails(&conn);
    // One store per ten reader inputs; with fewer than ten iterations the phase runs no input.
    const int stores = iterations / 10;
    for (int i = 0; i < stores; ++i) {
        const QByteArray& seed = seeds[size_t(rng() % 3)];
        const QByteArray input = (i % 50 == 0) ? seed : mutate(seed, rng);
        QStringList lines = splitAnswer(input);
        TAddrInfos addrs;
        ContactTypeTable types;
        try {
            // The data sets are reopened for client 15 on each input, whichever holder the answer
            // carries.
            client.open(QStringLiteral("SELECT * FROM DLV_CLIENTS WHERE CLIENT_ID=?"), { qint64(15) });
            address.open(QStringLiteral("Select * from DLV_ADDRESSES WHERE CLIENT_ID=?"), { qint64(15) });
            mapper.StoreHolder(lines, client, address, addrs, types, phones, emails);
            check(client.state() == Dataset::State::Browse, "the client row is left in edit", input);
            check(address.state() == Dataset::State::Browse, "an address row is left in edit", input);
            // Each address record must come from an <Address> element in the input.
            check(addrs.size() <= input.count("<Address>"), "more address records than Address elements", input);
            if (input == seed)
                check(client.rowCount() == 1 && !addrs.isEmpty(), "an unchanged holder is mapped", input);
        } catch (const StationError& e) {
            check(!e.message().isEmpty(), "an error without a message", input);
        }
        // Checked outside the try, so a thrown error must not leave a phone or e-mail row in edit
        // or insert either.
        check(phones.state() != Dataset::State::Edit && phones.state() != Dataset::State::Insert,
            "a phone row is left in edit", input);
        check(emails.state() != Dataset::State::Edit && emails.state() != Dataset::State::Insert,
            "an e-mail row is left in edit", input);
        // Undoes each input's writes, so every input starts from the same demo data.
        conn.rollback();
    }
    std::fprintf(stderr, "StoreHolder: %d inputs, %d invariant failures in all\n", stores, g_failures);
    sim.stop();
    return g_failures ? 1 : 0;
}
