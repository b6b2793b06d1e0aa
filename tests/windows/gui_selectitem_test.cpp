// The item selection dialog and the progress window as real windows, their controls found by
// name, with screenshots (build/bin/screenshots/select-*.png).

#include "core/messages.h"
#include "windows/selectitem.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Saves a grab of the widget as select-<name>.png under the program directory's screenshots
// folder, creating the folder first.
void shoot(QWidget* w, const char* name)
{
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    w->grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/select-%1.png").arg(QLatin1String(name)));
}

// Runs step on the dialog that SelectItems opens. SelectItems does not return until the dialog
// closes, so the zero timer fires inside the dialog's own event loop. If no modal widget exists
// yet, the timer is armed again and retried on the next pass.
template <class F> void whenShown(F step)
{
    QTimer::singleShot(0, [step] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            whenShown(step);
            return;
        }
        step(w);
        // A step that failed half-way must not leave the test waiting on an open window.
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            d->reject();
    });
}

QToolButton* button(QWidget* w, const char* name)
{
    return w->findChild<QToolButton*>(QString::fromLatin1(name));
}

void clickRow(QListWidget* list, int row)
{
    // Item views take mouse events on their viewport, so the click goes to the centre of the row's
    // rectangle there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Four entries whose objects are 1 to 4 in list order, so list row r carries id r + 1.
std::vector<SelectEntry> restaurants()
{
    return { { QStringLiteral("№1-Central/work"), 1 }, { QStringLiteral("№2-North/doesn't work"), 2 },
        { QStringLiteral("№3-River/work"), 3 }, { QStringLiteral("№4-Airport/work"), 4 } };
}

std::vector<qint64> ids(const std::vector<SelectEntry>& chosen)
{
    std::vector<qint64> out;
    for (const SelectEntry& e : chosen)
        out.push_back(e.object.toLongLong());
    return out;
}

TEST(SelectItems, MultipleChoiceByPlainClicksInListOrder)
{
    QWidget main;
    SelectItemsWindow choice(&main);
    // The stale entry shows that SelectItems replaces the out list rather than adding to it.
    std::vector<SelectEntry> chosen { { QStringLiteral("stale"), 9 } };
    // Runs on the dialog shown by the call below, with the multiple-choice flag on and the
    // password bar off.
    whenShown([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(msg::ChooseRestaurantsTitle));
        auto* list = w->findChild<QListWidget*>(QStringLiteral("ItemsList"));
        ASSERT_TRUE(list);
        EXPECT_FALSE(w->findChild<QToolBar*>(QStringLiteral("dxPassBar"))->isVisible());
        // Nothing is chosen beforehand where several may be chosen.
        EXPECT_TRUE(list->selectedItems().isEmpty());
        // Once the multiple-choice button is down, each plain click toggles its row instead of
        // replacing the selection.
        QToolButton* multi = button(w, "MultiSelectBtn");
        ASSERT_TRUE(multi->isEnabled());
        QTest::mouseClick(multi, Qt::LeftButton);
        EXPECT_TRUE(multi->isChecked());
        clickRow(list, 3);
        clickRow(list, 0);
        // Rows 3, 0 and 1 are selected, then row 0 is clicked again. That leaves rows 1 and 3,
        // returned in list order as ids 2 and 4 even though row 3 was clicked first.
        clickRow(list, 1);
        clickRow(list, 0); // takes it out again
        shoot(w, "multiple");
        QTest::mouseClick(button(w, "OkBtn"), Qt::LeftButton);
    });
    // The arguments are the entries, the title, whether multiple choice is allowed and whether the
    // password bar is shown; the last one receives the choice.
    EXPECT_EQ(choice.SelectItems(restaurants(), QString::fromUtf8(msg::ChooseRestaurantsTitle), true, false, chosen),
        SelectChoose);
    EXPECT_EQ(ids(chosen), (std::vector<qint64> { 2, 4 }));
    EXPECT_EQ(chosen[0].text, QStringLiteral("№2-North/doesn't work"));
}

