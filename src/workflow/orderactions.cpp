/*
 * Decides which order-list menu commands are enabled for the focused order. OrderActionFactsOf
 * turns a list row into the few facts the decision reads, ManagedOrderActions names every item the
 * decision drives, and EnabledOrderActions builds the enabled subset from the Shared settings and
 * those facts. The functions share no state and may be called in any order.
 */
#include "workflow/orderactions.h"

#include "core/shared.h"

namespace {

namespace A {
// Each name appears both in ManagedOrderActions and in EnabledOrderActions, so an item added here
// must be added to both.
const QString Stop = QStringLiteral("CCStopGetOrdersMI");
const QString ChangeStatus = QStringLiteral("ChangeBSItem");
const QString SendToCC = QStringLiteral("SendOrderToCC");
const QString Refuse = QStringLiteral("CCRejectOrderMI");
const QString SetRestaurant = QStringLiteral("NewREstMI");
const QString Details = QStringLiteral("DetailsItem");
const QString Content = QStringLiteral("ContentItem");
const QString PrintKitchen = QStringLiteral("PrintKitchenItem");
const QString PrintInvoice = QStringLiteral("PrintOrderContentsItem");
const QString PrintOrder = QStringLiteral("PrintOrderItem");
const QString PrintAdditions = QStringLiteral("PrintAdditionsItem");
const QString Email = QStringLiteral("SendByEmailItem");
const QString Delete = QStringLiteral("DelOrderItem");
const QString DeleteDish = QStringLiteral("DelFoodItem");
const QString SetForwarder = QStringLiteral("SetExpItem");
const QString Produce = QStringLiteral("OrderProduceItem");
const QString Send = QStringLiteral("OrderSendItem");
const QString Done = QStringLiteral("OrderDoneItem");
const QString ToArchive = QStringLiteral("OToArchItem");
} // namespace A

// A null flag counts as false, and any non-zero integer counts as true; CCORDERAPPLY, by contrast,
// must be exactly 1.
bool isTrue(const QVariant& v)
{
    return !v.isNull() && v.toInt() != 0;
}

} // namespace

std::optional<OrderActionFacts> OrderActionFactsOf(const QVariantMap& row)
{
    const QVariant id = row.value(QStringLiteral("ORDER_ID"));
    // A missing key gives an invalid QVariant and a database NULL gives a null one. Both mean
    // there is no current order, so only Stop is enabled.
    if (id.isNull() || !id.isValid())
        return std::nullopt;
    OrderActionFacts f;
    f.orderId = id.toLongLong();
    f.status = row.value(QStringLiteral("STATUS")).toInt();
    f.restaurant = row.value(QStringLiteral("RESTAURANT_ID")).toInt();
    f.deleted = isTrue(row.value(QStringLiteral("DELETED")));
    f.applied = row.value(QStringLiteral("CCORDERAPPLY")).toInt() == 1;
    return f;
}

const QStringList& ManagedOrderActions()
{
    static const QStringList names { A::Stop, A::ChangeStatus, A::SendToCC, A::Refuse, A::SetRestaurant,
        A::Details, A::Content, A::PrintKitchen, A::PrintInvoice, A::PrintOrder, A::PrintAdditions, A::Email,
        A::Delete, A::DeleteDish, A::SetForwarder, A::Produce, A::Send, A::Done, A::ToArchive };
    return names;
}

OrderActionSet EnabledOrderActions(const Shared& s, const std::optional<OrderActionFacts>& order)
{
    OrderActionSet on { A::Stop };
    if (!order)
        return on;
    const OrderActionFacts& o = *order;
    const bool cc = s.boUseCallCenter;
    const bool centre = s.boIsCenter;
    // Ownership matters only at a call-centre central station; every other station treats the
    // order as its own.
    const bool own = (cc && centre) ? s.IsOwnRestaurant(o.restaurant) : true;
    const bool edit = s.boCanEditOrder;
    const bool kit = s.boUseKitReadyOrder;
    // This is false only at a call-centre central station looking at another restaurant's order.
    // Statuses 3, 4 and 7 then get no moving commands.
    const bool mayMove = !cc || !centre || own;

    // This comes before the deleted check, so a deleted order in status 6, 7 or -1 can still
    // change status.
    if (o.status == 6 || o.status == 7 || o.status == -1)
        on << A::ChangeStatus;
    // Sending to the call centre needs a distributed database and a stored order (id > 0). At the
    // centre this is also limited to orders assigned to another restaurant, so it never applies to
    // unassigned orders (restaurant 0).
    if (cc && s.boDistributedDB && o.orderId > 0 && (!centre || (o.restaurant > 0 && !own)))
        on << A::SendToCC;
    // Example: a call-centre branch with a status-2 order whose CCORDERAPPLY is 1 gets Refuse. The
    // centre looking at another restaurant's status-2 order gets SetRestaurant instead.
    if (cc && (!centre || own)) {
        if ((o.status == 1 || o.status == 2) && o.applied)
            on << A::Refuse;
    } else if (cc && centre) {
        if (o.status == 1 || o.status == 2)
            on << A::SetRestaurant;
    }
    on << A::Details << A::Content;

    // A deleted order keeps only Details, Content and any status change. Kitchen printing is added
    // only for a call-centre station working on its own order.
    if (o.deleted) {
        if (cc && (!centre || own))
            on << A::PrintKitchen;
        return on;
    }
    on << A::PrintInvoice << A::PrintKitchen << A::PrintOrder << A::PrintAdditions;
    if (!s.RestaurantEmails.isEmpty())
        on << A::Email;

    auto deleteBoth = [&on] { on << A::Delete << A::DeleteDish; };
    switch (o.status) {
    case 1:
    case 2: {
        const QString& move = o.status == 1 ? A::Produce : A::Send;
        // Status 1 can always move on to production. A status-2 order can be sent only when
        // kit-ready orders are not in use.
        const bool moveOn = o.status == 1 || !kit;
        if (!cc) {
            if (edit)
                deleteBoth();
            on << A::SetForwarder;
            if (moveOn)
                on << move;
        } else if (centre) {
            if (edit)
                deleteBoth();
            if (own) {
                on << A::SetForwarder;
                if (moveOn)
                    on << move;
            }
        } else {
            // A call-centre branch may delete an order the call centre has not applied yet, but
            // never its dishes.
            if (!o.applied)
                on << A::Delete;
            on << A::SetForwarder;
            if (moveOn)
                on << move;
        }
        break;
    }
    case 3:
        if (mayMove)
            on << A::SetForwarder << A::Done;
        break;
    case 4:
        if (mayMove) {
            if (edit)
                deleteBoth();
            on << A::ToArchive << A::SetForwarder;
        }
        break;
    case 7:
        if (mayMove) {
            // For status 7, deletion does not depend on the edit right; it depends only on the
            // call centre being off.
            if (!cc)
                deleteBoth();
            on << A::SetForwarder << A::Send;
        }
        break;
    default:
        break;
    }
    return on;
}
