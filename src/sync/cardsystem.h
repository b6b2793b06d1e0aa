#pragma once
// The CardSystem client: the loyalty-card server's two requests (GetHolderInfo, GetContactsInfo)
// over its TCP protocol (a header of six lines, then an XML body counted by Content-Length),
// the request signature, and the mapping of a holder answer into the client tables
// DLV_CLIENTS, DLV_ADDRESSES, DLV_CLIENT_PHONES and DLV_CLIENT_EMAILS.
//
//   CardSystemClient cs(shared);                      // settings of section "Servers"
//   QStringList answer = cs.GetHolderInfo(42);        // header lines, empty line, XML lines
//   cs.StoreHolder(answer, clientDS, addressDS, addrs, types, phonesDS, emailsDS);
//
// Requests are built from the templates "CSQuery/GetHolderInfo.xml" and
// "CSQuery/GetContactsInfo.xml" (relative to the current directory); each exchange is written
// to "LogXMLS/Set_<name>.xml" and "LogXMLS/Get_<name>.xml" below the program directory.
//
// Threading: the thread that made the client (the comparison thread) uses it and its
// connection; cancel() may be called from any thread. An exchange holds the connection's
// exchangeLock(); logging takes the shared LogLock.

#include "cashserver/vx7text.h"
#include "core/cssignscheme.h"
#include "sync/holdersource.h"

#include <pugixml.hpp>

#include <atomic>
#include <functional>
#include <optional>

class CSConnection;

// Whether an answer text holds "200 OK"; otherwise its first line with "SAC-" is raised as a
// StationError (converted from UTF-8 when `utf8`). An answer with neither is not an error.
void CSCheckAnswer(const QStringList& answer, bool utf8, const CodePage& codePage);

// The part of the answer from the first line containing "?xml version=" on, joined by CR LF
// with a final CR LF, converted from UTF-8 when that line contains "UTF-8". No value when no
// line holds the declaration.
std::optional<QString> CSAnswerXml(const QStringList& answer, const CodePage& codePage);

// The Holder_ID of a holder answer's Holder element; none when the answer holds no such number.
std::optional<qint64> HolderIdOfAnswer(const QStringList& answer, const CodePage& codePage);

class CardSystemClient : public HolderSource {
public:
    // The largest body an answer may announce in its Content-Length; a larger one is refused.
    static constexpr qsizetype MaxAnswerBytes = 16 * 1024 * 1024;

    explicit CardSystemClient(const Shared& shared, CSConnection* connection = nullptr);
    ~CardSystemClient() override;

    // Time-outs of the connect and of each wait for answer data, in ms (the settings
    // inCSConnectTimeout and inCSReadTimeout, 10 s and 60 s by default).
    void setTimeouts(int connectMs, int readMs);
    // The folder of the request templates (default "CSQuery": looked for in the current folder,
    // then in the program folder).
    void setTemplateDir(const QString& dir) { m_templateDir = dir; }
    // Where a template is read from.
    QString templatePath(const QString& templateName) const;
    // The 32-bit values of the signature's nonce (default: a generator seeded from the clock).
    void setRandom(std::function<qint32()> random) { m_random = std::move(random); }
    // The signature scheme read from the settings; none when the settings lack it.
    const std::optional<CSSignScheme>& signScheme() const { return m_scheme; }

    // The whole request message (header, empty line, body) for a template; the holder id
    // replaces "@Holder_ID" when given. Throws StationError when the template cannot be read.
    QByteArray BuildRequest(const QString& templateName, std::optional<qint64> holderId);
    // Connects when needed, sends the message, reads the answer; both are logged under the
    // name (the key masked). A server that cannot be reached, a read error or a time-out drops
    // the connection (logged) and raises CardSystemUnavailable.
    QStringList CSExchange(const QString& logName, const QByteArray& message);

    // Also raises CardSystemUnavailable (the connection dropped) for an answer about another
    // holder than the one asked for.
    QStringList GetHolderInfo(qint64 holderId) override;
    QStringList GetContactsInfo();
    void LoadContactTypes(ContactTypeTable& table, QStringList* keepText, bool force) override;
    void StoreHolder(const QStringList& answer, Dataset& client, Dataset& address, TAddrInfos& addrs,
        ContactTypeTable& types, Dataset& phones, Dataset& emails) override;
    void cancel() override;
    QStringList storeProblems() const override { return m_storeProblems; }

    // The mapping of one Address / Contact element (used by StoreHolder).
    void StoreAddress(const pugi::xml_node& addressNode, qint64 holderId, Dataset& address, TAddrInfos& addrs);
    void StoreContact(const pugi::xml_node& contactNode, qint64 holderId, const ContactTypeTable& types,
        Dataset& phones, Dataset& emails);

private:
    void CSConnect();
    QStringList CSReadAnswer();
    [[noreturn]] void cancelled();
    [[noreturn]] void unavailable(const QString& error);
    QByteArray maskSecrets(QByteArray message) const;
    void writeLogFile(const QString& name, const QByteArray& bytes) const;

    const Shared& m_shared;
    CSConnection& m_conn;
    CodePage m_codePage;
    std::optional<CSSignScheme> m_scheme;
    QString m_templateDir = QStringLiteral("CSQuery");
    std::function<qint32()> m_random;
    int m_connectTimeout = 10000;
    int m_readTimeout = 60000;
    std::atomic<bool> m_cancelled { false };
    QStringList m_storeProblems;
};

// The factory the comparison thread uses: a CardSystemClient on the process's CardSystem
// connection, or none when no CardSystem server is set (`stCSServer` empty).
HolderSourceFactory CardSystemHolderSourceFactory();
