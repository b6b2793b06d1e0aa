#pragma once
// JSON views of what the cash-server readers produce (used by vx7call and by tools).
// Field names follow the order model's field names.
//
// Threading: pure functions.

#include "cashserver/vx7order.h"
#include "core/shared.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vx7json {

QJsonObject toJson(const TVx7Res& res);
QJsonObject toJson(const TVX7OrderItem& item);
QJsonObject toJson(const TVX7Order& order);   // with its lines
QJsonObject toJson(const TVX7OD& line);
QJsonArray toJson(const OwnedList<TPersonalItem>& list);
QJsonArray toJson(const OwnedList<TRestItem>& list);
QJsonArray toJson(const OwnedList<TRoleItem>& list);
QJsonArray toJson(const OwnedList<TReasonItem>& list);
QString dateTime(const QDateTime& value);   // ISO form, "1899-12-30T00:00:00" for the zero date

}  // namespace vx7json
