#pragma once
// A Windows profile ("INI") file: "[Section]" lines open sections, "Key=Value" lines give
// values. Section and key names are matched without regard to case. Writes change only the
// line of the key (or add it to its section, or add the section at the end) and keep every
// other line as it was: comments, order, blank lines and other sections.
//
// Names and values are read without the blanks around them. A file that starts with a byte-order
// mark is read as UTF-8 or UTF-16 (either byte order); any other file in the given code page
// (the station's `stCodePage`). It is written back in the encoding it was read in, mark
// included; a new file in the code page. Text the code page cannot hold is written as UTF-8 with
// a mark rather than lost.
//
// Threading: one instance per thread; nothing shared.

#include <QString>
#include <QStringList>

#include <optional>

class IniFile {
public:
    explicit IniFile(QString path, QString codePage = QStringLiteral("windows-1251"));

    const QString& path() const { return m_path; }
    bool exists() const { return m_exists; }
    // Re-reads the file from disk (missing file: empty content).
    void reload();
    // Writes the content back: through a new file that replaces the old one, or, when the folder
    // is not writable, into the file itself. False when nothing could be written; errorString()
    // then tells why.
    bool save() const;
    QString errorString() const { return m_error; }

    QStringList sections() const;
    QStringList keys(const QString& section) const;
    bool hasSection(const QString& section) const;
    // The value as written (text after the first "=", without the blanks around it), or nothing
    // when the key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // Typed reads with the rules of the settings prefixes.
    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // Decimal text; missing or unparsable gives the default.
    qint32 readInteger(const QString& section, const QString& key, qint32 def) const;
    // Read as an integer: 0 false, any other number true; missing or unparsable gives the default.
    bool readBool(const QString& section, const QString& key, bool def) const;
    // A time of day or duration as a day fraction ("00:00:30", "0:01", "12:00:00.500");
    // missing or unparsable gives the default.
    double readTime(const QString& section, const QString& key, double def) const;
    // A signed 32-bit colour; missing or unparsable gives the default.
    qint32 readColor(const QString& section, const QString& key, qint32 def) const;

    // A section, key or value holding a line break would add or change other lines of the
    // file: such a write is refused (false, nothing changed, errorString() tells why).
    bool writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, qint64 value);
    void writeBool(const QString& section, const QString& key, bool value); // 1 or 0
    void writeTime(const QString& section, const QString& key, double dayFraction); // hh:mm:ss
    void eraseKey(const QString& section, const QString& key);

    // "hh:mm:ss" text of a day fraction, and its reading (nothing when unparsable).
    static QString formatTime(double dayFraction);
    static std::optional<double> parseTime(const QString& text);

private:
    int findSection(const QString& section) const; // line index of "[section]" or -1
    int sectionEnd(int sectionLine) const; // first line after the section
    int findKey(int sectionLine, const QString& key) const; // line index or -1

    QString m_path;
    QString m_codePage;
    QStringList m_lines;
    bool m_exists = false;
    enum class Encoding { CodePage, Utf8Bom, Utf16LE, Utf16BE };
    mutable Encoding m_encoding = Encoding::CodePage;
    mutable QString m_error;
    QString m_newline = QStringLiteral("\r\n");
};
