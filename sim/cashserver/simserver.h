#pragma once
// The cash-server simulator on loopback: an HTTP server that takes a request (POST, any path)
// and answers from its State, in UTF-8 or in the code page, and can be told to fail.
//
// Use in a test:
//   vx7sim::Server sim(vx7sim::DemoState());
//   sim.start();                                   // an ephemeral port on 127.0.0.1
//   shared.VXServerAddress = sim.address();        // "127.0.0.1:PORT"
//   sim.withState([](vx7sim::State& s) { s.orders[0].paid = true; });
//   sim.setFault(vx7sim::Fault::error("No such order", "GetOrder"));
//   ... requests ...
//   sim.received();                                // what came in, in order
//
// Threading: every method may be called from any thread; the state is guarded by one mutex and
// requests are answered on the HTTP server's worker threads.

#include "simstate.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace vx7sim {

struct Fault {
    enum Kind {
        None,
        ErrorText,    // answers a result element with `text` as "ErrorText"
        BrokenXml,    // answers text that is not well-formed XML
        Slow,         // answers normally after `delayMs`
        Hang,         // accepts and never answers (until the fault is cleared or the server stops)
        Canned,       // answers `body` exactly
        Empty,        // answers an empty body
        HttpError,    // HTTP 500 whose body is a result element with `text` as "ErrorText"
        Refuse,       // HTTP 503 with an empty body (the server turns the request away)
        Cut,          // announces the whole answer, sends half of it and drops the connection
        Trickle,      // sends the answer in small pieces spread over `delayMs`
    };
    Kind kind = None;
    QString request;          // the request it applies to; empty: every request
    QString text;
    int delayMs = 0;
    QByteArray body;
    int times = -1;           // how many requests it applies to; -1: until cleared

    static Fault make(Kind kind, const QString& request = {})
    {
        Fault f;
        f.kind = kind;
        f.request = request;
        return f;
    }
    static Fault error(const QString& text, const QString& request = {})
    {
        Fault f = make(ErrorText, request);
        f.text = text;
        return f;
    }
    static Fault slow(int delayMs, const QString& request = {})
    {
        Fault f = make(Slow, request);
        f.delayMs = delayMs;
        return f;
    }
    static Fault canned(const QString& request, const QByteArray& body)
    {
        Fault f = make(Canned, request);
        f.body = body;
        return f;
    }
};

struct Received {
    Request request;
    qint64 startMs = 0;       // since the server started
    qint64 endMs = 0;
};

class Server {
public:
    explicit Server(State state = {}, Encoding encoding = Encoding::Utf8);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on host:port (0: an ephemeral port); returns the port. Throws std::runtime_error.
    int start(int port = 0, const QString& host = QStringLiteral("127.0.0.1"));
    void stop();
    int port() const { return m_port; }
    QString address() const;          // "host:port"

    // Stops listening (connections are refused) or listens again on the same port.
    void refuseConnections(bool refuse);

    void setEncoding(Encoding encoding);
    void addFault(const Fault& fault);
    void setFault(const Fault& fault) { clearFaults(); addFault(fault); }
    void clearFaults();

    template <class F>
    auto withState(F&& f)
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        return f(m_state);
    }

    std::vector<Received> received() const;
    std::vector<Received> received(const QString& requestName) const;
    void clearReceived();
    int maxConcurrent() const { return m_maxConcurrent.load(); }
    void resetConcurrency() { m_maxConcurrent = 0; }

    // The answer to a request body, without HTTP (applies the faults that do not need a socket).
    QByteArray answer(const QByteArray& body);

    // What goes back over HTTP: the body, its status and how it is delivered.
    struct Reply {
        QByteArray body;
        int status = 200;
        Fault::Kind delivery = Fault::None;   // None, Cut or Trickle
        int trickleMs = 0;
    };
    Reply reply(const QByteArray& body);

    // Reads a command-line fault "KIND[:REQUEST]" (hang, slow, refuse, error, cut); nullopt when
    // the kind is unknown. "refuse" for every request is refuseConnections(true), not a Fault.
    static std::optional<Fault> ParseFault(const QString& text);

private:
    void listen();
    std::optional<Fault> takeFault(const QString& request);

    State m_state;
    mutable std::mutex m_stateMutex;
    Encoding m_encoding;
    std::vector<Fault> m_faults;
    std::vector<Received> m_received;
    std::condition_variable m_wake;
    bool m_stopping = false;
    quint64 m_faultGeneration = 0;
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_maxConcurrent{0};
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    QString m_host;
    int m_port = 0;
    qint64 m_startedMs = 0;
};

}  // namespace vx7sim
