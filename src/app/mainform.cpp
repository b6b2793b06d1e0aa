/*
 * Main window of the station and its life cycle. The constructor connects the five timers, then
 * builds bars, the information dock and the status bar around a placeholder central frame that
 * installOrderGrid later replaces. FormCreate checks for a single instance, reads settings into
 * the shared state, applies placement, auto-hide and timers, and sets m_created. The first
 * showEvent after that runs FormShow, which repeats the login until it succeeds or asks to quit.
 * Grid, order list and comparison-thread work go through StationSeams. FormClose writes placement,
 * and FormDestroy stops the thread and saves the bar layout.
 */
#include "app/mainform.h"

#include "core/errors.h"
#include "core/heartbeat.h"
#include "core/messages.h"
#include "core/printer.h"
#include "core/profile.h"
#include "core/settings.h"
#include "core/singleinstance.h"
#include "core/ui.h"
#include "db/foresight.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>

#include <algorithm>

namespace {

// The panel's labels: field of the focused order, caption, the grid column that shows the same
// value (the caption's tooltip). The forwarder's return is captioned as what it is, not as a
// making time (the grid's "Making time" is WORK_TIME, another value).
struct InfoField {
    const char* field;
    const char* caption;
    const char* column;
};
// Eight fields, laid out by buildInfoPanel in two columns of four. Each field name is also its
// value label's objectName, which showOrderInfo uses to find the label.
const InfoField kInfoFields[] = {
    { "EEXPEDITOR_NAME", "Forwarder : ", "Forwarder" },
    { "ORDER_NUM", "№ of the order : ", "№ of the order" },
    { "ORDER_SUMM", "Sum : ", "Sum" },
    { "WAY_TIME", "Way time : ", "Way time" },
    { "APPLY_TIME", "Receiving time : ", "Receiving time" },
    { "ESEND_TIME", "Sending time : ", "Time of forwarder's departure" },
    { "ERETURN_TIME", msg::ReturnTimeCaption, "Time of forwarder's return" },
    { "WAIT_DELIVERY_TIME", "Predicted delivery time : ", "Predicted delivery time" },
};

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TMainForm::TMainForm(Station& station, StationSeams& seams, Options options, QWidget* parent)
    : QMainWindow(parent)
    , m_station(station)
    , m_seams(seams)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(text(msg::MainCaption));
    UpdateTimer.setObjectName(QStringLiteral("UpdateTimer"));
    ProduceTimer.setObjectName(QStringLiteral("ProduceTimer"));
    SendExpTimer.setObjectName(QStringLiteral("SendExpTimer"));
    AlarmFlashTimer.setObjectName(QStringLiteral("AlarmFlashTimer"));
    TimerCheckCompareTH.setObjectName(QStringLiteral("TimerCheckCompareTH"));
    // Only the comparison check gets a fixed interval, one second; the other timers take theirs
    // from settings in applyTimers.
    TimerCheckCompareTH.setInterval(1000);
    connect(&UpdateTimer, &QTimer::timeout, this, &TMainForm::UpdateTimerTimer);
    connect(&ProduceTimer, &QTimer::timeout, this, &TMainForm::ProduceTimerTimer);
    connect(&SendExpTimer, &QTimer::timeout, this, &TMainForm::SendExpTimerTimer);
    connect(&AlarmFlashTimer, &QTimer::timeout, this, &TMainForm::AlarmFlashTimerTimer);
    connect(&TimerCheckCompareTH, &QTimer::timeout, this, &TMainForm::TimerCheckCompareTHTimer);

