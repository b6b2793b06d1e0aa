#pragma once
// Departures of forwarders: the departure/return dialog (TAddExpWorkForm), storing a departure
// row in DLV_EXPEDITORS_WORK with its merge rules (StoreExpWork), and the forwarder's car.
//
// Usage:
//     // Send: departure dialog; it stores the departure row and the order's forwarder.
//     bool ok = RunDepartureDialog(station, *windows.departure, DepartureMode::Departure,
//                                  QString::fromUtf8(msg::LessThanReceiving), carId,
//                                  applyTime, forwarderId, orderId);
//     // Made: DepartureMode::Return, lower limit ESEND_TIME, msg::LessThanDelivery.
//     // Automatic send: no dialog.
//     StoreExpWork(station, {orderId, forwarderId, station.clock.now(), {},
//                            station.shared.EmployeeName(forwarderId), ForwarderCar(station, forwarderId)});
// StoreExpWork commits its own changes (FinishTransaction).
//
// Threading: main thread only.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

struct Station;

// A departure record.
struct TSendExpWork {
    qint64 orderId = 0;
    qint64 forwarderId = 0;
    QDateTime sendTime; // null for none
    QDateTime returnTime; // null for none
    QString forwarderName;
    qint32 carId = -1; // -1 for none
};

// Stores a departure (nothing when orderId <= 0): the order's departure row is merged (a
// missing send time or name keeps the stored one) or appended; the order row, while in status
// 1, 2, 3 or 7, takes the forwarder, his name and (with boUse_CarList) the car. Each write is
// committed; with `commit` false both stay in the open transaction for the caller to commit
// together with its own writes. False when a write failed.
bool StoreExpWork(Station& station, const TSendExpWork& work, bool commit = true);

// CAR_ID of the forwarder in DLV_PERSONALS (DELETED=0, IN_DLV=1) when above 0, else -1.
qint32 ForwarderCar(Station& station, qint64 forwarderId);

enum class DepartureMode { Departure, Return };

struct DepartureSetup {
    DepartureMode mode = DepartureMode::Departure;
    QString caption; // "Time of forwarder's departure" / "Time of forwarder's arrival"
    QDate date; // today
    QString time; // now, "HH:MM"
    QString subject; // the order and forwarder the time is for (OrderSubjectLine); empty: none
};

// TAddExpWorkForm implements this; tests answer from a script. On OK the window calls
// `accept(date, timeText)`: false keeps it open (the message has been shown).
class DepartureDialog {
public:
    virtual ~DepartureDialog() = default;
    virtual bool run(
        const DepartureSetup& setup, const std::function<bool(const QDate&, const QString&)>& accept)
        = 0;
};

// The check made on OK: the time must parse ("Time is entered incorrect!") and date + time must
// not be earlier than lowerLimit (the caller's message). Shows the message through station.ui.
// The entered date-time when accepted.
std::optional<QDateTime> CheckDepartureEntry(Station& station, const QDate& date, const QString& timeText,
    const QDateTime& lowerLimit, const QString& lowerLimitMessage);

// The warning for an entered time that may be a slip (empty when none): later than now by more
// than a minute, or (when `after` is valid) later than `after` (the forwarder's return).
QString EnteredTimeWarning(const QDateTime& entered, const QDateTime& now, const QDateTime& after = {});

// The departure dialog alone: the entered date-time when confirmed (stores nothing). The
// subject line names the order, client and forwarder the dialog acts on. A time later than now
// asks the dispatcher to keep it; No leaves the dialog open.
std::optional<QDateTime> AskDepartureTime(Station& station, DepartureDialog& dialog, DepartureMode mode,
    const QString& lowerLimitMessage, const QDateTime& lowerLimit, const QString& subject = {});

// What the dialog stores for an entered time: the send time (departure) or the return time
// (return), the forwarder's name, the car.
TSendExpWork DepartureWork(Station& station, DepartureMode mode, const QDateTime& entered, qint32 carId,
    qint64 forwarderId, qint64 orderId);

// The departure dialog: shows it, and when confirmed stores the departure (send time in
// departure mode, return time in return mode, the forwarder's name, the car) and answers true.
bool RunDepartureDialog(Station& station, DepartureDialog& dialog, DepartureMode mode,
    const QString& lowerLimitMessage, qint32 carId, const QDateTime& lowerLimit, qint64 forwarderId,
    qint64 orderId, const QString& subject = {});
