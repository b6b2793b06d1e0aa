/*
 * Converts between the station's code page and Qt text, fills request templates with escaped
 * parameter values, and turns answer attributes into numbers, amounts and date-times with fixed
 * fallbacks. Answers are parsed with their bytes kept as they are; TextReader then decodes each
 * text attribute from UTF-8 or the code page, as ReaderUtf8 decides. Numbers get a strict
 * std::from_chars read first, then a decimal form with only zeros after the separator.
 */
#include "cashserver/vx7text.h"

#include "core/datetime.h"
#include "core/errors.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <unordered_map>

namespace {

bool isAscii(const char* bytes, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

}  // namespace

CodePage::CodePage(QString name) : m_name(std::move(name))
{
    // The decoder is built only to learn whether Qt knows the name; an unknown name leaves m_valid
    // false, and both directions then fall back to Latin-1.
    m_valid = QStringDecoder(m_name.toLatin1().constData()).isValid();
}

QString CodePage::decode(const char* bytes, qsizetype length) const
{
    if (!bytes)
        return {};
    if (length < 0)
        length = qsizetype(std::strlen(bytes));
    // Bytes all below 0x80 are taken as Latin-1 directly, without building a decoder.
    if (isAscii(bytes, length))
        return QString::fromLatin1(bytes, length);
    if (!m_valid)
        return QString::fromLatin1(bytes, length);
    QStringDecoder decoder(m_name.toLatin1().constData());
    return decoder.decode(QByteArrayView(bytes, length));
}

QByteArray CodePage::encode(const QString& text) const
{
    if (!m_valid)
        return text.toLatin1();
    QStringEncoder encoder(m_name.toLatin1().constData());
    return encoder.encode(text);
}

namespace vx7 {

QByteArray FormatDateTime(const QDateTime& value)
{
    // An invalid value is written as the zero date, so the field always gets the fixed form.
    QDateTime v = value.isValid() ? value : dt::zeroDate();
    QDate d = v.date();
    QTime t = v.time();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", d.year(), d.month(), d.day(),
                  t.hour(), t.minute(), t.second());
    return QByteArray(buf);
}

QDateTime ParseDateTime(const char* text)
{
    if (!text || !*text)
        return ZeroDate();
    static const char separators[] = {'-', '-', 'T', ':', ':', '\0'};
    int parts[6] = {0, 0, 0, 0, 0, 0};
    const char* p = text;
    for (int i = 0; i < 6; ++i) {
        const char* start = p;
        int value = 0;
        // Each field is a run of digits; this check stops a long run before int can overflow, so a
        // field has at most seven digits.
        while (*p >= '0' && *p <= '9') {
            if (value > 100000)
                return ZeroDate();
            value = value * 10 + (*p - '0');
            ++p;
        }
        if (p == start)
            return ZeroDate();
        parts[i] = value;
        // Only the first five fields need a separator after them; whatever follows the seconds,
        // such as a fraction or a zone, is ignored.
        if (i < 5) {
            if (*p != separators[i])
                return ZeroDate();
            ++p;
        }
    }
    // Out-of-range fields such as month 13 or minute 60 fail QDate or QTime validity and give the
    // zero date.
    QDate d(parts[0], parts[1], parts[2]);
    QTime t(parts[3], parts[4], parts[5]);
    if (!d.isValid() || !t.isValid())
        return ZeroDate();
    return LocalDateTime(d, t);
}

QDateTime ZeroDate()
{
    static const QDateTime zero = dt::zeroDate();
    return zero;
}

QDateTime LocalDateTime(const QDate& date, const QTime& time)
{
    // Building a local date-time asks the C library for the zone on every call, which costs
    // a file-system look-up each time; an order list holds thousands of date-times. The local
    // offset is looked up once per local hour and the value is built with that offset: the
    // same instant, with the same date and time of day.
    thread_local std::unordered_map<qint64, int> offsets;
    // One cache entry per calendar hour: the Julian day times 24 plus the hour.
    const qint64 key = date.toJulianDay() * 24 + time.hour();
    auto it = offsets.find(key);
    if (it == offsets.end()) {
        // The map is emptied once it passes 4096 entries, which bounds its memory on a thread that
        // reads many distinct hours.
        if (offsets.size() > 4096)
            offsets.clear();
        // The offset is taken at the full hour, so every time of day within that hour shares it.
        QDateTime probe(date, QTime(time.hour(), 0));
        // When Qt finds no valid local time at that hour, the plain local value is returned and
        // nothing is cached.
        if (!probe.isValid())
            return QDateTime(date, time);
        it = offsets.emplace(key, probe.offsetFromUtc()).first;
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, it->second);
}

bool IsAboveZero(const QDateTime& value)
{
    if (!value.isValid())
        return false;
    // The zero date itself is not above zero; on that day only a time after midnight is later.
    const QDate base(1899, 12, 30);
    return value.date() > base || (value.date() == base && value.time() > QTime(0, 0));
}

Param Int(const char* name, qint64 value)
{
    return {QByteArray(name), QByteArray::number(value)};
}

Param DateTime(const char* name, const QDateTime& value)
{
    return {QByteArray(name), FormatDateTime(value)};
}

Param Bool(const char* name, bool value)
{
    return {QByteArray(name), value ? QByteArrayLiteral("True") : QByteArrayLiteral("False")};
}

Param Utf8Text(const char* name, const QString& value)
{
    return {QByteArray(name), EscapeXml(value.toUtf8())};
}

Param Text(const char* name, const QString& value, const CodePage& cp)
{
    return {QByteArray(name), EscapeXml(cp.encode(value))};
}

Param Fragment(const char* name, const QByteArray& xml)
{
    return {QByteArray(name), xml};
}

Param Secret(Param param)
{
    param.secret = true;
    return param;
}

QByteArray EscapeXml(const QByteArray& text)
{
    // Text with none of the five characters is returned as it is, without building a new array.
    if (!text.contains('&') && !text.contains('<') && !text.contains('>') &&
        !text.contains('"') && !text.contains('\''))
        return text;
    QByteArray out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

QByteArray FillTemplate(const QByteArray& templ, const Params& params, bool forLog)
{
    // The text as pieces; pieces that came from values are not searched again.
    struct Piece {
        QByteArray text;
        bool value;
    };
    // Each parameter splits the still unreplaced pieces around its matches: with "@Id=@ID;" and
    // @id = 5, the pieces become "5", "=", "5", ";", and the two "5" pieces are never searched by
    // later parameters.
    std::vector<Piece> pieces{{templ, false}};
    // Order matters: a parameter "@Id" listed before "@IdX" consumes the front of "@IdX" and
    // leaves a literal "X".
    for (const Param& param : params) {
        // An empty name would match at every position.
        if (param.name.isEmpty())
            continue;
        const QByteArray lowerName = param.name.toLower();
        std::vector<Piece> next;
        next.reserve(pieces.size() + 4);
        for (Piece& piece : pieces) {
            if (piece.value) {
                next.push_back(std::move(piece));
                continue;
            }
            // ASCII lower case keeps every byte where it was.
            const QByteArray lowered = piece.text.toLower();
            qsizetype from = 0;
            for (;;) {
                qsizetype at = lowered.indexOf(lowerName, from);
                if (at < 0)
                    break;
                if (at > from)
                    next.push_back({piece.text.mid(from, at - from), false});
                next.push_back({forLog && param.secret ? QByteArray(MaskedValue) : param.value, true});
                from = at + param.name.size();
            }
            // No match leaves the piece whole; a match at the very end leaves no tail piece.
            if (from == 0)
                next.push_back(std::move(piece));
            else if (from < piece.text.size())
                next.push_back({piece.text.mid(from), false});
        }
        pieces = std::move(next);
    }
    QByteArray out;
    qsizetype total = 0;
    for (const Piece& p : pieces)
        total += p.text.size();
    out.reserve(total);
    for (const Piece& p : pieces)
        out += p.text;
    return out;
}

bool ReaderUtf8(const QByteArray& answer)
{
    // "utf-8" in any letter case: the answer check and the readers must agree on it.
    for (qsizetype i = answer.indexOf('-'); i >= 0; i = answer.indexOf('-', i + 1)) {
        // Each '-' is checked for 'u', 't', 'f' before it and '8' after it; OR-ing 0x20 folds
        // ASCII capitals, so "UTF-8" and "Utf-8" match too.
        if (i >= 3 && i + 1 < answer.size() && answer[i + 1] == '8' && (answer[i - 3] | 0x20) == 'u'
            && (answer[i - 2] | 0x20) == 't' && (answer[i - 1] | 0x20) == 'f')
            return true;
    }
    return false;
}

bool ReaderUtf8(QStringView answer)
{
    return answer.contains(QLatin1String("utf-8"), Qt::CaseInsensitive);
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value without its leading and trailing blanks, as [begin, end).
std::pair<const char*, const char*> trimmed(const char* s)
{
    const char* end = s + std::strlen(s);
    while (s < end && isBlank(*s))
        ++s;
    while (end > s && isBlank(end[-1]))
        --end;
    return {s, end};
}

}  // namespace

qint32 ToInt(const char* value, qint32 def)
{
    if (!value)
        return def;
    auto [s, end] = trimmed(value);
    qint32 v = 0;
    // The plain form is read first; anything else, such as "3,00" or a value past qint32, goes
    // through ReadWhole, which gives 3 for the first and Bad, hence def, for the second.
    auto [p, ec] = std::from_chars(s, end, v);
    if (ec != std::errc() || p != end || p == s) {
        qint64 whole = 0;
        return ReadWhole(value, INT32_MIN, INT32_MAX, whole) == WholeRead::Ok ? qint32(whole) : def;
    }
    return v;
}

qint64 ToInt64(const char* value)
{
    if (!value)
        return 0;
    auto [s, end] = trimmed(value);
    qint64 v = 0;
    auto [p, ec] = std::from_chars(s, end, v);
    if (ec != std::errc() || p != end || p == s) {
        qint64 whole = 0;
        return ReadWhole(value, INT64_MIN, INT64_MAX, whole) == WholeRead::Ok ? whole : 0;
    }
    return v;
}

WholeRead ReadWhole(const char* value, qint64 min, qint64 max, qint64& out)
{
    if (!value)
        return WholeRead::Absent;
    auto [s, end] = trimmed(value);
    qint64 v = 0;
    auto [p, ec] = std::from_chars(s, end, v);
    // Plain integers pass here after the range check. In the decimal form "-12,000" the sign is
    // stepped over, "12" is the digits, ',' the separator and zeros run to the end, so "-12" is
    // read up to the separator.
    if (ec == std::errc() && p == end && p != s) {
        if (v < min || v > max)
            return WholeRead::Bad;
        out = v;
        return WholeRead::Ok;
    }
    // A decimal form: digits, one separator, zeros only after it.
    const char* q = s;
    if (q < end && (*q == '-' || *q == '+'))
        ++q;
    const char* digits = q;
    while (q < end && *q >= '0' && *q <= '9')
        ++q;
    if (q == digits || q == end || (*q != '.' && *q != ','))
        return WholeRead::Bad;
    const char* sep = q++;
    while (q < end && *q == '0')
        ++q;
    if (q != end)
        return WholeRead::Bad;
    // std::from_chars accepts a leading '-' but not '+', so a '+' is stepped over.
    const char* begin = *s == '+' ? s + 1 : s;
    auto [p2, ec2] = std::from_chars(begin, sep, v);
    if (ec2 != std::errc() || p2 != sep || v < min || v > max)
        return WholeRead::Bad;
    out = v;
    return WholeRead::Ok;
}

double ToDecimal(const char* value)
{
    if (!value)
        return 0.0;
    const char* s = trimmed(value).first;
    char buf[64];
    size_t n = 0;
    // The value is copied with ',' turned into '.', since std::from_chars reads only '.'; a value
    // that fills all 64 bytes counts as bad and gives 0.
    for (; s[n] && n < sizeof buf; ++n)
        buf[n] = s[n] == ',' ? '.' : s[n];
    if (n == 0 || n == sizeof buf)
        return 0.0;
    while (n > 0 && isBlank(buf[n - 1]))
        --n;
    const char* begin = buf[0] == '+' ? buf + 1 : buf;
    double v = 0.0;
    auto [p, ec] = std::from_chars(begin, buf + n, v);
    // Written-out infinity or NaN, or a magnitude beyond double, gives 0.
    if (ec != std::errc() || p != buf + n || !std::isfinite(v))
        return 0.0;
    return v;
}

qint32 AttrInt(const pugi::xml_node& node, const char* name, qint32 def)
{
    pugi::xml_attribute a = node.attribute(name);
    // An absent attribute gives def, and so does a present one that ToInt cannot read.
    return a ? ToInt(a.value(), def) : def;
}

qint64 AttrInt64(const pugi::xml_node& node, const char* name)
{
    // pugixml gives an empty string for an absent attribute, which ToInt64 reads as 0.
    return ToInt64(node.attribute(name).value());
}

double AttrDecimal(const pugi::xml_node& node, const char* name)
{
    return ToDecimal(node.attribute(name).value());
}

qint64 ToHundredths(const char* value)
{
    if (!value)
        return 0;
    // An integer is taken as hundredths as it stands: "1250" gives 1250. A result of 0 also covers
    // text that is not a whole number, which is then read as a decimal: "12.99" gives 12.
    const qint64 whole = ToInt64(value);
    if (whole != 0)
        return whole;
    // Written with a decimal point (or comma): truncated towards zero.
    const double v = std::trunc(ToDecimal(value));
    // Magnitudes at or above 9e15 give 0, which keeps the conversion inside qint64.
    return std::fabs(v) < 9.0e15 ? qint64(v) : 0;
}

qint64 AttrHundredths(const pugi::xml_node& node, const char* name)
{
    return ToHundredths(node.attribute(name).value());
}

QDateTime AttrDateTime(const pugi::xml_node& node, const char* name)
{
    return ParseDateTime(node.attribute(name).value());
}

bool AttrIsOne(const pugi::xml_node& node, const char* name)
{
    return AttrInt(node, name) == 1;
}

QString TextReader::operator()(const pugi::xml_node& node, const char* name) const
{
    return decode(node.attribute(name).value());
}

QString TextReader::decode(const char* bytes) const
{
    return m_utf8 ? QString::fromUtf8(bytes) : m_cp.decode(bytes);
}

static pugi::xml_parse_result parse(pugi::xml_document& doc, const QByteArray& answer)
{
    // pugixml is told the buffer is UTF-8, so it converts nothing and code-page values stay as
    // bytes for TextReader to decode.
    return doc.load_buffer(answer.constData(), size_t(answer.size()), pugi::parse_default,
                           pugi::encoding_utf8);
}

bool TryParseAnswer(pugi::xml_document& doc, const QByteArray& answer)
{
    pugi::xml_parse_result r = parse(doc, answer);
    // An empty answer, or one with no root element, leaves an empty document and counts as
    // success.
    return r || r.status == pugi::status_no_document_element;
}

void ParseAnswer(pugi::xml_document& doc, const QByteArray& answer)
{
    pugi::xml_parse_result r = parse(doc, answer);
    if (r || r.status == pugi::status_no_document_element)
        return;
    throw StationError(QStringLiteral("XML parse error: %1 (offset %2)")
                           .arg(QString::fromLatin1(r.description()))
                           .arg(qint64(r.offset)));
}

}  // namespace vx7
