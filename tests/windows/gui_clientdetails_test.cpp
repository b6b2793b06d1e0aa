// The client window, the order contents and the web map on a demo database under Xvfb: the
// route text of the documented example byte for byte, "addr.txt" without byte-order mark, the
// client window's fields and empty forwarder, "Show card" with and without the map setting,
// and the contents of a stored order with combos and modifiers in their row styles.

#include "windowsfixture.h"

#include "core/shared.h"
#include "db/tdm.h"
#include "windows/clientdetails.h"
#include "support/modalanswer.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using dsp::test::WindowsTest;

// Records each page it is asked to show and answers with shows, so a test chooses whether showing
// succeeds without any web view.
class RecordingMap final : public WebMapView {
public:
    QStringList pages;
    bool shows = true;   // false: like a station without a web view and without a browser
    bool ShowPage(const QString& htmlFile) override
    {
        pages << htmlFile;
        return shows;
    }
};

// An order as the cash server stores it. When read back, a price attribute is divided by 100
// (25000 gives 250.0, 3000 gives 30.0), and a price of 0 leaves PRICE empty, as the expected rows
// further down show.
const char* const StoredOrder = R"(<?xml version="1.0" encoding="utf-8"?>
<VX7QueryResult>
  <Order visit="9001" orderIdent="1">
    <Session>
      <Dish name="Борщ" price="25000" quantity="2000">
        <Modifier name="Сметана" price="0" count="1"/>
        <Modifier name="Хлеб" price="3000" count="2"/>
      </Dish>
      <Combo name="Business lunch" price="45000" quantity="1000">
        <Dish name="Soup of the day" price="0" quantity="1000">
          <Modifier name="No salt" price="0" count="1"/>
        </Dish>
        <Dish name="Tea" price="0" quantity="1000"/>
      </Combo>
    </Session>
  </Order>
</VX7QueryResult>
)";

// Each test gets a temporary program directory, a restaurant address and the recording map.
class ClientDetailsTest : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(programDir.isValid());
        // addr.txt and gm.html are written to and looked for in this directory.
        shared.ProgramDir = programDir.path() + QLatin1Char('/');
        // These four fields make the start of the route, printed ",1,Tverskaya st.,Moscow,Russia".
        shared.stCountry_our = QStringLiteral("Russia");
        shared.stCity_our = QStringLiteral("Moscow");
        shared.stStreet_our = QStringLiteral("Tverskaya st.");
        shared.stHouse_our = QStringLiteral("1");
        windows.setMapView(&map);
    }
    QTemporaryDir programDir;
    RecordingMap map;
    // Client windows made by this object show maps through the recording map set in SetUp.
    ClientWindows windows { nullptr };
};

