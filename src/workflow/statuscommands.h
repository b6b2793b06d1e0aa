#pragma once
// The status commands of the main window and the guarded status update they share:
// Production (OrderProduceSIClick), Send (OrderSendSIClick), Made (OrderDoneSIClick), To the
// back file (OrderToArchiveSIClick), Change status (ChangeBSItemClick), and the automatic send
// of one order (the sending timer). Each move is made in the delivery database by
// SetOrderStatus and told to the cash server by QSetStatus.
//
//     StatusWindows windows { forwarderWindows, &archiveForm, &statusForm, &mainWindow };
//     StatusCommands cmds(station, orderList, windows);
//     cmds.OrderSendSIClick();          // works on the focused order of the list
//
// Several stations share the database: a command acts only on the order its dispatcher saw.
// When the dialog is confirmed, the guarded status update is made (or the status read again)
// before the first cash-server request; when another station changed the order meanwhile,
// nothing is sent and the dispatcher is told "The order was changed at another station". The
// move is committed before the cash server is asked, so no row lock is held while it answers.
// When a cash-server request then fails (a time-out: it may or may not have been taken), the
// order is read back with GetOrder: a status the cash server did not take is put back in the
// database, and the dispatcher is told which side holds what.
//
// Dialogs are reached through the small interfaces below (widgets implement them, tests answer
// them). Cash-server and database errors are raised (StationError) to the caller, whose general
// error handler shows them; a command that ends on such an error rolls back the transaction it
// opened. Every command leaves RefreshAllowed set however it ends.
//
// Threading: main thread only (the main data module, the order list, the dialogs).

#include "core/errors.h"
#include "workflow/forwarders.h"
#include "workflow/orderjournal.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

struct Station;
class Shared;
class TOrderList;
class TDM;
class MainWindowVisibility;

// ---- the archive dialog ("Send order to the back file") ---------------------------------------

struct ArchiveProposal {
    QDateTime departure; // the forwarder's departure (null when there is none)
    QDateTime proposed; // departure + WAY_TIME (null without a departure)
    QString subject; // the order, its client and forwarder (OrderSubjectLine)
};
struct ArchiveEntry {
    QDateTime realDeliveryTime;
    bool useInStats = true;
};
// TToArchiveForm implements it; nothing when cancelled. The form accepts only an entry that
// ArchiveEntryError passes.
class ToArchiveDialog {
public:
    virtual ~ToArchiveDialog() = default;
    virtual std::optional<ArchiveEntry> ShowToArchive(const ArchiveProposal& proposal) = 0;
};
// The check made on OK: empty when the entry is good (and `result` gets date + time), else
// the message to show: "Error by time entering." when the time ("hh:mm" or "hh:mm:ss") does not
// parse, "Real time of delivery should exceed time of forwarder sending." when the date-time is
// not later than the departure.
QString ArchiveEntryError(
    const QDate& date, const QString& timeText, const QDateTime& departure, QDateTime* result = nullptr);

// The dialog's work for the order row (steps around the window): proposes the time, shows the
// window, stores PAYED_SUMM, REAL_DELIVERY_TIME and USE_IN_CALCULATIONS (committed) and, when the
// entry counts in the statistics, updates the delivery-time averages. False when cancelled or
// when the values could not be stored. `confirmed` (optional) runs when the window was
// confirmed, before anything is stored: false stores nothing (and answers false).
bool RunToArchiveDialog(Station& station, ToArchiveDialog& dialog, const QVariantMap& order,
    const std::function<bool()>& confirmed = {});

// ---- the status dialog ("Change of order status") ---------------------------------------------

// TFormChangeStatus implements it: the radio group `StatusesRG` holds `names` in order (entry p
// stands for status p + 1), entry `preselected` checked (-1: none), `subject` the order it acts
// on (OrderSubjectLine). The saved position, nothing when cancelled.
class ChangeStatusDialog {
public:
    virtual ~ChangeStatusDialog() = default;
    virtual std::optional<int> ChooseStatus(const QStringList& names, int preselected, const QString& subject) = 0;
};

