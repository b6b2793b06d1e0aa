// Which order commands are enabled, for every status in the three call-centre roles.

#include "core/shared.h"
#include "workflow/orderactions.h"

#include <gtest/gtest.h>

namespace {

enum class Role { None, Centre, Branch };

struct Row {
    Role role;
    int status;
    QStringList enabled; // besides the commands every order has
};

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// Enabled for every not-deleted order (no e-mail list): always, info, content, prints.
const QStringList kBase { "CCStopGetOrdersMI", "DetailsItem", "ContentItem", "PrintOrderContentsItem",
    "PrintKitchenItem", "PrintOrderItem", "PrintAdditionsItem" };

void setRole(Shared& s, Role r)
{
    s.boUseCallCenter = r != Role::None;
    s.boIsCenter = r == Role::Centre;
}

TEST(OrderActions, EveryStatusInTheThreeRoles)
{
    // An own order (restaurant 1 is the station's), edit on, no kitchen-ready step, applied at
    // the call centre, no distributed database.
    const Row table[] = {
        { Role::None, 1, { "DelOrderItem", "DelFoodItem", "SetExpItem", "OrderProduceItem" } },
        { Role::None, 2, { "DelOrderItem", "DelFoodItem", "SetExpItem", "OrderSendItem" } },
        { Role::None, 3, { "SetExpItem", "OrderDoneItem" } },
        { Role::None, 4, { "DelOrderItem", "DelFoodItem", "OToArchItem", "SetExpItem" } },
        { Role::None, 5, {} },
        { Role::None, 6, { "ChangeBSItem" } },
        { Role::None, 7, { "ChangeBSItem", "DelOrderItem", "DelFoodItem", "SetExpItem", "OrderSendItem" } },
        { Role::None, -1, { "ChangeBSItem" } },
        { Role::None, 0, {} },
        { Role::Centre, 1,
            { "CCRejectOrderMI", "DelOrderItem", "DelFoodItem", "SetExpItem", "OrderProduceItem" } },
        { Role::Centre, 2,
            { "CCRejectOrderMI", "DelOrderItem", "DelFoodItem", "SetExpItem", "OrderSendItem" } },
        { Role::Centre, 3, { "SetExpItem", "OrderDoneItem" } },
        { Role::Centre, 4, { "DelOrderItem", "DelFoodItem", "OToArchItem", "SetExpItem" } },
        { Role::Centre, 5, {} },
        { Role::Centre, 6, { "ChangeBSItem" } },
        { Role::Centre, 7, { "ChangeBSItem", "SetExpItem", "OrderSendItem" } },
        { Role::Branch, 1, { "CCRejectOrderMI", "SetExpItem", "OrderProduceItem" } },
        { Role::Branch, 2, { "CCRejectOrderMI", "SetExpItem", "OrderSendItem" } },
        { Role::Branch, 3, { "SetExpItem", "OrderDoneItem" } },
        { Role::Branch, 4, { "DelOrderItem", "DelFoodItem", "OToArchItem", "SetExpItem" } },
        { Role::Branch, 5, {} },
        { Role::Branch, 6, { "ChangeBSItem" } },
        { Role::Branch, 7, { "ChangeBSItem", "SetExpItem", "OrderSendItem" } },
    };
    Shared s;
    TRestForUse own;
    own.restId = 1;
    s.RestForUse.push_back(own);
    for (const Row& r : table) {
        SCOPED_TRACE(QStringLiteral("role %1 status %2").arg(int(r.role)).arg(r.status).toStdString());
        setRole(s, r.role);
        const OrderActionFacts f { 100001001, r.status, 1, false, true };
        const OrderActionSet on = EnabledOrderActions(s, f);
        EXPECT_EQ(sorted(QStringList(on.begin(), on.end())), sorted(kBase + r.enabled));
    }
}

TEST(OrderActions, SettingsAndOrderFacts)
{
    Shared s;
    TRestForUse own;
    own.restId = 1;
    s.RestForUse.push_back(own);
    // A branch order in status 4 with editing off: archive and forwarder, no deletion.
    setRole(s, Role::Branch);
    s.boCanEditOrder = false;
    OrderActionSet on = EnabledOrderActions(s, OrderActionFacts { 1, 4, 1, false, true });
    EXPECT_TRUE(on.contains("OToArchItem") && on.contains("SetExpItem"));
    EXPECT_FALSE(on.contains("DelOrderItem") || on.contains("DelFoodItem"));
    // A branch order not yet applied may be deleted in status 1, and is not refused.
    on = EnabledOrderActions(s, OrderActionFacts { 1, 1, 1, false, false });
    EXPECT_TRUE(on.contains("DelOrderItem"));
    EXPECT_FALSE(on.contains("DelFoodItem") || on.contains("CCRejectOrderMI"));
    // Kitchen-ready step: no Send from status 2.
    setRole(s, Role::None);
    s.boUseKitReadyOrder = true;
    EXPECT_FALSE(
        EnabledOrderActions(s, OrderActionFacts { 1, 2, 1, false, false }).contains("OrderSendItem"));
    // The centre with another restaurant's order: may not move it, may set its restaurant and
    // hand it over.
    setRole(s, Role::Centre);
    s.boDistributedDB = true;
    on = EnabledOrderActions(s, OrderActionFacts { 1, 1, 7, false, true });
    EXPECT_TRUE(on.contains("NewREstMI") && on.contains("SendOrderToCC"));
    EXPECT_FALSE(
        on.contains("OrderProduceItem") || on.contains("SetExpItem") || on.contains("CCRejectOrderMI"));
    on = EnabledOrderActions(s, OrderActionFacts { 1, 3, 7, false, true });
    EXPECT_FALSE(on.contains("OrderDoneItem"));
    // A deleted order: info, content and the kitchen print only where the station may move it.
    on = EnabledOrderActions(s, OrderActionFacts { 1, 2, 1, true, true });
    EXPECT_TRUE(on.contains("PrintKitchenItem") && on.contains("ContentItem"));
    EXPECT_FALSE(on.contains("SetExpItem") || on.contains("PrintOrderItem") || on.contains("OrderSendItem"));
    setRole(s, Role::None);
    on = EnabledOrderActions(s, OrderActionFacts { 1, 2, 1, true, true });
    EXPECT_FALSE(on.contains("PrintKitchenItem"));
    // The e-mail list enables the e-mail command.
    s.RestaurantEmails << QStringLiteral("kitchen@example.org");
    EXPECT_TRUE(
        EnabledOrderActions(s, OrderActionFacts { 1, 5, 1, false, true }).contains("SendByEmailItem"));
    // No current order: only the always-enabled command.
    EXPECT_EQ(EnabledOrderActions(s, std::nullopt), OrderActionSet { QStringLiteral("CCStopGetOrdersMI") });
    EXPECT_FALSE(OrderActionFactsOf(QVariantMap {}));
    const auto f = OrderActionFactsOf(QVariantMap { { "ORDER_ID", 5 }, { "STATUS", 7 }, { "DELETED", 1 },
        { "RESTAURANT_ID", 2 }, { "CCORDERAPPLY", 1 } });
    ASSERT_TRUE(f);
    EXPECT_EQ(f->status, 7);
    EXPECT_TRUE(f->deleted && f->applied);
    EXPECT_EQ(f->restaurant, 2);
}

} // namespace
