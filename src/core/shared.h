#pragma once
// The station's process-wide state: the settings (one field per key of "VIRudedo.ini", named as
// the key and typed by its prefix), the values derived from them, the reference lists fetched
// from the cash server, the logged-in manager, the order-list period and filter, the status
// table, the partner windows, and the two re-entrant locks.
//
// Threading: written only by the main thread (start-up, then the main window's commands). The
// comparison thread reads settings fields, which do not change after start-up. LogLock guards
// the log file (both threads log); CashServerLock is held around the cash-server requests that
// both threads make, from before the request until its answer has been read.

#include "core/clock.h"
#include "core/linkhealth.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// ---- records of the reference lists ---------------------------------------------------------

// Employee record. kind: 'W' forwarder, 'B' barman, 'K' cashier, 'M' manager, '\r' none.
struct TPersonalItem {
    qint64 ident = 0;
    QString name;
    QString secondText;
    QChar kind; // zero until the forwarder choice or the login sets it
    QDateTime dateTime1; // person lists: last departure (see the forwarder choice)
    QDateTime dateTime2; // person lists: last return
    bool busy = false;
    qint32 restaurant = 0;
    qint32 role = 0;
};

struct TRestItem {
    qint32 ident = 0;
    QString name;
    QString altName;
    QString address;
    QString genRestIP;
};

struct TRoleItem {
    qint32 roleIdent = 0;
    QString roleName;
    qint32 restIdent = 0;
    QString restName;
};

// Reason of refusal, also used for order types.
struct TReasonItem {
    qint32 ident = 0;
    QString name;
};

struct TRestForUse {
    QString text;
    qint32 restId = 0;
};

struct TColor_Status {
    qint16 code = 0;
    QString name;
    qint32 fontColor = 0; // platform colour encoding (see colors.h)
    qint32 bgColor = 0;
};

// An ordered list of display texts, each optionally carrying a record the list owns.
template <class T> class OwnedList {
public:
    struct Entry {
        QString text;
        std::unique_ptr<T> item;
    };

    void clear() { m_entries.clear(); }
    T* add(const QString& text, std::unique_ptr<T> item = {})
    {
        m_entries.push_back(Entry { text, std::move(item) });
        return m_entries.back().item.get();
    }
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    const QString& text(int i) const { return m_entries[size_t(i)].text; }
    T* item(int i) const { return m_entries[size_t(i)].item.get(); }
    QStringList texts() const
    {
        QStringList out;
        for (const auto& e : m_entries)
            out << e.text;
        return out;
    }
    // Replaces the whole content (the old records are freed).
    void assign(std::vector<Entry>&& entries) { m_entries = std::move(entries); }

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
};

// A list whose records stay owned by another list (FilterEmployeesByRole).
struct EmployeeRef {
    QString text;
    TPersonalItem* item = nullptr;
};
using EmployeeView = std::vector<EmployeeRef>;

// The effective state of one of the main window's periodic timers.
struct TimerSetting {
    bool enabled = false;
    int interval = 0; // milliseconds
};

// System colours of the platform encoding (negative numbers), used as settings defaults.
constexpr qint32 clWindow = qint32(0xFF000005);
constexpr qint32 clWindowText = qint32(0xFF000008);

class Shared {
public:
    Shared();
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    // ---- program paths ----
    QString ProgramFile; // full path of the executable
    QString ProgramDir; // its folder, ending in a path separator
    QString SettingsFile; // the settings file actually read ("VIRudedo.ini" in ProgramDir)

    // ---- section "Main" ----
    qint32 inState = 0;
    qint32 inLeft = 0;
    qint32 inTop = 0;
    qint32 inHeight = 0; // default: screen height - 30 (applied by the main window)
    qint32 inWidth = 0; // default: screen width

