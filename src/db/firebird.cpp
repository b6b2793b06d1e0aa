/*
 * Bridges Qt values and a Firebird server through the OO API: Connection attaches or creates a
 * database and keeps at most one write transaction plus an optional read-only one, Statement
 * prepares SQL in that transaction, packs parameters into an input message and unpacks each
 * fetched row from one output buffer, and TextCodec converts text between QString and the
 * connection's character set in both directions. A Status object passed by address to every API
 * call turns a failure into fb::Error, whose server codes the IsTransient, IsLockTimeout and
 * IsConnectionLost helpers inspect. Statements reach the attachment, transaction and codec only
 * through their Connection, so a Statement must not outlive it. Free helpers also rewrite :name
 * parameters into ?, bind them from a map, split scripts on a terminator that SET TERM can change,
 * and read a password from a key file.
 */
#include "db/firebird.h"

#include "core/messages.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

using namespace Firebird;

namespace fb {
namespace {

IMaster* master()
{
    // Created on first use and then shared; a function-local static is initialized once even if
    // several threads call at the same time.
    static IMaster* m = fb_get_master_interface();
    return m;
}

IUtil* util()
{
    // Asked for once from the master interface and kept for the rest of the process, like the
    // master itself.
    static IUtil* u = master()->getUtilInterface();
    return u;
}

// A status object that turns a failure into fb::Error.
class Status {
public:
    // The wrapper wraps the status object that the master hands out; the destructor disposes of
    // that object, so a Status must not be copied.
    Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}
    ~Status() { m_status->dispose(); }
    // Taking the address gives the wrapper, so "&st" can be handed straight to any API call that
    // takes a CheckStatusWrapper pointer.
    CheckStatusWrapper* operator&() { return &m_wrapper; }
    // Clears a previous error so that a reused Status (the thread_local ones in fetch and
    // readBlob) starts each call clean.
    void reset() { m_wrapper.init(); }
    void check()
    {
        if (!(m_wrapper.getState() & IStatus::STATE_ERRORS))
            return;
        // The formatted text goes into a fixed buffer that formatStatus is told the size of.
        char buffer[2048];
        util()->formatStatus(buffer, sizeof buffer, &m_wrapper);
        const ISC_STATUS* errors = m_wrapper.getErrors();
        const int sqlCode = int(isc_sqlcode(errors));
        // The primary server error code is the value after a leading isc_arg_gds entry, or 0 when
        // the vector does not start with one.
        const qint64 gds = (errors && errors[0] == isc_arg_gds) ? qint64(errors[1]) : 0;
        QList<qint64> codes;
        // Walks the status vector as kind/value pairs up to isc_arg_end, collecting every gds code
        // so callers can test any code in the chain and not just the first.
        for (const ISC_STATUS* p = errors; p && *p != isc_arg_end;) {
            const ISC_STATUS kind = *p++;
            if (kind == isc_arg_gds)
                codes << qint64(*p);
            p += (kind == isc_arg_cstring) ? 2 : 1;   // a counted string takes two cells
        }
        // Reset before throwing so the same object can be used again after the exception is
        // caught.
        m_wrapper.init();
        throw Error(QString::fromUtf8(buffer).trimmed(), sqlCode, gds, codes);
    }

private:
    IStatus* m_status;
    CheckStatusWrapper m_wrapper;
};

constexpr qint64 MjdOffset = 2400001;   // Julian day of 17.11.1858, day 0 of ISC_DATE

// ISC_DATE counts days from a fixed base; adding MjdOffset turns it into a Julian day for QDate,
// for example ISC_DATE 0 gives Julian day 2400001, and encodeDate undoes this exactly.
QDate decodeDate(ISC_DATE d) { return QDate::fromJulianDay(qint64(d) + MjdOffset); }
ISC_DATE encodeDate(const QDate& d) { return ISC_DATE(d.toJulianDay() - MjdOffset); }
// ISC_TIME counts tenths of a millisecond, so dividing by 10 gives milliseconds: 360000000 becomes
// 36000000 ms, which is 10:00:00.
QTime decodeTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(int(t / 10)); }

}  // namespace

// The local date-time of a wall-clock date and time. Made from the instant that the last
// offset from UTC gives (one localtime call) and kept when its wall clock matches; otherwise
// (first call, a change of offset, a time in a daylight-saving gap) built the usual way.
QDateTime LocalDateTime(const QDate& date, const QTime& time)
{
    constexpr qint64 UnixEpochJulianDay = 2440588;
    // Per thread, so threads never race on it; the minimum value means no offset has been seen
    // yet, which forces the slow path on the first call.
    thread_local qint64 lastOffsetMs = std::numeric_limits<qint64>::min();
    if (lastOffsetMs != std::numeric_limits<qint64>::min()) {
        // Treats the wall-clock date and time as if they were UTC milliseconds; subtracting the
        // last known offset gives the instant to try, e.g. an offset of 3600000 ms moves a 12:00
        // wall time to 11:00 UTC.
        const qint64 wall = (date.toJulianDay() - UnixEpochJulianDay) * 86400000LL + time.msecsSinceStartOfDay();
        QDateTime quick = QDateTime::fromMSecsSinceEpoch(wall - lastOffsetMs, Qt::LocalTime);
        // Accepted only when converting back gives the very same date and time, so a changed
        // offset or a time that does not exist locally falls through to the full construction.
        if (quick.date() == date && quick.time() == time)
            return quick;
    }
    QDateTime value(date, time);
    if (value.isValid())
        lastOffsetMs = qint64(value.offsetFromUtc()) * 1000;
    return value;
}

