/*
 * Runs the built station program as a child process and checks what it prints, either for
 * `--check-settings` or for `--scramble`. `runStation` collects the exit code and both output
 * streams. The tests read standard output as one JSON object holding the effective settings, the
 * values derived from them, the timers and an `errors` list. Settings files come from
 * `WriteSettings` and `MinimalSettings` in a temporary directory, and one test uses the shipped
 * sample file. Secrets must be reported only as "set" or "not set", never as their text.
 */
#include "core/messages.h"
#include "core/settings.h"
#include "support/stationfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
// The exit code stays -1 unless the child ends normally, so a crash can never pass an `exitCode ==
// 0` assertion.
struct ProcessResult {
    int exitCode = -1;
    QByteArray out, err;
};
ProcessResult runStation(const QStringList& args)
{
    QProcess p;
    p.start(StationExecutable(), args);
    // The result of the wait is not checked here; callers judge the run by `exitCode` and the
    // captured streams.
    p.waitForFinished(30'000);
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
        p.readAllStandardError() };
}
} // namespace

TEST(CheckSettingsCommand, PrintsTheEffectiveStateAsJson)
{
    QTemporaryDir dir;
    // Each NeverShown value is a secret that must stay out of the output. Three rows each set up a
    // case checked below: `inSMTPCount=1` with three restaurant/e-mail pairs, only four status
    // names, and `inCSReadTimeout=0`.
    const QString path = WriteSettings(dir,
        QStringLiteral(
            "[Servers]\nstVXServer=cash.local\ninVXPort=2233\nstVXMidServer=mid\ninVXMidPort=65535\n"
            "stDefDBUser=OWNER\nstDefDBPass=NeverShown1\nstCSKey=NeverShown3\nstCSGlobal=NeverShown4\n"
            "inCSReadTimeout=0\ninCSConnectTimeout=3\n[EmailAddresses]\nstSMTPPass="
            "NeverShown2\ninSMTPCount=1\n"
            "stRest0=R0\nstEMail0=a@x\nstRest1=R1\nstEMail1=b@x\nstRest2=R2\nstEMail2=c@x\n"
            "[Settings]\nboUseCallCenter=0\nboIsCenter=0\nstExpRoles=3,4\nstGMapKey=NeverShown5\n[Update Timer]\nboEnabled_upd=1\n"
            "tiInterval_upd=00:01:30\n[RESTAURANTS]\nr1=( None )\nr2=5\n[Status "
            "Names]\nst1=a\nst2=b\nst3=c\nst4=d\n"));
    const ProcessResult r = runStation({ QStringLiteral("--check-settings"), path });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("NeverShown"));
    QJsonParseError perr;
    const QJsonObject o = QJsonDocument::fromJson(r.out, &perr).object();
    ASSERT_EQ(perr.error, QJsonParseError::NoError);
    EXPECT_EQ(o.value(QStringLiteral("stVXServer")).toString(), QStringLiteral("cash.local"));
    // The port is joined to the host as host:port. The mid server comes out as its bare name even
    // though `inVXMidPort` is 65535.
    EXPECT_EQ(o.value(QStringLiteral("VXServerAddress")).toString(), QStringLiteral("cash.local:2233"));
    EXPECT_EQ(o.value(QStringLiteral("VXMidServerAddress")).toString(), QStringLiteral("mid"));
    EXPECT_EQ(o.value(QStringLiteral("DBUserName")).toString(), QStringLiteral("OWNER"));
    // Secrets are said to be set or not, never shown; the CardSystem time-outs (0: the default).
    for (const auto& [key, shown] : { std::pair { "stCSKey", "set" }, std::pair { "stCSGlobal", "set" },
             std::pair { "stGMapKey", "set" }, std::pair { "stCSSignKey", "not set" } })
        EXPECT_EQ(o.value(QLatin1String(key)).toString(), QLatin1String(shown)) << key;
    EXPECT_EQ(o.value(QStringLiteral("inCSConnectTimeout")).toInt(), 3);
    EXPECT_EQ(o.value(QStringLiteral("inCSReadTimeout")).toInt(), 60);
    // The file says `boIsCenter=0`, yet with `boUseCallCenter=0` the effective value is true and
    // the pack interval below is zero. The next test covers the call-centre case.
    EXPECT_TRUE(o.value(QStringLiteral("boIsCenter")).toBool());
    EXPECT_FALSE(o.value(QStringLiteral("boDistributedDB")).toBool());
    EXPECT_EQ(o.value(QStringLiteral("tiTimeForGetPacks")).toString(), QStringLiteral("00:00:00.000"));
    // `inSMTPCount=1` yields two pairs, R0 and R1; the third pair in the file is left out.
    EXPECT_EQ(o.value(QStringLiteral("RestaurantEmails")).toArray(),
        (QJsonArray { QStringLiteral("R0=a@x"), QStringLiteral("R1=b@x") }));
    // The "( None )" entry under [RESTAURANTS] is dropped, so only r2's 5 remains.
    EXPECT_EQ(o.value(QStringLiteral("RestForUse")).toArray(), QJsonArray { QStringLiteral("5") });
    EXPECT_EQ(o.value(QStringLiteral("StatusNames")).toArray().size(), 4);
    EXPECT_EQ(o.value(QStringLiteral("ForwarderRoles")).toArray(),
        (QJsonArray { QStringLiteral("3"), QStringLiteral("4") }));
    const QJsonObject timers = o.value(QStringLiteral("timers")).toObject();
    // The interval 00:01:30 becomes 90000: 90 s × 1000 ms.
    EXPECT_EQ(timers.value(QStringLiteral("UpdateTimer")).toObject(),
        (QJsonObject { { QStringLiteral("enabled"), true }, { QStringLiteral("interval"), 90000 } }));
    EXPECT_EQ(
        timers.value(QStringLiteral("ProduceTimer")).toObject().value(QStringLiteral("enabled")).toBool(),
        false);
    // These timers are not in the file, yet they still appear in the output.
    for (const char* key : { "SendExpTimer", "AlarmFlashTimer" })
        EXPECT_TRUE(timers.contains(QLatin1String(key)));
    // Four status names are too few, and that is the only error reported. The shipped sample, with
    // seven names, reports none.
    EXPECT_EQ(o.value(QStringLiteral("errors")).toArray(),
        QJsonArray { QString::fromUtf8(msg::TooFewStatusNames) });
}

