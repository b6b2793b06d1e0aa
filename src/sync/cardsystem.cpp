/*
 * Talks to a card-system server over a CSConnection and stores the holder data it returns.
 * BuildRequest reads a template file, fills its @ placeholders, optionally signs the body and
 * frames it with a text header and a Content-Length. CSExchange holds the connection's exchange
 * lock, connects, logs the masked request, sends it and reads the answer through CSReadAnswer. A
 * timeout, a closed stream or an interruption disconnects, so the next exchange starts on a fresh
 * stream. StoreHolder parses the XML part of an answer into the client dataset and, through
 * StoreAddress and StoreContact, into the address, phone and e-mail datasets, collecting per-row
 * failures in m_storeProblems instead of aborting.
 */
#include "sync/cardsystem.h"

#include "core/errors.h"
#include "core/messages.h"
#include "core/shared.h"
#include "db/dataset.h"
#include "sync/csconnection.h"
#include "sync/cssign.h"
#include "sync/textfit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <random>

namespace {

// The line end used by joinText and in the stored FULL_DATA text.
const QString kCRLF = QStringLiteral("\r\n");

// Lines of a text: split at LF, a CR before the LF dropped, a last empty line removed.
QStringList splitLines(const QString& text)
{
    // For example, "a\r\nb\r\n" splits into "a\r", "b\r" and "", then becomes ["a","b"].
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString joinText(const QStringList& lines)
{
    // Every line, the last included, ends with CRLF, so joinText(splitLines(x)) normalises line
    // ends: "a\nb" gives "a\r\nb\r\n".
    return lines.isEmpty() ? QString() : lines.join(kCRLF) + kCRLF;
}

QString nodeText(const pugi::xml_node& node)
{
    // pugixml returns the text as UTF-8 bytes; an element with no text gives an empty string.
    return QString::fromUtf8(node.text().get());
}

// The text of the child element of that name, or the default when there is none.
QString childText(const pugi::xml_node& parent, const char* name, const QString& def = {})
{
    // A child that exists but is empty gives an empty string, not `def`.
    const pugi::xml_node c = parent.child(name);
    return c ? nodeText(c) : def;
}

std::optional<qint64> toInt64(const QString& text)
{
    bool ok = false;
    // Surrounding spaces are ignored, so " 42 " gives 42. An empty text, text like "4x", or a
    // value out of the 64-bit range gives nothing.
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// A number where a non-number is an error of the value.
qint64 requireInt64(const QString& text, const char* what)
{
    if (auto v = toInt64(text))
        return *v;
    // For example: 'abc' is not a valid address id.
    throw StationError(QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)));
}

qint32 requireInt(const QString& text, const char* what)
{
    // Same rule for 32-bit values; a number outside the qint32 range also fails.
    bool ok = false;
    const qint32 v = text.trimmed().toInt(&ok);
    if (!ok)
        throw StationError(QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)));
    return v;
}

// "YYYY-MM-DD" with "-" as separator (one or two digits for month and day); an invalid date
// is no date.
QDate parseBirth(const QString& text)
{
    // Spaces around the date are allowed. "1990-2-30" matches the form, but QDate gives an invalid
    // date, which callers treat as no date.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// The element of a holder's group (addresses or contacts) that belongs to the holder: the only
// child, or the child whose first child is Holder_ID with the holder's id.
pugi::xml_node selectGroup(const pugi::xml_node& group, qint64 holderId)
{
    // The first pass counts only element children, ignoring text and comment nodes.
    int count = 0;
    pugi::xml_node only;
    for (pugi::xml_node c = group.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            ++count;
            only = c;
        }
    // A single element is taken without checking its Holder_ID.
    if (count == 1)
        return only;
    const QString id = QString::number(holderId);
    // With zero or several elements, the match is on the first element child named Holder_ID whose
    // text equals the decimal id. A holderId of 0 matches only "0".
    for (pugi::xml_node c = group.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        pugi::xml_node first = c.first_child();
        while (first && first.type() != pugi::node_element)
            first = first.next_sibling();
        if (first && qstrcmp(first.name(), "Holder_ID") == 0 && nodeText(first).trimmed() == id)
            return c;
    }
    // A null node; callers compare its name, which is empty, so nothing is stored.
    return {};
}

bool parseXml(pugi::xml_document& doc, const QString& text)
{
    // Encoded back to UTF-8 so that encoding_utf8 matches the buffer.
    const QByteArray utf8 = text.toUtf8();
    // The text is already decoded: the declaration's encoding is not applied again.
    return bool(doc.load_buffer(utf8.constData(), size_t(utf8.size()),
        pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8));
}

} // namespace

