// The personnel editor on a demo database under Xvfb: buttons and columns per group, the
// calculated "Name in VX" and "Car", the transfer from the cash server's employees (nobody
// already present, deleted rows included), delete and renew, "Use in Delivery", "Add" with
// "Use" committing and "Cancel" rolling back.

#include "windowsfixture.h"

#include "db/tdm.h"
#include "windows/personaledit.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

using dsp::test::WindowsTest;

// Fixture for the personnel editor. It commits edge-case rows into DLV_PERSONALS through the other
// connection and fills shared.Employees with the cash server's employee list, which the calculated
// names and the transfer read.
class PersonalEditTest : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        // A skipped or fatally failed base SetUp leaves no usable database, so nothing is seeded.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Each string is a VALUES list in the column order below: PERSONAL_ID, PERSONAL_GROUP,
        // PERSONAL_NAME, VX_PERSONAL_ID, DELETED, CAR_ID, IN_DLV. Row 9001 has VX id 0, and 9002
        // points at 1055, which is absent from the employees. Row 9003 is a deleted row whose VX
        // id 1077 is also an employee. Row 9004 belongs to group 3 and has car 5.
        const char* rows[] = {
            "9001, 1, 'No VX id', 0, 0, NULL, 0",
            "9002, 1, 'Unknown VX id', 1055, 0, NULL, 0",
            "9003, 1, 'Deleted manager', 1077, 1, NULL, 0",
            "9004, 3, 'Removed car', 2004, 0, 5, 1",
        };
        // UPDATE OR INSERT ... MATCHING lets every test rerun this SetUp on the same database: an
        // existing id is updated instead of failing as a duplicate key.
        for (const char* r : rows)
            OtherExec(QStringLiteral("UPDATE OR INSERT INTO DLV_PERSONALS (PERSONAL_ID, PERSONAL_GROUP, PERSONAL_NAME, "
                                     "VX_PERSONAL_ID, DELETED, CAR_ID, IN_DLV) VALUES (%1) MATCHING (PERSONAL_ID)")
                          .arg(QLatin1String(r)));
        // Removes rows that an earlier committed transfer may have left. Otherwise 1088 would
        // already count as present and the transfer test would add nobody.
        OtherExec("DELETE FROM DLV_PERSONALS WHERE VX_PERSONAL_ID IN (1088, 2088)");
        // The kind letter is compared with the group: 1088 is 'M' like the managers, 2088 is a
        // waiter, and 3088 has a kind that matches no group the tests select.
        const struct {
            qint64 id;
            const char* name;
            char kind;
        } employees[] = { { 1001, "Anna Petrova", 'M' }, { 1077, "Deleted manager", 'M' }, { 1088, "New manager", 'M' },
            { 2088, "New waiter", 'W' }, { 3088, "Somebody", '\r' } };
        for (const auto& e : employees) {
            auto item = std::make_unique<TPersonalItem>();
            item->ident = e.id;
            item->name = QLatin1String(e.name);
            item->kind = QLatin1Char(e.kind);
            // The key text is copied before the move, because item is null once it is moved into
            // the list.
            const QString text = item->name;
            shared.Employees.add(text, std::move(item));
        }
    }
    // Reads through the other connection, so it counts only what the form's connection has
    // committed. That is how Cancel is shown to roll back.
    qint64 count(const QString& where) { return otherValue("select count(*) from DLV_PERSONALS where " + where).toLongLong(); }
    static QString calc(Dataset& ds, int id, const char* column) { return ds.value(ds.find("PERSONAL_ID", id), column).toString(); }
    // A column missing from the dataset (index -1) counts as not shown rather than failing the
    // test.
    static bool columnShown(TFormPersonalEdit& f, const char* name)
    {
        const int c = f.current().columnIndex(QLatin1String(name));
        return c >= 0 && !f.PersonalsGrid->isColumnHidden(c);
    }
};

