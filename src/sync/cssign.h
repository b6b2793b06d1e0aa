#pragma once
// The signature of a CardSystem request body. The digest of the request (MD5 of the inner text
// of its Message element followed by a nonce element) is enciphered with AES-256-CBC under the
// site's key and written as 24 characters into the attribute Reserved_A of Message; the nonce
// element <Reserved_A>digits</Reserved_A> becomes the last child of Message. The CardSystem
// server recomputes the digest with the same key to check it.
//
//   std::optional<QString> signed = CSSignBody(body, scheme, codePage, random);
//   // no value: the body has no Message element with children; send it unsigned
//
// Threading: pure functions; callable from any thread.

#include "core/cssignscheme.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class CodePage;

// Where the inner text of the Message element lies in a body: from the first "<" after
// "<Message" to the last ">" before "</Message>" (inclusive). Empty when there is none.
struct CSInnerText {
    qsizetype begin = -1;
    qsizetype end = -1;   // one past the last character
    bool isValid() const { return begin >= 0 && end > begin; }
};
CSInnerText CSFindInnerText(const QString& body);

// The 16-byte digest enciphered and written as the 24 characters of the attribute (the
// 18-byte block: 16, the enciphered digest, the trailing byte). Empty on a crypto failure.
QByteArray CSSignature(const QByteArray& digest, const CSSignScheme& scheme);
// The inverse of the character encoding: the 18 bytes of 24 characters; empty when a
// character is not in the alphabet or the length is wrong.
QByteArray CSDecodeSignature(const QByteArray& text, const CSSignScheme& scheme);
// AES-256 of one 16-byte block in CBC mode, the IV being the encryption of sixteen 0xFF bytes;
// decrypt with `encrypt` false. Empty on failure.
QByteArray CSCipherBlock(const QByteArray& block, const QByteArray& key, bool encrypt);
// MD5 of the bytes.
QByteArray CSDigest(const QByteArray& bytes);

// The signed body, or no value when the body has no inner text or a crypto step fails (the
// caller then sends the unsigned body). `random` gives the 32-bit values of the nonce; text is
// converted to bytes with the code page for the digest.
std::optional<QString> CSSignBody(const QString& body, const CSSignScheme& scheme, const CodePage& codePage,
    const std::function<qint32()>& random);
