#pragma once
// What later subsystems plug into the main window's lifecycle. Every default does nothing (the
// login succeeds at once), so the window runs before those subsystems are wired. The
// composition root (app/entry.cpp) makes one StationSeams object and hands it to TMainForm.
//
// Threading: every call is made on the main thread.

#include "core/settings.h"
#include "core/shared.h"

struct Station;
class TMainForm;

class StationSeams : public SettingsHooks {
public:
    // ---- start-up (FormShow) ----
    // Reload `Employees` for all restaurants (restaurant -1). May throw: the login is skipped.
    virtual void reloadEmployees(Station&) { }
    // The manager's login with the candidates: 1 success, -1 cancelled (ends the program),
    // anything else asks again.
    virtual int login(Station&, const EmployeeView& candidates) { return 1; }

    // ---- comparison thread ----
    virtual void startComparisonThread(TMainForm&) { }
    // Asked once when the window is destroyed: stops the thread, joining it with a time limit.
    virtual void stopComparisonThread(TMainForm&) { }
    // Every second while the thread runs (watchdog); TMainForm::lastHeartbeat() holds the time
    // of the last heartbeat event.
    virtual void checkComparisonThread(TMainForm&) { }

    // ---- timers ----
    virtual void refreshOrderList(TMainForm&) { } // refresh timer, only while RefreshAllowed
    virtual void autoProduce(TMainForm&) { } // production timer
    virtual void autoSendExp(TMainForm&) { } // sending timer, only while RefreshAllowed
    virtual void alarmFlash(TMainForm&) { } // after the flash phase flipped: repaint

    // ---- order grid ----
    virtual void restoreGridLayout(TMainForm&) { } // "PSGrid.ini" at creation
    virtual void storeGridLayout(TMainForm&) { } // "PSGrid.ini" at close
    virtual void createGridStyles(TMainForm&) { } // row styles and status values
    virtual void connectOrderSource(TMainForm&) { } // end of the first showing
    virtual void setTouchRows(TMainForm&, bool touch) { } // each activation

    // ---- menus ----
    // Whether restaurant `restId` takes orders (caption of the call-centre entry at a branch).
    virtual bool isRestaurantWorking(Station&, qint32 restId) { return true; }
};
