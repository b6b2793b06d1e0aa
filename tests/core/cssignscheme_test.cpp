// The CardSystem signature settings: reading, checking, and what --check-settings reports.

#include "core/cssignscheme.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/shared.h"
#include "support/stationfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Both constants are exactly 64 characters long. The key mixes upper- and lower-case hex digits,
// and the tests compare it in lower case.
const QString kKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF");
const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.~");

// Builds a whole settings file: a cash server, a CardSystem server, the given lines inside the
// Servers section and the seven status names.
QString settings(const QString& servers)
{
    return QStringLiteral("[Servers]\nstVXServer=cash\nstCSServer=cs\n%1\n[Status Names]\nst1=A\nst2=B\nst3=C\n"
                          "st4=D\nst5=E\nst6=F\nst7=G\n")
        .arg(servers);
}

// Builds the four valid signature settings. A non-empty replace swaps one piece of text, so each
// malformed case changes exactly one value.
QString valid(const QString& replace = {}, const QString& with = {})
{
    QString s = QStringLiteral("stCSSignKey=%1\ninCSSignTrail=165\nstCSSignOrder=1302\nstCSSignAlphabet=%2").arg(kKey, kAlphabet);
    if (!replace.isEmpty())
        s.replace(replace, with);
    return s;
}

TEST(CSSignSettings, ValidValuesGiveTheSchemeAndTheKeyIsNeverShown)
{
    QTemporaryDir dir;
    const QJsonObject o = CheckSettingsFile(WriteSettings(dir, settings(valid())));
    EXPECT_EQ(o.value(QStringLiteral("errors")).toArray(), QJsonArray());
    // The check reports the key only as "set", and the whole JSON is searched to prove that no
    // form of the key appears in it.
    EXPECT_EQ(o.value(QStringLiteral("stCSSignKey")).toString(), QStringLiteral("set"));
    EXPECT_EQ(o.value(QStringLiteral("inCSSignTrail")).toInt(), 165);
    EXPECT_EQ(o.value(QStringLiteral("stCSSignOrder")).toString(), QStringLiteral("1302"));
    EXPECT_FALSE(QJsonDocument(o).toJson().toLower().contains(kKey.toLower().toLatin1()));

    Shared s;
    s.stCSSignKey = kKey;
    s.inCSSignTrail = 165;
    s.stCSSignOrder = QStringLiteral("1302");
    s.stCSSignAlphabet = kAlphabet;
    QString error;
    const auto scheme = ReadCSSignScheme(s, &error);
    ASSERT_TRUE(scheme) << error.toStdString();
    EXPECT_EQ(scheme->key.toHex(), kKey.toLower().toLatin1());
    EXPECT_EQ(scheme->trail, 165);
    // The order "1302" becomes one index per digit: {1, 3, 0, 2}.
    EXPECT_EQ(scheme->order, (std::array<int, 4> { 1, 3, 0, 2 }));
}

TEST(CSSignSettings, MalformedValuesAreSettingsErrors)
{
    // Each case must give exactly one error that names its setting without showing the key. The
    // cases are a key under 64 hex digits or with a non-hex digit, a trail of 256, an order that
    // repeats a digit, has five digits or uses 4, and an alphabet with a repeated character, a
    // quote, only 63 characters, or the characters + - * /.
    const struct {
        QString from, to;
        const char* key;
    } cases[] = {
        { kKey, kKey.left(62), "stCSSignKey" },
        { kKey, kKey.left(63) + QLatin1Char('g'), "stCSSignKey" },
        { QStringLiteral("=165"), QStringLiteral("=256"), "inCSSignTrail" },
        { QStringLiteral("=1302"), QStringLiteral("=1233"), "stCSSignOrder" },
        { QStringLiteral("=1302"), QStringLiteral("=01234"), "stCSSignOrder" },
        { QStringLiteral("=1302"), QStringLiteral("=1402"), "stCSSignOrder" },
        { QStringLiteral(".~"), QStringLiteral(".."), "stCSSignAlphabet" },
        { QStringLiteral(".~"), QStringLiteral(".\""), "stCSSignAlphabet" },
        { QStringLiteral(".~"), QStringLiteral("."), "stCSSignAlphabet" },
        { QStringLiteral("0123"), QStringLiteral("+-*/"), "stCSSignAlphabet" },
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.toStdString());
        const QJsonArray errors
            = CheckSettingsFile(WriteSettings(dir, settings(valid(c.from, c.to)))).value(QStringLiteral("errors")).toArray();
        ASSERT_EQ(errors.size(), 1);
        const QString e = errors[0].toString();
        EXPECT_TRUE(e.startsWith(QStringLiteral("CardSystem signature settings malformed: ")));
        EXPECT_TRUE(e.contains(QLatin1String(c.key)));
        EXPECT_FALSE(e.contains(kKey.left(20)));
    }
}

TEST(CSSignSettings, MissingValuesMatterOnlyWhenTheStationSigns)
{
    QTemporaryDir dir;
    auto errors = [&](const QString& ini) {
        return CheckSettingsFile(WriteSettings(dir, ini)).value(QStringLiteral("errors")).toArray();
    };
    // A CardSystem server and no global value: the station signs, so the values are needed.
    const QJsonArray missing = errors(settings(QStringLiteral("inCSSignTrail=7")));
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing[0].toString(),
        QString::fromUtf8(msg::CSSignNotSet).arg(QStringLiteral("stCSSignKey, stCSSignOrder, stCSSignAlphabet")));
    // An absent key is reported as "not set".
    EXPECT_EQ(CheckSettingsFile(WriteSettings(dir, settings({}))).value(QStringLiteral("stCSSignKey")).toString(),
        QStringLiteral("not set"));
    // The global value set, or no CardSystem server: nothing is signed.
    EXPECT_TRUE(errors(settings(QStringLiteral("stCSGlobal=G"))).isEmpty());
    QString noServer = settings({});
    noServer.replace(QStringLiteral("stCSServer=cs"), QString());
    EXPECT_TRUE(errors(noServer).isEmpty());
}

} // namespace
