/*
 * Connects the order journal's reconciler and its "needs attention" count to the station. Every
 * caller for one composition shares one JournalWiring, found through wiringOf. It holds the status
 * bar button and two flags: toldMissing, so a missing journal is reported once, and running, so
 * reconcile never re-enters. reconcile runs after the order source connects, on each minute's tick
 * on the main station, and when the database link is restored; each run that gets past its checks
 * ends in showCount. Other stations call showCount on each tick and after the grid model rebuilds.
 * Clicking the button opens the attention list, whose "Try again" settles one entry.
 */
#include "app/wire_journal.h"

#include "app/appseams.h"
#include "app/mainform.h"
#include "app/stationapplication.h"
#include "app/wire_cashserver.h"
#include "app/wire_orderlist.h"
#include "app/ordergrid.h"
#include "app/ordergridmodel.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/ui.h"
#include "db/orderlist.h"
#include "db/schemaupgrade.h"
#include "db/tdm.h"
#include "windows/journalwindows.h"
#include "workflow/reconciler.h"

#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <map>

namespace {

// One minute: the interval of the timer WireJournal starts.
constexpr int kMainStationIntervalMs = 60000;

// State shared per composition. attention is a QPointer, so once the status bar deletes the
// button, showCount sees null and returns. running is set for the whole of a reconcile run, so a
// tick or a restored signal that arrives while one runs (through any event loop it enters) returns
// at once.
struct JournalWiring {
    QPointer<QPushButton> attention;
    bool toldMissing = false;
    bool running = false;
};

// One per composition, kept by it.
std::shared_ptr<JournalWiring> wiringOf(Composition& composition)
{
    // Weak pointers keyed by the composition's address. The strong reference sits in
    // composition.owned, so the wiring lives as long as the composition, and each later call for
    // the same composition gets the same object. operator[] inserts an empty weak_ptr for a new
    // composition, whose lock() fails and leads to a fresh wiring.
    static std::map<const Composition*, std::weak_ptr<JournalWiring>> wirings;
    if (auto w = wirings[&composition].lock())
        return w;
    auto w = std::make_shared<JournalWiring>();
    composition.owned.push_back(w);
    wirings[&composition] = w;
    return w;
}

// True only with a data module that is connected, a link not down and the journal present on the
// main connection; openHistory and openAttention open nothing otherwise.
bool journalReady(Station& station)
{
    return station.dm && station.dm->Connected() && !station.dm->link.isDown()
        && dsp::db::HasOrderJournal(station.dm->connMain);
}

void showCount(Station& station, JournalWiring& w)
{
    // With no button (WireJournal has not run, or the button is gone) there is nothing to update.
    if (!w.attention)
        return;
    // The count stays 0 without a usable connection or while the main connection is in a
    // transaction, and after a logged StationError; at 0 the button hides.
    int count = 0;
    try {
        if (station.dm && station.dm->Connected() && !station.dm->link.isDown() && !station.dm->connMain.inTransaction())
            count = CountEntriesNeedingAttention(station.dm->connMain);
    } catch (const StationError& e) {
        station.shared.WriteLog(e.message());
    }
    w.attention->setText(QStringLiteral("Needs attention: %1").arg(count));
    w.attention->setToolTip(
        QStringLiteral("%1 command(s) could not be settled between the delivery database and the cash server. "
                       "Click to see them and try again.")
            .arg(count));
    // For example, a count of 3 shows "Needs attention: 3"; a count of 0 hides the button.
    w.attention->setVisible(count > 0);
}

// The reconciler between commands; what it did goes to the log.
void reconcile(Station& station, Composition& composition, JournalWiring& w)
{
    Shared& s = station.shared;
    // These returns come before showCount, so a skipped run leaves the button as it was. Checking
    // the pause and the open transaction keeps the reconciler between commands.
    if (w.running || !station.dm || s.CommandHoldsPause() || station.dm->connMain.inTransaction())
        return;
    if (!station.dm->Connected() || station.dm->link.isDown())
        return;
    w.running = true;
    try {
        // Without the journal the station works on: the first run for this composition logs and
        // shows the message naming the database server, and later runs skip silently.
        if (!dsp::db::HasOrderJournal(station.dm->connMain)) {
            if (!w.toldMissing) {
                w.toldMissing = true;
                const QString message = QString::fromUtf8(msg::JournalMissing).arg(s.stDBServer);
                s.WriteLog(message);
                station.ui.information(QString::fromUtf8(msg::MainCaption), message);
            }
        } else {
            // A cash client is built for each run, on the main connection and with the shared
            // settings.
            Reconciler reconciler(station.dm->connMain, StationCashClient(station, composition), s);
            const ReconcileReport report = reconciler.Run();
            // Runs that took no entries write nothing, so quiet minute ticks leave no log line.
            if (report.taken > 0)
                s.WriteLog(QStringLiteral("Reconciler: %1 taken, %2 done, %3 reverted, %4 need attention, %5 left")
                               .arg(report.taken)
                               .arg(report.done)
                               .arg(report.reverted)
                               .arg(report.attention)
                               .arg(report.left));
        }
    } catch (const StationError& e) {
        // An open transaction is rolled back here because both reconcile and showCount skip while
        // one is open on the main connection. The failure is then passed to the link's state.
        if (station.dm->connMain.inTransaction())
            station.dm->FinishTransaction(false);
        s.WriteLog(QStringLiteral("Reconciler: ") + e.message());
        station.dm->link.NoteFailure(e);
    }
    // Cleared before showCount, so the count reflects each run that reached this point.
    w.running = false;
    showCount(station, w);
}

void openHistory(TMainForm& form, Station& station)
{
    TOrderList* list = FindOrderList(form);
    if (!list || !journalReady(station))
        return;
    // A row without a positive ORDER_ID (no focused order, or no numeric value) opens nothing.
    const qint64 id = list->CurrentValue(QStringLiteral("ORDER_ID")).toLongLong();
    if (id <= 0)
        return;
    TfrmOrderJournal window(TfrmOrderJournal::Mode::History, &form);
    window.setWindowTitle(QStringLiteral("History of the order %1")
                              .arg(list->CurrentValue(QStringLiteral("ORDER_NUM")).toString().trimmed()));
    // The journal of this one order, with its statuses shown by the station's status names.
    window.setEntries(ReadJournal(station.dm->connMain, id), station.shared.StatusNames);
    window.exec();
}

void openAttention(TMainForm& form, Station& station, Composition& composition, JournalWiring& w)
{
    if (!journalReady(station))
        return;
    TfrmOrderJournal window(TfrmOrderJournal::Mode::Attention, &form);
    // Rereads the entries that need attention; used on opening and after each "Try again".
    const auto fill = [&] { window.setEntries(ReadEntriesNeedingAttention(station.dm->connMain), station.shared.StatusNames); };
    // The reference captures stay valid because the callback runs only while window.exec() is in
    // progress. One entry is settled by its journal id inside DeliverGuarded, so a failure goes to
    // the Ui. Afterwards the report lines are logged, the window and the count are refreshed, and
    // the order list is refreshed when refreshes are allowed.
    window.onTryAgain = [&](qint64 journalId) {
        DeliverGuarded(
            [&] {
                Reconciler reconciler(station.dm->connMain, StationCashClient(station, composition), station.shared);
                const ReconcileReport report = reconciler.RunEntry(journalId);
                for (const QString& line : report.lines)
                    station.shared.WriteLog(QStringLiteral("Reconciler: ") + line);
                fill();
                showCount(station, w);
                if (TOrderList* list = FindOrderList(form); list && station.shared.RefreshAllowed)
                    list->RefreshOrderList();
                return true;
            },
            &station.ui);
    };
    fill();
    window.exec();
}

} // namespace

