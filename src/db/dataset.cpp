/*
 * Holds a query's rows in compact form: each row is a run of 32-bit units inside large zeroed
 * blocks, with null bits at its end, while per-column pools intern text and keep values of any
 * other type. Reading copies raw integers, reals, timestamps and text bytes straight into cells;
 * other values, and later edits, go through setCell, which switches a column to whole-QVariant
 * storage when a value does not fit its kind. On top sit a cursor with browse, edit and insert
 * states, an edit buffer, and rows marked modified or inserted that keep their original values.
 * apply() writes those rows back as UPDATE or INSERT statements. Blob columns can be left as
 * placeholders and loaded by key on first access, and signals tell views of resets, inserts,
 * removals and changed rows.
 */
#include "db/dataset.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <sys/mman.h>

namespace {

// The placeholder of a blob cell that is read on demand. Equal to itself, so that an unchanged
// cell never counts as a change.
struct DeferredBlob {
    bool operator==(const DeferredBlob&) const { return true; }
};

}  // namespace

// Registered so a QVariant can hold the placeholder and encode and isDeferred can compare its
// metaType.
Q_DECLARE_METATYPE(DeferredBlob)

static QString quoted(const QString& identifier);

// ---- compact rows ----------------------------------------------------------------------------

namespace {

// Int, Bool, Date and Time take one 32-bit unit; Int64, Real and DateTime take two. Text stores an
// index into the column's strings, and Any an index into the column's values.
enum class CellKind : quint8 { Int, Int64, Bool, Real, DateTime, Date, Time, Text, Any };

// Any type without a packed form, such as byte arrays or unsigned numbers, falls back to Any.
CellKind kindOf(QMetaType::Type type)
{
    switch (type) {
    case QMetaType::Int: return CellKind::Int;
    case QMetaType::LongLong: return CellKind::Int64;
    case QMetaType::Bool: return CellKind::Bool;
    case QMetaType::Double: return CellKind::Real;
    case QMetaType::QDateTime: return CellKind::DateTime;
    case QMetaType::QDate: return CellKind::Date;
    case QMetaType::QTime: return CellKind::Time;
    case QMetaType::QString: return CellKind::Text;
    default: return CellKind::Any;
    }
}

// The inverse of kindOf for the eight packed kinds; encode uses it to require a value of exactly
// that type.
int typeOf(CellKind kind)
{
    switch (kind) {
    case CellKind::Int: return QMetaType::Int;
    case CellKind::Int64: return QMetaType::LongLong;
    case CellKind::Bool: return QMetaType::Bool;
    case CellKind::Real: return QMetaType::Double;
    case CellKind::DateTime: return QMetaType::QDateTime;
    case CellKind::Date: return QMetaType::QDate;
    case CellKind::Time: return QMetaType::QTime;
    case CellKind::Text: return QMetaType::QString;
    case CellKind::Any: break;
    }
    return QMetaType::UnknownType;
}

// Text cells: 0 stands for a blob not read yet, 1 for a null string held by a value that is not
// null; the pool's other strings follow.
constexpr quint64 DeferredText = 0;
constexpr quint64 NullString = 1;

}  // namespace

// Words for the cells of many rows, zeroed. A large block is mapped with its pages made at once (one
// call instead of a fault per page as the rows fill it) and goes back to the system when freed.
class CellBlock {
public:
    // 256 KiB, or 32768 words. Smaller blocks come from new[] with value-initialisation, so they
    // start zeroed as anonymous mappings do.
    static constexpr size_t MappedFrom = 256 * 1024;   // bytes
    quint64* data = nullptr;
    size_t words = 0;
    bool mapped = false;

    explicit CellBlock(size_t count)
        : words(count)
    {
        const size_t bytes = count * sizeof(quint64);
        if (bytes >= MappedFrom) {
            // MAP_POPULATE asks the kernel to fault every page in now; if the mapping fails, the
            // block falls back to the heap.
            void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (at != MAP_FAILED) {
                data = static_cast<quint64*>(at);
                mapped = true;
                return;
            }
        }
        data = new quint64[count]();
    }
    // Leaves the source with a null pointer, so its destructor frees nothing whatever its `mapped`
    // flag says.
    CellBlock(CellBlock&& other) noexcept
        : data(std::exchange(other.data, nullptr)), words(std::exchange(other.words, 0)), mapped(other.mapped)
    {
    }
    CellBlock(const CellBlock&) = delete;
    CellBlock& operator=(const CellBlock&) = delete;
    // Frees this block's own memory before taking the other's; a self-move leaves it untouched.
    CellBlock& operator=(CellBlock&& other) noexcept
    {
        if (this != &other) {
            release();
            data = std::exchange(other.data, nullptr);
            words = std::exchange(other.words, 0);
            mapped = other.mapped;
        }
        return *this;
    }
    ~CellBlock() { release(); }

private:
    // Frees with the matching call: munmap for a mapping and delete[] otherwise, which is harmless
    // on null.
    void release()
    {
        if (mapped && data)
            munmap(data, words * sizeof(quint64));
        else
            delete[] data;
        data = nullptr;
    }
};

