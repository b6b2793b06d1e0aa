#pragma once
// A thin RAII wrapper over the Firebird client library's object API (firebird/Interface.h).
//
// - Connection: one attachment (user, password, lc_ctype = the configured character set,
//   SQL dialect 3) and its one transaction, read-committed record-version, waiting on row
//   locks or not (ConnectionParams::waitOnLocks). The same database string works embedded
//   (a file path: the engine runs in this process) and remote ("host:path", "host/port:path").
// - Statement: a prepared statement with input parameters (QVariant values, bound by their
//   position), its result set read row by row into QVariant values: NULL as a null QVariant,
//   SMALLINT/INTEGER as int, NUMERIC(18,0)/BIGINT as qint64, scaled numerics and DOUBLE
//   PRECISION as double, TIMESTAMP as a local QDateTime, DATE as QDate, TIME as QTime, text and
//   text blobs as QString converted from the connection's character set, binary blobs as
//   QByteArray.
// - Error: every failure, carrying the server's message and SQL code.
//
// Threading: a Connection and its Statements belong to one thread at a time; two threads use
// two connections (the client library is thread-safe across attachments).

#include "core/errors.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <memory>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace fb {

// A failing database operation: the server's message (all lines of its status vector), the
// SQL code (0 when the client itself failed before reaching the server) and the isc_* codes of
// the status vector.
class Error : public StationError {
public:
    Error(const QString& message, int sqlCode, qint64 gdsCode = 0, QList<qint64> codes = {})
        : StationError(message), m_sqlCode(sqlCode), m_gdsCode(gdsCode), m_codes(std::move(codes))
    {
        if (m_codes.isEmpty() && gdsCode != 0)
            m_codes << gdsCode;
    }
    int sqlCode() const { return m_sqlCode; }
    qint64 gdsCode() const { return m_gdsCode; }   // the first isc_* error code
    const QList<qint64>& codes() const { return m_codes; }   // every isc_* code, in order

private:
    int m_sqlCode;
    qint64 m_gdsCode;
    QList<qint64> m_codes;
};

// True for the failures a later attempt can cure: a lock conflict, a deadlock, an update
// conflict with a concurrent transaction, a lock time-out. Anything else (a constraint, an
// unknown column, a conversion, a lost connection, an error of the station itself) is not.
bool IsTransient(const StationError& error);
// True for a lock wait that ended after the transaction's lock time-out
// (ConnectionParams::lockTimeoutSec).
bool IsLockTimeout(const StationError& error);
// True when the connection itself is gone: the server was shut down or restarted, the network
// was cut, the attachment was ended by the server (the attachment cannot be used again and must
// be opened anew). "The database is not connected" of a closed Connection is not one of these.
bool IsConnectionLost(const StationError& error);

struct ConnectionParams {
    QString database;                     // file path, "host:path" or "host/port:path"
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString charset = QStringLiteral("WIN1251");   // lc_ctype; empty means NONE
    QString role;
    QString codePage = QStringLiteral("windows-1251");   // how text of charset NONE is read
    bool waitOnLocks = true;              // main connection: wait; comparison thread: nowait
    int lockTimeoutSec = 0;               // with waitOnLocks: seconds a lock wait lasts (0: for ever)
};

// Text conversion between QString and the bytes of one Firebird character set.
class TextCodec {
public:
    explicit TextCodec(const QString& charset = {}, const QString& codePage = QStringLiteral("windows-1251"));
    QString decode(const char* data, qsizetype size) const;
    // Throws Error for text the character set cannot hold (never writes "?" in its place).
    QByteArray encode(const QString& text) const;
    const QString& charset() const { return m_charset; }   // upper case, "NONE" when empty

private:
    enum class Kind { Utf8, Latin1, Codec, Table, Octets };
    Kind m_kind = Kind::Codec;
    QString m_charset;
    QByteArray m_codecName;
    // Single-byte character sets decode through a table of the 256 characters.
    std::shared_ptr<const std::array<char16_t, 256>> m_table;
    std::shared_ptr<const QHash<char16_t, char>> m_reverse;   // character -> byte
};

class Connection;

// A read outside an explicit transaction runs in a short read-only read-committed transaction
// that ends with this scope (so that no transaction stays open between commands and holds back
// the garbage collection of the shared database). Inside the connection's explicit transaction
// it does nothing: the read stays in that transaction and sees its own changes. Scopes nest.
class ReadScope {
public:
    explicit ReadScope(Connection& connection);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    Connection& m_conn;
    bool m_owner = false;
};

// Column metadata of a result set.
struct ColumnInfo {
    QString name;        // alias (the name the query gives the column)
    QString field;       // the table column, when it is one
    QString relation;    // the table, when the column is one of its columns
    unsigned sqlType = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0; // bytes in the message
    unsigned charSet = 0;
    bool nullable = true;
    bool blob = false;   // a BLOB column (its value is read from the blob when asked for)
    QMetaType::Type type = QMetaType::UnknownType;   // the QVariant type of the values
    int displaySize = 0; // characters for text columns
};

