// The reason dialog "Deletions" and the number dialog as real windows: what they show, their
// checks, their answers, and screenshots (build/bin/screenshots/corrections-*.png).

#include "core/messages.h"
#include "core/qtui.h"
#include "core/scriptedui.h"
#include "workflow/correctionforms.h"
#include "workflow/corrections.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The msg constants are UTF-8 byte strings, so they are decoded here before being compared with
// widget texts.
QString text(const char* m)
{
    return QString::fromUtf8(m);
}

// The folder is created first because grab().save does not create missing directories. Files are
// named corrections-<name>.png.
void shoot(QWidget* w, const char* name)
{
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    w->grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/corrections-%1.png").arg(QLatin1String(name)));
}

// Runs `step` on the modal window once it is shown.
template <class F> void whenShown(F step)
{
    // A zero timer queues the step into the event loop that the modal dialog's own loop runs. If
    // the modal window is not up yet, the step queues itself again, polling once per pass until
    // activeModalWidget appears.
    QTimer::singleShot(0, [step] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            whenShown(step);
            return;
        }
        // An ASSERT inside step only returns from the step. The reject below is what then closes a
        // window still left open.
        step(w);
        // A step that failed half-way must not leave the test waiting on an open window.
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            d->reject();
    });
}

// The button is found by object name. A missing button fails the test and the click is skipped.
void press(QWidget* w, const char* button)
{
    auto* b = w->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_TRUE(b) << button;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Four reasons with ids 1 to 4 are keyed by name, so grid row 2 ("Duplicate order") corresponds to
// id 3.
OwnedList<TReasonItem> reasons()
{
    OwnedList<TReasonItem> l;
    const std::pair<qint32, const char*> rows[]
        = { { 1, "Client refused" }, { 2, "Wrong address" }, { 3, "Duplicate order" }, { 4, "Kitchen error" } };
    for (const auto& [id, name] : rows)
        l.add(QString::fromUtf8(name), std::make_unique<TReasonItem>(TReasonItem { id, QString::fromUtf8(name) }));
    return l;
}

TEST(VoidsForm, ShowsTheReasonsAndAnswersTheChosenOne)
{
    TVoidsForm form;
    const OwnedList<TReasonItem> list = reasons();
    whenShown([](QWidget* w) {
        auto* grid = w->findChild<QTableWidget*>(QStringLiteral("VoidsSG"));
        ASSERT_TRUE(grid);
        EXPECT_EQ(w->windowTitle(), text(msg::VoidsCaption));
        EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), text(msg::VoidsHeading));
        EXPECT_TRUE(grid->horizontalHeaderItem(0)->font().bold());
        ASSERT_EQ(grid->rowCount(), 4);
        EXPECT_EQ(grid->item(2, 0)->text(), QStringLiteral("Duplicate order"));
        // Selecting row 2 before OK makes ChooseVoid answer 3.
        grid->setCurrentCell(2, 0);
        shoot(w, "voids");
        press(w, "OkBtn");
    });
    EXPECT_EQ(form.ChooseVoid(list, 0), std::optional<qint32>(3));

    // A double click on a row confirms it.
    whenShown([](QWidget* w) {
        auto* grid = w->findChild<QTableWidget*>(QStringLiteral("VoidsSG"));
        // Row 1's cell centre is used, which makes the expected answer id 2.
        const QRect cell = grid->visualRect(grid->model()->index(1, 0));
        // The press makes row 1 current; the double click that follows confirms it.
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    });
    EXPECT_EQ(form.ChooseVoid(list, 0), std::optional<qint32>(2));

    // Cancel makes ChooseVoid return an empty optional.
    whenShown([](QWidget* w) { press(w, "CancelBtn"); });
    EXPECT_FALSE(form.ChooseVoid(list, 0));

    // An empty list: one empty row; OK answers the preset.
    whenShown([](QWidget* w) {
        auto* grid = w->findChild<QTableWidget*>(QStringLiteral("VoidsSG"));
        EXPECT_EQ(grid->rowCount(), 1);
        EXPECT_TRUE(grid->item(0, 0)->text().isEmpty());
        press(w, "OkBtn");
    });
    // With no reasons, the preset 0 passed as the second argument is what OK returns.
    EXPECT_EQ(form.ChooseVoid(OwnedList<TReasonItem> {}, 0), std::optional<qint32>(0));
}

