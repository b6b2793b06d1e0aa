// The report windows: the period dialog's sizes, scaling and close check, the departures filter
// dialog, the preview's pages and exports, the designer moving an object that survives saving.
// Screenshots go to $DSP_SCREENSHOT_DIR when it is set.
#include "reports/engine/reportdesigner.h"
#include "reports/engine/reportexport.h"
#include "reports/engine/reportpreview.h"
#include "reports/reportwindows.h"
#include "reportsfixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QLabel>
#include <QPrinter>
#include <QAction>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Does nothing unless the screenshot folder is set; otherwise it also shows the widget and waits
// 150 ms so it is painted before the grab.
void shoot(QWidget& w, const char* name)
{
    const QString dir = qEnvironmentVariable("DSP_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    w.show();
    QTest::qWait(150);
    w.grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

// Five 20 mm rows, at most two a page in 50 mm, give three pages: rows 1–2, 3–4 and 5.
RenderedReport threePages()
{
    ReportTemplate t = ReportTemplate::fromXml(QStringLiteral(R"(<report title="Demo">
  <page width="100" height="60" left="5" top="5" right="5" bottom="5"/>
  <band type="MasterData" height="20"><text width="90" height="20">Row [N]</text></band>
  <band type="PageFooter" height="5"><text width="90" height="5">Page [PAGE#]</text></band>
</report>)"));
    TableDataSet rows(QStringLiteral("T"), { QStringLiteral("N") });
    for (int i = 1; i <= 5; ++i)
        rows.addRow({ i });
    ReportRenderer r(t);
    r.setData(&rows);
    return r.render();
}

} // namespace

// The third argument scales the layout from 1024: 112 × 1440 / 1024 = 157.5, expected as 157.
// Passing true as the fourth argument hides the order and date options and moves the buttons up
// from 112 to 52.
TEST(ReportWindows, PeriodDialogSizesScaleAndCloseCheck)
{
    TGetDatesForm form;
    form.prepare(QDate(2015, 3, 1), QDate(2015, 3, 3), 1024, false);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Choose dates"));
    EXPECT_EQ(form.OK_cxB->y(), 112);
    EXPECT_EQ(form.Cancel_cxB->y(), 112);
    EXPECT_FALSE(form.OnlyOKOrderCB->isHidden());
    shoot(form, "period-dialog");
    // Unchecked and switched before the next `prepare` to see which states `prepare` resets.
    form.OnlyOKOrderCB->setChecked(false);
    form.cxLogicDateRB->setChecked(true);
    form.prepare(QDate(2015, 3, 1), QDate(2015, 3, 3), 1024, true);
    EXPECT_EQ(form.OK_cxB->y(), 52);
    EXPECT_TRUE(form.OnlyOKOrderCB->isHidden());
    EXPECT_TRUE(form.cxLogicDateRB->isHidden());
    EXPECT_TRUE(form.OnlyOKOrderCB->isChecked()); // checked before every showing
    ReportPeriodAnswer a = form.answer();
    EXPECT_TRUE(a.onlyMadeOrders);                 // a hidden box still counts as checked
    EXPECT_FALSE(a.byLogicalDate);                 // the hidden date kind does not
    // Shown with its options again: the logical-date button set before is still checked.
    form.prepare(QDate(2015, 3, 1), QDate(2015, 3, 3), 1024, false);
    EXPECT_TRUE(form.answer().byLogicalDate);      // the radio buttons keep their state
    const int width = form.width();
    // an additional report enlarges it once; the standard reports keep the size
    form.prepare(QDate(2015, 3, 1), QDate(2015, 3, 3), 1440, false);
    EXPECT_TRUE(form.scaled());
    EXPECT_EQ(form.OK_cxB->y(), int(112 * 1440.0 / 1024));
    const int enlarged = form.width();
    EXPECT_GT(enlarged, width);
    // A second 1440 does not enlarge it again, and 1024 does not shrink it back.
    form.prepare(QDate(2015, 3, 1), QDate(2015, 3, 3), 1440, false);
    form.prepare(QDate(2015, 3, 1), QDate(2015, 3, 3), 1024, false);
    EXPECT_EQ(form.width(), enlarged);
    // a first day after the last day is refused
    form.FromDE->setDate(QDate(2015, 3, 5));
    form.show();
    QString shown;
    // The message box runs its own modal loop while the click is handled, so the timer fires
    // inside it to read the text and close it.
    QTimer::singleShot(50, [&shown] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                shown = box->text();
                box->accept();
            }
    });
    QTest::mouseClick(form.OK_cxB, Qt::LeftButton);
    EXPECT_EQ(shown, QStringLiteral("The first day of the period is after the last day."));
    // A result of 0 means the dialog was neither accepted nor closed.
    EXPECT_EQ(form.result(), 0);
    EXPECT_TRUE(form.isVisible());
    // A first day equal to the last day is accepted.
    form.FromDE->setDate(QDate(2015, 3, 3));
    QTest::mouseClick(form.OK_cxB, Qt::LeftButton);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
}

TEST(ReportWindows, DeparturesFilterDialog)
{
    TSEWFilterForm form;
    // The forwarder grid lists the pairs in the given order, so row 1 is Ivan Sokolov with id
    // 2001.
    form.prepare(1, { { QStringLiteral("Dmitry Volkov"), 2003 }, { QStringLiteral("Ivan Sokolov"), 2001 } }, QDate(2026, 12, 13));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Forwarders' departures"));
    EXPECT_EQ(form.FromDE->date(), QDate(2026, 12, 13));
    // The grid stays disabled and the answer has forwarder -1 until the one-forwarder mode is
    // chosen.
    EXPECT_FALSE(form.ExpSG->isEnabled());
    EXPECT_EQ(form.answer().forwarder, -1);
    form.OneExpRB->setChecked(true);
    EXPECT_TRUE(form.ExpSG->isEnabled());
    EXPECT_TRUE(form.OnlyOKOrderCB->isVisibleTo(&form)) << "the report's options in the report's mode";
    form.ExpSG->setCurrentCell(1, 0);
    form.FromDE->setDate(QDate(2026, 12, 1));
    form.cxLogicDateRB->setChecked(true);
    shoot(form, "departures-filter-dialog");
    const DeparturesAnswer a = form.answer();
    EXPECT_EQ(a.forwarder, 2001);
    EXPECT_TRUE(a.byLogicalDate);
    EXPECT_EQ(a.from, QDate(2026, 12, 1));
    // the next showing starts from today again
    form.prepare(1, {}, QDate(2026, 12, 14));
    EXPECT_EQ(form.FromDE->date(), QDate(2026, 12, 14));
    EXPECT_EQ(form.ExpSG->rowCount(), 0);
}

TEST(ReportWindows, PreviewPagesFindAndExport)
{
    TReportPreview preview(threePages());
    ASSERT_EQ(preview.pageCount(), 3);
    EXPECT_EQ(preview.currentPage(), 0);
    QTest::mouseClick(preview.findChild<QWidget*>(QStringLiteral("PreviewBar")), Qt::LeftButton); // harmless
    // Three steps from page 0 stop at page 2, the last.
    preview.nextPage();
    preview.nextPage();
    preview.nextPage();
    EXPECT_EQ(preview.currentPage(), 2);
    preview.firstPage();
    EXPECT_EQ(preview.currentPage(), 0);
    preview.lastPage();
    preview.priorPage();
    EXPECT_EQ(preview.currentPage(), 1);
    preview.setZoom(2.0);
    const QLabel* image = preview.findChild<QLabel*>(QStringLiteral("PageImage"));
    ASSERT_TRUE(image);
    // Width at zoom 2, compared with zoom 1 within 0.05 of the ratio.
    const int wide = image->width();
    preview.setZoom(1.0);
    EXPECT_NEAR(double(wide) / image->width(), 2.0, 0.05);
    // Row 5 is on the third page, so a found text moves to that page; a text found nowhere returns
    // false.
    EXPECT_TRUE(preview.find(QStringLiteral("Row 5")));
    EXPECT_EQ(preview.currentPage(), 2);
    EXPECT_FALSE(preview.find(QStringLiteral("Row 9")));
    QTemporaryDir dir;
    for (const char* ext : { "pdf", "html", "txt", "xlsx" }) {
        const QString path = dir.filePath(QStringLiteral("p.") + QString::fromLatin1(ext));
        // The chooser returns the same path whatever it is offered, so the extension of that path
        // decides the format.
        preview.setFileChooser([path](const QString&) { return path; });
        preview.findChild<QAction*>(QStringLiteral("ExportA"))->trigger();
        EXPECT_TRUE(QFile::exists(path)) << ext;
    }
    QFile txt(dir.filePath(QStringLiteral("p.txt")));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    // Three pages give two form feeds, none after the last page.
    EXPECT_EQ(txt.readAll().count('\f'), 2);
    // printing to a PDF printer as set up
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    // Returning true goes on with printing on the printer as changed here, to a PDF file whose
    // size shows pages were drawn.
    preview.setPrintConfirm([printed](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(printed);
        return true;
    });
    preview.findChild<QAction*>(QStringLiteral("PrintA"))->trigger();
    EXPECT_GT(QFileInfo(printed).size(), 500);
}

TEST(ReportWindows, DesignerMovesAnObjectThatSurvivesSaving)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Test.fr3"));
    QFile::copy(QStringLiteral(DSP_BIN_DIR "/Reports/ByZoneSumm.frf"), path);
    // Gives the owner write access to the copy so that `save()` can write over it.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    TReportDesigner designer;
    designer.openFile(path);
    EXPECT_EQ(designer.reportTemplate().kind, QStringLiteral("fr3"));
    designer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
    // the title's big caption: band 0, object 2
    const ReportObject before = designer.reportTemplate().bands[0].objects[2];
    QGraphicsView* view = designer.view();
    // 20 px right of and 8 px below the object's top left corner, so the press lands inside the
    // object.
    const QPointF scenePos(before.left * TReportDesigner::PxPerMm + 20, designer.bandTop(0) + before.top * TReportDesigner::PxPerMm + 8);
    const QPoint start = view->mapFromScene(scenePos);
    const QPoint end = start + QPoint(30, 6); // 10 mm right, 2 mm down
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    for (int i = 1; i <= 6; ++i) {
        // Move events are built by hand so each carries the held left button; six steps let the
        // view follow a drag instead of one jump.
        QMouseEvent move(QEvent::MouseMove, start + (end - start) * i / 6, view->viewport()->mapToGlobal(start + (end - start) * i / 6),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, end);
    EXPECT_EQ(designer.selection(), (std::pair { 0, 2 }));
    const ReportObject moved = designer.reportTemplate().bands[0].objects[2];
    EXPECT_DOUBLE_EQ(moved.left, before.left + 10);
    EXPECT_DOUBLE_EQ(moved.top, before.top + 2);
    // and a property changed in the panel
    auto* width = designer.findChild<QDoubleSpinBox*>(QStringLiteral("WidthSE"));
    // `setValue` does not emit `editingFinished`, and the panel applies the value only on that
    // signal, so it is emitted here.
    width->setValue(120);
    emit width->editingFinished();
    shoot(designer, "designer");
    ASSERT_TRUE(designer.save());
    const ReportTemplate back = ReportTemplate::load(path);
    EXPECT_DOUBLE_EQ(back.bands[0].objects[2].left, before.left + 10);
    EXPECT_DOUBLE_EQ(back.bands[0].objects[2].top, before.top + 2);
    EXPECT_DOUBLE_EQ(back.bands[0].objects[2].width, 120);
    // bands added and removed
    const size_t bands = designer.reportTemplate().bands.size();
    designer.addBand(BandType::GroupHeader);
    EXPECT_EQ(designer.reportTemplate().bands.size(), bands + 1);
    // Removes the band the selection points to, which brings the count back; the template still
    // counts as modified.
    designer.removeBand(designer.selection().first);
    EXPECT_EQ(designer.reportTemplate().bands.size(), bands);
    EXPECT_TRUE(designer.isModified());
    ASSERT_TRUE(designer.save());
    // Saved just before, so closing asks nothing and the designer hides.
    designer.close(); // saved: no question
    EXPECT_FALSE(designer.isVisible());
}

// "Edit" of a declared template that is not there yet: a new template, which closing offers to
// save and saving writes where it was declared (the path asked for, the declared one proposed).
TEST(ReportWindows, DesignerSavesANewTemplateWhereItWasDeclared)
{
    struct Case {
        const char* what;
        int answer;         // to "Save the changes of the template?"
        bool choosePath;    // the save dialog confirmed (else cancelled)
        bool closes, written;
    } cases[] = {
        { "saved", QMessageBox::Yes, true, true, true },
        { "not saved", QMessageBox::No, true, true, false },
        { "close cancelled", QMessageBox::Cancel, true, false, false },
        { "save dialog cancelled", QMessageBox::Yes, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        // The declared folder exists but "Missing.fr3" does not, so opening it starts a new
        // template.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("ADV_REPORTS")));
        const QString declared = dir.filePath(QStringLiteral("ADV_REPORTS/Missing.fr3"));
        TReportDesigner d;
        QStringList proposed, asked;
        // Records the proposed path; returning an empty string cancels the save dialog.
        d.setSavePathChooser([&](const QString& p) { proposed << p; return c.choosePath ? p : QString(); });
        d.setSaveQuestion([&](const QString& text) { asked << text; return c.answer; });
        d.openFile(declared);
        EXPECT_TRUE(d.isNew());
        EXPECT_EQ(d.reportTemplate().kind, QStringLiteral("fr3"));
        ASSERT_NE(d.reportTemplate().band(BandType::MasterData), nullptr);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        auto objectCount = [](const ReportTemplate& t) {
            size_t n = 0;
            for (const ReportBand& b : t.bands) n += b.objects.size();
            return n;
        };
        const size_t before = objectCount(d.reportTemplate());
        // Adding an object makes the new template modified, so closing must ask.
        d.addText();
        const size_t objects = objectCount(d.reportTemplate());
        EXPECT_EQ(objects, before + 1);
        d.close();
        // Exactly one question in every case, whatever the answer.
        EXPECT_EQ(asked, QStringList { QStringLiteral("Save the changes of the template?") });
        EXPECT_EQ(d.isVisible(), !c.closes);
        EXPECT_EQ(QFileInfo::exists(declared), c.written);
        // Only Yes goes on to the save dialog, which is offered the declared path.
        if (c.answer == QMessageBox::Yes) {
            EXPECT_EQ(proposed, QStringList { declared });
        }
        if (c.written) {
            EXPECT_FALSE(d.isNew());
            const ReportTemplate back = ReportTemplate::load(declared);
            ASSERT_EQ(back.bands.size(), 2u);
            EXPECT_EQ(objectCount(back), objects);
            // the file written is the one opened next time: unchanged, it closes without asking
            TReportDesigner again;
            again.setSaveQuestion([&](const QString& text) { asked << text; return int(QMessageBox::Cancel); });
            again.openFile(declared);
            EXPECT_FALSE(again.isNew());
            again.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
            again.close();
            EXPECT_FALSE(again.isVisible());
            EXPECT_EQ(asked.size(), 1);
        }
        // Still open in the cancelled cases; answering No to Escape's question lets it close
        // without writing.
        if (d.isVisible()) {
            d.setSaveQuestion([](const QString&) { return int(QMessageBox::No); });
            QTest::keyClick(&d, Qt::Key_Escape); // Escape asks too, and closes on No
            EXPECT_FALSE(d.isVisible());
        }
    }
}

namespace {

// A viewport point of the designer's page: millimetres within a band.
QPoint at(TReportDesigner& d, int band, double xMm, double yMm)
{
    // x counts from the scene's left edge, y from the given band's top, both in millimetres.
    return d.view()->mapFromScene(QPointF(xMm * TReportDesigner::PxPerMm, d.bandTop(band) + yMm * TReportDesigner::PxPerMm));
}

void drag(TReportDesigner& d, QPoint start, QPoint end, Qt::KeyboardModifiers mods = {})
{
    // Presses, moves in six steps with the button held, releases at the end point, then waits 10
    // ms for the page to be drawn again.
    QWidget* vp = d.view()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, mods, start);
    for (int i = 1; i <= 6; ++i) {
        const QPoint p = start + (end - start) * i / 6;
        QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, mods, end);
    QTest::qWait(10); // the page is drawn again after the mouse event
}

// Left edges of a band's objects in template order.
std::vector<double> lefts(const TReportDesigner& d, int band)
{
    std::vector<double> out;
    for (const ReportObject& o : d.reportTemplate().bands[size_t(band)].objects)
        out.push_back(o.left);
    return out;
}

} // namespace

TEST(ReportWindows, DesignerSelectsSeveralUndoesAndEditsBands)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Cities.frf"));
    ReportTemplate t = ReportTemplate::fromXml(QStringLiteral(R"(<report title="Cities">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <band type="GroupHeader" height="10" condition="[CITY]"><text left="0" top="2" width="60" height="5">[CITY]</text></band>
  <band type="MasterData" height="10" dataset="T">
    <text left="0" top="2" width="30" height="5">[NAME]</text>
    <text left="50" top="2" width="30" height="5">[SUM]</text>
    <text left="100" top="2" width="30" height="5">[COUNT]</text>
  </band>
</report>)"));
    t.save(path);
    QImage pic(40, 20, QImage::Format_RGB32);
    pic.fill(Qt::darkGreen);
    ASSERT_TRUE(pic.save(dir.filePath(QStringLiteral("logo.png"))));

    TReportDesigner d;
    d.openFile(path);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    using Sel = std::vector<std::pair<int, int>>;

    // a click, then Shift and Ctrl clicks add to the selection
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, {}, at(d, 1, 10, 4));
    EXPECT_EQ(d.selectedObjects(), (Sel { { 1, 0 } }));
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(d, 1, 60, 4));
    EXPECT_EQ(d.selectedObjects(), (Sel { { 1, 0 }, { 1, 1 } }));
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, Qt::ControlModifier, at(d, 0, 10, 4));
    // Selected objects are listed by band, then object, not in click order.
    EXPECT_EQ(d.selectedObjects(), (Sel { { 0, 0 }, { 1, 0 }, { 1, 1 } }));
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, Qt::ControlModifier, at(d, 0, 10, 4));
    EXPECT_EQ(d.selectedObjects(), (Sel { { 1, 0 }, { 1, 1 } })) << "a second Ctrl click takes it away";

    // moved together, one undo step; redo
    EXPECT_FALSE(d.canUndo());
    // Dragging the second object by 10 mm moves both selected objects, 0 → 10 and 50 → 60, while
    // the unselected one stays at 100.
    drag(d, at(d, 1, 60, 4), at(d, 1, 70, 4));
    EXPECT_EQ(lefts(d, 1), (std::vector<double> { 10, 60, 100 }));
    d.undo();
    EXPECT_EQ(lefts(d, 1), (std::vector<double> { 0, 50, 100 }));
    EXPECT_FALSE(d.canUndo());
    d.redo();
    EXPECT_EQ(lefts(d, 1), (std::vector<double> { 10, 60, 100 }));
    // Undone again so the following steps start from 0, 50, 100.
    d.undo();

    // a rubber band from empty space takes the two objects it touches; Delete takes both away
    drag(d, at(d, 1, 185, 1), at(d, 1, 45, 9));
    EXPECT_EQ(d.selectedObjects(), (Sel { { 1, 1 }, { 1, 2 } }));
    d.findChild<QAction*>(QStringLiteral("DeleteA"))->trigger();
    ASSERT_EQ(d.reportTemplate().bands[1].objects.size(), 1u);
    EXPECT_EQ(d.reportTemplate().bands[1].objects[0].text, QStringLiteral("[NAME]"));
    // One undo brings back both deleted objects.
    d.undo();
    ASSERT_EQ(d.reportTemplate().bands[1].objects.size(), 3u);

    // a resize is undone as well
    drag(d, at(d, 1, 29, 6.5), at(d, 1, 39, 6.5));
    EXPECT_DOUBLE_EQ(d.reportTemplate().bands[1].objects[0].width, 40);
    d.undo();
    EXPECT_DOUBLE_EQ(d.reportTemplate().bands[1].objects[0].width, 30);

    // typing in the text is one step
    d.select(1, 0);
    auto* text = d.findChild<QPlainTextEdit*>(QStringLiteral("TextME"));
    text->moveCursor(QTextCursor::End);
    // Two typed characters, undone together by one step.
    QTest::keyClicks(text, QStringLiteral(" x"));
    EXPECT_EQ(d.reportTemplate().bands[1].objects[0].text, QStringLiteral("[NAME] x"));
    d.undo();
    EXPECT_EQ(d.reportTemplate().bands[1].objects[0].text, QStringLiteral("[NAME]"));

    // the group header's condition and the master band's data set in the panel
    auto* condition = d.findChild<QLineEdit*>(QStringLiteral("ConditionE"));
    auto* dataset = d.findChild<QLineEdit*>(QStringLiteral("DataSetE"));
    // A click in empty space of a band selects the band itself, shown as object -1; the group
    // header enables only the condition and the master band only the data set.
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, {}, at(d, 0, 150, 5));
    EXPECT_EQ(d.selection(), (std::pair { 0, -1 }));
    EXPECT_TRUE(condition->isEnabled());
    EXPECT_FALSE(dataset->isEnabled());
    EXPECT_EQ(condition->text(), QStringLiteral("[CITY]"));
    condition->setText(QStringLiteral("[REGION]"));
    emit condition->editingFinished();
    EXPECT_EQ(d.reportTemplate().bands[0].condition, QStringLiteral("[REGION]"));
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, {}, at(d, 1, 150, 5));
    EXPECT_EQ(d.selection(), (std::pair { 1, -1 }));
    EXPECT_FALSE(condition->isEnabled());
    ASSERT_TRUE(dataset->isEnabled());
    dataset->setText(QStringLiteral("Orders"));
    emit dataset->editingFinished();
    EXPECT_EQ(d.reportTemplate().bands[1].dataset, QStringLiteral("Orders"));

    // a line and an image from the tool bar, on the band selected
    d.findChild<QAction*>(QStringLiteral("AddLineA"))->trigger();
    d.setImageChooser([&] { return dir.filePath(QStringLiteral("logo.png")); });
    d.findChild<QAction*>(QStringLiteral("AddImageA"))->trigger();
    ASSERT_EQ(d.reportTemplate().bands[1].objects.size(), 5u);
    EXPECT_EQ(d.reportTemplate().bands[1].objects[3].kind, ReportObject::Kind::Line);
    EXPECT_EQ(d.reportTemplate().bands[1].objects[4].kind, ReportObject::Kind::Image);
    d.undo();
    EXPECT_EQ(d.reportTemplate().bands[1].objects.size(), 4u) << "adding is undone";
    d.findChild<QAction*>(QStringLiteral("AddImageA"))->trigger();
    shoot(d, "designer-selection");
    ASSERT_TRUE(d.save());

    const ReportTemplate back = ReportTemplate::load(path);
    EXPECT_EQ(back.bands[0].condition, QStringLiteral("[REGION]"));
    EXPECT_EQ(back.bands[1].dataset, QStringLiteral("Orders"));
    ASSERT_EQ(back.bands[1].objects.size(), 5u);
    EXPECT_EQ(back.bands[1].objects[3].kind, ReportObject::Kind::Line);
    EXPECT_DOUBLE_EQ(back.bands[1].objects[3].height, 0);
    EXPECT_EQ(back.bands[1].objects[4].kind, ReportObject::Kind::Image);
    // The image lies beside the template, so the saved path is the bare file name.
    EXPECT_EQ(back.bands[1].objects[4].file, QStringLiteral("logo.png")) << "kept relative to the template";
    d.close();
}

