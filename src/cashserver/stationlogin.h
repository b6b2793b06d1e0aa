#pragma once
// The manager's login at the station: the login window (through LoginDialog), the
// QStationLogin request and the rights it grants.
//
//   TfrmPassDialog dialog(&form);                 // app: the real window
//   int r = StationLogin(station, dialog, candidates);   // 1 accepted, 0 refused, -1 cancelled
//
// The caller repeats the login while it returns 0 and ends the program on -1.
//
// Threading: main thread only (it shows a modal window and writes the shared state).

#include "core/shared.h"

#include <QString>

#include <optional>

struct Station;

// Fills the password field whenever it is empty, so that an untouched (masked) field looks
// like a typed password. A field still holding it when the window closes means no password.
inline constexpr const char* PasswordSentinel = "Type your password 2468";

// The password a field's text stands for: empty for the sentinel, otherwise the text.
QString PasswordFromField(const QString& fieldText);

// What the login window hands back when it was closed with "Receive".
struct LoginChoice {
    TPersonalItem* employee = nullptr; // the selected user, or none
    QString password; // already without the sentinel
};

// The login window: shows the candidates (in their order), and with `touchScreen` an on-screen
// keyboard. std::nullopt when it was closed by any means other than "Receive".
class LoginDialog {
public:
    virtual ~LoginDialog() = default;
    virtual std::optional<LoginChoice> Execute(const EmployeeView& candidates, bool touchScreen) = 0;
};

// One login: -1 when the window was not confirmed; otherwise OperatorID is set to the chosen
// employee's ident (0 without one) and QStationLogin is sent with it and the password. A refused
// or failed request shows its text in an error box, leaves Rights unchanged and gives 0; an
// accepted one refills Rights, sets ManagerName to the employee's name and gives 1.
// Needs station.cash.
int StationLogin(Station& station, LoginDialog& dialog, const EmployeeView& candidates);
