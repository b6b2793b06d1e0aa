/*
 * Checks how ReadSettings turns an INI text into the fields of Shared: defaults for missing or
 * unparsable values, port and timeout ranges, call-centre flags, encodings, restaurant and
 * status-name lists and the database account. Most tests go through the Read helper, which writes
 * the text to a temporary directory, reads it into a fresh Shared and keeps any StationError
 * message, so a test can inspect both the fields and the error. SettingsHooks subclasses record or
 * fail the calls ReadSettings makes into them, which shows the order of those calls. The last
 * tests cover FindSettingsFile and the JSON report of CheckSettingsFile.
 */
#include "core/errors.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/shared.h"
#include "support/stationfixture.h"

#include "core/datetime.h"

#include <QFile>
#include <QJsonArray>
#include <QStringEncoder>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Seven non-empty status names, the fewest that let ReadSettings finish without TooFewStatusNames;
// most inputs end with it so that the reading gets past that check and the hooks after it.
const QString kNames = QStringLiteral("[Status Names]\nst1=A\nst2=B\nst3=C\nst4=D\nst5=E\nst6=F\nst7=G\n");

// Reads `ini` into a fresh Shared; returns the error text, empty when the reading succeeded.
struct Read {
    // Declared first, so it is destroyed last, after shared; the written file lasts as long as the
    // Read object.
    QTemporaryDir dir;
    Shared shared;
    QString error;
    explicit Read(const QString& ini, SettingsHooks* hooks = nullptr)
    {
        // A plain SettingsHooks stands in when the caller passes none, so ReadSettings always gets
        // a reference.
        SettingsHooks none;
        shared.ProgramFile = dir.filePath(QStringLiteral("Qorvel"));
        try {
            // WriteSettings returns the path of the file it wrote. Fields set before a throw stay
            // in shared, so tests can check both the values read so far and the error.
            ReadSettings(shared, WriteSettings(dir, ini), hooks ? *hooks : none);
        } catch (const StationError& e) {
            // Only StationError is caught; any other exception escapes the constructor and fails
            // the test.
            error = e.message();
        }
    }
};

} // namespace

// Each case writes the same text to both port keys. 2233 and 65534 keep the field and append
// ":port" to both addresses. 0 and -5 keep the field but add no suffix. 65535 and 70000 set the
// field to 0, with no suffix. For the unparsable "22x" the main port keeps its default 2233, so
// the main address still gets ":2233", while the mid address stays bare.
TEST(ReadSettings, CashServerAddressFollowsThePortRule)
{
    // port is the text written, field the inVXPort expected after reading, and address and mid the
    // two expected server addresses.
    struct Case {
        QString port;
        qint32 field;
        QString address;
        QString mid;
    };
    const Case cases[] = {
        { QStringLiteral("2233"), 2233, QStringLiteral("srv:2233"), QStringLiteral("mid:2233") },
        { QStringLiteral("0"), 0, QStringLiteral("srv"), QStringLiteral("mid") },
        { QStringLiteral("65535"), 0, QStringLiteral("srv"), QStringLiteral("mid") },
        { QStringLiteral("70000"), 0, QStringLiteral("srv"), QStringLiteral("mid") },
        { QStringLiteral("65534"), 65534, QStringLiteral("srv:65534"), QStringLiteral("mid:65534") },
        { QStringLiteral("-5"), -5, QStringLiteral("srv"), QStringLiteral("mid") },
        { QStringLiteral("22x"), 2233, QStringLiteral("srv:2233"),
            QStringLiteral("mid") }, // unparsable: defaults
    };
    for (const Case& c : cases) {
        // The section and keys are written in other letter cases here ([servers], STVXSERVER), so
        // the passing expectations also show that names match without regard to case.
        Read r(QStringLiteral("[servers]\nSTVXSERVER=srv\ninVXPort=%1\nstVXMidServer=mid\ninVXMidPort=%1\n")
                   .arg(c.port)
            + kNames);
        SCOPED_TRACE(c.port.toStdString());
        EXPECT_TRUE(r.error.isEmpty());
        EXPECT_EQ(r.shared.inVXPort, c.field);
        EXPECT_EQ(r.shared.VXServerAddress, c.address);
        EXPECT_EQ(r.shared.VXMidServerAddress, c.mid);
    }
}

