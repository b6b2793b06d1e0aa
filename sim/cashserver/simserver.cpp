/*
 * Serves the simulator over HTTP. A cpp-httplib server runs its accept loop on m_thread with a
 * pool of eight workers, and every POST outside /control/ goes to reply. reply records the request
 * in m_received, takes the first matching fault and otherwise answers through Respond from
 * m_state, holding m_stateMutex throughout, so requests are answered one at a time except while a
 * fault waits on m_wake. clearFaults and stop release those waits by raising m_faultGeneration or
 * setting m_stopping and notifying m_wake. start must run before refuseConnections or address mean
 * anything, and stop joins the listening thread.
 */
#include "simserver.h"

#include "simcontrol.h"

#include <QDateTime>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace vx7sim {

Server::Server(State state, Encoding encoding) : m_state(std::move(state)), m_encoding(encoding) {}

Server::~Server()
{
    stop();
}

QString Server::address() const
{
    return QStringLiteral("%1:%2").arg(m_host).arg(m_port);
}

void Server::setEncoding(Encoding encoding)
{
    // Taken under the lock because reply reads m_encoding while holding it.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_encoding = encoding;
}

void Server::addFault(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_faults.push_back(fault);
}

void Server::clearFaults()
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_faults.clear();
        // Waiting Hang and Slow requests compare this generation with the one they saw and stop
        // waiting once it changes; notify_all runs after the lock is released so they can take it
        // at once.
        ++m_faultGeneration;
    }
    m_wake.notify_all();
}

// Called from reply with m_stateMutex held. The first fault in insertion order that names this
// request, or names none, wins. A positive times counts down and removes the fault at zero, while
// -1 keeps it until clearFaults.
std::optional<Fault> Server::takeFault(const QString& request)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!it->request.isEmpty() && it->request != request)
            continue;
        // Copied before erase, which would invalidate the iterator.
        Fault f = *it;
        if (it->times > 0 && --it->times == 0)
            m_faults.erase(it);
        return f;
    }
    return std::nullopt;
}

std::vector<Received> Server::received() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_received;
}

std::vector<Received> Server::received(const QString& requestName) const
{
    std::vector<Received> out;
    // The copy is taken under the lock by received(), and the filtering then runs without it.
    for (Received& r : received())
        if (r.request.name == requestName)
            out.push_back(std::move(r));
    return out;
}

void Server::clearReceived()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_received.clear();
}

QByteArray Server::answer(const QByteArray& body)
{
    // Status and Cut or Trickle delivery are dropped here: an HttpError fault yields just its
    // error body, and a cut answer comes back whole.
    return reply(body).body;
}

std::optional<Fault> Server::ParseFault(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // The kind is trimmed and case-insensitive, and the request name is trimmed: " Hang :
    // QSetStatus" gives a Hang fault for QSetStatus, and "hang:" applies to every request.
    const QString kind = (colon < 0 ? text : text.left(colon)).trimmed().toLower();
    const QString request = colon < 0 ? QString() : text.mid(colon + 1).trimmed();
    if (kind == QLatin1String("hang"))
        return Fault::make(Fault::Hang, request);
    if (kind == QLatin1String("slow")) {
        // "slow" becomes a Trickle fault, not Slow: the answer goes out in pieces spread over 3000
        // ms.
        Fault f = Fault::make(Fault::Trickle, request);
        f.delayMs = 3000;
        return f;
    }
    if (kind == QLatin1String("refuse"))
        return Fault::make(Fault::Refuse, request);
    if (kind == QLatin1String("error")) {
        Fault f = Fault::make(Fault::HttpError, request);
        f.text = QStringLiteral("Internal error of the cash server");
        return f;
    }
    if (kind == QLatin1String("cut"))
        return Fault::make(Fault::Cut, request);
    return std::nullopt;
}

Server::Reply Server::reply(const QByteArray& body)
{
    // Times in m_received are milliseconds since start was called.
    qint64 start = QDateTime::currentMSecsSinceEpoch() - m_startedMs;
    int now = ++m_inFlight;
    // Raises m_maxConcurrent to the in-flight count unless another thread already raised it
    // further; a failed exchange reloads seen, and the loop ends once now is no longer above it.
    // Requests still waiting for the mutex count as in flight.
    for (int seen = m_maxConcurrent.load(); now > seen && !m_maxConcurrent.compare_exchange_weak(seen, now);) {
    }
    struct Leave {
        std::atomic<int>& n;
        // Decrements the in-flight count on every return path below.
        ~Leave() { --n; }
    } leave{m_inFlight};

    std::optional<Request> request = ParseRequest(body);
    std::unique_lock<std::mutex> lock(m_stateMutex);
    Received rec;
    // A body that does not parse is recorded with an empty name and its raw bytes, so only faults
    // without a request name apply to it before it gets "Bad request".
    rec.request = request.value_or(Request{QString(), {}, {}, body});
    rec.startMs = start;
    // The record is reached by index because the waits below release the lock, and other requests
    // may grow m_received meanwhile.
    size_t index = m_received.size();
    m_received.push_back(rec);
    Reply out;
    auto finish = [&](QByteArray bytes) {
        m_received[index].endMs = QDateTime::currentMSecsSinceEpoch() - m_startedMs;
        out.body = std::move(bytes);
        return out;
    };
    std::optional<Fault> fault = takeFault(rec.request.name);
    if (fault) {
        switch (fault->kind) {
        case Fault::None:
            break;
        case Fault::ErrorText:
            return finish(ErrorAnswer(fault->text, m_encoding));
        case Fault::BrokenXml:
            return finish(QByteArrayLiteral("<?xml version=\"1.0\"?>\n<VX7QueryResult ErrorText=\"\"><Order"));
        case Fault::Canned:
            return finish(fault->body);
        case Fault::Empty:
            return finish(QByteArray());
        case Fault::Slow: {
            // Waits at most delayMs with the lock released, ends early on stop or clearFaults,
            // then falls through to the normal answer.
            quint64 generation = m_faultGeneration;
            m_wake.wait_for(lock, std::chrono::milliseconds(fault->delayMs),
                            [&] { return m_stopping || m_faultGeneration != generation; });
            break;
        }
        case Fault::Hang: {
            quint64 generation = m_faultGeneration;
            // Waits with no limit; only stop or clearFaults ends it, and the answer is then empty.
            m_wake.wait(lock, [&] { return m_stopping || m_faultGeneration != generation; });
            return finish(QByteArray());
        }
        case Fault::HttpError:
            out.status = 500;
            return finish(ErrorAnswer(fault->text, m_encoding));
        case Fault::Refuse:
            out.status = 503;
            return finish(QByteArray());
        case Fault::Cut:
        case Fault::Trickle:
            // These still produce the normal answer; only its delivery over the socket changes, in
            // listen.
            out.delivery = fault->kind;
            out.trickleMs = fault->delayMs;
            break;
        }
    }
    if (!request)
        return finish(ErrorAnswer(QStringLiteral("Bad request"), m_encoding));
    return finish(Respond(m_state, *request, m_encoding));
}

