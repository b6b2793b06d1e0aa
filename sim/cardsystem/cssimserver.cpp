/*
 * Runs a loopback TCP server that imitates the loyalty-card server for tests and the cssim tool.
 * start() binds a listening socket and spawns acceptLoop, which gives each accepted connection its
 * own thread running serve(). serve() reads a header and a counted body, takes the next fault, and
 * gets the reply from answer(), which validates the message (through checkSignature for signed
 * bodies) and builds it with okAnswer or errorAnswer. Holders, contact types, the fault counter,
 * the request log, client descriptors and thread handles are all guarded by m_mutex, while the
 * atomic m_running gates every loop. stop() tears everything down and joins every thread.
 */
#include "cssimserver.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <openssl/evp.h>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace {

#include "demoholders.inc"

// Writes the element as indented UTF-8 text with no XML declaration; okAnswer later puts its own
// declaration in front of this text.
QByteArray printNode(const pugi::xml_node& node)
{
    std::ostringstream out;
    node.print(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

// Loops because send may accept only part of the data. MSG_NOSIGNAL makes a write to a closed peer
// return an error instead of raising SIGPIPE, so a vanished client ends only its own thread.
bool sendAll(int fd, const QByteArray& data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Reads until `buffer` holds `count` bytes; false when the peer closed or the server stops.
bool fillTo(int fd, QByteArray& buffer, qsizetype count, const std::atomic<bool>& running)
{
    // Reads up to 8192 bytes at a time, so the buffer may end up holding more than count; serve
    // keeps the surplus as the start of the next message.
    char chunk[8192];
    while (buffer.size() < count) {
        pollfd p { fd, POLLIN, 0 };
        // The 200 ms timeout lets the loop notice stop() even when the peer sends nothing; a
        // timeout or an interrupted poll simply retries.
        const int rc = ::poll(&p, 1, 200);
        if (!running)
            return false;
        if (rc <= 0)
            continue;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, n);
    }
    return true;
}

// AES-256 of one block with the IV being the encryption of sixteen 0xFF bytes (CBC), decrypted.
QByteArray decryptBlock(const QByteArray& block, const QByteArray& key)
{
    // Padding is off, so exactly one 16-byte block goes in. The 32-byte buffer leaves room for
    // anything the final call writes, and the result is empty unless exactly 16 bytes came out.
    auto run = [&](const EVP_CIPHER* cipher, const unsigned char* iv, const QByteArray& in, int enc) {
        QByteArray out(32, '\0');
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int len = 0, tail = 0;
        bool ok = ctx && EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), iv, enc) == 1;
        if (ok) {
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            ok = EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                     reinterpret_cast<const unsigned char*>(in.constData()), 16) == 1
                && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &tail) == 1;
        }
        EVP_CIPHER_CTX_free(ctx);
        return ok && len + tail == 16 ? out.left(16) : QByteArray();
    };
    // A key of any size other than 32, or a block that is not 16 bytes, yields an empty result,
    // which never equals a digest in checkSignature.
    if (key.size() != 32 || block.size() != 16)
        return {};
    const QByteArray iv = run(EVP_aes_256_ecb(), nullptr, QByteArray(16, char(0xFF)), 1);
    if (iv.size() != 16)
        return {};
    // In single-block CBC decryption the plaintext is the AES decryption XORed with this IV.
    return run(EVP_aes_256_cbc(), reinterpret_cast<const unsigned char*>(iv.constData()), block, 0);
}

} // namespace

CSSimServer::CSSimServer(Config config)
    : m_config(std::move(config))
{
}

CSSimServer::~CSSimServer()
{
    // Joining every thread here keeps any of them from outliving the object they reach through
    // this.
    stop();
}

QByteArray CSSimServer::demoHolders()
{
    return QByteArray(kDemoHolders);
}

