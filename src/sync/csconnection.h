#pragma once
// CSConnection: the TCP client of the CardSystem exchange. Blocking reads and writes with
// time-outs, a line reader (LF-ended, a CR before the LF dropped) and a reader of an exact
// number of bytes, on one socket that stays open between requests and is connected again only
// when it is found closed. interrupt() ends a wait at once from another thread.
//
//   CSConnection& c = ProcessCSConnection();
//   if (!c.isConnected()) c.connectTo(host, port, 10000);
//   c.send(message, 10000); c.readLine(line, 60000, &error);
//
// Threading: one thread at a time uses a connection: a request holds exchangeLock() from its
// connect to the end of its answer (a comparison thread being replaced may still be in a request
// when its successor starts one). interrupt() and clearInterrupt() may be called from any thread.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>

class CSConnection {
public:
    enum class Result { Ok, Timeout, Closed, Error, Interrupted };

    CSConnection();
    ~CSConnection();
    CSConnection(const CSConnection&) = delete;
    CSConnection& operator=(const CSConnection&) = delete;

    // Open and not closed by the peer (a peer's close is seen without reading).
    bool isConnected();
    // Connects to host:port (any address the name resolves to), waiting at most timeoutMs;
    // throws StationError with the system's message. An open socket is closed first.
    void connectTo(const QString& host, quint16 port, int timeoutMs);
    void disconnect();
    // Drops bytes the peer sent beyond the last answer (they would be read as the next one).
    void discardPending();

    // Sends all bytes; Error (with the message) when the peer is gone.
    Result send(const QByteArray& data, int timeoutMs, QString* error);
    // One line without its LF (and the CR before it); a line longer than maxLength is an Error.
    Result readLine(QByteArray& line, int timeoutMs, QString* error, qsizetype maxLength = 1 << 20);
    // Exactly `count` bytes; each wait for more data lasts at most timeoutMs.
    Result readBytes(qsizetype count, QByteArray& out, int timeoutMs, QString* error);

    // Ends a wait in progress and every later one until clearInterrupt(); any thread.
    void interrupt();
    void clearInterrupt();

    std::mutex& exchangeLock() { return m_exchange; }

private:
    // Waits for the socket to become readable (or writable); Ok, Timeout or Interrupted.
    Result wait(bool forWrite, int timeoutMs);
    Result fill(int timeoutMs, QString* error);   // appends what arrives to m_buffer

    std::mutex m_exchange;
    int m_fd = -1;
    int m_wake = -1;   // eventfd written by interrupt()
    std::atomic<bool> m_interrupted { false };
    QByteArray m_buffer;   // bytes read and not yet handed out
};

// The one CardSystem connection of the process, created on first use and never closed by the
// station.
CSConnection& ProcessCSConnection();
