/*
 * Implements the station's data module: one main Firebird connection, datasets bound to it and set
 * up in the constructor, and helpers that run statements with retries and finish transactions.
 * MakeDataModule builds the module, opens the connection through Create and registers the module
 * on the station. Signals tie the datasets together: opening addresses opens or refreshes the
 * streets, and the phones' MAIN flags follow the current address. ExecuteWithRetry leaves rows
 * affected, lock time-out and last error in members that callers read afterwards.
 * ApplyKeepingRejected switches whether rejected rows are reverted.
 */
#include "db/tdm.h"

#include "core/messages.h"
#include "core/profile.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/ui.h"

#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <QThread>

fb::ConnectionParams ConnectionParamsFromSettings(const Shared& shared, bool waitOnLocks)
{
    fb::ConnectionParams p;
    p.database = shared.stDBServer;
    p.user = shared.DBUserName;
    p.password = shared.DBPassword;
    // A blank or whitespace-only charset becomes NONE; the lock time-out is 0 whenever locks are
    // not waited on.
    p.charset = shared.stDefCharSet.trimmed().isEmpty() ? QStringLiteral("NONE") : shared.stDefCharSet.trimmed();
    p.codePage = shared.stCodePage;
    p.waitOnLocks = waitOnLocks;
    p.lockTimeoutSec = waitOnLocks ? shared.inDBLockTimeout : 0;
    return p;
}

std::unique_ptr<TDM> MakeDataModule(Station& station)
{
    // A StationError from Create is shown and not rethrown, so the module returned and set on the
    // station may have no open connection.
    auto dm = std::make_unique<TDM>(station.shared, station.ui);
    try {
        dm->Create();
    } catch (const StationError& e) {
        station.ui.error(e.message());
    }
    station.dm = dm.get();
    return dm;
}

TDM::TDM(Shared& shared, Ui& ui)
    : link(connMain, shared),
      cdsOrders(&connMain, Dataset::Kind::Client),
      Query(&connMain, Dataset::Kind::Query),
      cdsAddress(&connMain, Dataset::Kind::Client),
      cdsGuest(&connMain, Dataset::Kind::Client),
      cdsPhones(&connMain, Dataset::Kind::Client),
      cdsSTREETS(&connMain, Dataset::Kind::Client),
      cdsExpWTab(&connMain, Dataset::Kind::Client),
      cdsCarList(&connMain, Dataset::Kind::Client),
      cdsPersonals(&connMain, Dataset::Kind::Client),
      CCEventCDS(&connMain, Dataset::Kind::Client),
      m_shared(shared),
      m_ui(ui)
{
    // cdsOrders gets no command text here, only its table and key; blobs are fetched on demand.
    cdsOrders.setTableName(QString::fromLatin1(OrdersTable));
    cdsOrders.setKeyColumns({QStringLiteral("ORDER_ID")});
    // FULL_DATA, ADV_INFO and the other blobs of an order are read when someone asks for them.
    cdsOrders.setBlobsOnDemand(true);
    cdsAddress.setCommandText(QStringLiteral("SELECT * FROM DLV_ADDRESSES \r\nWHERE ADDRESS_ID = -1"));
    cdsAddress.setTableName(QStringLiteral("DLV_ADDRESSES"));
    cdsGuest.setCommandText(QStringLiteral("SELECT * FROM DLV_CLIENTS\r\nWHERE CLIENT_ID = -1"));
    cdsGuest.setTableName(QStringLiteral("DLV_CLIENTS"));
    cdsPhones.setCommandText(QStringLiteral("SELECT * FROM DLV_CLIENT_PHONES\r\nWHERE DELETED = 0"));
    cdsPhones.setTableName(QStringLiteral("DLV_CLIENT_PHONES"));
    cdsSTREETS.setCommandText(QStringLiteral("SELECT * From DLV_STREETS WHERE STREET_ID>0"));
    cdsSTREETS.setTableName(QStringLiteral("DLV_STREETS"));
    cdsExpWTab.setCommandText(QStringLiteral("SELECT * FROM DLV_EXPEDITORS_WORK"));
    cdsExpWTab.setTableName(QStringLiteral("DLV_EXPEDITORS_WORK"));
    // Rows of the work table are identified by the pair of order and forwarder ids.
    cdsExpWTab.setKeyColumns({QStringLiteral("ORDER_ID"), QStringLiteral("EXPEDITOR_ID")});
    cdsCarList.setCommandText(QStringLiteral("select * FROM DLV_CAR_LIST WHERE DELETED=0"));
    cdsCarList.setTableName(QStringLiteral("DLV_CAR_LIST"));
    // CAR is an 80-character calculated column that calcCar fills row by row.
    cdsCarList.addCalculatedColumn(QStringLiteral("CAR"), QMetaType::QString, 80);
    cdsCarList.setCalcFields([this](Dataset& ds, int row) { calcCar(ds, row); });
    cdsPersonals.setCommandText(QStringLiteral("SELECT * FROM DLV_PERSONALS WHERE DELETED=0 and IN_DLV=1"));
    cdsPersonals.setTableName(QStringLiteral("DLV_PERSONALS"));
    CCEventCDS.setTableName(QStringLiteral("DLV_CCEVENTS"));

    // Before the address opens, the street lookup is opened or refreshed.
    QObject::connect(&cdsAddress, &Dataset::beforeOpen, &cdsAddress, [this] {
        if (cdsSTREETS.isOpen())
            cdsSTREETS.refresh();
        else
            cdsSTREETS.open();
    });
    // MAIN is recomputed when the phones open and each time the address cursor moves.
    QObject::connect(&cdsPhones, &Dataset::afterOpen, &cdsPhones, [this] { ComputePhonesMain(); });
    QObject::connect(&cdsAddress, &Dataset::afterScroll, &cdsAddress, [this] { ComputePhonesMain(); });
    // Formats are applied before every open, so they follow the locale formats that Create fills.
    QObject::connect(&cdsOrders, &Dataset::beforeOpen, &cdsOrders, [this] { SetOrderDisplayFormats(); });
}

