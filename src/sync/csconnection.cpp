/*
 * Keeps one TCP stream socket, nonblocking underneath, and builds blocking calls with time-outs on
 * poll, plus an eventfd through which another thread can wake a wait. connectTo tries each
 * resolved address in turn. send, readLine and readBytes all block only inside wait(), and the two
 * readers pull data through fill() into m_buffer, which holds bytes received but not yet handed
 * out. A peer close or socket error closes the socket and sets m_fd to -1, so isConnected() then
 * reports false. An interrupt() stays in force until clearInterrupt().
 */
#include "sync/csconnection.h"

#include "core/errors.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Turns an errno value into the system's message, decoded with the local 8-bit encoding.
QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

CSConnection::CSConnection()
{
    // Can fail and leave -1. Waits then poll only the socket, and an interrupt is noticed only
    // when that poll returns.
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CSConnection::~CSConnection()
{
    disconnect();
    if (m_wake >= 0)
        ::close(m_wake);
}

bool CSConnection::isConnected()
{
    if (m_fd < 0)
        return false;
    // A zero time-out checks the state without blocking. POLLRDHUP also reports a peer that has
    // shut down its sending side.
    pollfd p { m_fd, short(POLLIN | POLLRDHUP), 0 };
    // A failing poll leaves the socket as it is and reports it connected.
    if (::poll(&p, 1, 0) < 0)
        return true;
    if (p.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) {
        disconnect();
        return false;
    }
    if (p.revents & POLLIN) {
        char c;
        // MSG_PEEK leaves the byte in the socket, so data waiting for the next read is not
        // consumed. A result of 0 here means the peer closed with nothing left to read.
        const ssize_t n = ::recv(m_fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            disconnect();
            return false;
        }
    }
    return true;
}

void CSConnection::connectTo(const QString& host, quint16 port, int timeoutMs)
{
    // Also clears m_buffer, so no bytes from the previous peer survive.
    disconnect();
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray name = host.trimmed().toUtf8();
    const QByteArray service = QByteArray::number(port);
    if (const int rc = ::getaddrinfo(name.constData(), service.constData(), &hints, &found); rc != 0)
        throw StationError(QStringLiteral("%1: %2").arg(host, QString::fromLocal8Bit(::gai_strerror(rc))));
    QString lastError = QStringLiteral("no address");
    QElapsedTimer timer;
    // One timer covers every address, so timeoutMs is a total budget. For example, with 10000 ms,
    // if the first address uses all 10000 ms, the next gets 0 ms left; wait() returns Timeout at
    // once and that address fails with ETIMEDOUT.
    timer.start();
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = systemError(errno);
            continue;
        }
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc < 0 && errno == EINPROGRESS) {
            // wait() polls m_fd, so the new socket is lent to it and taken back at once; a failed
            // attempt therefore leaves no socket recorded.
            m_fd = fd;
            const int left = int(qMax<qint64>(0, timeoutMs - timer.elapsed()));
            const Result w = wait(true, left);
            m_fd = -1;
            if (w == Result::Ok) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                rc = err ? -1 : 0;
                errno = err;
            } else {
                // An interrupt is reported as ECANCELED so that lastError gets a message.
                errno = w == Result::Timeout ? ETIMEDOUT : ECANCELED;
                rc = -1;
            }
        }
        if (rc == 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_fd = fd;
            m_buffer.clear();
            ::freeaddrinfo(found);
            return;
        }
        lastError = systemError(errno);
        ::close(fd);
        // After interrupt(), no further addresses are tried.
        if (m_interrupted)
            break;
    }
    ::freeaddrinfo(found);
    // Carries the error of the last address tried. "no address" remains only when the resolved
    // list was empty.
    throw StationError(QStringLiteral("%1:%2: %3").arg(host).arg(port).arg(lastError));
}

void CSConnection::disconnect()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
}

void CSConnection::discardPending()
{
    m_buffer.clear();
    if (m_fd < 0)
        return;
    char chunk[4096];
    // Drains without blocking until recv returns 0 or fails, for example with EAGAIN. The socket
    // stays open even when the peer has closed it.
    while (::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
    }
}