TEST_F(ClientDetailsTest, RouteTextOfTheExampleAndTheFileWithoutBom)
{
    // Worked: the empty fifth field adds no second comma before "X", and "Springfield " keeps its
    // trailing blank.
    const Route route { { "", "12", "Main", "Springfield", "", "X" }, { "", "5", "Oak", "Springfield ", "", "X" } };
    EXPECT_EQ(RouteText(route), QStringLiteral("from: ,12,Main,Springfield,X to: ,5,Oak,Springfield ,X"));
    // An empty route gives an empty text; one empty point gives only "from: ", with no " to: "
    // part.
    EXPECT_EQ(RouteText({}), QString());
    EXPECT_EQ(RouteText({ {} }), QStringLiteral("from: "));

    const Route cyr { { "", "1", "Тверская", "Москва", "", "" } };
    // Written into the program directory as addr.txt.
    ASSERT_TRUE(WriteRouteFile(programDir.path(), cyr));
    QFile f(programDir.filePath("addr.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The expected bytes open with "from: " itself, so no byte-order mark precedes the text.
    // Nothing follows the city because the last two fields are empty.
    EXPECT_EQ(f.readAll(), QByteArray("from: ,1,\xD0\xA2\xD0\xB2\xD0\xB5\xD1\x80\xD1\x81\xD0\xBA\xD0\xB0\xD1\x8F,"
                                      "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"));
}

TEST_F(ClientDetailsTest, ClientWindowShowsTheClientAndShowCardFollowsTheSettings)
{
    // details returns the one client form these windows keep.
    TDetailsForm& form = windows.details(*station);
    bool checked = false;
    // The window is inspected and closed inside this callback while it is shown; afterwards,
    // checked proves that the callback ran.
    ModalAnswer answer([&](QWidget*) {
        checked = true;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Information about client"));
        EXPECT_EQ(form.FieldLabel("L_NAME")->text(), QStringLiteral("Соколов"));
        EXPECT_EQ(form.FieldLabel("F_NAME")->text(), QStringLiteral("Андрей"));
        EXPECT_EQ(form.FieldLabel("HOUSE")->text(), QStringLiteral("17"));
        EXPECT_EQ(form.FieldLabel("FLAT")->text(), QStringLiteral("31"));
        EXPECT_FALSE(form.FieldLabel("STREET")->text().isEmpty());
        EXPECT_TRUE(form.ExpDL->text().isEmpty()) << "an order without a forwarder";
        // The phone grid shows dm's phone dataset row for row.
        EXPECT_EQ(form.rdbgPhones->model()->rowCount(), dm->cdsPhones.rowCount());
        EXPECT_GE(dm->cdsPhones.rowCount(), 1);
        // Entering the memo moves the focus on to "Close".
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form, 60000));
        form.AdvInfoMemo->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), form.CloseBtn);
        Shot(form, QStringLiteral("client-details"));

        // "Show card" without the map setting says so, with the route as text ...
        form.ShowMapBtn->click();
        EXPECT_TRUE(map.pages.isEmpty());
        ASSERT_EQ(ui.shown.size(), 1);
        EXPECT_EQ(ui.shown.first().kind, QStringLiteral("information"));
        EXPECT_TRUE(ui.shown.first().text.startsWith(QStringLiteral("The map is not in use")));
        // The route runs from the restaurant to the client: house 17, the shown street, and
        // "Moscow " with its trailing blank.
        EXPECT_TRUE(ui.shown.first().text.endsWith(
            QStringLiteral("The route: from: ,1,Tverskaya st.,Moscow,Russia to: ,17,%1,Moscow ,Russia").arg(form.FieldLabel("STREET")->text())))
            << ui.shown.first().text.toStdString();
        ui.shown.clear();
        // ... and shows gm.html with the route in addr.txt once it is set.
        shared.stGMapKey = QStringLiteral("osm");
        form.ShowMapBtn->click();
        EXPECT_TRUE(ui.shown.isEmpty());
        // The page path is gm.html in the program directory, and no box is shown.
        EXPECT_EQ(map.pages, QStringList { QDir(programDir.path()).filePath("gm.html") });
        QFile f(programDir.filePath("addr.txt"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()),
            QStringLiteral("from: ,1,Tverskaya st.,Moscow,Russia to: ,17,%1,Moscow ,Russia").arg(form.FieldLabel("STREET")->text()));
        form.CloseBtn->click();
    });
    ShowClientDetails(*station, windows, -1, 71, 7);
    EXPECT_TRUE(checked);
    // Closing the window closes the guest dataset and leaves RefreshAllowed true.
    EXPECT_FALSE(dm->cdsGuest.isOpen());
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(ClientDetailsTest, ShowCardSaysWhyNoMapIsShown)
{
    shared.stGMapKey = QStringLiteral("osm");
    // Each case sets whether our address is known and whether the view shows pages, then expects a
    // box kind, the box's opening words and a page count.
    const struct {
        const char* name;
        bool ourAddress;
        bool viewShows;
        const char* kind;     // the box shown (empty: none)
        const char* starts;   // how its text starts
        int pages;            // pages the view was asked to show
    } cases[] = {
        { "the map shown", true, true, "", "", 1 },
        { "no web view and no browser", true, false, "warning", "The map could not be shown", 1 },
        { "the restaurant's address not set", false, true, "warning", "The restaurant's address is not set", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.shown.clear();
        map.pages.clear();
        map.shows = c.viewShows;
        // The cleared address stays cleared for any later iteration, which is harmless only
        // because this case is last; with it, no page is asked for.
        if (!c.ourAddress)
            shared.stCountry_our = shared.stCity_our = shared.stStreet_our = shared.stHouse_our = QString();
        TDetailsForm& form = windows.details(*station);
        ModalAnswer answer([&](QWidget*) {
            form.ShowMapBtn->click();
            form.CloseBtn->click();
        });
        ShowClientDetails(*station, windows, -1, 71, 7);
        EXPECT_EQ(map.pages.size(), c.pages);
        // An empty kind means the map was shown and no box appeared.
        if (!*c.kind) {
            EXPECT_TRUE(ui.shown.isEmpty());
            continue;
        }
        ASSERT_EQ(ui.shown.size(), 1);
        EXPECT_EQ(ui.shown.first().kind, QLatin1String(c.kind));
        EXPECT_EQ(ui.shown.first().caption, QStringLiteral("Map"));
        EXPECT_TRUE(ui.shown.first().text.startsWith(QLatin1String(c.starts))) << ui.shown.first().text.toStdString();
        // The route is the box's last line; with no address of ours it reads "from:  to:" with two
        // blanks.
        const QString route = ui.shown.first().text.section(QLatin1Char('\n'), -1);
        EXPECT_TRUE(route.startsWith(QLatin1String(c.ourAddress ? "The route: from: ,1,Tverskaya st." : "The route: from:  to: ,17,")))
            << route.toStdString();
    }
}

TEST_F(ClientDetailsTest, EmptyOrderContentsSayNoData)
{
    // A stored order without dishes, then one with dishes: "No data" only over the empty grid.
    QString empty = QString::fromUtf8(StoredOrder);
    // DotMatchesEverythingOption lets ".*" cross the line breaks between <Session> and </Session>,
    // which leaves an order with an empty session.
    empty.replace(QRegularExpression(QStringLiteral("<Session>.*</Session>"), QRegularExpression::DotMatchesEverythingOption),
        QStringLiteral("<Session/>"));
    OtherExec("UPDATE OR INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM, FULL_DATA, DELETED) VALUES (9001000003, '9001/3', ?, 0) MATCHING (ORDER_ID)",
        { empty });
    OtherExec("UPDATE OR INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM, FULL_DATA, DELETED) VALUES (9001000001, '9001/1', ?, 0) MATCHING (ORDER_ID)",
        { QString::fromUtf8(StoredOrder) });
    TODetailsForm& form = windows.contents();
    // The empty order must show the "No data" label, and the full one must hide it.
    for (const auto& [order, noData] : { std::pair { qint64(9001000003), true }, std::pair { qint64(9001000001), false } }) {
        SCOPED_TRACE(order);
        bool shown = false;
        ModalAnswer answer([&](QWidget*) {
            // Visibility is read inside the callback, while the window is up; after closing, the
            // label would read as hidden in either case.
            shown = form.NoDataLbl->isVisible();
            EXPECT_EQ(form.NoDataLbl->text(), QStringLiteral("No data"));
            if (noData)
                Shot(form, QStringLiteral("order-content-empty"));
            form.CloseBtn->click();
        });
        ShowOrderContents(*station, windows, order);
        EXPECT_EQ(form.CDS_OD->isEmpty(), noData);
        EXPECT_EQ(shown, noData);
    }
}

TEST_F(ClientDetailsTest, OrderContentsReadTheDeclaredEncodingInAnyLetterCase)
{
    // The stored answer declares its encoding as the cash server wrote it; the Cyrillic names
    // read the same whatever the case of the declaration.
    for (const char* declared : { "utf-8", "UTF-8", "Utf-8", "windows-1251" }) {
        SCOPED_TRACE(declared);
        QString stored = QString::fromUtf8(StoredOrder);
        // Only the declaration changes; the text stays one QString, so the names must read the
        // same for every declared encoding.
        stored.replace(QStringLiteral("encoding=\"utf-8\""), QStringLiteral("encoding=\"%1\"").arg(QLatin1String(declared)));
        // Guards against the replace finding nothing, which would test only the first declaration.
        ASSERT_TRUE(stored.contains(QLatin1String(declared)));
        OtherExec("UPDATE OR INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM, FULL_DATA, DELETED) VALUES (9001000002, '9001/2', ?, 0) MATCHING (ORDER_ID)",
            { stored });
        TODetailsForm& form = windows.contents();
        ASSERT_TRUE(form.Fill(*station, 9001000002));
        Dataset& ds = *form.CDS_OD;
        // Seven rows whatever the declaration, the same rows as the next test checks.
        ASSERT_EQ(ds.rowCount(), 7);
        EXPECT_EQ(ds.value(0, "NAME").toString(), QStringLiteral("Борщ"));
        EXPECT_EQ(ds.value(1, "NAME").toString(), QStringLiteral("    Сметана"));
        EXPECT_EQ(ds.value(2, "NAME").toString(), QStringLiteral("    Хлеб"));
    }
}

TEST_F(ClientDetailsTest, OrderContentsFromTheStoredOrder)
{
    OtherExec("UPDATE OR INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM, FULL_DATA, DELETED) VALUES (9001000001, '9001/1', ?, 0) MATCHING (ORDER_ID)",
        { QString::fromUtf8(StoredOrder) });
    TODetailsForm& form = windows.contents();
    ASSERT_TRUE(form.Fill(*station, 9001000001));
    Dataset& ds = *form.CDS_OD;
    struct Row {
        QString name;
        int parent;
        bool modifier, combo, comboDish;
        QVariant price;
        const char* style;
    };
    // OD_ID counts rows from 1 in document order, and PARENT holds the parent's OD_ID, or -1 at
    // top level: the first dish is 1, the combo 4, the soup 5. Modifiers are indented four blanks
    // and dishes of a combo two.
    const std::vector<Row> expected {
        { "Борщ", -1, false, false, false, 250.0, "dish" },
        { "    Сметана", 1, true, false, false, QVariant(), "modifier" },
        { "    Хлеб", 1, true, false, false, 30.0, "modifier" },
        { "Business lunch", -1, false, true, false, 450.0, "combo" },
        { "  Soup of the day", 4, false, false, true, QVariant(), "dish" },
        { "    No salt", 5, true, false, false, QVariant(), "modifier" },
        { "  Tea", 4, false, false, true, QVariant(), "dish" },
    };
    ASSERT_EQ(ds.rowCount(), int(expected.size()));
    for (int r = 0; r < ds.rowCount(); ++r) {
        SCOPED_TRACE(r);
        const Row& e = expected[size_t(r)];
        EXPECT_EQ(ds.value(r, "OD_ID").toInt(), r + 1);
        EXPECT_EQ(ds.value(r, "NAME").toString(), e.name);
        EXPECT_EQ(ds.value(r, "PARENT").toInt(), e.parent);
        EXPECT_EQ(ds.value(r, "ISMODIFER").toBool(), e.modifier);
        EXPECT_EQ(ds.value(r, "ISCOMBO").toBool(), e.combo);
        EXPECT_EQ(ds.value(r, "ISComboDish").toBool(), e.comboDish);
        EXPECT_EQ(ds.value(r, "PRICE").isNull(), e.price.isNull());
        if (!e.price.isNull())
            EXPECT_DOUBLE_EQ(ds.value(r, "PRICE").toDouble(), e.price.toDouble());
        // RowStyle gives "combo", "modifier" or "dish", and a dish inside a combo also gets
        // "dish".
        EXPECT_EQ(form.RowStyle(r), QLatin1String(e.style));
    }
    // The combo row's name is bold at 21 pixels, while a modifier row uses 16 pixels.
    const QModelIndex combo = form.ODGrid->model()->index(3, ds.columnIndex("NAME"));
    EXPECT_TRUE(combo.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(combo.data(Qt::FontRole).value<QFont>().pixelSize(), 21);
    EXPECT_EQ(form.ODGrid->model()->index(1, 0).data(Qt::FontRole).value<QFont>().pixelSize(), 16);

    bool shown = false;
    ModalAnswer answer([&](QWidget*) {
        shown = form.isVisible();
        Shot(form, QStringLiteral("order-content"));
        form.CloseBtn->click();
    });
    // Shown through ShowOrderContents, the filled window is visible during the callback.
    EXPECT_TRUE(ShowOrderContents(*station, windows, 9001000001));
    EXPECT_TRUE(shown);
    // An order that is not stored keeps the window's previous contents.
    EXPECT_FALSE(form.Fill(*station, 1));
    EXPECT_EQ(ds.rowCount(), int(expected.size()));
    // The window is not scaled outside touch-screen mode.
    EXPECT_FALSE(form.scaled());

    // In touch-screen mode the window is made 3/2 larger, with a 3/2 font, once.
    shared.boUse_TouchScreen = true;
    // A fresh ClientWindows, so its contents window is made while touch-screen mode is on.
    ClientWindows touch(nullptr);
    QSize sizes[2];
    double points[2] = {};
    // Shown twice so that the second showing can prove the scaling is not applied again.
    for (int i = 0; i < 2; ++i) {
        ModalAnswer touchAnswer([&, i](QWidget*) {
            TODetailsForm& big = touch.contents();
            sizes[i] = big.size();
            points[i] = big.font().pointSizeF();
            if (i == 0) Shot(big, QStringLiteral("order-content-touch"));
            big.CloseBtn->click();
        });
        EXPECT_TRUE(ShowOrderContents(*station, touch, 9001000001));
    }
    EXPECT_TRUE(touch.contents().scaled());
    // Integer arithmetic: each base side is multiplied by 3 before it is divided by 2.
    EXPECT_EQ(sizes[0], QSize(TODetailsForm::BaseWidth * 3 / 2, TODetailsForm::BaseHeight * 3 / 2));
    EXPECT_EQ(sizes[1], sizes[0]) << "scaled once, when made";
    // The font grows by the same factor, measured against the font of the ordinary window.
    EXPECT_DOUBLE_EQ(points[0], form.font().pointSizeF() * 3 / 2);
    EXPECT_EQ(points[1], points[0]);
    shared.boUse_TouchScreen = false;
}

} // namespace
