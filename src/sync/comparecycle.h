#pragma once
// The comparison thread's work: one pass over the cash server's delivery-order list
// (CompareCycle), bringing each order's DLV_ORDERS row up to date (CompareOrder, StoreOrder),
// refreshing its client from the loyalty-card source (SyncClient) and the reference rows
// (SyncRestaurant, SyncStreet, SyncTown, SyncZone in dlvsync.cpp), all on the data module's own
// connection. THCompare runs it in a loop; the dlvsync program runs it headless.
//
// A cycle reads the stored versions and statuses of all listed orders in one statement, fetches
// the changed orders (GetOrder) and stores them in batches of at most BatchSize, one transaction
// each with a savepoint per order (a failing order is rolled back alone); a batch is committed
// before any further cash-server or CardSystem request, so no row stays locked across a request.
// The restaurant check runs once per cycle. Text that does not fit its column is cut (or its
// foreign characters replaced) and logged once per order; an order that cannot be stored is
// logged once and counted in UnstoredOrders. A CardSystem that fails is not asked again in the
// same cycle; clients not stored whole are fetched again in later cycles.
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

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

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
    QStringList adjusted;    // text made to fit ("ORDER_NUM: cut to 15 characters")
    QString client;          // the client step: "", "stored", "unchanged", "no holder", "not whole: ...",
                             // "CardSystem unavailable", "postponed"
    QString restaurant;      // the restaurant check: "off", "unchanged", "renamed", "created",
                             // "not listed", or "failed: " + error
};

// Whether a cash-server delivery state replaces the stored status (the acceptance table).
bool AcceptDeliveryState(int storedStatus, int deliveryState);

// Applies the data set's pending changes to its table; a rejected row raises its server error
// (maxErrors as Dataset::apply: applying stops once the errors exceed it; negative: never).
void ApplyChanges(Dataset& ds, int maxErrors, const QStringList& keyColumns = {});

// The order identifier text: the visit in decimal, then the ident padded to six digits.
QString OrderIdentifierText(qint32 visit, qint32 ident);

// Why an entry or its fetched order cannot be stored (empty: it can): an id or count that is not
// a whole number of its range, a delivery state outside 0..7, a sum beyond +-10^12 hundredths
// (checked arithmetic) or one that is not a number.
QString RefusalReason(const TVX7OrderItem& entry, const TVX7Order* order);

class UnstoredOrders;

class ComparisonWork {
public:
    ComparisonWork(Shared& shared, VX7Client& cash, TCompDM& dm, HolderSource* holders = nullptr);
    ~ComparisonWork();

    // Called before each entry (the thread posts its heartbeat from it).
    void setHeartbeat(std::function<void()> heartbeat) { m_heartbeat = std::move(heartbeat); }
    // Called after each entry with what was done.
    void setReport(std::function<void(const CompareEntryReport&)> report) { m_report = std::move(report); }
    // A stop request: the cycle leaves between entries when it is set.
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    // Tests replace the 50 ms pause between commit attempts.
    void setCommitPause(std::function<void(int)> pause) { m_pause = std::move(pause); }
    // The memory of unstored orders (shared with the station's status bar and the next thread);
    // by default one of its own.
    void setUnstored(std::shared_ptr<UnstoredOrders> unstored);
    UnstoredOrders& unstored() const { return *m_unstored; }

    // One pass over the order list. The list request's error and SyncRestaurant's errors leave
    // it (and end the thread); every error of one order is swallowed. Returns the entries seen.
    int CompareCycle();
    // Writes the DLV_ORDERS row of a fetched order (inside a batch: no commit of its own).
    void StoreOrder(const TVX7Order& order, const TVX7OrderItem& entry, CompareEntryReport& report);
    // The client step of an order: its holder fetched and stored whole in one transaction.
    void SyncClient(const TVX7Order& order, const TVX7OrderItem& entry, CompareEntryReport& report);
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
    static constexpr int BatchSize = 100;

    // What one order's client step needs (kept to try again in a later cycle).
    struct ClientTask {
        QString orderId;
        qint64 client = 0;
        qint64 address = 0;
        qint64 zone = 0;
        QString zoneName;
    };

private:
    struct StoredState;
    struct Fetched;
    void log(const QString& message);
    void pause(int ms);
    QHash<QString, StoredState> ReadStoredStates(const std::vector<TVX7OrderItem>& items);
    void storeBatch(std::vector<Fetched>& batch);
    // The cash server is told that the order is deleted (status 21).
    void SendDeletedStatus(const TVX7OrderItem& entry);
    // DELETED raised on the order's row (being edited in OrdersCDS).
    void MarkOrderRowDeleted(QStringList& written);
    // The order's STATUS set from the cash server's delivery state (row being edited).
    void SetOrderRowStatus(qint64 status, QStringList& written);
    QString clientStep(const ClientTask& task);
    QString syncClientTask(const ClientTask& task);
    void emitReport(CompareEntryReport& report);
    void noteFailure(CompareEntryReport& report, const QString& error);
    void noteAdjusted(const QString& orderId, const QStringList& notes);
    void commitOpenTransaction();

    Shared& m_shared;
    VX7Client& m_cash;
    TCompDM& m_dm;
    HolderSource* m_holders;
    std::function<void()> m_heartbeat;
    std::function<void(const CompareEntryReport&)> m_report;
    std::function<void(int)> m_pause;
    const std::atomic<bool>* m_stop = nullptr;
    std::shared_ptr<UnstoredOrders> m_unstored;
    bool m_inBatch = false;
    QSet<QString> m_deletionSent;        // orders whose status 21 went out in this cycle
    bool m_restaurantChecked = false;    // the restaurant check of this cycle ran
    QString m_restaurantResult;
    bool m_csFailedThisCycle = false;    // the CardSystem is not asked again in this cycle
    bool m_csOutage = false;             // logged as unavailable; its end is logged once
    QHash<qint64, ClientTask> m_pendingClients;   // clients not stored whole, by client id
    QSet<qint64> m_noHolder;             // clients the CardSystem knows no holder for
};