TDM::~TDM() = default;

void TDM::pause(int ms)
{
    // When a pause hook is set, it receives the delay instead of the thread sleeping, so the retry
    // loops can run without real waits.
    if (m_pause)
        m_pause(ms);
    else
        QThread::msleep(ulong(ms));
}

void TDM::Create()
{
    // 1. Locale formats of the system.
    const QLocale locale = QLocale::system();
    m_shared.LocaleFormats.ShortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    m_shared.LocaleFormats.ShortTimeFormat = locale.timeFormat(QLocale::ShortFormat);
    // 2. An open connection: roll back and close.
    if (connMain.isOpen()) {
        // A failed rollback is ignored so that the close still happens.
        try {
            connMain.rollback();
        } catch (const fb::Error&) {
        }
        connMain.close();
    }
    // 3, 4. Parameters from the settings; open.
    try {
        connMain.open(ConnectionParamsFromSettings(m_shared, true));
    } catch (const StationError& e) {
        m_shared.WriteLog(QString::fromUtf8(msg::LogExceptionDuringTDMCreation));
        m_shared.WriteLog(QString::fromUtf8(msg::LogMessagePrefix) + e.message());
        m_ui.error(QString::fromUtf8(msg::DbOpenError));
        throw;
    }
    // 5. The order list's period: today and tomorrow.
    const QDate today = m_shared.clock().today();
    m_shared.PeriodFrom = QDateTime(today, QTime(0, 0));
    m_shared.PeriodTo = QDateTime(today.addDays(1), QTime(0, 0));
}

qint64 TDM::NextGeneratorValue(const QString& generator)
{
    try {
        Query.close();
        // GEN_ID with step 1 advances the generator and returns the new value. The name is pasted
        // into the SQL as given, and the shared Query dataset is closed before and after use.
        Query.open(QStringLiteral("SELECT GEN_ID(") + generator + QStringLiteral(",1) AS ID FROM RDB$DATABASE"));
        const QVariant v = Query.field(QStringLiteral("ID"));
        Query.close();
        // A null result and any exception both give -1.
        return v.isNull() ? -1 : v.toLongLong();
    } catch (...) {
        Query.close();
        return -1;
    }
}

