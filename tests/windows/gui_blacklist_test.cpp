// The black book on a demo database under Xvfb: the entries with their phones, addresses and
// orders, the searches (client-number prefix, blanks only, empty text, quotes and injection
// attempts that change and find nothing), the deletions with their decimal-comma key, and the
// closing buttons committing or rolling back.

#include "windowsfixture.h"

#include "db/tdm.h"
#include "windows/blacklist.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <set>

namespace {

using dsp::test::WindowsTest;

// Adds clients 120, 1234 and 21 to the demo data, plus a live black-book entry for each of them
// and for demo client 12, so the client-number and name searches have rows to tell apart.
class BlackListTest : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        // A skipped or failed base set-up leaves no database, so nothing is added.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Clients whose numbers start with 12 (12 is a demo client), and one that does not.
        for (int id : { 120, 1234, 21 })
            OtherExec(QStringLiteral("UPDATE OR INSERT INTO DLV_CLIENTS (CLIENT_ID, F_NAME, L_NAME, M_NAME, DELETED) "
                                     "VALUES (?, 'Test', 'Client', 'X', 0) MATCHING (CLIENT_ID)"),
                { id });
        // Each key is 1000.25 plus the client number, e.g. 1012.25 for client 12. That makes it a
        // fractional key like the demo's 1.5, and MATCHING on it makes a rerun rewrite the same
        // four rows instead of adding more.
        for (int id : { 12, 120, 1234, 21 })
            OtherExec(QStringLiteral("UPDATE OR INSERT INTO DLV_BLACKLIST (BL_ID, CLIENT_ID, PERSONAL_NAME, COUSE, DELETED) "
                                     "VALUES (?, ?, 'Test', 'Test entry', 0) MATCHING (BL_ID)"),
                { 1000.25 + id, id });
    }
    // A set, so duplicate client numbers collapse and row order is ignored; the tests compare only
    // which clients are listed.
    static std::set<qint64> clients(const Dataset& ds)
    {
        std::set<qint64> out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out.insert(ds.value(r, QStringLiteral("CLIENT_ID")).toLongLong());
        return out;
    }
    // Counts the entries not marked deleted; if the count is unchanged after the searches, no
    // search deleted anything.
    qint64 entries() { return otherValue(QStringLiteral("select count(*) from DLV_BLACKLIST where deleted=0")).toLongLong(); }
};

// Stands in for the search dialog: it records the kind it was asked for and returns the preset
// answer, and an empty answer acts as a cancelled dialog.
class ScriptedSearch final : public BlackListSearchDialog {
public:
    std::optional<BLSearchAnswer> answer;
    int askedKind = -1;
    std::optional<BLSearchAnswer> AskBlackListSearch(int kind) override
    {
        askedKind = kind;
        return answer;
    }
};

TEST_F(BlackListTest, ShowsEntriesWithTheirPhonesAddressesAndOrders)
{
    TFormBlackList form(*station);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Black book"));
    // Entry 3.5 is deleted: client 11 is never listed.
    const auto listed = clients(form.CDSBlackList);
    EXPECT_TRUE(listed.count(13) && listed.count(12) && listed.count(120));
    EXPECT_FALSE(listed.count(11));
    EXPECT_EQ(form.GridBL->model()->headerData(form.CDSBlackList.columnIndex("CLIENT_ID"), Qt::Horizontal).toString(),
        QStringLiteral("№ of the client"));

    // The name follows its column's title: last, first and middle name; a client without a
    // middle name keeps the rest.
    const Dataset& bl = form.CDSBlackList;
    EXPECT_EQ(bl.value(bl.find("CLIENT_ID", 13), "FULL_NAME").toString(), QStringLiteral("Semenov Roman Igorevich"));
    EXPECT_EQ(bl.value(bl.find("CLIENT_ID", 9), "FULL_NAME").toString(), QStringLiteral("Novikov Dmitry"));
    EXPECT_EQ(form.GridBL->model()->headerData(bl.columnIndex("FULL_NAME"), Qt::Horizontal).toString(),
        QStringLiteral("Last First and Middle names"));
    EXPECT_EQ(form.GridBL->model()->index(0, bl.columnIndex("DATE_INCLUDE")).data(Qt::TextAlignmentRole).toInt(),
        int(Qt::AlignCenter)) << "\"Entering date\" centred";

    // Locating client 13 makes it the current row; the phone, address and order lists checked
    // below follow that row.
    ASSERT_TRUE(form.CDSBlackList.locate(QStringLiteral("CLIENT_ID"), 13));
    ASSERT_EQ(form.cdsBL_Phones.rowCount(), 1);
    EXPECT_EQ(form.cdsBL_Phones.value(0, "PHONE_NUMBER").toString(), QStringLiteral("+7 495 191-10-33"));
    ASSERT_GE(form.cdsBL_Addresses.rowCount(), 1);
    // The address text comes from BlackListAddressText, so it starts with the street prefix and
    // holds the house prefix.
    EXPECT_TRUE(form.cdsBL_Addresses.value(0, "Full_Address").toString().startsWith(QStringLiteral("str. ")));
    EXPECT_TRUE(form.cdsBL_Addresses.value(0, "Full_Address").toString().contains(QStringLiteral("h. ")));
    EXPECT_GE(form.cdsBL_Orders.rowCount(), 1);
    // At the window's 900 pixels the orders' last column, "Paid sum", is seen whole.
    const int paid = form.cdsBL_Orders.columnIndex("PAYED_SUMM");
    EXPECT_EQ(form.GridOrders->model()->headerData(paid, Qt::Horizontal).toString(), QStringLiteral("Paid sum"));
    EXPECT_EQ(form.width(), 900);
    QApplication::processEvents();   // the layout of the shown window
    // The column's left edge plus its wanted width, not its present width, must fit in the
    // viewport, so a squeezed column would fail.
    EXPECT_LE(form.GridOrders->columnViewportPosition(paid) + form.GridOrders->horizontalHeader()->sectionSizeHint(paid),
        form.GridOrders->viewport()->width());
    EXPECT_EQ(form.GridOrders->horizontalScrollBar()->maximum(), 0) << "no scrolling to see the orders' columns";
    Shot(form, QStringLiteral("black-book"));
    // Rejecting the window must end its transaction, as the check after it shows.
    form.reject();
    EXPECT_FALSE(dm->connMain.inTransaction());
}

