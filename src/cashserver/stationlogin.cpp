/*
 * Runs one manager login: the dialog's choice sets the operator, QStationLogin on the cash server
 * decides, and only an accepted request updates Rights and ManagerName.
 */
#include "cashserver/stationlogin.h"

#include "cashserver/vx7client.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/station.h"
#include "core/ui.h"

QString PasswordFromField(const QString& fieldText)
{
    // Only an exact match with the sentinel means an untyped field; any other text, even empty, is
    // the password.
    return fieldText == QLatin1String(PasswordSentinel) ? QString() : fieldText;
}

int StationLogin(Station& station, LoginDialog& dialog, const EmployeeView& candidates)
{
    Shared& shared = station.shared;
    const std::optional<LoginChoice> choice = dialog.Execute(candidates, shared.boUse_TouchScreen);
    if (!choice)
        return -1;
    // Set before the request, so the ident stays even when the login is refused.
    shared.OperatorID = choice->employee ? qint32(choice->employee->ident) : 0;
    try {
        // With no cash client the login counts as refused and gives 0.
        if (!station.cash)
            throw StationError(QString::fromUtf8(msg::VX7CanNotConnect));
        // The reader refills the list only when the server accepted the login.
        QStringList rights = shared.Rights;
        // The request fills a copy, so a thrown error leaves shared.Rights as it was.
        station.cash->QStationLogin(shared.OperatorID, choice->password, rights);
        shared.Rights = rights;
    } catch (const StationError& e) {
        station.ui.error(e.message());
        return 0;
    }
    shared.ManagerName = choice->employee ? choice->employee->name : QString();
    return 1;
}
