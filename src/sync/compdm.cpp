/*
 * Builds the comparison thread's data sets on the module's own connection and manages that
 * connection's life. The constructor binds each data set to SQLConn, sets its table and, for some,
 * key columns, then opens once, keeping a failure's message instead of throwing. NoteFailure and
 * EnsureConnected share the lost flag and attempt timer: NoteFailure releases a lost connection,
 * and EnsureConnected reopens it no sooner than the interval allows.
 */
#include "sync/compdm.h"

#include "core/messages.h"
#include "core/shared.h"
#include "db/tdm.h"

TCompDM::TCompDM(const Shared& shared)
    : OrdersCDS(&SQLConn, Dataset::Kind::Client)
    , ClientCDS(&SQLConn, Dataset::Kind::Client)
    , AddressCDS(&SQLConn, Dataset::Kind::Client)
    , PhonesCDS(&SQLConn, Dataset::Kind::Client)
    , EmailsCDS(&SQLConn, Dataset::Kind::Client)
    , TownCDS(&SQLConn, Dataset::Kind::Client)
    , StreetCDS(&SQLConn, Dataset::Kind::Client)
    , ZoneCDS(&SQLConn, Dataset::Kind::Client)
    , RestsCDS(&SQLConn, Dataset::Kind::Client)
    , m_shared(shared)
    , m_params(ConnectionParamsFromSettings(shared, false))
{
    const fb::NamedSql orders = fb::ParseNamedParameters(QString::fromLatin1(OrdersSql));
    OrdersCDS.setCommandText(orders.sql);
    OrdersCDS.setTableName(QStringLiteral("DLV_ORDERS"));
    OrdersCDS.setKeyColumns({ QStringLiteral("ORDER_ID") });
    ClientCDS.setTableName(QStringLiteral("DLV_CLIENTS"));
    AddressCDS.setTableName(QStringLiteral("DLV_ADDRESSES"));
    PhonesCDS.setTableName(QStringLiteral("DLV_CLIENT_PHONES"));
    EmailsCDS.setTableName(QStringLiteral("DLV_CLIENT_EMAILS"));
    TownCDS.setTableName(QStringLiteral("DLV_TOWNS"));
    TownCDS.setKeyColumns({ QStringLiteral("TOWN_ID") });
    StreetCDS.setTableName(QStringLiteral("DLV_STREETS"));
    StreetCDS.setKeyColumns({ QStringLiteral("STREET_ID") });
    ZoneCDS.setTableName(QStringLiteral("DLV_ZONES"));
    ZoneCDS.setKeyColumns({ QStringLiteral("ZONE_ID") });
    RestsCDS.setTableName(QStringLiteral("DLV_RESTAURANTS"));
    try {
        open();
    } catch (const StationError& e) {
        m_openError = e.message();
    }
}

TCompDM::~TCompDM()
{
    Release();
}

void TCompDM::open()
{
    std::lock_guard<std::mutex> lock(m_connMutex);
    SQLConn.open(m_params);
}

void TCompDM::EnsureConnected()
{
    if (SQLConn.isOpen())
        return;
    // With a 3000 ms interval, a step 1200 ms after the last attempt throws without contacting the
    // server; one at 3100 ms restarts the timer and tries, so a failing open also counts as an
    // attempt.
    if (m_lost) {
        if (m_lastAttempt.isValid() && m_lastAttempt.elapsed() < m_reconnectIntervalMs)
            throw fb::Error(QStringLiteral("The database is not connected"), 0);
        m_lastAttempt.start();
    }
    open();
    // Cleared only after open succeeds, so a failed attempt keeps the outage and its single log
    // line.
    if (m_lost) {
        m_lost = false;
        m_shared.WriteLog(QString::fromUtf8(msg::LogCompareDbReconnected));
    }
}

bool TCompDM::NoteFailure(const StationError& error)
{
    if (!fb::IsConnectionLost(error))
        return false;
    // The dead attachment is released; the next step opens a new one.
    Release();
    // Only the first failure of an outage logs; the message is cut to 255 characters.
    if (!m_lost) {
        m_lost = true;
        m_lastAttempt.start();
        m_shared.WriteLog(QString::fromUtf8(msg::LogCompareDbLost).arg(error.message().simplified()).left(255));
    }
    return true;
}

bool TCompDM::CancelOperation()
{
    std::lock_guard<std::mutex> lock(m_connMutex);
    return SQLConn.cancelOperation();
}

void TCompDM::Release()
{
    for (Dataset* ds : { &OrdersCDS, &ClientCDS, &AddressCDS, &PhonesCDS, &EmailsCDS, &TownCDS, &StreetCDS,
             &ZoneCDS, &RestsCDS })
        ds->close();
    std::lock_guard<std::mutex> lock(m_connMutex);
    // Close errors are swallowed, so Release also works on a dead attachment and in the
    // destructor.
    try {
        SQLConn.close();
    } catch (...) {
    }
}
