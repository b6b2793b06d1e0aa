/*
 * Signs a request body. It finds the inner text of Message, appends a nonce element, takes the MD5
 * of the code-page bytes and enciphers that digest as one AES-256-CBC block. The resulting 18-byte
 * block is written as 24 characters using the scheme's alphabet and group order. CSSignBody chains
 * these steps, while CSDecodeSignature and CSCipherBlock with encrypt false undo the encoding and
 * the cipher. A bad size or crypto failure gives an empty result, which CSSignBody turns into no
 * value.
 */
#include "sync/cssign.h"

#include "cashserver/vx7text.h"

#include <openssl/evp.h>

#include <memory>

CSInnerText CSFindInnerText(const QString& body)
{
    CSInnerText r;
    const qsizetype message = body.indexOf(QLatin1String("<Message"));
    if (message < 0)
        return r;
    // For example, in <Message a="1"><X/></Message> the inner text is <X/>. For
    // <Message></Message>, begin is the '<' of the closing tag and last is the '>' of the opening
    // tag, so last < begin and nothing is found.
    const qsizetype begin = body.indexOf(QLatin1Char('<'), message + 1);
    const qsizetype close = body.indexOf(QLatin1String("</Message>"), message);
    if (begin < 0 || close < 0)
        return r;
    const qsizetype last = body.lastIndexOf(QLatin1Char('>'), close - 1);
    if (last < begin || begin >= close)
        return r;
    r.begin = begin;
    r.end = last + 1;
    return r;
}

QByteArray CSDigest(const QByteArray& bytes)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // An empty result tells callers the digest failed; CSSignature then rejects it by size.
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), out, &len, EVP_md5(), nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// One 16-byte block through AES-256 in the given mode, without padding.
QByteArray oneBlock(const EVP_CIPHER* cipher, const QByteArray& key, const unsigned char* iv,
    const QByteArray& block, bool encrypt)
{
    if (key.size() != 32 || block.size() != 16)
        return {};
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx
        || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
               iv, encrypt ? 1 : 0)
            != 1)
        return {};
    // With padding off, exactly one 16-byte block goes in and one comes out; len + tail must total
    // 16.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    unsigned char out[32];
    int len = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &len, reinterpret_cast<const unsigned char*>(block.constData()), 16) != 1
        || EVP_CipherFinal_ex(ctx.get(), out + len, &tail) != 1 || len + tail != 16)
        return {};
    return QByteArray(reinterpret_cast<const char*>(out), 16);
}

} // namespace

QByteArray CSCipherBlock(const QByteArray& block, const QByteArray& key, bool encrypt)
{
    // The IV is the ECB encryption of sixteen 0xFF bytes under the same key, so it depends on the
    // key alone.
    const QByteArray iv = oneBlock(EVP_aes_256_ecb(), key, nullptr, QByteArray(16, char(0xFF)), true);
    if (iv.size() != 16)
        return {};
    return oneBlock(EVP_aes_256_cbc(), key, reinterpret_cast<const unsigned char*>(iv.constData()), block, encrypt);
}

QByteArray CSSignature(const QByteArray& digest, const CSSignScheme& scheme)
{
    if (digest.size() != 16 || scheme.alphabet.size() != 64)
        return {};
    const QByteArray cipher = CSCipherBlock(digest, scheme.key, true);
    if (cipher.size() != 16)
        return {};
    QByteArray block;
    // 1 + 16 + 1 = 18 bytes, a multiple of 3, so the encoding needs no padding.
    block.append(char(16)).append(cipher).append(char(scheme.trail));
    QByteArray text;
    // Each 3 bytes form a 24-bit n, which gives 4 characters. Position pos takes 6-bit group
    // order[pos]: group 0 is bits 23–18 and group 3 is bits 5–0. Six triples give 24 characters.
    for (int i = 0; i < 18; i += 3) {
        const quint32 n = quint32(quint8(block[i])) << 16 | quint32(quint8(block[i + 1])) << 8 | quint8(block[i + 2]);
        for (int pos = 0; pos < 4; ++pos) {
            const int group = scheme.order[size_t(pos)];
            text.append(scheme.alphabet[int((n >> (18 - 6 * group)) & 63)]);
        }
    }
    return text;
}

QByteArray CSDecodeSignature(const QByteArray& text, const CSSignScheme& scheme)
{
    if (text.size() != 24 || scheme.alphabet.size() != 64)
        return {};
    QByteArray block;
    for (int i = 0; i < 24; i += 4) {
        quint32 n = 0;
        for (int pos = 0; pos < 4; ++pos) {
            const qsizetype v = scheme.alphabet.indexOf(text[i + pos]);
            if (v < 0)
                return {};
            // Reverses the shifts of CSSignature; the round trip is exact when order is a
            // permutation of 0..3.
            n |= quint32(v) << (18 - 6 * scheme.order[size_t(pos)]);
        }
        block.append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    }
    return block;
}

std::optional<QString> CSSignBody(const QString& body, const CSSignScheme& scheme, const CodePage& codePage,
    const std::function<qint32()>& random)
{
    const CSInnerText inner = CSFindInnerText(body);
    if (!inner.isValid())
        return std::nullopt;
    // Widening to qint64 before negating avoids overflow: -2147483648 becomes 2147483648. The two
    // values are written one after the other as decimal digits.
    auto positive = [](qint32 v) { return v < 0 ? -qint64(v) : qint64(v); };
    const QString nonce = QStringLiteral("<Reserved_A>%1%2</Reserved_A>")
                              .arg(positive(random()))
                              .arg(positive(random()));
    const QString innerText = body.mid(inner.begin, inner.end - inner.begin);
    // The digest covers exactly the text placed inside Message in the result, that is, the inner
    // text followed by the nonce.
    const QByteArray signature = CSSignature(CSDigest(codePage.encode(innerText + nonce)), scheme);
    if (signature.size() != 24)
        return std::nullopt;
    QString head = body.left(inner.begin);
    const qsizetype message = head.indexOf(QLatin1String("<Message"));
    // head contains "<Message" because begin lies after it. Adding 8, the length of "<Message",
    // places the attribute directly after the tag name.
    head.insert(message + 8,
        QStringLiteral(" Reserved_A=\"") + QString::fromLatin1(signature) + QLatin1Char('"'));
    return head + innerText + nonce + body.mid(inner.end);
}
