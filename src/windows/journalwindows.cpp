/*
 * Builds the order journal dialog in one of two modes and fills it from JournalEntry values. The
 * mode fixed in the constructor decides the object name, the title, the empty-list text, and
 * whether an Order column leads the table and a Try again button exists. setEntries rebuilds every
 * row and stores the entry's journal id in the UserRole data of each of its cells. chosenEntry
 * reads that id back from the selection; the button's enabled state and the id passed to
 * onTryAgain both come from it.
 */
#include "windows/journalwindows.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Attention mode gets nine columns with Order first, History gets eight; setEntries builds its
// cells in this same order, so the two lists must change together.
QStringList columnsOf(TfrmOrderJournal::Mode mode)
{
    QStringList c;
    if (mode == TfrmOrderJournal::Mode::Attention)
        c << QStringLiteral("Order");
    c << QStringLiteral("Time") << QStringLiteral("Station") << QStringLiteral("Operator") << QStringLiteral("Command")
      << QStringLiteral("Status") << QStringLiteral("Cash-server requests") << QStringLiteral("State")
      << QStringLiteral("Message");
    return c;
}

} // namespace

QString JournalStatusText(int status, const QStringList& names)
{
    // Statuses count from 1 while the list counts from 0. Example: status 3 with three names gives
    // "3 " followed by the third name. Status 0, a status above the list's size, or an empty name
    // gives the number alone.
    if (status >= 1 && status <= names.size() && !names[status - 1].isEmpty())
        return QString::number(status) + QLatin1Char(' ') + names[status - 1];
    return QString::number(status);
}

TfrmOrderJournal::TfrmOrderJournal(Mode mode, QWidget* parent)
    : QDialog(parent)
    , m_mode(mode)
{
    setObjectName(mode == Mode::History ? QStringLiteral("TfrmOrderHistory") : QStringLiteral("TfrmJournalAttention"));
    setWindowTitle(mode == Mode::History ? QStringLiteral("History of the order")
                                         : QStringLiteral("Commands that need attention"));
    auto* layout = new QVBoxLayout(this);
    JournalTable = new QTableWidget(this);
    JournalTable->setObjectName(QStringLiteral("JournalTable"));
    const QStringList columns = columnsOf(mode);
    JournalTable->setColumnCount(int(columns.size()));
    JournalTable->setHorizontalHeaderLabels(columns);
    JournalTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JournalTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    JournalTable->setSelectionMode(QAbstractItemView::SingleSelection);
    JournalTable->setWordWrap(true);
    JournalTable->verticalHeader()->setVisible(false);
    JournalTable->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(JournalTable);
    EmptyLabel = new QLabel(mode == Mode::History ? QStringLiteral("The journal holds no command of this order.")
                                                  : QStringLiteral("No command needs attention."),
        this);
    EmptyLabel->setObjectName(QStringLiteral("EmptyLabel"));
    EmptyLabel->hide();
    layout->addWidget(EmptyLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Only Attention mode gets the button; in History mode TryAgainBtn stays null, which
    // setEntries checks before using it.
    if (mode == Mode::Attention) {
        TryAgainBtn = new QPushButton(QStringLiteral("Try again"), this);
        TryAgainBtn->setObjectName(QStringLiteral("TryAgainBtn"));
        TryAgainBtn->setToolTip(QStringLiteral("Reads the order from the cash server again and finishes or undoes the command"));
        TryAgainBtn->setEnabled(false);
        buttons->addWidget(TryAgainBtn);
        // The callback gets an id only when a row is selected and onTryAgain has been set;
        // otherwise the click does nothing.
        connect(TryAgainBtn, &QPushButton::clicked, this, [this] {
            const qint64 id = chosenEntry();
            if (id > 0 && onTryAgain)
                onTryAgain(id);
        });
        connect(JournalTable, &QTableWidget::itemSelectionChanged, this,
            [this] { TryAgainBtn->setEnabled(chosenEntry() > 0); });
    }
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    resize(1100, 420);
}

void TfrmOrderJournal::setEntries(const std::vector<JournalEntry>& entries, const QStringList& statusNames)
{
    // Old items are dropped and the row count is set to the new list, so every call rebuilds the
    // whole table.
    JournalTable->clearContents();
    JournalTable->setRowCount(int(entries.size()));
    for (int r = 0; r < int(entries.size()); ++r) {
        const JournalEntry& e = entries[size_t(r)];
        QStringList requests;
        for (const JournalRequest& q : e.requests)
            requests << q.name + QStringLiteral(": ") + JournalOutcomeName(q.outcome);
        QStringList cells;
        // The Order column shows the order number, or the order id when the number is empty.
        if (m_mode == Mode::Attention)
            cells << (e.orderNumber.isEmpty() ? QString::number(e.orderId) : e.orderNumber);
        // The status cell shows one text when the status did not change, and otherwise "before →
        // after", each side through JournalStatusText. The requests cell holds one "name: outcome"
        // line per request.
        cells << e.created.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) << e.station << e.operatorName << e.command
              << (e.statusBefore == e.statusAfter
                         ? JournalStatusText(e.statusBefore, statusNames)
                         : JournalStatusText(e.statusBefore, statusNames) + QStringLiteral(" \u2192 ")
                             + JournalStatusText(e.statusAfter, statusNames))
              << requests.join(QLatin1Char('\n')) << JournalStateName(e.state) << e.message;
        // Every cell of a row carries the entry id and its own text as tooltip; rows in the
        // NeedsAttention state get a light orange background.
        for (int c = 0; c < int(cells.size()); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setData(Qt::UserRole, e.id);
            item->setToolTip(cells[c]);
            if (e.state == JournalState::NeedsAttention)
                item->setBackground(QColor(0xff, 0xe0, 0xb2));
            JournalTable->setItem(r, c, item);
        }
    }
    // Columns are sized to their contents, then each one except the last is capped at 220 pixels;
    // the last stretches to the window's edge.
    JournalTable->resizeColumnsToContents();
    for (int c = 0; c < JournalTable->columnCount() - 1; ++c)
        JournalTable->setColumnWidth(c, std::min(JournalTable->columnWidth(c), 220));
    JournalTable->resizeRowsToContents();
    // An empty list hides the table and shows the label with the mode's empty text instead.
    JournalTable->setVisible(!entries.empty());
    EmptyLabel->setVisible(entries.empty());
    // The selection may have gone with the old contents, so the button's state is worked out
    // again.
    if (TryAgainBtn)
        TryAgainBtn->setEnabled(chosenEntry() > 0);
}

qint64 TfrmOrderJournal::chosenEntry() const
{
    // Every cell of a row holds the same id, so the first selected item gives the row's id; no
    // selection gives 0.
    const QList<QTableWidgetItem*> chosen = JournalTable->selectedItems();
    if (chosen.isEmpty())
        return 0;
    return chosen.first()->data(Qt::UserRole).toLongLong();
}