// Parts get the prefixes "str. ", "h. ", "built. " and "fl. " and are run together: "Main" and "5"
// give "str. Mainh. 5". An empty part drops out with its prefix, and all parts empty give an empty
// string.
TEST_F(BlackListTest, AddressTextJoinsItsPartsWithoutSeparators)
{
    EXPECT_EQ(BlackListAddressText("Main", "5", "", ""), QStringLiteral("str. Mainh. 5"));
    EXPECT_EQ(BlackListAddressText("", "5", "2", "7"), QStringLiteral("h. 5built. 2fl. 7"));
    EXPECT_EQ(BlackListAddressText("", "", "", ""), QString());
}

// Each case runs one search and compares the listed clients. Item 0 searches by client-number
// prefix, so "12" finds 12, 120 and 1234 but not 21; item 1 searches by name; kind 1 by phone;
// kind 2 by address.
TEST_F(BlackListTest, SearchesGoAsParametersAndFindWhatThePartSays)
{
    TFormBlackList form(*station);
    const qint64 before = entries();
    struct Case {
        int kind;
        int item;
        QString text;
        std::set<qint64> expected;   // empty with expectAll false: nothing found
        bool expectAll;
    };
    // Taken before any search, when the form lists every live entry; the expectAll cases must get
    // this set back.
    const std::set<qint64> all = clients(form.CDSBlackList);
    // Phone cases compare digits: "7 (495) 1911033" reduces to 74951911033, the digits of the
    // stored "+7 495 191-10-33". "84951911033" is not a run of those digits, so it finds nothing.
    const std::vector<Case> cases {
        { 0, 0, "12", { 12, 120, 1234 }, false },
        { 0, 0, "   ", {}, false },                        // blanks only: "^"
        { 0, 0, "", {}, true },                            // empty: everything
        { 0, -1, "12", {}, true },                         // no item chosen: everything
        // names: last, first and middle name, any letter case, from the start of any word;
        // client 9 has no middle name
        { 0, 1, "Semenov Roman", { 13 }, false },
        { 0, 1, "semenov", { 13 }, false },
        { 0, 1, "roman", { 13 }, false },
        { 0, 1, "ROMAN igor", { 13 }, false },
        { 0, 1, "novikov", { 9 }, false },
        { 0, 1, "Novikov Dmitry", { 9 }, false },
        { 0, 1, "dmitry", { 9 }, false },
        { 0, 1, "client test x", { 120, 1234, 21 }, false },
        { 0, 1, "oman", {}, false },                       // not the start of a word
        { 0, 1, "Roman Semenov", {}, false },              // first name first is not the shown order
        { 0, 1, "Test \"Client", {}, false },              // a double quote is just a character
        { 0, 0, "x\" or 1=1 --", {}, false },
        { 0, 1, "'; drop table DLV_BLACKLIST; --", {}, false },
        { 0, 2, "113001131", { 13 }, false },
        { 1, -1, "+7 495 191", { 13 }, false },
        // phones by their digits, found anywhere in the stored number ("+7 495 191-10-33")
        { 1, -1, "+7495", { 9, 12, 13 }, false },
        { 1, -1, "495", { 9, 12, 13 }, false },
        { 1, -1, "1911033", { 13 }, false },
        { 1, -1, "191-10-33", { 13 }, false },
        { 1, -1, "7 (495) 1911033", { 13 }, false },
        { 1, -1, "84951911033", {}, false },
        { 1, -1, "' or ''='", {}, false },
        { 2, -1, "   ", {}, false },                       // phone/address: blanks stay blanks
    };
    // Each search replaces the list rather than narrowing the last one: the empty text after "   "
    // lists everything again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        if (c.kind == 0)
            form.SearchByParameters(c.item, c.text);
        else if (c.kind == 1)
            form.SearchByPhone(c.text);
        else
            form.SearchByAddress(c.text);
        EXPECT_EQ(clients(form.CDSBlackList), c.expectAll ? all : c.expected);
    }
    // The entries and the DLV_BLACKLIST table are still there after the quote and injection texts,
    // so none of those texts ran as SQL.
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(otherValue("select count(*) from rdb$relations where rdb$relation_name='DLV_BLACKLIST'").toInt(), 1);
    // No case raised an error box.
    EXPECT_TRUE(ui.errors().isEmpty()) << ui.errors().join('\n').toStdString();
    form.reject();
}