    // ---- section "Servers" ----
    QString stDBServer;
    QString stDefCharSet;
    QString stVXServer;
    qint32 inVXPort = 2233;
    static constexpr qint32 DefaultVXConnectTimeout = 5;
    static constexpr qint32 DefaultVXAnswerTimeout = 30;
    qint32 inVXConnectTimeout = DefaultVXConnectTimeout; // seconds without a connection
    qint32 inVXAnswerTimeout = DefaultVXAnswerTimeout; // seconds for a whole request and answer
    static constexpr qint32 DefaultDBLockTimeout = 10;
    qint32 inDBLockTimeout = DefaultDBLockTimeout; // seconds the main connection waits on a row lock
    QString stVXMidServer;
    qint32 inVXMidPort = 0;
    QString stvx7table = QStringLiteral("1");
    qint32 inrestid = 1;
    qint32 invx7category = 1;
    qint32 inCSIdent = 1;
    qint32 inDLVExtSource = 21;
    qint32 inInetExtSource = 31;
    QString stCSServer;
    qint32 inCSPort = 2255;
    QString stCSKey;
    QString stCSGlobal;
    QString stCSUnit = QStringLiteral("1");
    QString stCSUser = QStringLiteral("1");
    static constexpr qint32 DefaultCSConnectTimeout = 10;
    static constexpr qint32 DefaultCSReadTimeout = 60;
    qint32 inCSConnectTimeout = DefaultCSConnectTimeout; // seconds to connect to the CardSystem
    qint32 inCSReadTimeout = DefaultCSReadTimeout; // seconds each wait for a CardSystem answer may last
    // The CardSystem request signature, a secret shared with the site's CardSystem server
    // (keys `stCSSignKey`, `inCSSignTrail`, `stCSSignOrder`, `stCSSignAlphabet` of "Servers";
    // nothing built in: see cssignscheme.h). stCSSignKey is a secret: never logged or printed.
    QString stCSSignKey;
    qint32 inCSSignTrail = -1;
    QString stCSSignOrder;
    QString stCSSignAlphabet;
    // The station's ANSI code page: text not declared UTF-8 by a peer, and the database's
    // character set NONE, are read and written in it. Key `stCodePage` of "Servers".
    QString stCodePage = QStringLiteral("windows-1251");
    // Optional site library exporting CallVX7XMLRPCToStream (key `stVXLibrary` of "Servers");
    // empty uses the built-in HTTP transport.
    QString stVXLibrary;
    // The database server's default administrator account, used when `dbuname` / `dbpass`
    // unscramble to the placeholder (keys `stDefDBUser`, `stDefDBPass` of "Servers"; no
    // built-in value). stDefDBPass is a secret: never logged or printed.
    QString stDefDBUser;
    QString stDefDBPass;

    // ---- section "Settings" ----
    bool boSendExpSMS = false;
    double tiBeepTime = 2.0 / 86400.0;
    QString stBeepSound;
    bool boFiskSendExp = false;
    qint32 inPersonalRole = 0;
    QString stExpRoles;
    bool boISMainSDisp = false;
    bool boUseCallCenter = false;
    bool boIsCenter = true;
    bool boDistributedDB = false;
    double tiTimeForGetPacks = 0.0;
    bool boAlarmSendExp = true;
    // An order at risk of being late flashes in the alarm colours too (else it keeps its own).
    bool boAlarmLateRisk = false;
    double tiAlarmFlashTime = 2.0 / 86400.0;
    bool boUse_BlackList = true;
    bool boUseKitReadyOrder = false;
    bool boUse_TouchScreen = false;
    bool boCanEditOrder = true;
    bool boUse_CarList = false;
    bool boUse_DLVPersonal = false;
    bool boUSAMap_Par = false;
    QString stGMapKey;

    // ---- section "MainLayOut" ----
    bool boAdvInfoAutoHide = true;

    // ---- section "Address" ----
    QString stCountry_our;
    QString stState_our;
    QString stCity_our;
    QString stStreet_our;
    QString stHouse_our;
    QString stBuilding_our;

    // ---- section "Colors" ----
    qint32 clAwaitBG = clWindow, clAwaitF = clWindowText;
    qint32 clProduceBG = clWindow, clProduceF = clWindowText;
    qint32 clSendBG = clWindow, clSendF = clWindowText;
    qint32 clDoneBG = clWindow, clDoneF = clWindowText;
    qint32 clArchiveBG = clWindow, clArchiveF = clWindowText;
    qint32 clUpdatedBG = clWindow, clUpdatedF = clWindowText;
    qint32 clKitReadyBG = clWindow, clKitReadyF = clWindowText;
    qint32 clUnGetPackBG_Color = clWindow, clUnGetPackF_Color = clWindowText;
    qint32 clAlarmColorBG = clWindow, clAlarmColorF = clWindowText;
    // An order whose expected delivery is after its promised time (amber, black text).
    qint32 clLateRiskBG = 0x0000BFFF, clLateRiskF = 0;