bool TDM::FinishTransaction(bool commit)
{
    try {
        // A transaction is started when none is open, so the rollback and commit below always have
        // one to end.
        if (!connMain.inTransaction())
            connMain.startTransaction();
        if (!commit) {
            connMain.rollback();
            return true;
        }
    } catch (const StationError&) {
        return false;
    }
    // The loop stops once a commit succeeds, because inTransaction is then false. Each failed
    // commit is followed by a pause, the last one included.
    for (int attempt = 0; attempt < CommitAttempts && connMain.inTransaction(); ++attempt) {
        try {
            connMain.commit();
        } catch (const StationError&) {
            pause(RetryPauseMs);
        }
    }
    // If every commit attempt failed, the transaction is rolled back (any error there is ignored)
    // and the call reports failure.
    if (connMain.inTransaction()) {
        try {
            connMain.rollback();
        } catch (const StationError&) {
        }
        return false;
    }
    return true;
}

void TDM::RequireConnection() const
{
    if (link.isDown())
        throw StationError(QString::fromUtf8(msg::DbConnectionDown));
}

bool TDM::ConnectionLost()
{
    // A link already marked down counts as lost without querying; a closed connection does not
    // count as lost.
    if (link.isDown())
        return true;
    if (!connMain.isOpen())
        return false;
    try {
        connMain.selectValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    } catch (const StationError& e) {
        // Whether a failed probe means a lost connection is left to link.NoteFailure.
        return link.NoteFailure(e);
    }
    return false;
}

bool TDM::ExecuteWithRetry(Dataset& dataset)
{
    const bool client = dataset.kind() == Dataset::Kind::Client;
    m_lastRowsAffected = 0;
    m_lastLockTimedOut = false;
    m_lastError.clear();
    // Only what a later attempt can cure is tried again (a lock or update conflict with
    // another station); any other error fails at once.
    // A lock wait that ran out ends with the same codes as a conflict with a committed change;
    // what tells them apart is that the attempt waited the whole lock time-out.
    const int lockTimeoutMs = connMain.params().waitOnLocks ? connMain.params().lockTimeoutSec * 1000 : 0;
    QElapsedTimer attemptTime;
    const auto waitedOut = [&] { return lockTimeoutMs > 0 && attemptTime.elapsed() >= lockTimeoutMs - 50; };
    for (int attempt = 0; attempt < ExecuteAttempts; ++attempt) {
        attemptTime.start();
        try {
            if (client) {
                // apply returns the number of rejected rows; zero means everything was applied.
                if (dataset.apply(QString(), QStringList(), 0) == 0)
                    return true;
                const auto& errors = dataset.lastErrors();
                m_lastLockTimedOut = std::any_of(errors.begin(), errors.end(), [&](const Dataset::ApplyError& e) {
                    return e.lockTimeout || (e.transient && waitedOut());
                });
                if (m_lastLockTimedOut)
                    break;
                // If the list of errors is empty despite a nonzero result, all_of is true and the
                // apply is tried again.
                if (!std::all_of(errors.begin(), errors.end(), [](const Dataset::ApplyError& e) { return e.transient; }))
                    break;
            } else {
                // Statements that are not client datasets run once; only a thrown error can lead
                // to another attempt.
                m_lastRowsAffected = dataset.execSQL();
                return true;
            }
        } catch (const StationError& e) {
            m_lastError = e.message();
            link.NoteFailure(e);
            if (fb::IsLockTimeout(e) || (fb::IsTransient(e) && waitedOut())) {
                m_lastLockTimedOut = true;
                break;
            }
            if (!fb::IsTransient(e))
                break;
        }
        pause(RetryPauseMs);
    }
    // For client datasets the error message is taken from the first rejected row, replacing any
    // exception message. Rejected rows are reverted unless ApplyKeepingRejected is running. Every
    // path that reaches here, including running out of attempts, returns false.
    if (client && !dataset.lastErrors().empty()) {
        m_lastError = dataset.lastErrors().front().message;
        if (!m_keepRejected)
            ReconcileError(dataset);
    }
    return false;
}

