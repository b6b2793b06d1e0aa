#pragma once
// Reading "VIRudedo.ini" into the shared state, in the station's fixed order, with every derived
// value (addresses, timers, colours, lists, the status table).
//
// Threading: main thread, once at start-up (and by `Qorvel --check-settings`).

#include <QJsonObject>
#include <QString>
#include <QStringList>

class Shared;

// The reading steps that call on other subsystems. The defaults do nothing.
class SettingsHooks {
public:
    virtual ~SettingsHooks() = default;
    // Reference requests to the cash server: employees of `inrestid`, restaurants, order types,
    // roles, in this order. May throw StationError; the reading then ends with that error.
    virtual void loadReferenceLists(Shared&) { }
    // The map windows: streetMap true for the street-map window, false for the web map.
    virtual void createMapWindow(Shared&, bool streetMap) { }
    // The additional-reports menu.
    virtual void buildAdditionalReports(Shared&) { }
};

// Reads the settings file `iniPath` into `shared` (a freshly constructed Shared: its field
// initialisers are the defaults). Sets ProgramFile/ProgramDir from the running program when
// they are still empty. Throws StationError for the problems that end the reading (fewer than
// seven status names, a failing reference request); the fields read before the error keep
// their values. A missing file reads as a file in which every key is missing.
void ReadSettings(Shared& shared, const QString& iniPath, SettingsHooks& hooks);

class IniFile;
// The settings file opened as the station reads it: a file with a byte-order mark in its own
// encoding, any other in the code page its `stCodePage` of "Servers" names (`codePage` when it
// names none). Whatever writes the file opens it so, and writes it back in the same encoding.
IniFile OpenSettingsFile(const QString& path, const QString& codePage = QStringLiteral("windows-1251"));

// Saves a settings or layout file; when nothing could be written, logs "Cannot write the file
// <path>: <reason>" and returns false.
bool SaveLogged(const IniFile& ini, Shared& shared);

// The settings file of a program folder: the entry whose name is "VIRudedo.ini" in any case,
// or dir/VIRudedo.ini when there is none.
QString FindSettingsFile(const QString& programDir);

// The scrambling of the stored database account (`dbuname`, `dbpass` of "Servers"): each
// character's byte is xor-ed with a constant, increased by a constant and written as two
// hexadecimal digits. Unscrambling stops at the first pair that is not hexadecimal.
QString ScrambleDBText(const QString& plain);
QString UnscrambleDBText(const QString& scrambled);
// The nine-character text standing for the server's default administrator account (user or
// password); it is also what the built-in scrambled defaults unscramble to.
extern const char* const DBAccountPlaceholder;

// What `Qorvel --check-settings` prints: every settings field by its name (times as
// "hh:mm:ss.zzz", colours as integers, secrets left out), the derived addresses and account
// name, the lists, the timers, and `errors` (the exact messages start-up would log or show).
QJsonObject SettingsReport(const Shared& shared, const QStringList& errors);

// Reads the file like the station (no server contacted, no window) and returns the report.
QJsonObject CheckSettingsFile(const QString& iniPath);