// ---- the guarded update ---------------------------------------------------------------------

// "UPDATE DLV_ORDERS SET STATUS = new / WHERE ORDER_ID = id AND STATUS = old" (retried), then
// the read-back: true when the update changed the row and the row now holds the new status (a
// row another station moved to the same status meanwhile is not this station's move). The
// transaction stays open (the caller commits). When the move was made, the invoice is printed
// on the moves the printer settings name (1->2 with boPrnToStatus2, 2 or 7 ->3 with
// boPrnToStatus3, both under boAutoPrintInvoice). A row lock held by another station longer
// than `inDBLockTimeout` raises "The order N is held by another station..."; a lost
// connection raises "There is no connection to the database now...". `mainWindow` may be null
// (nothing is hidden).
bool SetOrderStatus(Station& station, MainWindowVisibility* mainWindow, int oldStatus, int newStatus,
    qint64 orderId, bool printInvoice = true);
// The move old -> new is one the printer settings name for the automatic invoice print (with
// printInvoice false, SetOrderStatus leaves that print to its caller).
bool InvoiceDueOnMove(const Shared& shared, int oldStatus, int newStatus);

// The invoice print made inside a command or a timer tick: RefreshAllowed is given back as it
// was (the print alone would set it). `mainWindow` may be null.
void PrintInvoiceInCommand(Station& station, MainWindowVisibility* mainWindow, qint64 orderId);

// ---- the commands -----------------------------------------------------------------------------

struct StatusWindows {
    ForwarderWindows forwarders;
    ToArchiveDialog* toArchive = nullptr;
    ChangeStatusDialog* changeStatus = nullptr;
    MainWindowVisibility* mainWindow = nullptr;
};

class StatusCommands {
public:
    StatusCommands(Station& station, TOrderList& list, StatusWindows windows);

    void OrderProduceSIClick();
    void OrderSendSIClick();
    void OrderDoneSIClick();
    void OrderToArchiveSIClick();
    void ChangeBSItemClick();

    // The sending timer's move of one order to status 3 (no dialog, no payment, no
    // QSetForwarder). False when the order was skipped (locked, or not in status 2 or 7).
    bool AutoSendOrder(qint64 orderId);

    StatusWindows& windows() { return m_windows; }

    // The journal the commands write their entries to.
    OrderJournal& journal();

private:
    // The guarded move old -> new in the command's transaction (not committed): false, after
    // rolling back and telling the dispatcher, when another station changed the order.
    bool claim(int oldStatus, int newStatus, qint64 id, bool tell = true);
    // The cash server's move to `newStatus` failed with `failure` after the database took it
    // (committed): reads the order back. Returns when the cash server holds the new status all
    // the same; otherwise puts the database back when the cash server still holds the old one
    // and raises what each side holds. `undo` (optional) takes back the command's other writes
    // with the status (in the open transaction).
    // The command's journal entry (when given) is closed with what was found: done, reverted or
    // needing attention; left pending (for the reconciler) when nobody knows.
    void reconcile(int oldStatus, int newStatus, const QVariantMap& order, qint32 visit,
        qint32 ident, const StationError& failure, const std::function<void()>& undo = {},
        JournalEntry* entry = nullptr);
    // Takes this command's committed move back (guarded new -> old, with `undo`) and commits;
    // false when the order has moved on meanwhile (nothing is changed then).
    bool putBack(int oldStatus, int newStatus, qint64 id, const std::function<void()>& undo = {});
    // Ends a command that failed: rolls back; a lost connection is told as such.
    [[noreturn]] void failed();
    void refresh();
    // Commits; a commit that fails is raised as "The status change could not be saved...".
    void commit();
    void refreshThenCommit();
    void rollback();
    void refreshPresence();

    Station& m_station;
    TOrderList& m_list;
    StatusWindows m_windows;
    std::unique_ptr<OrderJournal> m_journal;
    TDM* m_journalDm = nullptr;
};
