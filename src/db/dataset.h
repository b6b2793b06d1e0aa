#pragma once
// Dataset: the client-side rows the station reads and edits. open(sql, params) reads every row
// of a statement with its column metadata; locate, edit, append, post and cancel work on the
// rows in memory; apply(table, keyColumns) writes the changed columns of changed rows back with
// parameterised UPDATE / INSERT statements; refresh re-reads. Calculated columns are filled by
// a function after each row is read and after each post. DatasetModel (datasetmodel.h) shows it
// in a view.
//
// Reading (open, refresh) runs in a short read-only transaction that ends after the fetch, or in
// the connection's explicit transaction when one is active (fb::ReadScope); apply() and
// execSQL() write in the explicit transaction, which the caller ends.
//
// A Dataset of kind Query is the plain statement holder of the data module: its command text is
// run with execSQL() or opened like any dataset; the data module's retry runs it instead of
// applying changes.
//
// Threading: one thread (the thread of its connection). Signals are emitted synchronously.

#include "db/firebird.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class Kind { Query, Client };
    enum class State { Inactive, Browse, Edit, Insert };

    struct Column {
        QString name;        // the name the query gives the column
        QString table;       // the table it comes from (empty for expressions, calculated)
        QString field;       // its name in that table
        QMetaType::Type type = QMetaType::UnknownType;
        int size = 0;        // characters of a text column
        bool required = false;
        bool calculated = false;
        QString displayFormat;
    };

    // A row the server rejected while changes were applied.
    struct ApplyError {
        int row = -1;
        QString message;
        int sqlCode = 0;
        bool transient = false;   // a lock or update conflict: a later attempt may succeed
        bool lockTimeout = false; // a lock wait that ran out (not transient: it has waited)
    };

    explicit Dataset(fb::Connection* connection = nullptr, Kind kind = Kind::Client, QObject* parent = nullptr);
    ~Dataset() override;

    void setConnection(fb::Connection* connection) { m_conn = connection; }
    fb::Connection* connection() const { return m_conn; }
    Kind kind() const { return m_kind; }

    void setCommandText(const QString& sql) { m_sql = sql; }
    const QString& commandText() const { return m_sql; }
    void setParams(const QVariantList& params) { m_params = params; }
    const QVariantList& params() const { return m_params; }
    // The table that apply() without arguments writes to, and its key columns (empty: the
    // table's primary key).
    void setTableName(const QString& table) { m_table = table; }
    const QString& tableName() const { return m_table; }
    void setKeyColumns(const QStringList& keys) { m_keys = keys; }

    // Calculated columns: declared before open, filled by the function for every row read
    // and every row posted (use setCalcValue inside it).
    void addCalculatedColumn(const QString& name, QMetaType::Type type, int size = 0);
    void setCalcFields(std::function<void(Dataset&, int row)> calc) { m_calc = std::move(calc); }
    void setCalcValue(int row, const QString& column, const QVariant& value);
    // The same by column index (no lookup by name; no signal, as while rows are read).
    void setCalcValue(int row, int column, const QVariant& value);
    // Blobs on demand: the BLOB columns of the dataset's own table (setTableName) are not read
    // with the rows; a value is read by the row's key columns (setKeyColumns) the first time it
    // is asked for, and kept until the next re-read. Off by default.
    void setBlobsOnDemand(bool on) { m_blobsOnDemand = on; }
    // The display format of a column (kept across opens; see DatasetModel::formatValue).
    void setDisplayFormat(const QString& column, const QString& format);
    // Changes a value in the station's copy as if it had been read: not a pending change.
    void setStoredValue(int row, int column, const QVariant& value);

    // ---- reading ----
    void open();
    void open(const QString& sql, const QVariantList& params = {});
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    // Re-reads the command; refused (StationError) while changes are pending. The current row
    // stays at the same position (clamped to the new row count). When the command fails before
    // its first row (a lost connection, a refused statement) the old rows stay as they were.
    void refresh();
    // Reading on another thread: a fresh dataset made with copySetup() on this one's thread is
    // moved to a worker, given a connection of its own and opened there, moved back, and its
    // rows are swapped in with swapRows(). copySetup takes the command, parameters, table, key
    // columns, blob mode, calculated columns and display formats (not the calculation function,
    // which the worker sets itself).
    void copySetup(const Dataset& from);
    // Takes the columns and rows of `fresh` (open, same command) as a re-read or, when this one is
    // closed, an opening would: the current row stays at its position (clamped), the signals of
    // a re-read (or opening) are emitted. `fresh` is left holding this dataset's old rows, to be
    // released where it suits the caller. Refused (StationError) while changes are pending or
    // when `fresh` is not open.
    void swapRows(Dataset& fresh);
    // Runs the command text as a statement without rows; returns the rows it changed.
    qint64 execSQL();
    qint64 execSQL(const QString& sql, const QVariantList& params = {});

    // ---- columns and rows ----
    int columnCount() const { return int(m_columns.size()); }
    const Column& column(int index) const { return m_columns[size_t(index)]; }
    Column& column(int index) { return m_columns[size_t(index)]; }
    int columnIndex(const QString& name) const;   // case-insensitive; -1 when missing
    bool hasColumn(const QString& name) const { return columnIndex(name) >= 0; }
    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& column) const;
    // The value as a number (value().toDouble()), read from a number cell without a QVariant.
    double number(int row, int column) const;

    // ---- the current row ----
    int currentRow() const { return m_current; }
    bool setCurrentRow(int row);   // false when out of range
    bool first() { return setCurrentRow(0); }
    bool last() { return setCurrentRow(rowCount() - 1); }
    bool next();
    bool prior();
    bool eof() const { return m_eof; }   // set by next() past the last row or on an empty set
    QVariant field(const QString& column) const;   // value of the current row; throws when no such column
    QVariant field(int column) const;
    // Moves to the first row whose column equals the value (numbers compared as numbers, text
    // exactly); false (position unchanged) when there is none.
    bool locate(const QString& column, const QVariant& value);
    int find(const QString& column, const QVariant& value) const;   // row index or -1

    // ---- editing ----
    State state() const { return m_state; }
    void edit();
    void append();
    void setField(const QString& column, const QVariant& value);
    void setField(int column, const QVariant& value);
    void post();
    void cancel();
    // Pending changes: rows modified or appended and not yet applied.
    bool hasPendingChanges() const;
    int pendingCount() const;
    // Drops the pending change of a row (a modified row gets its read values back, an
    // appended row is removed).
    void revertRow(int row);
    void cancelUpdates();

    // Writes the pending changes: an UPDATE of the changed columns for each modified row
    // (found by the key columns' values as read), an INSERT of the assigned columns for each
    // appended row. Only columns of `table` are written. A rejected row (server error, or an
    // UPDATE that finds no row) stays pending and counts an error; applying stops when the
    // errors exceed maxErrors (negative: never). Returns the number of errors; lastErrors()
    // tells which rows and why.
    int apply(const QString& table = {}, const QStringList& keyColumns = {}, int maxErrors = 0);
    const std::vector<ApplyError>& lastErrors() const { return m_errors; }