TEST(SelectItems, SingleChoiceKeysAndCancel)
{
    SelectItemsWindow choice(nullptr);
    std::vector<SelectEntry> chosen;
    // Without multiple choice the button is disabled, the first entry is selected on activation,
    // a click replaces the selection; Enter chooses.
    whenShown([](QWidget* w) {
        EXPECT_FALSE(button(w, "MultiSelectBtn")->isEnabled());
        auto* list = w->findChild<QListWidget*>(QStringLiteral("ItemsList"));
        EXPECT_EQ(list->selectedItems().size(), 1);
        EXPECT_TRUE(list->item(0)->isSelected());
        // In single choice the click on row 1 replaces row 2, so Return returns only id 2.
        clickRow(list, 2);
        clickRow(list, 1);
        QTest::keyClick(list, Qt::Key_Return);
    });
    EXPECT_EQ(choice.SelectItems(restaurants(), QStringLiteral("One"), false, false, chosen), SelectChoose);
    EXPECT_EQ(ids(chosen), (std::vector<qint64> { 2 }));

    // Escape cancels with 2 and nothing chosen.
    whenShown([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    // The out list held {2} from the previous call, and a cancel must empty it.
    EXPECT_EQ(choice.SelectItems(restaurants(), QStringLiteral("One"), true, false, chosen), SelectCancel);
    EXPECT_TRUE(chosen.empty());

    // An empty list: "Choose" answers 1 with nothing chosen; a double click chooses.
    whenShown([](QWidget* w) { QTest::mouseClick(button(w, "OkBtn"), Qt::LeftButton); });
    // With no entries at all, "Choose" still ends with SelectChoose and an empty result.
    EXPECT_EQ(choice.SelectItems({}, QStringLiteral("None"), true, false, chosen), SelectChoose);
    EXPECT_TRUE(chosen.empty());
    whenShown([](QWidget* w) {
        auto* list = w->findChild<QListWidget*>(QStringLiteral("ItemsList"));
        const QPoint at = list->visualItemRect(list->item(3)).center();
        // The press comes before the double click, as with a real mouse. Row 3 yields id 4.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(choice.SelectItems(restaurants(), QStringLiteral("One"), false, false, chosen), SelectChoose);
    EXPECT_EQ(ids(chosen), (std::vector<qint64> { 4 }));
}

TEST(SelectItems, PasswordBarGivesItsTextToEveryChosenEntryAndMultiModeEndsWithTheDialog)
{
    SelectItemsWindow choice(nullptr);
    std::vector<SelectEntry> chosen;
    // The QPointer nulls itself when the button is destroyed, which shows the dialog is deleted
    // once SelectItems returns.
    QPointer<QToolButton> multi;
    whenShown([&multi](QWidget* w) {
        ASSERT_TRUE(w->findChild<QToolBar*>(QStringLiteral("dxPassBar"))->isVisible());
        auto* pass = w->findChild<QLineEdit*>(QStringLiteral("PassEdit"));
        EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
        multi = button(w, "MultiSelectBtn");
        QTest::mouseClick(multi, Qt::LeftButton);
        auto* list = w->findChild<QListWidget*>(QStringLiteral("ItemsList"));
        // Rows 2 and 0 give ids 1 and 3 in list order. The typed password replaces the text of
        // both chosen entries.
        clickRow(list, 2);
        clickRow(list, 0);
        QTest::keyClicks(pass, QStringLiteral("s3cret"));
        EXPECT_EQ(pass->displayText(), QStringLiteral("******")) << "every character shows as *";
        shoot(w, "password");
        QTest::mouseClick(button(w, "OkBtn"), Qt::LeftButton);
    });
    EXPECT_EQ(choice.SelectItems(restaurants(), QStringLiteral("Pass"), true, true, chosen), SelectChoose);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].text, QStringLiteral("s3cret"));
    EXPECT_EQ(chosen[1].text, QStringLiteral("s3cret"));
    EXPECT_EQ(ids(chosen), (std::vector<qint64> { 1, 3 }));
    EXPECT_TRUE(multi.isNull()) << "the dialog is freed after one use";
    // No key is left held down in the application.
    EXPECT_EQ(QApplication::keyboardModifiers(), Qt::NoModifier);
}

TEST(ProgGif, ShownAtOnceWithTheTextAndFreedWhenHidden)
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    // ShowProgress shows the window before the call returns, without needing an event loop.
    ProgGifWindow progress(&owner);
    progress.ShowProgress(QStringLiteral("Data choice"));
    // Tracked by QPointer so that HideProgress can be shown to delete the window.
    QPointer<TFormProgGif> w = progress.window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible()) << "visible before any event loop ran";
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Data choice"));
    auto* anim = w->findChild<TProgressAnimation*>(QStringLiteral("RxGIFAnim"));
    ASSERT_TRUE(anim);
    const int first = anim->frame();
    // qWait runs the event loop for 300 ms, long enough for the animation frame to advance.
    QTest::qWait(300);
    EXPECT_NE(anim->frame(), first) << "the animation runs";
    shoot(w, "progress");
    progress.HideProgress();
    EXPECT_TRUE(w.isNull());
    // The second call finds no window and must simply return.
    progress.HideProgress(); // nothing to hide
}

} // namespace
