/*
 * Keeps the set of orders marked new and ties it to the order grid, the order dataset and the
 * status bar. After each rebuild of the grid model over an open dataset, `rowsOf` turns the
 * dataset into rows, `NewOrderMarks::read` compares them with the previous reading, and the label
 * and the grid's new-row style are refreshed. Moving the dataset's current row acknowledges that
 * order, and a click on the label moves to the oldest marked one. The marks live in a
 * `NewOrdersWiring` owned by the composition, and the lambdas hold raw pointers into it.
 */
#include "app/neworders.h"

#include "app/mainform.h"
#include "app/ordergrid.h"
#include "app/wire_orderlist.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/dataset.h"
#include "db/orderlist.h"
#include "db/tdm.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>

#include <functional>
#include <memory>

bool NewOrderMarks::isActiveStatus(int status)
{
    // Only statuses 1, 2, 7, 3 and 4 count as active, so 0 and any other value never get a mark.
    return status == 1 || status == 2 || status == 7 || status == 3 || status == 4;
}

bool NewOrderMarks::read(const std::vector<Row>& rows, const QString& selectionKey)
{
    // A first reading, or one whose selection key differs, marks nothing and clears old marks but
    // still records the ids. Example: reading {5,6} marks nothing; a next reading {5,6,9} with 9
    // at status 1 marks 9.
    const bool reset = m_first || selectionKey != m_selection;
    m_first = false;
    m_selection = selectionKey;
    bool changed = false;
    QSet<qint64> present;
    present.reserve(qsizetype(rows.size()));
    for (const Row& r : rows) {
        present.insert(r.id);
        const bool known = m_known.contains(r.id);
        if (!reset && !known && !r.deleted && isActiveStatus(r.status)) {
            m_new.insert(r.id, r.applyTime);
            changed = true;
        }
        // A marked order that was deleted or archived meanwhile needs no attention.
        if (m_new.contains(r.id) && (r.deleted || !isActiveStatus(r.status))) {
            m_new.remove(r.id);
            changed = true;
        }
    }
    if (reset && !m_new.isEmpty()) {
        m_new.clear();
        changed = true;
    }
    // Marks for ids missing from this reading are dropped, for instance orders that left the list.
    for (auto it = m_new.begin(); it != m_new.end();) {
        if (!present.contains(it.key())) {
            it = m_new.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    // Only the latest reading is remembered, so an id that vanishes and later returns is marked
    // again.
    m_known = std::move(present);
    return changed;
}

bool NewOrderMarks::acknowledge(qint64 id)
{
    return m_new.remove(id) > 0;
}

std::optional<qint64> NewOrderMarks::oldest() const
{
    std::optional<qint64> best;
    QDateTime bestTime;
    for (auto it = m_new.cbegin(); it != m_new.cend(); ++it) {
        // An entry with a valid time beats one without. On equal times the smaller id wins. So
        // orders lacking APPLY_TIME are picked only when no marked order has a time.
        const bool earlier = !best || (it.value().isValid() && (!bestTime.isValid() || it.value() < bestTime))
            || (it.value() == bestTime && it.key() < *best);
        if (earlier) {
            best = it.key();
            bestTime = it.value();
        }
    }
    return best;
}

// ---- wiring ------------------------------------------------------------------------------------

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class NewOrdersLabel final : public QLabel {
public:
    NewOrdersLabel(QWidget* parent, std::function<void()> onClick)
        : QLabel(parent)
        , m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("NewOrdersLabel"));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QLabel { color: black; background: #ffd54f; padding: 0 6px; font-weight: bold; }"));
        setToolTip(QString::fromUtf8(msg::NewOrdersHint));
        setMinimumWidth(24);
        hide();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && m_onClick)
            m_onClick();
        QLabel::mouseReleaseEvent(e);
    }

private:
    std::function<void()> m_onClick;
};

struct NewOrdersWiring {
    NewOrderMarks marks;
};