TEST_F(PersonalEditTest, GroupsSetColumnsButtonsAndEditors)
{
    // The form is shown because isVisible() on the editors is true only when the whole window is
    // on screen.
    TFormPersonalEdit form(*station);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Edit staff list"));
    struct Case {
        int group;
        bool add, transfer, vxName, car, inDlv;
    };
    // Group 0 is the only one with Add enabled and the only one without transfer, VX name and
    // IN_DLV. Groups 2 and 3 also show the car and the phone.
    for (const Case c : { Case { 0, true, false, false, false, false }, Case { 1, false, true, true, false, true },
             Case { 2, false, true, true, true, true }, Case { 3, false, true, true, true, true } }) {
        SCOPED_TRACE(c.group);
        // Radio buttons are found by object name PersonalGroupsRG_<group>. The click at (5,5)
        // lands near the button's top-left corner rather than at its centre.
        QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("PersonalGroupsRG_%1").arg(c.group)), Qt::LeftButton,
            {}, QPoint(5, 5));
        // Stops the case here, since every later check would describe the wrong group.
        ASSERT_EQ(form.group(), c.group);
        EXPECT_EQ(form.AddRegulSI->isEnabled(), c.add);
        EXPECT_EQ(form.ReplaceFromVXSI->isEnabled(), c.transfer);
        EXPECT_TRUE(columnShown(form, "PERSONAL_NAME"));
        EXPECT_EQ(columnShown(form, "VX_Personal_NAME"), c.vxName);
        EXPECT_EQ(columnShown(form, "CAR"), c.car);
        EXPECT_EQ(columnShown(form, "PHONE"), c.car);
        EXPECT_EQ(columnShown(form, "IN_DLV"), c.inDlv);
        EXPECT_EQ(form.CarListLC->isVisible(), c.car);
        EXPECT_EQ(form.PhoneDBE->isVisible(), c.car);
        if (c.group == 2) {
            // Demo row 4 is a group-2 row with a phone. Its editor's length limit comes from the
            // PHONE column's declared size of 25.
            ASSERT_TRUE(form.current().locate("PERSONAL_ID", 4));
            EXPECT_EQ(form.PhoneDBE->text(), QStringLiteral("+79162000001"));
            EXPECT_EQ(form.PhoneDBE->maxLength(), 25) << "the column's size, not 15 characters";
            // The resize and the short wait let the layout settle before the screenshot.
            form.resize(800, 560);
            QTest::qWait(30);
            Shot(form, QStringLiteral("personnel-forwarders"));
        }
    }
    form.reject();
    // Closing the dialog must also end the transaction the form opened on connMain.
    EXPECT_FALSE(dm->connMain.inTransaction());
}

TEST_F(PersonalEditTest, CalculatedNameInVXAndCar)
{
    // The form is never shown: the calculated fields already hold their text once the constructor
    // has opened the datasets.
    TFormPersonalEdit form(*station);
    EXPECT_EQ(calc(form.ManagersCDS, 1, "VX_Personal_NAME"), QStringLiteral("Anna Petrova"));
    // The three outcomes of the name lookup: a VX id found among the employees gives their name, 0
    // gives "Isn't specified", and a nonzero id not in the list (9002 → 1055) gives "Isn't found".
    EXPECT_EQ(calc(form.ManagersCDS, 9001, "VX_Personal_NAME"), QStringLiteral("Isn't specified"));
    EXPECT_EQ(calc(form.ManagersCDS, 9002, "VX_Personal_NAME"), QStringLiteral("Isn't found"));
    EXPECT_EQ(calc(form.ExpsCDS, 9004, "CAR"), QStringLiteral("Isn't found"));   // car 5 was removed
    // The car text is the car's name followed by its plate in parentheses.
    EXPECT_EQ(calc(form.ExpsCDS, 4, "CAR"), QStringLiteral("Van 1(A123BC 77)"));
    EXPECT_EQ(calc(form.ExpsCDS, 8, "CAR"), QStringLiteral("Isn't specified"));
    form.reject();
}