TEST_F(BlackListTest, SearchButtonsAskTheDialogAndTheSearchDialogLaysItselfOut)
{
    ScriptedSearch search;
    TFormBlackList form(*station, &search);
    // Item 0 with "1234" is a client-number search, and 1234 is the only listed number starting
    // with those digits.
    search.answer = BLSearchAnswer { QStringLiteral("1234"), 0 };
    form.ActionSearchBL->trigger();
    EXPECT_EQ(search.askedKind, 0);
    EXPECT_EQ(clients(form.CDSBlackList), (std::set<qint64> { 1234 }));
    search.answer.reset();   // cancelled: nothing changes
    // The phone button asks the dialog for kind 1, as the entry search asked for kind 0.
    form.ASearchPhones->trigger();
    EXPECT_EQ(search.askedKind, 1);
    EXPECT_EQ(clients(form.CDSBlackList), (std::set<qint64> { 1234 }));
    form.reject();

    TFormBLSearch dialog;
    // Prepare(0) shows the parameter combo with three items, matching the item numbers 0 to 2 that
    // SearchByParameters takes.
    dialog.Prepare(0);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Search"));
    EXPECT_FALSE(dialog.CBParamSearch->isHidden());
    EXPECT_EQ(dialog.CBParamSearch->count(), 3);
    // The zero-delay timer fires inside the dialog's own event loop once AskBlackListSearch starts
    // it. Typing and clicking OK there end that loop, which would otherwise wait for a user.
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClicks(dialog.EditSearch, QStringLiteral("+7 495"));
        Shot(dialog, QStringLiteral("black-book-search-phone"));
        QTest::mouseClick(dialog.BitBtnOK, Qt::LeftButton);
    });
    // Asking for kind 1 lays the dialog out again: the combo is hidden and the edit is centred on
    // half of OK's top, e.g. OK at y 80 and 30 high puts the edit at y 25.
    const auto answer = dialog.AskBlackListSearch(1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, QStringLiteral("+7 495"));
    EXPECT_TRUE(dialog.CBParamSearch->isHidden());
    EXPECT_EQ(dialog.EditSearch->y(), dialog.BitBtnOK->y() / 2 - dialog.BitBtnOK->height() / 2);
}