int Server::start(int port, const QString& host)
{
    m_host = host;
    m_port = port;
    // Set before listen so recorded times count from this start.
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Cleared so a server started again after stop does not release every wait at once.
        m_stopping = false;
    }
    listen();
    return m_port;
}

void Server::listen()
{
    m_http = std::make_unique<httplib::Server>();
    // At most eight requests are served at the same time.
    m_http->new_task_queue = [] { return new httplib::ThreadPool(8); };
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        Reply out = reply(QByteArray::fromStdString(req.body));
        res.status = out.status;
        if (out.delivery == Fault::None) {
            res.set_content(out.body.toStdString(), "text/xml");
            return;
        }
        auto body = std::make_shared<std::string>(out.body.toStdString());
        const size_t whole = body->size();
        const bool cut = out.delivery == Fault::Cut;
        const int pieces = 20;
        // Cut sends without pauses; a trickle waits trickleMs/20 before each piece, at least 1 ms,
        // so 3000 ms gives 150 ms per piece.
        const int pauseMs = cut ? 0 : std::max(out.trickleMs / pieces, 1);
        res.set_content_provider(whole, "text/xml",
            [this, body, whole, cut, pauseMs](size_t offset, size_t, httplib::DataSink& sink) {
                // Sending stops at half the length: for 1000 bytes, 50-byte pieces go out up to
                // offset 500 and the next call drops the connection; a 1-byte body is dropped
                // before anything is sent.
                if (cut && offset >= whole / 2)
                    return false;   // the connection is dropped mid-answer
                const size_t piece = std::max<size_t>(whole / pieces, 1);
                size_t n = std::min(piece, (cut ? whole / 2 : whole) - offset);
                if (pauseMs > 0) {
                    std::unique_lock<std::mutex> lock(m_stateMutex);
                    // A stop during a pause drops the connection instead of finishing the answer.
                    if (m_wake.wait_for(lock, std::chrono::milliseconds(pauseMs), [this] { return m_stopping; }))
                        return false;
                }
                sink.write(body->data() + offset, n);
                return true;
            });
    };
    // The /control/ routes are registered first so the catch-all pattern below does not take them;
    // "/" is added separately beside the pattern.
    InstallControl(*m_http, *this);
    m_http->Post(R"(/.*)", handler);
    m_http->Post("/", handler);
    m_http->set_read_timeout(30, 0);
    m_http->set_write_timeout(30, 0);
    // An idle kept-alive connection is closed after a second (a stop waits for it).
    m_http->set_keep_alive_timeout(1);
    // Headers and body go out as separate writes; without this a kept-alive connection waits for
    // the client's delayed acknowledgement before the body (about 40 ms per exchange).
    m_http->set_tcp_nodelay(true);
    // Address reuse (a restart while old connections linger) but never port sharing: a port
    // another copy listens on is refused instead of silently sharing its connections.
    m_http->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    std::string host = m_host.toStdString();
    if (m_port == 0) {
        // A negative result means the ephemeral bind failed; otherwise m_port becomes the chosen
        // port, which a later refuseConnections(false) reuses.
        m_port = m_http->bind_to_any_port(host);
        if (m_port < 0)
            throw std::runtime_error("vx7sim: cannot bind " + host);
    } else if (!m_http->bind_to_port(host, m_port)) {
        throw std::runtime_error("vx7sim: cannot listen on " + host + ":" + std::to_string(m_port)
            + " (the port is in use or the address is not this machine's)");
    }
    // The accept loop runs on its own thread so start can return once listening.
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    // A stop before the accept loop runs would be lost and leave the thread listening.
    while (!m_http->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Server::refuseConnections(bool refuse)
{
    // Refusing stops the HTTP server, joins its thread and destroys it so the port is closed;
    // listening again binds the same m_port and does nothing while already listening.
    if (refuse) {
        if (m_http) {
            m_http->stop();
            if (m_thread.joinable())
                m_thread.join();
            m_http.reset();
        }
    } else if (!m_http) {
        listen();
    }
}

void Server::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Set under the lock and announced before the HTTP server stops, so waiting requests end
        // instead of holding up the shutdown.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_http)
        m_http->stop();
    if (m_thread.joinable())
        m_thread.join();
    // Calling stop again, as the destructor does, finds no server and no joinable thread.
    m_http.reset();
}

}  // namespace vx7sim