namespace {

// The inverse of decodeTime: milliseconds times 10 give the server's tenth-of-a-millisecond units,
// so a sub-millisecond part cannot survive a round trip.
ISC_TIME encodeTime(const QTime& t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }

// Chooses the QVariant type that value() returns for a column; the sqlType must already have the
// nullable low bit cleared.
QMetaType::Type variantType(unsigned sqlType, int subType, int scale, unsigned charSet)
{
    switch (sqlType) {
    case SQL_TEXT:
    case SQL_VARYING:
        return charSet == 1 ? QMetaType::QByteArray : QMetaType::QString;   // 1 = OCTETS
    case SQL_SHORT:
    case SQL_LONG:
        // A negative scale marks a fixed-point NUMERIC or DECIMAL, which value() returns as a
        // double; a zero or positive scale stays integral.
        return scale < 0 ? QMetaType::Double : QMetaType::Int;
    case SQL_INT64:
        return scale < 0 ? QMetaType::Double : QMetaType::LongLong;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QMetaType::Double;
    case SQL_TIMESTAMP:
        return QMetaType::QDateTime;
    case SQL_TYPE_DATE:
        return QMetaType::QDate;
    case SQL_TYPE_TIME:
        return QMetaType::QTime;
    case SQL_BOOLEAN:
        return QMetaType::Bool;
    case SQL_BLOB:
        // Blob subtype 1 is read as text through the codec; every other subtype is returned as raw
        // bytes.
        return subType == 1 ? QMetaType::QString : QMetaType::QByteArray;
    default:
        return QMetaType::QByteArray;
    }
}

// Powers of ten built by repeated multiplication; n is always a negated negative scale, so it is
// at least 1 when used, and n <= 0 gives 1.
double pow10(int n)
{
    double r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

}  // namespace

bool IsTransient(const StationError& error)
{
    // Only fb::Error carries server codes; any other StationError counts as not transient.
    const auto* e = dynamic_cast<const Error*>(&error);
    if (!e)
        return false;
    // Every code in the chain is checked, so a lock conflict reported under a more general update
    // error is still found.
    for (const qint64 code : e->codes())
        if (code == isc_lock_conflict || code == isc_deadlock || code == isc_update_conflict ||
            code == isc_lock_timeout)
            return true;
    return false;
}

bool IsLockTimeout(const StationError& error)
{
    const auto* e = dynamic_cast<const Error*>(&error);
    return e && e->codes().contains(qint64(isc_lock_timeout));
}

bool IsConnectionLost(const StationError& error)
{
    // Non-Firebird errors are never treated as a lost connection.
    const auto* e = dynamic_cast<const Error*>(&error);
    if (!e)
        return false;
    for (const qint64 code : e->codes())
        if (code == isc_network_error || code == isc_net_read_err || code == isc_net_write_err ||
            code == isc_conn_lost || code == isc_lost_db_connection || code == isc_shutdown ||
            code == isc_att_shutdown || code == isc_net_connect_err)
            return true;
    return false;
}

// ---- TextCodec ---------------------------------------------------------------------------------

TextCodec::TextCodec(const QString& charset, const QString& codePage)
{
    // Charset names are matched trimmed and upper-case; an empty name means NONE, whose bytes are
    // decoded with the given code page.
    m_charset = charset.trimmed().toUpper();
    if (m_charset.isEmpty())
        m_charset = QStringLiteral("NONE");
    const QString cs = m_charset;
    if (cs == QLatin1String("UTF8") || cs == QLatin1String("UNICODE_FSS")) {
        m_kind = Kind::Utf8;
    } else if (cs == QLatin1String("OCTETS")) {
        m_kind = Kind::Octets;
    } else if (cs == QLatin1String("ISO8859_1") || cs == QLatin1String("LATIN1")) {
        m_kind = Kind::Latin1;
    } else {
        // Maps Firebird charset names to codec names, for example WIN1251 to windows-1251,
        // ISO8859_2 to ISO-8859-2 and DOS866 to IBM866; any other name is tried as it stands.
        QString name;
        if (cs == QLatin1String("NONE") || cs == QLatin1String("ASCII"))
            name = codePage;
        else if (cs.startsWith(QLatin1String("WIN")))
            name = QStringLiteral("windows-") + cs.mid(3);
        else if (cs.startsWith(QLatin1String("ISO8859_")))
            name = QStringLiteral("ISO-8859-") + cs.mid(8);
        else if (cs.startsWith(QLatin1String("DOS")))
            name = QStringLiteral("IBM") + cs.mid(3);
        else if (cs == QLatin1String("KOI8R"))
            name = QStringLiteral("KOI8-R");
        else if (cs == QLatin1String("KOI8U"))
            name = QStringLiteral("KOI8-U");
        else
            name = cs;
        m_codecName = name.toLatin1();
        // When the platform has no codec for the name, UTF-8 spelled in the code page is still
        // honoured and anything else falls back to Latin-1.
        if (QStringDecoder(m_codecName.constData()).isValid()) {
            m_kind = Kind::Codec;
            // A character set whose every byte is one character decodes by table.
            auto table = std::make_shared<std::array<char16_t, 256>>();
            bool singleByte = true;
            // Decodes each of the 256 bytes on its own with a fresh decoder so that no state
            // carries over; the first byte that does not give exactly one character ends the probe
            // and keeps the slower Codec path.
            for (int b = 0; b < 256 && singleByte; ++b) {
                QStringDecoder d(m_codecName.constData());
                const char byte = char(b);
                const QString ch = d.decode(QByteArrayView(&byte, 1));
                singleByte = ch.size() == 1;
                if (singleByte)
                    (*table)[size_t(b)] = ch[0].unicode();
            }
            if (singleByte) {
                auto reverse = std::make_shared<QHash<char16_t, char>>();
                // Bytes that decode to the replacement character are left out, so encoding never
                // maps such a character back to a byte.
                for (int b = 255; b >= 0; --b)   // the lowest byte wins for a character met twice
                    if ((*table)[size_t(b)] != 0xFFFD)
                        reverse->insert((*table)[size_t(b)], char(b));
                // Both tables are shared pointers, so copies of a TextCodec share them instead of
                // rebuilding 256 entries.
                m_reverse = std::move(reverse);
                m_table = std::move(table);
                m_kind = Kind::Table;
            }
        } else if (name.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0) {
            m_kind = Kind::Utf8;
        } else {
            m_kind = Kind::Latin1;
        }
    }
}

// Table mode turns each byte into exactly one UTF-16 unit, so the output length equals the input
// length.
QString TextCodec::decode(const char* data, qsizetype size) const
{
    switch (m_kind) {
    case Kind::Utf8:
        return QString::fromUtf8(data, size);
    case Kind::Latin1:
    case Kind::Octets:
        return QString::fromLatin1(data, size);
    case Kind::Table: {
        QString out(size, Qt::Uninitialized);
        char16_t* dst = reinterpret_cast<char16_t*>(out.data());
        const auto& table = *m_table;
        for (qsizetype i = 0; i < size; ++i)
            dst[i] = table[static_cast<unsigned char>(data[i])];
        return out;
    }
    case Kind::Codec:
        break;
    }
    // Kind::Codec only: a fresh decoder for each call keeps the method const and free of state
    // between calls.
    QStringDecoder decoder(m_codecName.constData());
    return decoder.decode(QByteArrayView(data, size));
}

QByteArray TextCodec::encode(const QString& text) const
{
    // Text the character set cannot hold is refused, never stored as "?".
    const auto refuse = [&](const QString& ch) {
        throw Error(QString::fromUtf8(msg::TextNotInCharset).arg(ch, m_charset, text.left(60)), 0);
    };
    switch (m_kind) {
    case Kind::Utf8:
        return text.toUtf8();
    case Kind::Latin1:
    case Kind::Octets:
        // Latin-1 and OCTETS hold only code points up to 0xFF; the first larger one is refused
        // before toLatin1 could replace it.
        for (const QChar c : text)
            if (c.unicode() > 0xFF)
                refuse(QString(c));
        return text.toLatin1();
    case Kind::Table: {
        // The reverse of the decoding table.
        QByteArray out(text.size(), Qt::Uninitialized);
        const auto& table = *m_table;
        const auto& reverse = *m_reverse;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            // ASCII that the table maps to itself skips the hash lookup, which covers most
            // characters in typical text.
            if (u < 0x80 && table[u] == u) {
                out[i] = char(u);
                continue;
            }
            const auto it = reverse.constFind(u);
            if (it == reverse.constEnd())
                refuse(QString(text[i]));
            // Writes into out by index, so the result has exactly as many bytes as the text has
            // UTF-16 units.
            out[i] = it.value();
        }
        return out;
    }
    case Kind::Codec:
        break;
    }
    QStringEncoder encoder(m_codecName.constData());
    const QByteArray out = encoder.encode(text);
    QStringDecoder decoder(m_codecName.constData());
    // A text that does not survive encoding and decoding back unchanged is refused; the message
    // then carries no single character, since the codec path does not say which one failed.
    if (encoder.hasError() || QString(decoder.decode(out)) != text)
        refuse(QString());
    return out;
}

