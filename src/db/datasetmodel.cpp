/*
 * Adapts a Dataset to a flat Qt table model. The constructor relays each dataset notification to
 * the matching begin/end model call, so attached views stay in step with resets, inserts, removals
 * and row edits. m_columns caches the dataset's column count and is refreshed only on reset; while
 * it is zero the model reports no rows at all. Display text comes from formatValue with the
 * column's display format, and setData writes through the dataset's current row before posting it.
 */
#include "db/datasetmodel.h"

#include <QDateTime>
#include <QLocale>

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent) : QAbstractTableModel(parent), m_ds(dataset)
{
    // A closed dataset counts as zero columns, which also makes rowCount report zero rows.
    m_columns = dataset->isOpen() ? dataset->columnCount() : 0;
    connect(dataset, &Dataset::aboutToReset, this, [this] { beginResetModel(); });
    connect(dataset, &Dataset::reset, this, [this] {
        // The column count is re-read before endResetModel, so views asking for the new shape
        // after the reset see the reopened or closed dataset's width.
        m_columns = m_ds->isOpen() ? m_ds->columnCount() : 0;
        endResetModel();
    });
    connect(dataset, &Dataset::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(dataset, &Dataset::rowsInserted, this, [this] { endInsertRows(); });
    connect(dataset, &Dataset::rowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(dataset, &Dataset::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        // Skips rows outside the current count and zero-column models, where index(row, m_columns
        // - 1) would be an invalid index.
        if (m_columns > 0 && row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, m_columns - 1));
    });
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // m_ds is a QPointer, so a destroyed dataset reads as null here and the model becomes empty.
    if (parent.isValid() || !m_ds || m_columns == 0)
        return 0;
    return m_ds->rowCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QString DatasetModel::formatValue(const QVariant& value, const QString& format)
{
    if (value.isNull())
        return {};
    if (format.isEmpty()) {
        // Without a format, a date-time still gets a fixed day.month.year pattern, and any other
        // type falls back to QVariant's own text.
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        return value.toString();
    }
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(format);
    case QMetaType::QDate:
        return value.toDate().toString(format);
    case QMetaType::QTime:
        return value.toTime().toString(format);
    default:
        break;
    }
    bool ok = false;
    // Values that convert to a number use the numeric format; anything else, such as text, is
    // shown unformatted.
    const double x = value.toDouble(&ok);
    if (!ok)
        return value.toString();
    // Decimals are the characters after the first point: for "###,###,##0.00" the point is at
    // index 11 of 14 characters, giving 14 - 11 - 1 = 2. A format with no point gives 0.
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : int(format.size() - point - 1);
    // The C locale fixes '.' as the decimal point and ',' as the group separator whatever the
    // system locale; grouping is kept only when the format contains a comma.
    QLocale locale = QLocale::c();
    locale.setNumberOptions(format.contains(QLatin1Char(',')) ? QLocale::DefaultNumberOptions
                                                                : QLocale::OmitGroupSeparator);
    return locale.toString(x, 'f', decimals);
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!m_ds || !index.isValid() || index.row() >= rowCount() || index.column() >= m_columns)
        return {};
    const QVariant v = m_ds->value(index.row(), index.column());
    // EditRole returns the raw value, so an editor gets the typed value rather than the display
    // text.
    if (role == Qt::EditRole)
        return v;
    if (role == Qt::DisplayRole)
        return formatValue(v, m_ds->column(index.column()).displayFormat);
    return {};
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns ? QVariant(m_ds->column(section).name) : QVariant();
    // Vertical headers number the rows from 1.
    return section + 1;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Calculated columns are never editable, even when the model is not read-only.
    if (!m_readOnly && !m_ds->column(index.column()).calculated)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Going through flags() rejects invalid indexes, read-only models and calculated columns.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // The dataset edits only its current row, so the row is selected first, then the field is set,
    // then the row is posted.
    m_ds->setCurrentRow(index.row());
    m_ds->setField(index.column(), value);
    m_ds->post();
    return true;
}