signals:
    void beforeOpen();
    void afterOpen();
    void aboutToReset();
    void reset();
    void rowChanged(int row);
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted();
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved();
    void afterScroll();   // the current row changed

private:
    enum class RowStatus : quint8 { Clean, Modified, Inserted };
    // A row held compactly: one cell per column (whole numbers, dates and times in place; text
    // as an index into its column's pool of distinct strings; any other value as an index into
    // its column's list of values), 4 bytes wide, 8 for 64-bit numbers, doubles and date-times,
    // followed by one null bit per column. The cells of the rows live in large blocks kept with
    // the pools (one allocation for many rows).
    struct Row {
        quint32* cells = nullptr;
        std::unique_ptr<std::vector<QVariant>> original;   // values as read, once modified
        RowStatus status = RowStatus::Clean;
    };
    struct Pools;   // the per-column pools (dataset.cpp)

    Row newRow() const;   // every cell null
    QVariant cell(const Row& r, int column) const;
    void setCell(Row& r, int column, const QVariant& value) const;
    std::vector<QVariant> rowValues(const Row& r) const;
    void setRowValues(Row& r, const std::vector<QVariant>& values) const;
    void resetPools();
    // *released is set once the old rows are dropped (the new ones are being read).
    void readRows(bool keepColumns, bool* released = nullptr);
    // The value of a blob cell not read yet: read by the row's key, stored, returned.
    QVariant loadBlob(int row, int column) const;
    bool isDeferred(const QVariant& v) const;
    void calcRow(int row);
    void requireOpen() const;
    void requireBrowse() const;
    QStringList primaryKey(const QString& table);
    static bool sameValue(const QVariant& a, const QVariant& b);
    void applyRow(int row, const QString& table, const QStringList& keys);

    fb::Connection* m_conn = nullptr;
    Kind m_kind;
    QString m_sql;
    QVariantList m_params;
    QString m_table;
    QStringList m_keys;
    std::vector<Column> m_columns;
    std::vector<Column> m_calcColumns;   // declared calculated columns
    std::function<void(Dataset&, int)> m_calc;
    mutable std::vector<Row> m_rows;   // blob cells are filled in when first read
    std::unique_ptr<Pools> m_pools;   // one per column of m_columns
    bool m_blobsOnDemand = false;
    int m_dataColumns = 0;
    int m_current = -1;
    bool m_eof = true;
    State m_state = State::Inactive;
    mutable std::vector<QVariant> m_editBuffer;   // the row being edited or inserted
    std::vector<bool> m_assigned;         // columns given a value while inserting
    std::vector<ApplyError> m_errors;
    QHash<QString, QString> m_formats;   // upper-case column name -> display format
};