// The handler installed before this one is kept and runs first; the reconciler follows it, inside
// DeliverGuarded.
void InstallJournalSeams(AppSeams& seams, Station& station, Composition& composition)
{
    // After the login (the first showing ends by connecting the order list): the reconciler
    // with the logged-in operator.
    auto previous = seams.onConnectOrderSource;
    seams.onConnectOrderSource = [previous, &station, &composition](TMainForm& form) {
        if (previous)
            previous(form);
        auto w = wiringOf(composition);
        DeliverGuarded(
            [&] {
                reconcile(station, composition, *w);
                return true;
            },
            &station.ui);
        (void)form;
    };
}

void WireJournal(TMainForm& form, Station& station, Composition& composition)
{
    // The same wiring object as the seam's, so the seam's runs update this button.
    auto w = wiringOf(composition);
    // The count of commands that need attention, in the status bar while there are any.
    auto* button = new QPushButton(form.statusBar());
    button->setObjectName(QStringLiteral("JournalAttentionButton"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #8a4b00; font-weight: bold; padding: 0 6px; }"));
    button->hide();
    form.statusBar()->addPermanentWidget(button);
    w->attention = button;
    QObject::connect(button, &QPushButton::clicked, &form,
        [&form, &station, &composition, w] { openAttention(form, station, composition, *w); });

    // History needs a data module, so the item is enabled only with one; errors from openHistory
    // go to the Ui through DeliverGuarded.
    if (QAction* history = form.action(QStringLiteral("OrderHistoryItem"))) {
        QObject::connect(history, &QAction::triggered, &form, [&form, &station] {
            DeliverGuarded(
                [&] {
                    openHistory(form, station);
                    return true;
                },
                &station.ui);
        });
        history->setEnabled(station.dm != nullptr);
    }
    // Without a data module there is no timer and no restored-link handler.
    if (!station.dm)
        return;
    // The branch's main station settles what other stations left, every minute; every station
    // refreshes its count then.
    auto* timer = new QTimer(&form);
    timer->setObjectName(QStringLiteral("JournalTimer"));
    timer->setInterval(kMainStationIntervalMs);
    QObject::connect(timer, &QTimer::timeout, &form, [&station, &composition, w] {
        // On the main station the tick reconciles, which ends in showCount; other stations only
        // recount.
        if (station.shared.boISMainSDisp)
            reconcile(station, composition, *w);
        else
            showCount(station, *w);
    });
    timer->start();
    // The connection back: what this station left while it was away is settled first.
    QObject::connect(&station.dm->link, &TDBConnectionState::restored, &form,
        [&station, &composition, w] { reconcile(station, composition, *w); });
    // After each rebuild of the grid model the count is read again, so the button follows the
    // list.
    if (TOrderGrid* grid = FindOrderGrid(form))
        QObject::connect(grid->model(), &OrderGridModel::rebuilt, &form, [&station, w] { showCount(station, *w); });
}
