/*
 * A modal dialog lists restaurant rows with their order counts for a period and returns the code
 * of the row the user picks. The constructor builds the grid, the period editors and the buttons,
 * then calls Recount. Recount fills both columns from m_rows, using the counts that
 * RecountRestaurantOrders gives for the editors' current period. chosen maps the grid's current
 * row back to m_rows. SelectRestWindow runs one dialog per call and turns a dialog that was not
 * accepted into no value.
 */
#include "sync/selectrest.h"

#include "core/commandtext.h"
#include "core/messages.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using cmdtext::text;

TFormSelectRest::TFormSelectRest(TDM& dm, const OwnedList<TRestItem>& restaurants, const QDateTime& at, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_rows(RestaurantChoiceRows(restaurants))
{
    setObjectName(QStringLiteral("FormSelectRest"));
    setWindowTitle(text(msg::RestChoiceCaption));
    // One grid row per entry of m_rows, in the same order, so a grid row index is also an index
    // into m_rows.
    RestGrid = new QTableWidget(int(m_rows.size()), 2, this);
    RestGrid->setObjectName(QStringLiteral("RestGrid"));
    RestGrid->setHorizontalHeaderLabels({ text(msg::RestColumn), text(msg::OrdersCountColumn) });
    RestGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    RestGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    RestGrid->verticalHeader()->hide();
    RestGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    RestGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    RestGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(RestGrid, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    // The period is centred on at: for an at of 14:30 the editors start at 13:30 and 15:30.
    FromDTE = new QDateTimeEdit(at.addSecs(-3600), this);
    FromDTE->setObjectName(QStringLiteral("FromDTE"));
    ToDTE = new QDateTimeEdit(at.addSecs(3600), this);
    ToDTE->setObjectName(QStringLiteral("ToDTE"));
    for (QDateTimeEdit* e : { FromDTE, ToDTE })
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
    auto* period = new QFormLayout;
    period->addRow(new QLabel(text(msg::RestStatPeriod), this));
    period->addRow(text(msg::RestFrom), FromDTE);
    period->addRow(text(msg::RestTo), ToDTE);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(text(msg::SelectChoose), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("OkBtn"));
    QPushButton* recount = buttons->addButton(text(msg::RecountButton), QDialogButtonBox::ActionRole);
    recount->setObjectName(QStringLiteral("RecountBtn"));
    buttons->addButton(text(msg::CancelButton), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(recount, &QPushButton::clicked, this, &TFormSelectRest::Recount);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RestGrid);
    layout->addLayout(period);
    layout->addWidget(buttons);
    resize(460, 380);
    Recount();
    // Focuses the first row, so pressing Choose without a click answers its code; with no rows the
    // current row stays -1.
    RestGrid->setCurrentCell(0, 0);
}

void TFormSelectRest::Recount()
{
    // Counts are zeroed first, so a row the recount leaves untouched shows 0 rather than the
    // previous period's number.
    for (RestaurantChoiceRow& r : m_rows)
        r.ordersCount = 0;
    RecountRestaurantOrders(m_dm, m_rows, FromDTE->dateTime(), ToDTE->dateTime());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // setItem replaces the cell's earlier item, so repeated recounts do not pile items up.
        RestGrid->setItem(int(i), 0, new QTableWidgetItem(m_rows[i].name));
        auto* count = new QTableWidgetItem(QString::number(m_rows[i].ordersCount));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        RestGrid->setItem(int(i), 1, count);
    }
}

qint32 TFormSelectRest::chosen() const
{
    const int row = RestGrid->currentRow();
    // Any row outside m_rows, including -1 when nothing is current, answers 0.
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)].id : 0;
}

std::optional<qint32> SelectRestWindow::ChooseRestaurant(const OwnedList<TRestItem>& restaurants, const QDateTime& at)
{
    TFormSelectRest form(m_dm, restaurants, at, m_parent);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.chosen();
}
