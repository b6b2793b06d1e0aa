/*
 * Turns the cash-server records into Qt JSON values, one `toJson` overload per record type. Each
 * list overload reads every entry through its `item` pointer and writes one object per entry, in
 * list order. Date-times go through `dateTime`. The 64-bit ids, the composed order id and the
 * hundredth amounts of a full order are written as decimal strings, not JSON numbers.
 */
#include "cashserver/vx7json.h"

namespace vx7json {

// `FormatDateTime` returns bytes, and Latin-1 maps each byte to one character, so the ASCII digits
// and separators come through unchanged.
QString dateTime(const QDateTime& value)
{
    return QString::fromLatin1(vx7::FormatDateTime(value));
}

QJsonObject toJson(const TVx7Res& res)
{
    return {{"success", res.success}, {"code", res.code}, {"errorText", res.errorText}};
}

QJsonObject toJson(const TVX7OrderItem& i)
{
    // `orderId` is computed here from `visit` and `orderIdent` by `ComposeOrderID` and written as
    // decimal text, like the qint64 `client` and `address`. `orderSum` here is already a double in
    // currency units. `piecesKnown` and `invalid` are not written.
    return {{"visit", i.visit},
            {"orderIdent", i.orderIdent},
            {"orderId", QString::number(ComposeOrderID(i.visit, i.orderIdent))},
            {"version", i.version},
            {"started", i.started},
            {"client", QString::number(i.client)},
            {"address", QString::number(i.address)},
            {"orderSum", i.orderSum},
            {"paid", i.paid},
            {"createTime", dateTime(i.createTime)},
            {"deliveryState", i.deliveryState},
            {"externalIdent", i.externalIdent},
            {"ready", i.ready},
            {"empty", i.empty},
            {"totalPieces", i.totalPieces},
            {"forwarderSendTime", dateTime(i.forwarderSendTime)},
            {"forwarderReturnTime", dateTime(i.forwarderReturnTime)},
            {"realDeliveryTime", dateTime(i.realDeliveryTime)},
            {"mainWaiterIdent", i.mainWaiterIdent},
            {"mainWaiterName", i.mainWaiterName},
            {"orderName", i.orderName}};
}

QJsonObject toJson(const TVX7OD& l)
{
    // Written as read by `BuildOrderLines`. `parent` is the `lineNumber` of the owning line, or -1
    // for a top-level dish or combo.
    return {{"lineNumber", l.lineNumber}, {"name", l.name},         {"displayName", l.displayName},
            {"price", l.price},           {"quantity", l.quantity}, {"sum", l.sum},
            {"amount", l.amount},         {"isModifier", l.isModifier},
            {"isCombo", l.isCombo},       {"parent", l.parent},     {"isComboDish", l.isComboDish}};
}

QJsonObject toJson(const TVX7Order& o)
{
    // The lines are serialized first so that the whole array can go into the `lines` field of the
    // order object.
    QJsonArray lines;
    for (const TVX7OD& l : o.lines)
        lines.append(toJson(l));
    // Unlike the list item, these amounts stay in hundredths: an `orderSum` of 1500 and a
    // `discountSum` of 250 are written as "1500" and "250", and `sumToPay` as "1250".
    return {{"visit", o.visit},
            {"orderIdent", o.orderIdent},
            {"sumToPay", QString::number(o.sumToPay)},
            {"discountSum", QString::number(o.discountSum)},
            {"paid", o.paid},
            {"orderSum", QString::number(o.orderSum)},
            {"cookMinutes", o.cookMinutes},
            {"cancelled", o.cancelled},
            {"failed", o.failed},
            {"errorText", o.errorText},
            {"persistentComment", o.persistentComment},
            {"nonPersistentComment", o.nonPersistentComment},
            {"orderType", o.orderType},
            {"orderCategory", o.orderCategory},
            {"printed", o.printed},
            {"totalPieces", o.totalPieces},
            {"orderName", o.orderName},
            {"zone", o.zone},
            {"zoneName", o.zoneName},
            {"deliveryTime", dateTime(o.deliveryTime)},
            {"travelTime", dateTime(o.travelTime)},
            {"remindTime", dateTime(o.remindTime)},
            {"readyTime", dateTime(o.readyTime)},
            {"version", o.version},
            {"lines", lines}};
}

// `ident` is a qint64 (read with `AttrInt64`), so it is written as a string. The entry's own name
// key is not written, only the record's fields.
QJsonArray toJson(const OwnedList<TPersonalItem>& list)
{
    QJsonArray out;
    for (const auto& e : list)
        out.append(QJsonObject{{"ident", QString::number(e.item->ident)},
                               {"name", e.item->name},
                               {"restaurant", e.item->restaurant},
                               {"role", e.item->role}});
    return out;
}

QJsonArray toJson(const OwnedList<TRestItem>& list)
{
    QJsonArray out;
    for (const auto& e : list)
        out.append(QJsonObject{{"ident", e.item->ident},
                               {"name", e.item->name},
                               {"altName", e.item->altName},
                               {"address", e.item->address},
                               {"genRestIP", e.item->genRestIP}});
    return out;
}

QJsonArray toJson(const OwnedList<TRoleItem>& list)
{
    QJsonArray out;
    for (const auto& e : list)
        out.append(QJsonObject{{"roleIdent", e.item->roleIdent},
                               {"roleName", e.item->roleName},
                               {"restIdent", e.item->restIdent},
                               {"restName", e.item->restName}});
    return out;
}

QJsonArray toJson(const OwnedList<TReasonItem>& list)
{
    QJsonArray out;
    for (const auto& e : list)
        out.append(QJsonObject{{"ident", e.item->ident}, {"name", e.item->name}});
    return out;
}

}  // namespace vx7json
