#pragma once
// "Set the forwarder" (SetExpSIClick): gives the focused order a forwarder (and a car), tells
// the cash server (QSetForwarder), writes the order row and, for an order already out or back
// (status 3 or 4), its departure row, and sends the SMS to the new forwarder.
//
// Threading: main thread only.

#include "workflow/forwarders.h"

#include <QVariant>

#include <functional>

class TOrderList;

struct SetForwarderOrder {
    qint64 orderId = 0;
    qint32 restaurant = 0;
    qint32 visit = 0;
    qint32 ident = 0;
    int status = 0;
    QString orderNum;
    QDateTime waitDeliveryTime;
    QDateTime applyTime;
    QString subject; // shown above the choice (OrderSubjectLine of the order's row)
};

// Reads the focused order's columns (ORDER_ID, RESTAURANT_ID, VX7VISIT, VX7IDENT, STATUS,
// ORDER_NUM, WAIT_DELIVERY_TIME, APPLY_TIME) through `value`.
SetForwarderOrder ReadSetForwarderOrder(const std::function<QVariant(const QString&)>& value);

// The command; `refreshList` re-reads the order list (may be empty).
void SetExpSIClick(Station& station, PersonChoiceDialog& dialog, const SetForwarderOrder& order,
    const std::function<void()>& refreshList);