// ---- Connection --------------------------------------------------------------------------------

// Every TIMESTAMP read becomes a local QDateTime, whose construction asks the C library for the
// local time zone. With TZ unset, glibc looks at /etc/localtime again on every such call (a
// file-system walk per value); naming the same file in TZ lets it keep what it read. Done once,
// when the first connection is made (before the comparison thread starts).
static void keepLocalTimeZoneLoaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
            qputenv("TZ", ":/etc/localtime");
    });
}

// Read committed, record version, waiting on locks (for at most lockTimeoutSec when set) or not.
static std::vector<unsigned char> transactionParameters(const ConnectionParams& params, unsigned char access)
{
    // Record version under read committed lets readers see the last committed version instead of
    // waiting on writers.
    std::vector<unsigned char> tpb = {isc_tpb_version3, access, isc_tpb_read_committed, isc_tpb_rec_version,
                                      static_cast<unsigned char>(params.waitOnLocks ? isc_tpb_wait : isc_tpb_nowait)};
    if (params.waitOnLocks && params.lockTimeoutSec > 0) {
        // The timeout is capped at 32767 seconds; with lockTimeoutSec 10 the tail is
        // isc_tpb_lock_timeout, 4, 10, 0, 0, 0.
        const quint32 seconds = quint32(std::min(params.lockTimeoutSec, 32767));
        tpb.push_back(isc_tpb_lock_timeout);
        tpb.push_back(4);   // the value's length, then the value, least significant byte first
        for (int shift = 0; shift < 32; shift += 8)
            tpb.push_back(static_cast<unsigned char>((seconds >> shift) & 0xFF));
    }
    return tpb;
}

Connection::Connection()
{
    keepLocalTimeZoneLoaded();
}

Connection::~Connection()
{
    // A destructor must not throw, so close failures are swallowed here.
    try {
        close();
    } catch (...) {
    }
}

void Connection::attach(const ConnectionParams& params, bool create, int pageSize)
{
    // Reattaching first closes any previous attachment and its transactions.
    close();
    Status st;
    IXpbBuilder* dpb = util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    st.check();
    const QByteArray user = params.user.toUtf8();
    const QByteArray password = params.password.toUtf8();
    // An empty charset is sent as NONE; the codec handles the empty name the same way.
    const QByteArray charset = (params.charset.isEmpty() ? QStringLiteral("NONE") : params.charset).toUtf8();
    dpb->insertString(&st, isc_dpb_user_name, user.constData());
    if (!params.password.isEmpty())
        dpb->insertString(&st, isc_dpb_password, password.constData());
    if (!params.role.isEmpty())
        dpb->insertString(&st, isc_dpb_sql_role_name, params.role.toUtf8().constData());
    dpb->insertString(&st, isc_dpb_lc_ctype, charset.constData());
    // Dialect 3 is what prepare passes as well; both must agree.
    dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    if (create) {
        dpb->insertString(&st, isc_dpb_set_db_charset, charset.constData());
        dpb->insertInt(&st, isc_dpb_page_size, pageSize);
    }
    // Declares that the file name that follows is UTF-8, matching the toUtf8 conversion of
    // params.database.
    dpb->insertTag(&st, isc_dpb_utf8_filename);
    // One check after all inserts: an error from any insert stays in the wrapper until checked.
    st.check();

    const QByteArray path = params.database.toUtf8();
    IProvider* provider = master()->getDispatcher();
    IAttachment* att = create
        ? provider->createDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st))
        : provider->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    // The builder and provider are freed before the status is checked, so they are not leaked when
    // attach or create fails.
    dpb->dispose();
    provider->release();
    st.check();
    // State changes only after success, so a failed attach leaves the Connection closed.
    m_att = att;
    m_params = params;
    m_codec = TextCodec(params.charset, params.codePage);
}

void Connection::open(const ConnectionParams& params)
{
    attach(params, false, 0);
}

