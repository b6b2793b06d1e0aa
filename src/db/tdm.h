#pragma once
// TDM: the main thread's data module. It owns the connection `connMain` to the delivery
// database and the datasets the dispatcher's windows share, and offers the small database
// operations every command uses (retrying statements, finishing the transaction, generator
// values, single values, order lock check, settings writes).
//
// The connection is made from the settings: `stDBServer` (file path or host[/port]:path),
// `DBUserName`, `DBPassword`, `stDefCharSet` as lc_ctype (empty: NONE, read in `stCodePage`),
// SQL dialect 3, read-committed record-version transactions that wait on locks, hard commits,
// whole blobs, CHAR values not trimmed.
//
// Typical use (the composition root, after the main window):
//     auto dm = std::make_unique<TDM>(shared, ui);
//     try { dm->Create(); } catch (const StationError& e) { /* general handler shows e */ }
//     station.dm = dm.get();     // kept even without a connection
//
// Threading: main thread only. `Query` is shared by the operations: they must not be nested.

#include "db/dataset.h"
#include "db/dbconnectionstate.h"
#include "db/firebird.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

#include <memory>

class Shared;
class Ui;
struct Station;

class TDM;

// The station's data module, made after the main window: constructs TDM, runs its creation and
// sets station.dm. When the connection fails, Create has logged and shown "Error of Data bse
// opening!"; the raised error is then reported once more through station.ui (the place of the
// platform's general error report) and the module is kept without a connection, so the station
// keeps running. The caller owns the result (keep it as long as station.dm is used).
std::unique_ptr<TDM> MakeDataModule(Station& station);

// The connection parameters of the settings; waitOnLocks true for the main connection (which
// waits on a row lock for at most `inDBLockTimeout` seconds), false for the comparison thread's.
fb::ConnectionParams ConnectionParamsFromSettings(const Shared& shared, bool waitOnLocks);

class TDM {
public:
    TDM(Shared& shared, Ui& ui);
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // The creation steps: locale formats, connection (closing an open one first), and the
    // period of the order list. A failed connection is logged ("Exception During TDM Creation",
    // "Message: " + text), shown ("Error of Data bse opening!") and raised again; the module
    // then stays without a connection and every database operation fails.
    void Create();
    bool Connected() const { return connMain.isOpen(); }
    // Raises "There is no connection to the database now..." while the connection is lost
    // (link.isDown()): a command started then says so at once.
    void RequireConnection() const;
    // After a failure met elsewhere (another attachment's reading): asks the main connection
    // once; true when it is lost (link then down, once) or was already down.
    bool ConnectionLost();

    // ---- operations ----
    // "SELECT GEN_ID(name,1) AS ID FROM RDB$DATABASE"; -1 on any error.
    qint64 NextGeneratorValue(const QString& generator);
    // Commit (51 attempts, 100 ms apart, then rollback and false) or roll back (true).
    bool FinishTransaction(bool commit);
    // Query kind: executes its command text; client kind: applies its pending changes to its
    // table with no error tolerance. A lock or update conflict is tried again, up to 201
    // attempts 100 ms apart; any other error ends at once (fb::IsTransient). A lock wait that
    // ran out (`inDBLockTimeout`; the server reports it as a conflict, so an attempt that failed
    // after waiting the whole time-out counts as one) is not tried again: it has waited already
    // (LastLockTimedOut).
    // A lost connection takes `link` down. After the last failure of a client dataset its
    // rejected changes go through ReconcileError.
    bool ExecuteWithRetry(Dataset& dataset);
    // Rows the last statement run by ExecuteWithRetry changed (0 after a failure).
    qint64 LastRowsAffected() const { return m_lastRowsAffected; }
    // The last ExecuteWithRetry ended on a lock wait that ran out.
    bool LastLockTimedOut() const { return m_lastLockTimedOut; }
    // The database's text of the error that ended the last ExecuteWithRetry (empty after a
    // success).
    const QString& LastError() const { return m_lastError; }
    // As ExecuteWithRetry for a client dataset, but rows the server rejects keep their edits and
    // stay pending (nothing is shown or reverted): the caller tells the dispatcher, whose edits
    // wait for another try. The errors are in dataset.lastErrors() and LastError().
    bool ApplyKeepingRejected(Dataset& dataset);
    // "Select column from table[ where condition]" on a new query: the first column of the
    // first row (null without rows). Errors are raised.
    QVariant SelectValue(const QString& table, const QString& column, const QString& condition);
    // "Update table SET column=value[ where condition]" through ExecuteWithRetry and a commit.
    bool UpdateValue(const QString& table, const QString& column, const QString& value, const QString& condition);
    // FULL_DATA of the client, or empty text when there is no such client.
    QString ClientFullData(qint64 clientId);
    // True (after the message box) when the order is in status 6.
    bool IsOrderLocked(qint64 orderId);
    static int IsoDayOfWeek(const QDateTime& value);
    // Writes one value to a settings file; the type (any case) is INTEGER, BOOLEAN, DATE, TIME,
    // DATETIME or FLOAT; another type writes nothing and gives false.
    bool WriteSetting(const QString& fileName, const QString& section, const QVariant& value,
                      const QString& typeName, const QString& key);

    // The reconcile error of a dataset whose changes the server rejected: a box with the
    // server's text for each rejected row, whose change is then cancelled.
    void ReconcileError(Dataset& dataset);

    // Display formats of the order list (set before cdsOrders opens).
    void SetOrderDisplayFormats();
    // Recomputes MAIN of the phones from the current address's PHONES_ID.
    void ComputePhonesMain();

    // Tests replace the pause between attempts (milliseconds).
    void setPause(std::function<void(int)> pause) { m_pause = std::move(pause); }

    // ---- the connection and the datasets ----
    fb::Connection connMain;
    // Whether connMain is usable; recovers it after a lost connection.
    TDBConnectionState link;
    Dataset cdsOrders;
    Dataset Query;
    Dataset cdsAddress;
    Dataset cdsGuest;
    Dataset cdsPhones;
    Dataset cdsSTREETS;
    Dataset cdsExpWTab;
    Dataset cdsCarList;
    Dataset cdsPersonals;
    Dataset CCEventCDS;

    // Tables the order datasets write their changes to.
    static constexpr const char* OrdersTable = "DLV_ORDERS";
    static constexpr const char* OrderDetailsTable = "DLV_ORDER_DETAILS";

    static constexpr int ExecuteAttempts = 201;
    static constexpr int CommitAttempts = 51;
    static constexpr int RetryPauseMs = 100;

private:
    void pause(int ms);
    void calcCar(Dataset& ds, int row);

    Shared& m_shared;
    Ui& m_ui;
    std::function<void(int)> m_pause;
    qint64 m_lastRowsAffected = 0;
    bool m_lastLockTimedOut = false;
    QString m_lastError;
    bool m_keepRejected = false;
};