TEST(InputIntForm, RefusesValuesOutsideTheLimitsAndStaysOpen)
{
    ScriptedUi ui;
    TInputIntForm form(ui);
    // 0 is below the lower limit 1 and 2147000001 is above the upper limit 2147000000. Each press
    // of OK shows OutOfLimits and leaves the window open, which gives two errors.
    std::vector<qint64> tried { 0, 2147000001LL };
    whenShown([&](QWidget* w) {
        auto* spin = w->findChild<QSpinBox*>(QStringLiteral("InputRSE"));
        ASSERT_TRUE(spin);
        EXPECT_EQ(w->windowTitle(), text(msg::TableNumberCaption));
        EXPECT_EQ(spin->value(), 17);
        EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("LimitsLbl"))->text().contains(QStringLiteral("2147000000")));
        // Page Up is the large step of 5.
        spin->setFocus();
        // Starting from 17, Page Up adds 5 to give 22, and Up adds 1 to give 23.
        QTest::keyClick(spin, Qt::Key_PageUp);
        EXPECT_EQ(spin->value(), 22);
        QTest::keyClick(spin, Qt::Key_Up);
        EXPECT_EQ(spin->value(), 23);
        for (qint64 bad : tried) {
            // Both values fit in an int, whose maximum is 2147483647.
            spin->setValue(int(bad));
            press(w, "OkBtn");
            EXPECT_TRUE(w->isVisible()) << bad;
        }
        spin->setValue(2147000000);
        shoot(w, "number");
        press(w, "OkBtn");
    });
    // The arguments are the caption, the initial value 17 and the limits 1 to 2147000000.
    EXPECT_EQ(form.InputInt(text(msg::TableNumberCaption), 17, 1, 2147000000), std::optional<qint64>(2147000000));
    EXPECT_EQ(ui.errors(), QStringList({ text(msg::OutOfLimits), text(msg::OutOfLimits) }));

    // Time mode.
    whenShown([](QWidget* w) {
        // In time mode the time edit is shown and the spin box is hidden.
        auto* time = w->findChild<QTimeEdit*>(QStringLiteral("InputTE"));
        ASSERT_TRUE(time);
        EXPECT_TRUE(time->isVisible());
        EXPECT_FALSE(w->findChild<QSpinBox*>(QStringLiteral("InputRSE"))->isVisible());
        EXPECT_EQ(time->time(), QTime(0, 25));
        time->setTime(QTime(0, 40));
        shoot(w, "time");
        press(w, "OkBtn");
    });
    EXPECT_EQ(form.InputTime(QStringLiteral("Chsnge production time (by default)"), QTime(0, 25), false),
        std::optional<QTime>(QTime(0, 40)));
}

// The two questions of the corrections as the dispatcher sees them: the deletion names the order,
// its client and its sum and answers No to Enter; the question about an order without dishes is
// kept above every window (the cash application's too).
TEST(CorrectionQuestions, DeleteConfirmationDefaultsToNoAndTheNoDishQuestionStaysOnTop)
{
    // A visible main window serves as the parent for QtUi's message boxes.
    QWidget main;
    main.resize(640, 480);
    main.show();
    QtUi ui(&main);
    // ORDER_NUM, FIO and ORDER_SUMM feed the question text; the sum 1250.0 is shown as "1250.00".
    const QVariantMap row { { QStringLiteral("ORDER_ID"), 100001001LL }, { QStringLiteral("ORDER_NUM"), QStringLiteral("1381") },
        { QStringLiteral("FIO"), QStringLiteral("PETROVA ANNA") }, { QStringLiteral("ORDER_SUMM"), 1250.0 } };
    whenShown([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), text(msg::ConfirmCaption));
        EXPECT_EQ(box->text(), QStringLiteral("Delete the order 1381?\nClient: PETROVA ANNA\nSum: 1250.00"));
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        EXPECT_FALSE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        shoot(w, "delete-question");
        // Enter presses the default button, so a delete question confirmed by Enter answers No.
        QTest::keyClick(box, Qt::Key_Return); // Enter presses the default
    });
    // The last argument false leaves the box without the stays-on-top flag; the no-dish question
    // passes true.
    EXPECT_EQ(ui.ask(text(msg::ConfirmCaption), DeleteOrderQuestionText(row), Ui::Icon::Question,
                  { Ui::Button::Yes, Ui::Button::No }, Ui::Button::No, false),
        Ui::Button::No);

    whenShown([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), text(msg::WarningCaption));
        EXPECT_EQ(box->text(), QStringLiteral("Order doesnt contain any dish!\nDelete the whole order?"));
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        shoot(w, "no-dish");
        // No is clicked on purpose although Yes is the default, to show that the click decides the
        // answer.
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    });
    EXPECT_EQ(ui.ask(text(msg::WarningCaption), text(msg::NoDishLeft), Ui::Icon::Question,
                  { Ui::Button::Yes, Ui::Button::No }, Ui::Button::Yes, true),
        Ui::Button::No);
}

} // namespace