    // ---- timer sections "Update Timer", "Auto Produce", "Auto SendExp" ----
    bool boEnabled_upd = false;
    double tiInterval_upd = 30.0 / 86400.0;
    bool boEnabled_ap = false;
    double tiInterval_ap = 30.0 / 86400.0;
    bool boEnabled_ase = false;
    double tiInterval_ase = 30.0 / 86400.0;

    // ---- section "SwitchUnitsCaptions" ----
    QString stVXCash = QStringLiteral("VXPOS");
    QString stOper = QString::fromUtf8("Оператор");
    // The site's program that starts the cash application when its window is not found
    // (relative to the program directory unless absolute; started without a shell).
    QString stRunCash = QStringLiteral("RunCash.sh");

    // ---- section "Printers" ----
    bool boAutoPrintInvoice = false;
    bool boReportsToValue = true;
    // the label printer's page (millimetres) and name (empty: the system's default printer)
    qint32 inLabelWidth = 58;
    qint32 inLabelHeight = 40;
    QString stLabelPrinter;

    // ---- section "StatusesForPrintInvoice" ----
    bool boPrnToStatus2 = false;
    bool boPrnToStatus3 = false;

    // ---- section "EmailAddresses" ----
    QString stSMTPServer;
    QString stSMTPCharSet;
    QString stSMTPUser;
    QString stSMTPPass;
    QString stSMTPFrom;
    QString stSMTPReplayTo;
    qint32 inSMTPCount = -1;
    qint32 inSMTPPort = 25;
    bool boSMTPUseTLS = false; // STARTTLS required before the login

    // ---- section "DLV_TYPES" ----
    qint32 in21 = 1;

    // ---- derived from the settings ----
    QString VXServerAddress;
    QString VXMidServerAddress;
    QString DBUserName;
    QString DBPassword;
    TimerSetting UpdateTimer;
    TimerSetting ProduceTimer;
    TimerSetting SendExpTimer;
    TimerSetting AlarmFlashTimer;
    bool AlarmFlashPhase = false;

    // ---- reference lists ----
    OwnedList<TPersonalItem> Employees;
    OwnedList<TReasonItem> Voids;
    OwnedList<TRestItem> Restaurants;
    OwnedList<TReasonItem> OrderTypes;
    OwnedList<TRoleItem> Roles;
    QStringList ForwarderRoles;
    QStringList Rights;
    QStringList RestaurantEmails;
    QStringList StatusNames;
    std::vector<TRestForUse> RestForUse;
    TColor_Status StatusTable[10]; // entries 1..9 are used

    // ---- command convention: the periodic refresh runs only while this is set ----
    bool RefreshAllowed = false;
    // How many commands (and timer ticks) hold the pause now: the refresh, production and
    // sending timers do no work while it is above 0, whatever RefreshAllowed says (a command's
    // own steps may set RefreshAllowed before the command ends).
    int CommandPause = 0;
    bool CommandHoldsPause() const { return CommandPause > 0; }

    // ---- report period (both today when the main window is created) ----
    QDate ReportFrom;
    QDate ReportTo;

    // ---- the printer chosen with "Printer setting" for this run (core/printer.h); empty: the
    // system's default printer ----
    QString PrinterName;
    QString PrinterOutputFile; // printing into this (PDF) file instead of a printer

    // ---- operator context ----
    qint32 OperatorID = 0;
    QString ManagerName;

    // ---- order-list selection ----
    QDateTime PeriodFrom;
    QDateTime PeriodTo; // exclusive end
    QString OrderFilter;

    // ---- locale formats (captured when the data module is created) ----
    struct TLocDTFormat {
        QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
        QString ShortTimeFormat = QStringLiteral("hh:mm");
    } LocaleFormats;

    // ---- partner windows (X11 window ids, 0 when none) ----
    quint32 CashWindow = 0;
    qint64 CashWindowPid = 0;
    quint32 OperatorWindow = 0;
    qint64 OperatorWindowPid = 0;

    // ---- locks ----
    // mutable: logging from a reader of the state (the comparison thread holds a const Shared&)
    mutable std::recursive_mutex LogLock;
    std::recursive_mutex CashServerLock;

    // ---- the links to the peers (cash server, CardSystem, comparison thread), told by both
    // threads, shown by the status bar; mutable: a reader of the state reports on it too ----
    mutable LinkHealth Links;

    // ---- the clock the station runs on (tests replace it) ----
    void setClock(const Clock* clock) { m_clock = clock ? clock : &m_systemClock; }
    const Clock& clock() const { return *m_clock; }