bool TDM::ApplyKeepingRejected(Dataset& dataset)
{
    // The flag is reset on both the normal and the exception path, so a later ExecuteWithRetry
    // reverts rows again.
    m_keepRejected = true;
    try {
        const bool ok = ExecuteWithRetry(dataset);
        m_keepRejected = false;
        return ok;
    } catch (...) {
        m_keepRejected = false;
        throw;
    }
}

void TDM::ReconcileError(Dataset& dataset)
{
    // Later rows first, so that removing an appended row keeps the earlier indexes valid.
    std::vector<Dataset::ApplyError> errors = dataset.lastErrors();
    std::sort(errors.begin(), errors.end(), [](const auto& a, const auto& b) { return a.row > b.row; });
    for (const Dataset::ApplyError& e : errors) {
        m_ui.error(e.message);
        dataset.revertRow(e.row);
    }
}

QVariant TDM::SelectValue(const QString& table, const QString& column, const QString& condition)
{
    // Table, column and condition are pasted into the SQL as given. A local dataset is used, so
    // the shared Query is untouched, and query errors propagate.
    QString sql = QStringLiteral("Select ") + column + QStringLiteral(" from ") + table;
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    Dataset query(&connMain, Dataset::Kind::Query);
    query.open(sql);
    if (query.isEmpty() || query.columnCount() == 0)
        return {};
    return query.value(0, 0);
}

bool TDM::UpdateValue(const QString& table, const QString& column, const QString& value, const QString& condition)
{
    try {
        // The value is inserted verbatim, so a string value must carry its own quotes.
        QString sql = QStringLiteral("Update ") + table + QStringLiteral(" SET ") + column + QStringLiteral("=") + value;
        if (!condition.isEmpty())
            sql += QStringLiteral(" where ") + condition;
        Query.close();
        Query.setCommandText(sql);
        Query.setParams({});
        if (!ExecuteWithRetry(Query))
            return false;
        // The update is committed through FinishTransaction's commit retries; any exception along
        // the way gives false.
        return FinishTransaction(true);
    } catch (...) {
        return false;
    }
}

QString TDM::ClientFullData(qint64 clientId)
{
    Dataset query(&connMain, Dataset::Kind::Query);
    query.open(QStringLiteral("Select Client_ID,FULL_DATA from DLV_Clients where Client_ID=") + QString::number(clientId));
    if (query.isEmpty())
        return {};
    // FULL_DATA is returned only when the row's CLIENT_ID is positive; otherwise the result is an
    // empty string.
    if (query.value(0, 0).toLongLong() > 0)
        return query.value(0, 1).toString();
    return {};
}

bool TDM::IsOrderLocked(qint64 orderId)
{
    Query.close();
    Query.open(QStringLiteral("Select Status from DLV_ORDERS where ORDER_ID=") + QString::number(orderId));
    // Only a non-null STATUS equal to 6 counts; a missing order is not locked.
    const bool locked = !Query.isEmpty() && !Query.field(QStringLiteral("STATUS")).isNull() &&
                        Query.field(QStringLiteral("STATUS")).toInt() == 6;
    Query.close();
    // Reporting a locked order to the user is a side effect of the check.
    if (locked)
        m_ui.error(QString::fromUtf8(msg::OrderEditedByOperator));
    return locked;
}

int TDM::IsoDayOfWeek(const QDateTime& value)
{
    return value.date().dayOfWeek();   // Qt counts 1 Monday ... 7 Sunday
}

