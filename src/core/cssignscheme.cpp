/*
 * Validates the four CardSystem signature settings one by one and assembles them into a
 * CSSignScheme. Each Check function returns an empty text for a good value and a reason otherwise,
 * and fills its optional output only on success. ReadCSSignScheme calls each check, collecting
 * malformed values and unset values in separate lists, and returns a scheme only when both lists
 * are empty. Malformed values take precedence in the message; unset values are reported only when
 * the station signs.
 */
#include "core/cssignscheme.h"

#include "core/messages.h"
#include "core/shared.h"

#include <QSet>

QString CheckCSSignKey(const QString& text, QByteArray* key)
{
    // The length is checked after trimming: 64 hex digits make the 32 key bytes.
    const QString t = text.trimmed();
    if (t.size() != 64)
        return QStringLiteral("64 hexadecimal digits expected");
    for (QChar c : t)
        if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
            return QStringLiteral("64 hexadecimal digits expected");
    if (key)
        *key = QByteArray::fromHex(t.toLatin1());
    return {};
}

QString CheckCSSignOrder(const QString& text, std::array<int, 4>* order)
{
    const QString t = text.trimmed();
    std::array<int, 4> o {};
    // seen rejects a repeated digit: "0112" fails at its second 1, while "3210" passes with o =
    // {3, 2, 1, 0}.
    bool seen[4] = {};
    if (t.size() != 4)
        return QStringLiteral("four digits, a permutation of 0123, expected");
    for (int i = 0; i < 4; ++i) {
        // A character below '0' gives a negative d and one above '3' gives a d over 3; both are
        // rejected before seen[d] is indexed.
        const int d = t[i].unicode() - '0';
        if (d < 0 || d > 3 || seen[d])
            return QStringLiteral("four digits, a permutation of 0123, expected");
        seen[d] = true;
        o[size_t(i)] = d;
    }
    if (order)
        *order = o;
    return {};
}

QString CheckCSSignAlphabet(const QString& text)
{
    if (text.size() != 64)
        return QStringLiteral("64 characters expected");
    QSet<QChar> chars;
    int signs = 0;
    for (QChar c : text) {
        const ushort u = c.unicode();
        // Only ASCII letters and digits count as alphanumeric here; everything else is a sign and
        // must be printable ASCII.
        const bool alnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!alnum) {
            // A sign must stand in an XML attribute value as it is.
            if (u <= 0x20 || u >= 0x7F || QStringLiteral("\"'<>&").contains(c))
                return QStringLiteral("letters, digits and two printable signs other than quotes, <, > and & expected");
            ++signs;
        }
        chars.insert(c);
    }
    // The set drops duplicates, so a repeated character leaves fewer than 64 entries.
    if (chars.size() != 64)
        return QStringLiteral("64 distinct characters expected");
    // With 64 distinct characters and exactly two signs, the other 62 must be all 26 + 26 + 10
    // ASCII letters and digits.
    if (signs != 2)
        return QStringLiteral("the 62 letters and digits and two signs expected");
    return {};
}

std::optional<CSSignScheme> ReadCSSignScheme(const Shared& s, QString* error)
{
    CSSignScheme scheme;
    QStringList problems;
    QStringList missing;
    auto bad = [&](const char* key, const QString& why) {
        problems << QStringLiteral("%1 (%2)").arg(QLatin1String(key), why);
    };
    if (s.stCSSignKey.trimmed().isEmpty())
        missing << QStringLiteral("stCSSignKey");
    else if (const QString why = CheckCSSignKey(s.stCSSignKey, &scheme.key); !why.isEmpty())
        bad("stCSSignKey", why);
    // -1 marks the trail as unset; any other value outside 0-255 is malformed.
    if (s.inCSSignTrail == -1)
        missing << QStringLiteral("inCSSignTrail");
    else if (s.inCSSignTrail < 0 || s.inCSSignTrail > 255)
        bad("inCSSignTrail", QStringLiteral("a number from 0 to 255 expected"));
    else
        scheme.trail = quint8(s.inCSSignTrail);
    if (s.stCSSignOrder.trimmed().isEmpty())
        missing << QStringLiteral("stCSSignOrder");
    else if (const QString why = CheckCSSignOrder(s.stCSSignOrder, &scheme.order); !why.isEmpty())
        bad("stCSSignOrder", why);
    // Not trimmed: a surrounding blank counts as a character and fails the sign check.
    if (s.stCSSignAlphabet.isEmpty())
        missing << QStringLiteral("stCSSignAlphabet");
    else if (const QString why = CheckCSSignAlphabet(s.stCSSignAlphabet); !why.isEmpty())
        bad("stCSSignAlphabet", why);
    else
        scheme.alphabet = s.stCSSignAlphabet.toLatin1();

    // The station signs only when a CardSystem server is set and stCSGlobal is empty; only then is
    // an unset value worth an error message.
    const bool signing = !s.stCSServer.trimmed().isEmpty() && s.stCSGlobal.isEmpty();
    QString message;
    if (!problems.isEmpty())
        message = QString::fromUtf8(msg::CSSignMalformed).arg(problems.join(QStringLiteral(", ")));
    else if (!missing.isEmpty() && signing)
        message = QString::fromUtf8(msg::CSSignNotSet).arg(missing.join(QStringLiteral(", ")));
    // The error is written whenever it is asked for, so a caller's old text is cleared when
    // nothing is wrong.
    if (error)
        *error = message;
    // An unset value also yields no scheme, even when the message stays empty.
    if (!problems.isEmpty() || !missing.isEmpty())
        return std::nullopt;
    return scheme;
}
