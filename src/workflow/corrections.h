#pragma once
// The order corrections of the main window: Delete order (DelOrderSIClick), Delete dish
// (DelFoodSIClick, an edit round trip on the cash server's own order editor), Reasons of refusal
// (VoidsItemClick), the invoice and table numbering (N4Click, N5Click), and the switches to the
// partner applications (GoOperSIClick, dxBarLargeButton_TOCashClick).
//
//     CorrectionWindows windows { &voidsForm, &inputIntForm };
//     OrderCorrections corrections(station, orderList, windows);
//     corrections.DelOrderSIClick();     // works on the focused order of the list
//
// Dialogs are reached through the small interfaces below (widgets implement them, tests answer
// them). Cash-server and database errors are raised (StationError) to the caller, whose general
// error handler shows them; a command that ends on such an error rolls back what it wrote, and an
// edit it opened on the cash server (or may have opened: an edit whose answer was lost) is
// cancelled there. Every command leaves RefreshAllowed set however it ends.
//
// Delete order commits its guarded deletion before the cash server voids the order (no row lock
// is held while the cash server answers) and puts it back when the cash server does not void it;
// an order the cash server already holds voided finishes its deletion. Both corrections hand the
// changed order to the call-centre transport (an event at the centre, a mark at a branch).
//
// Threading: main thread only (the main data module, the order list, the dialogs).

#include "core/shared.h"

#include <QString>
#include <QTime>
#include <QVariantMap>

#include <optional>

class Dataset;
struct Station;
class TOrderList;

// TVoidsForm, "Deletions": the names of `voids` in list order (one empty row when the list is
// empty). The ident of the chosen reason, `preset` when the list is empty; nothing when
// cancelled.
class VoidsDialog {
public:
    virtual ~VoidsDialog() = default;
    virtual std::optional<qint32> ChooseVoid(const OwnedList<TReasonItem>& voids, qint32 preset) = 0;
};

// TInputIntForm: a whole number between two limits (the window refuses a value outside them with
// IntInputError and stays open), or, in its time mode, a time of day. Nothing when cancelled.
class InputIntDialog {
public:
    virtual ~InputIntDialog() = default;
    virtual std::optional<qint64> InputInt(const QString& caption, qint64 value, qint64 low, qint64 high) = 0;
    // `large`: enlarged for touch screens.
    virtual std::optional<QTime> InputTime(const QString& caption, const QTime& value, bool large) = 0;
};

// Empty when `value` lies within [low, high], else "Meaning comes out of limits allowed!".
QString IntInputError(qint64 value, qint64 low, qint64 high);

// The limits of the numbering dialogs.
inline constexpr qint64 NumberLow = 1;
inline constexpr qint64 NumberHigh = 2147000000;

struct CorrectionWindows {
    VoidsDialog* voids = nullptr;
    InputIntDialog* input = nullptr;
};

// The program that starts the cash application when its window is not found: stRunCash, relative
// to the program directory unless absolute.
QString RunCashProgram(const Shared& shared);

class OrderCorrections {
public:
    OrderCorrections(Station& station, TOrderList& list, CorrectionWindows windows);

    void DelOrderSIClick();
    void DelFoodSIClick();
    void VoidsItemClick();
    void N4Click();
    void N5Click();
    void GoOperSIClick();
    void dxBarLargeButton_TOCashClick();

    CorrectionWindows& windows() { return m_windows; }

private:
    void changeGenerator(const char* generator, const char* caption);
    // DELETED set to `deleted` for the order while it has `status` and the other value of
    // DELETED, committed; the rows changed (0: rolled back, nothing written).
    qint64 setDeleted(qint64 orderId, int status, bool deleted);
    // Delete order: DELETED set by a guarded update (the status read, not yet deleted) and
    // committed; false when another station changed the order meanwhile (nothing written).
    bool markDeleted(qint64 orderId, int status);
    // Puts that deletion back (guarded the same way); false, logged, when it could not.
    bool unmarkDeleted(qint64 orderId, int status);
    // QVoidOrder; when it fails, GetOrder decides: an order the cash server holds voided counts
    // as voided, otherwise the deletion is put back and the failure raised.
    void voidOnCashServer(qint64 orderId, int status, qint32 reason, qint32 visit, qint32 ident);
    // Commits; a commit that fails (twice) is raised with the order's id.
    void commit(qint64 orderId);
    void rollback();
    // Writes the changed order row of `work` (retried) and commits.
    void applyRow(Dataset& work, qint64 orderId);

    Station& m_station;
    TOrderList& m_list;
    CorrectionWindows m_windows;
};

// The confirmation of Delete order: the order's number, its client and its sum, from the row of
// the order list (asked with No as the default answer).
QString DeleteOrderQuestionText(const QVariantMap& row);

// A call-centre mark or event that did not reach the database is told to the dispatcher (the
// order would otherwise not travel). `ok` is what MarkOrderForCentre / AddCCEvent answered.
void ReportCCMark(Station& station, bool ok, qint64 orderId, qint32 restaurant);