class Statement {
public:
    // The statement runs in the connection's transaction, which starts when none is active.
    explicit Statement(Connection& connection);
    Statement(Connection& connection, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void prepare(const QString& sql);
    bool isPrepared() const;
    const QString& sql() const { return m_sql; }
    int parameterCount() const;

    // Runs the statement with the given parameters. A statement with a result set opens its
    // cursor (read it with fetch()); one without runs to its end.
    void execute(const QVariantList& params = {});
    // Reads the next row; false at the end (the cursor is then closed).
    bool fetch();
    void closeCursor();
    bool hasCursor() const { return m_cursor != nullptr; }
    // Rows changed by the last INSERT/UPDATE/DELETE.
    qint64 rowsAffected();

    int columnCount() const { return int(m_columns.size()); }
    const std::vector<ColumnInfo>& columns() const { return m_columns; }
    int columnIndex(const QString& name) const;   // case-insensitive; -1 when missing
    // Values of the current row.
    bool isNull(int column) const;
    QVariant value(int column) const;
    // The same without building a QVariant, for readers that keep values their own way:
    // a TIMESTAMP as its Julian day and milliseconds of the day; CHAR / VARCHAR text (not OCTETS)
    // as the stored bytes in the connection's character set (decode with codec()). False when
    // the column is of another kind or NULL.
    bool timestampParts(int column, qint64& julianDay, int& msecs) const;
    bool rawText(int column, const char*& data, int& size) const;
    // A SMALLINT / INTEGER / BIGINT without a scale as a whole number; a scaled numeric, FLOAT or
    // DOUBLE PRECISION as a double (the values value() gives). False for other kinds or NULL.
    bool rawInteger(int column, qint64& value) const;
    bool rawReal(int column, double& value) const;

private:
    void release();
    void describeOutput();
    std::pair<Firebird::IMessageMetadata*, std::vector<unsigned char>> buildInput(const QVariantList& params);
    QString readBlob(const unsigned char* id, bool text, QByteArray* binary) const;

    Connection& m_conn;
    QString m_sql;
    Firebird::IStatement* m_stmt = nullptr;
    Firebird::IResultSet* m_cursor = nullptr;
    Firebird::IMessageMetadata* m_inMeta = nullptr;
    Firebird::IMessageMetadata* m_outMeta = nullptr;
    std::vector<ColumnInfo> m_columns;
    std::vector<unsigned> m_offsets;
    std::vector<unsigned> m_nullOffsets;
    std::vector<unsigned char> m_outBuffer;
    bool m_hasCursor = false;
    bool m_singletonRow = false;   // EXECUTE PROCEDURE with outputs: one row, no cursor
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Attaches; throws Error. An open connection is closed first.
    void open(const ConnectionParams& params);
    // Creates a new database (dialect 3, default character set = params.charset) and leaves
    // this connection attached to it. A local file that exists is refused; the server refuses
    // an existing file by itself.
    void create(const ConnectionParams& params, int pageSize = 8192);
    // Rolls back an active transaction and detaches.
    void close();
    bool isOpen() const { return m_att != nullptr; }
    const ConnectionParams& params() const { return m_params; }
    const TextCodec& codec() const { return m_codec; }

    // The connection's one explicit transaction (read-write; the statements that write run in
    // it and the caller ends it).
    bool inTransaction() const { return m_tra != nullptr; }
    void startTransaction();
    // Starts a read-only read-committed transaction when none is active: for reads whose
    // commit must cost nothing (the server starts it pre-committed, so ending it writes no page).
    void startReadOnlyTransaction();
    void commit();      // throws Error; the transaction stays active when the commit fails
    void rollback();    // throws Error
    // The transaction a statement runs in: the explicit one; else the read transaction of an
    // open ReadScope; else a new explicit transaction.
    Firebird::ITransaction* transaction();
    // A read transaction of a ReadScope is active.
    bool inReadTransaction() const { return m_readTra != nullptr; }
    Firebird::IAttachment* attachment() const;
    // Asks the server to end the statement running on this attachment with an error (the
    // attachment's cancel operation). Meant for another thread than the one running the
    // statement; the caller makes sure the connection is not being opened or closed meanwhile.
    // False when there is no attachment or the server refused.
    bool cancelOperation() noexcept;

    // Conveniences on a new statement: rows affected / the first column of the first row
    // (null when there is no row; read in a ReadScope).
    qint64 execute(const QString& sql, const QVariantList& params = {});
    QVariant selectValue(const QString& sql, const QVariantList& params = {});

    // Drops the attached database (its file is removed) and detaches.
    void drop();

private:
    friend class ReadScope;
    void attach(const ConnectionParams& params, bool create, int pageSize);
    // The explicit transaction with the given access (isc_tpb_write or isc_tpb_read).
    void beginTransaction(unsigned char access);
    void endReadTransaction();

    ConnectionParams m_params;
    TextCodec m_codec;
    Firebird::IAttachment* m_att = nullptr;
    Firebird::ITransaction* m_tra = nullptr;
    Firebird::ITransaction* m_readTra = nullptr;
};

// The local date-time of a wall-clock date and time, as result sets give them (quicker than
// QDateTime(date, time) when many values share one offset from UTC).
QDateTime LocalDateTime(const QDate& date, const QTime& time);

// A statement written with named parameters (":OID", ":FParam"), as several of the station's
// statements are: the text with each name outside quotes and comments replaced by "?", and the
// names in the order they occur (a name used twice appears twice).
struct NamedSql {
    QString sql;
    QStringList names;
};
NamedSql ParseNamedParameters(const QString& sql);
// The positional values for those names (compared without case); a name without a value
// throws Error.
QVariantList BindNamed(const QStringList& names, const QVariantMap& values);

// Splits a script of statements ended by ";" (or by the terminator that "SET TERM x ;"
// chooses) into statements, skipping comments and keeping quoted text whole.
QStringList SplitScript(const QString& script);

// The SYSDBA password kept by the installed server (ISC_PASSWORD of its password file), or
// empty text when the file cannot be read.
QString ReadServerPasswordFile(const QString& path = QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));

}  // namespace fb