// Looks stored text up by its bytes without copying them.
struct BytesHash {
    using is_transparent = void;
    // Together with is_transparent and std::equal_to<>, this lets find() take a string_view
    // without building a std::string for the lookup.
    size_t operator()(std::string_view v) const noexcept { return std::hash<std::string_view> {}(v); }
};

// Per-dataset storage behind the rows: column kinds and pools, the row layout and the cell blocks.
// resetPools replaces it whole and swapRows swaps it whole, so cells and the pools they index
// always travel together.
struct Dataset::Pools {
    struct Column {
        CellKind kind = CellKind::Any;
        // Slots 0 and 1 are kept for DeferredText and NullString, so pooled strings start at index
        // 2.
        std::vector<QString> strings {QString(), QString()};
        QHash<QString, quint32> index;   // made when first needed after a reading
        // While rows are read: the stored bytes of each string of the pool.
        using Bytes = std::unordered_map<std::string, quint32, BytesHash, std::equal_to<>>;
        Bytes bytes;
        // Points into `bytes`, so it must be reset whenever that map is replaced.
        Bytes::const_iterator last = bytes.end();   // the text of the row before
        // The values of an Any column; its cells hold indices into this list.
        std::vector<QVariant> values;   // CellKind::Any
    };
    std::vector<Column> columns;
    // The layout of a row in 32-bit units: where each column's cell starts, whether it takes
    // two units, where the null bits start, and the row's size (even: rows stay 8-byte aligned).
    std::vector<quint32> offset;
    std::vector<bool> wide;
    size_t nullAt = 0, units = 0;

