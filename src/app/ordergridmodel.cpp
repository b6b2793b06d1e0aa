/*
 * Builds a tree model over the order dataset. rebuild() keeps the rows the filter test accepts,
 * stable-sorts them by the grouping keys and then the sort column, and walks them once, opening a
 * group node each time a key changes and adding each row's count and sums to every node on its
 * path. An index carries the node that holds it as its internal pointer, so index(), parent(),
 * rowCount() and kind() decode a row from that node: child groups or dataset rows first, then one
 * footer row in every non-root node. Each change (dataset, filter, grouping, sort) runs inside a
 * model reset, and m_pos maps dataset rows back to indexes for row updates and focus.
 */
#include "app/ordergridmodel.h"

#include "db/datasetmodel.h"
#include "db/orderlist.h"

#include <QFont>

#include <algorithm>

namespace {

constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment Centre = Qt::AlignCenter;

int compareValues(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return int(!a.isNull()) - int(!b.isNull());
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString().compare(b.toString(), Qt::CaseInsensitive);
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (y < x ? 1 : 0);
}

} // namespace

// One level of the tree, with the root at level 0. rebuild() fills rows only in the innermost
// level and groups only in the levels above it, so a node holds groups or rows, never both. count
// and sums cover every row beneath the node.
struct OrderGridModel::Node {
    Node* parent = nullptr;
    int rowInParent = 0;
    int level = 0; // 0 root, 1.. group levels
    QVariant key;
    int firstRow = -1; // a dataset row of the group (for its text)
    std::vector<std::unique_ptr<Node>> groups;
    std::vector<int> rows;
    int count = 0;
    // Indexed by grid column; only columns marked sum are added to, the rest stay 0.
    std::vector<double> sums;
};

// The table's order is the model's column numbering, and every per-column vector (m_dsCol, sums)
// is indexed by the same position.
const std::vector<OrderGridColumn>& OrderGridModel::Columns()
{
    static const std::vector<OrderGridColumn> columns = {
        { "ORDER_NUM", "№ of the order", false, Right, false },
        { "RESTAURANT_NAME", "Restaurant", false, Left, false },
        { "FIO", "Last First and Middle names", false, Left, false },
        { "EXPEDITOR_ID", "№ of the forwarder", true, Right, false },
        { "Address", "Address", false, Left, false },
        { "APPLY_TIME", "Receiving time", false, Left, false },
        { "WORK_TIME", "Making time", false, Left, false },
        { "STATUS", "Status", false, Left, false },
        { "WAIT_DELIVERY_TIME", "Predicted delivery time", false, Centre, false },
        { "Expected", "Expected", false, Centre, false },
        { "Margin", "Margin", false, Right, false },
        { "WAY_TIME", "Way time", false, Left, false },
        { "ORDER_SUMM", "Sum", false, Right, true },
        { "Total_Sum", "Sum with discount", false, Right, true },
        { "FDiscount", "Discount %", false, Right, false },
        { "PAYED_SUMM", "Paid sum", false, Right, true },
        { "REAL_DELIVERY_TIME", "Time of real delivery", false, Left, false },
        { "DLV_TYPESTR", "Type of delivery", false, Left, false },
        { "DELETED", "Deleted", true, Right, false },
        { "EXP_NAME", "Forwarder", false, Left, false },
        { "ESEND_TIME", "Time of forwarder's departure", false, Left, false },
        { "ERETURN_TIME", "Time of forwarder's return", false, Left, false },
        { "FGetOrder", "Pocket with order is received(CallCentre)", true, Left, false },
        { "ZONE_NAME", "Delivery zone", false, Left, false },
        { "DATE_INSERT", "Addition of note", false, Left, false },
        { "CALCSENDEXP", "Sending (predicted)", false, Left, false },
        { "WaitFromInsert", "Predicted time of delivery from add.", false, Left, false },
    };
    return columns;
}