    auto* placeholder = new QFrame(this);
    placeholder->setObjectName(QStringLiteral("OrderGridPlaceholder"));
    placeholder->setFrameShape(QFrame::StyledPanel);
    // Kept until installOrderGrid replaces it and deletes it.
    setCentralWidget(placeholder);
    // buildBars must run first: buildInfoPanel connects m_infoPanelToggle, which buildBars
    // creates.
    buildBars();
    buildInfoPanel();
    buildStatusBar();
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

void TMainForm::log(const char* message, bool timestamp)
{
    shared().WriteLog(text(message), timestamp);
}

bool TMainForm::compareThreadWanted() const
{
    const Shared& s = m_station.shared;
    // True only for a branch's main station: call centre on, not the centre, and the
    // main-dispatcher flag set.
    return s.boUseCallCenter && !s.boIsCenter && s.boISMainSDisp;
}

bool TMainForm::FormCreate()
{
    Shared& s = shared();
    // 1. LogLock and CashServerLock live in the shared state.
    // 2. single instance
    const bool secondCopyAllowed = AllowsSecondCopy(m_options.arguments);
    // Kept for the window's lifetime and released in FormDestroy.
    m_instance = std::make_unique<SingleInstance>(m_options.instanceName, secondCopyAllowed);
    // When the arguments allow a second copy, startup goes on even if another copy is running.
    if (m_instance->alreadyRunning() && !secondCopyAllowed) {
        m_station.ui.error(text(msg::SecondCopy));
        return false;
    }
    // 3. settings
    bool failed = false;
    try {
        s.StatusNames.clear();
        s.ReportFrom = s.ReportTo = m_station.clock.today();
        if (s.ProgramFile.isEmpty())
            s.ProgramFile = QCoreApplication::applicationFilePath();
        const QString ini = m_options.settingsFile.isEmpty()
            ? FindSettingsFile(QFileInfo(s.ProgramFile).absolutePath())
            : m_options.settingsFile;
        try {
            ReadSettings(s, ini, m_seams);
        } catch (...) {
            applySettingsToWindow();
            throw;
        }
        applySettingsToWindow();
        log(msg::LogIniRead, false);
        if (s.stVXServer.isEmpty()) {
            m_station.ui.error(text(msg::NoVXServer));
            s.StatusNames.clear();
            return false;
        }
        log(msg::LogServerReady);
        // Refreshes are allowed only after the server name is confirmed; FormShow holds them off
        // again during login.
        s.RefreshAllowed = true;
    } catch (const StationError& e) {
        failed = true;
        log(msg::LogExceptionDuringCreation);
        shared().WriteLog(text(msg::LogMessagePrefix) + e.message());
    } catch (const std::exception& e) {
        failed = true;
        log(msg::LogExceptionDuringCreation);
        shared().WriteLog(text(msg::LogMessagePrefix) + QString::fromLocal8Bit(e.what()));
    }
    // A station without a cash server cannot work, also when the reading stopped early (a
    // missing settings file): stop here as for a file without the server.
    if (failed && s.stVXServer.isEmpty()) {
        m_station.ui.error(text(msg::NoVXServer));
        s.StatusNames.clear();
        return false;
    }
    // Also set after a logged exception, as long as a server name was read. It gates FormShow,
    // FormActivate, FormClose and the bar-layout save.
    m_created = true;
    // 4. - 5.
    log(msg::LogCreationFinished);
    // 6. - 8.
    action(QStringLiteral("miRepByZones"))->setEnabled(true);
    m_seams.restoreGridLayout(*this);
    action(QStringLiteral("EditGrid"))->setChecked(false);
    action(QStringLiteral("BlackListItem"))->setEnabled(s.boUse_BlackList);
    // 9.
    m_seams.createGridStyles(*this);
    // 11. comparison thread of a branch's main station
    if (compareThreadWanted()) {
        m_seams.startComparisonThread(*this);
        m_compareStarted = true;
        // The heartbeat clock starts now, so the first one-second checks measure from the thread's
        // start.
        m_lastHeartbeat = m_station.clock.now();
        TimerCheckCompareTH.start();
    } else {
        TimerCheckCompareTH.stop();
    }
    // Runs last, after every action exists and the settings have set its state.
    restoreBarLayout();
    return true;
}

void TMainForm::applyTimers()
{
    const Shared& s = shared();
    // The interval is set before start so that start() uses it; a disabled timer is stopped even
    // if it was running.
    auto apply = [](QTimer& t, const TimerSetting& setting) {
        t.setInterval(setting.interval);
        if (setting.enabled)
            t.start();
        else
            t.stop();
    };
    apply(AlarmFlashTimer, s.AlarmFlashTimer);
    apply(UpdateTimer, s.UpdateTimer);
    apply(ProduceTimer, s.ProduceTimer);
    apply(SendExpTimer, s.SendExpTimer);
}

void TMainForm::applyPlacement()
{
    const Shared& s = shared();
    if (s.inState == 0) {
        // A zero or negative size falls back to a default. Example: inWidth 0 and inHeight 600
        // give 1024×600.
        const int w = s.inWidth > 0 ? s.inWidth : 1024;
        const int h = s.inHeight > 0 ? s.inHeight : 738;
        // The state is cleared first; otherwise setGeometry would change only the stored normal
        // rectangle of a minimized or maximized window.
        if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
            setWindowState(Qt::WindowNoState);
        setGeometry(s.inLeft, s.inTop, w, h);
    } else if (s.inState == 1) {
        setWindowState(Qt::WindowMinimized);
    } else if (s.inState == 2) {
        // Any other inState leaves the window state unchanged.
        setWindowState(Qt::WindowMaximized);
    }
}

void TMainForm::applySettingsToWindow()
{
    const Shared& s = shared();
    applyPlacement();
    setAdvInfoAutoHide(s.boAdvInfoAutoHide);
    applyTimers();
}

void TMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // m_shown makes FormShow run once, on the first show after a successful FormCreate; later
    // shows, such as restoring from minimized, skip it.
    if (!m_shown && m_created) {
        m_shown = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    Shared& s = shared();
    log(msg::LogFormShowEntered);
    // Timer-driven refreshes check this flag, so they stay out while the login runs.
    s.RefreshAllowed = false;
    try {
        m_seams.reloadEmployees(m_station);
        // Candidates get kind 'M'. Every other employee whose kind is still null gets QChar(13),
        // so afterwards each employee with an item has a non-null kind.
        const EmployeeView candidates = FilterEmployeesByRole(s.Employees, s.inPersonalRole);
        for (const EmployeeRef& c : candidates)
            if (c.item)
                c.item->kind = QLatin1Char('M');
        for (const auto& e : s.Employees)
            if (e.item && e.item->kind.isNull())
                e.item->kind = QChar(13);
        // 1 ends the loop and -1 queues a quit. Any other result asks again. The quit is queued,
        // so it runs only after FormShow returns to the event loop.
        for (;;) {
            const int r = m_seams.login(m_station, candidates);
            if (r == 1)
                break;
            if (r == -1) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
                break;
            }
        }
        // Also logged when the loop ended by queuing a quit.
        log(msg::LogManagerSelected);
    } catch (const StationError& e) {
        log(msg::LogExceptionDuringShow);
        s.WriteLog(text(msg::LogMessagePrefix) + e.message());
    } catch (const std::exception& e) {
        log(msg::LogExceptionDuringShow);
        s.WriteLog(text(msg::LogMessagePrefix) + QString::fromLocal8Bit(e.what()));
    }
    setStatusPanel(2,
        s.ManagerName.isEmpty() ? QString()
                                : text(msg::ManagerPanel) + text(msg::ManagerPanelSeparator) + s.ManagerName);
    setStatusPanel(3, QString());
    s.RefreshAllowed = true;
    // The order source is connected only after the login and once refreshes are allowed again.
    m_seams.connectOrderSource(*this);
}

