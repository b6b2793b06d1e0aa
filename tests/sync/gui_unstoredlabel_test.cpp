// The status-bar note of the orders the comparison thread could not store, on a real window:
// hidden while none remain, its text and tooltip while some do, hidden again when they are stored.

#include "core/messages.h"
#include "sync/unstoredlabel.h"
#include "sync/unstoredorders.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(UnstoredOrdersLabel, ShowsTheCountWhileOrdersRemainUnstored)
{
    QMainWindow window;
    window.resize(1280, 200);
    auto unstored = std::make_shared<UnstoredOrders>();
    QLabel* label = AddUnstoredOrdersLabel(window.statusBar(), unstored, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(label->isVisible());

    EXPECT_TRUE(unstored->noteFailed(QStringLiteral("5000050001"), QStringLiteral("delivery state 99 is not a known status")));
    EXPECT_FALSE(unstored->noteFailed(QStringLiteral("5000050001"), QStringLiteral("delivery state 99 is not a known status")));
    EXPECT_TRUE(unstored->noteFailed(QStringLiteral("5001050011"), QStringLiteral("orderSum is not a number")));
    QTRY_VERIFY(label->isVisible());
    EXPECT_EQ(label->text(), QString::fromUtf8(msg::UnstoredOrdersStatus).arg(2));
    EXPECT_EQ(label->toolTip(),
        QStringLiteral("5000050001: delivery state 99 is not a known status\n5001050011: orderSum is not a number"));
    // The whole note stays readable in a 1,280-pixel window.
    EXPECT_LE(label->sizeHint().width(), 600);
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    window.grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/unstored-orders.png"));

    unstored->noteStored(QStringLiteral("5000050001"));
    QTRY_COMPARE(label->text(), QString::fromUtf8(msg::UnstoredOrdersStatus).arg(1));
    unstored->retainListed({});
    QTRY_VERIFY(!label->isVisible());
    EXPECT_EQ(unstored->count(), 0);
}

} // namespace