    // ---- helpers reading the state ----
    bool HasStatusRight() const; // Rights contains "920"
    bool HasPaymentRight() const; // Rights contains "480"
    QString EmployeeName(qint64 id) const;
    TPersonalItem* FindEmployee(qint64 id) const;
    TReasonItem* FindVoid(qint32 id) const;
    bool IsOwnRestaurant(qint32 restId) const;
    bool IsTakeOutType(qint32 orderTypeIdent) const;
    QString LogFileName() const;
    // WriteLog to LogFileName() under LogLock.
    void WriteLog(const QString& message, bool timestamp = true) const;

private:
    SystemClock m_systemClock;
    const Clock* m_clock = &m_systemClock;
};

// Clears RefreshAllowed for the life of a command and holds the pause (CommandPause); when the
// outermost command ends, also with an exception, RefreshAllowed is set again:
// `RefreshGuard guard(station.shared);`
class RefreshGuard {
public:
    explicit RefreshGuard(Shared& shared)
        : m_shared(shared)
    {
        ++m_shared.CommandPause;
        m_shared.RefreshAllowed = false;
    }
    ~RefreshGuard()
    {
        if (--m_shared.CommandPause == 0)
            m_shared.RefreshAllowed = true;
    }
    RefreshGuard(const RefreshGuard&) = delete;
    RefreshGuard& operator=(const RefreshGuard&) = delete;

private:
    Shared& m_shared;
};

// A timer tick's pause: held like a command's while the tick runs (a message box it shows
// must not let another timer in), and RefreshAllowed is given back as the tick found it.
class TickPause {
public:
    explicit TickPause(Shared& shared)
        : m_shared(shared)
        , m_was(shared.RefreshAllowed)
    {
        ++m_shared.CommandPause;
        m_shared.RefreshAllowed = false;
    }
    ~TickPause()
    {
        --m_shared.CommandPause;
        m_shared.RefreshAllowed = m_was;
    }
    TickPause(const TickPause&) = delete;
    TickPause& operator=(const TickPause&) = delete;

private:
    Shared& m_shared;
    bool m_was;
};

// ---- partner windows -------------------------------------------------------------------------

// One top-level window of the desktop, as the window manager lists it.
struct DesktopWindow {
    quint32 id = 0;
    QString title;
    QString className; // WM_CLASS instance and class, joined by a space
    qint64 pid = 0;
};

// Clears CashWindow/OperatorWindow and sets them from `windows` (the last match of each kind
// wins): the cash application's title contains stVXCash (any case) and its class "ZA7DERE"
// (exact case); the operator application's title contains stOper and its class
// "TAPPLICATION" (any case).
void MatchPartnerWindows(Shared& shared, const std::vector<DesktopWindow>& windows);

// The desktop's top-level windows from the window manager's client list (_NET_CLIENT_LIST) of
// the X display; empty without an X display or a window manager. Main thread.
std::vector<DesktopWindow> ListDesktopWindows();

// ListDesktopWindows + MatchPartnerWindows.
void FindPartnerWindows(Shared& shared);

// Asks the window manager to activate the window (_NET_ACTIVE_WINDOW); false without X.
bool BringWindowToFront(quint32 windowId);
// Asks the window manager to maximise the window (_NET_WM_STATE); false without X.
bool MaximizeWindow(quint32 windowId);

// ---- helpers that need no state --------------------------------------------------------------

qint64 ComposeOrderID(qint32 visit, qint32 ident);
struct OrderIdParts {
    qint32 visit = 0;
    qint32 ident = 0;
};
OrderIdParts SplitOrderID(qint64 orderId);

// '05.03.2006 14:07:09.250' (with the quotes).
QString SQLDateTime(const QDateTime& value);

// Replaces the first occurrence (or, with all, every occurrence left to right, continuing after
// the inserted replacement) of a case-sensitive pattern. False when the pattern does not occur.
bool ReplaceText(QString& text, const QString& pattern, const QString& replacement, bool all);

// Splits at the separator; a last empty line is removed.
QStringList SplitToList(const QString& text, QChar separator);

// A new list of the employees whose role equals `role`, or all of them when role <= 0.
EmployeeView FilterEmployeesByRole(const OwnedList<TPersonalItem>& employees, qint64 role);
EmployeeView FilterEmployeesByRole(const EmployeeView& employees, qint64 role);

// Host, then ":" and the port when the port is positive; a port above 65534 counts as 0.
QString ServerAddress(const QString& host, qint32 port);
