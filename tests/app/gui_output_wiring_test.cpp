// The output commands in the real main window on the demo database: the additional-reports
// menus built from the shipped file (and nothing from a missing or malformed one), the layout
// commands, the export and the print preview of the list, the label preview, the addressee
// dialog and "Fix panels". Screenshots go to screenshots/ in the program directory.

#include "app/appseams.h"
#include "app/mainform.h"
#include "app/ordergrid.h"
#include "app/wire_orderlist.h"
#include "app/wire_output.h"
#include "app/wire_reports.h"
#include "core/profile.h"
#include "db/orderlist.h"
#include "reports/advreports.h"
#include "reports/outputwindows.h"
#include "support/demodm.h"
#include "support/modalanswer.h"
#include "support/stationfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

namespace {

// Each start increments this counter, so successive forms get distinct instance names.
int g_instance = 0;

// Only the files directly in the folder are copied; subfolders are not.
void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(f.absoluteFilePath(), to + QLatin1Char('/') + f.fileName());
}

QImage save(const QImage& shot, const char* name)
{
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    EXPECT_TRUE(shot.save(QStringLiteral(DSP_BIN_DIR "/screenshots/") + QString::fromLatin1(name)));
    return shot;
}

// This returns a menu's item texts with the `&` mnemonics removed and separators skipped, adding "
// (hidden)" to invisible items. A null menu gives an empty list, so a missing menu compares like
// an empty one.
QStringList entries(QMenu* m)
{
    QStringList out;
    if (m)
        for (QAction* a : m->actions())
            if (!a->isSeparator())
                out << a->text().remove(QLatin1Char('&')) + (a->isVisible() ? QString() : QStringLiteral(" (hidden)"));
    return out;
}