std::optional<CSSimServer::Fault> CSSimServer::faultByName(const QString& name)
{
    // Matching is exact and case-sensitive, so "Slow" yields nullopt.
    static const std::pair<const char*, Fault> names[] = { { "none", Fault::None }, { "error", Fault::ErrorLine },
        { "short-length", Fault::ShortLength }, { "huge-length", Fault::HugeLength }, { "slow", Fault::Slow },
        { "cut", Fault::Cut }, { "silent", Fault::Silent }, { "close", Fault::Close } };
    for (const auto& [n, f] : names)
        if (name == QLatin1String(n))
            return f;
    return std::nullopt;
}

bool CSSimServer::loadHolders(const QByteArray& xml, QString* error)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(xml.constData(), size_t(xml.size()));
    // On a parse failure the current holders and types are left untouched.
    if (!r) {
        if (error)
            *error = QString::fromUtf8(r.description());
        return false;
    }
    // A document without a CardSystem root still loads: no holders are found and the contact types
    // become empty text.
    const pugi::xml_node root = doc.child("CardSystem");
    std::map<qint64, QByteArray> holders;
    for (pugi::xml_node h = root.child("Holder"); h; h = h.next_sibling("Holder"))
        holders[QByteArray(h.child_value("Holder_ID")).trimmed().toLongLong()] = printNode(h);
    // The new map is built outside the lock and swapped in under it, so a request sees either the
    // old set or the new one, never a mix.
    std::lock_guard lock(m_mutex);
    m_holders = std::move(holders);
    m_types = printNode(root.child("Contacts_Types"));
    return true;
}

void CSSimServer::setFault(Fault fault, int count)
{
    std::lock_guard lock(m_mutex);
    m_fault = fault;
    m_faultCount = count;
}

void CSSimServer::setDelay(int milliseconds)
{
    std::lock_guard lock(m_mutex);
    m_delay = milliseconds;
}

void CSSimServer::setEncoding(const QString& encoding)
{
    std::lock_guard lock(m_mutex);
    m_config.encoding = encoding;
}

void CSSimServer::setExtraHeaderLines(const QByteArrayList& lines)
{
    std::lock_guard lock(m_mutex);
    m_extraHeader = lines;
}

std::vector<CSSimServer::Request> CSSimServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void CSSimServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

CSSimServer::Fault CSSimServer::takeFault()
{
    std::lock_guard lock(m_mutex);
    const Fault f = m_fault;
    // Only positive counts run down. For example, after setFault(Slow, 2) the first two requests
    // get Slow, and the count then reaching zero resets the fault to None. A count of zero or less
    // keeps the fault until it is set again.
    if (m_faultCount > 0 && --m_faultCount == 0)
        m_fault = Fault::None;
    return f;
}

quint16 CSSimServer::start(quint16 port)
{
    // Shuts down any running instance first, so start can be called again.
    stop();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // getsockname reads back the port the kernel chose when port is 0. Any failure closes the
    // socket and returns 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return 0;
    }
    m_listenFd = fd;
    m_port = ntohs(a.sin_port);
    // This must be set before the thread starts, because acceptLoop exits at once while it is
    // false.
    m_running = true;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return m_port;
}

void CSSimServer::stop()
{
    // exchange lets only the first of several or concurrent calls do the teardown.
    if (!m_running.exchange(false))
        return;
    // Wakes connections waiting in sleepFor (the Slow and Silent faults) so they see m_running is
    // false.
    m_stopped.notify_all();
    // Joining the accept thread first guarantees that no connection thread is added after the list
    // is swapped out below.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    ::close(m_listenFd);
    m_listenFd = -1;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        // shutdown makes the socket readable with end-of-file, so fillTo returns false without
        // waiting for its timeout.
        for (int fd : m_clientFds)
            ::shutdown(fd, SHUT_RDWR);
        threads.swap(m_threads);
    }
    // Joined outside the lock, because each serve() takes m_mutex on its way out and joining under
    // the lock would deadlock.
    for (std::thread& t : threads)
        t.join();
}

