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
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QPrinter>
#include <QAction>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

void shoot(QWidget& w, const char* name)
{
    const QString dir = qEnvironmentVariable("DSP_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    w.show();
    QTest::qWait(150);
    w.grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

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

TEST(ReportWindows, PeriodDialogSizesScaleAndCloseCheck)
{
    TGetDatesForm form;
    form.prepare(QDate(2015, 3, 1), QDate(2015, 3, 3), 1024, false);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Choose dates"));
    EXPECT_EQ(form.OK_cxB->y(), 112);
    EXPECT_EQ(form.Cancel_cxB->y(), 112);
    EXPECT_FALSE(form.OnlyOKOrderCB->isHidden());
    shoot(form, "period-dialog");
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
    form.prepare(QDate(2015, 3, 1), QDate(2015, 3, 3), 1024, false);
    EXPECT_TRUE(form.answer().byLogicalDate);      // the radio buttons keep their state
    const int width = form.width();
    // an additional report enlarges it once; the standard reports keep the size
    form.prepare(QDate(2015, 3, 1), QDate(2015, 3, 3), 1440, false);
    EXPECT_TRUE(form.scaled());
    EXPECT_EQ(form.OK_cxB->y(), int(112 * 1440.0 / 1024));
    const int enlarged = form.width();
    EXPECT_GT(enlarged, width);
    form.prepare(QDate(2015, 3, 1), QDate(2015, 3, 3), 1440, false);
    form.prepare(QDate(2015, 3, 1), QDate(2015, 3, 3), 1024, false);
    EXPECT_EQ(form.width(), enlarged);
    // a first day after the last day is refused
    form.FromDE->setDate(QDate(2015, 3, 5));
    form.show();
    QString shown;
    QTimer::singleShot(50, [&shown] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                shown = box->text();
                box->accept();
            }
    });
    QTest::mouseClick(form.OK_cxB, Qt::LeftButton);
    EXPECT_EQ(shown, QStringLiteral("The first day of the period is after the last day."));
    EXPECT_EQ(form.result(), 0);
    EXPECT_TRUE(form.isVisible());
    form.FromDE->setDate(QDate(2015, 3, 3));
    QTest::mouseClick(form.OK_cxB, Qt::LeftButton);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
}

TEST(ReportWindows, DeparturesFilterDialog)
{
    TSEWFilterForm form;
    form.prepare(1, { { QStringLiteral("Dmitry Volkov"), 2003 }, { QStringLiteral("Ivan Sokolov"), 2001 } }, QDate(2026, 12, 13));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Forwarders' departures"));
    EXPECT_EQ(form.FromDE->date(), QDate(2026, 12, 13));
    EXPECT_FALSE(form.ExpSG->isEnabled());
    EXPECT_EQ(form.answer().forwarder, -1);
    form.OneExpRB->setChecked(true);
    EXPECT_TRUE(form.ExpSG->isEnabled());
    form.ExpSG->setCurrentRow(1);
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
    EXPECT_EQ(form.ExpSG->count(), 0);
}

TEST(ReportWindows, PreviewPagesFindAndExport)
{
    TReportPreview preview(threePages());
    ASSERT_EQ(preview.pageCount(), 3);
    EXPECT_EQ(preview.currentPage(), 0);
    QTest::mouseClick(preview.findChild<QWidget*>(QStringLiteral("PreviewBar")), Qt::LeftButton); // harmless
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
    const int wide = image->width();
    preview.setZoom(1.0);
    EXPECT_NEAR(double(wide) / image->width(), 2.0, 0.05);
    EXPECT_TRUE(preview.find(QStringLiteral("Row 5")));
    EXPECT_EQ(preview.currentPage(), 2);
    EXPECT_FALSE(preview.find(QStringLiteral("Row 9")));
    QTemporaryDir dir;
    for (const char* ext : { "pdf", "html", "txt", "xlsx" }) {
        const QString path = dir.filePath(QStringLiteral("p.") + QString::fromLatin1(ext));
        preview.setFileChooser([path](const QString&) { return path; });
        preview.findChild<QAction*>(QStringLiteral("ExportA"))->trigger();
        EXPECT_TRUE(QFile::exists(path)) << ext;
    }
    QFile txt(dir.filePath(QStringLiteral("p.txt")));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    EXPECT_EQ(txt.readAll().count('\f'), 2);
    // printing to a PDF printer as set up
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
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
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    TReportDesigner designer;
    designer.openFile(path);
    EXPECT_EQ(designer.reportTemplate().kind, QStringLiteral("fr3"));
    designer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
    // the title's big caption: band 0, object 2
    const ReportObject before = designer.reportTemplate().bands[0].objects[2];
    QGraphicsView* view = designer.view();
    const QPointF scenePos(before.left * TReportDesigner::PxPerMm + 20, designer.bandTop(0) + before.top * TReportDesigner::PxPerMm + 8);
    const QPoint start = view->mapFromScene(scenePos);
    const QPoint end = start + QPoint(30, 6); // 10 mm right, 2 mm down
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    for (int i = 1; i <= 6; ++i) {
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
    designer.removeBand(designer.selection().first);
    EXPECT_EQ(designer.reportTemplate().bands.size(), bands);
    EXPECT_TRUE(designer.isModified());
    ASSERT_TRUE(designer.save());
    designer.close(); // saved: no question
    EXPECT_FALSE(designer.isVisible());
}

class ReportPreviewShot : public dsp::test::ReportsTest {};

TEST_F(ReportPreviewShot, PreviewOfARealReport)
{
    ReportRequest rq = fortnight(StandardReport::DayPhoto);
    TReportPreview preview(reports->Prepare(StandardReport::DayPhoto, rq));
    ASSERT_GE(preview.pageCount(), 1);
    EXPECT_TRUE(preview.report().landscape);
    EXPECT_TRUE(preview.find(QStringLiteral("Photo of the day")));
    EXPECT_EQ(preview.findChild<QLabel*>(QStringLiteral("PageL"))->text(), QStringLiteral("1 / %1").arg(preview.pageCount()));
    preview.setZoom(0.75);
    shoot(preview, "preview-photo-of-the-day");
    const QString dir = qEnvironmentVariable("DSP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    for (StandardReport r : { StandardReport::TotalExp, StandardReport::ByZones, StandardReport::ClientsPayment, StandardReport::DayPhoto }) {
        ReportRequest q = fortnight(r);
        const RenderedReport rep = reports->Prepare(r, q);
        WritePdf(rep, dir + QLatin1Char('/') + QString::fromLatin1(ReportInfo(r).commandName) + QStringLiteral(".pdf"));
    }
}