void Connection::create(const ConnectionParams& params, int pageSize)
{
    // A plain path is a local file: refuse to overwrite it. ("C:\..." style paths never reach
    // here on this platform; a host name always comes before the first ':'.)
    const bool remote = params.database.contains(QLatin1Char(':'));
    // Only a local path is tested; for a remote one the server decides what happens when the file
    // exists.
    if (!remote && QFileInfo::exists(params.database))
        throw Error(QStringLiteral("The database file already exists: ") + params.database, 0);
    attach(params, true, pageSize);
}

void Connection::close()
{
    // The read-only transaction ends first, then the write transaction is rolled back, then the
    // attachment is detached.
    endReadTransaction();
    if (m_tra) {
        Status st;
        m_tra->rollback(&st);
        // A successful rollback ends the handle itself; only on failure is release called so the
        // client object is still freed.
        if (m_tra && (st.operator&()->getState() & IStatus::STATE_ERRORS))
            m_tra->release();
        m_tra = nullptr;
    }
    if (m_att) {
        Status st;
        m_att->detach(&st);
        // Same rule as for the transaction: release only when detach failed.
        if (st.operator&()->getState() & IStatus::STATE_ERRORS)
            m_att->release();
        m_att = nullptr;
    }
}

IAttachment* Connection::attachment() const
{
    if (!m_att)
        throw Error(QStringLiteral("The database is not connected"), 0);
    return m_att;
}

bool Connection::cancelOperation() noexcept
{
    // Reads the pointer once into a local, and never throws, so it can be called while a statement
    // on this connection is running.
    IAttachment* att = m_att;
    if (!att)
        return false;
    try {
        Status st;
        // fb_cancel_raise makes the running request fail with a cancel error on the thread that
        // runs it.
        att->cancelOperation(&st, fb_cancel_raise);
        return !(st.operator&()->getState() & IStatus::STATE_ERRORS);
    } catch (...) {
        return false;
    }
}

void Connection::startTransaction()
{
    beginTransaction(isc_tpb_write);
}

void Connection::startReadOnlyTransaction()
{
    beginTransaction(isc_tpb_read);
}

void Connection::beginTransaction(unsigned char access)
{
    // A no-op while a write transaction exists, so repeated starts join the same transaction until
    // commit or rollback.
    if (m_tra)
        return;
    IAttachment* att = attachment();
    const std::vector<unsigned char> tpb = transactionParameters(m_params, access);
    Status st;
    ITransaction* tra = att->startTransaction(&st, unsigned(tpb.size()), tpb.data());
    st.check();
    m_tra = tra;
}

ITransaction* Connection::transaction()
{
    // Outside a write transaction, an open ReadScope's read-only transaction is used; otherwise a
    // write transaction is started implicitly and stays until commit or rollback.
    if (!m_tra && m_readTra)
        return m_readTra;
    startTransaction();
    return m_tra;
}

void Connection::endReadTransaction()
{
    if (!m_readTra)
        return;
    Status st;
    m_readTra->commit(&st);   // read only: nothing to keep, so a failure is simply dropped
    // On a failed commit a rollback is tried, and the handle is released only if that fails too.
    if (st.operator&()->getState() & IStatus::STATE_ERRORS) {
        Status st2;
        m_readTra->rollback(&st2);
        if (st2.operator&()->getState() & IStatus::STATE_ERRORS)
            m_readTra->release();
    }
    // Cleared in every case, so the connection never keeps a read transaction that may be dead.
    m_readTra = nullptr;
}

void Connection::drop()
{
    endReadTransaction();
    if (m_tra) {
        Status st;
        // Any failure of this rollback is ignored so the drop is still attempted.
        m_tra->rollback(&st);
        m_tra = nullptr;
    }
    IAttachment* att = attachment();
    Status st;
    att->dropDatabase(&st);
    st.check();
    // Cleared only after a successful drop; a failed drop leaves the attachment usable.
    m_att = nullptr;
}

// ---- ReadScope ---------------------------------------------------------------------------------

ReadScope::ReadScope(Connection& connection) : m_conn(connection)
{
    // Does nothing when any transaction is already open, so nested scopes and scopes inside a
    // write transaction reuse it.
    if (m_conn.m_tra || m_conn.m_readTra)
        return;
    IAttachment* att = m_conn.attachment();
    const std::vector<unsigned char> tpb = transactionParameters(m_conn.m_params, isc_tpb_read);
    Status st;
    ITransaction* tra = att->startTransaction(&st, unsigned(tpb.size()), tpb.data());
    st.check();
    m_conn.m_readTra = tra;
    // Only the scope that started the read transaction ends it.
    m_owner = true;
}

ReadScope::~ReadScope()
{
    if (m_owner)
        m_conn.endReadTransaction();
}

void Connection::commit()
{
    if (!m_tra)
        return;
    Status st;
    m_tra->commit(&st);
    // Checked before clearing m_tra, so after a failed commit the caller can still roll back.
    st.check();   // a failed commit leaves the transaction active
    m_tra = nullptr;
}

void Connection::rollback()
{
    if (!m_tra)
        return;
    Status st;
    m_tra->rollback(&st);
    st.check();
    m_tra = nullptr;
}

qint64 Connection::execute(const QString& sql, const QVariantList& params)
{
    Statement s(*this, sql);
    s.execute(params);
    // A statement with a cursor has its cursor closed unread and reports 0 rows.
    if (s.hasCursor()) {
        s.closeCursor();
        return 0;
    }
    return s.rowsAffected();
}

QVariant Connection::selectValue(const QString& sql, const QVariantList& params)
{
    // Without a write transaction the query runs in a read-only transaction that ends when this
    // method returns.
    ReadScope scope(*this);
    Statement s(*this, sql);
    s.execute(params);
    QVariant v;
    // Only the first row's first column is used; an empty result gives a null QVariant.
    if (s.fetch())
        v = s.value(0);
    s.closeCursor();
    return v;
}

// ---- Statement ---------------------------------------------------------------------------------

Statement::Statement(Connection& connection) : m_conn(connection) {}

Statement::Statement(Connection& connection, const QString& sql) : m_conn(connection)
{
    prepare(sql);
}

Statement::~Statement()
{
    release();
}

