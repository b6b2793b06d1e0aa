#pragma once
// The station's StationSeams: every seam of the main window's lifecycle forwards to a function
// that a subsystem's wiring installs (an empty function keeps the seam's default). Each
// subsystem has its own wiring file in src/app (wire_<topic>.cpp) with an Install...Seams(AppSeams&,
// Station&, Composition&) function, called from CreateStationSeams, and a Wire...Commands(TMainForm&,
// Station&, Composition&) function, called from WireCommands (app.cpp).
//
// Threading: main thread.

#include "app/seams.h"
#include "core/station.h"

#include <functional>

class AppSeams final : public StationSeams {
public:
    // ---- settings reading ----
    std::function<void(Shared&)> onLoadReferenceLists;
    std::function<void(Shared&, bool)> onCreateMapWindow;
    std::function<void(Shared&)> onBuildAdditionalReports;
    // ---- start-up ----
    std::function<void(Station&)> onReloadEmployees;
    std::function<int(Station&, const EmployeeView&)> onLogin;
    // ---- comparison thread ----
    std::function<void(TMainForm&)> onStartComparisonThread;
    std::function<void(TMainForm&)> onStopComparisonThread;
    std::function<void(TMainForm&)> onCheckComparisonThread;
    // ---- timers ----
    std::function<void(TMainForm&)> onRefreshOrderList;
    std::function<void(TMainForm&)> onAutoProduce;
    std::function<void(TMainForm&)> onAutoSendExp;
    std::function<void(TMainForm&)> onAlarmFlash;
    // ---- order grid ----
    std::function<void(TMainForm&)> onRestoreGridLayout;
    std::function<void(TMainForm&)> onStoreGridLayout;
    std::function<void(TMainForm&)> onCreateGridStyles;
    std::function<void(TMainForm&)> onConnectOrderSource;
    std::function<void(TMainForm&, bool)> onSetTouchRows;
    // ---- menus ----
    std::function<bool(Station&, qint32)> onIsRestaurantWorking;

    void loadReferenceLists(Shared& s) override { if (onLoadReferenceLists) onLoadReferenceLists(s); }
    void createMapWindow(Shared& s, bool street) override { if (onCreateMapWindow) onCreateMapWindow(s, street); }
    void buildAdditionalReports(Shared& s) override { if (onBuildAdditionalReports) onBuildAdditionalReports(s); }
    void reloadEmployees(Station& st) override { if (onReloadEmployees) onReloadEmployees(st); }
    int login(Station& st, const EmployeeView& c) override { return onLogin ? onLogin(st, c) : 1; }
    void startComparisonThread(TMainForm& f) override { if (onStartComparisonThread) onStartComparisonThread(f); }
    void stopComparisonThread(TMainForm& f) override { if (onStopComparisonThread) onStopComparisonThread(f); }
    void checkComparisonThread(TMainForm& f) override { if (onCheckComparisonThread) onCheckComparisonThread(f); }
    void refreshOrderList(TMainForm& f) override { if (onRefreshOrderList) onRefreshOrderList(f); }
    void autoProduce(TMainForm& f) override { if (onAutoProduce) onAutoProduce(f); }
    void autoSendExp(TMainForm& f) override { if (onAutoSendExp) onAutoSendExp(f); }
    void alarmFlash(TMainForm& f) override { if (onAlarmFlash) onAlarmFlash(f); }
    void restoreGridLayout(TMainForm& f) override { if (onRestoreGridLayout) onRestoreGridLayout(f); }
    void storeGridLayout(TMainForm& f) override { if (onStoreGridLayout) onStoreGridLayout(f); }
    void createGridStyles(TMainForm& f) override { if (onCreateGridStyles) onCreateGridStyles(f); }
    void connectOrderSource(TMainForm& f) override { if (onConnectOrderSource) onConnectOrderSource(f); }
    void setTouchRows(TMainForm& f, bool t) override { if (onSetTouchRows) onSetTouchRows(f, t); }
    bool isRestaurantWorking(Station& st, qint32 id) override
    {
        return onIsRestaurantWorking ? onIsRestaurantWorking(st, id) : true;
    }
};
