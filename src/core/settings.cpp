/*
 * Loads the station settings from its profile file into Shared and reports them. fields() ties
 * each key to its section and Shared member, and read() fills one member with the IniFile reader
 * chosen by the member's type, keeping the member's current value as the default. ReadSettings
 * reads the keys in a fixed order of steps, derives server addresses, the database account, timers
 * and the status table from them, and calls the hooks at set points. SettingsReport and
 * CheckSettingsFile turn a finished read into JSON, leaving the values of the secret fields out.
 */
#include "core/settings.h"

#include "core/cssignscheme.h"
#include "core/datetime.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/shared.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>

#include <variant>

// Plain text which, stored scrambled in "dbuname" or "dbpass", or with that key missing, makes the
// account fall back to stDefDBUser or stDefDBPass.
const char* const DBAccountPlaceholder = "%DEFAULT%";

namespace {

// Scrambling constants of the stored database account.
constexpr unsigned char kScrambleXor = 0x5A;
// Scrambling adds this after the XOR, modulo 256; unscrambling subtracts it before the XOR, so the
// two undo each other.
constexpr unsigned char kScrambleAdd = 0x07;

using Member = std::variant<QString Shared::*, qint32 Shared::*, bool Shared::*, double Shared::*>;

// One row of fields(): the section and key, the Shared member filled, and `secret`, which keeps
// the value out of SettingsReport's plain listing.
struct Field {
    const char* section;
    const char* key;
    Member member;
    bool secret = false;
};

// Builds a Field whose key is the member's own name turned into text, so a key and its member
// cannot be spelled differently.
#define F(section, name)                                                                                     \
    Field                                                                                                    \
    {                                                                                                        \
        section, #name, &Shared::name                                                                        \
    }

// Every settings key the station reads, with the field it fills. The prefix of the key gives
// the reading rule (st text, in integer, bo boolean, ti time, cl colour).
const std::vector<Field>& fields()
{
    // Built once, on the first call; field() searches it linearly by key name.
    static const std::vector<Field> table = {
        F("Main", inState),
        F("Main", inLeft),
        F("Main", inTop),
        F("Main", inHeight),
        F("Main", inWidth),

        F("Servers", stDBServer),
        F("Servers", stDefCharSet),
        F("Servers", stVXServer),
        F("Servers", inVXPort),
        F("Servers", inVXConnectTimeout),
        F("Servers", inVXAnswerTimeout),
        F("Servers", inDBLockTimeout),
        F("Servers", stVXMidServer),
        F("Servers", inVXMidPort),
        F("Servers", stvx7table),
        F("Servers", inrestid),
        F("Servers", invx7category),
        F("Servers", inCSIdent),
        F("Servers", inDLVExtSource),
        F("Servers", inInetExtSource),
        F("Servers", stCSServer),
        F("Servers", inCSPort),
        Field { "Servers", "stCSKey", &Shared::stCSKey, true },
        Field { "Servers", "stCSGlobal", &Shared::stCSGlobal, true },
        F("Servers", stCSUnit),
        F("Servers", stCSUser),
        F("Servers", inCSConnectTimeout),
        F("Servers", inCSReadTimeout),
        Field { "Servers", "stCSSignKey", &Shared::stCSSignKey, true },
        F("Servers", inCSSignTrail),
        F("Servers", stCSSignOrder),
        F("Servers", stCSSignAlphabet),
        F("Servers", stCodePage),
        F("Servers", stVXLibrary),
        F("Servers", stDefDBUser),
        Field { "Servers", "stDefDBPass", &Shared::stDefDBPass, true },

        F("Settings", boSendExpSMS),
        F("Settings", tiBeepTime),
        F("Settings", stBeepSound),
        F("Settings", boFiskSendExp),
        F("Settings", inPersonalRole),
        F("Settings", stExpRoles),
        F("Settings", boISMainSDisp),
        F("Settings", boUseCallCenter),
        F("Settings", boIsCenter),
        F("Settings", boDistributedDB),
        F("Settings", tiTimeForGetPacks),
        F("Settings", boAlarmSendExp),
        F("Settings", boAlarmLateRisk),
        F("Settings", tiAlarmFlashTime),
        F("Settings", boUse_BlackList),
        F("Settings", boUseKitReadyOrder),
        F("Settings", boUse_TouchScreen),
        F("Settings", boCanEditOrder),
        F("Settings", boUse_CarList),
        F("Settings", boUse_DLVPersonal),
        F("Settings", boUSAMap_Par),
        Field { "Settings", "stGMapKey", &Shared::stGMapKey, true },

        F("MainLayOut", boAdvInfoAutoHide),

        F("Address", stCountry_our),
        F("Address", stState_our),
        F("Address", stCity_our),
        F("Address", stStreet_our),
        F("Address", stHouse_our),
        F("Address", stBuilding_our),

        F("Colors", clAwaitBG),
        F("Colors", clAwaitF),
        F("Colors", clProduceBG),
        F("Colors", clProduceF),
        F("Colors", clSendBG),
        F("Colors", clSendF),
        F("Colors", clDoneBG),
        F("Colors", clDoneF),
        F("Colors", clArchiveBG),
        F("Colors", clArchiveF),
        F("Colors", clUpdatedBG),
        F("Colors", clUpdatedF),
        F("Colors", clKitReadyBG),
        F("Colors", clKitReadyF),
        F("Colors", clUnGetPackBG_Color),
        F("Colors", clUnGetPackF_Color),
        F("Colors", clAlarmColorBG),
        F("Colors", clAlarmColorF),
        F("Colors", clLateRiskBG),
        F("Colors", clLateRiskF),

        F("Update Timer", boEnabled_upd),
        F("Update Timer", tiInterval_upd),
        F("Auto Produce", boEnabled_ap),
        F("Auto Produce", tiInterval_ap),
        F("Auto SendExp", boEnabled_ase),
        F("Auto SendExp", tiInterval_ase),

        F("SwitchUnitsCaptions", stVXCash),
        F("SwitchUnitsCaptions", stOper),
        F("SwitchUnitsCaptions", stRunCash),

        F("Printers", boAutoPrintInvoice),
        F("Printers", boReportsToValue),
        F("Printers", inLabelWidth),
        F("Printers", inLabelHeight),
        F("Printers", stLabelPrinter),
        F("StatusesForPrintInvoice", boPrnToStatus2),
        F("StatusesForPrintInvoice", boPrnToStatus3),

        F("EmailAddresses", stSMTPServer),
        F("EmailAddresses", stSMTPCharSet),
        F("EmailAddresses", stSMTPUser),
        Field { "EmailAddresses", "stSMTPPass", &Shared::stSMTPPass, true },
        F("EmailAddresses", stSMTPFrom),
        F("EmailAddresses", stSMTPReplayTo),
        F("EmailAddresses", inSMTPCount),
        F("EmailAddresses", inSMTPPort),
        F("EmailAddresses", boSMTPUseTLS),

        F("DLV_TYPES", in21),
    };
    return table;
}

#undef F

const Field& field(const char* key)
{
    for (const Field& f : fields())
        if (qstrcmp(f.key, key) == 0)
            return f;
    // A key missing from the table ends the program through qFatal.
    qFatal("unknown settings key %s", key);
}

// Reads one key into its field; the field's current value is the default.
void read(const IniFile& ini, Shared& s, const char* key)
{
    const Field& f = field(key);
    const QString section = QString::fromLatin1(f.section);
    const QString name = QString::fromLatin1(f.key);
    std::visit(
        [&](auto m) {
            using T = std::remove_reference_t<decltype(s.*m)>;
            // QString, bool and double members each have one reader; qint32 members are split at
            // run time by the "cl" prefix, e.g. clDoneBG is read as a colour and inVXPort as a
            // decimal integer.
            if constexpr (std::is_same_v<T, QString>)
                s.*m = ini.readString(section, name, s.*m);
            else if constexpr (std::is_same_v<T, bool>)
                s.*m = ini.readBool(section, name, s.*m);
            else if constexpr (std::is_same_v<T, double>)
                s.*m = ini.readTime(section, name, s.*m);
            else if (name.startsWith(QLatin1String("cl")))
                s.*m = ini.readColor(section, name, s.*m);
            else
                s.*m = ini.readInteger(section, name, s.*m);
        },
        f.member);
}

void readAll(const IniFile& ini, Shared& s, std::initializer_list<const char*> keys)
{
    // Keys are read in the order given; a key listed twice is read again and overwrites the first
    // result.
    for (const char* k : keys)
        read(ini, s, k);
}

// A port above 65534 counts as 0 (no port in the address).
void clampPort(qint32& port)
{
    // E.g. 70000 gives 0 and 65534 stays; values below zero are left as they are.
    if (port > 65534)
        port = 0;
}

// Timer interval of the three periodic timers: hours, minutes and seconds of the time value;
// its milliseconds are ignored.
int wholeSecondsInterval(double dayFraction)
{
    const QTime t = dt::toTime(dayFraction);
    // E.g. 0.5 of a day (12:00:00) gives 43,200,000 ms, and 00:00:30.500 gives 30,000 ms.
    return t.hour() * 3'600'000 + t.minute() * 60'000 + t.second() * 1'000;
}

// A timer runs when it is enabled and has a positive interval (a zero interval never fires).
TimerSetting timer(bool enabled, qint64 interval)
{
    // The interval is narrowed to int; an interval of 0 gives a stopped timer even when `enabled`
    // is true.
    return TimerSetting { enabled && interval > 0, int(interval) };
}

QString account(const QString& scrambled, const QString& fallback)
{
    // The stored text is unscrambled first, so the placeholder is compared in plain form; any
    // other plain text is the account itself.
    const QString plain = UnscrambleDBText(scrambled);
    return plain == QLatin1String(DBAccountPlaceholder) ? fallback : plain;
}

} // namespace