void Statement::release()
{
    // Frees in order: cursor, then both metadata objects, then the statement; each handle is
    // released directly only when its close or free fails.
    if (m_cursor) {
        Status st;
        m_cursor->close(&st);
        if (st.operator&()->getState() & IStatus::STATE_ERRORS)
            m_cursor->release();
        m_cursor = nullptr;
    }
    if (m_inMeta) {
        m_inMeta->release();
        m_inMeta = nullptr;
    }
    if (m_outMeta) {
        m_outMeta->release();
        m_outMeta = nullptr;
    }
    if (m_stmt) {
        Status st;
        m_stmt->free(&st);
        if (st.operator&()->getState() & IStatus::STATE_ERRORS)
            m_stmt->release();
        m_stmt = nullptr;
    }
    m_columns.clear();
}

bool Statement::isPrepared() const
{
    return m_stmt != nullptr;
}

int Statement::parameterCount() const
{
    // Zero before prepare or after release.
    if (!m_inMeta)
        return 0;
    Status st;
    return int(m_inMeta->getCount(&st));
}

void Statement::prepare(const QString& sql)
{
    // Re-preparing first frees everything from the previous statement.
    release();
    m_sql = sql;
    IAttachment* att = m_conn.attachment();
    // May start a write transaction when no transaction is open; wrap the work in a ReadScope to
    // avoid that.
    ITransaction* tra = m_conn.transaction();
    // SQL text goes through the connection's codec, so literals the charset cannot hold fail here
    // with a TextNotInCharset error.
    const QByteArray text = m_conn.codec().encode(sql);
    Status st;
    IStatement* stmt = att->prepare(&st, tra, 0, text.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    m_stmt = stmt;
    // The cursor flag decides whether execute opens a cursor or runs the statement once.
    m_hasCursor = (m_stmt->getFlags(&st) & IStatement::FLAG_HAS_CURSOR) != 0;
    st.check();
    m_inMeta = m_stmt->getInputMetadata(&st);
    st.check();
    m_outMeta = m_stmt->getOutputMetadata(&st);
    st.check();
    describeOutput();
}

void Statement::describeOutput()
{
    Status st;
    const unsigned count = m_outMeta->getCount(&st);
    m_columns.clear();
    m_offsets.resize(count);
    m_nullOffsets.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        ColumnInfo c;
        c.name = QString::fromUtf8(m_outMeta->getAlias(&st, i));
        c.field = QString::fromUtf8(m_outMeta->getField(&st, i));
        c.relation = QString::fromUtf8(m_outMeta->getRelation(&st, i));
        // The low bit of the type flags a nullable column and is cleared so the type can be
        // compared with the SQL_ constants.
        c.sqlType = m_outMeta->getType(&st, i) & ~1u;
        c.subType = m_outMeta->getSubType(&st, i);
        c.scale = m_outMeta->getScale(&st, i);
        c.length = m_outMeta->getLength(&st, i);
        c.charSet = m_outMeta->getCharSet(&st, i);
        c.nullable = m_outMeta->isNullable(&st, i);
        c.blob = c.sqlType == SQL_BLOB;
        c.type = variantType(c.sqlType, c.subType, c.scale, c.charSet);
        if (c.sqlType == SQL_TEXT || c.sqlType == SQL_VARYING) {
            // Character length from byte length, e.g. a VARCHAR(10) in UTF8 has length 40 and a
            // displaySize of 10.
            const int bpc = (c.charSet == 4) ? 4 : (c.charSet == 3 ? 3 : 1);   // UTF8, UNICODE_FSS
            c.displaySize = int(c.length) / bpc;
        }
        // Offsets are cached per column so that value() and the raw readers need no metadata calls
        // while rows are read.
        m_offsets[i] = m_outMeta->getOffset(&st, i);
        m_nullOffsets[i] = m_outMeta->getNullOffset(&st, i);
        st.check();
        m_columns.push_back(std::move(c));
    }
    // One zeroed buffer holds every fetched row in turn; each fetch overwrites it.
    m_outBuffer.assign(m_outMeta->getMessageLength(&st), 0);
    st.check();
}

