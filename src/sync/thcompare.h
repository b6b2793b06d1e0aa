#pragma once
// THCompare: the comparison thread of a branch's main station, and CompareThreadControl, which
// starts it for the main window, replaces it when its heartbeat stops (the watchdog) and stops
// it when the window goes.
//
//   CompareThreadControl control(options);     // shared state, window, transport, holders
//   control.start();                            // creates the thread, which starts running
//   // each second: control.check(lastHeartbeat, clock.now());
//   control.stop();                             // before the window and the shared state go
//
// The thread repeats CompareCycle, sleeps the cycle pause and posts a HeartbeatEvent (1331, 33)
// to the window, until it is asked to stop or an error leaves the cycle.
//
// Shutdown: stop() sets the stop flag, wakes the pause, cuts the thread's cash-server request
// (its own transport's cancel()) and CardSystem request, and joins with a time limit; past the
// limit it cancels the thread's database call (the attachment's cancel operation) and joins
// again. A thread still running after that is left to end by itself: everything it uses (shared
// state and its locks, its client, data module and connection) is held by the thread through
// shared ownership, and it posts no more heartbeats. The thread itself closes its connection
// as its last step. A running THCompare object is never deleted.
//
// Threading: CompareThreadControl and the THCompare methods other than run() are used on the
// main thread. The thread reads only settings of the shared state; it takes CashServerLock (its
// cash-server requests) and LogLock (its log lines), always through RAII guards.

#include "sync/holdersource.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Shared;
class TCompDM;
class UnstoredOrders;
class VX7Client;
class VX7Transport;

// The station's constants of the comparison thread.
struct CompareTiming {
    static constexpr int CyclePauseMs = 1000;         // sleep after each cycle
    static constexpr qint64 SilenceLimitMs = 150'000; // 2 min 30 s without a heartbeat
    static constexpr int JoinLimitMs = 1500;          // stop: wait before cancelling the database call
    static constexpr int CancelJoinMs = 500;          // stop: wait after cancelling it
};

// What one comparison thread works with; shared by the thread and its THCompare object, so it
// lives as long as either needs it.
struct CompareContext {
    std::shared_ptr<Shared> shared;
    std::unique_ptr<VX7Client> cash;
    std::unique_ptr<HolderSource> holders;
    std::unique_ptr<TCompDM> dm;
    std::shared_ptr<UnstoredOrders> unstored;   // outlives the thread: handed to its successor
    std::atomic<bool> stop { false };
    std::mutex mutex;                 // guards window and the pause
    std::condition_variable wake;
    QObject* window = nullptr;        // receives the heartbeat; cleared before the window goes
    QString endMessage;               // the error that ended the thread (guarded by mutex)

    void postHeartbeat();
    // Sleeps up to ms; false when the stop flag was set meanwhile.
    bool pause(int ms);
};

class THCompare final : public QThread {
    Q_OBJECT
public:
    // Creates the data module and its connection on the calling thread (a connection that
    // cannot open is kept as openError(); each database step tries again). Does not start.
    THCompare(std::shared_ptr<Shared> shared, QObject* window, std::unique_ptr<VX7Transport> transport,
        const HolderSourceFactory& holders, int cyclePauseMs = CompareTiming::CyclePauseMs,
        std::shared_ptr<UnstoredOrders> unstored = nullptr);
    ~THCompare() override;

    QString openError() const { return m_openError; }
    // The error that ended the thread's cycles (empty while it runs or when it was stopped).
    QString endMessage() const;
    // The stop flag, the pause woken, the cash-server and CardSystem requests cut.
    void requestStop();
    // The database statement in progress is cancelled.
    bool cancelDatabaseCall();
    // No more heartbeats to the window.
    void detachWindow();
    const std::shared_ptr<CompareContext>& context() const { return m_ctx; }

protected:
    void run() override;

private:
    std::shared_ptr<CompareContext> m_ctx;
    QString m_openError;
    int m_cyclePauseMs;
};

class CompareThreadControl {
public:
    struct Options {
        std::shared_ptr<Shared> shared;
        QObject* window = nullptr;
        // The transport of each new thread's own cash-server client; null uses the client's
        // default (the site library of the settings, or HTTP).
        std::function<std::unique_ptr<VX7Transport>()> makeTransport;
        HolderSourceFactory holders;
        // Shows the error of a connection that could not be opened (the application's error box).
        std::function<void(const QString&)> reportError;
        int cyclePauseMs = CompareTiming::CyclePauseMs;
        qint64 silenceLimitMs = CompareTiming::SilenceLimitMs;
        // The orders that could not be stored, shared by the threads one after another (made
        // when not given).
        std::shared_ptr<UnstoredOrders> unstored;
        int joinLimitMs = CompareTiming::JoinLimitMs;
        int cancelJoinMs = CompareTiming::CancelJoinMs;
    };

    explicit CompareThreadControl(Options options);
    ~CompareThreadControl();
    CompareThreadControl(const CompareThreadControl&) = delete;
    CompareThreadControl& operator=(const CompareThreadControl&) = delete;

    void start();
    // The watchdog: when more than the silence limit passed since the last heartbeat, the
    // thread is abandoned (asked to stop, its calls cut) and a new one started. True then.
    bool check(const QDateTime& lastHeartbeat, const QDateTime& now);
    // Stops the running thread (see the header comment); true when it ended within the limits.
    bool stop();

    THCompare* current() const { return m_thread.get(); }
    const std::shared_ptr<UnstoredOrders>& unstored() const { return m_options.unstored; }
    int replacements() const { return m_replacements; }
    // Abandoned threads still running.
    int abandonedRunning() const;

private:
    void abandon(std::unique_ptr<THCompare> thread);
    void reap();

    Options m_options;
    std::unique_ptr<THCompare> m_thread;
    std::vector<THCompare*> m_abandoned;
    int m_replacements = 0;
};