// With no keys the defaults are 5, 30 and 10. Zero, negative or unparsable values fall back to the
// same defaults instead of being kept, unlike the negative port in the test above.
TEST(ReadSettings, CashServerTimeOutsAndTheDatabaseLockWait)
{
    // lines are extra [Servers] lines; connect, answer and lock are the expected
    // inVXConnectTimeout, inVXAnswerTimeout and inDBLockTimeout.
    struct Case {
        QString lines;
        int connect, answer, lock;
    };
    const Case cases[] = {
        { QString(), 5, 30, 10 },
        { QStringLiteral("inVXConnectTimeout=2\ninVXAnswerTimeout=90\ninDBLockTimeout=3\n"), 2, 90, 3 },
        { QStringLiteral("inVXConnectTimeout=0\ninVXAnswerTimeout=-4\ninDBLockTimeout=0\n"), 5, 30, 10 },
        { QStringLiteral("inVXConnectTimeout=x\ninDBLockTimeout=-1\n"), 5, 30, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        // Every case shares the same server line and status names, so only the timeout lines
        // differ.
        Read r(QStringLiteral("[Servers]\nstVXServer=srv\n") + c.lines + kNames);
        EXPECT_EQ(r.shared.inVXConnectTimeout, c.connect);
        EXPECT_EQ(r.shared.inVXAnswerTimeout, c.answer);
        EXPECT_EQ(r.shared.inDBLockTimeout, c.lock);
    }
}

// With boUseCallCenter=0 the reading overrides what the file says: boIsCenter becomes true,
// boDistributedDB false and tiTimeForGetPacks zero. Any non-zero value, here 7, counts as on, and
// then the three keys are taken as written: 20 minutes gives 1,200,000 ms.
TEST(ReadSettings, WithoutCallCentreTheCentreFlagsAreForced)
{
    Read off(
        QStringLiteral(
            "[Settings]\nboUseCallCenter=0\nboIsCenter=0\nboDistributedDB=1\ntiTimeForGetPacks=00:20:00\n")
        + kNames);
    EXPECT_TRUE(off.shared.boIsCenter);
    EXPECT_FALSE(off.shared.boDistributedDB);
    // The time type compares directly with 0.0 here, so a zero time is a zero number.
    EXPECT_EQ(off.shared.tiTimeForGetPacks, 0.0);

    Read on(
        QStringLiteral(
            "[Settings]\nboUseCallCenter=7\nboIsCenter=0\nboDistributedDB=1\ntiTimeForGetPacks=00:20:00\n")
        + kNames);
    EXPECT_TRUE(on.shared.boUseCallCenter);
    EXPECT_FALSE(on.shared.boIsCenter);
    EXPECT_TRUE(on.shared.boDistributedDB);
    EXPECT_EQ(dt::toMilliseconds(on.shared.tiTimeForGetPacks), 20 * 60'000);
}

TEST(ReadSettings, CallCentreKeysLeftOutGiveTheCallCentreDefaults)
{
    // A branch's main station whose file names only the call centre: a branch with its own
    // database, packets awaited 15 minutes; not the centre itself.
    Read branch(QStringLiteral("[Settings]\nboUseCallCenter=1\nboISMainSDisp=1\n") + kNames);
    EXPECT_TRUE(branch.shared.boUseCallCenter);
    EXPECT_FALSE(branch.shared.boIsCenter);
    EXPECT_TRUE(branch.shared.boDistributedDB);
    EXPECT_EQ(dt::toMilliseconds(branch.shared.tiTimeForGetPacks), 15 * 60'000);

    // An unreadable time keeps the default too.
    Read bad(QStringLiteral("[Settings]\nboUseCallCenter=1\ntiTimeForGetPacks=soon\nboIsCenter=1\n") + kNames);
    // boDistributedDB is still true although boIsCenter=1 is given, so the distributed flag keeps
    // its own default when its key is absent.
    EXPECT_TRUE(bad.shared.boIsCenter);
    EXPECT_TRUE(bad.shared.boDistributedDB);
    EXPECT_EQ(dt::toMilliseconds(bad.shared.tiTimeForGetPacks), 15 * 60'000);
}

// Blanks around section names, keys and values are trimmed: "[ Servers ]" matches, " ( None ) " is
// still skipped as a restaurant, and " A " becomes "A". st3 holds only blanks, so it counts as
// empty and the status-name list stops at two entries.
TEST(ReadSettings, BlanksAroundNamesAndValuesAreIgnored)
{
    Read r(QStringLiteral("[ Servers ]\n  stVXServer = cash \ninVXPort = 2234 \n"
                          "[RESTAURANTS]\nr1= ( None ) \nr2 = 7 \n[Status Names]\n"
                          "st1= A \nst2=B\nst3= \nst4=D\n"));
    EXPECT_EQ(r.shared.stVXServer, QStringLiteral("cash"));
    EXPECT_EQ(r.shared.VXServerAddress, QStringLiteral("cash:2234"));
    // ASSERT ends the test before RestForUse[0] is read from an empty list.
    ASSERT_EQ(r.shared.RestForUse.size(), 1u);
    EXPECT_EQ(r.shared.RestForUse[0].restId, 7);
    EXPECT_EQ(r.shared.StatusNames, (QStringList { QStringLiteral("A"), QStringLiteral("B") }));
}

TEST(ReadSettings, FileEncodings)
{
    // The same file saved four ways: UTF-8 and UTF-16 (both byte orders) with a byte-order mark,
    // and without a mark in the file's own code page.
    const QString text = QStringLiteral("[Servers]\r\nstVXServer=cash\r\nstCodePage=KOI8-R\r\n"
                                        "[SwitchUnitsCaptions]\r\nstOper=")
        + QString::fromUtf8("Оператор") + QStringLiteral("\r\n") + kNames;
    // KOI8-R matches the stCodePage line inside the text, so the file without a mark is decoded by
    // the code page it names. The UTF-16 encoders write their own mark through WriteBom, while
    // toUtf8 writes none, so the UTF-8 case prepends the three mark bytes itself.
    QStringEncoder koi("KOI8-R");
    QStringEncoder le(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QStringEncoder be(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        { "utf-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8() },
        { "utf-16le", le.encode(text) },
        { "utf-16be", be.encode(text) },
        { "code page", koi.encode(text) },
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VIRudedo.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        Shared s;
        s.ProgramFile = dir.filePath(QStringLiteral("Qorvel"));
        SettingsHooks none;
        // ReadSettings is called directly, outside Read, so a StationError here fails the test
        // instead of being recorded.
        ReadSettings(s, path, none);
        EXPECT_EQ(s.stVXServer, QStringLiteral("cash")) << c.what;
        EXPECT_EQ(s.stOper, QString::fromUtf8("Оператор")) << c.what;
        // All seven names from kNames, which come after the Cyrillic caption, show that the whole
        // file was decoded.
        EXPECT_EQ(s.StatusNames.size(), 7) << c.what;
    }
}

// Pairs are stRestN and stEMailN counted from index 0, trimmed and joined as "name=address". With
// inSMTPCount=1, two complete pairs are taken. A pair that lacks its address (only stRest0) or is
// absent altogether is passed over, and the next index is used. A count of 0 or below gives no
// pairs, and 5 takes only the three that exist.
TEST(ReadSettings, SmtpPairsFollowTheCountRule)
{
    // pairs is the section body after the count line; expected is RestaurantEmails in order.
    struct Case {
        QString pairs;
        int count;
        QStringList expected;
    };
    const QString p0 = QStringLiteral("stRest0=R0\nstEMail0=a@x\n");
    const QString p1 = QStringLiteral("stRest1= R1 \nstEMail1= b@x \n");
    const QString p2 = QStringLiteral("stRest2=R2\nstEMail2=c@x\n");
    const Case cases[] = {
        { p0 + p1 + p2, 1, { QStringLiteral("R0=a@x"), QStringLiteral("R1=b@x") } },
        { p1 + p2, 1, { QStringLiteral("R1=b@x"), QStringLiteral("R2=c@x") } },
        { QStringLiteral("stRest0=R0\n") + p1 + p2, 1,
            { QStringLiteral("R1=b@x"), QStringLiteral("R2=c@x") } },
        { p0 + p1 + p2, 0, {} },
        { p0 + p1 + p2, -1, {} },
        { p0 + p1 + p2, 5, { QStringLiteral("R0=a@x"), QStringLiteral("R1=b@x"), QStringLiteral("R2=c@x") } },
    };
    for (const Case& c : cases) {
        // %1 takes the number itself, so the negative case writes inSMTPCount=-1.
        Read r(QStringLiteral("[EmailAddresses]\ninSMTPCount=%1\n").arg(c.count) + c.pairs + kNames);
        EXPECT_EQ(r.shared.RestaurantEmails, c.expected) << c.count;
    }
}

// Intervals are read as times and stored in milliseconds. The three section timers drop the
// milliseconds of the setting, while the alarm flash keeps them. Times that do not parse keep the
// defaults: 30,000 for SendExpTimer and 2,000 for the alarm flash.
TEST(ReadSettings, TimerIntervals)
{
    Read r(QStringLiteral("[Update Timer]\nboEnabled_upd=1\ntiInterval_upd=00:01:30.700\n"
                          "[Auto Produce]\nboEnabled_ap=0\ntiInterval_ap=00:00:10\n"
                          "[Auto SendExp]\nboEnabled_ase=1\ntiInterval_ase=garbage\n"
                          "[Settings]\nboAlarmSendExp=1\ntiAlarmFlashTime=half a second\n")
        + kNames);
    EXPECT_EQ(r.shared.UpdateTimer.interval, 90'000); // milliseconds of the setting ignored
    EXPECT_TRUE(r.shared.UpdateTimer.enabled);
    EXPECT_FALSE(r.shared.ProduceTimer.enabled);
    EXPECT_EQ(r.shared.ProduceTimer.interval, 10'000);
    EXPECT_EQ(r.shared.SendExpTimer.interval, 30'000); // unparsable: the default
    // AlarmFlashTimer is switched on by boAlarmSendExp in [Settings]. Its interval comes from
    // tiAlarmFlashTime, which here does not parse.
    EXPECT_EQ(r.shared.AlarmFlashTimer.interval, 2'000);
    EXPECT_TRUE(r.shared.AlarmFlashTimer.enabled);

    Read flash(QStringLiteral("[Settings]\ntiAlarmFlashTime=00:00:01.250\n") + kNames);
    EXPECT_EQ(flash.shared.AlarmFlashTimer.interval, 1'250); // alarm keeps its milliseconds

    Read off(QStringLiteral(
                 "[Settings]\nboAlarmSendExp=0\n[Update Timer]\nboEnabled_upd=1\ntiInterval_upd=00:00:00\n")
        + kNames);
    // boAlarmSendExp=0 turns the alarm flash off, whatever its interval.
    EXPECT_FALSE(off.shared.AlarmFlashTimer.enabled);
    EXPECT_FALSE(off.shared.UpdateTimer.enabled); // a zero interval never fires
}

// Each key holds a value its type can't read: a word or a fraction for an integer, an empty value,
// an out-of-range time, a word for a colour. The expected defaults are inrestid 1, inCSPort 2255,
// inPersonalRole 0 and tiBeepTime 2 s, with clWindow and clWindowText for colours. A negative
// number is a valid colour and is stored as it is.
TEST(ReadSettings, UnparsableValuesGiveTheirDefaults)
{
    Read r(QStringLiteral(
               "[Servers]\ninrestid=abc\ninCSPort=12.5\n[Settings]\ninPersonalRole=\n"
               "tiBeepTime=99:99:99\nboUse_BlackList=yes\n[Colors]\nclAwaitBG=red\nclSendBG=-16777211\n")
        + kNames);
    EXPECT_EQ(r.shared.inrestid, 1);
    EXPECT_EQ(r.shared.inCSPort, 2255);
    EXPECT_EQ(r.shared.inPersonalRole, 0);
    EXPECT_EQ(dt::toMilliseconds(r.shared.tiBeepTime), 2'000);
    EXPECT_TRUE(r.shared.boUse_BlackList);
    // clAwaitBG sets the background of StatusTable[1] and clSendBG that of StatusTable[3]; the
    // table is indexed from 1.
    EXPECT_EQ(r.shared.StatusTable[1].bgColor, clWindow);
    EXPECT_EQ(r.shared.StatusTable[3].bgColor, -16777211);
    EXPECT_EQ(r.shared.StatusTable[3].fontColor, clWindowText);
}

// r1, r2 and so on are read in order. "( None )" is skipped but reading goes on. The first empty
// value ends the list, so r3=7 after an empty r2 is never read. A non-numeric value keeps its text
// with restId 0.
TEST(ReadSettings, RestaurantsSkipNoneAndStopAtTheFirstEmptyEntry)
{
    // expected pairs the text of each RestForUse entry with its restId, in order.
    struct Case {
        QString section;
        std::vector<std::pair<QString, qint32>> expected;
    };
    const Case cases[] = {
        { QStringLiteral("r1=( None )\nr2=5\n"), { { QStringLiteral("5"), 5 } } },
        { QStringLiteral("r1=3\nr2=\nr3=7\n"), { { QStringLiteral("3"), 3 } } },
        { QStringLiteral("r1=3\nr2=( None )\nr3=12\n"),
            { { QStringLiteral("3"), 3 }, { QStringLiteral("12"), 12 } } },
        { QStringLiteral("r1=Main hall\n"), { { QStringLiteral("Main hall"), 0 } } },
        { QString(), {} },
    };
    for (const Case& c : cases) {
        Read r(QStringLiteral("[RESTAURANTS]\n") + c.section + kNames);
        ASSERT_EQ(r.shared.RestForUse.size(), c.expected.size()) << c.section.toStdString();
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(r.shared.RestForUse[i].text, c.expected[i].first);
            EXPECT_EQ(r.shared.RestForUse[i].restId, c.expected[i].second);
        }
    }
    // 5, the one id listed, counts as own; 0 does not, so the skipped "( None )" entry adds no id
    // 0.
    Read own(QStringLiteral("[RESTAURANTS]\nr1=( None )\nr2=5\n") + kNames);
    EXPECT_TRUE(own.shared.IsOwnRestaurant(5));
    EXPECT_FALSE(own.shared.IsOwnRestaurant(0));
}

// Fewer than seven non-empty status names, whether the section is missing or st3 is empty, end the
// reading with TooFewStatusNames. By then loadReferenceLists has run and ForwarderRoles is set,
// but buildAdditionalReports has not run and no StatusTable name is filled.
TEST(ReadSettings, MissingStatusNamesEndTheReadingWithoutNamingTheTable)
{
    // Records each hook call by name, so the test can check which hooks ran and in what order.
    struct Hooks : SettingsHooks {
        QStringList calls;
        void loadReferenceLists(Shared&) override { calls << QStringLiteral("refs"); }
        void buildAdditionalReports(Shared&) override { calls << QStringLiteral("reports"); }
    };
    for (const QString& names :
        { QString(), QStringLiteral("[Status Names]\nst1=A\nst2=B\nst3=\nst4=D\nst5=E\nst6=F\nst7=G\n") }) {
        Hooks hooks;
        Read r(QStringLiteral("[Servers]\nstVXServer=h\n[Settings]\nstExpRoles=4,7,\n") + names, &hooks);
        EXPECT_EQ(r.error, QString::fromUtf8(msg::TooFewStatusNames));
        EXPECT_EQ(hooks.calls, QStringList { QStringLiteral("refs") }); // no additional reports
        for (int i = 1; i <= 7; ++i)
            EXPECT_TRUE(r.shared.StatusTable[i].name.isEmpty());
        EXPECT_EQ(r.shared.stVXServer, QStringLiteral("h")); // what was read stays
        // The trailing comma in "4,7," yields no empty role.
        EXPECT_EQ(r.shared.ForwarderRoles, (QStringList { QStringLiteral("4"), QStringLiteral("7") }));
    }
    Hooks hooks;
    Read ok(
        QStringLiteral("[Status Names]\nst1=A\nst2=B\nst3=C\nst4=D\nst5=E\nst6=F\nst7=G\nst8=H\n"), &hooks);
    EXPECT_TRUE(ok.error.isEmpty());
    EXPECT_EQ(hooks.calls, (QStringList { QStringLiteral("refs"), QStringLiteral("reports") }));
    EXPECT_EQ(ok.shared.StatusNames.size(), 8);
    EXPECT_EQ(ok.shared.StatusTable[7].name, QStringLiteral("G"));
    EXPECT_EQ(ok.shared.StatusTable[7].code, 7);
}

// An exception from loadReferenceLists becomes the reading's error. StatusNames already holds
// seven names, while ForwarderRoles and the StatusTable names stay empty, so those are filled only
// after the hook returns.
TEST(ReadSettings, AFailingReferenceRequestEndsTheReading)
{
    struct Hooks : SettingsHooks {
        void loadReferenceLists(Shared&) override { throw StationError(QStringLiteral("Can not connect")); }
    } hooks;
    Read r(QStringLiteral("[Settings]\nstExpRoles=3\n") + kNames, &hooks);
    EXPECT_EQ(r.error, QStringLiteral("Can not connect"));
    EXPECT_TRUE(r.shared.ForwarderRoles.isEmpty());
    EXPECT_TRUE(r.shared.StatusTable[1].name.isEmpty());
    EXPECT_EQ(r.shared.StatusNames.size(), 7);
}

// createMapWindow is called once when stGMapKey is set, with street taken from boUSAMap_Par (false
// when that key is absent), and not at all without a key.
TEST(ReadSettings, MapWindowHook)
{
    struct Hooks : SettingsHooks {
        QList<bool> maps;
        void createMapWindow(Shared&, bool street) override { maps << street; }
    };
    struct Case {
        QString settings;
        QList<bool> expected;
    };
    const Case cases[] = { { QStringLiteral("boUSAMap_Par=1\nstGMapKey=k\n"), { true } },
        { QStringLiteral("stGMapKey=k\n"), { false } }, { QString(), {} } };
    for (const Case& c : cases) {
        Hooks hooks;
        Read r(QStringLiteral("[Settings]\n") + c.settings + kNames, &hooks);
        EXPECT_EQ(hooks.maps, c.expected);
    }
}

// ScrambleDBText changes its input and UnscrambleDBText reverses it; characters appended after a
// scrambled text are ignored when unscrambling. dbuname and dbpass are unscrambled into the
// account. Without them, stDefDBUser and stDefDBPass are used as written, and with neither the
// account stays empty.
TEST(ReadSettings, DatabaseAccountIsUnscrambledAndThePlaceholderComesFromSettings)
{
    EXPECT_EQ(UnscrambleDBText(ScrambleDBText(QStringLiteral("clerk"))), QStringLiteral("clerk"));
    EXPECT_EQ(QString::fromLatin1(DBAccountPlaceholder).size(), 9);
    EXPECT_NE(ScrambleDBText(QStringLiteral("clerk")), QStringLiteral("clerk"));
    EXPECT_EQ(UnscrambleDBText(ScrambleDBText(QStringLiteral("ab")) + QStringLiteral("ZZ12")),
        QStringLiteral("ab"));

    Read own(QStringLiteral("[Servers]\ndbuname=%1\ndbpass=%2\nstDefDBUser=ADMIN\nstDefDBPass=secret\n")
                 .arg(ScrambleDBText(QStringLiteral("clerk")), ScrambleDBText(QStringLiteral("pw1")))
        + kNames);
    EXPECT_EQ(own.shared.DBUserName, QStringLiteral("clerk"));
    EXPECT_EQ(own.shared.DBPassword, QStringLiteral("pw1"));

    Read builtIn(QStringLiteral("[Servers]\nstDefDBUser=ADMIN\nstDefDBPass=secret\n") + kNames);
    EXPECT_EQ(builtIn.shared.DBUserName, QStringLiteral("ADMIN"));
    EXPECT_EQ(builtIn.shared.DBPassword, QStringLiteral("secret"));

    Read none(kNames); // no default account configured: nothing built in
    EXPECT_TRUE(none.shared.DBUserName.isEmpty());
    EXPECT_TRUE(none.shared.DBPassword.isEmpty());
}

// The missing file is reported by a throw, yet the fields already hold their defaults: no server
// and port 2233, so the address is just ":2233", plus the Cyrillic operator caption, UpdateTimer
// off and AlarmFlashTimer on.
TEST(ReadSettings, MissingFileGivesDefaults)
{
    QTemporaryDir dir;
    Shared s;
    SettingsHooks none;
    EXPECT_THROW(ReadSettings(s, dir.filePath(QStringLiteral("nothing.ini")), none), StationError);
    EXPECT_TRUE(s.stVXServer.isEmpty());
    EXPECT_EQ(s.inVXPort, 2233);
    EXPECT_EQ(s.VXServerAddress, QStringLiteral(":2233"));
    EXPECT_EQ(s.stOper, QString::fromUtf8("Оператор"));
    EXPECT_FALSE(s.UpdateTimer.enabled);
    EXPECT_TRUE(s.AlarmFlashTimer.enabled);
}

// FindSettingsFile matches the file name without regard to case and returns the name as it is on
// disk. In a directory with no match, it returns the path VIRudedo.ini would have there.
TEST(ReadSettings, SettingsFileNameMatchesWithoutCase)
{
    QTemporaryDir dir;
    // The content "x" does not matter; only the file name is looked up.
    WriteSettings(dir, QStringLiteral("x"), QStringLiteral("virudedo.INI"));
    EXPECT_EQ(FindSettingsFile(dir.path()), dir.filePath(QStringLiteral("virudedo.INI")));
    QTemporaryDir empty;
    EXPECT_EQ(FindSettingsFile(empty.path()), empty.filePath(QStringLiteral("VIRudedo.ini")));
}

// CheckSettingsFile returns a JSON object of the state it read. Neither the password values nor
// the password key names appear in it. Port 65535 is reported as 0, with no suffix on the address.
// The 20-minute packet time shows as zero because the call centre is off. Times use hh:mm:ss.zzz,
// and the timers are nested under "timers".
TEST(CheckSettings, ReportHasTheStateAndNoSecrets)
{
    QTemporaryDir dir;
    const QString path = WriteSettings(dir,
        QStringLiteral(
            "[Servers]\nstVXServer=cash\ninVXPort=65535\nstDefDBUser=ADMIN\nstDefDBPass=TopSecret1\n"
            "dbpass=%1\n[EmailAddresses]\nstSMTPPass=TopSecret2\n[Settings]\nstExpRoles=2,5\n"
            "tiTimeForGetPacks=00:20:00\n[Colors]\nclAwaitBG=255\n")
            .arg(ScrambleDBText(QStringLiteral("TopSecret3"))));
    const QJsonObject o = CheckSettingsFile(path);
    const QString text = QString::fromUtf8(QJsonDocument(o).toJson());
    for (const char* secret :
        { "TopSecret1", "TopSecret2", "TopSecret3", "stSMTPPass", "stDefDBPass", "dbpass" })
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    EXPECT_EQ(o.value(QStringLiteral("VXServerAddress")).toString(), QStringLiteral("cash"));
    EXPECT_EQ(o.value(QStringLiteral("inVXPort")).toInt(), 0);
    EXPECT_EQ(o.value(QStringLiteral("DBUserName")).toString(), QStringLiteral("ADMIN"));
    EXPECT_EQ(o.value(QStringLiteral("clAwaitBG")).toInt(), 255);
    EXPECT_EQ(o.value(QStringLiteral("tiBeepTime")).toString(), QStringLiteral("00:00:02.000"));
    EXPECT_EQ(o.value(QStringLiteral("tiTimeForGetPacks")).toString(), QStringLiteral("00:00:00.000"));
    EXPECT_EQ(o.value(QStringLiteral("boIsCenter")).toBool(), true);
    EXPECT_EQ(o.value(QStringLiteral("ForwarderRoles")).toArray(),
        (QJsonArray { QStringLiteral("2"), QStringLiteral("5") }));
    const QJsonObject alarm
        = o.value(QStringLiteral("timers")).toObject().value(QStringLiteral("AlarmFlashTimer")).toObject();
    EXPECT_EQ(alarm.value(QStringLiteral("enabled")).toBool(), true);
    EXPECT_EQ(alarm.value(QStringLiteral("interval")).toInt(), 2000);
    // This file has no status names, so its only error is TooFewStatusNames. The second file has
    // names but no cash server, so it gets NoVXServer instead.
    EXPECT_EQ(o.value(QStringLiteral("errors")).toArray(),
        QJsonArray { QString::fromUtf8(msg::TooFewStatusNames) });

    // The second file is written to the same directory under another name and holds only the
    // status names.
    const QJsonObject empty = CheckSettingsFile(WriteSettings(dir, kNames, QStringLiteral("b.ini")));
    EXPECT_EQ(
        empty.value(QStringLiteral("errors")).toArray(), QJsonArray { QString::fromUtf8(msg::NoVXServer) });
}
