#include "db/dataset.h"

#include <QDateTime>

namespace {

// The placeholder of a blob cell that is read on demand. Equal to itself, so that an unchanged
// cell never counts as a change.
struct DeferredBlob {
    bool operator==(const DeferredBlob&) const { return true; }
};

}  // namespace

Q_DECLARE_METATYPE(DeferredBlob)

static QString quoted(const QString& identifier);

Dataset::Dataset(fb::Connection* connection, Kind kind, QObject* parent)
    : QObject(parent), m_conn(connection), m_kind(kind)
{
}

Dataset::~Dataset() = default;

void Dataset::addCalculatedColumn(const QString& name, QMetaType::Type type, int size)
{
    Column c;
    c.name = name;
    c.type = type;
    c.size = size;
    c.calculated = true;
    m_calcColumns.push_back(c);
}

void Dataset::setCalcValue(int row, const QString& column, const QVariant& value)
{
    const int c = columnIndex(column);
    if (c < 0 || row < 0 || row >= rowCount())
        throw StationError(QStringLiteral("No calculated column ") + column);
    m_rows[size_t(row)].values[size_t(c)] = value;
}

void Dataset::setCalcValue(int row, int column, const QVariant& value)
{
    if (column < 0 || column >= columnCount() || row < 0 || row >= rowCount())
        throw StationError(QStringLiteral("No calculated column %1").arg(column));
    m_rows[size_t(row)].values[size_t(column)] = value;
}

void Dataset::requireOpen() const
{
    if (m_state == State::Inactive)
        throw StationError(QStringLiteral("The dataset is not open"));
}

void Dataset::requireBrowse() const
{
    requireOpen();
    if (m_state != State::Browse)
        throw StationError(QStringLiteral("The dataset is being edited: post or cancel first"));
}

void Dataset::open(const QString& sql, const QVariantList& params)
{
    close();
    m_sql = sql;
    m_params = params;
    open();
}

void Dataset::open()
{
    if (isOpen())
        return;
    if (!m_conn)
        throw StationError(QStringLiteral("The dataset has no connection"));
    emit beforeOpen();
    emit aboutToReset();
    try {
        readRows(false);
    } catch (...) {
        m_rows.clear();
        m_columns.clear();
        m_state = State::Inactive;
        emit reset();
        throw;
    }
    m_state = State::Browse;
    m_current = m_rows.empty() ? -1 : 0;
    m_eof = m_rows.empty();
    emit reset();
    emit afterOpen();
    emit afterScroll();
}

void Dataset::readRows(bool keepColumns)
{
    fb::ReadScope scope(*m_conn);
    fb::Statement st(*m_conn, m_sql);
    st.execute(m_params);
    const auto& info = st.columns();
    const int n = int(info.size());
    if (!keepColumns) {
        m_columns.clear();
        for (const fb::ColumnInfo& ci : info) {
            Column c;
            c.name = ci.name;
            c.table = ci.relation;
            c.field = ci.field;
            c.type = ci.type;
            c.size = ci.displaySize;
            c.required = !ci.nullable;
            c.displayFormat = m_formats.value(c.name.toUpper());
            m_columns.push_back(c);
        }
        m_dataColumns = n;
        for (Column c : m_calcColumns) {
            c.displayFormat = m_formats.value(c.name.toUpper(), c.displayFormat);
            m_columns.push_back(c);
        }
    }
    const size_t width = m_columns.size();
    // Blob columns of the dataset's own table read on demand, when the key columns are there.
    std::vector<bool> deferred(size_t(n), false);
    if (m_blobsOnDemand && !m_table.isEmpty() && !m_keys.isEmpty()) {
        bool keys = true;
        for (const QString& k : m_keys)
            keys = keys && columnIndex(k) >= 0;
        for (int i = 0; keys && i < n; ++i)
            deferred[size_t(i)] = info[size_t(i)].blob && info[size_t(i)].relation.compare(m_table, Qt::CaseInsensitive) == 0;
    }
    const QVariant placeholder = QVariant::fromValue(DeferredBlob{});
    std::vector<Row> rows;
    while (st.fetch()) {
        Row& r = rows.emplace_back();
        r.values.reserve(width);
        for (int i = 0; i < n; ++i)
            r.values.emplace_back(deferred[size_t(i)] ? (st.isNull(i) ? QVariant() : placeholder) : st.value(i));
        r.values.resize(width);   // the calculated columns
    }
    m_rows = std::move(rows);
    if (m_calc && !m_calcColumns.empty())
        for (int i = 0; i < rowCount(); ++i)
            m_calc(*this, i);
}

void Dataset::calcRow(int row)
{
    if (m_calc && !m_calcColumns.empty())
        m_calc(*this, row);
}

