#pragma once
// Wiring of the cash server: the station's VX7Client (made when the settings reading first
// needs it, so that it uses the code page and site library of the settings; owned by the
// composition and published as station.cash), the reference reads of the settings reading
// (employees of `inrestid`, restaurants, order types, roles - in this order, the first error
// ends them), the reload of the employees for all restaurants and the manager's login
// (TfrmPass) when the main window is first shown, and the command "Print of Invoice".
//
// Threading: main thread.

#include "app/app.h"
#include "workflow/printinvoice.h"

class AppSeams;
class VX7Client;

void InstallCashServerSeams(AppSeams& seams, Station& station, Composition& composition);
void WireCashServerCommands(TMainForm& form, Station& station, Composition& composition);

// The station's cash-server client, made on first use from the settings read so far.
VX7Client& StationCashClient(Station& station, Composition& composition);

// Hides and shows the main window around a print through the cash server.
class MainFormVisibility final : public MainWindowVisibility {
public:
    explicit MainFormVisibility(TMainForm& form)
        : m_form(form)
    {
    }
    void hideMainWindow() override;
    void showMainWindow() override;

private:
    TMainForm& m_form;
};
