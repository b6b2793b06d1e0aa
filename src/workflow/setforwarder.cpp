#include "workflow/setforwarder.h"

#include "cashserver/vx7client.h"
#include "core/messages.h"
#include "core/station.h"
#include "core/ui.h"
#include "db/ccmarks.h"
#include "db/tdm.h"
#include "workflow/sms.h"

SetForwarderOrder ReadSetForwarderOrder(const std::function<QVariant(const QString&)>& value)
{
    SetForwarderOrder o;
    o.orderId = value(QStringLiteral("ORDER_ID")).toLongLong();
    o.restaurant = value(QStringLiteral("RESTAURANT_ID")).toInt();
    o.visit = value(QStringLiteral("VX7VISIT")).toInt();
    o.ident = value(QStringLiteral("VX7IDENT")).toInt();
    o.status = value(QStringLiteral("STATUS")).toInt();
    o.orderNum = value(QStringLiteral("ORDER_NUM")).toString();
    o.waitDeliveryTime = value(QStringLiteral("WAIT_DELIVERY_TIME")).toDateTime();
    o.applyTime = value(QStringLiteral("APPLY_TIME")).toDateTime();
    return o;
}

void SetExpSIClick(Station& station, PersonChoiceDialog& dialog, const SetForwarderOrder& order,
    const std::function<void()>& refreshList)
{
    Shared& shared = station.shared;
    RefreshGuard guard(shared);
    // 2. Only orders not yet archived, and not being edited at the operator station.
    switch (order.status) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
        break;
    default:
        return;
    }
    // 3. The choice.
    const std::optional<PersonChoice> choice = ChooseForwarder(station, dialog, order.subject);
    // Confirmed on an empty list: nobody to set.
    if (choice && choice->employeeId != 0) {
        // 4. Employees again, of this restaurant.
        if (station.cash)
            station.cash->ReadEmployees(shared.inrestid, shared.Employees);
        const qint64 forwarder = choice->employeeId;
        qint32 car = choice->carId;
        // 5. A missing car.
        if (shared.boUse_CarList && car < 0) {
            const Ui::Button b = station.ui.question(QString::fromUtf8(msg::SetForwarderCaption),
                QString::fromUtf8(msg::NoCarSpecified), Ui::Icon::Warning,
                { Ui::Button::Abort, Ui::Button::Ignore });
            if (b != Ui::Button::Ignore)
                return;
        }
        // 6. The cash server first: a failure ends the command before any write.
        if (station.cash)
            station.cash->QSetForwarder(qint32(forwarder), order.visit, order.ident);
        // 7. The order row, and the departure row of an order already out or back.
        if (station.dm) {
            TDM& dm = *station.dm;
            const QString id = QString::number(order.orderId);
            QString sql
                = QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = ") + QString::number(forwarder);
            if (shared.boUse_CarList)
                sql += QStringLiteral(",CAR_ID = ") + QString::number(car);
            sql += QStringLiteral("\nWHERE ( ORDER_ID = ") + id
                + QStringLiteral(" ) AND\n      ( STATUS in (1,2,3,7,4) )");
            dm.Query.close();
            dm.Query.setCommandText(sql);
            dm.Query.setParams({});
            dm.ExecuteWithRetry(dm.Query);
            if (order.status == 3 || order.status == 4) {
                // The name comes from the cash server: passed as a parameter, not spliced.
                dm.Query.close();
                dm.Query.setCommandText(QStringLiteral("UPDATE DLV_EXPEDITORS_WORK SET EXPEDITOR_ID = ")
                    + QString::number(forwarder) + QStringLiteral(",\nEXPEDITOR_NAME=?\nWHERE ( ORDER_ID = ")
                    + id + QStringLiteral(" )"));
                dm.Query.setParams({ shared.EmployeeName(forwarder) });
                dm.ExecuteWithRetry(dm.Query);
                dm.Query.setParams({});
            }
            // The changes are committed here (the marks below commit only at a branch).
            if (!dm.FinishTransaction(true))
                dm.FinishTransaction(true);
            if (order.status == 3 || order.status == 4)
                SendExpSMS(station, order.orderNum, ForwarderPhone(station, forwarder),
                    order.waitDeliveryTime, order.applyTime);
        }
        if (refreshList)
            refreshList();
    }
    // 8. The call-centre mark.
    if (station.dm)
        MarkOrderForCentre(shared, *station.dm, order.restaurant, order.orderId);
}
