/*
 * Asks for forwarders' departure and return times and stores them. AskDepartureTime runs the
 * dialog with a validator: CheckDepartureEntry parses the time and enforces the lower limit, and
 * EnteredTimeWarning asks for a confirmation that can be overridden by pressing OK again.
 * RunDepartureDialog turns the accepted time into a TSendExpWork through DepartureWork and passes
 * it to StoreExpWork. StoreExpWork merges it into the order's DLV_EXPEDITORS_WORK row, then copies
 * the forwarder onto the order row while the order has status 1, 2, 3 or 7.
 */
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
    // Invalid times and times not after the zero date are stored as NULL.
    return t.isValid() && t > dt::zeroDate() ? QVariant(t) : QVariant();
}

} // namespace

bool StoreExpWork(Station& station, const TSendExpWork& work, bool commit)
{
    // With no order or no data module nothing is written, and the result counts as success.
    if (work.orderId <= 0 || !station.dm)
        return true;
    TDM& dm = *station.dm;
    const QString id = QString::number(work.orderId);

    // 1-3. The departure row, merged with what is stored.
    Dataset rows(&dm.connMain, Dataset::Kind::Client);
    rows.setTableName(QStringLiteral("DLV_EXPEDITORS_WORK"));
    rows.setKeyColumns({ QStringLiteral("ORDER_ID"), QStringLiteral("EXPEDITOR_ID") });
    // Only the first row for the order is used, and it is updated in place.
    rows.open(QStringLiteral("Select * From DLV_EXPEDITORS_WORK where Order_ID=") + id);
    QDateTime sendTime = work.sendTime;
    QString name = work.forwarderName;
    if (!rows.isEmpty()) {
        rows.first();
        const QVariant storedSend = rows.field(QStringLiteral("SEND_TIME"));
        // A work item without a send time keeps the stored one, so recording a return does not
        // erase the departure; the name is kept the same way.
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
    bool stored = dm.ExecuteWithRetry(rows);
    // This commit's result is not checked; the second commit below is retried once.
    if (commit)
        dm.FinishTransaction(true);

    // 4. The order row, while the order is not yet back.
    Dataset order(&dm.connMain, Dataset::Kind::Client);
    order.setTableName(QStringLiteral("DLV_ORDERS"));
    order.setKeyColumns({ QStringLiteral("ORDER_ID") });
    order.open(QStringLiteral("Select * From DLV_ORDERS WHERE (ORDER_ID=") + id
        + QStringLiteral(") and (Status in (1,2,3,7))"));
    // An order in any other status gets only the work row, and the result of that write is
    // returned.
    if (order.isEmpty())
        return stored;
    order.first();
    order.edit();
    order.setField(QStringLiteral("EXPEDITOR_ID"), work.forwarderId);
    // CAR_ID is written only when the car list is in use.
    if (station.shared.boUse_CarList)
        order.setField(QStringLiteral("CAR_ID"), work.carId);
    order.setField(QStringLiteral("EXPEDITOR_NAME"), work.forwarderName);
    order.post();
    // False when either of the two writes failed.
    stored = dm.ExecuteWithRetry(order) && stored;
    if (commit && !dm.FinishTransaction(true))
        dm.FinishTransaction(true);
    return stored;
}

qint32 ForwarderCar(Station& station, qint64 forwarderId)
{
    if (!station.dm)
        return -1;
    Dataset q(&station.dm->connMain, Dataset::Kind::Query);
    q.open(
        QStringLiteral("SELECT CAR_ID FROM DLV_PERSONALS WHERE DELETED=0 and IN_DLV=1 and VX_PERSONAL_ID=?"),
        { forwarderId });
    // No row, a NULL CAR_ID, or a non-positive car all give -1.
    if (q.isEmpty() || q.value(0, 0).isNull())
        return -1;
    const qint32 car = q.value(0, 0).toInt();
    return car > 0 ? car : -1;
}

std::optional<QDateTime> CheckDepartureEntry(Station& station, const QDate& date, const QString& timeText,
    const QDateTime& lowerLimit, const QString& lowerLimitMessage)
{
    // Accepts hours and minutes of one or two digits each, with spaces allowed: " 9 : 5" becomes
    // 09:05. "25:00" matches the pattern but gives an invalid QTime, so it is refused.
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
    // Only a time strictly before a valid lower limit is refused; a time equal to it is accepted.
    if (lowerLimit.isValid() && entered < lowerLimit) {
        station.ui.error(lowerLimitMessage);
        return std::nullopt;
    }
    return entered;
}

QString EnteredTimeWarning(const QDateTime& entered, const QDateTime& now, const QDateTime& after)
{
    const QString format = QStringLiteral("dd.MM.yyyy HH:mm");
    // A time after `after` is reported first. Otherwise a time more than 60 s ahead warns: with
    // now at 12:00:00, 12:01 passes and 12:02 warns.
    if (after.isValid() && entered > after)
        return QString::fromUtf8(msg::DeliveryAfterReturn).arg(entered.toString(format), after.toString(format));
    if (entered > now.addSecs(60))
        return QString::fromUtf8(msg::TimeInFuture).arg(entered.toString(format), now.toString(format));
    return {};
}

std::optional<QDateTime> AskDepartureTime(Station& station, DepartureDialog& dialog, DepartureMode mode,
    const QString& lowerLimitMessage, const QDateTime& lowerLimit, const QString& subject)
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
    // Pressing OK again on the same time accepts it without asking a second time.
    QDateTime refused; // the time the dispatcher did not keep; OK on it again keeps it
    const bool ok = dialog.run(setup, [&](const QDate& date, const QString& timeText) {
        entered = CheckDepartureEntry(station, date, timeText, lowerLimit, lowerLimitMessage);
        if (!entered)
            return false;
        // Only the future-time check applies here; no `after` limit is passed.
        const QString warning = EnteredTimeWarning(*entered, station.clock.now());
        if (!warning.isEmpty() && *entered != refused
            && !station.ui.confirm(QString::fromUtf8(msg::TimeCheckCaption), warning)) {
            refused = *entered;
            entered.reset();
            return false;
        }
        return true;
    });
    // Empty when the dialog was cancelled or no time was accepted.
    if (!ok || !entered)
        return std::nullopt;
    return entered;
}

bool RunDepartureDialog(Station& station, DepartureDialog& dialog, DepartureMode mode,
    const QString& lowerLimitMessage, qint32 carId, const QDateTime& lowerLimit, qint64 forwarderId,
    qint64 orderId, const QString& subject)
{
    const std::optional<QDateTime> entered
        = AskDepartureTime(station, dialog, mode, lowerLimitMessage, lowerLimit, subject);
    if (!entered)
        return false;
    // The store's result is not checked; true means only that a time was accepted.
    StoreExpWork(station, DepartureWork(station, mode, *entered, carId, forwarderId, orderId));
    return true;
}

TSendExpWork DepartureWork(Station& station, DepartureMode mode, const QDateTime& entered, qint32 carId,
    qint64 forwarderId, qint64 orderId)
{
    TSendExpWork work;
    work.orderId = orderId;
    work.forwarderId = forwarderId;
    (mode == DepartureMode::Departure ? work.sendTime : work.returnTime) = entered;
    work.forwarderName = station.shared.EmployeeName(forwarderId);
    work.carId = carId;
    return work;
}
