/*
 * Keeps an INI file as a list of text lines in memory, so comments, blank lines, key spelling and
 * ordering survive a rewrite. reload() picks the encoding from a byte-order mark, or else the
 * configured code page, and picks the newline style. Lookups scan the lines linearly: findSection
 * locates the header, sectionEnd bounds the section, and findKey searches inside those bounds, all
 * case-insensitively. Writes only edit m_lines and nothing reaches disk until save(). save()
 * writes back in the detected encoding, or in UTF-8 with a BOM once the code page cannot hold the
 * text.
 */
#include "core/profile.h"

#include "core/datetime.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Returns the trimmed text between the brackets. For example, "  [ Main ] " gives "Main". Returns
// an empty string for a line that is not a header.
QString sectionName(const QString& line)
{
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return {};
}

// "[]" also counts as a header; its name is empty.
bool isSectionLine(const QString& line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

} // namespace

IniFile::IniFile(QString path, QString codePage)
    : m_path(std::move(path))
    , m_codePage(std::move(codePage))
{
    // A missing or unreadable file leaves an empty line list, so every read returns its default.
    reload();
}

void IniFile::reload()
{
    // State is reset before the open, so a failed open leaves an empty file that would be saved in
    // the code page.
    m_lines.clear();
    m_encoding = Encoding::CodePage;
    QFile f(m_path);
    m_exists = f.exists();
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = f.readAll();
    QString text;
    // The BOM is dropped from the text; save() writes it again because m_encoding remembers it.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_encoding = Encoding::Utf8Bom;
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool le = bytes.startsWith("\xFF\xFE");
        m_encoding = le ? Encoding::Utf16LE : Encoding::Utf16BE;
        QStringDecoder d(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        text = d.decode(QByteArrayView(bytes).sliced(2));
    } else {
        // An unknown code-page name falls back to Latin-1, and save() uses the same fallback.
        QStringDecoder cp(m_codePage.toLatin1().constData());
        text = cp.isValid() ? cp.decode(bytes) : QString::fromLatin1(bytes);
    }
    // CRLF is chosen when any CRLF appears, or when there is no newline at all (an empty or
    // missing file). LF is chosen only for files with LF endings only.
    m_newline = text.contains(QLatin1String("\r\n")) || !text.contains(QLatin1Char('\n'))
        ? QStringLiteral("\r\n")
        : QStringLiteral("\n");
    // Mixed endings are normalised, so no line keeps a stray '\r'.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_lines = text.split(QLatin1Char('\n'));
    // A trailing newline would leave an empty last element. For example, "a\nb\n" splits to
    // ["a","b",""], which becomes ["a","b"]. save() adds the final newline back.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

// The method is const, yet it updates m_error and can switch m_encoding for later saves.
bool IniFile::save() const
{
    m_error.clear();
    // With no lines the text is empty, so only a BOM (or nothing) gets written.
    QString text = m_lines.join(m_newline);
    if (!m_lines.isEmpty())
        text += m_newline;
    QByteArray bytes;
    if (m_encoding == Encoding::CodePage) {
        QStringEncoder enc(m_codePage.toLatin1().constData());
        QStringDecoder dec(m_codePage.toLatin1().constData());
        if (enc.isValid() && dec.isValid()) {
            bytes = enc.encode(text);
            // Decoding the bytes back and comparing them catches any character the code page could
            // not hold, even when the encoder raised no error.
            if (enc.hasError() || QString(dec.decode(bytes)) != text)
                m_encoding = Encoding::Utf8Bom; // the code page cannot hold the text
        } else {
            bytes = text.toLatin1();
        }
    }
    if (m_encoding == Encoding::Utf8Bom) {
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    } else if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE) {
        // WriteBom keeps the mark, so the next reload detects the same UTF-16 byte order.
        QStringEncoder enc(m_encoding == Encoding::Utf16LE ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
            QStringEncoder::Flag::WriteBom);
        bytes = enc.encode(text);
    }
    // The atomic way first: a new file that replaces the old one.
    QSaveFile f(m_path);
    // QSaveFile writes a temporary file and renames it over the target on commit, so a failure
    // leaves the old file intact.
    if (f.open(QIODevice::WriteOnly)) {
        if (f.write(bytes) == bytes.size() && f.commit())
            return true;
        m_error = f.errorString();
        // This discards the temporary file; m_error still holds the reason in case the fallback
        // also fails.
        f.cancelWriting();
    } else {
        m_error = f.errorString();
    }
    // A folder that is not writable: the file itself, written in place.
    QFile direct(m_path);
    // The in-place fallback is only for an existing file; a new file in an unwritable folder fails
    // with the QSaveFile error.
    if (!direct.exists())
        return false;
    if (!direct.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = direct.errorString();
        return false;
    }
    if (direct.write(bytes) != bytes.size() || !direct.flush()) {
        m_error = direct.errorString();
        return false;
    }
    // This clears the QSaveFile error recorded before the fallback succeeded.
    m_error.clear();
    return true;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const QString& l : m_lines)
        if (isSectionLine(l))
            out << sectionName(l);
    return out;
}

// The first matching header wins, so keys under a later duplicate section are never read or
// written.
int IniFile::findSection(const QString& section) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (isSectionLine(m_lines[i]) && sectionName(m_lines[i]).compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Returns the index of the next header, or the line count for the last section. For example, with
// ["[A]","x=1","","[B]"], sectionEnd(0) is 3.
int IniFile::sectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    while (i < m_lines.size() && !isSectionLine(m_lines[i]))
        ++i;
    return i;
}