TEST(CheckSettingsCommand, CallCentreDefaultsOfAMinimalBranchFile)
{
    QTemporaryDir dir;
    // `MinimalSettings` wraps `boUseCallCenter=1` into a minimal file. The station then is not a
    // centre, uses the distributed database and reads packs every 15 minutes.
    const QString path = WriteSettings(dir, MinimalSettings(QStringLiteral("[Settings]\nboUseCallCenter=1\n")));
    const ProcessResult r = runStation({ QStringLiteral("--check-settings"), path });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_FALSE(o.value(QStringLiteral("boIsCenter")).toBool());
    EXPECT_TRUE(o.value(QStringLiteral("boDistributedDB")).toBool());
    EXPECT_EQ(o.value(QStringLiteral("tiTimeForGetPacks")).toString(), QStringLiteral("00:15:00.000"));
}

TEST(CheckSettingsCommand, TheShippedSampleIsClean)
{
    const ProcessResult r = runStation(
        { QStringLiteral("--check-settings"), QStringLiteral(DSP_SOURCE_DIR "/share/VIRudedo.ini") });
    ASSERT_EQ(r.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_TRUE(o.value(QStringLiteral("errors")).toArray().isEmpty());
    EXPECT_EQ(o.value(QStringLiteral("VXServerAddress")).toString(), QStringLiteral("127.0.0.1:2233"));
    EXPECT_EQ(o.value(QStringLiteral("StatusNames")).toArray().size(), 7);
    EXPECT_FALSE(o.value(QStringLiteral("DBUserName")).toString().isEmpty());
    // The sample's password text must not leak into the output, even though the user name is
    // shown.
    EXPECT_FALSE(r.out.contains("masterkey"));
    // Non-Latin text from the sample file must come through intact as UTF-8.
    EXPECT_EQ(o.value(QStringLiteral("stOper")).toString(), QString::fromUtf8("Оператор"));
}

TEST(CheckSettingsCommand, UnreadableFileAndScramble)
{
    const ProcessResult missing
        = runStation({ QStringLiteral("--check-settings"), QStringLiteral("/nonexistent/VIRudedo.ini") });
    // A file that cannot be read exits with 1, leaves standard output empty and explains why on
    // standard error.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_FALSE(missing.err.isEmpty());

    QProcess p;
    p.start(StationExecutable(), { QStringLiteral("--scramble") });
    // `--scramble` reads its text from standard input. Closing the write channel ends that input,
    // so the command does not wait for more.
    p.write("clerk\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30'000));
    // Only the round trip is checked: unscrambling the printed, trimmed text gives back "clerk".
    EXPECT_EQ(
        UnscrambleDBText(QString::fromLatin1(p.readAllStandardOutput()).trimmed()), QStringLiteral("clerk"));
}