int Statement::columnIndex(const QString& name) const
{
    // A linear, case-insensitive search over aliases; the first match wins and -1 means not found.
    for (int i = 0; i < int(m_columns.size()); ++i)
        if (m_columns[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::pair<IMessageMetadata*, std::vector<unsigned char>> Statement::buildInput(const QVariantList& params)
{
    Status st;
    const unsigned count = m_inMeta ? m_inMeta->getCount(&st) : 0;
    // The number of values must equal the number of ? markers, even when it is zero.
    if (unsigned(params.size()) != count)
        throw Error(QStringLiteral("The statement expects %1 parameters, %2 given").arg(count).arg(params.size()), 0);
    if (count == 0)
        return {nullptr, {}};

    // The message keeps the declared type of a NULL or blob parameter; any other value is sent
    // in its own type and the server converts it.
    IMetadataBuilder* builder = m_inMeta->getBuilder(&st);
    st.check();
    std::vector<QByteArray> texts(count);
    for (unsigned i = 0; i < count; ++i) {
        const QVariant& v = params[int(i)];
        const unsigned declared = m_inMeta->getType(&st, i) & ~1u;
        // NULL and blob parameters keep their declared type; all other values get a type of their
        // own below.
        if (v.isNull() || declared == SQL_BLOB)
            continue;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::Bool:
            // Adding 1 sets the nullable bit; every integer kind and bool travels as a scale-0
            // BIGINT.
            builder->setType(&st, i, SQL_INT64 + 1);
            builder->setScale(&st, i, 0);
            builder->setLength(&st, i, 8);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            builder->setType(&st, i, SQL_DOUBLE + 1);
            builder->setScale(&st, i, 0);
            builder->setLength(&st, i, 8);
            break;
        case QMetaType::QDateTime:
            builder->setType(&st, i, SQL_TIMESTAMP + 1);
            builder->setLength(&st, i, 8);
            break;
        case QMetaType::QDate:
            builder->setType(&st, i, SQL_TYPE_DATE + 1);
            builder->setLength(&st, i, 4);
            break;
        case QMetaType::QTime:
            builder->setType(&st, i, SQL_TYPE_TIME + 1);
            builder->setLength(&st, i, 4);
            break;
        case QMetaType::QByteArray: {
            texts[i] = v.toByteArray();
            builder->setType(&st, i, SQL_VARYING + 1);
            builder->setCharSet(&st, i, 1);   // OCTETS
            // Raw bytes go as OCTETS VARCHAR; the length is at least 1 so that an empty value
            // still has a valid declared length.
            builder->setLength(&st, i, unsigned(std::max<qsizetype>(1, texts[i].size())));
            break;
        }
        default: {
            texts[i] = m_conn.codec().encode(v.toString());
            const bool declaredText = declared == SQL_TEXT || declared == SQL_VARYING;
            // Text bound to a text parameter keeps the parameter's charset, anything else goes as
            // charset 0; an OCTETS target is also sent as 0 so the server converts the bytes.
            const unsigned cs = declaredText ? m_inMeta->getCharSet(&st, i) : 0;
            builder->setType(&st, i, SQL_VARYING + 1);
            builder->setCharSet(&st, i, cs == 1 ? 0 : cs);
            builder->setLength(&st, i, unsigned(std::max<qsizetype>(1, texts[i].size())));
            break;
        }
        }
        st.check();
    }
    IMessageMetadata* meta = builder->getMetadata(&st);
    builder->release();
    st.check();
    // The second pass fills a zeroed buffer laid out by the rebuilt metadata.
    std::vector<unsigned char> buffer(meta->getMessageLength(&st), 0);
    for (unsigned i = 0; i < count; ++i) {
        const QVariant& v = params[int(i)];
        unsigned char* data = buffer.data() + meta->getOffset(&st, i);
        auto* null = reinterpret_cast<short*>(buffer.data() + meta->getNullOffset(&st, i));
        const unsigned type = meta->getType(&st, i) & ~1u;
        st.check();
        *null = v.isNull() ? -1 : 0;
        if (v.isNull())
            continue;
        switch (type) {
        case SQL_INT64: {
            // Bool becomes 1 or 0; other integer kinds go through toLongLong.
            const qint64 x = v.typeId() == QMetaType::Bool ? (v.toBool() ? 1 : 0) : v.toLongLong();
            std::memcpy(data, &x, 8);
            break;
        }
        case SQL_DOUBLE: {
            const double x = v.toDouble();
            std::memcpy(data, &x, 8);
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime t = v.toDateTime();
            ISC_TIMESTAMP ts{encodeDate(t.date()), encodeTime(t.time())};
            std::memcpy(data, &ts, sizeof ts);
            break;
        }
        case SQL_TYPE_DATE: {
            const ISC_DATE d = encodeDate(v.toDate());
            std::memcpy(data, &d, 4);
            break;
        }
        case SQL_TYPE_TIME: {
            const ISC_TIME t = encodeTime(v.toTime());
            std::memcpy(data, &t, 4);
            break;
        }
        case SQL_VARYING: {
            const QByteArray& b = texts[i];
            // A VARCHAR value is a 16-bit length followed by the bytes.
            const unsigned short n = static_cast<unsigned short>(b.size());
            std::memcpy(data, &n, 2);
            std::memcpy(data + 2, b.constData(), size_t(b.size()));
            break;
        }
        case SQL_BLOB: {
            const bool text = meta->getSubType(&st, i) == 1;
            // A text blob is encoded with the codec; a binary blob takes the bytes as given, or
            // the UTF-8 of a non-byte value.
            const QByteArray bytes = text ? m_conn.codec().encode(v.toString())
                                          : (v.typeId() == QMetaType::QByteArray ? v.toByteArray()
                                                                                   : v.toString().toUtf8());
            ISC_QUAD id{};
            // The blob is created in the statement's transaction and its id goes into the message
            // in place of the value.
            IBlob* blob = m_conn.attachment()->createBlob(&st, m_conn.transaction(), &id, 0, nullptr);
            st.check();
            // Written in segments of at most 32768 bytes; an empty value writes no segment and
            // still yields a valid blob id.
            for (qsizetype pos = 0; pos < bytes.size(); pos += 32768) {
                const unsigned n = unsigned(std::min<qsizetype>(32768, bytes.size() - pos));
                blob->putSegment(&st, n, bytes.constData() + pos);
                // On a failed write the blob is cancelled with a separate status, then the
                // original error is thrown.
                if (st.operator&()->getState() & IStatus::STATE_ERRORS) {
                    Status st2;
                    blob->cancel(&st2);
                    st.check();
                }
            }
            blob->close(&st);
            st.check();
            std::memcpy(data, &id, sizeof id);
            break;
        }
        default:
            // The rebuilt metadata is freed before the throw because the caller never receives it.
            meta->release();
            throw Error(QStringLiteral("A parameter of an unsupported type"), 0);
        }
    }
    return {meta, std::move(buffer)};
}

void Statement::execute(const QVariantList& params)
{
    if (!m_stmt)
        throw Error(QStringLiteral("The statement is not prepared"), 0);
    // Any cursor left from an earlier run is closed before the statement runs again.
    closeCursor();
    auto [inMeta, inBuffer] = buildInput(params);
    // Releases the rebuilt input metadata on every exit, including a throw from openCursor or
    // execute.
    struct MetaGuard {
        IMessageMetadata* m;
        ~MetaGuard() { if (m) m->release(); }
    } guard{inMeta};
    ITransaction* tra = m_conn.transaction();
    Status st;
    // Cleared first, so a failed run never leaves an old row to fetch.
    m_singletonRow = false;
    if (m_hasCursor) {
        m_cursor = m_stmt->openCursor(&st, tra, inMeta, inMeta ? inBuffer.data() : nullptr, m_outMeta, 0);
        st.check();
    } else {
        // Without a cursor, output columns mean a single result row that execute writes straight
        // into m_outBuffer.
        const bool outputs = !m_columns.empty();
        m_stmt->execute(&st, tra, inMeta, inMeta ? inBuffer.data() : nullptr, outputs ? m_outMeta : nullptr,
                        outputs ? m_outBuffer.data() : nullptr);
        st.check();
        m_singletonRow = outputs;
    }
}

bool Statement::fetch()
{
    if (m_singletonRow) {   // EXECUTE PROCEDURE: its one row is already in the buffer
        m_singletonRow = false;
        return true;
    }
    if (!m_cursor)
        return false;
    thread_local Status st;   // one per thread: the fetch loop makes no allocation for it
    // The thread_local status may hold state from a previous call on this thread, so it is cleared
    // first.
    st.reset();
    const int r = m_cursor->fetchNext(&st, m_outBuffer.data());
    st.check();
    if (r == IStatus::RESULT_OK)
        return true;
    // At the end of the data the cursor is closed, so later calls return false without touching
    // the server.
    closeCursor();
    return false;
}

void Statement::closeCursor()
{
    if (!m_cursor)
        return;
    Status st;
    m_cursor->close(&st);
    if (st.operator&()->getState() & IStatus::STATE_ERRORS)
        m_cursor->release();
    m_cursor = nullptr;
}

qint64 Statement::rowsAffected()
{
    if (!m_stmt)
        return 0;
    Status st;
    // The count the server reports for the last execution of the statement.
    const ISC_UINT64 n = m_stmt->getAffectedRecords(&st);
    st.check();
    return qint64(n);
}

bool Statement::isNull(int column) const
{
    // The null indicator lives at the column's null offset in the row buffer; any non-zero value
    // means NULL.
    return *reinterpret_cast<const short*>(m_outBuffer.data() + m_nullOffsets[size_t(column)]) != 0;
}

QString Statement::readBlob(const unsigned char* idData, bool text, QByteArray* binary) const
{
    ISC_QUAD id;
    std::memcpy(&id, idData, sizeof id);
    thread_local Status st;
    st.reset();
    IBlob* blob = m_conn.attachment()->openBlob(&st, m_conn.transaction(), &id, 0, nullptr);
    st.check();
    QByteArray bytes;
    // Segments are read in pieces of up to 32768 bytes; RESULT_SEGMENT means the piece was only
    // part of a larger segment, and any other result ends the loop.
    char chunk[32768];
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
        // On a read error the blob is closed with a separate status before the original error is
        // thrown.
        if (st.operator&()->getState() & IStatus::STATE_ERRORS) {
            Status st2;
            blob->close(&st2);
            st.check();
        }
        if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
            bytes.append(chunk, got);
        else
            break;
    }
    blob->close(&st);
    st.check();
    // For binary blobs the bytes go to *binary and the string is empty, so binary must point to a
    // QByteArray when text is false.
    if (!text) {
        *binary = bytes;
        return {};
    }
    return m_conn.codec().decode(bytes.constData(), bytes.size());
}

QVariant Statement::value(int column) const
{
    // An out-of-range column throws; a NULL column yields an invalid QVariant.
    if (column < 0 || column >= int(m_columns.size()))
        throw Error(QStringLiteral("No column %1 in the result").arg(column), 0);
    if (isNull(column))
        return QVariant();
    const ColumnInfo& c = m_columns[size_t(column)];
    const unsigned char* data = m_outBuffer.data() + m_offsets[size_t(column)];
    switch (c.sqlType) {
    case SQL_TEXT:
        // CHAR is returned at its full declared byte length, padding included; OCTETS comes back
        // as raw bytes.
        if (c.charSet == 1)
            return QByteArray(reinterpret_cast<const char*>(data), c.length);
        return m_conn.codec().decode(reinterpret_cast<const char*>(data), c.length);
    case SQL_VARYING: {
        unsigned short n;
        std::memcpy(&n, data, 2);
        if (c.charSet == 1)
            return QByteArray(reinterpret_cast<const char*>(data + 2), n);
        return m_conn.codec().decode(reinterpret_cast<const char*>(data + 2), n);
    }
    case SQL_SHORT: {
        short x;
        std::memcpy(&x, data, 2);
        // A scaled number is divided by ten to the minus scale, e.g. 12345 with scale -2 gives
        // 123.45.
        return c.scale < 0 ? QVariant(x / pow10(-c.scale)) : QVariant(int(x));
    }
    case SQL_LONG: {
        qint32 x;
        std::memcpy(&x, data, 4);
        return c.scale < 0 ? QVariant(x / pow10(-c.scale)) : QVariant(int(x));
    }
    case SQL_INT64: {
        qint64 x;
        std::memcpy(&x, data, 8);
        return c.scale < 0 ? QVariant(double(x) / pow10(-c.scale)) : QVariant(x);
    }
    case SQL_FLOAT: {
        float x;
        std::memcpy(&x, data, 4);
        return QVariant(double(x));
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double x;
        std::memcpy(&x, data, 8);
        return QVariant(x);
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, data, sizeof ts);
        // Timestamps become local QDateTimes through LocalDateTime, which reuses the last UTC
        // offset when it fits.
        return LocalDateTime(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time));
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, data, 4);
        return decodeDate(d);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, data, 4);
        return decodeTime(t);
    }
    case SQL_BOOLEAN:
        return QVariant(*data != 0);
    case SQL_BLOB: {
        QByteArray binary;
        const QString text = readBlob(data, c.subType == 1, &binary);
        return c.subType == 1 ? QVariant(text) : QVariant(binary);
    }
    default:
        return QByteArray(reinterpret_cast<const char*>(data), c.length);
    }
}