TEST_F(PersonalEditTest, TransferAddsOnlyEmployeesOfTheGroupNotYetPresent)
{
    TFormPersonalEdit form(*station);
    // The group is selected by call here, not by a click, since only the datasets matter.
    form.SelectGroup(TFormPersonalEdit::Managers);
    const int before = form.ManagersCDS.rowCount();
    QTest::mouseClick(form.ReplaceFromVXSI, Qt::LeftButton);
    // Transfer problems are reported through ui.errors, not thrown, so the list must stay empty.
    EXPECT_TRUE(ui.errors().isEmpty()) << ui.errors().join('\n').toStdString();
    // 1001 is present, 1077 only as a deleted row, 2088 is a waiter: only 1088 is added.
    ASSERT_EQ(form.ManagersCDS.rowCount(), before + 1);
    const int added = form.ManagersCDS.find("VX_PERSONAL_ID", 1088);
    ASSERT_GE(added, 0);
    EXPECT_EQ(form.ManagersCDS.value(added, "PERSONAL_NAME").toString(), QStringLiteral("New manager"));
    // A transferred employee is switched on for delivery and gets no password.
    EXPECT_EQ(form.ManagersCDS.value(added, "IN_DLV").toInt(), 1);
    EXPECT_TRUE(form.ManagersCDS.value(added, "PERSONAL_PASS").isNull());
    // The comparison with deleted rows does not switch on their display.
    EXPECT_FALSE(form.ShowDeletedSI->isChecked());
    QTest::mouseClick(form.ReplaceFromVXSI, Qt::LeftButton);   // a second transfer adds nobody
    EXPECT_EQ(form.ManagersCDS.rowCount(), before + 1);

    // Selecting Barmen and transferring again must leave its row count unchanged.
    form.SelectGroup(TFormPersonalEdit::Barmen);   // nobody has the letter "B"
    const int barmen = form.BarmansCDS.rowCount();
    QTest::mouseClick(form.ReplaceFromVXSI, Qt::LeftButton);
    EXPECT_EQ(form.BarmansCDS.rowCount(), barmen);

    QTest::mouseClick(form.CancelSI, Qt::LeftButton);
    EXPECT_FALSE(dm->connMain.inTransaction());
    // The count runs on the other connection, so 0 means the insert was never committed.
    EXPECT_EQ(count("VX_PERSONAL_ID=1088"), 0) << "Cancel rolls the transfer back";
}