// eq <= 0 skips lines without '=' and lines starting with '='. Comment lines are skipped even when
// they hold '='. The first match in the section wins.
int IniFile::findKey(int sectionLine, const QString& key) const
{
    const int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i) {
        const QString& l = m_lines[i];
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString t = l.trimmed();
        if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
            continue;
        if (l.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IniFile::hasSection(const QString& section) const
{
    return findSection(section) >= 0;
}

// Keys are listed in file order, and duplicates are listed as often as they occur, although
// value() only reads the first.
QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    const int s = findSection(section);
    if (s < 0)
        return out;
    const int end = sectionEnd(s);
    for (int i = s + 1; i < end; ++i) {
        const QString& l = m_lines[i];
        const QString t = l.trimmed();
        if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if (eq > 0)
            out << l.left(eq).trimmed();
    }
    return out;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const int s = findSection(section);
    if (s < 0)
        return std::nullopt;
    const int k = findKey(s, key);
    if (k < 0)
        return std::nullopt;
    const QString& l = m_lines[k];
    // Everything after the first '=' is the value, trimmed. For example, "a = b=c " gives "b=c".
    return l.mid(l.indexOf(QLatin1Char('=')) + 1).trimmed();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const auto v = value(section, key);
    return v ? *v : def;
}

qint32 IniFile::readInteger(const QString& section, const QString& key, qint32 def) const
{
    const auto v = value(section, key);
    if (!v)
        return def;
    bool ok = false;
    // Only plain base-10 text in the qint32 range parses; "0x10", "abc" or an overflowing number
    // give def.
    const qint32 n = v->trimmed().toInt(&ok, 10);
    return ok ? n : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    // Any nonzero integer reads as true, while text such as "true" is not a number and gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readTime(const QString& section, const QString& key, double def) const
{
    const auto v = value(section, key);
    if (!v)
        return def;
    const auto t = parseTime(*v);
    return t ? *t : def;
}

qint32 IniFile::readColor(const QString& section, const QString& key, qint32 def) const
{
    const auto v = value(section, key);
    if (!v)
        return def;
    bool ok = false;
    const qint64 n = v->trimmed().toLongLong(&ok, 10);
    // Both signed and unsigned 32-bit spellings are accepted. For example, 4294967295 passes
    // through quint32 and becomes -1.
    if (!ok || n < INT32_MIN || n > UINT32_MAX)
        return def;
    return qint32(quint32(n));
}

std::optional<double> IniFile::parseTime(const QString& text)
{
    // Accepts "h:m", "h:m:s" and "h:m:s" plus '.' or ',' and one to three fraction digits, with
    // surrounding whitespace.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:[.,](\\d{1,3}))?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt();
    const int mi = m.captured(2).toInt();
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    int ms = 0;
    if (!m.captured(4).isEmpty()) {
        QString z = m.captured(4);
        // The fraction is read as thousandths: "5" becomes "500", which is 500 ms, and "05"
        // becomes "050", which is 50 ms.
        while (z.size() < 3)
            z += QLatin1Char('0');
        ms = z.toInt();
    }
    if (h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    // For example, "12:30" gives 12*3,600,000 + 30*60,000 = 45,000,000 ms before conversion.
    return dt::fromMilliseconds(qint64(h) * 3'600'000 + mi * 60'000 + s * 1'000 + ms);
}

QString IniFile::formatTime(double dayFraction)
{
    // Milliseconds are not written, so a writeTime/readTime round trip drops the sub-second part.
    return dt::toTime(dayFraction).toString(QStringLiteral("hh:mm:ss"));
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    // A line break would split the entry into several lines on the next reload, so it is refused
    // and m_error explains why.
    for (const QString* text : { &section, &key, &value }) {
        if (text->contains(QLatin1Char('\n')) || text->contains(QLatin1Char('\r'))) {
            m_error = QStringLiteral("A line break cannot be written into [%1] %2").arg(section, key).simplified();
            return false;
        }
    }
    int s = findSection(section);
    if (s < 0) {
        // A blank line separates the new section from earlier text, unless the file is empty or
        // already ends blank.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines << QString();
        m_lines << QLatin1Char('[') + section + QLatin1Char(']');
        m_lines << key + QLatin1Char('=') + value;
        return true;
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        const QString& l = m_lines[k];
        // The key text left of '=' is kept as written, including its case and spacing; only the
        // value is replaced. For example, "Name = old" becomes "Name =new".
        m_lines[k] = l.left(l.indexOf(QLatin1Char('='))) + QLatin1Char('=') + value;
        return true;
    }
    int insertAt = sectionEnd(s);
    // The new key goes after the section's last non-blank line, so trailing blank lines stay
    // before the next header.
    while (insertAt > s + 1 && m_lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, key + QLatin1Char('=') + value);
    return true;
}

void IniFile::writeInteger(const QString& section, const QString& key, qint64 value)
{
    // The result is dropped; writeString only fails on a line break, which a number never
    // contains.
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeTime(const QString& section, const QString& key, double dayFraction)
{
    writeString(section, key, formatTime(dayFraction));
}

// Only the first matching key is removed, and only in memory until save().
void IniFile::eraseKey(const QString& section, const QString& key)
{
    const int s = findSection(section);
    if (s < 0)
        return;
    const int k = findKey(s, key);
    if (k >= 0)
        m_lines.removeAt(k);
}