bool TMainForm::event(QEvent* e)
{
    if (e->type() == HeartbeatEvent::EventType) {
        // Heartbeat events are handled here and not passed to the base class.
        ThreadTimes(static_cast<HeartbeatEvent*>(e)->word());
        return true;
    }
    if (e->type() == QEvent::WindowActivate && m_created)
        FormActivate();
    return QMainWindow::event(e);
}

void TMainForm::ThreadTimes(int word)
{
    // Only the agreed word updates the heartbeat time; any other value is ignored.
    if (word == HeartbeatEvent::Word)
        m_lastHeartbeat = m_station.clock.now();
}

// With auto-hide on, the panel shows its labels only while the mouse is over it.
bool TMainForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_statusPanels.value(0) && e->type() == QEvent::MouseButtonRelease) {
        QAction* show = action(QStringLiteral("ShowFilterItem"));
        if (show && show->isEnabled())
            show->trigger();
        // The release is consumed whether or not the filter command was enabled.
        return true;
    }
    // Enter and Leave matter only while auto-hide is on; otherwise the pin button alone sets the
    // body's visibility.
    if (watched == m_infoPanel && advInfoAutoHide()) {
        if (e->type() == QEvent::Enter)
            m_infoBody->setVisible(true);
        else if (e->type() == QEvent::Leave)
            m_infoBody->setVisible(false);
    }
    return QMainWindow::eventFilter(watched, e);
}

