#pragma once
// The comparison thread's work: one pass over the cash server's delivery-order list
// (CompareCycle), bringing each order's DLV_ORDERS row up to date (CompareOrder, StoreOrder),
// refreshing its client from the loyalty-card source (SyncClient) and the reference rows
// (SyncRestaurant, SyncStreet, SyncTown, SyncZone in dlvsync.cpp), all on the data module's own
// connection. THCompare runs it in a loop; the dlvsync program runs it headless.
//
//   TCompDM dm(shared);
//   ComparisonWork work(shared, cash, dm, holders.get());
//   work.setReport([](const CompareEntryReport& r) { ... });   // optional, per entry
//   work.CompareCycle();                                         // throws when the list fails
//
// Threading: one thread (the one that owns `dm`). The cash-server requests hold
// Shared::CashServerLock (VX7Client takes it); StoreOrder re-enters it while it derives DLV_TYPE.
// Log lines go through Shared::WriteLog (LogLock). Nothing is posted from here: the heartbeat
// is a callback the thread installs.

#include "cashserver/vx7order.h"
#include "sync/holdersource.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>

class Dataset;
class Shared;
class TCompDM;
class VX7Client;
namespace fb {
class Connection;
}

// What the cycle did for one order-list entry (the dlvsync program prints it).
struct CompareEntryReport {
    enum class Action { Unchanged, Stored, Skipped, Failed };
    QString orderId;         // the order identifier text
    Action action = Action::Unchanged;
    bool appended = false;   // the row was new
    QStringList columns;     // columns written, by name, in the order written
    bool deletedSent = false;   // DELETED raised and status 21 sent
    QString error;           // Failed: the error; Skipped: why
    QString restaurant;      // the restaurant check: "off", "unchanged", "renamed", "created",
                             // "not listed", or "failed: " + error
};

// Whether a cash-server delivery state replaces the stored status (the acceptance table).
bool AcceptDeliveryState(int storedStatus, int deliveryState);

// Applies the data set's pending changes to its table; a rejected row raises its server error
// (maxErrors as Dataset::apply: applying stops once the errors exceed it; negative: never).
void ApplyChanges(Dataset& ds, int maxErrors);

// The order identifier text: the visit in decimal, then the ident padded to six digits.
QString OrderIdentifierText(qint32 visit, qint32 ident);

class ComparisonWork {
public:
    ComparisonWork(Shared& shared, VX7Client& cash, TCompDM& dm, HolderSource* holders = nullptr);

    // Called before each entry (the thread posts its heartbeat from it).
    void setHeartbeat(std::function<void()> heartbeat) { m_heartbeat = std::move(heartbeat); }
    // Called after each entry with what was done.
    void setReport(std::function<void(const CompareEntryReport&)> report) { m_report = std::move(report); }
    // A stop request: the cycle leaves between entries when it is set.
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    // Tests replace the 50 ms pause between commit attempts.
    void setCommitPause(std::function<void(int)> pause) { m_pause = std::move(pause); }

    // One pass over the order list. The list request's error and SyncRestaurant's errors leave
    // it (and end the thread); every error of one order is swallowed. Returns the entries seen.
    int CompareCycle();
    void CompareOrder(const TVX7OrderItem& entry, CompareEntryReport& report);
    void StoreOrder(const TVX7Order& order, const TVX7OrderItem& entry, CompareEntryReport& report);
    void SyncClient(const TVX7Order& order, const TVX7OrderItem& entry);
    bool TryWorkTransaction(const QString& verb, fb::Connection& connection);
    QVariant SelectFieldValue(const QString& table, const QString& column, const QString& condition);

    // Reference reconciliation (dlvsync.cpp). SyncRestaurant returns what it did ("unchanged",
    // "renamed", "created", "not listed").
    QString SyncRestaurant(qint32 restaurantCode);
    void SyncStreet(const QString& streetName, qint64 townId, qint64 streetId);
    void SyncTown(const QString& townName, qint64 countryId, qint64 townId);
    void SyncZone(const QString& zoneName, qint64 zoneId);

    static constexpr int CommitAttempts = 20;
    static constexpr int CommitPauseMs = 50;

private:
    void log(const QString& message);
    void pause(int ms);

    Shared& m_shared;
    VX7Client& m_cash;
    TCompDM& m_dm;
    HolderSource* m_holders;
    std::function<void()> m_heartbeat;
    std::function<void(const CompareEntryReport&)> m_report;
    std::function<void(int)> m_pause;
    const std::atomic<bool>* m_stop = nullptr;
};
