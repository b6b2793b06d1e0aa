#pragma once
// The two timers that move orders on their own:
//   ProduceTimerTimer  - asks the cash server for its delivery orders; started orders still
//                        waiting go to status 2, kitchen-ready ones (boUseKitReadyOrder) to 7,
//                        each list in one guarded statement;
//   SendExpTimerTimer  - sends every order due to leave (CALCSENDEXP within the last two days)
//                        through the automatic send of StatusCommands.
// The alarm timer needs nothing here: the main window flips the blink phase and the order grid
// repaints.
//
//     AutoTimers timers(station, orderList, commands);
//     timers.setSendExpTimerActive = [&form](bool on) { on ? form.SendExpTimer.start() :
//     form.SendExpTimer.stop(); }; connect(&form.ProduceTimer, &QTimer::timeout, ..., [&] {
//     timers.ProduceTimerTimer(); });
//
// Both ticks do nothing while the database connection is lost (TDM::link) and while a command
// holds the pause (Shared::CommandHoldsPause: a command's dialog is open), hold it themselves
// while they run, and leave RefreshAllowed as they found it.
//
// Errors: a failing order-list request ends the production tick (raised to the caller; the
// orders already told to the cash server are stored); an error in one order of the sending tick
// is swallowed.
//
// Threading: main thread only.

#include <QString>

#include <functional>

struct Station;
class TOrderList;
class StatusCommands;

class AutoTimers {
public:
    AutoTimers(Station& station, TOrderList& list, StatusCommands& commands);

    void ProduceTimerTimer();
    void SendExpTimerTimer();

    // Stops (false) and restarts (true) the sending timer around its tick.
    std::function<void(bool)> setSendExpTimerActive;

    // The statements of the production tick for the id lists ("v" + "000000" ident, joined by ",").
    static QString ProduceStatement(const QString& ids);
    static QString KitchenReadyStatement(const QString& ids);
    // The query of the orders due to leave (parameters DParam, FParam).
    static QString DueOrdersQuery();

private:
    Station& m_station;
    TOrderList& m_list;
    StatusCommands& m_commands;
};
