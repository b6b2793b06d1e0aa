#pragma once
// The station's main window: menus and toolbars with every command as a named QAction, the
// order grid's place, the "Additional information" panel, the status bar, the five timers, and
// the lifecycle FormCreate / FormShow / FormActivate / FormClose / FormDestroy.
//
// Wiring a command (later subsystems, in app/):
//   connect(form.action("OrderProduceItem"), &QAction::triggered, obj, &Cmd::run);
//   form.action("OrderProduceItem")->setEnabled(true);
// A toolbar button that shares a handler with a menu item follows that item: its enabled state
// mirrors the item's and triggering it triggers the item, so wire the menu item only.
//
// Threading: main thread only. The comparison thread talks to it only by posting
// HeartbeatEvent (core/heartbeat.h).

#include "app/seams.h"
#include "core/station.h"

#include <QAction>
#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>

class QDockWidget;
class QPrinter;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class SingleInstance;

// The commands whose items exist before the code that runs them; each is enabled only once its
// `triggered` is connected (see mainbars.cpp). SetCommandEnabled applies that rule to any item.
const QStringList& CommandsEnabledOnceConnected();
bool IsCommandConnected(const QAction* item);
void SetCommandEnabled(QAction* item, bool on);

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        QStringList arguments; // the command line, program path first ("-DOUBLE" allows a 2nd copy)
        QString settingsFile; // empty: FindSettingsFile(ProgramDir)
        QString instanceName = QStringLiteral("DispatcherStation");
        // "Printer setting": shows the choice of a printer on the given one (which starts as the
        // station's printer); true when the user took it. Empty: the system's print dialog.
        std::function<bool(QPrinter&, QWidget*)> printerSetup;
    };

    TMainForm(Station& station, StationSeams& seams, Options options, QWidget* parent = nullptr);
    ~TMainForm() override; // runs FormDestroy

    // Start-up. False when the process must end at once with exit code 0 (a second copy, or no
    // cash server named); the window must then be destroyed without being shown.
    bool FormCreate();

    Station& station() { return m_station; }
    Shared& shared() { return m_station.shared; }
    const Shared& shared() const { return m_station.shared; }

    // ---- the command structure ----
    QAction* action(const QString& name) const; // menu item or toolbar button by its name
    QMenu* menu(const QString& name) const; // "FileItem", "OrderItem", "DictItem", "ReportsItem", ...
    QToolBar* toolBar(const QString& name) const; // "MainActionsBar", "CardsBar"
    QList<QAction*> layoutItems() const { return m_layoutItems; }
    // Every entry of a menu ("OrderItem", ...) in menu order, hidden ones included.
    QList<QAction*> menuEntries(const QString& menuName) const;
    // Disables the items of CommandsEnabledOnceConnected() that nothing has connected (run once
    // the commands are wired).
    void DisableUnconnectedCommands();

    // ---- the order grid and the panel ----
    void installOrderGrid(QWidget* grid); // replaces the placeholder central widget
    QWidget* orderGrid() const;
    // Shows the focused order's fields (EEXPEDITOR_NAME, ORDER_NUM, ...) in the panel.
    void showOrderInfo(const QVariantMap& row);
    QDockWidget* infoPanel() const { return m_infoPanel; }
    bool advInfoAutoHide() const;
    void setAdvInfoAutoHide(bool on);
    // The window placement of the settings (`inState`, `inLeft`, `inTop`, `inWidth`,
    // `inHeight`) applied to the window: at start-up, and when the settings editor changed it.
    void applyPlacement();
    void setStatusPanel(int index, const QString& text); // 0..3
    QString statusPanel(int index) const;

    // ---- timers and state ----
    QTimer UpdateTimer;
    QTimer ProduceTimer;
    QTimer SendExpTimer;
    QTimer AlarmFlashTimer;
    QTimer TimerCheckCompareTH;
    QDateTime lastHeartbeat() const { return m_lastHeartbeat; }
    void setLastHeartbeat(const QDateTime& when) { m_lastHeartbeat = when; }
    // The heartbeat handler: word 33 sets the last heartbeat time to now; other words are ignored.
    void ThreadTimes(int word);
    bool comparisonThreadStarted() const { return m_compareStarted; }

    // Menu adaptation, also run when the menus open.
    void AdaptFileMenu();
    void AdaptOrderMenu();
    void AdaptDictionariesMenu();

    // Bar layout ("dxBars.ini" in the program folder).
    QString barLayoutFile() const;
    void saveBarLayout() const;
    void restoreBarLayout();
    // Visibility chosen by the layout (built-in or stored) for a menu entry or submenu.
    // Hidden entries are taken out of their menu and stay enabled.
    void setLayoutVisible(QAction* item, bool visible);
    bool layoutVisible(const QAction* item) const;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    QMenu* createPopupMenu() override;

private:
    void FormShow();
    void FormActivate();
    void FormClose();
    void FormDestroy();

    void UpdateTimerTimer();
    void ProduceTimerTimer();
    void SendExpTimerTimer();
    void AlarmFlashTimerTimer();
    void TimerCheckCompareTHTimer();

    void ExitItemClick();
    void PrinterSetupItemClick();
    void AboutItemClick();
    void CustomizeItemClick();

    void buildBars();
    void layOutEntries(QWidget* container);
    void buildInfoPanel();
    void buildStatusBar();
    void applySettingsToWindow();
    void applyTimers();
    bool compareThreadWanted() const;
    void log(const char* message, bool timestamp = true);

    Station& m_station;
    StationSeams& m_seams;
    Options m_options;
    std::unique_ptr<SingleInstance> m_instance;
    bool m_created = false;
    bool m_shown = false;
    bool m_compareStarted = false;
    QDateTime m_lastHeartbeat;
    QDockWidget* m_infoPanel = nullptr;
    QToolButton* m_pin = nullptr;
    QAction* m_infoPanelToggle = nullptr; // "View / Additional information"
    QWidget* m_infoBody = nullptr;
    QList<QLabel*> m_statusPanels;
    QList<QAction*> m_layoutItems; // every menu entry and submenu the layout can hide
    QHash<QWidget*, QList<QAction*>> m_entries; // every menu (and the menu bar): all its entries
};
