// The restaurant choice window as a real window on a demo database: its rows, the counts of the
// orders due in the period, "Re-count", the answer, and a screenshot
// (build/bin/screenshots/restaurant-choice.png).

#include "core/messages.h"
#include "sync/selectrest.h"
#include "workflow/statusfixture.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using dsp::test::StatusFixture;

class SelectRestTest : public StatusFixture { };

TEST_F(SelectRestTest, CountsRecountsAndAnswersTheFocusedRow)
{
    const QDateTime t = QDateTime::currentDateTime();
    // Every order is first moved two days before t, so only the three orders set next lie in the
    // period the window opens with.
    exec(QStringLiteral("UPDATE DLV_ORDERS SET CALCSENDEXP = ?"), { t.addDays(-2) });
    // Orders A and B go to restaurant 2 and are due 15 minutes after t.
    exec(QStringLiteral("UPDATE DLV_ORDERS SET CALCSENDEXP = ?, RESTAURANT_ID = 2 WHERE ORDER_ID IN (?, ?)"),
        { t.addSecs(900), OrderA, OrderB });
    // Order C has no restaurant and is due 15 minutes before t, so it is counted in the first row.
    exec(QStringLiteral("UPDATE DLV_ORDERS SET CALCSENDEXP = ?, RESTAURANT_ID = NULL WHERE ORDER_ID = ?"),
        { t.addSecs(-900), OrderC });
    OwnedList<TRestItem> list;
    cash->QRestaurants(true, list);
    TFormSelectRest form(*dm, list, t);
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(msg::RestChoiceCaption));
    auto* grid = form.findChild<QTableWidget*>(QStringLiteral("RestGrid"));
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 0)->text(), QString::fromUtf8(msg::RestNotDefined));
    // Worked counts: C gives 1 in the "not defined" row, nothing falls in row 1, and A and B give
    // 2 in row 2.
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("1"));
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("0"));
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("2"));
    // The directory is made first because saving the picture does not create missing folders.
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    form.grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/restaurant-choice.png"));

    // A later period: nothing due.
    form.findChild<QDateTimeEdit*>(QStringLiteral("FromDTE"))->setDateTime(t.addSecs(3 * 3600));
    // Three to five hours after t leaves out all three orders, since the latest is due 15 minutes
    // after t.
    form.findChild<QDateTimeEdit*>(QStringLiteral("ToDTE"))->setDateTime(t.addSecs(5 * 3600));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("RecountBtn")), Qt::LeftButton);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(grid->item(r, 1)->text(), QStringLiteral("0")) << r;
    // The answer is the restaurant of the focused row: here 2, the row that counted A and B.
    grid->setCurrentCell(2, 0);
    EXPECT_EQ(form.chosen(), 2);
    // Neither the counting nor "Re-count" leaves the main connection in a transaction.
    EXPECT_FALSE(dm->connMain.inTransaction());
}

} // namespace