void TMainForm::FormActivate()
{
    m_seams.setTouchRows(*this, shared().boUse_TouchScreen);
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    // Closing before a successful FormCreate skips the saving in FormClose.
    if (m_created)
        FormClose();
    e->accept();
}

void TMainForm::FormClose()
{
    Shared& s = shared();
    ProduceTimer.stop();
    UpdateTimer.stop();
    SendExpTimer.stop();
    AlarmFlashTimer.stop();
    s.StatusNames.clear();
    s.RefreshAllowed = false;
    m_seams.storeGridLayout(*this);
    // Uses the settings file already in the shared state, or searches ProgramDir when none was
    // recorded.
    IniFile ini(s.SettingsFile.isEmpty() ? FindSettingsFile(s.ProgramDir) : s.SettingsFile, s.stCodePage);
    ini.writeBool(QStringLiteral("MainLayOut"), QStringLiteral("boAdvInfoAutoHide"), advInfoAutoHide());
    // The window opens where the dispatcher left it (the same write of the file).
    const QString main = QStringLiteral("Main");
    // 2 means maximized, 1 minimized, 0 normal. A minimized window is written as 0 together with
    // its normal geometry, so the next start opens it normal in the same place.
    const int state = isMaximized() ? 2 : (isMinimized() ? 1 : 0);
    const QRect placement = state == 0 ? geometry() : normalGeometry();
    ini.writeInteger(main, QStringLiteral("inState"), state == 1 ? 0 : state);
    ini.writeInteger(main, QStringLiteral("inLeft"), placement.left());
    ini.writeInteger(main, QStringLiteral("inTop"), placement.top());
    ini.writeInteger(main, QStringLiteral("inWidth"), placement.width());
    ini.writeInteger(main, QStringLiteral("inHeight"), placement.height());
    SaveLogged(ini, s);
}

void TMainForm::FormDestroy()
{
    // The thread is joined with a time limit by the seam (not a blind 500 ms sleep), before the
    // shared state and its locks can go.
    if (m_compareStarted) {
        TimerCheckCompareTH.stop();
        m_seams.stopComparisonThread(*this);
        m_compareStarted = false;
    }
    // Saves only after a successful creation, and clears the flag so a second call does not save
    // again.
    if (m_created) {
        saveBarLayout();
        m_created = false;
    }
    // Also stops the check timer when the thread never started.
    TimerCheckCompareTH.stop();
    m_instance.reset();
}

// ---- timers ----------------------------------------------------------------------------------

void TMainForm::UpdateTimerTimer()
{
    // Refresh and auto-send skip a tick while refreshes are barred or a running command holds a
    // pause; auto-produce has no such check here.
    if (shared().RefreshAllowed && !shared().CommandHoldsPause())
        m_seams.refreshOrderList(*this);
}

void TMainForm::ProduceTimerTimer()
{
    m_seams.autoProduce(*this);
}