// Linear, case-insensitive search, so "status" gives 7, the position of "STATUS" in the table.
int OrderGridModel::columnOf(const QString& field)
{
    const auto& cols = Columns();
    for (size_t i = 0; i < cols.size(); ++i)
        if (field.compare(QLatin1String(cols[i].field), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

OrderGridModel::OrderGridModel(const Shared& shared, QObject* parent)
    : QAbstractItemModel(parent)
    , m_shared(shared)
    , m_root(std::make_unique<Node>())
{
    // Sized once to the column table. rebuild() only refills it, so raw() can index it before any
    // dataset is set.
    m_dsCol.assign(Columns().size(), -1);
    m_root->sums.assign(Columns().size(), 0.0);
}

OrderGridModel::~OrderGridModel() = default;

void OrderGridModel::setDataset(Dataset* ds)
{
    // The switch itself runs inside a reset, so the old connections are dropped and the tree is
    // rebuilt, empty when ds is null, before views query again.
    resetWith([&] {
        if (m_ds)
            disconnect(m_ds, nullptr, this, nullptr);
        m_ds = ds;
    });
    if (!ds)
        return;
    // m_resetting ensures that a run of about-to signals opens only one beginResetModel. end
    // always rebuilds and emits rebuilt, even when no begin was seen. Inserts and removals become
    // full resets because any row can move to another group or sort position.
    const auto begin = [this] {
        if (!m_resetting) {
            m_resetting = true;
            beginResetModel();
        }
    };
    const auto end = [this] {
        rebuild();
        if (m_resetting) {
            m_resetting = false;
            endResetModel();
        }
        emit rebuilt();
    };
    connect(ds, &Dataset::aboutToReset, this, begin);
    connect(ds, &Dataset::reset, this, end);
    connect(ds, &Dataset::rowsAboutToBeInserted, this, begin);
    connect(ds, &Dataset::rowsInserted, this, end);
    connect(ds, &Dataset::rowsAboutToBeRemoved, this, begin);
    connect(ds, &Dataset::rowsRemoved, this, end);
    // Only repaints the row's cells without rebuilding, so a changed sort or group value keeps its
    // old place until the next reset. It is skipped while a reset is open because the indexes are
    // stale. Rows the filter dropped have no index.
    connect(ds, &Dataset::rowChanged, this, [this](int row) {
        if (m_resetting)
            return;
        const QModelIndex first = indexOfDatasetRow(row, 0);
        if (first.isValid())
            emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
    });
}

void OrderGridModel::resetWith(const std::function<void()>& change)
{
    beginResetModel();
    change();
    rebuild();
    endResetModel();
    emit rebuilt();
}

void OrderGridModel::setRowFilter(std::function<bool(int)> keep)
{
    resetWith([&] { m_keep = std::move(keep); });
}

// Keeps only grid fields, in the table's spelling, with duplicates dropped: ["status", "STATUS",
// "foo"] becomes ["STATUS"].
void OrderGridModel::setGrouping(const QStringList& fields)
{
    QStringList valid;
    for (const QString& f : fields)
        if (columnOf(f) >= 0 && !valid.contains(QLatin1String(Columns()[size_t(columnOf(f))].field)))
            valid << QLatin1String(Columns()[size_t(columnOf(f))].field);
    resetWith([&] { m_grouping = valid; });
}

void OrderGridModel::sort(int column, Qt::SortOrder order)
{
    resetWith([&] {
        // Any column outside the grid means no sort column (-1).
        m_sortColumn = column >= 0 && column < columnCount() ? column : -1;
        m_sortOrder = order;
    });
}

// Null when the grid column has no dataset column. column must lie within the table.
QVariant OrderGridModel::raw(int datasetRow, int column) const
{
    const int c = m_dsCol[size_t(column)];
    return c < 0 ? QVariant() : m_ds->value(datasetRow, c);
}

void OrderGridModel::rebuild()
{
    const size_t ncols = Columns().size();
    // Everything is cleared first, so a missing or closed dataset leaves an empty root with count
    // 0 and every m_pos entry gone.
    m_root = std::make_unique<Node>();
    m_root->sums.assign(ncols, 0.0);
    m_pos.clear();
    std::fill(m_dsCol.begin(), m_dsCol.end(), -1);
    // The dataset columns used for row styles are looked up again on each rebuild, together with
    // the grid's own columns.
    m_status = m_deleted = m_getOrder = m_calcSendExp = m_promised = m_expected = -1;
    if (!m_ds || !m_ds->isOpen())
        return;
    for (size_t i = 0; i < ncols; ++i)
        m_dsCol[i] = m_ds->columnIndex(QLatin1String(Columns()[i].field));
    m_status = m_ds->columnIndex(QStringLiteral("STATUS"));
    m_deleted = m_ds->columnIndex(QStringLiteral("DELETED"));
    m_getOrder = m_ds->columnIndex(QStringLiteral("FGetOrder"));
    m_calcSendExp = m_ds->columnIndex(QStringLiteral("CALCSENDEXP"));
    m_promised = m_ds->columnIndex(QStringLiteral("WAIT_DELIVERY_TIME"));
    m_expected = m_ds->columnIndex(QStringLiteral("Expected"));

    const int n = m_ds->rowCount();
    std::vector<int> order;
    order.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (!m_keep || m_keep(i))
            order.push_back(i);
    std::vector<int> keys;
    for (const QString& g : m_grouping)
        keys.push_back(columnOf(g));
    // Grouping keys compare before the sort column, so rows with equal keys end up next to each
    // other; the single pass below depends on that. Descending order reverses only the sort
    // column, so groups stay ascending. stable_sort keeps dataset order among ties.
    if (!keys.empty() || m_sortColumn >= 0) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (int k : keys) {
                const int c = compareValues(raw(a, k), raw(b, k));
                if (c != 0)
                    return c < 0;
            }
            if (m_sortColumn < 0)
                return false;
            const int c = compareValues(raw(a, m_sortColumn), raw(b, m_sortColumn));
            return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
        });
    }
    std::vector<int> sumCols;
    for (size_t i = 0; i < ncols; ++i)
        if (Columns()[i].sum)
            sumCols.push_back(int(i));

    // Covers every dataset row. Rows the filter dropped stay (nullptr, -1), so indexOfDatasetRow()
    // returns an invalid index for them.
    m_pos.assign(size_t(n), { nullptr, -1 });
    // path[0] is the root, and path[l] is the group currently open at level l.
    std::vector<Node*> path { m_root.get() };
    for (int r : order) {
        // Find the first level whose key differs from the open group.
        size_t level = 0;
        // Example with keys [STATUS, ZONE_NAME] and an open path root → 2 → A. The next row,
        // status 2 in zone B, matches at level 0 and stops at 1, so the path is cut to root → 2
        // and one new zone node B opens. A row with status 3 stops at 0 and opens both levels.
        while (level < keys.size() && path.size() > level + 1
               && compareValues(path[level + 1]->key, raw(r, keys[level])) == 0)
            ++level;
        path.resize(level + 1);
        for (size_t l = level; l < keys.size(); ++l) {
            Node* parent = path.back();
            auto g = std::make_unique<Node>();
            g->parent = parent;
            g->rowInParent = int(parent->groups.size());
            g->level = int(l) + 1;
            g->key = raw(r, keys[l]);
            g->firstRow = r;
            g->sums.assign(ncols, 0.0);
            path.push_back(g.get());
            parent->groups.push_back(std::move(g));
        }
        Node* leaf = path.back();
        m_pos[size_t(r)] = { leaf, int(leaf->rows.size()) };
        leaf->rows.push_back(r);
        // The row counts toward every open level. A summed column with no dataset column adds 0.
        for (Node* p : path) {
            ++p->count;
            for (int c : sumCols)
                p->sums[size_t(c)] += m_dsCol[size_t(c)] < 0 ? 0.0 : m_ds->number(r, m_dsCol[size_t(c)]);
        }
    }
}