void CSSimServer::acceptLoop()
{
    while (m_running) {
        pollfd p { m_listenFd, POLLIN, 0 };
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Counts every accepted connection, including ones whose requests are later refused.
        ++m_connections;
        std::lock_guard lock(m_mutex);
        m_clientFds.push_back(fd);
        m_threads.emplace_back([this, fd] { serve(fd); });
    }
}

bool CSSimServer::sleepFor(int ms)
{
    std::unique_lock lock(m_mutex);
    // wait_for returns the predicate's value, so this returns true only when the full time passed
    // while the server kept running.
    return !m_stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_running; });
}

void CSSimServer::serve(int fd)
{
    QByteArray buffer;
    while (m_running) {
        // The header: lines up to an empty line.
        qsizetype end;
        while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
            // Each round reads at least one more byte. A header over 64 KiB with no empty line, a
            // closed peer or stop() ends the connection without an answer.
            if (buffer.size() > 64 * 1024 || !fillTo(fd, buffer, buffer.size() + 1, m_running))
                goto done;
        }
        Request req;
        // The header keeps the CRLF of its last line but not the empty line; the body begins after
        // all four bytes.
        req.header = buffer.left(end + 2);
        buffer.remove(0, end + 4);
        // Multiline mode tests each header line; the optional \r is there because $ matches before
        // the \n of a CRLF.
        static const QRegularExpression lengthLine(QStringLiteral("(?m)^Content-Length: *(\\d+)\\r?$"));
        const QRegularExpressionMatch m = lengthLine.match(QString::fromLatin1(req.header));
        QByteArray reply;
        // A bad header gets SAC-0002 without its body being read, so any body bytes sent are then
        // parsed as the start of the next header.
        if (!m.hasMatch() || !req.header.contains("Message-Type: Request")) {
            req.refusal = QStringLiteral("SAC-0002 Bad message header");
            reply = errorAnswer(req.refusal);
        } else {
            const qsizetype length = m.captured(1).toLongLong();
            // A declared body over 1 MiB ends the connection with no answer.
            if (length > 1024 * 1024 || !fillTo(fd, buffer, length, m_running))
                goto done;
            req.body = buffer.left(length);
            buffer.remove(0, length);
            // A fault is taken only for requests whose header passed, so a refused header does not
            // use up a counted fault.
            const Fault fault = takeFault();
            // What it would answer: also names the request (kind, holder) for the request log,
            // whether or not the answer goes out.
            reply = answer(req, fault);
            if (fault == Fault::Close) {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(req);
                break;
            }
            if (fault == Fault::Silent) {
                {
                    std::lock_guard lock(m_mutex);
                    m_requests.push_back(req);
                }
                // The connection stays open with no answer until stop(), then closes.
                while (sleepFor(1000)) {
                }
                break;
            }
            if (fault == Fault::Slow) {
                // Logged on arrival, answered after the delay.
                {
                    std::lock_guard lock(m_mutex);
                    m_requests.push_back(req);
                }
                // The connection ends if stop() comes during the delay or the send fails;
                // otherwise it stays open for the next request.
                if (!sleepFor(m_delay) || !sendAll(fd, reply))
                    break;
                continue;
            }
            if (fault == Fault::Cut) {
                {
                    std::lock_guard lock(m_mutex);
                    m_requests.push_back(req);
                }
                // Sends the whole reply minus its last quarter, rounded down, header included (for
                // a 400-byte reply, 300 bytes), then closes.
                sendAll(fd, reply.left(reply.size() - reply.size() / 4));
                break;
            }
        }
        {
            std::lock_guard lock(m_mutex);
            // The request is logged before its reply is sent, so requests() can list one whose
            // answer has not gone out yet.
            m_requests.push_back(req);
        }
        if (!sendAll(fd, reply))
            break;
    }
done:
    // Closing and deregistering under the lock keeps stop() from calling shutdown on a descriptor
    // that was already closed here and possibly reused.
    std::lock_guard lock(m_mutex);
    ::close(fd);
    m_clientFds.erase(std::remove(m_clientFds.begin(), m_clientFds.end(), fd), m_clientFds.end());
}