bool Statement::timestampParts(int column, qint64& julianDay, int& msecs) const
{
    // The raw parts of a timestamp, without building a QDateTime; false for another type, NULL or
    // a bad index.
    if (column < 0 || column >= int(m_columns.size()) || m_columns[size_t(column)].sqlType != SQL_TIMESTAMP
        || isNull(column))
        return false;
    ISC_TIMESTAMP ts;
    std::memcpy(&ts, m_outBuffer.data() + m_offsets[size_t(column)], sizeof ts);
    // The day as a Julian day and the time in milliseconds, the same values decodeDate and
    // decodeTime would use.
    julianDay = qint64(ts.timestamp_date) + MjdOffset;
    msecs = int(ts.timestamp_time / 10);
    return true;
}

bool Statement::rawText(int column, const char*& data, int& size) const
{
    // Gives a pointer into the row buffer without decoding or copying; it stays valid only until
    // the next fetch or execute.
    if (column < 0 || column >= int(m_columns.size()) || isNull(column))
        return false;
    const ColumnInfo& c = m_columns[size_t(column)];
    // OCTETS columns are refused, since their bytes are not text in the connection charset.
    if (c.charSet == 1)
        return false;
    const unsigned char* at = m_outBuffer.data() + m_offsets[size_t(column)];
    if (c.sqlType == SQL_TEXT) {
        data = reinterpret_cast<const char*>(at);
        // CHAR reports its whole declared byte length, trailing padding included.
        size = int(c.length);
        return true;
    }
    if (c.sqlType == SQL_VARYING) {
        unsigned short n;
        std::memcpy(&n, at, 2);
        data = reinterpret_cast<const char*>(at + 2);
        size = n;
        return true;
    }
    return false;
}