// Each test calls `start` itself instead of using `SetUp`, so one test can rebuild the form
// several times with different report files.
class OutputWiringGui : public dsp::test::DemoDmTest {
protected:
    // advFile: the content of ADV_REPORTS/ADV_REPORTS.xml; null: the shipped folder.
    void start(const char* advFile = nullptr, bool withAdv = true)
    {
        const QDate today = otherValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
        shared.ProgramDir = logDir.path() + QLatin1Char('/');
        shared.ProgramFile = logDir.filePath(QStringLiteral("Qorvel"));
        copyFolder(QStringLiteral(DSP_BIN_DIR "/Reports"), logDir.filePath(QStringLiteral("Reports")));
        QFile::copy(QStringLiteral(DSP_BIN_DIR "/StartPSGrid.ini"), logDir.filePath(QStringLiteral("StartPSGrid.ini")));
        if (withAdv && !advFile) {
            copyFolder(QStringLiteral(DSP_BIN_DIR "/ADV_REPORTS"), logDir.filePath(QStringLiteral("ADV_REPORTS")));
        } else if (withAdv) {
            QDir().mkpath(logDir.filePath(QStringLiteral("ADV_REPORTS")));
            QFile f(logDir.filePath(QStringLiteral("ADV_REPORTS/ADV_REPORTS.xml")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(advFile);
        }
        // The original working directory is saved only on the first start. A restart within the
        // same test would otherwise save the temporary directory instead.
        if (previous.isEmpty())
            previous = QDir::currentPath();
        // From here on, relative paths resolve inside the temporary program directory.
        QDir::setCurrent(logDir.path());
        station = std::make_unique<Station>(Station { shared, ui, clock });
        seams = std::make_unique<AppSeams>();
        InstallOrderListSeams(*seams, *station, composition);
        TMainForm::Options o;
        o.arguments = { QStringLiteral("Qorvel") };
        o.settingsFile = WriteSettings(logDir, MinimalSettings());
        o.instanceName = QStringLiteral("DspOutput%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_instance);
        form = std::make_unique<TMainForm>(*station, *seams, o);
        ASSERT_TRUE(form->FormCreate());
        station->dm = dm.get();
        // The period runs from yesterday to tomorrow at midnight. With today = D, it covers [D-1,
        // D+1). The export test derives the proposed file name from it.
        shared.PeriodFrom = QDateTime(today.addDays(-1), QTime(0, 0));
        shared.PeriodTo = QDateTime(today.addDays(1), QTime(0, 0));
        WireOrderListCommands(*form, *station, composition);
        WireReportCommands(*form, *station, composition);
        WireOutputCommands(*form, *station, composition);
        form->resize(1200, 600);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->action(QStringLiteral("UpdateItem"))->trigger();
    }
    void TearDown() override
    {
        // The form is destroyed before the working directory is restored, so it closes while the
        // temporary directory is still current.
        form.reset();
        if (!previous.isEmpty())
            QDir::setCurrent(previous);
        DemoDmTest::TearDown();
    }
    // Triggers the action; `inside` runs on the modal window it opens, which is then closed.
    QString run(const char* action, const std::function<void(QDialog*)>& inside = {})
    {
        QString seen;
        ModalAnswer answer([&seen, inside](QWidget* w) {
            seen = w->objectName();
            if (auto* d = qobject_cast<QDialog*>(w)) {
                if (inside)
                    inside(d);
                d->reject();
            }
        });
        form->action(QLatin1String(action))->trigger();
        return seen;
    }
    // The grid is looked up on each call because the form can be rebuilt within a test.
    TOrderGrid* grid() const { return FindOrderGrid(*form); }

    QString previous;
    std::unique_ptr<Station> station;
    std::unique_ptr<AppSeams> seams;
    Composition composition;
    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(OutputWiringGui, AdditionalReportsMenusFromTheShippedFile)
{
    start();
    const QString order = QStringLiteral("Order sheet (kitchen and forwarder)");
    EXPECT_EQ(entries(form->menu(QStringLiteral("AdvRepView"))), QStringList { order });
    // The by-order report is listed both for viewing and for design.
    EXPECT_EQ(entries(form->menu(QStringLiteral("AdvRepDesign"))), QStringList { order });
    QMenu* adv = form->menu(QStringLiteral("Adv_RepsdxBarSI"));
    EXPECT_EQ(entries(adv), QStringList { QStringLiteral("Sales") });
    QMenu* sales = form->findChild<QMenu*>(QStringLiteral("AdvRepGroup1"));
    ASSERT_NE(sales, nullptr);
    // The "Sales" group has a View submenu and an Edit submenu, and both hold the same two
    // reports.
    EXPECT_EQ(entries(sales), (QStringList { QStringLiteral("View"), QStringLiteral("Edit") }));
    QMenu* view = sales->actions()[0]->menu();
    EXPECT_EQ(entries(view), (QStringList { QStringLiteral("Orders by day"), QStringLiteral("Dishes sold") }));
    EXPECT_EQ(entries(sales->actions()[1]->menu()), entries(view));
    ASSERT_NE(AdditionalReports(*form), nullptr);
    // The file yields three reports: the order sheet and the two in "Sales".
    EXPECT_EQ(AdditionalReports(*form)->size(), 3u);

    // the menus, open: Reports > Additional reports > Sales > View
    QMenu* reports = form->menu(QStringLiteral("ReportsItem"));
    std::vector<QImage> shots;
    QPoint at = form->mapToGlobal(QPoint(20, 40));
    // Each menu pops up a little right of and below the previous one. It is grabbed after a short
    // wait for it to paint.
    for (QMenu* m : { reports, adv, sales, view }) {
        m->popup(at);
        QTest::qWait(150);
        shots.push_back(m->grab().toImage());
        at += QPoint(m->width() - 10, 20);
    }
    int w = 0, h = 0;
    for (const QImage& s : shots) {
        w += s.width();
        // The composite is as wide as all the grabs together and as tall as the tallest plus 60
        // px, which leaves room for the three 20 px steps.
        h = std::max(h, s.height() + 60);
    }
    QImage all(w, h, QImage::Format_RGB32);
    all.fill(Qt::white);
    QPainter p(&all);
    int x = 0, y = 0;
    for (const QImage& s : shots) {
        p.drawImage(x, y, s);
        x += s.width();
        y += 20;
    }
    p.end();
    for (QMenu* m : { view, sales, adv, reports })
        m->hide();
    save(all, "additional_reports_menus.png");

    // the order report of the focused order opens in the preview
    ASSERT_GT(FindOrderList(*form)->CurrentOrderID(), 0);
    QString seen;
    ModalAnswer preview([&seen](QWidget* w) {
        seen = QString::fromLatin1(w->metaObject()->className());
        save(w->grab().toImage(), "additional_order_report.png");
        w->close();
    });
    form->menu(QStringLiteral("AdvRepView"))->actions()[0]->trigger();
    EXPECT_EQ(seen, QStringLiteral("TReportPreview"));
    // The command pause is back to zero once the preview closes.
    EXPECT_EQ(shared.CommandPause, 0);
}

TEST_F(OutputWiringGui, AMissingOrMalformedFileLeavesTheMenusEmpty)
{
    for (const char* content : { "<reports><docs byorder='1'><report name='x'>", "<reports><g><report name='no containers'/></g></reports>",
             static_cast<const char*>(nullptr) }) {
        SCOPED_TRACE(content ? content : "missing");
        // The old form is destroyed and the folder and the log are removed first, so each start
        // and each log check covers this case only.
        form.reset();
        QDir(logDir.filePath(QStringLiteral("ADV_REPORTS"))).removeRecursively();
        QFile::remove(shared.LogFileName());
        start(content, content != nullptr);
        ASSERT_TRUE(form->isVisible()); // the station runs all the same
        EXPECT_TRUE(entries(form->menu(QStringLiteral("AdvRepView"))).isEmpty());
        EXPECT_TRUE(entries(form->menu(QStringLiteral("AdvRepDesign"))).isEmpty());
        EXPECT_TRUE(entries(form->menu(QStringLiteral("Adv_RepsdxBarSI"))).isEmpty());
        EXPECT_TRUE(AdditionalReports(*form)->empty());
        EXPECT_TRUE(ReadLines(shared.LogFileName()).join(QLatin1Char('\n')).contains(QStringLiteral("Additional reports not built: ")));
        // The rest of the station keeps working: the list's read command stays enabled.
        EXPECT_TRUE(form->action(QStringLiteral("UpdateItem"))->isEnabled());
    }
}

TEST_F(OutputWiringGui, LayoutsAreSavedChangedAndRestored)
{
    start();
    QHeaderView* h = grid()->view()->header();
    const int fio = OrderGridModel::columnOf(QStringLiteral("FIO"));
    const int sum = OrderGridModel::columnOf(QStringLiteral("ORDER_SUMM"));
    const int expId = OrderGridModel::columnOf(QStringLiteral("EXPEDITOR_ID"));
    ASSERT_TRUE(h->isSectionHidden(expId)); // hidden at first
    h->resizeSection(fio, 333);
    // "SaveGridAsDefault" writes `DefPSGrid.ini` into the program directory, and "ResetGridItem"
    // reads it back below.
    form->action(QStringLiteral("SaveGridAsDefault"))->trigger();
    ASSERT_TRUE(QFileInfo::exists(logDir.filePath(QStringLiteral("DefPSGrid.ini"))));

    // changed, then the main layout back
    h->resizeSection(fio, 120);
    h->moveSection(h->visualIndex(sum), 0);
    grid()->groupBy(QStringLiteral("STATUS"));
    form->action(QStringLiteral("ResetGridItem"))->trigger();
    EXPECT_EQ(h->sectionSize(fio), 333);
    EXPECT_NE(h->visualIndex(sum), 0);
    // The reset brings back the saved width and the saved column order and removes the grouping.
    EXPECT_TRUE(grid()->model()->grouping().isEmpty());

    // "Save as..." / "Load from the file" through the file dialog
    const QString other = logDir.filePath(QStringLiteral("MinePSGrid.ini"));
    QStringList asked;
    // The chooser stub receives the save flag, the filter, the folder and the proposed name,
    // records them, and always answers with the same file and filter index 1.
    SetOutputFileChooser(*form, [&](bool save, const QString& filter, const QString& folder, const QString& proposed) {
        asked << QStringLiteral("%1|%2|%3|%4").arg(save).arg(filter, folder, proposed);
        return OutputFileChoice { other, 1 };
    });
    h->resizeSection(fio, 222);
    form->action(QStringLiteral("SaveGridAs"))->trigger();
    h->resizeSection(fio, 111);
    form->action(QStringLiteral("OpenGridFrom"))->trigger();
    EXPECT_EQ(h->sectionSize(fio), 222);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], QString::fromUtf8("1|Список диспетчера|*PSGrid.ini|ini файл|*.ini|все|*.*|") + shared.ProgramDir
            + QStringLiteral("|DefPSGrid.ini"));
    EXPECT_TRUE(asked[1].startsWith(QStringLiteral("0|")));

    // a missing file leaves the grid as it is
    SetOutputFileChooser(*form, [&](bool, const QString&, const QString&, const QString&) {
        return OutputFileChoice { logDir.filePath(QStringLiteral("none.ini")), 1 };
    });
    h->resizeSection(fio, 150);
    form->action(QStringLiteral("OpenGridFrom"))->trigger();
    // Loading a file that does not exist leaves the width set just before unchanged.
    EXPECT_EQ(h->sectionSize(fio), 150);

    // all the fields, as delivered
    form->action(QStringLiteral("ResetGridAll"))->trigger();
    EXPECT_FALSE(h->isSectionHidden(expId));
    // "ResetGridAll" shows every column, including the forwarder id, in model order.
    for (int c = 0; c < h->count(); ++c)
        EXPECT_EQ(h->visualIndex(c), c);
    EXPECT_TRUE(ui.shown.isEmpty());
}

TEST_F(OutputWiringGui, ExportOfTheListAsShown)
{
    start();
    // Grouping by status makes the export carry group rows as well as the orders and the footer.
    grid()->groupBy(QStringLiteral("STATUS"));
    QString proposedName;
    const QString chosen = logDir.filePath(QStringLiteral("today"));
    SetOutputFileChooser(*form, [&](bool, const QString& filter, const QString&, const QString& proposed) {
        proposedName = proposed;
        EXPECT_EQ(filter, QStringLiteral("EXCEL|*.xlsx|XML|*.xml|TEXT|*.txt|HTML|*.html"));
        return OutputFileChoice { chosen, 1 };
    });
    form->action(QStringLiteral("ExportGridMI"))->trigger();
    const QString fmt = shared.LocaleFormats.ShortDateFormat;
    EXPECT_EQ(proposedName,
        QStringLiteral("grid (%1-%2).xlsx").arg(shared.PeriodFrom.date().toString(fmt), shared.PeriodTo.date().addDays(-1).toString(fmt)));
    // The chooser answered without an extension; the exporter adds ".xlsx".
    const QString xlsx = chosen + QStringLiteral(".xlsx");
    ASSERT_TRUE(QFileInfo::exists(xlsx));

    // read with openpyxl: the visible columns, a group row per status, every order, the footer
    QProcess p;
    // `python3` with openpyxl reads the workbook and prints every row as a JSON array of strings
    // or nulls.
    p.start(QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import sys, json, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).active\n"
                           "print(json.dumps([[None if c.value is None else str(c.value) for c in r] for r in ws.iter_rows()]))\n"),
            xlsx });
    p.waitForFinished(60000);
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    const int orders = dm->cdsOrders.rowCount();
    ASSERT_GT(orders, 0);
    int groups = 0, data = 0;
    QStringList header;
    for (const QJsonValue& v : rows[0].toArray())
        header << v.toString();
    EXPECT_EQ(header.first(), QString::fromUtf8("№ of the order"));
    EXPECT_FALSE(header.contains(QString::fromUtf8("№ of the forwarder"))); // hidden in the grid
    // Rows are classified by their first cell. "Status : " starts a group row, "Orders:" a footer
    // row, and anything else is an order.
    for (int r = 1; r < rows.size(); ++r) {
        const QJsonArray row = rows[r].toArray();
        if (row[0].toString().startsWith(QStringLiteral("Status : ")))
            ++groups;
        else if (!row[0].toString().startsWith(QStringLiteral("Orders:")))
            ++data;
    }
    EXPECT_EQ(data, orders);
    EXPECT_GE(groups, 2);
    // The last spreadsheet row is the overall footer with the order count.
    EXPECT_EQ(rows[rows.size() - 1].toArray()[0].toString(), QStringLiteral("Orders: %1").arg(orders));

    // the spreadsheet as the reader sees it, drawn as a page
    QString html = QStringLiteral("<table border=1 cellspacing=0 cellpadding=2 style='font-size:8pt'>");
    // At most the first 30 rows are rendered as an HTML table and painted to an 1800 px wide page.
    for (int r = 0; r < std::min<int>(int(rows.size()), 30); ++r) {
        html += QStringLiteral("<tr>");
        for (const QJsonValue& v : rows[r].toArray())
            html += QStringLiteral("<td>") + v.toString().toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    QTextDocument doc;
    doc.setHtml(html + QStringLiteral("</table>"));
    doc.setTextWidth(1800);
    QImage page(1800, int(doc.size().height()) + 10, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    doc.drawContents(&painter);
    painter.end();
    save(page, "export_spreadsheet_openpyxl.png");
}

TEST_F(OutputWiringGui, PrintPreviewLabelAddresseeAndFixPanels)
{
    start();
    bool maximised = false;
    EXPECT_EQ(run("PrintGrid",
                  [&](QDialog* d) {
                      // The list preview opens maximised. It is resized only to take the
                      // screenshot.
                      maximised = d->windowState() & Qt::WindowMaximized;
                      d->resize(1100, 800);
                      QTest::qWait(300);
                      save(d->grab().toImage(), "list_print_preview.png");
                  }),
        QStringLiteral("dxPrintLink3Preview"));
    EXPECT_TRUE(maximised);

    EXPECT_EQ(run("PrintLabelsItem"), QStringLiteral("TLabelPreview"));
    // A label is previewed directly here, outside the command, to take its screenshot.
    TLabel label { QStringLiteral("Lenina, h. 5, flt. 2, flat. (office) 17"), QStringLiteral("Golubeva Galina Petrovna"),
        QStringLiteral("13.12.2026"), QStringLiteral("14:40") };
    TLabelPreview preview(label, 58, 40, shared, form.get());
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    save(preview.grab().toImage(), "label_preview.png");
    preview.close();

    // the addressee dialog: the restaurants of the settings, checks on "Send"
    shared.RestaurantEmails = { QStringLiteral("Central1=central@example.org"), QStringLiteral("River2=river@example.org") };
    QStringList listed;
    EXPECT_EQ(run("SendByEmailItem",
                  [&](QDialog* d) {
                      auto* box = d->findChild<QComboBox*>(QStringLiteral("cbMailAddress"));
                      for (int i = 0; i < box->count(); ++i)
                          listed << box->itemText(i);
                      save(d->grab().toImage(), "addressee_dialog.png");
                      // The first OK click gets an address the dialog rejects. The dialog stays
                      // open, so the blank address gives the second error.
                      box->setEditText(QStringLiteral("someone@localhost"));
                      d->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
                      box->setEditText(QStringLiteral("   "));
                      d->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
                  }),
        QStringLiteral("TfrmSendByEmail"));
    EXPECT_EQ(listed, (QStringList { QStringLiteral("Central1"), QStringLiteral("River2") }));
    EXPECT_EQ(ui.errors(), (QStringList { QStringLiteral("Incorrect e-mail address!"), QStringLiteral("Address of delivery isn't specified.") }));
    EXPECT_EQ(shared.CommandPause, 0);

    // "Fix panels": no borders while down, a single border again when released
    QAction* keep = form->action(QStringLiteral("dxBarLB_KeepPanel"));
    ASSERT_TRUE(keep->isEnabled());
    keep->trigger();
    EXPECT_TRUE(form->toolBar(QStringLiteral("MainActionsBar"))->styleSheet().contains(QStringLiteral("border: none")));
    EXPECT_TRUE(form->menuBar()->styleSheet().contains(QStringLiteral("border: none")));
    EXPECT_TRUE(form->statusBar()->styleSheet().contains(QStringLiteral("border: none")));
    keep->trigger();
    EXPECT_TRUE(form->toolBar(QStringLiteral("MainActionsBar"))->styleSheet().contains(QStringLiteral("border: 1px solid")));
    EXPECT_TRUE(form->statusBar()->styleSheet().contains(QStringLiteral("border: 1px solid")));
}