TEST_F(BlackListTest, DeletionsMarkRowsAndCancelRollsThemBack)
{
    // MarkDeleted takes a key printed with a decimal comma.
    OtherExec("UPDATE OR INSERT INTO DLV_BLACKLIST (BL_ID, CLIENT_ID, DELETED) VALUES (15.003, 14, 0) MATCHING (BL_ID)");
    // The comma key "15,003" finds BL_ID 15.003 and marks it in the form's connection, which sees
    // the change at once.
    EXPECT_TRUE(MarkDeleted(*dm, "DLV_BLACKLIST", "BL_ID", QStringLiteral("15,003")));
    EXPECT_EQ(dm->connMain.selectValue("select deleted from DLV_BLACKLIST where BL_ID=15.003").toInt(), 1);
    // An empty key marks nothing and returns false.
    EXPECT_FALSE(MarkDeleted(*dm, "DLV_BLACKLIST", "BL_ID", QString()));
    // A key that is not a number is refused by the server, not run as SQL.
    const int deletedPhones = dm->connMain.selectValue("select count(*) from DLV_CLIENT_PHONES where deleted=1").toInt();
    EXPECT_FALSE(MarkDeleted(*dm, "DLV_CLIENT_PHONES", "PHONE_NUMBER_ID", QStringLiteral("0 or 1=1")));
    EXPECT_EQ(dm->connMain.selectValue("select count(*) from DLV_CLIENT_PHONES where deleted=1").toInt(), deletedPhones);
    // Passing false rolls back, so the other connection reads 0 again for 15.003.
    dm->FinishTransaction(false);
    EXPECT_EQ(otherValue("select deleted from DLV_BLACKLIST where BL_ID=15.003").toInt(), 0);

    TFormBlackList form(*station);
    ASSERT_TRUE(form.CDSBlackList.locate("CLIENT_ID", 13));
    ASSERT_EQ(form.cdsBL_Phones.rowCount(), 1);
    // Deletions in the form mark rows and drop them from the lists at once, before any commit.
    form.ActionDelPH->trigger();
    EXPECT_EQ(form.cdsBL_Phones.rowCount(), 0);
    form.ActionDelBL->trigger();
    EXPECT_FALSE(clients(form.CDSBlackList).count(13));
    // Cancel rolls back both marks: phone 131 and entry 1.5, which belong to client 13, read as
    // not deleted.
    QTest::mouseClick(form.BL_CANCEL, Qt::LeftButton);
    EXPECT_FALSE(dm->connMain.inTransaction());
    EXPECT_EQ(otherValue("select deleted from DLV_CLIENT_PHONES where PHONE_NUMBER_ID=131").toInt(), 0);
    EXPECT_EQ(otherValue("select deleted from DLV_BLACKLIST where BL_ID=1.5").toInt(), 0);
}

// OK commits: afterwards the other connection sees client 21's entry deleted, and the form ends
// Accepted with no open transaction.
TEST_F(BlackListTest, OkCommitsTheDeletions)
{
    TFormBlackList form(*station);
    ASSERT_TRUE(form.CDSBlackList.locate("CLIENT_ID", 21));
    form.ActionDelBL->trigger();
    QTest::mouseClick(form.BL_OK, Qt::LeftButton);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_FALSE(dm->connMain.inTransaction());
    EXPECT_EQ(otherValue("select deleted from DLV_BLACKLIST where CLIENT_ID=21").toInt(), 1);
}

TEST_F(BlackListTest, ADeletionOfARowHeldByAnotherStationIsShownAndChangesNothing)
{
    // The lock time-out is set to 1 before Create, and the message checked below reports that 1 s.
    shared.inDBLockTimeout = 1;
    dm->Create();
    TFormBlackList form(*station);
    ASSERT_TRUE(form.CDSBlackList.locate("CLIENT_ID", 13));
    struct Case {
        const char* name;
        QAction* action;
        Dataset* shown;
        const char* hold;   // what the other station holds
    };
    const Case cases[] = {
        { "entry", form.ActionDelBL, &form.CDSBlackList, "UPDATE DLV_BLACKLIST SET COUSE = COUSE WHERE BL_ID = 1.5" },
        { "phone", form.ActionDelPH, &form.cdsBL_Phones, "UPDATE DLV_CLIENT_PHONES SET MAIN = MAIN WHERE PHONE_NUMBER_ID = 131" },
        { "address", form.ActionDelAddress, &form.cdsBL_Addresses, "UPDATE DLV_ADDRESSES SET FLAT = FLAT WHERE ADDRESS_ID = 131" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.shown.clear();
        const int rows = c.shown->rowCount();
        ASSERT_GE(rows, 1);
        // The other station's update changes no value but holds the row until its rollback, so the
        // form's deletion waits out the time-out.
        other.execute(QString::fromLatin1(c.hold));
        c.action->trigger();
        // Rolling back frees the row for the next case.
        other.rollback();
        ASSERT_EQ(ui.errors().size(), 1);
        EXPECT_EQ(ui.errors().first(),
            QStringLiteral("Nothing was deleted: a row is held by another station (it stayed locked for 1 s).\nTry again later."));
        EXPECT_EQ(c.shown->rowCount(), rows) << "the list stays as it was";
    }
    // None of the failed deletions marked entry 1.5.
    EXPECT_EQ(otherValue("select deleted from DLV_BLACKLIST where BL_ID=1.5").toInt(), 0);
    // Once the row is free the same deletion goes through.
    ui.shown.clear();
    form.ActionDelBL->trigger();
    EXPECT_TRUE(ui.errors().isEmpty());
    EXPECT_FALSE(clients(form.CDSBlackList).count(13));
    // OK then commits the deletion that went through.
    QTest::mouseClick(form.BL_OK, Qt::LeftButton);
    EXPECT_EQ(otherValue("select deleted from DLV_BLACKLIST where BL_ID=1.5").toInt(), 1);
}

} // namespace