    // Example, columns Int, Real, Text and DateTime: pass 0 puts Real at 0 and DateTime at 2, pass
    // 1 puts Int at 4 and Text at 5. nullAt is then 6, one null word makes 7, and units rounds
    // this up to 8, which is four 64-bit words per row.
    void layOut()
    {
        offset.assign(columns.size(), 0);
        wide.assign(columns.size(), false);
        size_t at = 0;
        // The wide cells first, so that each stays 8-byte aligned.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t c = 0; c < columns.size(); ++c) {
                const CellKind k = columns[c].kind;
                const bool w = k == CellKind::Int64 || k == CellKind::Real || k == CellKind::DateTime;
                if (w != (pass == 0))
                    continue;
                wide[c] = w;
                offset[c] = quint32(at);
                at += w ? 2 : 1;
            }
        nullAt = at;
        // Adding one and clearing bit 0 rounds the count up to even: 7 becomes 8, and 8 stays 8.
        units = (nullAt + (columns.size() + 31) / 32 + 1) & ~size_t(1);
    }
    // Column c uses bit c%32 of null word c/32; column 33, for instance, is bit 1 of the second
    // null word.
    bool isNull(const quint32* cells, size_t c) const { return (cells[nullAt + c / 32] >> (c % 32)) & 1u; }
    void setNull(quint32* cells, size_t c, bool on) const
    {
        const quint32 bit = quint32(1) << (c % 32);
        if (on)
            cells[nullAt + c / 32] |= bit;
        else
            cells[nullAt + c / 32] &= ~bit;
    }
    // A cell as 64 bits (a whole number of a 4-byte cell sign-extended).
    quint64 load(const quint32* cells, size_t c) const
    {
        // Wide cells are copied with memcpy; they sit at even unit offsets inside 8-byte-aligned
        // rows.
        if (wide[c]) {
            quint64 v;
            std::memcpy(&v, cells + offset[c], sizeof v);
            return v;
        }
        const quint32 v = cells[offset[c]];
        // Int cells are sign-extended, so -1 loads as all ones, the same bits encode produces for
        // it; other narrow kinds are zero-extended.
        return columns[c].kind == CellKind::Int ? quint64(qint64(qint32(v))) : quint64(v);
    }
    void store(quint32* cells, size_t c, quint64 v) const
    {
        // A narrow cell keeps only the low 32 bits; encode and the reading's fast paths store only
        // values that fit.
        if (wide[c])
            std::memcpy(cells + offset[c], &v, sizeof v);
        else
            cells[offset[c]] = quint32(v);
    }

    // The cells of the rows: blocks of many rows' words, given out in order.
    std::vector<CellBlock> blocks;
    // The words already handed out from the last block.
    size_t blockUsed = 0;
    // While a re-read fills the pools: the blocks of the rows it replaces, used again (last first).
    std::vector<CellBlock> spare;

    // Hands out `words` consecutive zeroed words from the last block and starts a new block when
    // they would not fit, so a row never spans two blocks.
    quint64* cellsFor(size_t words)
    {
        if (blocks.empty() || blockUsed + words > blocks.back().words) {
            // A spare block is reused only if it holds at least one row, and it is zeroed first
            // because it still holds the cells of old rows.
            if (!spare.empty() && spare.back().words >= words) {
                blocks.push_back(std::move(spare.back()));
                spare.pop_back();
                std::fill_n(blocks.back().data, blocks.back().words, quint64(0));
            } else {
                // Blocks grow with the reading (up to 4096 rows each), so that a small result
                // takes little and a large one few allocations.
                const size_t rows = std::clamp<size_t>(blocks.empty() ? 16 : blocks.back().words / words * 2, 16, 4096);
                blocks.emplace_back(std::max(rows * words, words));
            }
            blockUsed = 0;
        }
        quint64* at = blocks.back().data + blockUsed;
        blockUsed += words;
        return at;
    }

    // A text cell from the stored bytes of a value (decoded once per distinct text).
    quint64 textCell(int column, const char* data, int size, const fb::TextCodec& codec)
    {
        // Returns the pool index that the text cell stores; the bytes are still in the
        // connection's encoding.
        Column& c = columns[size_t(column)];
        const std::string_view key(data, size_t(size));
        // Neighbouring rows often repeat a text (the operator, the payment, the restaurant).
        if (c.last != c.bytes.end() && c.last->first == key)
            return c.last->second;
        // Each distinct byte sequence is decoded once: a new one takes the next pool index, and
        // its bytes are kept as the key.
        auto it = c.bytes.find(key);
        if (it == c.bytes.end()) {
            const quint32 at = quint32(c.strings.size());
            c.strings.push_back(codec.decode(data, size));
            it = c.bytes.emplace(std::string(key), at).first;
        }
        // Remembered so that the next row carrying the same text skips the hash lookup.
        c.last = it;
        return it->second;
    }
    // After reading: the byte keys go, the index by text is made when first needed.
    void endReading()
    {
        // Spare blocks not reused are freed here. Swapping with an empty map also releases the
        // map's buckets, which clear() would keep.
        spare.clear();
        for (Column& c : columns) {
            Column::Bytes().swap(c.bytes);
            // The old iterator pointed into the map that was just discarded.
            c.last = c.bytes.end();
        }
    }

    // Encodes a value that is not null into a cell; false when the column's kind cannot hold it.
    bool encode(int column, const QVariant& v, quint64& out)
    {
        Column& c = columns[size_t(column)];
        // For Any, the value is appended and the cell holds its index; any value fits.
        if (c.kind == CellKind::Any) {
            out = c.values.size();
            c.values.push_back(v);
            return true;
        }
        // A blob placeholder fits only a Text column, as cell 0; any other packed kind refuses it,
        // which moves the column to Any.
        if (v.metaType() == QMetaType::fromType<DeferredBlob>()) {
            out = DeferredText;
            return c.kind == CellKind::Text;
        }
        // The type must match exactly: an int offered to an Int64 column is refused and moves that
        // column to Any.
        if (v.typeId() != typeOf(c.kind))
            return false;
        switch (c.kind) {
        // The type is checked above: the value is read in place, without a conversion.
        case CellKind::Int: out = quint64(qint64(*static_cast<const int*>(v.constData()))); return true;
        case CellKind::Int64: out = quint64(*static_cast<const qint64*>(v.constData())); return true;
        case CellKind::Bool: out = *static_cast<const bool*>(v.constData()) ? 1 : 0; return true;
        case CellKind::Real: std::memcpy(&out, v.constData(), sizeof(double)); return true;
        case CellKind::DateTime: {
            const QDateTime& dt = *static_cast<const QDateTime*>(v.constData());
            // Only valid local date-times pack. Others are refused, so the column moves to Any and
            // keeps the whole QDateTime.
            if (!dt.isValid() || dt.timeSpec() != Qt::LocalTime)
                return false;
            const qint64 jd = dt.date().toJulianDay();
            if (jd < std::numeric_limits<qint32>::min() || jd > std::numeric_limits<qint32>::max())
                return false;
            // The high 32 bits hold the Julian day and the low 32 bits the milliseconds since
            // midnight, at most 86,399,999.
            out = (quint64(quint32(qint32(jd))) << 32) | quint32(dt.time().msecsSinceStartOfDay());
            return true;
        }
        case CellKind::Date: {
            const QDate d = v.toDate();
            // Julian days must fit an unsigned 32-bit cell; dates before day 0 are refused.
            if (!d.isValid() || d.toJulianDay() < 0 || d.toJulianDay() > std::numeric_limits<quint32>::max())
                return false;
            out = quint64(d.toJulianDay());
            return true;
        }
        case CellKind::Time: {
            const QTime t = v.toTime();
            if (!t.isValid())
                return false;
            out = quint64(t.msecsSinceStartOfDay());
            return true;
        }
        case CellKind::Text: {
            const QString text = v.toString();
            // Reached when the variant itself is not null but holds a null string; slot 1 keeps
            // that apart from an empty string, which is pooled like any other text.
            if (text.isNull()) {
                out = NullString;
                return true;
            }
            // The index is rebuilt whenever it lags behind the pool, for example after a reading
            // that filled only the byte map through textCell.
            if (c.index.size() + 2 != qsizetype(c.strings.size())) {
                c.index.clear();
                for (size_t i = 2; i < c.strings.size(); ++i)
                    c.index.insert(c.strings[i], quint32(i));
            }
            const auto it = c.index.constFind(text);
            if (it != c.index.constEnd()) {
                out = *it;
                return true;
            }
            // A text not seen before takes the next pool index and is added to the index at once.
            out = c.strings.size();
            c.strings.push_back(text);
            c.index.insert(text, quint32(out));
            return true;
        }
        case CellKind::Any: break;
        }
        return false;
    }

    QVariant decode(int column, quint64 cell) const
    {
        const Column& c = columns[size_t(column)];
        switch (c.kind) {
        case CellKind::Int: return QVariant(int(qint64(cell)));
        case CellKind::Int64: return QVariant(qint64(cell));
        case CellKind::Bool: return QVariant(cell != 0);
        case CellKind::Real: {
            double d;
            std::memcpy(&d, &cell, sizeof d);
            return QVariant(d);
        }
        case CellKind::DateTime:
            return QVariant(fb::LocalDateTime(QDate::fromJulianDay(qint32(quint32(cell >> 32))),
                                              QTime::fromMSecsSinceStartOfDay(int(quint32(cell)))));
        case CellKind::Date: return QVariant(QDate::fromJulianDay(qint64(cell)));
        case CellKind::Time: return QVariant(QTime::fromMSecsSinceStartOfDay(int(cell)));
        case CellKind::Text:
            // Cell 0 of a Text column gives the placeholder back, and value() turns that into a
            // blob load.
            return cell == DeferredText ? QVariant::fromValue(DeferredBlob{}) : QVariant(c.strings[size_t(cell)]);
        case CellKind::Any: return c.values[size_t(cell)];
        }
        return {};
    }
};