// The index's internal pointer is the node that holds the group, and its row selects the child
// group. It is valid only for GroupRow indexes.
OrderGridModel::Node* OrderGridModel::nodeOf(const QModelIndex& index) const
{
    Node* p = static_cast<Node*>(index.internalPointer());
    return p->groups[size_t(index.row())].get();
}

// Each non-root node has one footer row after its children: a group with 3 rows has 4 children,
// rows 0..2 for data and 3 for the footer. The root has none because the grand footer comes from
// totalCount() and totalSum().
int OrderGridModel::childCount(const Node* n) const
{
    const int footer = n == m_root.get() ? 0 : 1;
    return footer + int(n->groups.empty() ? n->rows.size() : n->groups.size());
}

// Any row past the node's groups or rows is its footer row.
OrderGridModel::Kind OrderGridModel::kind(const QModelIndex& index) const
{
    const Node* p = static_cast<const Node*>(index.internalPointer());
    if (!p->groups.empty())
        return size_t(index.row()) < p->groups.size() ? GroupRow : FooterRow;
    return size_t(index.row()) < p->rows.size() ? DataRow : FooterRow;
}

// Only column 0 of a group row has children. The child index stores the group node as its pointer,
// which parent() and kind() later read.
QModelIndex OrderGridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    Node* p = m_root.get();
    if (parent.isValid()) {
        if (parent.column() != 0 || kind(parent) != GroupRow)
            return {};
        p = nodeOf(parent);
    }
    if (row >= childCount(p))
        return {};
    return createIndex(row, column, p);
}

