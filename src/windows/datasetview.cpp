/*
 * Puts a Dataset on screen in a QTableView through TitledProxy, a sort-filter proxy over a
 * DatasetModel that swaps header names for titles, hides rows through a filter function, colours
 * rows, aligns columns and turns one column into check boxes. The proxy converts between view rows
 * and dataset rows, so the free functions can keep the two in step: FollowCurrentRow pushes the
 * view's moves into the dataset, and ShowDatasetRow brings the dataset's current row into the
 * view. ShowColumns and CenterCheckColumn find columns by dataset name, so the proxy must already
 * be the view's model when they are called.
 */
#include "windows/datasetview.h"

#include "db/dataset.h"
#include "db/datasetmodel.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

TitledProxy::TitledProxy(DatasetModel* source, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    setSourceModel(source);
}

void TitledProxy::setRowFilter(std::function<bool(int)> filter)
{
    m_filter = std::move(filter);
    // invalidateFilter makes the proxy run filterAcceptsRow again for every source row, so the new
    // filter applies at once rather than after the next model reset.
    invalidateFilter();
}

Dataset* TitledProxy::dataset() const { return m_source->dataset(); }

int TitledProxy::datasetRow(int proxyRow) const
{
    // Rows outside the view answer -1 instead of mapping an invalid index, so callers only have to
    // test the sign.
    if (proxyRow < 0 || proxyRow >= rowCount())
        return -1;
    return mapToSource(index(proxyRow, 0)).row();
}

int TitledProxy::proxyRow(int datasetRow) const
{
    if (datasetRow < 0 || datasetRow >= m_source->rowCount())
        return -1;
    // A dataset row hidden by the row filter maps to an invalid index, whose row() is -1.
    return mapFromSource(m_source->index(datasetRow, 0)).row();
}

int TitledProxy::columnOf(const QString& name) const
{
    Dataset* ds = dataset();
    return ds ? ds->columnIndex(name) : -1;
}

QVariant TitledProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const QString name = QSortFilterProxyModel::headerData(section, orientation, role).toString();
        // Titles are keyed by the upper-cased source header text (the dataset column name), so
        // "client_id" and "CLIENT_ID" share one title.
        const auto it = m_titles.constFind(name.toUpper());
        if (it != m_titles.constEnd())
            return *it;
    }
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

QVariant TitledProxy::data(const QModelIndex& index, int role) const
{
    // The colour function and the check value get the dataset row, not the view row, so hiding or
    // sorting rows does not shift them.
    const int row = mapToSource(index).row();
    if (role == Qt::ForegroundRole && m_color) {
        const QColor c = m_color(row);
        if (c.isValid())
            return c;
    }
    if (role == Qt::TextAlignmentRole && !m_align.isEmpty()) {
        Dataset* ds = dataset();
        // A column index beyond the dataset's columns, or a column with no alignment set, falls
        // through to the default alignment.
        const auto it = ds && index.column() < ds->columnCount() ? m_align.constFind(ds->column(index.column()).name.toUpper())
                                                                 : m_align.constEnd();
        if (it != m_align.constEnd())
            return it->toInt();
    }
    if (!m_checkColumn.isEmpty() && index.column() == columnOf(m_checkColumn)) {
        const QVariant v = dataset()->value(row, index.column());
        // The check column's text is suppressed so only the box shows. A null value gives no check
        // state and so no box, and any non-zero number is Checked: 2 gives Checked, 0 gives
        // Unchecked.
        if (role == Qt::DisplayRole)
            return QVariant();
        if (role == Qt::CheckStateRole)
            return v.isNull() ? QVariant() : QVariant(v.toInt() != 0 ? Qt::Checked : Qt::Unchecked);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
    }
    return QSortFilterProxyModel::data(index, role);
}

Qt::ItemFlags TitledProxy::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
    // Each read-only name is resolved on every call; a name missing from the dataset gives -1 and
    // matches no column.
    for (const QString& c : m_readOnly)
        if (columnOf(c) == index.column())
            f &= ~Qt::ItemIsEditable;
    return f;
}

bool TitledProxy::filterAcceptsRow(int row, const QModelIndex&) const
{
    // An empty filter accepts every row.
    return !m_filter || m_filter(row);
}

void ShowColumns(QTableView* view, TitledProxy* proxy, const QList<QPair<QString, QString>>& columns)
{
    QHeaderView* header = view->horizontalHeader();
    // Every column is hidden first, so unlisted columns stay hidden. A listed name missing from
    // the dataset is skipped and takes no visual position.
    for (int c = 0; c < proxy->columnCount(); ++c)
        view->setColumnHidden(c, true);
    int visual = 0;
    for (const auto& col : columns) {
        const int c = proxy->columnOf(col.first);
        if (c < 0)
            continue;
        proxy->setTitle(col.first, col.second);
        view->setColumnHidden(c, false);
        // Each listed section moves to the next visual slot, which puts the columns in list order.
        // For a list A, B, C they end at visual 0, 1 and 2, whatever their dataset order.
        header->moveSection(header->visualIndex(c), visual++);
    }
    view->resizeColumnsToContents();
}

QTableView* MakeReadOnlyGrid(const QString& objectName, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setObjectName(objectName);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(22);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

void FollowCurrentRow(QTableView* view, TitledProxy* proxy)
{
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
        [proxy](const QModelIndex& current) {
            // current.row() is a view row and is turned into a dataset row first. An equal row is
            // skipped, so the echo of ShowDatasetRow does not reposition the dataset again.
            const int row = proxy->datasetRow(current.row());
            Dataset* ds = proxy->dataset();
            if (ds && row >= 0 && row != ds->currentRow())
                ds->setCurrentRow(row);
        });
}

void ShowDatasetRow(QTableView* view, TitledProxy* proxy)
{
    Dataset* ds = proxy->dataset();
    // A closed dataset, or a current row hidden by the filter, gives -1 and leaves the view's
    // current index unchanged.
    const int row = ds && ds->isOpen() ? proxy->proxyRow(ds->currentRow()) : -1;
    if (row >= 0 && view->currentIndex().row() != row)
        view->setCurrentIndex(proxy->index(row, view->horizontalHeader()->logicalIndex(0)));
}

namespace {

// A check box centred in its cell; clicks are the window's to handle (no editing here).
class CenteredCheckDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant state = index.data(Qt::CheckStateRole);
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // The background is drawn without the item's own indicator and text, so the only box is
        // the centred one drawn below.
        background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        background.text.clear();
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
        // A cell with no check state (an empty value) stays blank.
        if (!state.isValid())
            return;
        QStyleOptionViewItem box = option;
        const int side = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
        // With a 13-pixel indicator in a cell centred at x = 50, the box starts at 50 - 6 = 44 and
        // spans 44 to 56.
        box.rect = QRect(option.rect.center() - QPoint(side / 2, side / 2), QSize(side, side));
        box.state = QStyle::State_Enabled;
        box.state |= state.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
    }
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        // Returning false leaves mouse and key events on the cell unhandled here, so the box never
        // changes the value itself.
        return false;
    }
};

} // namespace

void CenterCheckColumn(QTableView* view, TitledProxy* proxy, const QString& column)
{
    const int c = proxy->columnOf(column);
    // The delegate is parented to the view and lives as long as it does; an unknown column name
    // adds no delegate.
    if (c >= 0)
        view->setItemDelegateForColumn(c, new CenteredCheckDelegate(view));
}
