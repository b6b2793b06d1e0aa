#pragma once
// The order list: the query of all delivery orders of the chosen period (`PeriodFrom`,
// `PeriodTo`, `OrderFilter` of the shared state) read into the data module's `cdsOrders`, its
// refresh with the focused order kept, its calculated columns, the row-style rule of the grid
// and the text of the filter window ("Parameters of review").
//
// How a command uses it (after it has changed orders):
//     RefreshGuard guard(station.shared);
//     ... change orders with SQL ...
//     orderList.RefreshOrderList();               // re-reads, the focused order stays focused
//     qint64 id = orderList.CurrentOrderID();     // 0 when the list is empty
//     QVariant sum = orderList.CurrentValue("ORDER_SUMM");
//
// Seams filled by later subsystems (empty functions do nothing):
//   PlayAlertSound      - the row count changed on a re-read;
//   UpdateOrderActions  - the enabled commands follow the focused order; called with the
//                         ORDER_ID of the current row (null when the list is empty);
//   FindPartnerWindows  - searches the partner windows; returns true when the operator
//                         application's window was found ("To the "Operator"" is enabled then);
//   EnableToOperator    - enables or disables that command;
//   SuspendDisplay      - true before the list changes, false after (the grid stops painting).
//
// Threading: main thread only (it uses the main data module).

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "db/foresight.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Dataset;
class Shared;
class TDM;
struct Station;

// ---- the query ---------------------------------------------------------------------------------

// The order list's query text for the period and the filter (the filter as the shared state
// holds it; an empty filter adds nothing but the line break).
QString BuildOrderQuery(const QDateTime& periodFrom, const QDateTime& periodTo, const QString& orderFilter);

// ---- the filter window's text ------------------------------------------------------------------

// The checks of the filter window: statuses 1..7 (index 0 unused) and "Don't show deleted".
struct OrderFilterChecks {
    std::array<bool, 8> status {};
    bool hideDeleted = false;
    bool operator==(const OrderFilterChecks&) const = default;
};

// "AND (o.DELETED=0)" when deleted orders are hidden, then " AND ((o.STATUS=n) OR ...)" for the
// checked statuses; no status condition when none is checked.
QString BuildOrderFilter(const OrderFilterChecks& checks);
// The checks the window opens with for a filter text: status n checked when the text contains
// "STATUS=n" (all seven when it contains no "STATUS"), "Don't show deleted" when it contains
// "DELETED=0".
OrderFilterChecks ReadOrderFilter(const QString& orderFilter);

// What the filter window returns: the dates as shown ("to" is the last day included).
struct OrderFilterChoice {
    QDate from;
    QDate to;
    OrderFilterChecks checks;
};

// The filter window "Parameters of review" (a widget implements it; tests answer it).
class OrderFilterDialog {
public:
    virtual ~OrderFilterDialog() = default;
    // Shows the window with the initial values and the seven status names; nothing on Cancel.
    // touch: scale the window by 3/2.
    virtual std::optional<OrderFilterChoice> ShowFilter(const OrderFilterChoice& initial, const QStringList& statusNames,
                                                        bool touch) = 0;
};

// ---- calculated columns ------------------------------------------------------------------------

// FDiscount: (sum - sum with discount) x 100 / sum rounded to 2 decimals, a half to the even
// neighbour; 0 when the sum is not positive.
double DiscountPercent(double orderSumm, double summWcd);
// Rounds to 2 decimals, a half to the even neighbour (decimal halves such as 0.125 count as
// halves although binary doubles hold them inexactly).
double RoundHalfEven2(double value);

// What the calculated columns read from the station: the live shared state on the window's thread
// (Live), or a copy taken there for a worker thread (Copy), which then reads nothing shared.
class OrderCalcContext {
public:
    static OrderCalcContext Live(const Shared& shared, const Clock& clock);
    static OrderCalcContext Copy(const Shared& shared, const Clock& clock);

    bool useCallCenter = false;
    bool distributedDB = false;
    bool isCenter = false;
    double timeForGetPacks = 0; // day number
    QString employeeName(qint64 id) const;
    bool isOwnRestaurant(qint32 restId) const;
    double now() const; // day number

    // "Expected" and "Margin": computed only with a model (null: the columns stay empty).
    std::shared_ptr<const TravelModel> model;
    ForesightFleetRequest fleetRequest;
    FleetOutlook fleet;
    // Takes the station's model and which forwarders are listed (the window's thread).
    void TakeForesight(const Foresight* foresight);
    // Reads the outlook of the listed forwarders on `connection` (on that connection's thread);
    // nothing without a model.
    void ReadFleetOutlook(fb::Connection& connection);

private:
    const Shared* m_live = nullptr;
    const Clock* m_clock = nullptr;
    QHash<qint64, QString> m_employees;
    QSet<qint32> m_ownRestaurants;
    double m_now = 0;
};

