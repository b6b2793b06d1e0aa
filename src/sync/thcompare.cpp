/*
 * The comparison cycle runs on its own thread, and the main window keeps that thread going.
 * THCompare builds a CompareContext that holds the cash client, the holder source, the data module
 * and the stop state. run copies the shared pointer to it, so an abandoned thread keeps using the
 * context after its THCompare is gone. CompareThreadControl keeps one current THCompare and
 * replaces it when check finds heartbeats stopped. Threads that do not end go into m_abandoned and
 * are deleted only once they have finished.
 */
#include "sync/thcompare.h"

#include "cashserver/vx7client.h"
#include "core/errors.h"
#include "core/heartbeat.h"
#include "core/messages.h"
#include "core/shared.h"
#include "sync/comparecycle.h"
#include "sync/compdm.h"
#include "sync/unstoredorders.h"

#include <QCoreApplication>

#include <chrono>

void CompareContext::postHeartbeat()
{
    // The window is posted to under the mutex, so once detachWindow has returned no later
    // heartbeat can reach the window.
    std::lock_guard<std::mutex> lock(mutex);
    if (window)
        QCoreApplication::postEvent(window, new HeartbeatEvent(HeartbeatEvent::Word));
}

bool CompareContext::pause(int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    // wait_for with a predicate returns true once stop is set, so the result is negated: true
    // after a full sleep, false on stop.
    return !wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop.load(); });
}

THCompare::THCompare(std::shared_ptr<Shared> shared, QObject* window, std::unique_ptr<VX7Transport> transport,
    const HolderSourceFactory& holders, int cyclePauseMs, std::shared_ptr<UnstoredOrders> unstored)
    : m_ctx(std::make_shared<CompareContext>())
    , m_cyclePauseMs(cyclePauseMs)
{
    setObjectName(QStringLiteral("ThredCompare"));
    m_ctx->shared = std::move(shared);
    m_ctx->window = window;
    m_ctx->unstored = unstored ? std::move(unstored) : std::make_shared<UnstoredOrders>();
    m_ctx->cash = std::make_unique<VX7Client>(*m_ctx->shared, std::move(transport));
    if (holders)
        m_ctx->holders = holders(*m_ctx->shared);
    m_ctx->dm = std::make_unique<TCompDM>(*m_ctx->shared);
    m_openError = m_ctx->dm->openError();
}

THCompare::~THCompare()
{
    // Only a thread that is not running is deleted (CompareThreadControl keeps the others).
    wait();
}

void THCompare::requestStop()
{
    requestInterruption();
    {
        // The flag is set under the mutex that pause waits on, so a pause that has just tested it
        // cannot miss the notify that follows.
        std::lock_guard<std::mutex> lock(m_ctx->mutex);
        m_ctx->stop = true;
    }
    m_ctx->wake.notify_all();
    if (VX7Transport* t = m_ctx->cash->transport())
        t->cancel();
    if (m_ctx->holders)
        m_ctx->holders->cancel();
}

bool THCompare::cancelDatabaseCall()
{
    return m_ctx->dm->CancelOperation();
}

QString THCompare::endMessage() const
{
    std::lock_guard<std::mutex> lock(m_ctx->mutex);
    return m_ctx->endMessage;
}

void THCompare::detachWindow()
{
    std::lock_guard<std::mutex> lock(m_ctx->mutex);
    m_ctx->window = nullptr;
}