// ---- answers ---------------------------------------------------------------------------------

void CSCheckAnswer(const QStringList& answer, bool utf8, const CodePage& codePage)
{
    // "200 OK" anywhere in the answer counts as success. Otherwise the first line containing
    // "SAC-" is raised as the error. An answer with neither passes silently.
    if (joinText(answer).contains(QLatin1String("200 OK")))
        return;
    for (const QString& line : answer)
        if (line.contains(QLatin1String("SAC-")))
            throw StationError(utf8 ? QString::fromUtf8(codePage.encode(line)) : line);
}

std::optional<QString> CSAnswerXml(const QStringList& answer, const CodePage& codePage)
{
    // The XML starts at the first line containing the declaration; an answer without one has no
    // XML.
    qsizetype first = -1;
    for (qsizetype i = 0; i < answer.size(); ++i)
        if (answer[i].contains(QLatin1String("?xml version="))) {
            first = i;
            break;
        }
    if (first < 0)
        return std::nullopt;
    QString text = joinText(answer.mid(first));
    // A UTF-8 declaration means the code-page text is turned back into its bytes and decoded as
    // UTF-8.
    if (answer[first].contains(QLatin1String("UTF-8")))
        text = QString::fromUtf8(codePage.encode(text));
    return text;
}

// ---- the client ------------------------------------------------------------------------------

CardSystemClient::CardSystemClient(const Shared& shared, CSConnection* connection)
    : m_shared(shared)
    , m_conn(connection ? *connection : ProcessCSConnection())
    , m_codePage(shared.stCodePage)
{
    // A failure to read the signing scheme is only logged. m_scheme may then be empty, and
    // requests go unsigned.
    QString error;
    m_scheme = ReadCSSignScheme(shared, &error);
    if (!error.isEmpty())
        m_shared.WriteLog(error);
    // The engine is seeded from the clock's milliseconds truncated to 32 bits. It is shared, so
    // copies of the lambda draw from the same sequence.
    auto engine = std::make_shared<std::mt19937>(quint32(m_shared.clock().now().toMSecsSinceEpoch()));
    m_random = [engine] { return qint32((*engine)()); };
    // Both settings are in seconds, with at least one second each; 0 or a negative value gives
    // 1000 ms.
    m_connectTimeout = qMax(1, shared.inCSConnectTimeout) * 1000;
    m_readTimeout = qMax(1, shared.inCSReadTimeout) * 1000;
}

CardSystemClient::~CardSystemClient() = default;

void CardSystemClient::setTimeouts(int connectMs, int readMs)
{
    // Taken as milliseconds, with no lower bound.
    m_connectTimeout = connectMs;
    m_readTimeout = readMs;
}

void CardSystemClient::cancel()
{
    // The flag is never cleared here, so every later CSConnect throws. The interrupt breaks an
    // exchange already in progress.
    m_cancelled = true;
    m_conn.interrupt();
}

QString CardSystemClient::templatePath(const QString& templateName) const
{
    const QString here = QDir(m_templateDir).filePath(templateName);
    // A folder named relative to the current one is looked for beside the program too (a station
    // started from a launcher or a scheduled job runs in another folder).
    if (QFileInfo::exists(here) || QDir::isAbsolutePath(m_templateDir) || m_shared.ProgramDir.isEmpty())
        return here;
    // For example, folder "Templates" and ProgramDir "/opt/st/" give
    // "/opt/st/Templates/GetHolderInfo.xml" when that file exists. Otherwise the first path is
    // returned, so the error names it.
    const QString beside = QDir(QDir(m_shared.ProgramDir).filePath(m_templateDir)).filePath(templateName);
    return QFileInfo::exists(beside) ? beside : here;
}