// The pools start with no columns; resetPools gives them kinds and a layout once the columns are
// known.
Dataset::Dataset(fb::Connection* connection, Kind kind, QObject* parent)
    : QObject(parent), m_conn(connection), m_kind(kind), m_pools(std::make_unique<Pools>())
{
}

// Builds new pools whose kinds follow m_columns' types and lays out the rows. Earlier cells,
// pooled strings and Any values go with the old pools, so the rows that used them must already be
// gone.
void Dataset::resetPools()
{
    // The kinds follow the columns' types; every pool starts empty.
    auto pools = std::make_unique<Pools>();
    pools->columns.resize(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c)
        pools->columns[c].kind = kindOf(m_columns[c].type);
    pools->layOut();
    m_pools = std::move(pools);
}

Dataset::Row Dataset::newRow() const
{
    const Pools& p = *m_pools;
    Row r;
    // Halved because cellsFor counts 64-bit words; units is always even.
    r.cells = reinterpret_cast<quint32*>(m_pools->cellsFor(p.units / 2));   // zeroed
    // A new row starts with every column null; storing a value clears that column's bit.
    for (size_t w = p.nullAt; w < p.units; ++w)
        r.cells[w] = ~quint32(0);
    return r;
}

QVariant Dataset::cell(const Row& r, int column) const
{
    const size_t c = size_t(column);
    if (m_pools->isNull(r.cells, c))
        return {};
    return m_pools->decode(column, m_pools->load(r.cells, c));
}

void Dataset::setCell(Row& r, int column, const QVariant& value) const
{
    const size_t c = size_t(column);
    // A null value sets the null bit and zeroes the cell, so no stale value stays behind it.
    if (value.isNull()) {
        m_pools->setNull(r.cells, c, true);
        m_pools->store(r.cells, c, 0);
        return;
    }
    quint64 out = 0;
    // Example: an Int column given a QString. Each row's cell is decoded into a QVariant, or a
    // null variant, and the cell is set to that value's index; the new value then goes in as the
    // next index. The row layout is not recomputed, and the column keeps its one or two units,
    // which is enough for an index.
    if (!m_pools->encode(column, value, out)) {
        // A value the column's kind cannot hold: the column keeps whole values from now on.
        Pools::Column& pc = m_pools->columns[size_t(column)];
        std::vector<QVariant> values;
        values.reserve(m_rows.size() + 1);
        for (Row& other : m_rows) {
            const bool isNull = m_pools->isNull(other.cells, c);
            values.push_back(isNull ? QVariant() : m_pools->decode(column, m_pools->load(other.cells, c)));
            m_pools->store(other.cells, c, values.size() - 1);
        }
        // Empties the column's string pool and index; the offsets set by layOut stay as they were.
        pc = Pools::Column();
        pc.kind = CellKind::Any;
        pc.values = std::move(values);
        // Cannot fail now, because an Any column accepts every value.
        m_pools->encode(column, value, out);
    }
    m_pools->store(r.cells, c, out);
    m_pools->setNull(r.cells, c, false);
}

// Decoded copies of every cell, calculated columns included; blob placeholders stay as
// placeholders.
std::vector<QVariant> Dataset::rowValues(const Row& r) const
{
    std::vector<QVariant> values;
    values.reserve(m_columns.size());
    for (int c = 0; c < columnCount(); ++c)
        values.push_back(cell(r, c));
    return values;
}

// Values beyond the column count are ignored; with fewer values, the remaining cells keep what
// they had.
void Dataset::setRowValues(Row& r, const std::vector<QVariant>& values) const
{
    for (int c = 0; c < columnCount() && c < int(values.size()); ++c)
        setCell(r, c, values[size_t(c)]);
}