// Without ORDER_ID or STATUS columns no rows are produced. A missing DELETED column means "not
// deleted", and a missing APPLY_TIME gives an invalid time.
std::vector<NewOrderMarks::Row> rowsOf(const Dataset& ds)
{
    std::vector<NewOrderMarks::Row> rows;
    const int id = ds.columnIndex(QStringLiteral("ORDER_ID"));
    const int status = ds.columnIndex(QStringLiteral("STATUS"));
    const int deleted = ds.columnIndex(QStringLiteral("DELETED"));
    const int apply = ds.columnIndex(QStringLiteral("APPLY_TIME"));
    if (id < 0 || status < 0)
        return rows;
    rows.reserve(size_t(ds.rowCount()));
    for (int r = 0; r < ds.rowCount(); ++r)
        rows.push_back({ ds.value(r, id).toLongLong(), ds.value(r, status).toInt(),
            deleted >= 0 && ds.value(r, deleted).toInt() != 0,
            apply >= 0 ? ds.value(r, apply).toDateTime() : QDateTime() });
    return rows;
}

// Any change to either period bound or the filter yields a new key, which makes the next reading a
// reset.
QString selectionKey(const Shared& s)
{
    return s.PeriodFrom.toString(Qt::ISODate) + QLatin1Char('|') + s.PeriodTo.toString(Qt::ISODate)
        + QLatin1Char('|') + s.OrderFilter;
}

} // namespace

void WireNewOrders(TMainForm& form, Station& station, Composition& composition)
{
    TOrderGrid* grid = FindOrderGrid(form);
    TOrderList* list = FindOrderList(form);
    if (!grid || !list || !station.dm)
        return;
    // Stored in `composition.owned` so the marks outlive this function for the lambdas that point
    // into them.
    auto wiring = std::make_shared<NewOrdersWiring>();
    composition.owned.push_back(wiring);
    NewOrderMarks* marks = &wiring->marks;
    Dataset* ds = &station.dm->cdsOrders;
    // When nothing is marked, the test skips the column lookup for each row.
    grid->model()->setNewRowTest([marks, ds](int row) {
        if (marks->count() == 0)
            return false;
        const int c = ds->columnIndex(QStringLiteral("ORDER_ID"));
        return c >= 0 && marks->isNew(ds->value(row, c).toLongLong());
    });

    auto* label = new NewOrdersLabel(form.statusBar(), [grid, marks, ds] {
        const std::optional<qint64> id = marks->oldest();
        if (!id)
            return;
        // If the oldest order is not in the dataset, the click does nothing.
        const int row = ds->find(QStringLiteral("ORDER_ID"), *id);
        if (row >= 0) {
            ds->setCurrentRow(row);
            grid->view()->setFocus();
        }
    });
    form.statusBar()->addPermanentWidget(label);
    const auto show = [label, marks, grid] {
        label->setText(text(msg::NewOrdersCount).arg(marks->count()));
        label->setVisible(marks->count() > 0);
        // Repainting the viewport makes the new-row style follow the changed marks.
        grid->view()->viewport()->update();
    };
    // The focused order is seen.
    const auto seeFocused = [marks, list, show] {
        if (marks->acknowledge(list->CurrentOrderID()))
            show();
    };
    // Using the label as context ends the connection when the label is destroyed. `seeFocused`
    // runs after `read` so an order that is already focused is not left marked.
    QObject::connect(grid->model(), &OrderGridModel::rebuilt, label, [marks, ds, &station, show, seeFocused] {
        // Only a list that was read counts as a reading (not the grid's own rebuilds before it).
        if (!ds->isOpen())
            return;
        if (marks->read(rowsOf(*ds), selectionKey(station.shared)))
            show();
        seeFocused();
    });
    // Each move of the current row acknowledges the order moved to.
    QObject::connect(ds, &Dataset::afterScroll, label, seeFocused);
}