QByteArray CardSystemClient::BuildRequest(const QString& templateName, std::optional<qint64> holderId)
{
    const QString path = templatePath(templateName);
    QFile file(path);
    // A missing or unreadable template fails with its path in the message.
    if (!file.open(QIODevice::ReadOnly))
        throw StationError(QString::fromUtf8(msg::CSNoTemplate).arg(path));
    const QByteArray bytes = file.readAll();
    // The check is a byte search anywhere in the file, not only in the declaration.
    const bool utf8 = bytes.contains("UTF-8");
    // Held as text: a template declared UTF-8 is converted, any other is in the code page.
    QString text = joinText(splitLines(utf8 ? QString::fromUtf8(bytes) : m_codePage.decode(bytes.constData(), bytes.size())));

    // Placeholders are replaced without regard to case. Without a holder id, @Holder_ID stays in
    // the text.
    if (holderId)
        text.replace(QStringLiteral("@Holder_ID"), QString::number(*holderId), Qt::CaseInsensitive);
    const std::pair<const char*, const QString*> params[] = { { "@CSKey", &m_shared.stCSKey },
        { "@CSGlobal", &m_shared.stCSGlobal }, { "@CSUnit", &m_shared.stCSUnit }, { "@CSUser", &m_shared.stCSUser } };
    for (const auto& [name, value] : params)
        text.replace(QLatin1String(name), *value, Qt::CaseInsensitive);

    // Signing happens only when CSGlobal is empty and a scheme was read.
    if (m_shared.stCSGlobal.isEmpty() && m_scheme) {
        // A body without a Message element to sign, or a failing crypto step, goes unsigned.
        if (std::optional<QString> signedText = CSSignBody(text, *m_scheme, m_codePage, m_random))
            text = *signedText;
    }
    // The body is normalised to CRLF lines and encoded in the code page. Content-Length is its
    // byte count, so a 120-byte body gives "Content-Length: 120".
    const QByteArray body = m_codePage.encode(joinText(splitLines(text)));
    const QByteArray time = m_shared.clock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    QByteArray message = "Message-ID: 33\r\nMessage-Type: Request\r\nTime: " + time + "\r\nTerminal-Type: "
        + m_codePage.encode(m_shared.stCSKey) + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n";
    return message + body;
}

void CardSystemClient::CSConnect()
{
    // An earlier interrupt is cleared so it does not break this exchange; a cancel still stops it
    // through m_cancelled.
    m_conn.clearInterrupt();
    if (m_cancelled)
        throw StationError(QString::fromUtf8(msg::CSCancelled));
    // An open connection is reused.
    if (m_conn.isConnected())
        return;
    try {
        const int port = m_shared.inCSPort;
        if (port <= 0 || port > 65535)
            throw StationError(QStringLiteral("invalid port %1").arg(port));
        m_conn.connectTo(m_shared.stCSServer, quint16(port), m_connectTimeout);
    } catch (const StationError& e) {
        m_shared.WriteLog(QString::fromUtf8(msg::CSConnectError) + e.message());
        throw CardSystemUnavailable(e.message());
    }
}

QByteArray CardSystemClient::maskSecrets(QByteArray message) const
{
    // The key (also sent as the Terminal-Type header line) and the global value never reach the
    // request log.
    for (const QString* secret : { &m_shared.stCSKey, &m_shared.stCSGlobal }) {
        // Each secret is matched by its code-page bytes. A blank secret is skipped.
        const QByteArray bytes = m_codePage.encode(*secret);
        if (!bytes.trimmed().isEmpty())
            message.replace(bytes, vx7::MaskedValue);
    }
    return message;
}

