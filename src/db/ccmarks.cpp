#include "db/ccmarks.h"

#include "core/errors.h"
#include "core/messages.h"
#include "core/shared.h"
#include "db/tdm.h"

namespace {

// Commits through the data module; a commit that reports failure is attempted once more while
// the transaction is still open. False when the change is lost: the data module rolled the
// transaction back (a second commit would only commit an empty transaction).
bool CommitTwice(TDM& dm)
{
    if (dm.FinishTransaction(true))
        return true;
    return dm.connMain.inTransaction() && dm.FinishTransaction(true);
}

// A mark that did not reach the database: logged, and false for the caller.
bool Lost(const Shared& shared, qint64 orderId)
{
    shared.WriteLog(QString::fromUtf8(msg::LogCCMarkLost).arg(orderId));
    return false;
}

// The client library knows only "?" markers: each ":NAME" outside quoted text becomes one, and
// its value is taken from the named values in the order the markers stand.
void SetNamedParams(Dataset& query, const QString& sql, const QVariantHash& values)
{
    QString text;
    QVariantList params;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size()
            && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            qsizetype end = i + 1;
            while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == QLatin1Char('_')))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1).toUpper();
            if (!values.contains(name))
                throw StationError(QStringLiteral("No value for the parameter %1").arg(name));
            params << values.value(name);
            text += QLatin1Char('?');
            i = end - 1;
            continue;
        }
        text += c;
    }
    query.setCommandText(text);
    query.setParams(params);
}

} // namespace

CCRole CallCenterRole(const Shared& shared)
{
    if (!shared.boUseCallCenter)
        return CCRole::None;
    return shared.boIsCenter ? CCRole::Centre : CCRole::Branch;
}

QString CCRefusalPacket(qint64 voidId, qint64 operatorId)
{
    return QStringLiteral("VOID_ID=") + QString::number(voidId) + QStringLiteral("\r\n")
        + QStringLiteral("PERSONAL_ID=") + QString::number(operatorId);
}

bool MarkOrderForCentre(const Shared& shared, TDM& dm, int /*restaurant*/, qint64 orderId)
{
    if (CallCenterRole(shared) != CCRole::Branch)
        return true;
    if (orderId <= 0)
        return true;
    dm.Query.close();
    dm.Query.setCommandText(
        QStringLiteral(
            "Update DLV_Orders Set Send_Time='Now',EMAIL_LOCAL=null,EMAIL_CENTER=null where ORDER_ID=")
        + QString::number(orderId));
    dm.Query.setParams({});
    if (!dm.ExecuteWithRetry(dm.Query)) {
        dm.FinishTransaction(false);
        return Lost(shared, orderId);
    }
    return CommitTwice(dm) || Lost(shared, orderId);
}

bool WriteCCEvent(const Shared& shared, TDM& dm, int restaurant, int eventType,
    const std::optional<QString>& packet, qint64 orderId)
{
    if (CallCenterRole(shared) != CCRole::Centre || restaurant <= 0)
        return true;
    if (!dm.connMain.inTransaction())
        dm.connMain.startTransaction();
    // A fresh event id.
    const qint64 id = dm.NextGeneratorValue(QStringLiteral("GEN_DLV_CCEVENTS_ID"));
    if (id <= 0)
        return false;
    // An id already in use is left alone.
    Dataset& events = dm.CCEventCDS;
    events.close();
    events.open(QStringLiteral("SELECT * FROM DLV_CCEVENTS WHERE ID=") + QString::number(id));
    if (!events.isEmpty()) {
        events.close();
        return false;
    }
    // The event row.
    const QDateTime now = shared.clock().now();
    events.append();
    events.setField(QStringLiteral("ID"), id);
    events.setField(QStringLiteral("ORDER_ID"), QString::number(orderId));
    events.setField(QStringLiteral("RESTAUTRANT_ID"), restaurant);
    events.setField(QStringLiteral("EVENT_TYPE"), eventType);
    events.setField(QStringLiteral("CREATETIME"), now);
    if (packet)
        events.setField(QStringLiteral("PACKET"), *packet);
    events.post();
    const bool applied = events.apply(QStringLiteral("DLV_CCEVENTS"), { QStringLiteral("ID") }, -1) == 0;
    if (!applied)
        dm.ReconcileError(events);
    events.close();
    if (!applied)
        return false;
    // The order travels again: sent now, not yet received.
    dm.Query.close();
    SetNamedParams(dm.Query,
        QStringLiteral("Update DLV_ORDERS SET SEND_TIME=:ST,GET_TIME=NULL where ORDER_ID=:OID"),
        { { QStringLiteral("ST"), now }, { QStringLiteral("OID"), QString::number(orderId) } });
    const bool reset = dm.ExecuteWithRetry(dm.Query);
    dm.Query.close();
    return reset;
}

bool AddCCEvent(const Shared& shared, TDM& dm, int restaurant, int eventType,
    const std::optional<QString>& packet, qint64 orderId)
{
    if (CallCenterRole(shared) != CCRole::Centre)
        return true;
    // No restaurant: nothing to tell.
    if (restaurant <= 0)
        return CommitTwice(dm) || Lost(shared, orderId);
    if (!WriteCCEvent(shared, dm, restaurant, eventType, packet, orderId)) {
        if (dm.connMain.inTransaction())
            dm.FinishTransaction(false);
        return Lost(shared, orderId);
    }
    return CommitTwice(dm) || Lost(shared, orderId);
}
