/*
 * Provides the forwarder windows (the person choice, the departure dialog and a presence panel
 * made on first use) and wires the Set-forwarder and Show-presence commands. A single holder
 * object, a named direct child of the main window, owns the windows. AppForwarderWindows finds the
 * holder by its object name or creates it, so every caller gets the same windows. The pointers it
 * returns stay valid while the form lives.
 */
#include "app/wire_forwarders.h"

#include "app/appseams.h"
#include "app/mainform.h"
#include "app/ordergrid.h"
#include "app/stationapplication.h"
#include "app/wire_orderlist.h"
#include "core/shared.h"
#include "db/dataset.h"
#include "db/orderlist.h"
#include "workflow/addexpworkform.h"
#include "workflow/cashfeedback.h"
#include "workflow/expeditorsform.h"
#include "workflow/expspresent.h"
#include "workflow/setforwarder.h"

#include <QAction>
#include <QMainWindow>
#include <QScreen>

#include <memory>

namespace {

// A panel's first place: right of the main window when the screen has room there, else at the
// right edge of the main window below its menu and toolbars (never over the menu).
void PlaceBeside(QWidget& panel, QWidget& mainWindow)
{
    const QRect main = mainWindow.frameGeometry();
    const QScreen* screen = mainWindow.screen();
    // Without a screen, a fixed 1024x768 area is assumed.
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int top = main.top();
    if (auto* mw = qobject_cast<QMainWindow*>(&mainWindow)) {
        const QWidget* central = mw->centralWidget();
        if (central)
            top = central->mapToGlobal(QPoint(0, 0)).y();
    }
    QPoint at(main.right() + 1, main.top());
    // For example, a main window ending at x 1000 with a 400-wide panel and the screen ending at
    // 1280 gives 1401 > 1280. The panel then goes to x = max(left, 1000 - 400 - 16) = 584 and y =
    // top + 8.
    if (at.x() + panel.width() > avail.right())
        at = QPoint(std::max(avail.left(), main.right() - panel.width() - 16), top + 8);
    panel.move(at);
}

// The presence panel, made hidden on its first use.
class LazyPresence final : public PresencePanel {
public:
    LazyPresence(Station& station, QWidget& mainWindow)
        : m_station(station)
        , m_main(mainWindow)
    {
    }
    void setList(const PersonList& list) override { panel().setList(list); }
    // Asking whether it is shown never creates the panel; it reads false until first use.
    bool isShown() const override { return m_panel && m_panel->isVisible(); }
    void showPanel() override { panel().showPanel(); }

private:
    TfrmExpsPresent& panel()
    {
        // The panel is built, coloured, connected and placed once; later calls return the same
        // one.
        if (!m_panel) {
            m_panel = std::make_unique<TfrmExpsPresent>(
                m_station.shared.ProgramDir + QStringLiteral("VIRudedo.ini"));
            // The courier board: late-back forwarders in the alarm colours; a double click on a
            // forwarder out focuses his order in the grid.
            m_panel->setLateBackColours(TOrderGrid::PlatformColor(m_station.shared.clAlarmColorBG, true),
                TOrderGrid::PlatformColor(m_station.shared.clAlarmColorF, false));
            QObject::connect(m_panel.get(), &TfrmExpsPresent::orderActivated, &m_main, [this](qint64 id) {
                // m_main is held as a plain QWidget, so it is cast back to reach the order list,
                // where the order is located by ORDER_ID.
                if (auto* form = qobject_cast<TMainForm*>(&m_main))
                    if (TOrderList* list = FindOrderList(*form); list && list->dataset())
                        list->dataset()->locate(QStringLiteral("ORDER_ID"), id);
            });
            // A panel with a saved placement keeps it; only a first-ever panel is placed beside
            // the main window.
            if (!m_panel->hasSavedPlacement())
                PlaceBeside(*m_panel, m_main);
        }
        return *m_panel;
    }
    Station& m_station;
    QWidget& m_main;
    std::unique_ptr<TfrmExpsPresent> m_panel;
};

// The forwarder windows, owned by the main window.
class ForwarderWindowsHolder final : public QObject {
public:
    ForwarderWindowsHolder(TMainForm& form, Station& station)
        : QObject(&form)
        , person(&form)
        , departure(&form)
        , presence(station, form)
    {
        // AppForwarderWindows finds the holder by this name; a different name would make each call
        // create a new holder.
        setObjectName(QStringLiteral("ForwarderWindowsHolder"));
    }
    ExpeditorsChoice person;
    AddExpWorkDialog departure;
    LazyPresence presence;
};

} // namespace

ForwarderWindows AppForwarderWindows(TMainForm& form, Station& station)
{
    auto* holder = form.findChild<ForwarderWindowsHolder*>(
        QStringLiteral("ForwarderWindowsHolder"), Qt::FindDirectChildrenOnly);
    // The holder is parented to the form, which deletes it with the window.
    if (!holder)
        holder = new ForwarderWindowsHolder(form, station);
    return ForwarderWindows { &holder->person, &holder->departure, &holder->presence };
}

void InstallForwarderSeams(AppSeams& /*seams*/, Station& /*station*/, Composition& /*composition*/)
{
    // Nothing of the window's lifecycle belongs to the forwarders.
}

void WireForwarderCommands(TMainForm& form, Station& station, Composition& /*composition*/)
{
    const ForwarderWindows windows = AppForwarderWindows(form, station);
    if (QAction* a = form.action(QStringLiteral("SetExpItem")))
        QObject::connect(a, &QAction::triggered, &form, [&form, &station, windows] {
            RunCommand([&] {
                TOrderList* list = FindOrderList(form);
                // Nothing happens without a list or a focused order (ID 0 or less).
                if (!list || list->CurrentOrderID() <= 0)
                    return;
                SetForwarderOrder order = ReadSetForwarderOrder(
                    [list](const QString& column) { return list->CurrentValue(column); });
                order.subject = OrderSubjectLine(list->CurrentRow());
                // The list is refreshed through the callback passed to SetExpSIClick.
                SetExpSIClick(station, *windows.person, order, [list] { list->RefreshOrderList(); });
            }, station.ui);
        });
    if (QAction* a = form.action(QStringLiteral("ShowPresenceItem"))) {
        // Enabled here because its handler is connected just below.
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, &form,
            [&station, windows] { RunCommand([&] { ShowPresence(station, windows.presence); }, station.ui); });
    }
}