CSConnection::Result CSConnection::wait(bool forWrite, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Checked before each poll, so an interrupt made before the call returns at once.
        if (m_interrupted)
            return Result::Interrupted;
        // Recomputed on each pass, so a retry after EINTR does not extend the total. For example,
        // with 5000 ms and a signal at 3000 ms, the next poll waits 2000 ms.
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return Result::Timeout;
        pollfd p[2] = { { m_fd, short(forWrite ? POLLOUT : POLLIN), 0 }, { m_wake, POLLIN, 0 } };
        const int rc = ::poll(p, m_wake >= 0 ? 2 : 1, int(left));
        if (rc < 0 && errno == EINTR)
            continue;
        if (m_interrupted)
            return Result::Interrupted;
        // Any event on the socket counts as Ok, including POLLERR and POLLHUP; the recv or
        // getsockopt that follows then reports the error. A poll time-out loops back to the time
        // check, which returns Timeout.
        if (rc > 0 && p[0].revents)
            return Result::Ok;
    }
}

CSConnection::Result CSConnection::fill(int timeoutMs, QString* error)
{
    if (m_fd < 0)
        return Result::Closed;
    const Result w = wait(false, timeoutMs);
    if (w != Result::Ok)
        return w;
    char chunk[16384];
    // One recv of up to 16384 bytes per call; the callers loop until they have enough.
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n > 0) {
        m_buffer.append(chunk, n);
        return Result::Ok;
    }
    // Peer closed: the socket is closed, but bytes already in m_buffer are kept.
    if (n == 0) {
        ::close(m_fd);
        m_fd = -1;
        return Result::Closed;
    }
    // A readiness with no data still counts as Ok; the caller loops and waits again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return Result::Ok;
    if (error)
        *error = systemError(errno);
    ::close(m_fd);
    m_fd = -1;
    return Result::Error;
}

CSConnection::Result CSConnection::send(const QByteArray& data, int timeoutMs, QString* error)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        if (m_fd < 0)
            return Result::Closed;
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // Each stall waits up to timeoutMs, so a long send can take longer than that in all.
            const Result w = wait(true, timeoutMs);
            if (w != Result::Ok)
                return w;
            continue;
        }
        if (error)
            *error = systemError(errno);
        disconnect();
        return Result::Error;
    }
    return Result::Ok;
}

CSConnection::Result CSConnection::readLine(QByteArray& line, int timeoutMs, QString* error, qsizetype maxLength)
{
    for (;;) {
        // Lines already buffered are handed out without touching the socket.
        const qsizetype lf = m_buffer.indexOf('\n');
        if (lf >= 0) {
            line = m_buffer.left(lf);
            m_buffer.remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            return Result::Ok;
        }
        // The limit applies only while no LF has arrived. For example, with maxLength 1048576, a
        // buffer of 1048577 bytes with no LF is an error.
        if (m_buffer.size() > maxLength) {
            if (error)
                *error = QStringLiteral("line longer than %1 bytes").arg(maxLength);
            disconnect();
            return Result::Error;
        }
        const Result r = fill(timeoutMs, error);
        if (r != Result::Ok)
            return r;
    }
}

CSConnection::Result CSConnection::readBytes(qsizetype count, QByteArray& out, int timeoutMs, QString* error)
{
    // A count of zero or less returns an empty result without reading.
    while (m_buffer.size() < count) {
        const Result r = fill(timeoutMs, error);
        if (r != Result::Ok)
            return r;
    }
    out = m_buffer.left(count);
    m_buffer.remove(0, count);
    return Result::Ok;
}

void CSConnection::interrupt()
{
    // The flag is set before the eventfd write, so a waiter woken by the write sees it.
    m_interrupted = true;
    if (m_wake >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    }
}

void CSConnection::clearInterrupt()
{
    m_interrupted = false;
    if (m_wake >= 0) {
        uint64_t value = 0;
        // Reading a non-semaphore eventfd resets its counter to zero. The fd is nonblocking, so
        // this returns at once when nothing was written.
        [[maybe_unused]] const ssize_t n = ::read(m_wake, &value, sizeof value);
    }
}

CSConnection& ProcessCSConnection()
{
    // A function-local static is built on the first call (initialisation is thread-safe) and
    // destroyed at program exit.
    static CSConnection connection;
    return connection;
}