Dataset::~Dataset() = default;

// Only recorded here; the column joins m_columns after the data columns at the next reading that
// builds columns.
void Dataset::addCalculatedColumn(const QString& name, QMetaType::Type type, int size)
{
    Column c;
    c.name = name;
    c.type = type;
    c.size = size;
    c.calculated = true;
    m_calcColumns.push_back(c);
}

// Writes straight into the stored cell, past the edit buffer and the row's change tracking.
void Dataset::setCalcValue(int row, const QString& column, const QVariant& value)
{
    const int c = columnIndex(column);
    if (c < 0 || row < 0 || row >= rowCount())
        throw StationError(QStringLiteral("No calculated column ") + column);
    setCell(m_rows[size_t(row)], c, value);
}

void Dataset::setCalcValue(int row, int column, const QVariant& value)
{
    if (column < 0 || column >= columnCount() || row < 0 || row >= rowCount())
        throw StationError(QStringLiteral("No calculated column %1").arg(column));
    setCell(m_rows[size_t(row)], column, value);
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

// Closes first, so the new text is always run, even when the dataset was already open.
void Dataset::open(const QString& sql, const QVariantList& params)
{
    close();
    m_sql = sql;
    m_params = params;
    open();
}

void Dataset::open()
{
    // An open dataset is left as it is; refresh or open(sql, params) reads again.
    if (isOpen())
        return;
    if (!m_conn)
        throw StationError(QStringLiteral("The dataset has no connection"));
    emit beforeOpen();
    emit aboutToReset();
    // On failure the dataset ends inactive with no rows or columns, views get their reset, and the
    // error goes on to the caller.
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

// Runs m_sql with m_params inside an fb::ReadScope, rebuilds the columns unless keepColumns is
// set, and fetches every row into fresh pools that reuse the old cell blocks. `released` becomes
// true once the old rows are gone, so a caller can tell a failure before that point from one after
// it.
void Dataset::readRows(bool keepColumns, bool* released)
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
            // Formats are looked up by the upper-case column name, as setDisplayFormat stores
            // them.
            c.displayFormat = m_formats.value(c.name.toUpper());
            m_columns.push_back(c);
        }
        // Data columns come first, then the calculated ones; m_dataColumns marks the split that
        // post and applyRow rely on.
        m_dataColumns = n;
        for (Column c : m_calcColumns) {
            c.displayFormat = m_formats.value(c.name.toUpper(), c.displayFormat);
            m_columns.push_back(c);
        }
    }
    // Blob columns of the dataset's own table read on demand, when the key columns are there.
    std::vector<bool> deferred(size_t(n), false);
    // Deferral needs a table and every key column in the result, because loadBlob finds the row by
    // those keys; otherwise blobs are read in full.
    if (m_blobsOnDemand && !m_table.isEmpty() && !m_keys.isEmpty()) {
        bool keys = true;
        for (const QString& k : m_keys)
            keys = keys && columnIndex(k) >= 0;
        for (int i = 0; keys && i < n; ++i)
            deferred[size_t(i)] = info[size_t(i)].blob && info[size_t(i)].relation.compare(m_table, Qt::CaseInsensitive) == 0;
    }
    const QVariant placeholder = QVariant::fromValue(DeferredBlob{});
    // The old rows are released before the new ones are read (the views were told of the reset),
    // so that a re-read does not hold both sets at once.
    if (released)
        *released = true;
    const size_t previous = m_rows.size();
    m_rows.clear();
    m_rows.shrink_to_fit();
    // The old blocks are kept out of the new pools and handed to cellsFor as spares. They are
    // reversed so that cellsFor, which takes from the back, uses them in their original order.
    std::vector<CellBlock> spare = std::move(m_pools->blocks);
    resetPools();
    // Their cells' storage serves the new rows (already in memory).
    std::reverse(spare.begin(), spare.end());
    m_pools->spare = std::move(spare);
    // A re-read usually finds about as many rows as the reading before.
    m_rows.reserve(previous);
    const fb::TextCodec& codec = m_conn->codec();
    Pools& pools = *m_pools;
    while (st.fetch()) {
        Row& r = m_rows.emplace_back(newRow());
        for (int i = 0; i < n; ++i) {
            if (st.isNull(i))
                continue;
            // Date-times and text go into their cells without a QVariant on the way.
            const CellKind kind = deferred[size_t(i)] ? CellKind::Any : m_pools->columns[size_t(i)].kind;
            qint64 jd = 0;
            int ms = 0;
            const char* data = nullptr;
            int size = 0;
            qint64 whole = 0;
            double real = 0;
            const size_t c = size_t(i);
            // Each fast path stores raw bits only when the statement supplies the value in that
            // form and, for Int and the Julian day, when the value fits 32 bits; anything else
            // falls through to the general branch.
            if (kind == CellKind::DateTime && st.timestampParts(i, jd, ms) && jd >= std::numeric_limits<qint32>::min()
                && jd <= std::numeric_limits<qint32>::max()) {
                pools.store(r.cells, c, (quint64(quint32(qint32(jd))) << 32) | quint32(ms));
            } else if (kind == CellKind::Int64 && st.rawInteger(i, whole)) {
                pools.store(r.cells, c, quint64(whole));
            } else if (kind == CellKind::Int && st.rawInteger(i, whole) && whole >= std::numeric_limits<int>::min()
                       && whole <= std::numeric_limits<int>::max()) {
                pools.store(r.cells, c, quint64(whole));
            } else if (kind == CellKind::Real && st.rawReal(i, real)) {
                quint64 bits;
                std::memcpy(&bits, &real, sizeof bits);
                pools.store(r.cells, c, bits);
            } else if (kind == CellKind::Text && st.rawText(i, data, size)) {
                pools.store(r.cells, c, pools.textCell(i, data, size, codec));
            } else {
                // General path: a QVariant, or the placeholder, goes through setCell, which may
                // move the column to Any and clears the null bit itself.
                setCell(r, i, deferred[size_t(i)] ? placeholder : st.value(i));
                continue;
            }
            // Reached only by the fast paths, which store the bits without touching the null bit.
            pools.setNull(r.cells, c, false);
        }
    }
    m_pools->endReading();
    m_rows.shrink_to_fit();
    // Calculated columns are filled once all rows are in, with one call per row.
    if (m_calc && !m_calcColumns.empty())
        for (int i = 0; i < rowCount(); ++i)
            m_calc(*this, i);
}

