#pragma once
// Foresight: each order's expected delivery from the travel-time model (travelmodel.h), the
// forwarders out and when each is expected back, and the late-risk rule.
//
//   Expected delivery of an order (ExpectedDelivery):
//     - sent (3):          departure + expected travel to its zone at the departure;
//     - made (4):          the same (the real delivery time is entered at the archive);
//     - archived (5):      the real delivery time;
//     - not sent (1, 2, 7): start := the later of now and the expected end of production
//                          (WORK_TIME + PRODUCTION_TIME; now for a kitchen-ready order); when no
//                          forwarder of the presence list is free, the later of that and the
//                          earliest expected return; then start + expected travel at start;
//     - deleted orders, take-outs and other statuses: none.
//   Expected travel comes from the model; while it has learned nothing, from the order's own
//   WAY_TIME.
//   Margin: WAIT_DELIVERY_TIME - expected, in whole minutes (rounded), + early, - late.
//   Late risk: statuses 1, 2, 7, 3, not deleted, expected after the promised time while the
//   promised time has not passed yet.
//   Expected return of a forwarder out: departure + the longest expected travel among the
//   orders he carries + the expected travel back from that zone.
//
//     Foresight foresight;                      // the station keeps one
//     foresight.Load(dm.connMain.params());     // on a worker; modelChanged() when it is in
//     foresight.Learn(dm.connMain, orderId);    // after an archived delivery counted in the statistics
//     auto model = foresight.model();           // an immutable snapshot, any thread
//
// Threading: Foresight is made and called on the window's thread; model() may be called from
// any thread (the snapshot is swapped under a lock). ReadFleet runs on the thread of the
// connection it is given.

#include "db/travelmodel.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace fb {
class Connection;
struct ConnectionParams;
}

// ---- the rule ------------------------------------------------------------------------------------

// One order as the rule sees it.
struct ForesightOrder {
    int status = 0;
    bool deleted = false;
    bool takeOut = false;
    qint64 zone = 0;
    QDateTime departure; // ESEND_TIME
    QDateTime workTime; // WORK_TIME
    QDateTime productionTime; // PRODUCTION_TIME (a time on the base date)
    QDateTime wayTime; // WAY_TIME (a time on the base date)
    QDateTime realDelivery; // REAL_DELIVERY_TIME
};

// The forwarders of the presence list: how many are free, and the earliest expected return
// among those who are out.
struct FleetOutlook {
    int listed = 0;
    int free = 0;
    QDateTime earliestReturn;
};

// Expected travel minutes to the zone at the moment: the model's, else the order's WAY_TIME.
std::optional<double> ExpectedTravel(const TravelModel* model, qint64 zone, const QDateTime& at,
    const QDateTime& wayTime = {});
std::optional<QDateTime> ExpectedDelivery(
    const TravelModel* model, const FleetOutlook& fleet, const ForesightOrder& order, const QDateTime& now);
// WAIT_DELIVERY_TIME - expected in whole minutes; nullopt when either is missing.
std::optional<int> DeliveryMargin(const QDateTime& promised, const QDateTime& expected);
bool IsLateRisk(int status, bool deleted, const QDateTime& promised, const QDateTime& expected, const QDateTime& now);

// The note shown beside the promised time: "  (expected 19:42, -8 min)"; empty without an
// expected delivery.
QString ExpectedDeliveryNote(const QVariant& expected, const QVariant& margin, const QString& timeFormat);

// ---- forwarders out ------------------------------------------------------------------------

struct CourierOrder {
    qint64 orderId = 0;
    QString number; // ORDER_NUM
    qint64 zone = 0;
    QString zoneName;
    QDateTime departure;
    QDateTime expected; // expected delivery
};

struct CourierTrip {
    qint64 forwarderId = 0;
    QDateTime departure; // the earliest departure of the orders he carries
    QDateTime expectedReturn; // invalid when nothing can be expected
    std::vector<CourierOrder> orders;
};

// The forwarders out now with delivery orders (status 3, not deleted, not take-out), each with
// his orders and expected return, by forwarder id.
std::vector<CourierTrip> ReadCourierTrips(fb::Connection& connection, const TravelModel* model);
// Expected return of a trip from its orders (departure + longest travel + travel back).
QDateTime ExpectedReturn(const TravelModel* model, const CourierTrip& trip);

// The outlook of the listed forwarders (`listed`: the presence list's forwarder ids; with
// `usePersonnel` only those in DLV_PERSONALS taking part in delivery count) from the trips.
FleetOutlook MakeFleetOutlook(const QSet<qint64>& listed, const std::vector<CourierTrip>& trips);
FleetOutlook ReadFleet(fb::Connection& connection, const TravelModel* model, QSet<qint64> listed, bool usePersonnel);

// Which forwarders the presence list shows (the station's employees marked as forwarders), and
// whether only those in DLV_PERSONALS count.
struct ForesightFleetRequest {
    QSet<qint64> listed;
    bool usePersonnel = false;
};

// ---- the station's model ----------------------------------------------------------------------

class Foresight : public QObject {
    Q_OBJECT
public:
    explicit Foresight(QObject* parent = nullptr);
    ~Foresight() override; // waits for a load still running

    // Builds the model from the archive on a worker with its own attachment; modelChanged()
    // follows on this thread (loadFailed(message) when the archive could not be read).
    void Load(const fb::ConnectionParams& params);
    bool loading() const { return m_loading; }
    // The current model (null before the first load).
    std::shared_ptr<const TravelModel> model() const;
    void setModel(TravelModel model);
    // Learns the archived delivery of one order (read on `connection`); false when it does not
    // count (not in the statistics, no departure, an outlier) or no model is there yet.
    bool Learn(fb::Connection& connection, qint64 orderId);

    // The forwarders of the presence list (set by the composition root; empty: none listed).
    std::function<ForesightFleetRequest()> fleetRequest;

signals:
    void modelChanged();
    void loadFailed(const QString& message);

private:
    mutable std::mutex m_lock;
    std::shared_ptr<const TravelModel> m_model;
    class QThread* m_worker = nullptr;
    bool m_loading = false;
};