void Dataset::close()
{
    if (m_state == State::Inactive)
        return;
    emit aboutToReset();
    m_rows.clear();
    m_columns.clear();
    m_editBuffer.clear();
    m_state = State::Inactive;
    m_current = -1;
    m_eof = true;
    emit reset();
}

void Dataset::refresh()
{
    requireBrowse();
    if (hasPendingChanges())
        throw StationError(QStringLiteral("The dataset has changes that are not applied"));
    const int keep = m_current;
    emit aboutToReset();
    try {
        readRows(true);
    } catch (...) {
        m_rows.clear();
        m_current = -1;
        m_eof = true;
        emit reset();
        throw;
    }
    m_current = m_rows.empty() ? -1 : std::clamp(keep, 0, rowCount() - 1);
    m_eof = m_rows.empty();
    emit reset();
    emit afterScroll();
}

qint64 Dataset::execSQL()
{
    if (!m_conn)
        throw StationError(QStringLiteral("The dataset has no connection"));
    return m_conn->execute(m_sql, m_params);
}

qint64 Dataset::execSQL(const QString& sql, const QVariantList& params)
{
    close();
    m_sql = sql;
    m_params = params;
    return execSQL();
}

int Dataset::columnIndex(const QString& name) const
{
    for (int i = 0; i < int(m_columns.size()); ++i)
        if (m_columns[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Dataset::value(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    const QVariant& v = (row == m_current && (m_state == State::Edit || m_state == State::Insert))
                            ? m_editBuffer[size_t(column)]
                            : m_rows[size_t(row)].values[size_t(column)];
    return isDeferred(v) ? loadBlob(row, column) : v;
}

bool Dataset::isDeferred(const QVariant& v) const
{
    return m_blobsOnDemand && v.metaType() == QMetaType::fromType<DeferredBlob>();
}

QVariant Dataset::loadBlob(int row, int column) const
{
    Row& r = m_rows[size_t(row)];
    const std::vector<QVariant>& keyValues = r.original ? *r.original : r.values;
    QStringList where;
    QVariantList params;
    for (const QString& key : m_keys) {
        where << quoted(m_columns[size_t(columnIndex(key))].field.isEmpty() ? key : m_columns[size_t(columnIndex(key))].field) +
                     QStringLiteral(" = ?");
        params << keyValues[size_t(columnIndex(key))];
    }
    const Column& c = m_columns[size_t(column)];
    QVariant v;
    {
        fb::ReadScope scope(*m_conn);
        fb::Statement st(*m_conn, QStringLiteral("SELECT ") + quoted(c.field) + QStringLiteral(" FROM ") + m_table +
                                      QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
        st.execute(params);
        if (st.fetch())
            v = st.value(0);
        st.closeCursor();
    }
    for (std::vector<QVariant>* values : {&r.values, r.original.get()})
        if (values && isDeferred((*values)[size_t(column)]))
            (*values)[size_t(column)] = v;
    if (row == m_current && (m_state == State::Edit || m_state == State::Insert) && isDeferred(m_editBuffer[size_t(column)]))
        m_editBuffer[size_t(column)] = v;
    return v;
}

QVariant Dataset::value(int row, const QString& column) const
{
    return value(row, columnIndex(column));
}

bool Dataset::setCurrentRow(int row)
{
    requireOpen();
    if (row < 0 || row >= rowCount())
        return false;
    if (m_state != State::Browse)
        post();
    m_eof = false;
    if (row != m_current) {
        m_current = row;
        emit afterScroll();
    }
    return true;
}

bool Dataset::next()
{
    requireOpen();
    if (m_current + 1 >= rowCount()) {
        m_eof = true;
        return false;
    }
    return setCurrentRow(m_current + 1);
}

bool Dataset::prior()
{
    requireOpen();
    if (m_current <= 0)
        return false;
    return setCurrentRow(m_current - 1);
}

QVariant Dataset::field(int column) const
{
    requireOpen();
    if (column < 0 || column >= columnCount())
        throw StationError(QStringLiteral("No column %1").arg(column));
    if (m_current < 0)
        return {};
    return value(m_current, column);
}

QVariant Dataset::field(const QString& column) const
{
    const int c = columnIndex(column);
    if (c < 0)
        throw StationError(QStringLiteral("Field '%1' not found").arg(column));
    return field(c);
}

bool Dataset::sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const auto numeric = [](const QVariant& v) {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Bool:
            return true;
        default:
            return false;
        }
    };
    if (numeric(a) && numeric(b)) {
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double && a.typeId() != QMetaType::Float &&
            b.typeId() != QMetaType::Float)
            return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    return a == b;
}

int Dataset::find(const QString& column, const QVariant& value) const
{
    const int c = columnIndex(column);
    if (c < 0)
        throw StationError(QStringLiteral("Field '%1' not found").arg(column));
    for (int r = 0; r < rowCount(); ++r)
        if (sameValue(m_rows[size_t(r)].values[size_t(c)], value))
            return r;
    return -1;
}

bool Dataset::locate(const QString& column, const QVariant& value)
{
    requireOpen();
    const int r = find(column, value);
    if (r < 0)
        return false;
    return setCurrentRow(r);
}

void Dataset::edit()
{
    requireOpen();
    if (m_state != State::Browse)
        return;
    if (m_current < 0)
        throw StationError(QStringLiteral("There is no row to edit"));
    m_editBuffer = m_rows[size_t(m_current)].values;
    m_state = State::Edit;
}

void Dataset::append()
{
    requireOpen();
    if (m_state != State::Browse)
        post();
    const int row = rowCount();
    emit rowsAboutToBeInserted(row, row);
    Row r;
    r.values.resize(m_columns.size());
    r.status = RowStatus::Inserted;
    m_rows.push_back(std::move(r));
    emit rowsInserted();
    m_current = row;
    m_eof = false;
    m_editBuffer.assign(m_columns.size(), QVariant());
    m_assigned.assign(m_columns.size(), false);
    m_state = State::Insert;
    emit afterScroll();
}

void Dataset::setField(int column, const QVariant& value)
{
    requireOpen();
    if (column < 0 || column >= columnCount())
        throw StationError(QStringLiteral("No column %1").arg(column));
    if (m_state == State::Browse)
        edit();
    m_editBuffer[size_t(column)] = value;
    if (m_state == State::Insert)
        m_assigned[size_t(column)] = true;
}

void Dataset::setField(const QString& column, const QVariant& value)
{
    const int c = columnIndex(column);
    if (c < 0)
        throw StationError(QStringLiteral("Field '%1' not found").arg(column));
    setField(c, value);
}

void Dataset::post()
{
    requireOpen();
    if (m_state == State::Browse)
        return;
    Row& r = m_rows[size_t(m_current)];
    if (m_state == State::Edit) {
        bool changed = false;
        for (int c = 0; c < m_dataColumns; ++c)
            if (!sameValue(r.values[size_t(c)], m_editBuffer[size_t(c)]))
                changed = true;
        if (changed && r.status == RowStatus::Clean) {
            r.original = std::make_unique<std::vector<QVariant>>(r.values);
            r.status = RowStatus::Modified;
        }
    }
    r.values = std::move(m_editBuffer);
    m_editBuffer.clear();
    m_state = State::Browse;
    calcRow(m_current);
    emit rowChanged(m_current);
}

void Dataset::cancel()
{
    requireOpen();
    if (m_state == State::Edit) {
        m_editBuffer.clear();
        m_state = State::Browse;
        emit rowChanged(m_current);
    } else if (m_state == State::Insert) {
        m_editBuffer.clear();
        m_state = State::Browse;
        const int row = m_current;
        emit rowsAboutToBeRemoved(row, row);
        m_rows.erase(m_rows.begin() + row);
        emit rowsRemoved();
        m_current = std::min(row, rowCount() - 1);
        m_eof = m_rows.empty();
        emit afterScroll();
    }
}

bool Dataset::hasPendingChanges() const
{
    return pendingCount() > 0 || (m_state != State::Browse && m_state != State::Inactive);
}

int Dataset::pendingCount() const
{
    int n = 0;
    for (const Row& r : m_rows)
        if (r.status != RowStatus::Clean)
            ++n;
    return n;
}

void Dataset::revertRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    if (m_state != State::Browse && row == m_current)
        cancel();
    if (row >= rowCount())
        return;
    Row& r = m_rows[size_t(row)];
    if (r.status == RowStatus::Modified) {
        r.values = *r.original;
        r.original.reset();
        r.status = RowStatus::Clean;
        calcRow(row);
        emit rowChanged(row);
    } else if (r.status == RowStatus::Inserted) {
        emit rowsAboutToBeRemoved(row, row);
        m_rows.erase(m_rows.begin() + row);
        emit rowsRemoved();
        if (m_current >= rowCount())
            m_current = rowCount() - 1;
        m_eof = m_rows.empty();
        emit afterScroll();
    }
}

void Dataset::cancelUpdates()
{
    if (m_state != State::Browse && m_state != State::Inactive)
        cancel();
    for (int r = rowCount() - 1; r >= 0; --r)
        revertRow(r);
}

QStringList Dataset::primaryKey(const QString& table)
{
    QStringList keys;
    fb::Statement st(*m_conn,
                     QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
                                    "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                                    "WHERE C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND C.RDB$RELATION_NAME = ? "
                                    "ORDER BY S.RDB$FIELD_POSITION"));
    st.execute({table.toUpper()});
    while (st.fetch())
        keys << st.value(0).toString();
    return keys;
}

static QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

void Dataset::applyRow(int row, const QString& table, const QStringList& keys)
{
    Row& r = m_rows[size_t(row)];
    const auto belongs = [&](const Column& c) {
        return !c.calculated && !c.field.isEmpty() && c.table.compare(table, Qt::CaseInsensitive) == 0;
    };
    QString sql;
    QVariantList params;
    if (r.status == RowStatus::Modified) {
        QStringList sets;
        for (int c = 0; c < m_dataColumns; ++c) {
            const Column& col = m_columns[size_t(c)];
            if (!belongs(col) || sameValue((*r.original)[size_t(c)], r.values[size_t(c)]))
                continue;
            sets << quoted(col.field) + QStringLiteral(" = ?");
            params << r.values[size_t(c)];
        }
        if (sets.isEmpty()) {   // only columns of other tables changed
            r.original.reset();
            r.status = RowStatus::Clean;
            return;
        }
        QStringList where;
        for (const QString& key : keys) {
            int c = -1;
            for (int i = 0; i < m_dataColumns && c < 0; ++i)
                if (belongs(m_columns[size_t(i)]) && m_columns[size_t(i)].field.compare(key, Qt::CaseInsensitive) == 0)
                    c = i;
            if (c < 0)
                throw fb::Error(QStringLiteral("The key column %1 of %2 is not in the dataset").arg(key, table), 0);
            const QVariant& old = (*r.original)[size_t(c)];
            if (old.isNull()) {
                where << quoted(m_columns[size_t(c)].field) + QStringLiteral(" IS NULL");
            } else {
                where << quoted(m_columns[size_t(c)].field) + QStringLiteral(" = ?");
                params << old;
            }
        }
        sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
              QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    } else {
        QStringList cols;
        QStringList marks;
        for (int c = 0; c < m_dataColumns; ++c) {
            const Column& col = m_columns[size_t(c)];
            if (!belongs(col) || r.values[size_t(c)].isNull())
                continue;
            cols << quoted(col.field);
            marks << QStringLiteral("?");
            params << r.values[size_t(c)];
        }
        if (cols.isEmpty())
            throw fb::Error(QStringLiteral("The new row of %1 has no values").arg(table), 0);
        sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) +
              QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    fb::Statement st(*m_conn, sql);
    st.execute(params);
    if (r.status == RowStatus::Modified && st.rowsAffected() == 0)
        throw fb::Error(QStringLiteral("Record not found or changed by another user"), 0);
    r.original.reset();
    r.status = RowStatus::Clean;
}

