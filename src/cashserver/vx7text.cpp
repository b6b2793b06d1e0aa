#include "cashserver/vx7text.h"

#include "core/datetime.h"
#include "core/errors.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
    m_valid = QStringDecoder(m_name.toLatin1().constData()).isValid();
}

QString CodePage::decode(const char* bytes, qsizetype length) const
{
    if (!bytes)
        return {};
    if (length < 0)
        length = qsizetype(std::strlen(bytes));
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
        return dt::zeroDate();
    static const char separators[] = {'-', '-', 'T', ':', ':', '\0'};
    int parts[6] = {0, 0, 0, 0, 0, 0};
    const char* p = text;
    for (int i = 0; i < 6; ++i) {
        const char* start = p;
        int value = 0;
        while (*p >= '0' && *p <= '9') {
            if (value > 100000)
                return dt::zeroDate();
            value = value * 10 + (*p - '0');
            ++p;
        }
        if (p == start)
            return dt::zeroDate();
        parts[i] = value;
        if (i < 5) {
            if (*p != separators[i])
                return dt::zeroDate();
            ++p;
        }
    }
    QDate d(parts[0], parts[1], parts[2]);
    QTime t(parts[3], parts[4], parts[5]);
    if (!d.isValid() || !t.isValid())
        return dt::zeroDate();
    return QDateTime(d, t);
}

bool IsAboveZero(const QDateTime& value)
{
    return value.isValid() && dt::toDayNumber(value) > 0.0;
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

QByteArray EscapeXml(const QByteArray& text)
{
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

QByteArray FillTemplate(const QByteArray& templ, const Params& params)
{
    // The text as pieces; pieces that came from values are not searched again.
    struct Piece {
        QByteArray text;
        bool value;
    };
    std::vector<Piece> pieces{{templ, false}};
    for (const Param& param : params) {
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
                next.push_back({param.value, true});
                from = at + param.name.size();
            }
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
    return answer.contains("utf-8");
}

qint32 AttrInt(const pugi::xml_node& node, const char* name, qint32 def)
{
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return def;
    const char* s = a.value();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return def;
    while (*end == ' ')
        ++end;
    if (*end != '\0')
        return def;
    return qint32(v);
}

qint64 AttrInt64(const pugi::xml_node& node, const char* name)
{
    const char* s = node.attribute(name).value();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE || *end != '\0')
        return 0;
    return qint64(v);
}

double AttrDecimal(const pugi::xml_node& node, const char* name)
{
    QByteArray s(node.attribute(name).value());
    s.replace(',', '.');
    bool ok = false;
    double v = s.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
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
    return doc.load_buffer(answer.constData(), size_t(answer.size()), pugi::parse_default,
                           pugi::encoding_utf8);
}

bool TryParseAnswer(pugi::xml_document& doc, const QByteArray& answer)
{
    pugi::xml_parse_result r = parse(doc, answer);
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
