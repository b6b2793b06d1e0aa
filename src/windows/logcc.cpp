/*
 * Builds the Transport work window and keeps its log grid refreshed. The TransportLog owned by the
 * window holds the rows, and the grid shows them read-only through a DatasetModel and a
 * TitledProxy. RefreshLog asks the log for the dates in FromDE and TillDE and shows a failure in
 * StatusLbl. Unless the log reports that it reopened, RefreshLog puts back the column widths, the
 * current row and the scroll position. RefreshTimer runs only while the window is active:
 * changeEvent starts and stops it, hideEvent stops it, and the timer's own handler also checks
 * activity.
 */
#include "windows/logcc.h"

#include "core/commandtext.h"
#include "core/messages.h"
#include "db/datasetmodel.h"
#include "sync/transportlog.h"
#include "windows/datasetview.h"

#include <QAction>
#include <QDateEdit>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using cmdtext::text;

TFormLogCC::TFormLogCC(TDM& dm, const QDate& today, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_log(std::make_unique<TransportLog>(dm))
{
    setObjectName(QStringLiteral("FormLogCC"));
    setWindowTitle(text(msg::LogCCCaption));
    dxBarTop = new QToolBar(this);
    dxBarTop->setObjectName(QStringLiteral("dxBarTop"));
    dxBarTop->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Exit only hides the window, so the window and its log stay for the next ShowLog.
    QAction* exit = dxBarTop->addAction(text(msg::LogCCExit), this, &QWidget::hide);
    exit->setObjectName(QStringLiteral("ExitBtn"));
    dxBarTop->addSeparator();
    FromDE = new QDateEdit(today, this);
    FromDE->setObjectName(QStringLiteral("FromDE"));
    TillDE = new QDateEdit(today, this);
    TillDE->setObjectName(QStringLiteral("TillDE"));
    // Both date fields start on the same day, so a new window shows one day of the log.
    for (QDateEdit* e : { FromDE, TillDE }) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
    }
    auto* from = new QLabel(text(msg::LogCCShowFrom), this);
    from->setBuddy(FromDE);
    auto* till = new QLabel(text(msg::LogCCTill), this);
    till->setBuddy(TillDE);
    for (QLabel* l : { from, till })
        l->setContentsMargins(8, 0, 4, 0);
    dxBarTop->addWidget(from);
    dxBarTop->addWidget(FromDE);
    dxBarTop->addWidget(till);
    dxBarTop->addWidget(TillDE);

    LogGrid = MakeReadOnlyGrid(QStringLiteral("LogGrid"), this);
    auto* model = new DatasetModel(&m_log->rows(), this);
    model->setReadOnly(true);
    m_proxy = new TitledProxy(model, this);
    LogGrid->setModel(m_proxy);
    FollowCurrentRow(LogGrid, m_proxy);
    StatusLbl = new QLabel(this);
    StatusLbl->setObjectName(QStringLiteral("StatusLbl"));
    StatusLbl->setWordWrap(true);
    StatusLbl->hide();

    RefreshTimer = new QTimer(this);
    RefreshTimer->setObjectName(QStringLiteral("RefreshTimer"));
    RefreshTimer->setInterval(RefreshInterval);
    // A timeout that arrives while the window is not active reads nothing.
    connect(RefreshTimer, &QTimer::timeout, this, [this] {
        if (isActiveWindow())
            RefreshLog();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dxBarTop);
    layout->addWidget(LogGrid, 1);
    layout->addWidget(StatusLbl);
    resize(820, 420);
}

TFormLogCC::~TFormLogCC()
{
    // The rows go before the base class closes the window: the grid must not paint them then.
    delete LogGrid;
}

void TFormLogCC::ShowLog()
{
    show();
    raise();
    activateWindow();
    RefreshLog();
}

void TFormLogCC::RefreshLog()
{
    // A re-read resets the grid: the widths the dispatcher gave the columns, the focused row and
    // the scroll position are put back afterwards.
    QHash<QString, int> widths;
    // Widths are kept by column name and looked up again after the read, so each width returns to
    // its own column.
    for (const auto& col : shownColumns()) {
        const int c = m_proxy->columnOf(col.first);
        if (c >= 0)
            widths.insert(col.first, LogGrid->columnWidth(c));
    }
    const int scrolled = LogGrid->verticalScrollBar()->value();
    bool reopened = false;
    try {
        // On an exception reopened stays false, so the old rows keep their widths, current row and
        // scroll position.
        reopened = m_log->Show(FromDE->date(), TillDE->date());
        StatusLbl->hide();
    } catch (const std::exception& e) {
        StatusLbl->setText(text(msg::LogCCReadFailed).arg(QString::fromUtf8(e.what())));
        StatusLbl->show();
    }
    // The shown columns and titles are set again after every read, whether it succeeded or failed.
    ShowColumns(LogGrid, m_proxy, shownColumns());
    // When the log reports a reopen, the layout from ShowColumns stays and the old widths, row and
    // scroll position are not put back.
    if (reopened)
        return;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        if (const int c = m_proxy->columnOf(it.key()); c >= 0)
            LogGrid->setColumnWidth(c, it.value());
    ShowDatasetRow(LogGrid, m_proxy);
    // The scroll position is set after ShowDatasetRow, so the saved position wins over any
    // scrolling that selecting the row caused.
    LogGrid->verticalScrollBar()->setValue(scrolled);
}

QList<QPair<QString, QString>> TFormLogCC::shownColumns()
{
    return {
        { QStringLiteral("DT_DATE"), text(msg::LogCCDate) },
        { QStringLiteral("DT_TIME"), text(msg::LogCCTime) },
        { QStringLiteral("RESTAURANT_NAME"), text(msg::RestColumn) },
        { QStringLiteral("OPERATION"), text(msg::LogCCOperation) },
        { QStringLiteral("ERROR_TEXT"), text(msg::LogCCEvent) },
        { QStringLiteral("ORDER_NUM"), text(msg::LogCCOrder) },
    };
}

void TFormLogCC::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // Refreshed only while it is the window the dispatcher works in.
    if (isActiveWindow()) {
        // Starting a running QTimer restarts its interval, so the check keeps the countdown going
        // through repeated activation events.
        if (!RefreshTimer->isActive())
            RefreshTimer->start();
    } else {
        RefreshTimer->stop();
    }
}

void TFormLogCC::hideEvent(QHideEvent* event)
{
    // Stopped on hide too, so a hidden window never reads the log; ShowLog reads at once when it
    // is shown again.
    RefreshTimer->stop();
    QWidget::hideEvent(event);
}