void TMainForm::SendExpTimerTimer()
{
    if (shared().RefreshAllowed && !shared().CommandHoldsPause())
        m_seams.autoSendExp(*this);
}

void TMainForm::AlarmFlashTimerTimer()
{
    // The phase flips before each draw, so the alarm alternates on every tick.
    shared().AlarmFlashPhase = !shared().AlarmFlashPhase;
    m_seams.alarmFlash(*this);
}

void TMainForm::TimerCheckCompareTHTimer()
{
    m_seams.checkComparisonThread(*this);
}

// ---- commands of the window itself ----------------------------------------------------------

void TMainForm::ExitItemClick()
{
    close();
}

void TMainForm::PrinterSetupItemClick()
{
    // The guard is a local, so it lasts until the method returns and covers the whole dialog.
    RefreshGuard guard(shared());
    QPrinter printer;
    UseStationPrinter(printer, shared());
    bool chosen = false;
    // When the options supply a setup function, it replaces the print dialog.
    if (m_options.printerSetup) {
        chosen = m_options.printerSetup(printer, this);
    } else {
        QPrintDialog dlg(&printer, this);
        dlg.setObjectName(QStringLiteral("PrinterSetupDlg"));
        dlg.setOptions(QAbstractPrintDialog::PrintToFile);
        chosen = dlg.exec() == QDialog::Accepted;
    }
    // The choice holds for the rest of the run: reports print there.
    if (chosen)
        KeepStationPrinter(shared(), printer);
}

void TMainForm::AboutItemClick()
{
    RefreshGuard guard(shared());
    m_station.ui.information(text(msg::AboutCaption),
        text(msg::AboutText) + QStringLiteral("\n\nQt ") + QString::fromLatin1(qVersion()));
}

// ---- panel and status bar --------------------------------------------------------------------

void TMainForm::buildInfoPanel()
{
    m_infoPanel = new QDockWidget(text(msg::AdditionalInformation), this);
    m_infoPanel->setObjectName(QStringLiteral("AdvInfoPanel"));
    m_infoPanel->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);

    auto* title = new QWidget(m_infoPanel);
    auto* tl = new QHBoxLayout(title);
    tl->setContentsMargins(6, 2, 2, 2);
    tl->addWidget(new QLabel(text(msg::AdditionalInformation), title));
    tl->addStretch(1);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pin = new QToolButton(title);
    m_pin->setObjectName(QStringLiteral("AdvInfoAutoHideBtn"));
    m_pin->setCheckable(true);
    m_pin->setAutoRaise(true);
    m_pin->setText(QStringLiteral("⇕"));
    m_pin->setToolTip(text(msg::AutoHideHint));
    tl->addWidget(m_pin);
    m_infoPanel->setTitleBarWidget(title);

    m_infoBody = new QWidget(m_infoPanel);
    // two columns of four caption/value pairs
    auto* grid = new QGridLayout(m_infoBody);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setHorizontalSpacing(12);
    int i = 0;
    for (const auto& [field, caption, column] : kInfoFields) {
        auto* value = new QLabel(m_infoBody);
        value->setObjectName(QString::fromLatin1(field));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setMinimumWidth(160);
        value->setToolTip(text(column));
        // Index i goes to row i % 4 and column pair (i / 4) * 2. Example: i = 5 puts the caption
        // at row 1, column 2, and the value at column 3, the column that stretches.
        const int row = i % 4, col = (i / 4) * 2;
        auto* label = new QLabel(text(caption), m_infoBody);
        label->setObjectName(QString::fromLatin1(field) + QStringLiteral("_Caption"));
        label->setToolTip(text(column));
        grid->addWidget(label, row, col, Qt::AlignRight);
        grid->addWidget(value, row, col + 1);
        ++i;
    }
    grid->setColumnStretch(3, 1);
    m_infoPanel->setWidget(m_infoBody);
    // The dock's Enter and Leave events drive auto-hide in eventFilter.
    m_infoPanel->installEventFilter(this);
    addDockWidget(Qt::BottomDockWidgetArea, m_infoPanel);
    // A checked pin hides the body until the mouse enters the dock.
    connect(m_pin, &QToolButton::toggled, this, [this](bool on) { m_infoBody->setVisible(!on); });
    connect(m_infoPanelToggle, &QAction::toggled, m_infoPanel, &QWidget::setVisible);
    m_infoPanelToggle->setEnabled(true);
}

