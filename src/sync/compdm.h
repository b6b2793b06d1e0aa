#pragma once
// TCompDM: the comparison thread's data module. It owns the thread's own connection `SQLConn`
// to the delivery database (read committed, no wait on row locks: a row a dispatcher holds
// fails at once) and the thread's data sets. One instance per comparison thread.
//
//   TCompDM dm(shared);                   // opens SQLConn; a failure is logged and kept
//   if (!dm.openError().isEmpty()) ui.error(dm.openError());
//   dm.EnsureConnected();                 // each database step: opens again when closed
//   catch (const StationError& e) { dm.NoteFailure(e); }   // a lost connection is released
//
// A lost connection (the server restarted, the network cut) is logged once and released; the
// next database steps open it again, at most once every ReconnectIntervalMs (a step between two
// attempts fails at once), and the log says when it is back.
//   dm.OrdersCDS.setParams({oid}); dm.OrdersCDS.open();
//
// Threading: created on the thread that makes the comparison thread, then used only by that
// thread. CancelOperation() may be called from any thread (it cuts a statement in progress);
// it and Release() hold the module's own mutex, so a cancel never meets a closing connection.

#include "db/dataset.h"
#include "db/firebird.h"

#include <QElapsedTimer>
#include <QString>

#include <mutex>

class Shared;

class TCompDM {
public:
    explicit TCompDM(const Shared& shared);
    ~TCompDM();
    TCompDM(const TCompDM&) = delete;
    TCompDM& operator=(const TCompDM&) = delete;

    // The error of the first opening (empty when the connection opened).
    const QString& openError() const { return m_openError; }
    static constexpr int ReconnectIntervalMs = 3000;

    // Opens SQLConn when it is not open (throws fb::Error).
    void EnsureConnected();
    // True when `error` is a lost connection: logged (once per outage) and SQLConn released.
    bool NoteFailure(const StationError& error);
    bool connectionLost() const { return m_lost; }
    // Tests shorten the pause between two attempts.
    void setReconnectIntervalMs(int ms) { m_reconnectIntervalMs = ms; }
    // Cuts the statement running on SQLConn (any thread); false when nothing could be cut.
    bool CancelOperation();
    // Rolls back and closes SQLConn (the thread's last step).
    void Release();

    fb::Connection SQLConn;
    Dataset OrdersCDS;
    Dataset ClientCDS;
    Dataset AddressCDS;
    Dataset PhonesCDS;
    Dataset EmailsCDS;
    Dataset TownCDS;
    Dataset StreetCDS;
    Dataset ZoneCDS;
    Dataset RestsCDS;

    static constexpr const char* OrdersSql = "Select *from DLV_ORDERS WHERE ORDER_ID=:OID";

private:
    void open();

    const Shared& m_shared;
    fb::ConnectionParams m_params;
    QString m_openError;
    bool m_lost = false;
    QElapsedTimer m_lastAttempt;
    int m_reconnectIntervalMs = ReconnectIntervalMs;
    std::mutex m_connMutex;
};