// A SMALLINT, INTEGER or BIGINT of the output buffer as a whole number (its scale not applied);
// false for other kinds.
static bool integerAt(unsigned sqlType, const unsigned char* data, qint64& value)
{
    switch (sqlType) {
    case SQL_SHORT: {
        short x;
        std::memcpy(&x, data, 2);
        value = x;
        return true;
    }
    case SQL_LONG: {
        qint32 x;
        std::memcpy(&x, data, 4);
        value = x;
        return true;
    }
    case SQL_INT64:
        std::memcpy(&value, data, 8);
        return true;
    default:
        return false;
    }
}

bool Statement::rawInteger(int column, qint64& value) const
{
    if (column < 0 || column >= int(m_columns.size()) || isNull(column))
        return false;
    const ColumnInfo& c = m_columns[size_t(column)];
    // Only unscaled integers succeed; a scaled NUMERIC returns false here and is read with
    // rawReal.
    return c.scale >= 0 && integerAt(c.sqlType, m_outBuffer.data() + m_offsets[size_t(column)], value);
}

bool Statement::rawReal(int column, double& value) const
{
    if (column < 0 || column >= int(m_columns.size()) || isNull(column))
        return false;
    const ColumnInfo& c = m_columns[size_t(column)];
    const unsigned char* data = m_outBuffer.data() + m_offsets[size_t(column)];
    switch (c.sqlType) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        qint64 x = 0;
        // Integers with zero or positive scale are refused, so rawInteger and rawReal never both
        // accept one column.
        if (c.scale >= 0 || !integerAt(c.sqlType, data, x))
            return false;
        value = double(x) / pow10(-c.scale);
        return true;
    }
    case SQL_FLOAT: {
        float x;
        std::memcpy(&x, data, 4);
        value = double(x);
        return true;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        std::memcpy(&value, data, 8);
        return true;
    default:
        return false;
    }
}

// ---- named parameters --------------------------------------------------------------------------

NamedSql ParseNamedParameters(const QString& sql)
{
    // Copies the SQL, replacing each :name outside quotes and comments with ? and recording the
    // name; a name used twice is recorded twice, in order.
    NamedSql out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    const auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            // Stops at the closing quote; a doubled quote is skipped as an escaped one. An
            // unclosed quote runs to the end of the text.
            while (j < n && !(sql[j] == c && !(j + 1 < n && sql[j + 1] == c)))
                j += (sql[j] == c) ? 2 : 1;
            // Quoted text is copied verbatim, so ':x' inside a literal or a quoted identifier is
            // not a parameter.
            out.sql += sql.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? n : end;
            out.sql += sql.mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out.sql += sql.mid(i, stop - i);
            i = stop;
            continue;
        }
        // A colon followed by a letter or underscore starts a name, e.g. "a = :id" becomes "a = ?"
        // with "id" recorded, while "::" or ":1" stay as they are.
        if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            out.names << sql.mid(i + 1, j - i - 1);
            out.sql += QLatin1Char('?');
            i = j;
            continue;
        }
        out.sql += c;
        ++i;
    }
    return out;
}

QVariantList BindNamed(const QStringList& names, const QVariantMap& values)
{
    // The result follows the order of names, ready to pass to Statement::execute.
    QVariantList out;
    for (const QString& name : names) {
        bool found = false;
        // Matches keys case-insensitively and takes the first match in the map's key order; a
        // missing name throws.
        for (auto it = values.begin(); it != values.end() && !found; ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                out << it.value();
                found = true;
            }
        }
        if (!found)
            throw Error(QStringLiteral("No value for the parameter :") + name, 0);
    }
    return out;
}

// ---- scripts -----------------------------------------------------------------------------------

QStringList SplitScript(const QString& script)
{
    // Splits a script into statements, dropping comments and empty statements and following SET
    // TERM changes of the terminator.
    QStringList out;
    QString term = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    qsizetype i = 0;
    // Ends the current statement: a SET TERM statement only changes the terminator, any other text
    // is added to the result.
    auto flush = [&] {
        const QString s = current.trimmed();
        current.clear();
        if (s.isEmpty())
            return;
        static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const auto m = setTerm.match(s);
        if (m.hasMatch())
            term = m.captured(1);
        else
            out << s;
    };
    while (i < n) {
        const QChar c = script[i];
        if (c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) {
            // Line comments are dropped up to the newline, which is then kept as text.
            while (i < n && script[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment swallows the rest of the script.
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n) {
                if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Quoted text is kept whole, so a terminator inside a literal does not split the
            // statement.
            current += script.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        // "SET TERM x ;" always ends with ";" or the current terminator.
        if (script.mid(i, term.size()) == term) {
            // After "SET TERM ^ ;" with ";" active, the text "SET TERM ^" is flushed and "^"
            // becomes the terminator.
            flush();
            i += term.size();
            continue;
        }
        // Lets "SET TERM x ;" end with ";" even while another terminator is active, but only when
        // the text so far is exactly such a SET TERM.
        if (c == QLatin1Char(';') && term != QLatin1String(";")) {
            static const QRegularExpression setTermStart(QStringLiteral("^\\s*SET\\s+TERM\\s+\\S+\\s*$"),
                                                         QRegularExpression::CaseInsensitiveOption);
            if (setTermStart.match(current).hasMatch()) {
                flush();
                ++i;
                continue;
            }
        }
        current += c;
        ++i;
    }
    // Text after the last terminator still becomes a statement.
    flush();
    return out;
}

QString ReadServerPasswordFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty string, the same as a file without the key.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1String("ISC_PASSWORD="))) {
            // Takes the value after the 13-character ISC_PASSWORD= prefix on the first line that
            // has it, and strips one pair of matching single or double quotes.
            QString v = line.mid(13).trimmed();
            if (v.size() >= 2 && (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\''))) && v.endsWith(v[0]))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return {};
}

}  // namespace fb