QString CSSimServer::checkSignature(const QByteArray& body) const
{
    // Works on the raw bytes, so the digest covers exactly what was sent rather than a
    // reserialized document.
    const qsizetype message = body.indexOf("<Message");
    const qsizetype tagEnd = body.indexOf('>', message);
    const QByteArray tag = body.mid(message, tagEnd - message);
    const qsizetype attr = tag.indexOf(" Reserved_A=\"");
    const qsizetype close = body.indexOf("</Message>");
    const qsizetype begin = body.indexOf('<', tagEnd);
    // The signed content runs from the first '<' after the Message start tag to the last '>'
    // before </Message>, so whitespace around it is excluded.
    const qsizetype last = body.lastIndexOf('>', close - 1);
    if (attr < 0 || close < 0 || begin < 0 || last < begin)
        return QStringLiteral("SAC-0101 Signature missing");
    // 13 is the length of ` Reserved_A="`; the 24 characters must be followed by the closing quote
    // at offset 37.
    const QByteArray signature = tag.mid(attr + 13, 24);
    const QByteArray inner = body.mid(begin, last + 1 - begin);
    static const QRegularExpression nonce(QStringLiteral("<Reserved_A>\\d+</Reserved_A>$"));
    if (signature.size() != 24 || tag.mid(attr + 37, 1) != "\"" || !nonce.match(QString::fromLatin1(inner)).hasMatch())
        return QStringLiteral("SAC-0102 Signature malformed");
    if (!m_config.scheme)
        return QStringLiteral("SAC-0103 Signature cannot be checked");
    const CSSignScheme& s = *m_config.scheme;
    // 24 characters -> 18 bytes: each group of four characters gives a 24-bit number.
    QByteArray block;
    for (int i = 0; i < 24; i += 4) {
        quint32 n = 0;
        for (int pos = 0; pos < 4; ++pos) {
            const qsizetype v = s.alphabet.indexOf(signature[i + pos]);
            if (v < 0)
                return QStringLiteral("SAC-0102 Signature malformed");
            // order gives each character's 6-bit slot in the group, slot 0 being the highest. With
            // order {0,1,2,3} and values 1,2,3,4, n is 0x0420C4, giving bytes 04 20 C4.
            n |= quint32(v) << (18 - 6 * s.order[size_t(pos)]);
        }
        block.append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    EVP_Digest(inner.constData(), size_t(inner.size()), md, &mdLen, EVP_md5(), nullptr);
    // Of the 18 bytes, byte 0 must be 16, byte 17 must equal trail, and bytes 1 to 16 must decrypt
    // to the MD5 of the content.
    if (quint8(block[0]) != 16 || quint8(block[17]) != s.trail
        || decryptBlock(block.mid(1, 16), s.key) != QByteArray(reinterpret_cast<const char*>(md), int(mdLen)))
        return QStringLiteral("SAC-0104 Signature check failed");
    return {};
}

QByteArray CSSimServer::errorAnswer(const QString& sac) const
{
    // An error answer has no Content-Length; the SAC text is a header line ended by the empty
    // line.
    return "500 Error\r\nMessage-ID: 33\r\nMessage-Type: Answer\r\n" + sac.toUtf8() + "\r\n\r\n";
}

QByteArray CSSimServer::okAnswer(const QByteArray& xmlUtf8) const
{
    QString encoding;
    QByteArrayList extra;
    {
        // The settings are copied under the lock and the reply is built without it.
        std::lock_guard lock(m_mutex);
        encoding = m_config.encoding;
        extra = m_extraHeader;
    }
    QByteArray text = "<?xml version=\"1.0\" encoding=\"" + encoding.toLatin1() + "\"?>\n" + xmlUtf8;
    if (!text.endsWith('\n'))
        text += '\n';
    // Existing CRLFs become LF first so that they do not turn into CR CR LF.
    text.replace("\r\n", "\n");
    text.replace("\n", "\r\n");
    QByteArray body = text;
    if (encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
        QStringEncoder encoder(encoding.toLatin1().constData());
        // With an unknown encoding name the body stays UTF-8, while the declaration still names
        // the requested encoding.
        if (encoder.isValid())
            body = encoder.encode(QString::fromUtf8(text));
    }
    QByteArray header = "200 OK\r\nMessage-ID: 33\r\nMessage-Type: Answer\r\n";
    for (const QByteArray& l : extra)
        header += l + "\r\n";
    // Content-Length counts the bytes after encoding, which differs from the character count for
    // multibyte text.
    return header + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray CSSimServer::answer(Request& req, Fault fault)
{
    pugi::xml_document doc;
    // A body that is not XML and one without a Message root both end in SAC-0003.
    const pugi::xml_node message = doc.load_buffer(req.body.constData(), size_t(req.body.size()))
        ? doc.child("Message")
        : pugi::xml_node();
    if (!message) {
        req.refusal = QStringLiteral("SAC-0003 No Message element");
        return errorAnswer(req.refusal);
    }
    // The attribute's presence alone, even with an empty value, marks the body as signed.
    req.signedBody = message.attribute("Reserved_A");
    if (req.signedBody) {
        req.refusal = checkSignature(req.body);
    } else {
        const QString global = QString::fromUtf8(message.child("Terminal").child_value("Global")).trimmed();
        // An unsigned body needs a non-empty Terminal/Global, and it must equal the configured
        // value when one is set.
        if (global.isEmpty() || (!m_config.global.isEmpty() && global != m_config.global))
            req.refusal = QStringLiteral("SAC-0100 Request not signed");
    }
    if (!req.refusal.isEmpty())
        return errorAnswer(req.refusal);

    QByteArray xml;
    // GetHolderInfo is tested first, so a message with both children is treated as GetHolderInfo.
    if (const pugi::xml_node h = message.child("GetHolderInfo")) {
        req.kind = QStringLiteral("GetHolderInfo");
        bool ok = false;
        // An id that does not parse and an unknown id are both refused, with the raw id text in
        // the refusal.
        req.holderId = QByteArray(h.child_value("Holder_ID")).trimmed().toLongLong(&ok);
        std::lock_guard lock(m_mutex);
        const auto it = m_holders.find(req.holderId);
        if (!ok || it == m_holders.end())
            req.refusal = QStringLiteral("SAC-0404 Holder %1 not found").arg(QString::fromUtf8(h.child_value("Holder_ID")));
        else
            xml = it->second;
    } else if (message.child("GetContactsInfo")) {
        req.kind = QStringLiteral("GetContactsInfo");
        std::lock_guard lock(m_mutex);
        xml = m_types;
    } else {
        req.refusal = QStringLiteral("SAC-0004 Unknown request");
    }
    if (!req.refusal.isEmpty())
        return errorAnswer(req.refusal);
    // Applies only to requests that would otherwise succeed; refused requests still get their own
    // SAC line.
    if (fault == Fault::ErrorLine)
        return errorAnswer(QStringLiteral("SAC-0500 Internal server error"));
    QByteArray reply = okAnswer(xml);
    if (fault == Fault::ShortLength || fault == Fault::HugeLength) {
        static const QRegularExpression length(QStringLiteral("Content-Length: (\\d+)"));
        const QString text = QString::fromLatin1(reply);
        const QRegularExpressionMatch m = length.match(text);
        const qint64 n = m.captured(1).toLongLong();
        // ShortLength declares 10 bytes fewer than the body; HugeLength declares a fixed huge
        // number. The body itself is unchanged.
        const QByteArray wrong = fault == Fault::ShortLength ? QByteArray::number(n - 10) : QByteArray("1099511627776");
        reply.replace(m.capturedStart(0), m.capturedLength(0), "Content-Length: " + wrong);
    }
    return reply;
}
