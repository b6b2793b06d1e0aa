// The order contents of a demo order under Xvfb: the demo database keeps the cash server's
// answer of every order, so the contents window lists the order's dishes, its combo with the
// components and the modifiers, from the stored answer alone.

#include "windowsfixture.h"

#include "db/tdm.h"
#include "windows/clientdetails.h"

#include <QTableView>

#include <vector>

namespace {

using dsp::test::WindowsTest;

class DemoContentsTest : public WindowsTest {
protected:
    ClientWindows windows { nullptr };
};

TEST_F(DemoContentsTest, ADemoOrderShowsItsDishesCombosAndModifiers)
{
    // Order 1011 (visit 101): two blini combos (the second added later), a Caesar salad, pelmeni.
    TODetailsForm& form = windows.contents();
    ASSERT_TRUE(form.Fill(*station, 101001011));
    const Dataset& ds = *form.CDS_OD;
    struct Row {
        const char* name;
        int parent;
        double quantity;
        QVariant price;
        const char* style;
    };
    const std::vector<Row> expected {
        { "Blini with caviar", -1, 2, 450.0, "combo" },
        { "  Blini", 1, 2, QVariant(), "dish" },
        { "    Butter", 2, 1, QVariant(), "modifier" },
        { "  Red caviar", 1, 2, QVariant(), "dish" },
        { "Caesar salad", -1, 1, 320.0, "dish" },
        { "Pelmeni", -1, 2, 280.0, "dish" },
        { "    Sour cream", 6, 1, QVariant(), "modifier" },
        { "Blini with caviar", -1, 1, 450.0, "combo" },
        { "  Blini", 8, 1, QVariant(), "dish" },
        { "    Butter", 9, 1, QVariant(), "modifier" },
        { "  Red caviar", 8, 1, QVariant(), "dish" },
    };
    ASSERT_EQ(ds.rowCount(), int(expected.size()));
    for (int r = 0; r < ds.rowCount(); ++r) {
        SCOPED_TRACE(r);
        const Row& e = expected[size_t(r)];
        EXPECT_EQ(ds.value(r, "NAME").toString(), QLatin1String(e.name));
        EXPECT_EQ(ds.value(r, "PARENT").toInt(), e.parent);
        EXPECT_DOUBLE_EQ(ds.value(r, "QNT").toDouble(), e.quantity);
        EXPECT_EQ(ds.value(r, "PRICE").isNull(), e.price.isNull());
        if (!e.price.isNull()) {
            EXPECT_DOUBLE_EQ(ds.value(r, "PRICE").toDouble(), e.price.toDouble());
        }
        EXPECT_EQ(form.RowStyle(r), QLatin1String(e.style));
    }
    form.show();
    EXPECT_EQ(form.ODGrid->model()->rowCount(), int(expected.size()));
    Shot(form, QStringLiteral("demo-order-contents"));
    form.close();
}

TEST_F(DemoContentsTest, EveryCurrentDemoOrderHasContents)
{
    // The orders of the last week and of today: each lists as many dishes at session level as
    // its rows in DLV_ORDER_DETAILS.
    TODetailsForm& form = windows.contents();
    fb::Statement st(other, QStringLiteral("SELECT o.ORDER_ID, (SELECT COUNT(*) FROM DLV_ORDER_DETAILS d WHERE d.ORDER_ID = o.ORDER_ID) "
                                           "FROM DLV_ORDERS o WHERE o.VX7VISIT < 200 ORDER BY o.ORDER_ID"));
    st.execute();
    std::vector<std::pair<qint64, int>> orders;
    while (st.fetch())
        orders.emplace_back(st.value(0).toLongLong(), st.value(1).toInt());
    other.commit();
    ASSERT_EQ(orders.size(), 40u);
    for (const auto& [id, dishes] : orders) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(form.Fill(*station, id));
        const Dataset& ds = *form.CDS_OD;
        int topLevel = 0;
        for (int r = 0; r < ds.rowCount(); ++r)
            topLevel += ds.value(r, "PARENT").toInt() == -1 ? 1 : 0;
        EXPECT_GE(dishes, 2);
        EXPECT_EQ(topLevel, dishes);
    }
}

} // namespace