// Column indexes of the order dataset that the calculated columns read and write, found once per
// reading (Find) and then used for every row.
struct OrderCalcColumns {
    int columnCount = -1;
    int ORDER_SUMM = -1, SUMM_WCD = -1, DLV_TYPE = -1, EEXPEDITOR_NAME = -1, EXPEDITOR_ID = -1, RESTAURANT_ID = -1,
        GET_TIME = -1, SEND_TIME = -1, DATE_INSERT = -1, WAY_TIME = -1, PRODUCTION_TIME = -1, WAIT_DELIVERY_TIME = -1;
    int TOTAL_SUMM_WNP = -1, FDiscount = -1, Total_Sum = -1, DLV_TYPESTR = -1, EXP_NAME = -1, FGetOrder = -1,
        WaitFromInsert = -1;
    int STATUS = -1, DELETED = -1, ESEND_TIME = -1, WORK_TIME = -1, ZONE_ID = -1, REAL_DELIVERY_TIME = -1,
        Expected = -1, Margin = -1;
    void Find(const Dataset& ds);
};

// Computes the calculated columns of one row of the order dataset.
void CalcOrderRow(const OrderCalcContext& context, OrderCalcColumns& columns, Dataset& ds, int row);

// ---- row styles --------------------------------------------------------------------------------

// The style of a data row: "SS_n" / "SSD_n" for the status, "SS_9" for an order overdue for
// sending while the flash phase is on, "SS_8" / "SSD_8" for an order whose packet was not
// received; empty for a status outside 1..9 (the grid's default look).
struct OrderRowFacts {
    QVariant status;
    QVariant deleted;
    QVariant getOrder; // FGetOrder
    QDateTime calcSendExp;
    QDateTime promised; // WAIT_DELIVERY_TIME
    QDateTime expected; // "Expected"
};
// The style of an order at risk of being late (colours clLateRiskBG / clLateRiskF).
inline const char* const LateRiskStyle = "SS_LR";
QString OrderRowStyle(const Shared& shared, const OrderRowFacts& row, bool alarmTimerRunning, const QDateTime& now);

// ---- the list ----------------------------------------------------------------------------------

class BackgroundReader;

class TOrderList {
public:
    explicit TOrderList(Station& station);
    ~TOrderList();
    TOrderList(const TOrderList&) = delete;
    TOrderList& operator=(const TOrderList&) = delete;

    // Set at start: the next refresh builds and opens a new query instead of re-reading.
    bool RebuildOrderQuery = true;

    // The refresh of the commands "Update" and "Update data", of the refresh timer and of every
    // command that changed orders. Errors (of the query or of applying pending edits) are raised
    // after the display was resumed; a query that fails before its first row (a lost connection,
    // a refused filter) leaves the shown rows as they were, and after a failed rebuild the next
    // refresh rebuilds.
    void RefreshOrderList();

    // The refresh of the refresh timer, whose reading leaves the window's thread: pending edits
    // are applied and committed here first (on the main connection, as RefreshOrderList does);
    // then a worker with its own read-only attachment runs the list's query (a new one when
    // RebuildOrderQuery is set) and computes the calculated columns. When it is done, this
    // thread only swaps the rows in, keeps the focused order, plays the alert sound when the
    // count changed and repaints (steps 6 to 10 of the refresh). The result is dropped, and the
    // next tick reads again, when it finds a command holding the pause, RefreshAllowed clear,
    // pending edits, or a refresh made on this thread since the reading began. A failed reading
    // leaves the list as it was; when the main connection is lost too, its link goes down (no
    // message), otherwise the message goes to ReportError. Nothing is started while a
    // reading runs. Errors of applying the pending edits are raised, as by RefreshOrderList.
    void RefreshInBackground();
    bool BackgroundRefreshRunning() const;

    // The command "Show...": the filter window, then a rebuilt list.
    void ShowFilterWindow(OrderFilterDialog& dialog);

    // Declares the calculated columns on cdsOrders and sets their function (done by the first
    // refresh; the grid calls it to know the columns before).
    void Attach();

    // The focused order: its ORDER_ID (0 when none) and any column of it (null when none).
    qint64 CurrentOrderID() const;
    QVariant CurrentValue(const QString& column) const;
    // Every column of the focused row by name (empty when none).
    QVariantMap CurrentRow() const;

    // Computes the calculated columns of one row (the dataset's calculation function).
    void CalcFields(Dataset& ds, int row);

    std::function<void()> PlayAlertSound;
    // The message of a failed background reading (the general error box shows it).
    std::function<void(const QString& message)> ReportError;
    // A background reading ended: landed is true when its rows were swapped in.
    std::function<void(bool landed)> BackgroundRefreshEnded;
    std::function<void(const QVariant& orderId)> UpdateOrderActions;
    std::function<bool()> FindPartnerWindows;
    std::function<void(bool)> EnableToOperator;
    std::function<void(bool)> SuspendDisplay;

    Dataset* dataset() const;
    Station& station() const { return m_station; }

private:
    // Steps 6 to 10 of a refresh, after the rows were read.
    void afterRead(Dataset& ds, qint64 focused);
    qint64 focusedOrder(const Dataset& ds) const;
    void landBackground(std::unique_ptr<Dataset> rows, const QString& error, quint64 generation, bool rebuild);

    Station& m_station;
    Dataset* m_attached = nullptr;
    OrderCalcColumns m_col;
    OrderCalcContext m_context; // of the reading on this thread
    bool m_foresightTaken = false;
    std::unique_ptr<BackgroundReader> m_reader;
    quint64 m_generation = 0; // counts the refreshes made on this thread
};