bool TMainForm::advInfoAutoHide() const
{
    return m_pin->isChecked();
}

void TMainForm::setAdvInfoAutoHide(bool on)
{
    m_pin->setChecked(on);
    // Set directly as well, because toggled fires only when the check state changes; with the pin
    // already in the requested state, the body would otherwise keep its old visibility.
    m_infoBody->setVisible(!on);
}

void TMainForm::showOrderInfo(const QVariantMap& row)
{
    // The panel shows the order list's display formats: date-times in the short date and time
    // formats, the way time (a duration) in the short time format alone, the sum as money.
    const auto& fmt = m_station.shared.LocaleFormats;
    for (const auto& [field, caption, column] : kInfoFields) {
        // Found by objectName, the same field name used as the row key.
        auto* label = m_infoBody->findChild<QLabel*>(QString::fromLatin1(field));
        const QString name = QString::fromLatin1(field);
        const QVariant v = row.value(name);
        QString text;
        // A null value clears the label. WAY_TIME is a duration, so only its time part is shown.
        // The sum uses the system locale with two decimals, e.g. 1234.5 shows as 1234.50 with that
        // locale's separators.
        if (v.isNull())
            text.clear();
        else if (v.typeId() == QMetaType::QDateTime)
            text = name == QLatin1String("WAY_TIME")
                ? v.toDateTime().toString(fmt.ShortTimeFormat)
                : v.toDateTime().toString(fmt.ShortDateFormat + QLatin1Char(' ') + fmt.ShortTimeFormat);
        else if (name == QLatin1String("ORDER_SUMM"))
            text = QLocale::system().toString(v.toDouble(), 'f', 2);
        else
            text = v.toString();
        // The expected delivery beside the promised one.
        if (name == QLatin1String("WAIT_DELIVERY_TIME"))
            text += ExpectedDeliveryNote(row.value(QStringLiteral("Expected")), row.value(QStringLiteral("Margin")),
                fmt.ShortTimeFormat);
        label->setText(text);
    }
}

void TMainForm::installOrderGrid(QWidget* grid)
{
    // takeCentralWidget releases ownership, so the old widget is deleted explicitly; the first
    // call deletes the placeholder frame.
    QWidget* old = takeCentralWidget();
    setCentralWidget(grid);
    delete old;
}

QWidget* TMainForm::orderGrid() const
{
    return centralWidget();
}

void TMainForm::buildStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(statusBar());
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // The last panel stretches and may shrink away: the list's selection, its totals and
        // the manager stay readable on a 1024-pixel screen.
        l->setMinimumWidth(i < 2 ? 120 : (i == 2 ? 200 : 0));
        statusBar()->addWidget(l, i == 3 ? 1 : 0);
        m_statusPanels << l;
        if (i == 0) {
            // The list's selection: a click opens the filter window.
            l->setToolTip(text(msg::ListPeriodHint));
            l->setCursor(Qt::PointingHandCursor);
            l->installEventFilter(this);
        }
    }
}

void TMainForm::setStatusPanel(int index, const QString& value)
{
    QLabel* panel = m_statusPanels.value(index);
    panel->setText(value);
    // The list's selection, its totals and the manager keep their whole text when the bar is
    // short of room (a warning beside them): only the last panel gives way.
    if (index < 3)
        panel->setMinimumWidth(std::max(index < 2 ? 120 : 200, panel->sizeHint().width()));
}

QString TMainForm::statusPanel(int index) const
{
    return m_statusPanels.value(index)->text();
}