QModelIndex OrderGridModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    Node* p = static_cast<Node*>(index.internalPointer());
    if (p == m_root.get())
        return {};
    // The parent is the node's own group row in its parent, always in column 0.
    return createIndex(p->rowInParent, 0, p->parent);
}

int OrderGridModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return childCount(m_root.get());
    if (parent.column() != 0 || kind(parent) != GroupRow)
        return 0;
    return childCount(nodeOf(parent));
}

int OrderGridModel::columnCount(const QModelIndex&) const
{
    return int(Columns().size());
}

int OrderGridModel::datasetRow(const QModelIndex& index) const
{
    if (!index.isValid() || kind(index) != DataRow)
        return -1;
    return static_cast<Node*>(index.internalPointer())->rows[size_t(index.row())];
}

// Valid only for a row the last rebuild kept. The index's pointer and row come straight from
// m_pos.
QModelIndex OrderGridModel::indexOfDatasetRow(int row, int column) const
{
    if (row < 0 || size_t(row) >= m_pos.size() || !m_pos[size_t(row)].first)
        return {};
    return createIndex(m_pos[size_t(row)].second, column, m_pos[size_t(row)].first);
}

int OrderGridModel::totalCount() const
{
    return m_root->count;
}

double OrderGridModel::totalSum(int column) const
{
    return column >= 0 && size_t(column) < m_root->sums.size() ? m_root->sums[size_t(column)] : 0.0;
}

QString OrderGridModel::cellText(int datasetRow, int column) const
{
    const QVariant v = raw(datasetRow, column);
    const OrderGridColumn& def = Columns()[size_t(column)];
    // Statuses 1..7 show their name from StatusTable; any other value shows its number.
    if (column == columnOf(QStringLiteral("STATUS"))) {
        if (v.isNull())
            return {};
        const int s = v.toInt();
        return s >= 1 && s <= 7 ? m_shared.StatusTable[s].name : QString::number(s);
    }
    if (column == columnOf(QStringLiteral("FDiscount")))
        return v.isNull() ? QString() : QString::number(v.toDouble(), 'f', 2);
    // Examples: 5 gives "+5", -3 gives "-3", 0 gives "0".
    if (column == columnOf(QStringLiteral("Margin"))) // minutes early (+) or late (-)
        return v.isNull() ? QString() : (v.toInt() > 0 ? QStringLiteral("+%1") : QStringLiteral("%1")).arg(v.toInt());
    if (v.typeId() == QMetaType::QDateTime && !v.isNull()) {
        // Short enough to read at a glance: the time alone today, the day and the time on other
        // days; the way time is a duration. The full value is the cell's tooltip.
        const QDateTime t = v.toDateTime();
        if (column == columnOf(QStringLiteral("WAY_TIME")))
            return t.time().toString(QStringLiteral("hh:mm"));
        // m_now, when set, decides what counts as today, so the short form follows the same clock
        // as the overdue test.
        const QDate today = (m_now ? m_now() : QDateTime::currentDateTime()).date();
        return t.toString(t.date() == today ? QStringLiteral("hh:mm") : QStringLiteral("dd.MM hh:mm"));
    }
    Q_UNUSED(def);
    const int c = m_dsCol[size_t(column)];
    // Any other value is formatted with its dataset column's display format. A missing column
    // shows empty.
    return c < 0 ? QString() : DatasetModel::formatValue(v, m_ds->column(c).displayFormat);
}