void Dataset::calcRow(int row)
{
    if (m_calc && !m_calcColumns.empty())
        m_calc(*this, row);
}

// Drops rows, columns, pools and any edit in progress; the SQL, parameters, formats and
// calculated-column definitions stay for the next open.
void Dataset::close()
{
    if (m_state == State::Inactive)
        return;
    emit aboutToReset();
    m_rows.clear();
    m_columns.clear();
    resetPools();
    m_editBuffer.clear();
    m_state = State::Inactive;
    m_current = -1;
    m_eof = true;
    emit reset();
}

// Re-reads with the same columns and keeps the current position, clamped to the new row count:
// current row 7 with 5 new rows gives row 4.
void Dataset::refresh()
{
    requireBrowse();
    if (hasPendingChanges())
        throw StationError(QStringLiteral("The dataset has changes that are not applied"));
    const int keep = m_current;
    emit aboutToReset();
    bool released = false;
    try {
        readRows(true, &released);
    } catch (...) {
        // A command that failed before any row was read (a lost connection, a refused
        // statement) leaves the old rows as they were.
        if (released) {
            m_rows.clear();
            m_current = -1;
            m_eof = true;
        }
        emit reset();
        // The old rows are intact, so the reset is followed by afterScroll, as on success.
        if (!released)
            emit afterScroll();
        throw;
    }
    m_current = m_rows.empty() ? -1 : std::clamp(keep, 0, rowCount() - 1);
    m_eof = m_rows.empty();
    emit reset();
    emit afterScroll();
}

// Copies what a reading needs, but not rows or connection, so a second dataset can be read
// elsewhere and its rows swapped in with swapRows.
void Dataset::copySetup(const Dataset& from)
{
    m_sql = from.m_sql;
    m_params = from.m_params;
    m_table = from.m_table;
    m_keys = from.m_keys;
    m_blobsOnDemand = from.m_blobsOnDemand;
    m_calcColumns = from.m_calcColumns;
    m_formats = from.m_formats;
}

// Takes the fresh dataset's columns, rows and pools by swap, so `fresh` ends up holding the old
// ones and can be released on another thread. A dataset that was closed is opened by this swap.
void Dataset::swapRows(Dataset& fresh)
{
    if (!fresh.isOpen())
        throw StationError(QStringLiteral("The rows to take are not read"));
    if (isOpen()) {
        requireBrowse();
        if (hasPendingChanges())
            throw StationError(QStringLiteral("The dataset has changes that are not applied"));
    }
    const bool opening = !isOpen();
    const int keep = m_current;
    if (opening)
        emit beforeOpen();
    emit aboutToReset();
    std::swap(m_columns, fresh.m_columns);
    std::swap(m_rows, fresh.m_rows);
    std::swap(m_pools, fresh.m_pools);
    std::swap(m_dataColumns, fresh.m_dataColumns);
    m_sql = fresh.m_sql;
    m_params = fresh.m_params;
    // This dataset's formats are laid over the swapped columns; a column it has no format for
    // keeps the one it came with.
    for (Column& c : m_columns)
        c.displayFormat = m_formats.value(c.name.toUpper(), c.displayFormat);
    m_state = State::Browse;
    // When opening, the cursor starts at row 0; otherwise the old position is kept, clamped as in
    // refresh.
    m_current = m_rows.empty() ? -1 : (opening ? 0 : std::clamp(keep, 0, rowCount() - 1));
    m_eof = m_rows.empty();
    emit reset();
    if (opening)
        emit afterOpen();
    emit afterScroll();
}

// Runs m_sql on the connection and keeps no rows; the count returned is whatever the connection's
// execute gives back.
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

