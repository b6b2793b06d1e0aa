#pragma once
// The CardSystem simulator: a loyalty-card server on loopback speaking the station's protocol
// (a header ended by an empty line, a body counted by Content-Length). It checks each request
// as the real server does (header, XML body with a Message element, the signature of a signed
// body, or the global value of an unsigned one) and answers GetHolderInfo and GetContactsInfo
// from its holder data: "200 OK", header lines, an empty line and the XML body, or an error
// answer whose line starts with "SAC-". Faults can be switched on: an error line, a wrong or huge
// Content-Length, a slow answer, an answer cut off, no answer, or the connection closed.
//
//   CSSimServer sim(config); sim.loadHolders(xml); quint16 port = sim.start();
//   sim.setFault(CSSimServer::Fault::Slow, 1);   // the next request only
//
// Data (XML): <CardSystem><Contacts_Types><Contact_Type>...</Contact_Type>...</Contacts_Types>
// <Holder>...</Holder>...</CardSystem>; each Holder is answered as it stands.
//
// Threading: a listening thread and one thread per connection; the public methods may be called
// from any thread.

#include "core/cssignscheme.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class CSSimServer {
public:
    enum class Fault {
        None,
        ErrorLine,    // "500 Error" with a "SAC-" line
        ShortLength,  // a Content-Length smaller than the body
        HugeLength,   // a Content-Length of a terabyte, then the body
        Slow,         // the answer after the delay
        Cut,          // the header and half the body, then the connection is closed
        Silent,       // no answer; the connection stays open
        Close,        // the connection is closed without an answer
    };

    struct Config {
        std::optional<CSSignScheme> scheme;   // none: signed bodies cannot be checked (refused)
        QString global;                       // the global value unsigned bodies must carry (empty: any non-empty)
        QString encoding = QStringLiteral("UTF-8");   // of the answers: "UTF-8" or a code page
    };

    // One request as the simulator saw it.
    struct Request {
        QByteArray header;
        QByteArray body;
        QString kind;        // "GetHolderInfo", "GetContactsInfo" or empty
        qint64 holderId = 0;
        bool signedBody = false;
        QString refusal;     // the SAC- line the request was refused with, if any
    };

    explicit CSSimServer(Config config);
    ~CSSimServer();
    CSSimServer(const CSSimServer&) = delete;
    CSSimServer& operator=(const CSSimServer&) = delete;

    // Listens on 127.0.0.1:port (0: any free port); returns the port, 0 on failure.
    quint16 start(quint16 port = 0);
    void stop();
    quint16 port() const { return m_port; }

    // Replaces the holders and contact types; false (and nothing changed) when it is not XML.
    bool loadHolders(const QByteArray& xml, QString* error = nullptr);
    // The demo data: the clients of the demo database and two new holders.
    static QByteArray demoHolders();

    // The fault for the next `count` requests (negative: until changed).
    void setFault(Fault fault, int count = -1);
    void setDelay(int milliseconds);
    void setEncoding(const QString& encoding);
    // Extra header lines put before Content-Length in every answer (a real server's variations).
    void setExtraHeaderLines(const QByteArrayList& lines);

    std::vector<Request> requests() const;
    void clearRequests();
    int connectionCount() const { return m_connections; }

    static std::optional<Fault> faultByName(const QString& name);

private:
    void acceptLoop();
    void serve(int fd);
    QByteArray answer(Request& request, Fault fault);
    QByteArray errorAnswer(const QString& sac) const;
    QByteArray okAnswer(const QByteArray& xmlUtf8) const;
    QString checkSignature(const QByteArray& body) const;
    Fault takeFault();
    bool sleepFor(int ms);   // false when stopped meanwhile

    Config m_config;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::map<qint64, QByteArray> m_holders;   // id -> Holder element (UTF-8)
    QByteArray m_types;                       // Contacts_Types element (UTF-8)
    Fault m_fault = Fault::None;
    int m_faultCount = -1;
    int m_delay = 3000;
    QByteArrayList m_extraHeader;
    std::vector<Request> m_requests;
    std::vector<int> m_clientFds;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_running { false };
    std::atomic<int> m_connections { 0 };
};