QString OrderGridModel::rowStyle(int datasetRow) const
{
    if (m_status < 0 || !m_ds)
        return {};
    // A missing FGetOrder column counts as received (true), and missing time columns give null
    // date-times. With no STATUS column, the method above returns no style at all.
    OrderRowFacts facts { m_ds->value(datasetRow, m_status), m_deleted < 0 ? QVariant() : m_ds->value(datasetRow, m_deleted),
                          m_getOrder < 0 ? QVariant(true) : m_ds->value(datasetRow, m_getOrder),
                          m_calcSendExp < 0 ? QDateTime() : m_ds->value(datasetRow, m_calcSendExp).toDateTime(),
                          m_promised < 0 ? QDateTime() : m_ds->value(datasetRow, m_promised).toDateTime(),
                          m_expected < 0 ? QDateTime() : m_ds->value(datasetRow, m_expected).toDateTime() };
    return OrderRowStyle(m_shared, facts, m_alarmRunning && m_alarmRunning(),
                         m_now ? m_now() : QDateTime::currentDateTime());
}

QVariant OrderGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Kind k = kind(index);
    if (role == KindRole)
        return int(k);
    const int column = index.column();
    const OrderGridColumn& def = Columns()[size_t(column)];
    // A group row shows "caption : value (count)", for example "Status : <name> (4)". The value
    // comes from the group's first row in sorted order, and the status image is chosen by the
    // group key.
    if (k == GroupRow) {
        const Node* g = nodeOf(index);
        const int gc = columnOf(m_grouping.value(g->level - 1));
        if (role == Qt::DisplayRole)
            return QString::fromUtf8(Columns()[size_t(gc)].caption) + QStringLiteral(" : ") + cellText(g->firstRow, gc)
                + QStringLiteral(" (%1)").arg(g->count);
        if (role == Qt::DecorationRole && gc == columnOf(QStringLiteral("STATUS"))) {
            const int s = g->key.toInt();
            if (s >= 1 && s <= int(m_images.size()))
                return m_images[size_t(s - 1)];
        }
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    // A footer shows the node's count in column 0 and "Total: " with the sum under summed columns,
    // with the column's alignment and a fixed grey background. Other columns are empty.
    if (k == FooterRow) {
        const Node* g = static_cast<const Node*>(index.internalPointer());
        if (role == Qt::DisplayRole) {
            if (column == 0)
                return QStringLiteral("Orders: %1").arg(g->count);
            if (def.sum)
                return QStringLiteral("Total: ") + DatasetModel::formatValue(g->sums[size_t(column)], QStringLiteral("###,###,##0.00"));
        }
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(def.align);
        if (role == Qt::BackgroundRole)
            return QColor(0xEE, 0xEE, 0xE8);
        return {};
    }
    const int row = static_cast<const Node*>(index.internalPointer())->rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, column);
    // The full date-time. For the way time it is the full time of day only.
    case Qt::ToolTipRole: {
        const QVariant v = raw(row, column);
        if (v.typeId() != QMetaType::QDateTime || v.isNull())
            return {};
        return column == columnOf(QStringLiteral("WAY_TIME"))
            ? v.toDateTime().time().toString(QStringLiteral("hh:mm:ss"))
            : v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case Qt::EditRole:
    case RawRole:
        return raw(row, column);
    case DatasetRowRole:
        return row;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(def.align);
    case Qt::DecorationRole:
        if (column == columnOf(QStringLiteral("STATUS"))) {
            const int s = raw(row, column).toInt();
            if (s >= 1 && s <= int(m_images.size()))
                return m_images[size_t(s - 1)];
        }
        return {};
    case StyleRole:
        return rowStyle(row);
    case NewRole:
        return m_isNew && m_isNew(row);
    case Qt::BackgroundRole:
    // The number cell of a new order takes the new colour on black text ahead of any style. Other
    // cells take the colours of their row style, and a style name missing from m_styles leaves the
    // default colours.
    case Qt::ForegroundRole: {
        if (column == columnOf(QStringLiteral("ORDER_NUM")) && m_isNew && m_isNew(row))
            return role == Qt::BackgroundRole ? NewRowColor() : QColor(Qt::black);
        const auto it = m_styles.constFind(rowStyle(row));
        if (it == m_styles.cend())
            return {};
        return role == Qt::BackgroundRole ? it->first : it->second;
    }
    default:
        return {};
    }
}

QVariant OrderGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::fromUtf8(Columns()[size_t(section)].caption);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    // Gives the field name behind a section, so a header section can be mapped back to a grid
    // field.
    if (role == Qt::UserRole)
        return QString::fromLatin1(Columns()[size_t(section)].field);
    return {};
}

Qt::ItemFlags OrderGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Footer rows are enabled but not selectable, so selection can land only on data and group
    // rows.
    return kind(index) == FooterRow ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