bool TDM::WriteSetting(const QString& fileName, const QString& section, const QVariant& value,
                       const QString& typeName, const QString& key)
{
    // The type is trimmed and upper-cased, so " date" selects DATE.
    const QString type = typeName.trimmed().toUpper();
    const auto& f = m_shared.LocaleFormats;
    IniFile ini(fileName, m_shared.stCodePage);
    if (type == QLatin1String("INTEGER")) {
        ini.writeInteger(section, key, value.toLongLong());
    } else if (type == QLatin1String("BOOLEAN")) {
        ini.writeBool(section, key, value.toBool());
    } else if (type == QLatin1String("DATE")) {
        ini.writeString(section, key, value.toDateTime().date().toString(f.ShortDateFormat));
    } else if (type == QLatin1String("TIME")) {
        ini.writeString(section, key, value.toDateTime().time().toString(QStringLiteral("hh:mm:ss")));
    } else if (type == QLatin1String("DATETIME")) {
        const QDateTime t = value.toDateTime();
        ini.writeString(section, key,
                        t.date().toString(f.ShortDateFormat) + QLatin1Char(' ') + t.time().toString(QStringLiteral("hh:mm:ss")));
    } else if (type == QLatin1String("FLOAT")) {
        // Stored with up to 15 significant digits.
        ini.writeString(section, key, QString::number(value.toDouble(), 'g', 15));
    } else {
        // An unknown type writes nothing and does not save the file.
        return false;
    }
    // The result is that of saving the file.
    return ini.save();
}

void TDM::SetOrderDisplayFormats()
{
    const auto& f = m_shared.LocaleFormats;
    const QString dateTime = f.ShortDateFormat + QLatin1Char(' ') + f.ShortTimeFormat;
    // Date-time columns get the locale's short date and short time joined by a space, WAY_TIME the
    // time alone, and amounts two decimals with group separators.
    for (const char* c : {"WAIT_DELIVERY_TIME", "WORK_TIME", "APPLY_TIME", "ESEND_TIME", "ERETURN_TIME", "DATE_INSERT",
                          "WaitFromInsert", "CALCSENDEXP"})
        cdsOrders.setDisplayFormat(QString::fromLatin1(c), dateTime);
    cdsOrders.setDisplayFormat(QStringLiteral("WAY_TIME"), f.ShortTimeFormat);
    for (const char* c : {"ORDER_SUMM", "PAYED_SUMM", "SUMM_WCD", "DISCOUNT", "Total_Sum", "TOTAL_SUMM_WNP"})
        cdsOrders.setDisplayFormat(QString::fromLatin1(c), QStringLiteral("###,###,##0.00"));
}

void TDM::ComputePhonesMain()
{
    // Nothing is recomputed unless both datasets are open and the current phone row has a positive
    // id.
    if (!cdsPhones.isOpen() || !cdsAddress.isOpen() || cdsPhones.currentRow() < 0)
        return;
    const int idColumn = cdsPhones.columnIndex(QStringLiteral("PHONE_NUMBER_ID"));
    const int mainColumn = cdsPhones.columnIndex(QStringLiteral("MAIN"));
    if (idColumn < 0 || mainColumn < 0)
        return;
    if (cdsPhones.value(cdsPhones.currentRow(), idColumn).toLongLong() <= 0)
        return;
    // PHONES_ID lists ids each followed by "/": an id counts when it is one whole entry
    // ("1/" must not match inside "11/").
    QStringList listed;
    if (cdsAddress.currentRow() >= 0 && cdsAddress.hasColumn(QStringLiteral("PHONES_ID"))) {
        const QString ids = cdsAddress.field(QStringLiteral("PHONES_ID")).toString();
        // E.g. PHONES_ID "3/11/" gives {"3","11"}: phone 11 gets MAIN 1 and phone 1 gets 0. With
        // no current address row, every phone gets 0.
        for (const QString& part : ids.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            listed << part.trimmed();
    }
    for (int row = 0; row < cdsPhones.rowCount(); ++row) {
        const QString id = QString::number(cdsPhones.value(row, idColumn).toLongLong());
        cdsPhones.setStoredValue(row, mainColumn, listed.contains(id) ? 1 : 0);
    }
}

void TDM::calcCar(Dataset& ds, int row)
{
    // E.g. type "Van" and number "A1" give "Van A1", and type "Van" with no number gives "Van";
    // when both are empty, CAR is null.
    const QString type = ds.value(row, QStringLiteral("CAR_TYPE")).toString().trimmed();
    const QString number = ds.value(row, QStringLiteral("CAR_NUMBER")).toString().trimmed();
    QString car = type;
    if (!number.isEmpty())
        car += QLatin1Char(' ') + number;
    ds.setCalcValue(row, QStringLiteral("CAR"), car.isEmpty() ? QVariant() : QVariant(car));
}
