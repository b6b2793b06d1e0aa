/*
 * Runs Dataset reads on a dedicated QThread, using a plain worker object as the queue that queued
 * invokeMethod calls post jobs to. read() hands the dataset to the worker thread. run() then opens
 * it on a connection that is reused while the parameters match, and the result goes back to the
 * caller's thread inside a shared box before `done` runs. release() deletes old datasets on the
 * worker. The destructor sets a stop flag, cancels a running operation under the connection lock,
 * drops the connection on the worker and joins the thread.
 */
#include "db/backgroundreader.h"

#include "db/dataset.h"

#include <malloc.h>

namespace {

// A difference in any of these six fields makes run() open a new connection instead of reusing the
// one it has.
bool sameDatabase(const fb::ConnectionParams& a, const fb::ConnectionParams& b)
{
    return a.database == b.database && a.user == b.user && a.password == b.password && a.charset == b.charset
        && a.role == b.role && a.codePage == b.codePage;
}

} // namespace

BackgroundReader::BackgroundReader(QObject* parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("BackgroundReader"));
    // Has no parent, so it can be moved to the thread and deleted here after the thread has
    // stopped.
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

BackgroundReader::~BackgroundReader()
{
    // Set first, so a job that has not started yet fails at once in run() instead of opening a
    // connection.
    m_stopping = true;
    {
        // A read still running on the worker ends with an error at once.
        std::lock_guard<std::mutex> lock(m_connLock);
        if (m_conn)
            m_conn->cancelOperation();
    }
    // The connection is closed on the worker, after whatever it is doing now.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            std::lock_guard<std::mutex> lock(m_connLock);
            m_conn.reset();
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

bool BackgroundReader::read(std::unique_ptr<Dataset> fresh, const fb::ConnectionParams& params,
                            std::function<void(Dataset&)> prepare, Done done)
{
    // One read at a time; m_busy is only read and written on this object's thread, by read() and
    // the reply lambda.
    if (m_busy || !fresh)
        return false;
    m_busy = true;
    QThread* home = thread();
    // The dataset travels in a box that frees it wherever a dropped job ends.
    struct Box {
        std::unique_ptr<Dataset> rows;
    };
    // Both lambdas share the box, so the dataset is freed with it if a queued call is dropped, for
    // example when the reader is gone before the reply arrives.
    auto box = std::make_shared<Box>();
    box->rows = std::move(fresh);
    // An object with a parent cannot be moved to another thread, so the parent is cut first.
    box->rows->setParent(nullptr);
    box->rows->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_worker,
        [this, box, params, prepare = std::move(prepare), done = std::move(done), home]() mutable {
            QString error;
            run(box->rows.get(), params, prepare, error);
            // Moved back from the worker, the thread that owns it now, because only an object's
            // own thread may push it elsewhere.
            box->rows->moveToThread(home);
            // Back on the reader's thread; dropped when the reader is gone by then.
            QMetaObject::invokeMethod(
                this,
                [this, box, error, done = std::move(done)] {
                    m_busy = false;
                    std::unique_ptr<Dataset> result = std::move(box->rows);
                    // On any error the rows are freed here, and `done` gets a null pointer
                    // together with the message.
                    if (!error.isEmpty())
                        result.reset();
                    done(std::move(result), error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void BackgroundReader::run(Dataset* fresh, const fb::ConnectionParams& params,
                           const std::function<void(Dataset&)>& prepare, QString& error)
{
    try {
        if (m_stopping)
            throw StationError(QStringLiteral("The reading was stopped"));
        // Reconnects when there is no connection, when it has closed, or when the parameters name
        // another database or login.
        if (!m_conn || !m_conn->isOpen() || !sameDatabase(m_connParams, params)) {
            auto conn = std::make_unique<fb::Connection>();
            conn->open(params);
            // The slow open runs outside the lock; only the swap is guarded against the
            // destructor's cancel.
            std::lock_guard<std::mutex> lock(m_connLock);
            m_conn = std::move(conn);
            m_connParams = params;
        }
        fresh->setConnection(m_conn.get());
        if (prepare)
            prepare(*fresh);
        fresh->open();
        // Detached again, so the dataset handed back holds no pointer to the worker's connection.
        fresh->setConnection(nullptr);
    } catch (const StationError& e) {
        // An empty message is replaced, because an empty error string would read as success in
        // read().
        error = e.message().isEmpty() ? QStringLiteral("The reading failed") : e.message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (!error.isEmpty()) {
        fresh->setConnection(nullptr);
        // A failed attachment is made anew by the next read (it may have been lost).
        std::lock_guard<std::mutex> lock(m_connLock);
        m_conn.reset();
    }
}

void BackgroundReader::release(std::unique_ptr<Dataset> rows)
{
    if (!rows)
        return;
    Dataset* d = rows.release();
    d->setParent(nullptr);
    d->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_worker,
        [d] {
            delete d;
            // glibc call that returns freed heap memory to the system after a large row set has
            // been deleted.
            malloc_trim(0);
        },
        Qt::QueuedConnection);
}
