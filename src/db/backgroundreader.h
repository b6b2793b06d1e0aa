#pragma once
// BackgroundReader: reads a Dataset on a worker thread with a connection of its own, so that a
// long query never holds up the window's thread. The worker's attachment only ever reads (each
// read in a short read-only read-committed transaction that ends after the fetch); it is made on
// the first read, made again after any failure, and closed when the reader is destroyed.
//
// Usage (the window's thread):
//     auto fresh = std::make_unique<Dataset>();
//     fresh->copySetup(cdsOrders);
//     reader.read(std::move(fresh), params, [](Dataset& d) { /* worker: calc function */ },
//                 [&](std::unique_ptr<Dataset> rows, const QString& error) {
//                     if (error.isEmpty()) { cdsOrders.swapRows(*rows); reader.release(std::move(rows)); }
//                 });
//
// Threading: made, called and destroyed on one thread (the window's); `done` runs there too, from
// its event loop, and never after the reader is destroyed. `prepare` runs on the worker. One read
// at a time: read() while busy() is refused.

#include "db/firebird.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class Dataset;

class BackgroundReader : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::unique_ptr<Dataset> rows, const QString& error)>;

    explicit BackgroundReader(QObject* parent = nullptr);
    ~BackgroundReader() override;   // cancels a running read and waits for the worker

    bool busy() const { return m_busy; }
    // Opens `fresh` (set up with copySetup, no connection) on the worker's connection to the
    // database of `params`; `prepare` runs on the worker first (e.g. to set the calculation
    // function). `done` gets the opened dataset back on this thread, or the error's message.
    // False (nothing started) while a read is running.
    bool read(std::unique_ptr<Dataset> fresh, const fb::ConnectionParams& params,
              std::function<void(Dataset&)> prepare, Done done);
    // Releases a dataset (for example the old rows given back by swapRows) on the worker, and
    // gives the freed memory back to the system there.
    void release(std::unique_ptr<Dataset> rows);

private:
    // Worker side.
    void run(Dataset* fresh, const fb::ConnectionParams& params, const std::function<void(Dataset&)>& prepare,
             QString& error);

    QThread m_thread;
    QObject* m_worker = nullptr;   // lives on m_thread; the queue of the worker's jobs
    bool m_busy = false;
    std::atomic<bool> m_stopping {false};
    std::mutex m_connLock;         // guards m_conn being made or dropped against a cancel
    std::unique_ptr<fb::Connection> m_conn;   // used on the worker only
    fb::ConnectionParams m_connParams;
};
