#include "core/shared.h"

#include <gtest/gtest.h>

TEST(OrderId, ComposeAndSplit)
{
    struct Case { qint32 visit, ident; qint64 id; };
    const Case cases[] = {{12, 345, 12000345}, {0, 5, 5}, {1, 0, 1000000}, {2147483647, 999999, 2147483647999999LL}};
    for (const auto& c : cases) {
        EXPECT_EQ(ComposeOrderID(c.visit, c.ident), c.id);
        const auto p = SplitOrderID(c.id);
        EXPECT_EQ(p.visit, c.visit);
        EXPECT_EQ(p.ident, c.ident);
    }
    EXPECT_EQ(SplitOrderID(345).visit, 0);
    EXPECT_EQ(SplitOrderID(345).ident, 345);
}