// Case-insensitive linear search; the first match wins, and -1 means no such column.
int Dataset::columnIndex(const QString& name) const
{
    for (int i = 0; i < int(m_columns.size()); ++i)
        if (m_columns[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Out-of-range arguments give a null variant. The current row, while edited or inserted, is read
// from the edit buffer, and a blob placeholder triggers loadBlob.
QVariant Dataset::value(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    const QVariant v = (row == m_current && (m_state == State::Edit || m_state == State::Insert))
                           ? m_editBuffer[size_t(column)]
                           : cell(m_rows[size_t(row)], column);
    return isDeferred(v) ? loadBlob(row, column) : v;
}

bool Dataset::isDeferred(const QVariant& v) const
{
    return m_blobsOnDemand && v.metaType() == QMetaType::fromType<DeferredBlob>();
}

QVariant Dataset::loadBlob(int row, int column) const
{
    Row& r = m_rows[size_t(row)];
    // The keys come from the original values when the row was modified, so an edited key still
    // finds the stored row.
    const std::vector<QVariant> keyValues = r.original ? *r.original : rowValues(r);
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
        // The table name goes into the statement as set, while the column name is quoted.
        fb::Statement st(*m_conn, QStringLiteral("SELECT ") + quoted(c.field) + QStringLiteral(" FROM ") + m_table +
                                      QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
        st.execute(params);
        // When no row is found, v stays null, and that null replaces the placeholder.
        if (st.fetch())
            v = st.value(0);
        st.closeCursor();
    }
    // The loaded value replaces the placeholder in the cell, in the original values and in the
    // edit buffer, so a later access finds no placeholder to load.
    if (isDeferred(cell(r, column)))
        setCell(r, column, v);
    if (r.original && isDeferred((*r.original)[size_t(column)]))
        (*r.original)[size_t(column)] = v;
    if (row == m_current && (m_state == State::Edit || m_state == State::Insert) && isDeferred(m_editBuffer[size_t(column)]))
        m_editBuffer[size_t(column)] = v;
    return v;
}

double Dataset::number(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return 0;
    const bool editing = row == m_current && (m_state == State::Edit || m_state == State::Insert);
    if (!editing) {
        const Row& r = m_rows[size_t(row)];
        const size_t c = size_t(column);
        if (m_pools->isNull(r.cells, c))
            return 0;
        const quint64 cell = m_pools->load(r.cells, c);
        switch (m_pools->columns[c].kind) {
        case CellKind::Int: return double(int(qint64(cell)));
        case CellKind::Int64: return double(qint64(cell));
        case CellKind::Bool: return cell != 0 ? 1 : 0;
        case CellKind::Real: {
            double d;
            std::memcpy(&d, &cell, sizeof d);
            return d;
        }
        default: break;
        }
    }
    return value(row, column).toDouble();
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
    // Moving posts a pending edit first, even when the target is the current row.
    if (m_state != State::Browse)
        post();
    m_eof = false;
    // afterScroll is sent only when the position really changes.
    if (row != m_current) {
        m_current = row;
        emit afterScroll();
    }
    return true;
}

bool Dataset::next()
{
    requireOpen();
    // At the last row, next sets eof and keeps the position.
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
    // An open dataset with no rows gives a null variant rather than an error.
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

// Null equals only null. Numbers compare as 64-bit integers unless either side is floating point,
// then as doubles, so int 5 equals qint64 5, 5.0 equals 5, and true equals 1. If either side is a
// string, both compare as text, so 5 equals "5".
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
    // Whole numbers are compared in the cells themselves (the order list looks its orders up
    // this way after every refresh).
    const CellKind kind = m_pools->columns[size_t(c)].kind;
    const bool integral = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt;
    // Fast path: the wanted value is sign-extended to 64 bits, as load gives Int cells, so -1
    // matches an Int cell holding -1.
    if (!value.isNull() && integral && (kind == CellKind::Int || kind == CellKind::Int64)) {
        const quint64 wanted = quint64(value.toLongLong());
        const Pools& pools = *m_pools;
        for (int r = 0; r < rowCount(); ++r) {
            const Row& row = m_rows[size_t(r)];
            // A null cell holds 0, so the null bit is checked to keep null from matching 0.
            if (pools.load(row.cells, size_t(c)) == wanted && !pools.isNull(row.cells, size_t(c)))
                return r;
        }
        return -1;
    }
    // Compares stored cells, not an edit in progress, and does not load deferred blobs.
    for (int r = 0; r < rowCount(); ++r)
        if (sameValue(cell(m_rows[size_t(r)], c), value))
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

// Copies the current row into the edit buffer; a call while already editing or inserting does
// nothing.
void Dataset::edit()
{
    requireOpen();
    if (m_state != State::Browse)
        return;
    if (m_current < 0)
        throw StationError(QStringLiteral("There is no row to edit"));
    m_editBuffer = rowValues(m_rows[size_t(m_current)]);
    m_state = State::Edit;
}

// Posts any pending edit, adds an empty Inserted row at the end and makes it current with a blank
// buffer. m_assigned records which columns setField touches during the insert.
void Dataset::append()
{
    requireOpen();
    if (m_state != State::Browse)
        post();
    const int row = rowCount();
    emit rowsAboutToBeInserted(row, row);
    Row r = newRow();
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
    // Starts an edit of the current row from Browse; edit() throws when there is no current row.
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
    // A row becomes Modified only if a data column differs by sameValue; calculated columns are
    // ignored. Originals are kept from the first change only, so later edits still compare with
    // the values as read.
    if (m_state == State::Edit) {
        std::vector<QVariant> read = rowValues(r);
        bool changed = false;
        for (int c = 0; c < m_dataColumns; ++c)
            if (!sameValue(read[size_t(c)], m_editBuffer[size_t(c)]))
                changed = true;
        if (changed && r.status == RowStatus::Clean) {
            r.original = std::make_unique<std::vector<QVariant>>(std::move(read));
            r.status = RowStatus::Modified;
        }
    }
    // The buffer is written even when nothing changed, and an Inserted row stays Inserted.
    setRowValues(r, m_editBuffer);
    m_editBuffer.clear();
    m_state = State::Browse;
    // Calculated columns are recomputed once the row's new values are stored.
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
        // Example: cancelling an insert at row 5 of 6 leaves 5 rows, with row 4 current.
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
    // cancel() may have removed an inserted row, which lowers the row count.
    if (row >= rowCount())
        return;
    Row& r = m_rows[size_t(row)];
    if (r.status == RowStatus::Modified) {
        setRowValues(r, *r.original);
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
    // Goes backwards, so removing inserted rows does not shift the rows still to visit.
    for (int r = rowCount() - 1; r >= 0; --r)
        revertRow(r);
}

// Reads the table's primary-key columns from the system tables in index order; the table name is
// matched in upper case.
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

// Double-quotes an identifier and doubles any quote inside it: a"b becomes "a""b".
static QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

void Dataset::applyRow(int row, const QString& table, const QStringList& keys)
{
    Row& r = m_rows[size_t(row)];
    const std::vector<QVariant> values = rowValues(r);
    // A column is written only if it is not calculated, has a field name, and belongs to the given
    // table.
    const auto belongs = [&](const Column& c) {
        return !c.calculated && !c.field.isEmpty() && c.table.compare(table, Qt::CaseInsensitive) == 0;
    };
    QString sql;
    QVariantList params;
    if (r.status == RowStatus::Modified) {
        QStringList sets;
        for (int c = 0; c < m_dataColumns; ++c) {
            const Column& col = m_columns[size_t(c)];
            if (!belongs(col) || sameValue((*r.original)[size_t(c)], values[size_t(c)]))
                continue;
            sets << quoted(col.field) + QStringLiteral(" = ?");
            params << values[size_t(c)];
        }
        // Marking the row Clean here stops apply() from visiting it again.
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
            // A null key is matched with IS NULL, because an equality test against NULL matches no
            // row in SQL.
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
            // An insert leaves null values out, so the table's defaults apply to those columns.
            if (!belongs(col) || values[size_t(c)].isNull())
                continue;
            cols << quoted(col.field);
            marks << QStringLiteral("?");
            params << values[size_t(c)];
        }
        if (cols.isEmpty())
            throw fb::Error(QStringLiteral("The new row of %1 has no values").arg(table), 0);
        sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) +
              QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    fb::Statement st(*m_conn, sql);
    st.execute(params);
    // An UPDATE that matched no row by its original key raises an error, and the row stays
    // pending.
    if (r.status == RowStatus::Modified && st.rowsAffected() == 0)
        throw fb::Error(QStringLiteral("Record not found or changed by another user"), 0);
    r.original.reset();
    r.status = RowStatus::Clean;
}

// Posts a pending edit, then picks the table and the keys: the arguments first, then the dataset's
// own, then the primary key. It writes each pending row; a row that fails stays pending and gets
// an entry in m_errors. A negative maxErrors means no limit, and 0 stops after the first failure.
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
            // Inserts need no key, so only modified rows fail when the table has none.
            if (keys.isEmpty() && m_rows[size_t(row)].status == RowStatus::Modified)
                throw fb::Error(QStringLiteral("The table %1 has no key to find the row by").arg(table), 0);
            applyRow(row, table, keys);
        } catch (const fb::Error& e) {
            // Lock timeouts are flagged apart from the other errors that fb classes as transient.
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
    // Stored by upper-case name, so the format also applies to columns made by later readings.
    m_formats.insert(column.toUpper(), format);
    const int c = columnIndex(column);
    if (c >= 0)
        m_columns[size_t(c)].displayFormat = format;
}

// Sets a value as if it had been read: the cell, the original values and the edit buffer all
// change, while the row's pending status stays as it was.
void Dataset::setStoredValue(int row, int column, const QVariant& value)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        throw StationError(QStringLiteral("No cell %1, %2").arg(row).arg(column));
    Row& r = m_rows[size_t(row)];
    setCell(r, column, value);
    if (r.original)
        (*r.original)[size_t(column)] = value;
    if (row == m_current && (m_state == State::Edit || m_state == State::Insert))
        m_editBuffer[size_t(column)] = value;
    emit rowChanged(row);
}