QString ScrambleDBText(const QString& plain)
{
    QString out;
    // Works on the UTF-8 bytes, each giving two upper-case hex digits, so the result is twice the
    // byte count. E.g. byte 0xA5: 0xA5 XOR 0x5A = 0xFF, plus 7 wraps to 0x06, giving "06".
    for (char c : plain.toUtf8()) {
        const unsigned char b
            = static_cast<unsigned char>((static_cast<unsigned char>(c) ^ kScrambleXor) + kScrambleAdd);
        out += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString UnscrambleDBText(const QString& scrambled)
{
    QByteArray bytes;
    const QString t = scrambled.trimmed();
    // Takes two hex digits at a time after trimming; an odd last character is dropped, and the
    // first pair that is not hex ends the reading, keeping the bytes before it. E.g. "06": 0x06 -
    // 7 wraps to 0xFF, XOR 0x5A gives 0xA5.
    for (qsizetype i = 0; i + 1 < t.size(); i += 2) {
        bool ok = false;
        const uint v = t.mid(i, 2).toUInt(&ok, 16);
        if (!ok)
            break;
        bytes += char(static_cast<unsigned char>(v - kScrambleAdd) ^ kScrambleXor);
    }
    return QString::fromUtf8(bytes);
}

bool SaveLogged(const IniFile& ini, Shared& shared)
{
    // On failure the log line carries the file path and the reason from IniFile::errorString().
    if (ini.save())
        return true;
    shared.WriteLog(QString::fromUtf8(msg::LogCannotWriteFile).arg(ini.path(), ini.errorString()));
    return false;
}

IniFile OpenSettingsFile(const QString& path, const QString& codePage)
{
    // A file without a byte-order mark is read in its own code page (`stCodePage`, itself
    // plain ASCII in any code page).
    IniFile ini(path, codePage);
    // The first open uses the given code page only to read stCodePage; an empty value, or the same
    // name apart from case, keeps this first open, and any other name reopens the file in that
    // code page.
    const QString own = ini.readString(QStringLiteral("Servers"), QStringLiteral("stCodePage"));
    if (!own.isEmpty() && own.compare(codePage, Qt::CaseInsensitive) != 0)
        ini = IniFile(path, own);
    return ini;
}

QString FindSettingsFile(const QString& programDir)
{
    const QDir dir(programDir);
    const QString wanted = QStringLiteral("VIRudedo.ini");
    // Matches the file name without regard to case, hidden files included; with no match the path
    // gets the wanted spelling, so a new file is created under that name.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return dir.filePath(wanted);
}

void ReadSettings(Shared& s, const QString& iniPath, SettingsHooks& hooks)
{
    // 1. program paths
    if (s.ProgramFile.isEmpty())
        s.ProgramFile = QCoreApplication::applicationFilePath();
    // Paths already set are kept; ProgramDir always ends with '/'.
    if (s.ProgramDir.isEmpty())
        s.ProgramDir = QFileInfo(s.ProgramFile).absolutePath() + QLatin1Char('/');
    s.SettingsFile = iniPath;
    const IniFile ini = OpenSettingsFile(iniPath, s.stCodePage);
    auto str = [&](const char* section, const char* key, const QString& def = {}) {
        return ini.readString(QString::fromLatin1(section), QString::fromLatin1(key), def);
    };

    // 2. window placement (applied by the main window)
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        app && app->primaryScreen()) {
        // The screen size is the default size, with 30 pixels less height; it is set only under a
        // GUI application with a primary screen, otherwise the defaults in Shared stay.
        const QSize screen = app->primaryScreen()->size();
        s.inHeight = screen.height() - 30;
        s.inWidth = screen.width();
    }
    read(ini, s, "inState");
    // Position and size come from the file only when inState is 0; any other state keeps the
    // screen-based size.
    if (s.inState == 0)
        readAll(ini, s, { "inLeft", "inTop", "inHeight", "inWidth" });

    // 3. database account, character set, middle server
    read(ini, s, "stDBServer");
    // The scrambled placeholder is the default for dbuname and dbpass, so a missing key
    // unscrambles to the placeholder and falls back to stDefDBUser or stDefDBPass; those two are
    // read first for that reason.
    const QString builtIn = ScrambleDBText(QString::fromLatin1(DBAccountPlaceholder));
    readAll(ini, s, { "stDefDBUser", "stDefDBPass" });
    s.DBUserName = account(str("Servers", "dbuname", builtIn), s.stDefDBUser);
    s.DBPassword = account(str("Servers", "dbpass", builtIn), s.stDefDBPass);
    readAll(ini, s, { "stDefCharSet", "stVXServer", "stVXMidServer", "inVXMidPort" });
    // Clamped before ServerAddress uses it; the same is done for inVXPort in step 6.
    clampPort(s.inVXMidPort);
    s.VXMidServerAddress = ServerAddress(s.stVXMidServer, s.inVXMidPort);

    // 4. - 5.
    readAll(ini, s,
        { "boSendExpSMS", "tiBeepTime", "stBeepSound", "boFiskSendExp", "inPersonalRole", "stExpRoles" });
    // in21 is the single key of the "DLV_TYPES" section.
    read(ini, s, "in21");

    // 6. cash server, CardSystem
    readAll(ini, s, { "stVXServer", "inVXPort", "stvx7table", "inrestid", "invx7category", "inCSIdent" });
    clampPort(s.inVXPort);
    s.VXServerAddress = ServerAddress(s.stVXServer, s.inVXPort);
    // The defaults below replace values read as 0 or negative, not only missing keys.
    readAll(ini, s, { "inVXConnectTimeout", "inVXAnswerTimeout" });
    // A time-out of 0 or below would wait for ever: the default instead.
    if (s.inVXConnectTimeout <= 0)
        s.inVXConnectTimeout = Shared::DefaultVXConnectTimeout;
    if (s.inVXAnswerTimeout <= 0)
        s.inVXAnswerTimeout = Shared::DefaultVXAnswerTimeout;
    // The main connection's lock wait: 0 or below would wait for ever, so the default instead.
    read(ini, s, "inDBLockTimeout");
    if (s.inDBLockTimeout <= 0)
        s.inDBLockTimeout = Shared::DefaultDBLockTimeout;
    // The stCodePage read here changes only Shared; this file was already opened in its own code
    // page by OpenSettingsFile.
    readAll(ini, s,
        { "inDLVExtSource", "inInetExtSource", "stCSServer", "inCSPort", "stCSKey", "stCSGlobal", "stCSUnit",
            "stCSUser", "stCSSignKey", "inCSSignTrail", "stCSSignOrder", "stCSSignAlphabet", "stCodePage",
            "stVXLibrary", "inCSConnectTimeout", "inCSReadTimeout" });
    // A CardSystem time-out of 0 or below would wait for ever: the default instead.
    if (s.inCSConnectTimeout <= 0)
        s.inCSConnectTimeout = Shared::DefaultCSConnectTimeout;
    if (s.inCSReadTimeout <= 0)
        s.inCSReadTimeout = Shared::DefaultCSReadTimeout;

    // 7. call-centre mode
    readAll(ini, s, { "boISMainSDisp", "boUseCallCenter" });
    // In call-centre mode the defaults are set before reading so that keys missing from the file
    // keep them; otherwise the three values are fixed and the file's keys are not read.
    if (s.boUseCallCenter) {
        // The call-centre defaults: a branch with its own database, packets awaited 15 minutes.
        s.boIsCenter = false;
        s.boDistributedDB = true;
        s.tiTimeForGetPacks = dt::fromMilliseconds(15 * 60'000);
        readAll(ini, s, { "boIsCenter", "boDistributedDB", "tiTimeForGetPacks" });
    } else {
        s.boIsCenter = true;
        s.boDistributedDB = false;
        s.tiTimeForGetPacks = 0.0;
    }

    // 8. alarm flash timer
    read(ini, s, "boAlarmSendExp");
    read(ini, s, "boAlarmLateRisk");
    // The flash timer also runs for orders at risk of being late when they are to flash.
    if (s.boAlarmSendExp || s.boAlarmLateRisk) {
        // The default flash time is 2 seconds; the timer interval is the read time in
        // milliseconds, and a zero time gives a stopped timer through timer().
        s.tiAlarmFlashTime = ini.readTime(
            QStringLiteral("Settings"), QStringLiteral("tiAlarmFlashTime"), dt::fromMilliseconds(2'000));
        s.AlarmFlashTimer = timer(true, dt::toMilliseconds(s.tiAlarmFlashTime));
    } else {
        // Stopped, but the interval from an earlier read is kept.
        s.AlarmFlashTimer = TimerSetting { false, s.AlarmFlashTimer.interval };
    }

    // 9. the remaining "Settings" keys, the panel, the maps, the own address
    readAll(ini, s,
        { "boUse_BlackList", "boUseKitReadyOrder", "boUse_TouchScreen", "boCanEditOrder", "boUse_CarList",
            "boUse_DLVPersonal", "boAdvInfoAutoHide", "boUSAMap_Par", "stGMapKey", "stCountry_our",
            "stState_our", "stCity_our", "stStreet_our", "stHouse_our", "stBuilding_our" });
    // The USA map takes precedence; otherwise a map window is made only when stGMapKey is not
    // empty, and with neither no hook is called.
    if (s.boUSAMap_Par)
        hooks.createMapWindow(s, true);
    else if (!s.stGMapKey.isEmpty())
        hooks.createMapWindow(s, false);

    // 10. colours of the status table
    readAll(ini, s,
        { "clAwaitBG", "clAwaitF", "clProduceBG", "clProduceF", "clSendBG", "clSendF", "clDoneBG", "clDoneF",
            "clArchiveBG", "clArchiveF", "clUpdatedBG", "clUpdatedF", "clKitReadyBG", "clKitReadyF",
            "clUnGetPackBG_Color", "clUnGetPackF_Color", "clAlarmColorBG", "clAlarmColorF", "clLateRiskBG",
            "clLateRiskF" });
    // Entry 0 is a placeholder so the array indices match status table entries 1 to 9; the loop
    // fills only 1 to 9, and the clLateRisk colours are read but not placed in the table.
    const std::pair<qint32, qint32> colours[10] = { { 0, 0 }, { s.clAwaitBG, s.clAwaitF },
        { s.clProduceBG, s.clProduceF }, { s.clSendBG, s.clSendF }, { s.clDoneBG, s.clDoneF },
        { s.clArchiveBG, s.clArchiveF }, { s.clUpdatedBG, s.clUpdatedF }, { s.clKitReadyBG, s.clKitReadyF },
        { s.clUnGetPackBG_Color, s.clUnGetPackF_Color }, { s.clAlarmColorBG, s.clAlarmColorF } };
    for (int i = 1; i <= 9; ++i) {
        s.StatusTable[i].bgColor = colours[i].first;
        s.StatusTable[i].fontColor = colours[i].second;
    }
    // Entries 8 and 9 get their codes here; entries 1 to 7 get codes and names in step 18.
    s.StatusTable[8].code = 8;
    s.StatusTable[9].code = 9;
    s.AlarmFlashPhase = true;

    // 11. - 12.
    readAll(ini, s,
        { "boEnabled_upd", "tiInterval_upd", "boEnabled_ap", "tiInterval_ap", "boEnabled_ase",
            "tiInterval_ase", "stVXCash", "stOper", "stRunCash", "boAutoPrintInvoice", "boReportsToValue",
            "boPrnToStatus2", "boPrnToStatus3", "stSMTPServer", "stSMTPCharSet", "stSMTPUser", "stSMTPPass",
            "stSMTPFrom", "stSMTPReplayTo", "inSMTPCount", "inLabelWidth", "inLabelHeight", "stLabelPrinter",
            "inSMTPPort", "boSMTPUseTLS" });

    // 13. the reference lists start empty; restaurant e-mail pairs
    s.Employees.clear();
    s.Voids.clear();
    s.Restaurants.clear();
    s.OrderTypes.clear();
    s.Roles.clear();
    s.ForwarderRoles.clear();
    s.RestaurantEmails.clear();
    s.RestForUse.clear();
    // Scans the pairs stRestN and stEMailN for N from 0 to 500, also ending once `taken` passes
    // inSMTPCount; a pair with either side blank is skipped and not counted, and each kept pair is
    // stored as "rest=mail", both sides trimmed.
    if (s.inSMTPCount > 0) {
        int taken = 0;
        for (int n = 0; n <= 500 && taken <= s.inSMTPCount; ++n) {
            const QString rest
                = str("EmailAddresses", qPrintable(QStringLiteral("stRest%1").arg(n))).trimmed();
            const QString mail
                = str("EmailAddresses", qPrintable(QStringLiteral("stEMail%1").arg(n))).trimmed();
            if (rest.isEmpty() || mail.isEmpty())
                continue;
            s.RestaurantEmails << rest + QLatin1Char('=') + mail;
            ++taken;
        }
    }

    // 14. the three periodic timers
    s.UpdateTimer = timer(s.boEnabled_upd, wholeSecondsInterval(s.tiInterval_upd));
    s.ProduceTimer = timer(s.boEnabled_ap, wholeSecondsInterval(s.tiInterval_ap));
    s.SendExpTimer = timer(s.boEnabled_ase, wholeSecondsInterval(s.tiInterval_ase));

    // 15. status names
    s.StatusNames.clear();
    // Reads st1, st2 and so on until the first missing or empty key; a gap ends the list, so names
    // after it are never read.
    for (int n = 1;; ++n) {
        const QString name = str("Status Names", qPrintable(QStringLiteral("st%1").arg(n)));
        if (name.isEmpty())
            break;
        s.StatusNames << name;
    }

    // 16. the restaurants served in call-centre work; the entry text is the restaurant id
    for (int n = 1;; ++n) {
        // Scans r1, r2 and so on to the first missing or empty key; "( None )" entries are skipped
        // without ending the scan, and a text that is not a number keeps its text with id 0.
        const QString text = str("RESTAURANTS", qPrintable(QStringLiteral("r%1").arg(n)));
        if (text.isEmpty())
            break;
        if (text == QLatin1String("( None )"))
            continue;
        bool ok = false;
        const qint32 id = text.trimmed().toInt(&ok);
        s.RestForUse.push_back(TRestForUse { text, ok ? id : 0 });
    }

    // 17. reference lists from the cash server; forwarder roles
    hooks.loadReferenceLists(s);
    s.ForwarderRoles = SplitToList(s.stExpRoles, QLatin1Char(','));

    // 18. status table names
    if (s.StatusNames.size() < 7)
        throw StationError(QString::fromUtf8(msg::TooFewStatusNames));
    // Entries 1 to 7 take the first seven names; further names are kept only in StatusNames.
    for (int n = 1; n <= 7; ++n) {
        s.StatusTable[n].code = qint16(n);
        s.StatusTable[n].name = s.StatusNames[n - 1];
    }

    // 19.
    hooks.buildAdditionalReports(s);
}

QJsonObject SettingsReport(const Shared& s, const QStringList& errors)
{
    QJsonObject o;
    for (const Field& f : fields()) {
        // Secret fields are skipped here and listed below only as set or not set.
        if (f.secret)
            continue;
        const QString name = QString::fromLatin1(f.key);
        std::visit(
            [&](auto m) {
                using T = std::remove_reference_t<decltype(s.*m)>;
                // `s` is const here, so the member types carry const; time members are shown as
                // hh:mm:ss.zzz, and text, integer and boolean members go in as their own JSON
                // values.
                if constexpr (std::is_same_v<T, const double>)
                    o.insert(name, dt::toTime(s.*m).toString(QStringLiteral("hh:mm:ss.zzz")));
                else if constexpr (std::is_same_v<T, const QString>)
                    o.insert(name, s.*m);
                else
                    o.insert(name, s.*m);
            },
            f.member);
    }
    // Secrets (the signature key, the CardSystem key and global value, the map key) are reported
    // as set or not, never by their values.
    // (Passwords are left out altogether.)
    const std::pair<const char*, const QString*> keys[]
        = { { "stCSSignKey", &s.stCSSignKey }, { "stCSKey", &s.stCSKey }, { "stCSGlobal", &s.stCSGlobal },
              { "stGMapKey", &s.stGMapKey } };
    // A value of blanks only counts as not set.
    for (const auto& [key, value] : keys)
        o.insert(QLatin1String(key), value->trimmed().isEmpty() ? QStringLiteral("not set") : QStringLiteral("set"));
    o.insert(QStringLiteral("SettingsFile"), s.SettingsFile);
    o.insert(QStringLiteral("VXServerAddress"), s.VXServerAddress);
    o.insert(QStringLiteral("VXMidServerAddress"), s.VXMidServerAddress);
    o.insert(QStringLiteral("DBUserName"), s.DBUserName);
    QStringList rest;
    for (const TRestForUse& r : s.RestForUse)
        rest << r.text;
    o.insert(QStringLiteral("RestaurantEmails"), QJsonArray::fromStringList(s.RestaurantEmails));
    o.insert(QStringLiteral("RestForUse"), QJsonArray::fromStringList(rest));
    o.insert(QStringLiteral("StatusNames"), QJsonArray::fromStringList(s.StatusNames));
    o.insert(QStringLiteral("ForwarderRoles"), QJsonArray::fromStringList(s.ForwarderRoles));
    // Each timer is shown as its enabled flag and its interval as stored in TimerSetting.
    auto t = [](const TimerSetting& ts) {
        return QJsonObject { { QStringLiteral("enabled"), ts.enabled },
            { QStringLiteral("interval"), ts.interval } };
    };
    o.insert(QStringLiteral("timers"),
        QJsonObject { { QStringLiteral("UpdateTimer"), t(s.UpdateTimer) },
            { QStringLiteral("ProduceTimer"), t(s.ProduceTimer) },
            { QStringLiteral("SendExpTimer"), t(s.SendExpTimer) },
            { QStringLiteral("AlarmFlashTimer"), t(s.AlarmFlashTimer) } });
    o.insert(QStringLiteral("errors"), QJsonArray::fromStringList(errors));
    return o;
}

QJsonObject CheckSettingsFile(const QString& iniPath)
{
    // Reads into a fresh Shared with its default values and a default-constructed SettingsHooks; a
    // StationError from any step leaves what was read up to that point, and the report shows that
    // partial state.
    Shared shared;
    SettingsHooks none;
    QStringList errors;
    try {
        ReadSettings(shared, iniPath, none);
    } catch (const StationError& e) {
        errors << e.message();
    }
    // These checks and the signature-scheme check run even after ReadSettings threw, so their
    // errors follow the read error in the list.
    if (shared.stVXServer.isEmpty())
        errors << QString::fromUtf8(msg::NoVXServer);
    QString signError;
    // ReadCSSignScheme reports its problem through signError; an empty text adds nothing.
    ReadCSSignScheme(shared, &signError);
    if (!signError.isEmpty())
        errors << signError;
    return SettingsReport(shared, errors);
}