void CardSystemClient::writeLogFile(const QString& name, const QByteArray& bytes) const
{
    // Logs go under LogXMLS beside the program, and the folder is created when needed. A file of
    // the same name is overwritten, so only the last exchange of each kind is kept. A failed open
    // is ignored.
    const QString dir = m_shared.ProgramDir + QStringLiteral("LogXMLS");
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QStringList CardSystemClient::CSExchange(const QString& logName, const QByteArray& message)
{
    // Held for the whole exchange, so request and answer pairs on one connection never interleave.
    std::lock_guard exchange(m_conn.exchangeLock());
    CSConnect();
    writeLogFile(QStringLiteral("Set_%1.xml").arg(logName), maskSecrets(message));
    // Bytes left over from an earlier answer would be read as this one's.
    m_conn.discardPending();
    QString error;
    // cancelled() and unavailable() both throw, so the answer log below is written only after a
    // complete answer.
    const CSConnection::Result sent = m_conn.send(message, m_readTimeout, &error);
    QStringList lines;
    if (sent == CSConnection::Result::Ok)
        lines = CSReadAnswer();
    else if (sent == CSConnection::Result::Interrupted)
        cancelled();
    else
        unavailable(error.isEmpty() ? QString::fromUtf8(msg::CSNotConnected) : error);
    writeLogFile(QStringLiteral("Get_%1.xml").arg(logName), m_codePage.encode(joinText(lines)));
    return lines;
}

void CardSystemClient::unavailable(const QString& error)
{
    // Whatever the server sends later would be read as the answer to the next request: the
    // connection starts afresh.
    m_conn.disconnect();
    // Logged, then thrown after the disconnect.
    m_shared.WriteLog(QString::fromUtf8(msg::CSReadError) + error);
    throw CardSystemUnavailable(error);
}

void CardSystemClient::cancelled()
{
    // The answer in progress would be read as the next one's: the connection starts afresh.
    m_conn.disconnect();
    throw StationError(QString::fromUtf8(msg::CSCancelled));
}

// Header lines are read until an empty line or a Content-Length line; in the second case the body
// follows and ends the answer.
QStringList CardSystemClient::CSReadAnswer()
{
    QStringList lines;
    qsizetype headerBytes = 0;
    for (;;) {
        QByteArray raw;
        QString error;
        // Each line is limited to 64 KiB.
        const CSConnection::Result r = m_conn.readLine(raw, m_readTimeout, &error, 64 * 1024);
        // A server that closes after its answer lines ends the answer; one that closes before
        // answering, goes silent or fails is unavailable.
        if (r == CSConnection::Result::Closed && !lines.isEmpty())
            break;
        if (r == CSConnection::Result::Interrupted)
            cancelled();
        if (r == CSConnection::Result::Timeout)
            unavailable(QStringLiteral("Read timed out"));
        if (r == CSConnection::Result::Closed)
            unavailable(QString::fromUtf8(msg::CSNotConnected));
        if (r == CSConnection::Result::Error)
            unavailable(error);
        // An empty line ends the answer with only the header lines read so far.
        if (raw.isEmpty())
            break;
        // The header lines together may not exceed 1 MiB.
        headerBytes += raw.size();
        if (headerBytes > 1024 * 1024)
            unavailable(QStringLiteral("header longer than 1 MB"));
        const QString line = m_codePage.decode(raw.constData(), raw.size());
        lines << line;
        if (!line.contains(QLatin1String("Content-Length:")))
            continue;
        // The value is taken from character 15 onward, up to 50 characters. For example,
        // "Content-Length: 512" gives "512".
        const QString value = line.mid(15, 50).trimmed();
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        // A non-number or negative length disconnects and fails with a StationError, not
        // CardSystemUnavailable.
        if (!ok || length < 0) {
            m_conn.disconnect();
            throw StationError(QString::fromUtf8(msg::CSBadContentLength).arg(value));
        }
        if (length > MaxAnswerBytes) {
            // The stream cannot be resynchronised without reading the body: start afresh.
            m_conn.disconnect();
            throw StationError(QString::fromUtf8(msg::CSAnswerTooLong).arg(length).arg(MaxAnswerBytes));
        }
        QByteArray body;
        // Reads the declared length plus two bytes; for example, 512 reads 514 bytes.
        const CSConnection::Result b = m_conn.readBytes(length + 2, body, m_readTimeout, &error);
        if (b == CSConnection::Result::Interrupted)
            cancelled();
        if (b != CSConnection::Result::Ok) {
            // A cut or stalled body: the rest of the stream is unusable.
            unavailable(b == CSConnection::Result::Timeout ? QStringLiteral("Read timed out")
                    : b == CSConnection::Result::Closed    ? QString::fromUtf8(msg::CSNotConnected)
                                                           : error);
        }
        // The returned answer is the header lines followed by the body lines.
        lines << splitLines(m_codePage.decode(body.constData(), body.size()));
        break;
    }
    return lines;
}

std::optional<qint64> HolderIdOfAnswer(const QStringList& answer, const CodePage& codePage)
{
    const std::optional<QString> text = CSAnswerXml(answer, codePage);
    pugi::xml_document doc;
    // Returns nothing when there is no XML, it does not parse, Holder/Holder_ID is missing, or the
    // id is not a number.
    if (!text || !parseXml(doc, *text))
        return std::nullopt;
    const pugi::xml_node id = doc.child("Holder").child("Holder_ID");
    return id ? toInt64(nodeText(id)) : std::nullopt;
}

QStringList CardSystemClient::GetHolderInfo(qint64 holderId)
{
    QStringList answer
        = CSExchange(QStringLiteral("GetHolderINFO"), BuildRequest(QStringLiteral("GetHolderInfo.xml"), holderId));
    // An answer about another holder (a late answer to an earlier request) is never taken for
    // this one; the stream is out of step, so the connection starts afresh.
    if (!answer.isEmpty() && answer.first() == QLatin1String("200 OK")) {
        const std::optional<qint64> answered = HolderIdOfAnswer(answer, m_codePage);
        if (answered && *answered != holderId) {
            m_conn.disconnect();
            const QString error = QString::fromUtf8(msg::CSOtherHolder).arg(*answered).arg(holderId);
            m_shared.WriteLog(error);
            throw CardSystemUnavailable(error);
        }
    }
    return answer;
}

QStringList CardSystemClient::GetContactsInfo()
{
    return CSExchange(QStringLiteral("ContactInfo"), BuildRequest(QStringLiteral("GetContactsInfo.xml"), std::nullopt));
}

void CardSystemClient::LoadContactTypes(ContactTypeTable& table, QStringList* keepText, bool force)
{
    // The table is loaded once; later calls do nothing unless forced.
    if (!table.isEmpty() && !force)
        return;
    const std::optional<QString> text = CSAnswerXml(GetContactsInfo(), m_codePage);
    if (!text)
        return;
    // keepText gets the XML lines without the first one, the declaration line, for FULL_DATA.
    if (force && keepText) {
        *keepText = splitLines(*text);
        if (!keepText->isEmpty())
            keepText->removeFirst();
    }
    pugi::xml_document doc;
    if (!parseXml(doc, *text))
        return;
    const pugi::xml_node root = doc.child("Contacts_Types");
    // A type without an id child is appended with the default id. A type whose id is already in
    // the table is skipped, so duplicates are ignored.
    for (pugi::xml_node t = root.child("Contact_Type"); t; t = t.next_sibling("Contact_Type")) {
        ContactType row;
        if (const pugi::xml_node id = t.child("Contact_Type_ID")) {
            const std::optional<qint64> v = toInt64(nodeText(id));
            if (!v)
                continue;   // a type without a usable id cannot be looked up
            const bool known = std::any_of(table.begin(), table.end(), [&](const ContactType& c) { return c.id == *v; });
            if (known)
                continue;
            row.id = *v;
        }
        // Names are cut to 100 characters. A flag is true only for exactly "Yes".
        row.name = childText(t, "Contact_Type_Name").left(100);
        row.phone = childText(t, "Contact_Type_Phone") == QLatin1String("Yes");
        row.email = childText(t, "Contact_Type_EMail") == QLatin1String("Yes");
        row.dispatch = childText(t, "Contact_Type_Dispacth") == QLatin1String("Yes");
        table.append(row);
    }
}

void CardSystemClient::StoreHolder(const QStringList& answer, Dataset& client, Dataset& address, TAddrInfos& addrs,
    ContactTypeTable& types, Dataset& phones, Dataset& emails)
{
    // Cleared on every call, so it holds only this answer's problems.
    m_storeProblems.clear();
    if (answer.isEmpty())
        return;
    // An answer that is not OK throws on an SAC- error line; otherwise nothing is stored.
    if (answer.first() != QLatin1String("200 OK")) {
        CSCheckAnswer(answer, answer.first().contains(QLatin1String("UTF-8")), m_codePage);
        return;
    }
    const std::optional<QString> text = CSAnswerXml(answer, m_codePage);
    if (!text)
        return;
    pugi::xml_document doc;
    if (!parseXml(doc, *text))
        return;
    const pugi::xml_node holder = doc.child("Holder");
    if (!holder)
        return;

    // The client dataset holds one record: a new one when it is empty, otherwise its first record
    // is edited.
    if (client.isEmpty()) {
        client.append();
    } else {
        client.first();
        client.edit();
    }
    try {
        QStringList catalogue;
        // This forced reload is a second exchange with the server. The catalogue lines are
        // appended to FULL_DATA after the holder XML.
        LoadContactTypes(types, &catalogue, true);
        client.setField(QStringLiteral("FULL_DATA"), *text + kCRLF + joinText(catalogue));

        qint64 holderId = 0;
        // Children are handled in document order. The address and contact groups get the holder id
        // only if Holder_ID comes before them; otherwise they get 0.
        for (pugi::xml_node c = holder.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const QLatin1String name(c.name());
            if (name == QLatin1String("F_Name")) {
                client.setField(QStringLiteral("F_NAME"), nodeText(c));
            } else if (name == QLatin1String("L_Name")) {
                client.setField(QStringLiteral("L_NAME"), nodeText(c));
            } else if (name == QLatin1String("M_Name")) {
                client.setField(QStringLiteral("M_NAME"), nodeText(c));
            } else if (name == QLatin1String("Birth")) {
                const QDate birth = parseBirth(nodeText(c));
                client.setField(QStringLiteral("BIRTHDAY"), birth.isValid() ? QVariant(birth) : QVariant());
            } else if (name == QLatin1String("Holder_ID")) {
                // A non-number Holder_ID throws. Unlike address and contact problems, this cancels
                // the client record and propagates.
                holderId = requireInt64(nodeText(c), "holder id");
                client.setField(QStringLiteral("CLIENT_ID"), holderId);
            } else if (name == QLatin1String("Remarks")) {
                client.setField(QStringLiteral("ADV_INFO"), nodeText(c));
            } else if (name == QLatin1String("Holders_Addresses")) {
                const pugi::xml_node group = selectGroup(c, holderId);
                // Only a group element named Holder_Address is stored; a null group's empty name
                // matches nothing.
                if (qstrcmp(group.name(), "Holder_Address") == 0)
                    for (pugi::xml_node a = group.child("Address"); a; a = a.next_sibling("Address"))
                        StoreAddress(a, holderId, address, addrs);
            } else if (name == QLatin1String("Holders_Contacts")) {
                const pugi::xml_node group = selectGroup(c, holderId);
                if (qstrcmp(group.name(), "Holder_Contact") == 0)
                    for (pugi::xml_node k = group.child("Contact"); k; k = k.next_sibling("Contact"))
                        StoreContact(k, holderId, types, phones, emails);
            }
        }
        // The client record is posted only after all children are handled.
        client.post();
    } catch (...) {
        // Any exception cancels the pending client edit or insert before it is rethrown.
        if (client.state() == Dataset::State::Edit || client.state() == Dataset::State::Insert)
            client.cancel();
        throw;
    }
}

void CardSystemClient::StoreAddress(const pugi::xml_node& a, qint64 holderId, Dataset& address, TAddrInfos& addrs)
{
    const QString addressId = childText(a, "Address_ID", QStringLiteral("-1"));
    try {
        // A non-number Address_ID is looked up as 0.
        if (address.locate(QStringLiteral("ADDRESS_ID"), toInt64(addressId).value_or(0)))
            address.edit();
        else
            address.append();
        auto text = [&](const char* column, const char* element) {
            address.setField(QLatin1String(column), childText(a, element));
        };
        auto number = [&](const char* element, const char* def) {
            return toInt64(childText(a, element, QLatin1String(def))).value_or(0);
        };
        // A non-number id throws here. The handler below cancels the record, records the problem
        // and lets the other addresses continue.
        address.setField(QStringLiteral("ADDRESS_ID"), requireInt64(addressId, "address id"));
        text("HOUSE", "House");
        text("BUILDING", "Building");
        text("FLAT", "Apartments");
        text("FLOOR", "Floor");
        text("ENTRY", "Entry");
        text("ADV_INFO", "DopInfo");
        // A missing element takes the default given (IS_MAIN 1, street and zone -1), but a present
        // non-number gives 0. For example, "x" gives 0.
        address.setField(QStringLiteral("IS_MAIN"), qint32(number("IS_MAIN", "1")));
        address.setField(QStringLiteral("CLIENT_ID"), holderId);
        address.setField(QStringLiteral("STREET_ID"), number("Street_ID", "-1"));
        address.setField(QStringLiteral("ZONE_ID"), number("Zone_ID", "-1"));
        address.setField(QStringLiteral("DELETED"), requireInt(childText(a, "DELETED", QStringLiteral("0")), "DELETED"));
        address.setField(QStringLiteral("SUBWAY_ID"), requireInt64(childText(a, "SUBWAY_ID", QStringLiteral("-1")), "SUBWAY_ID"));
        text("CODE_ENTRY", "Entry_Code");
        address.setField(QStringLiteral("ORDERS_COUNT"), requireInt(childText(a, "ORDERS_COUNT", QStringLiteral("0")), "ORDERS_COUNT"));
        text("PHONES_ID", "PHONES_ID");
        // Optional columns are written only when the dataset has them.
        if (address.hasColumn(QStringLiteral("RESTAURANT_ID")))
            address.setField(QStringLiteral("RESTAURANT_ID"),
                requireInt64(childText(a, "RESTAURANT_ID", QStringLiteral("-1")), "RESTAURANT_ID"));
        if (address.hasColumn(QStringLiteral("Country_ID")))
            address.setField(QStringLiteral("Country_ID"),
                requireInt64(childText(a, "Country_ID", QStringLiteral("-1")), "Country_ID"));
        if (address.hasColumn(QStringLiteral("City_ID")))
            address.setField(QStringLiteral("City_ID"), requireInt64(childText(a, "City_ID", QStringLiteral("-1")), "City_ID"));
        if (address.hasColumn(QStringLiteral("AddressType_ID")))
            address.setField(QStringLiteral("AddressType_ID"), requireInt(childText(a, "Type_ID", QStringLiteral("-1")), "Type_ID"));
        // A ZIP of 0, or a missing ZIP, is stored as null.
        const qint32 zip = requireInt(childText(a, "ZIP", QStringLiteral("0")), "ZIP");
        address.setField(QStringLiteral("ZIP"), zip == 0 ? QVariant() : QVariant(zip));
        address.post();
    } catch (const StationError& e) {
        if (address.state() == Dataset::State::Edit || address.state() == Dataset::State::Insert)
            address.cancel();
        // For example: address 15: 'abc' is not a valid ZIP.
        m_storeProblems << QStringLiteral("address %1: %2").arg(addressId, e.message());
    }

    // The address info is appended even when the record itself failed.
    TAddrInfo info;
    auto id = [&](const char* element, qint64& out) {
        const std::optional<qint64> v = toInt64(childText(a, element, QStringLiteral("-1")));
        if (v)
            out = *v;
        return bool(v);
    };
    info.countryName = childText(a, "Country");
    info.townName = childText(a, "City");
    info.streetName = childText(a, "Street");
    // The street id is read only when both the country and city ids are numbers. A missing element
    // reads as -1.
    if (id("Country_ID", info.countryId) && id("City_ID", info.townId))
        id("Street_ID", info.streetId);
    addrs.append(info);
}

void CardSystemClient::StoreContact(const pugi::xml_node& k, qint64 holderId, const ContactTypeTable& types,
    Dataset& phones, Dataset& emails)
{
    const pugi::xml_node typeNode = k.child("Type_ID");
    if (!typeNode)
        return;
    // A contact with a missing, non-number or negative type, or a type not in the table, is
    // skipped.
    const qint64 typeId = toInt64(nodeText(typeNode)).value_or(-1);
    if (typeId < 0)
        return;
    const auto type = std::find_if(types.begin(), types.end(), [&](const ContactType& t) { return t.id == typeId; });
    if (type == types.end())
        return;
    const QString contactId = childText(k, "Contact_ID");
    const QString value = childText(k, "Value");
    // Read again from the same node and truncated to 32 bits for TYPE_ID.
    const qint32 typeValue = qint32(toInt64(nodeText(typeNode)).value_or(0));

    Dataset* ds = nullptr;
    try {
        // The contact's id is a number; anything else is refused here instead of being put into
        // the statement's text.
        if (type->phone) {
            // ds records which dataset the handler must cancel. For a type that is neither phone
            // nor e-mail, ds stays null and nothing is done.
            ds = &phones;
            const qint64 id = requireInt64(contactId, "phone id");
            phones.close();
            // Reopened for each contact, with the id passed as a parameter.
            phones.open(QStringLiteral("Select * from DLV_CLIENT_PHONES WHERE PHONE_NUMBER_ID=?"), { id });
            // A found row with a positive id is edited; otherwise a new row is appended.
            if (!phones.isEmpty() && phones.field(QStringLiteral("PHONE_NUMBER_ID")).toLongLong() > 0)
                phones.edit();
            else
                phones.append();
            // A column is written only when its value or its nullness differs, so an unchanged
            // phone leaves it untouched.
            auto setIfDifferent = [&](const char* column, const QVariant& v) {
                const QString c = QLatin1String(column);
                if (phones.field(c) != v || phones.field(c).isNull() != v.isNull())
                    phones.setField(c, v);
            };
            setIfDifferent("PHONE_NUMBER_ID", id);
            setIfDifferent("CLIENT_ID", holderId);
            setIfDifferent("PHONE_NUMBER", value);
            // DELETED and ORDERS_COUNT are reset to 0 unless they already read "0".
            if (phones.field(QStringLiteral("DELETED")).toString() != QLatin1String("0"))
                phones.setField(QStringLiteral("DELETED"), 0);
            if (phones.field(QStringLiteral("ORDERS_COUNT")).toString() != QLatin1String("0"))
                phones.setField(QStringLiteral("ORDERS_COUNT"), 0);
            phones.setField(QStringLiteral("TYPE_ID"), typeValue);
            phones.post();
            // Applied only when there are pending changes and a connection. A positive result from
            // apply is recorded with the first of lastErrors.
            if (phones.hasPendingChanges() && phones.connection()) {
                FitTextColumns(phones);
                if (phones.apply(QStringLiteral("DLV_CLIENT_PHONES"), { QStringLiteral("PHONE_NUMBER_ID") }, -1) > 0)
                    m_storeProblems << QStringLiteral("phone %1: %2").arg(contactId, phones.lastErrors().front().message);
            }
        } else if (type->email) {
            ds = &emails;
            const qint64 id = requireInt64(contactId, "e-mail id");
            emails.close();
            emails.open(QStringLiteral("Select * from DLV_CLIENT_EMAILS WHERE EMAIL_ID=?"), { id });
            if (!emails.isEmpty() && emails.field(QStringLiteral("EMAIL_ID")).toLongLong() > 0)
                emails.edit();
            else
                emails.append();
            // Unlike phones, every e-mail field is written unconditionally.
            emails.setField(QStringLiteral("EMAIL_ID"), id);
            emails.setField(QStringLiteral("CLIENT_ID"), holderId);
            emails.setField(QStringLiteral("EMAIL"), value);
            emails.setField(QStringLiteral("DELETED"), 0);
            emails.setField(QStringLiteral("TYPE_ID"), typeValue);
            emails.post();
            if (emails.hasPendingChanges() && emails.connection()) {
                FitTextColumns(emails);
                if (emails.apply(QStringLiteral("DLV_CLIENT_EMAILS"), { QStringLiteral("EMAIL_ID") }, -1) > 0)
                    m_storeProblems << QStringLiteral("e-mail %1: %2").arg(contactId, emails.lastErrors().front().message);
            }
        }
    } catch (const StationError& e) {
        // Cancelled only when the dataset is open and editing or inserting.
        if (ds && ds->isOpen() && (ds->state() == Dataset::State::Edit || ds->state() == Dataset::State::Insert))
            ds->cancel();
        if (ds)
            m_storeProblems << QStringLiteral("contact %1: %2").arg(contactId, e.message());
    }
}

HolderSourceFactory CardSystemHolderSourceFactory()
{
    return [](const Shared& shared) -> std::unique_ptr<HolderSource> {
        // A blank or all-space server name gives no source. Otherwise each call creates a client
        // on ProcessCSConnection().
        if (shared.stCSServer.trimmed().isEmpty())
            return nullptr;
        return std::make_unique<CardSystemClient>(shared);
    };
}
