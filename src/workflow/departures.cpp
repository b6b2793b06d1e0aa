#include "workflow/departures.h"

#include "core/datetime.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/ui.h"
#include "db/tdm.h"

#include <QRegularExpression>
#include <QTime>

namespace {

QVariant TimeOrNull(const QDateTime& t)
{
    return t.isValid() && t > dt::zeroDate() ? QVariant(t) : QVariant();
}

} // namespace

void StoreExpWork(Station& station, const TSendExpWork& work)
{
    if (work.orderId <= 0 || !station.dm)
        return;
    TDM& dm = *station.dm;
    const QString id = QString::number(work.orderId);

    // 1-3. The departure row, merged with what is stored.
    Dataset rows(&dm.connMain, Dataset::Kind::Client);
    rows.setTableName(QStringLiteral("DLV_EXPEDITORS_WORK"));
    rows.setKeyColumns({ QStringLiteral("ORDER_ID"), QStringLiteral("EXPEDITOR_ID") });
    rows.open(QStringLiteral("Select * From DLV_EXPEDITORS_WORK where Order_ID=") + id);
    QDateTime sendTime = work.sendTime;
    QString name = work.forwarderName;
    if (!rows.isEmpty()) {
        rows.first();
        const QVariant storedSend = rows.field(QStringLiteral("SEND_TIME"));
        if (!TimeOrNull(sendTime).isValid() && storedSend.isValid() && !storedSend.isNull()
            && storedSend.toDateTime() > dt::zeroDate())
            sendTime = storedSend.toDateTime();
        const QString storedName = rows.field(QStringLiteral("EXPEDITOR_NAME")).toString();
        if (name.isEmpty() && !storedName.isEmpty())
            name = storedName;
        rows.edit();
    } else {
        rows.append();
        rows.setField(QStringLiteral("ORDER_ID"), work.orderId);
    }
    rows.setField(QStringLiteral("EXPEDITOR_ID"), work.forwarderId);
    rows.setField(QStringLiteral("SEND_TIME"), TimeOrNull(sendTime));
    rows.setField(QStringLiteral("RETURN_TIME"), TimeOrNull(work.returnTime));
    rows.setField(QStringLiteral("EXPEDITOR_NAME"), name.isEmpty() ? QVariant() : QVariant(name));
    rows.post();
    dm.ExecuteWithRetry(rows);
    dm.FinishTransaction(true);

    // 4. The order row, while the order is not yet back.
    Dataset order(&dm.connMain, Dataset::Kind::Client);
    order.setTableName(QStringLiteral("DLV_ORDERS"));
    order.setKeyColumns({ QStringLiteral("ORDER_ID") });
    order.open(QStringLiteral("Select * From DLV_ORDERS WHERE (ORDER_ID=") + id
        + QStringLiteral(") and (Status in (1,2,3,7))"));
    if (order.isEmpty())
        return;
    order.first();
    order.edit();
    order.setField(QStringLiteral("EXPEDITOR_ID"), work.forwarderId);
    if (station.shared.boUse_CarList)
        order.setField(QStringLiteral("CAR_ID"), work.carId);
    order.setField(QStringLiteral("EXPEDITOR_NAME"), work.forwarderName);
    order.post();
    dm.ExecuteWithRetry(order);
    if (!dm.FinishTransaction(true))
        dm.FinishTransaction(true);
}

qint32 ForwarderCar(Station& station, qint64 forwarderId)
{
    if (!station.dm)
        return -1;
    Dataset q(&station.dm->connMain, Dataset::Kind::Query);
    q.open(
        QStringLiteral("SELECT CAR_ID FROM DLV_PERSONALS WHERE DELETED=0 and IN_DLV=1 and VX_PERSONAL_ID=?"),
        { forwarderId });
    if (q.isEmpty() || q.value(0, 0).isNull())
        return -1;
    const qint32 car = q.value(0, 0).toInt();
    return car > 0 ? car : -1;
}

std::optional<QDateTime> CheckDepartureEntry(Station& station, const QDate& date, const QString& timeText,
    const QDateTime& lowerLimit, const QString& lowerLimitMessage)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2})\\s*:\\s*(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = pattern.match(timeText);
    QTime time;
    if (m.hasMatch())
        time = QTime(m.captured(1).toInt(), m.captured(2).toInt());
    if (!time.isValid() || !date.isValid()) {
        station.ui.error(QString::fromUtf8(msg::TimeIncorrect));
        return std::nullopt;
    }
    const QDateTime entered(date, time);
    if (lowerLimit.isValid() && entered < lowerLimit) {
        station.ui.error(lowerLimitMessage);
        return std::nullopt;
    }
    return entered;
}

bool RunDepartureDialog(Station& station, DepartureDialog& dialog, DepartureMode mode,
    const QString& lowerLimitMessage, qint32 carId, const QDateTime& lowerLimit, qint64 forwarderId,
    qint64 orderId, const QString& subject)
{
    const QDateTime now = station.clock.now();
    DepartureSetup setup;
    setup.mode = mode;
    setup.caption
        = QString::fromUtf8(mode == DepartureMode::Departure ? msg::DepartureCaption : msg::ArrivalCaption);
    setup.date = now.date();
    setup.time = now.toString(QStringLiteral("HH:mm"));
    setup.subject = subject;
    std::optional<QDateTime> entered;
    const bool ok = dialog.run(setup, [&](const QDate& date, const QString& timeText) {
        entered = CheckDepartureEntry(station, date, timeText, lowerLimit, lowerLimitMessage);
        return entered.has_value();
    });
    if (!ok || !entered)
        return false;
    TSendExpWork work;
    work.orderId = orderId;
    work.forwarderId = forwarderId;
    (mode == DepartureMode::Departure ? work.sendTime : work.returnTime) = *entered;
    work.forwarderName = station.shared.EmployeeName(forwarderId);
    work.carId = carId;
    StoreExpWork(station, work);
    return true;
}
