#pragma once
// Text and value conventions of the cash-server exchange: the station's code page, the
// placeholder values of a request, the date-time form, and the attribute reads of the answer
// readers (first direct child by name, defaults for absent attributes, decimal separators).
//
// Threading: pure functions and immutable objects; callable from any thread.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <pugixml.hpp>

#include <utility>
#include <vector>

// The station's ANSI code page (setting `stCodePage` of section "Servers", default
// windows-1251): text that a peer does not declare UTF-8 is decoded from it.
class CodePage {
public:
    explicit CodePage(QString name = QStringLiteral("windows-1251"));
    const QString& name() const { return m_name; }
    QString decode(const char* bytes, qsizetype length = -1) const;
    QByteArray encode(const QString& text) const;

private:
    QString m_name;
    bool m_valid = false;
};

namespace vx7 {

// "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d" (fractions of a second dropped).
QByteArray FormatDateTime(const QDateTime& value);
// The digits up to each of "-", "-", "T", ":", ":" in turn; the zero date when absent or bad.
QDateTime ParseDateTime(const char* text);
// Later than the zero date.
bool IsAboveZero(const QDateTime& value);
// The zero date (30.12.1899 00:00), built once.
QDateTime ZeroDate();
// A local date and time of day. The value carries the local zone's offset from UTC at that
// moment (Qt::OffsetFromUTC): the same instant, date and time of day as the local value.
QDateTime LocalDateTime(const QDate& date, const QTime& time);

// One placeholder and the text put in its place (already converted to the bytes sent).
struct Param {
    QByteArray name;    // with the leading "@"
    QByteArray value;
    bool secret = false;   // masked in the request log
};
using Params = std::vector<Param>;

Param Int(const char* name, qint64 value);        // 32-bit integers and 64-bit idents
Param DateTime(const char* name, const QDateTime& value);
Param Bool(const char* name, bool value);          // "True" / "False"
Param Utf8Text(const char* name, const QString& value);   // XML-escaped, UTF-8
Param Text(const char* name, const QString& value, const CodePage& cp);   // XML-escaped, code page
Param Fragment(const char* name, const QByteArray& xml);  // inserted as it is
Param Secret(Param param);                                 // the same, masked in the log

// What a secret value is written as in the request log.
inline constexpr const char* MaskedValue = "********";

// Escapes & < > " ' for an attribute value or element text.
QByteArray EscapeXml(const QByteArray& text);

// Replaces every placeholder (case ignored), parameter after parameter in the given order. Text
// put in by one parameter is never searched again by a later one.
// With `forLog`, secret values are written masked.
QByteArray FillTemplate(const QByteArray& templ, const Params& params, bool forLog = false);

// ---- reading answers ----

// Whether the answer is UTF-8: its text contains "utf-8" in any letter case (the answer check
// and the readers use this one test).
bool ReaderUtf8(const QByteArray& answer);
// The same test on a stored answer that is already text (FULL_DATA of an order).
bool ReaderUtf8(QStringView answer);

// Attribute values (null when absent) read with the readers' defaults; leading and trailing
// blanks are ignored.
qint32 ToInt(const char* value, qint32 def = 0);
qint64 ToInt64(const char* value);
double ToDecimal(const char* value);

// A whole number, also in a decimal form ("3.0", "3,00"); Absent for a null value, Bad for text
// that is not a whole number or lies outside [min, max].
enum class WholeRead { Absent, Ok, Bad };
WholeRead ReadWhole(const char* value, qint64 min, qint64 max, qint64& out);

// Attribute reads with the readers' defaults.
qint32 AttrInt(const pugi::xml_node& node, const char* name, qint32 def = 0);
qint64 AttrInt64(const pugi::xml_node& node, const char* name);      // 0 when not a number
double AttrDecimal(const pugi::xml_node& node, const char* name);    // "." or ","; 0 when bad
// An amount in hundredths written as an integer or with a decimal separator (truncated towards
// zero); 0 when absent or bad.
qint64 ToHundredths(const char* value);
qint64 AttrHundredths(const pugi::xml_node& node, const char* name);
QDateTime AttrDateTime(const pugi::xml_node& node, const char* name);
bool AttrIsOne(const pugi::xml_node& node, const char* name);

// Text attribute: decoded from UTF-8 when `utf8`, otherwise from the code page.
class TextReader {
public:
    TextReader(bool utf8, const CodePage& cp) : m_utf8(utf8), m_cp(cp) {}
    QString operator()(const pugi::xml_node& node, const char* name) const;
    QString decode(const char* bytes) const;
    bool utf8() const { return m_utf8; }

private:
    bool m_utf8;
    const CodePage& m_cp;
};

// Parses an answer without converting its bytes (values keep their encoding). An empty answer
// is an empty document. Throws StationError with the parser's message when it is not XML.
void ParseAnswer(pugi::xml_document& doc, const QByteArray& answer);
// Like ParseAnswer, but returns false instead of throwing.
bool TryParseAnswer(pugi::xml_document& doc, const QByteArray& answer);

}  // namespace vx7
