#pragma once
// Reading "VIRudedo.ini" into the shared state, in the station's fixed order, with every derived
// value (addresses, timers, colours, lists, the status table).
//
// Threading: main thread, once at start-up (and by `Qorvel --check-settings`).

#include <QString>

class Shared;

// The reading steps that call on other subsystems. The defaults do nothing.
class SettingsHooks {
public:
    virtual ~SettingsHooks() = default;
    // Reference requests to the cash server: employees of `inrestid`, restaurants, order types,
    // roles, in this order. May throw StationError; the reading then ends with that error.
    virtual void loadReferenceLists(Shared&) {}
    // The map windows: streetMap true for the street-map window, false for the web map.
    virtual void createMapWindow(Shared&, bool streetMap) {}
    // The additional-reports menu.
    virtual void buildAdditionalReports(Shared&) {}
};

// Reads the settings file `iniPath` into `shared`. Throws StationError for the problems that
// end the reading (fewer than seven status names, a failing reference request); the fields read
// before the error keep their values.
void ReadSettings(Shared& shared, const QString& iniPath, SettingsHooks& hooks);
