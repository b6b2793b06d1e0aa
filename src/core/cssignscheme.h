#pragma once
// The four values of the CardSystem request signature, shared with the site's CardSystem server
// and read from section "Servers" of the settings file (nothing is built into the program):
//
//   stCSSignKey       the 32-byte AES-256 key as 64 hexadecimal digits (a secret)
//   inCSSignTrail     the trailing byte of the signed block, 0-255
//   stCSSignOrder     four digits, a permutation of 0123: the n-th character of each group of
//                     four is taken from the 6-bit group whose index stands at position n
//                     (group 0 is the highest six bits of the 24-bit number)
//   stCSSignAlphabet  64 distinct characters: the 62 letters and digits and two signs
//
//   QString error;
//   std::optional<CSSignScheme> scheme = ReadCSSignScheme(shared, &error);
//   if (!scheme) ... send unsigned bodies; log the error when it is not empty
//
// Threading: pure functions; callable from any thread.

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

class Shared;

struct CSSignScheme {
    QByteArray key;              // 32 bytes
    quint8 trail = 0;
    std::array<int, 4> order {}; // a permutation of 0..3
    QByteArray alphabet;         // 64 distinct ASCII characters
};

// The scheme of the settings. No scheme when a value is missing or malformed; `error` then
// receives the settings error (empty when nothing is wrong: the values are all unset and the
// station does not sign, because no CardSystem server is set or `stCSGlobal` is set).
// The key's value is never part of the error.
std::optional<CSSignScheme> ReadCSSignScheme(const Shared& shared, QString* error);

// The checks of the single values: an empty text when the value is valid, otherwise what is
// wrong with it.
QString CheckCSSignKey(const QString& text, QByteArray* key = nullptr);
QString CheckCSSignOrder(const QString& text, std::array<int, 4>* order = nullptr);
QString CheckCSSignAlphabet(const QString& text);
