#pragma once
// The collaborators every command works with, built once by the composition root (src/app) and
// by each test for itself. Commands receive a Station& and reach the outside world only
// through it.

class Shared;
class Ui;
class Clock;
class TDM;
class VX7Client;
class Foresight;

struct Station {
    Shared& shared;
    Ui& ui;
    const Clock& clock;
    TDM* dm = nullptr; // the main data module (null when the database could not open)
    VX7Client* cash = nullptr; // the cash-server client
    Foresight* foresight = nullptr; // the travel-time model (null: no foresight)
};