int Dataset::apply(const QString& tableArg, const QStringList& keyColumns, int maxErrors)
{
    requireOpen();
    m_errors.clear();
    if (m_state != State::Browse)
        post();
    const QString table = tableArg.isEmpty() ? m_table : tableArg;
    if (table.isEmpty())
        throw StationError(QStringLiteral("No table to write the changes to"));
    if (pendingCount() == 0)
        return 0;
    QStringList keys = keyColumns.isEmpty() ? m_keys : keyColumns;
    if (keys.isEmpty())
        keys = primaryKey(table);
    int errors = 0;
    for (int row = 0; row < rowCount(); ++row) {
        if (m_rows[size_t(row)].status == RowStatus::Clean)
            continue;
        try {
            if (keys.isEmpty() && m_rows[size_t(row)].status == RowStatus::Modified)
                throw fb::Error(QStringLiteral("The table %1 has no key to find the row by").arg(table), 0);
            applyRow(row, table, keys);
        } catch (const fb::Error& e) {
            m_errors.push_back({row, e.message(), e.sqlCode(), fb::IsTransient(e) && !fb::IsLockTimeout(e),
                                fb::IsLockTimeout(e)});
            ++errors;
            if (maxErrors >= 0 && errors > maxErrors)
                break;
        }
    }
    return errors;
}

void Dataset::setDisplayFormat(const QString& column, const QString& format)
{
    m_formats.insert(column.toUpper(), format);
    const int c = columnIndex(column);
    if (c >= 0)
        m_columns[size_t(c)].displayFormat = format;
}

void Dataset::setStoredValue(int row, int column, const QVariant& value)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        throw StationError(QStringLiteral("No cell %1, %2").arg(row).arg(column));
    Row& r = m_rows[size_t(row)];
    r.values[size_t(column)] = value;
    if (r.original)
        (*r.original)[size_t(column)] = value;
    if (row == m_current && (m_state == State::Edit || m_state == State::Insert))
        m_editBuffer[size_t(column)] = value;
    emit rowChanged(row);
}