void THCompare::run()
{
    // The thread's own hold on what it uses: it outlives the THCompare's and the window's.
    const std::shared_ptr<CompareContext> ctx = m_ctx;
    Shared& shared = *ctx->shared;
    ComparisonWork work(shared, *ctx->cash, *ctx->dm, ctx->holders.get());
    work.setStopFlag(&ctx->stop);
    work.setUnstored(ctx->unstored);
    work.setHeartbeat([&ctx] { ctx->postHeartbeat(); });
    work.setCommitPause([&ctx](int ms) { ctx->pause(ms); });
    const int pauseMs = m_cyclePauseMs;
    try {
        // A StationError or any std::exception ends the loop; the error is logged, cut to 255
        // characters, and kept as endMessage.
        while (!ctx->stop) {
            work.CompareCycle();
            // A heartbeat follows only a completed cycle and a full pause; a stop during the pause
            // breaks out without one.
            if (!ctx->pause(pauseMs))
                break;
            ctx->postHeartbeat();
        }
    } catch (const StationError& e) {
        shared.WriteLog((QString::fromUtf8(msg::LogCompareEnded) + e.message()).left(255));
        std::lock_guard<std::mutex> lock(ctx->mutex);
        ctx->endMessage = e.message();
    } catch (const std::exception& e) {
        shared.WriteLog((QString::fromUtf8(msg::LogCompareEnded) + QString::fromLocal8Bit(e.what())).left(255));
        std::lock_guard<std::mutex> lock(ctx->mutex);
        ctx->endMessage = QString::fromLocal8Bit(e.what());
    }
    // Reached after a stop or a caught error, so the connection is released on this thread.
    ctx->dm->Release();
}

// ---- the main window's side ------------------------------------------------------------------

CompareThreadControl::CompareThreadControl(Options options)
    : m_options(std::move(options))
{
    if (!m_options.unstored)
        m_options.unstored = std::make_shared<UnstoredOrders>();
}

CompareThreadControl::~CompareThreadControl()
{
    stop();
    reap();
    // Threads still running are left alone (never deleted under themselves).
    m_abandoned.clear();
}

void CompareThreadControl::start()
{
    std::unique_ptr<VX7Transport> transport = m_options.makeTransport ? m_options.makeTransport() : nullptr;
    auto thread = std::make_unique<THCompare>(
        m_options.shared, m_options.window, std::move(transport), m_options.holders, m_options.cyclePauseMs,
        m_options.unstored);
    // A connection that could not open is logged and reported, but the thread is started all the
    // same.
    if (!thread->openError().isEmpty()) {
        m_options.shared->WriteLog(thread->openError().left(255));
        if (m_options.reportError)
            m_options.reportError(thread->openError());
    }
    thread->start();
    m_thread = std::move(thread);
}

bool CompareThreadControl::check(const QDateTime& lastHeartbeat, const QDateTime& now)
{
    reap();
    // Example: a heartbeat 151000 ms before now is past the default 150000 ms limit, so the thread
    // is replaced; exactly 150000 ms is not.
    if (lastHeartbeat.msecsTo(now) <= m_options.silenceLimitMs)
        return false;
    m_options.shared->WriteLog(QString::fromUtf8(msg::LogCompareReplaced));
    if (m_thread) {
        // The thread is detached first so the abandoned one posts no more heartbeats; its database
        // call is cancelled only while it still runs.
        m_thread->detachWindow();
        m_thread->requestStop();
        if (!m_thread->isFinished())
            m_thread->cancelDatabaseCall();
        abandon(std::move(m_thread));
    }
    ++m_replacements;
    start();
    return true;
}

bool CompareThreadControl::stop()
{
    if (!m_thread)
        return true;
    m_thread->detachWindow();
    m_thread->requestStop();
    // The join has two phases. With the defaults, the thread gets 1500 ms to notice the stop; then
    // its database call is cancelled and 500 ms more are allowed.
    bool ended = m_thread->wait(QDeadlineTimer(m_options.joinLimitMs));
    if (!ended) {
        m_thread->cancelDatabaseCall();
        ended = m_thread->wait(QDeadlineTimer(m_options.cancelJoinMs));
    }
    if (!ended)
        m_options.shared->WriteLog(QString::fromUtf8(msg::LogCompareAbandoned));
    abandon(std::move(m_thread));
    return ended;
}

void CompareThreadControl::abandon(std::unique_ptr<THCompare> thread)
{
    // A finished thread is destroyed when the unique_ptr leaves this scope; a running one is
    // released into m_abandoned and deleted by a later reap.
    if (thread->isFinished())
        return; // deleted here: it has ended
    m_abandoned.push_back(thread.release());
}

void CompareThreadControl::reap()
{
    std::erase_if(m_abandoned, [](THCompare* t) {
        if (!t->isFinished())
            return false;
        delete t;
        return true;
    });
}

int CompareThreadControl::abandonedRunning() const
{
    int n = 0;
    for (THCompare* t : m_abandoned)
        n += t->isFinished() ? 0 : 1;
    return n;
}