class ReportPreviewShot : public dsp::test::ReportsTest {};

TEST_F(ReportPreviewShot, PreviewOfARealReport)
{
    ReportRequest rq = fortnight(StandardReport::DayPhoto);
    TReportPreview preview(reports->Prepare(StandardReport::DayPhoto, rq));
    ASSERT_GE(preview.pageCount(), 1);
    EXPECT_TRUE(preview.report().landscape);
    EXPECT_TRUE(preview.find(QStringLiteral("Photo of the day")));
    // The label has no "...", so the report passed in is laid out completely.
    EXPECT_EQ(preview.findChild<QLabel*>(QStringLiteral("PageL"))->text(), QStringLiteral("1 / %1").arg(preview.pageCount()));
    preview.setZoom(0.75);
    shoot(preview, "preview-photo-of-the-day");
    // The PDFs of these four reports are written only when the screenshot folder is set, named by
    // each report's command name.
    const QString dir = qEnvironmentVariable("DSP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    for (StandardReport r : { StandardReport::TotalExp, StandardReport::ByZones, StandardReport::ClientsPayment, StandardReport::DayPhoto }) {
        ReportRequest q = fortnight(r);
        const RenderedReport rep = reports->Prepare(r, q);
        WritePdf(rep, dir + QLatin1Char('/') + QString::fromLatin1(ReportInfo(r).commandName) + QStringLiteral(".pdf"));
    }
}