TEST_F(PersonalEditTest, DeleteRenewAndUseInDelivery)
{
    TFormPersonalEdit form(*station);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.SelectGroup(TFormPersonalEdit::Managers);
    Dataset& ds = form.ManagersCDS;
    // The grid shows a proxy over the dataset. It hides DELETED rows until "Show deleted" is down,
    // so proxy rows and dataset rows do not line up.
    auto* proxy = form.PersonalsGrid->model();
    const int visible = proxy->rowCount();
    // Demo data already holds deleted manager 9003, which is why fewer rows are visible than
    // loaded.
    EXPECT_LT(visible, ds.rowCount()) << "the deleted manager is filtered out";
    // the buttons carry the main window's tool images, by their numbers
    const std::pair<QToolButton*, int> images[] = { { form.AddRegulSI, 13 }, { form.DelRegulSI, 14 },
        { form.ReplaceFromVXSI, 17 }, { form.ShowDeletedSI, 15 }, { form.OkSI, 3 }, { form.CancelSI, 6 } };
    for (const auto& [button, image] : images) {
        EXPECT_EQ(button->property("toolImage").toInt(), image) << button->objectName().toStdString();
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    }

    ASSERT_TRUE(ds.locate("PERSONAL_ID", 2));
    // answerConfirm sets the answer to the next confirmation. No leaves DELETED at 0; Yes sets it
    // to 1, and the proxy then drops the row.
    ui.answerConfirm(false);
    QTest::mouseClick(form.DelRegulSI, Qt::LeftButton);
    EXPECT_EQ(calc(ds, 2, "DELETED"), QStringLiteral("0"));
    ui.answerConfirm(true);
    QTest::mouseClick(form.DelRegulSI, Qt::LeftButton);
    EXPECT_EQ(calc(ds, 2, "DELETED"), QStringLiteral("1"));
    EXPECT_EQ(proxy->rowCount(), visible - 1);

    // Pressing the button shows deleted rows: the proxy then holds every dataset row and the
    // button image turns to 16.
    QTest::mouseClick(form.ShowDeletedSI, Qt::LeftButton);
    EXPECT_EQ(form.ShowDeletedSI->property("toolImage").toInt(), 16) << "down";
    EXPECT_EQ(proxy->rowCount(), ds.rowCount());
    ASSERT_TRUE(ds.locate("PERSONAL_ID", 2));
    // On a deleted row the same button becomes "Renew" with image 19. Renewing sets DELETED back
    // to 0 and restores "Delete" and image 14.
    EXPECT_EQ(form.DelRegulSI->text(), QStringLiteral("Renew"));
    EXPECT_EQ(form.DelRegulSI->property("toolImage").toInt(), 19);
    Shot(form, QStringLiteral("personnel-managers-show-deleted"));
    ui.answerConfirm(true);
    QTest::mouseClick(form.DelRegulSI, Qt::LeftButton);
    EXPECT_EQ(calc(ds, 2, "DELETED"), QStringLiteral("0"));
    EXPECT_EQ(form.DelRegulSI->text(), QStringLiteral("Delete"));
    EXPECT_EQ(form.DelRegulSI->property("toolImage").toInt(), 14);

    // "Use in Delivery": 0 becomes 1 and back, applied at once.
    const int row = ds.find("PERSONAL_ID", 2);
    // InDlvClick takes a view row, so the proxy is searched for id 2 by its PERSONAL_ID cell
    // instead of using the dataset row.
    int view = -1;
    for (int r = 0; r < proxy->rowCount(); ++r)
        if (proxy->index(r, ds.columnIndex("PERSONAL_ID")).data().toInt() == 2)
            view = r;
    ASSERT_GE(view, 0);
    form.InDlvClick(view);
    EXPECT_EQ(ds.value(row, "IN_DLV").toInt(), 1);
    EXPECT_EQ(proxy->index(view, ds.columnIndex("IN_DLV")).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // selectValue runs on connMain, the form's own connection, so it sees the change inside the
    // open transaction.
    EXPECT_EQ(dm->connMain.selectValue("select IN_DLV from DLV_PERSONALS where PERSONAL_ID=2").toInt(), 1);
    form.InDlvClick(view);
    EXPECT_EQ(ds.value(row, "IN_DLV").toInt(), 0);
    // The space bar on the focused row switches it too.
    form.PersonalsGrid->setFocus();
    // The current cell is the name column, not IN_DLV, yet the space bar still switches IN_DLV for
    // that row.
    form.PersonalsGrid->setCurrentIndex(proxy->index(view, ds.columnIndex("PERSONAL_NAME")));
    QTest::keyClick(form.PersonalsGrid, Qt::Key_Space);
    EXPECT_EQ(ds.value(row, "IN_DLV").toInt(), 1);
    QTest::keyClick(form.PersonalsGrid, Qt::Key_Space);
    EXPECT_EQ(ds.value(row, "IN_DLV").toInt(), 0);

    QTest::mouseClick(form.CancelSI, Qt::LeftButton);
    EXPECT_FALSE(dm->connMain.inTransaction());
    // After Cancel, row 2 is back to DELETED=0 and IN_DLV=0 in committed data.
    EXPECT_EQ(count("PERSONAL_ID=2 and DELETED=0 and IN_DLV=0"), 1);
}

TEST_F(PersonalEditTest, AddedOperatorWithItsNameIsCommittedByUse)
{
    TFormPersonalEdit form(*station);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The form opens on group 0 (operators), the only group whose Add button is enabled, so the
    // row goes to OperatorsCDS.
    const int before = form.OperatorsCDS.rowCount();
    QTest::mouseClick(form.AddRegulSI, Qt::LeftButton);
    ASSERT_EQ(form.OperatorsCDS.rowCount(), before + 1);
    // The new row gets a positive PERSONAL_ID at once. The committed row is later looked up by
    // that id.
    const qint64 id = form.OperatorsCDS.field("PERSONAL_ID").toLongLong();
    EXPECT_GT(id, 0);
    // Add moves focus to the name editor, which is why keyClicks can type straight into it.
    EXPECT_EQ(form.focusWidget(), form.NameDBE);
    QTest::keyClicks(form.NameDBE, QStringLiteral("Night operator"));
    QTest::keyClicks(form.PasscxDBME, QStringLiteral("pw"));
    EXPECT_EQ(form.PasscxDBME->echoMode(), QLineEdit::Password);
    // "Use" accepts the dialog and commits, so afterwards no transaction stays open on connMain.
    QTest::mouseClick(form.OkSI, Qt::LeftButton);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_FALSE(dm->connMain.inTransaction());
    EXPECT_EQ(otherValue("select PERSONAL_NAME from DLV_PERSONALS where PERSONAL_ID=?", { id }).toString(),
        QStringLiteral("Night operator"));
    // The row appears in committed data with PERSONAL_GROUP 5, although it was added in radio
    // group 0, and with IN_DLV=1 and DELETED=0.
    EXPECT_EQ(count(QStringLiteral("PERSONAL_ID=%1 and PERSONAL_GROUP=5 and IN_DLV=1 and DELETED=0").arg(id)), 1);
}

TEST_F(PersonalEditTest, UseWithARowHeldByAnotherStationKeepsTheWindowAndTheEdit)
{
    // This station waits at most a second on a row lock.
    shared.inDBLockTimeout = 1;
    // The data module is created again after the timeout is set, so it is built with the
    // one-second wait.
    dm->Create();
    TFormPersonalEdit form(*station);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.SelectGroup(TFormPersonalEdit::Managers);
    ASSERT_TRUE(form.ManagersCDS.locate("PERSONAL_ID", 2));
    ASSERT_EQ(form.NameDBE->text(), QStringLiteral("Maria Ivanova"));
    // selectAll first, so the typed text replaces the name instead of being added to it.
    form.NameDBE->selectAll();
    QTest::keyClicks(form.NameDBE, QStringLiteral("Maria Ivanova-Petrova"));

    // Another station holds the row in an open transaction.
    fb::Statement hold(other, QStringLiteral("UPDATE DLV_PERSONALS SET PHONE = PHONE WHERE PERSONAL_ID = 2"));
    // Executed on the other connection without a commit, the no-op update keeps row 2 locked while
    // "Use" tries to write it.
    hold.execute({});
    QTest::mouseClick(form.OkSI, Qt::LeftButton);
    // "Use" waits out the one-second lock and reports exactly one error. It does not close the
    // window, accept the dialog or drop the pending edit.
    ASSERT_EQ(ui.errors().size(), 1) << ui.errors().join('\n').toStdString();
    EXPECT_TRUE(ui.errors().first().startsWith(
        QStringLiteral("The changes were not saved: a row is held by another station (it stayed locked for 1 s)")))
        << ui.errors().first().toStdString();
    EXPECT_TRUE(form.isVisible()) << "the window stays open";
    EXPECT_NE(form.result(), int(QDialog::Accepted));
    EXPECT_TRUE(form.ManagersCDS.hasPendingChanges()) << "the edit is kept";
    EXPECT_EQ(form.NameDBE->text(), QStringLiteral("Maria Ivanova-Petrova"));
    Shot(form, QStringLiteral("personnel-use-refused"));

    // Once the other station lets go, "Use" again stores the same edit.
    other.rollback();
    // With the lock released by the rollback, the same pending edit is written. The error count
    // stays at 1 because no new error is added.
    QTest::mouseClick(form.OkSI, Qt::LeftButton);
    EXPECT_EQ(ui.errors().size(), 1);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(dm->connMain.inTransaction());
    EXPECT_EQ(otherValue("select PERSONAL_NAME from DLV_PERSONALS where PERSONAL_ID=2").toString(),
        QStringLiteral("Maria Ivanova-Petrova"));
}

} // namespace
