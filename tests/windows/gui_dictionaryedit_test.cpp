// The dictionary editors on a demo database under Xvfb: a zone added, named and committed with
// "Use", a restaurant's WORKING shown but not editable, delete and renew, "Cancel" rolling back.

#include "windowsfixture.h"

#include "db/tdm.h"
#include "windows/dictionaryedit.h"

#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

using dsp::test::WindowsTest;
using DictionaryEditTest = WindowsTest;

TEST_F(DictionaryEditTest, AddedZoneIsNamedAndCommittedByUse)
{
    TDictionaryEditForm form(*station, ZonesDictionary());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const qint64 before = otherValue("select count(*) from DLV_ZONES").toLongLong();
    QTest::mouseClick(form.AddSI, Qt::LeftButton);
    // The new row already carries the next ZONE_ID (max + 1) before anything is committed.
    const qint64 id = form.Data.field("ZONE_ID").toLongLong();
    EXPECT_EQ(id, otherValue("select max(ZONE_ID) from DLV_ZONES").toLongLong() + 1) << "not committed yet";
    QAbstractItemModel* m = form.Grid->model();
    const int row = form.Grid->currentIndex().row();
    ASSERT_GE(row, 0);
    EXPECT_TRUE(m->setData(m->index(row, form.Data.columnIndex("ZONE_NAME")), QStringLiteral("North-east")));
    // The key column cannot be edited in the grid.
    EXPECT_FALSE(m->flags(m->index(row, form.Data.columnIndex("ZONE_ID"))) & Qt::ItemIsEditable);
    Shot(form, QStringLiteral("dictionary-zones"));
    // "Use" commits and accepts: no transaction stays open, and the other connection sees one more
    // zone with the new name.
    QTest::mouseClick(form.OkSI, Qt::LeftButton);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_FALSE(dm->connMain.inTransaction());
    EXPECT_EQ(otherValue("select count(*) from DLV_ZONES").toLongLong(), before + 1);
    EXPECT_EQ(otherValue("select ZONE_NAME from DLV_ZONES where ZONE_ID=?", { id }).toString(), QStringLiteral("North-east"));
}

TEST_F(DictionaryEditTest, RestaurantWorkingIsReadOnlyAndCancelRollsBack)
{
    TDictionaryEditForm form(*station, RestaurantsDictionary());
    ASSERT_GT(form.Data.rowCount(), 0);
    QAbstractItemModel* m = form.Grid->model();
    EXPECT_FALSE(m->flags(m->index(0, form.Data.columnIndex("WORKING"))) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(m->index(0, form.Data.columnIndex("E_MAIL"))) & Qt::ItemIsEditable);
    const qint64 id = form.Data.field("RESTAURANT_ID").toLongLong();
    // Pre-answers the delete confirmation with yes, so the click does not wait on a question.
    ui.answerConfirm(true);
    QTest::mouseClick(form.DelSI, Qt::LeftButton);
    // Read through the station's own connection, which sees its still-uncommitted mark.
    EXPECT_EQ(dm->connMain.selectValue("select DELETED from DLV_RESTAURANTS where RESTAURANT_ID=?", { id }).toInt(), 1);
    // The deleted restaurant drops out of the grid while Data still holds it, hence one row fewer.
    EXPECT_EQ(m->rowCount(), form.Data.rowCount() - 1);
    // Showing deleted rows brings it back, and on such a row the delete button turns into "Renew".
    QTest::mouseClick(form.ShowDeletedSI, Qt::LeftButton);
    ASSERT_TRUE(form.Data.locate("RESTAURANT_ID", id));
    EXPECT_EQ(form.DelSI->text(), QStringLiteral("Renew"));
    // "Cancel" rolls the transaction back, so the other connection still reads DELETED as 0.
    QTest::mouseClick(form.CancelSI, Qt::LeftButton);
    EXPECT_FALSE(dm->connMain.inTransaction());
    EXPECT_EQ(otherValue("select DELETED from DLV_RESTAURANTS where RESTAURANT_ID=?", { id }).toInt(), 0);

    TDictionaryEditForm rules(*station, OrderRulesDictionary());
    EXPECT_EQ(rules.windowTitle(), QStringLiteral("Rule for orders"));
    rules.reject();
}

TEST_F(DictionaryEditTest, UseWithARowHeldByAnotherStationKeepsTheWindowAndTheEdit)
{
    // Set before dm->Create(), so the station's connection is made with the short lock timeout and
    // the commit fails quickly instead of waiting.
    shared.inDBLockTimeout = 1;
    dm->Create();
    TDictionaryEditForm form(*station, ZonesDictionary());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(form.Data.locate("ZONE_ID", 2));
    QAbstractItemModel* m = form.Grid->model();
    const int row = form.Grid->currentIndex().row();
    ASSERT_GE(row, 0);
    ASSERT_TRUE(m->setData(m->index(row, form.Data.columnIndex("ZONE_NAME")), QStringLiteral("North and river")));

    // The other connection's open update holds zone 2, so the station's commit of the same row
    // conflicts.
    fb::Statement hold(other, QStringLiteral("UPDATE DLV_ZONES SET ZONE_NAME = ZONE_NAME WHERE ZONE_ID = 2"));
    hold.execute({});
    QTest::mouseClick(form.OkSI, Qt::LeftButton);
    ASSERT_EQ(ui.errors().size(), 1) << ui.errors().join('\n').toStdString();
    EXPECT_TRUE(ui.errors().first().contains(QStringLiteral("a row is held by another station"))) << ui.errors().first().toStdString();
    // After the failed "Use", the window stays open and the edit stays pending with its new name,
    // so the user can retry.
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Data.hasPendingChanges());
    EXPECT_EQ(form.Data.value(form.Data.find("ZONE_ID", 2), "ZONE_NAME").toString(), QStringLiteral("North and river"));

    // Rolling back releases the row, and the second "Use" commits the kept edit.
    other.rollback();
    QTest::mouseClick(form.OkSI, Qt::LeftButton);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_FALSE(dm->connMain.inTransaction());
    EXPECT_EQ(otherValue("select ZONE_NAME from DLV_ZONES where ZONE_ID=2").toString(), QStringLiteral("North and river"));
}

} // namespace
