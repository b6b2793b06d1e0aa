#include "app/stationapplication.h"

#include "core/errors.h"
#include "core/ui.h"

#include <exception>

bool DeliverGuarded(const std::function<bool()>& deliver, Ui* ui)
{
    QString message;
    try {
        return deliver();
    } catch (const StationError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    }
    if (ui)
        ui->error(message);
    return false;
}

bool StationApplication::notify(QObject* receiver, QEvent* event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); }, m_ui);
}
