/*
 * Shows a laid-out report one page at a time in a dialog and prints or exports it. It is built
 * either from a finished RenderedReport or from a ReportLayoutJob. In the second case a
 * zero-interval single-shot timer calls layoutStep over and over, and each call lays out a few
 * rows while the window stays responsive. Until the job finishes, m_report holds only the title
 * and paper size, and pages come from the job. Printing, exporting, finding and added exports
 * first call completeLayout, so they always work on the whole report.
 */
#include "reports/engine/reportpreview.h"

#include "reports/engine/reportexport.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

TReportPreview::TReportPreview(RenderedReport report, QWidget* parent)
    : QDialog(parent)
    , m_report(std::move(report))
{
    build();
    render();
}

TReportPreview::TReportPreview(std::unique_ptr<ReportLayoutJob> layout, QWidget* parent)
    : QDialog(parent)
    , m_layout(std::move(layout))
{
    // The job's report so far gives the title for the window caption in build(), and the paper
    // size for the one-page copies that render() paints while the layout runs.
    m_report.title = m_layout->report().title;
    m_report.paperWidth = m_layout->report().paperWidth;
    m_report.paperHeight = m_layout->report().paperHeight;
    m_report.landscape = m_layout->report().landscape;
    build();
    // Single-shot with interval 0: each step runs once the event loop is free. layoutStep restarts
    // the timer until the layout is done, and showEvent restarts it after the dialog is closed and
    // shown again.
    m_layoutTimer = new QTimer(this);
    m_layoutTimer->setSingleShot(true);
    m_layoutTimer->setInterval(0);
    connect(m_layoutTimer, &QTimer::timeout, this, &TReportPreview::layoutStep);
    m_layoutTimer->start();
    render();
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::build()
{
    setObjectName(QStringLiteral("TReportPreview"));
    setWindowTitle(tr("Preview") + (m_report.title.isEmpty() ? QString() : QStringLiteral(": ") + m_report.title));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    m_bar = bar;
    bar->setObjectName(QStringLiteral("PreviewBar"));
    layout->addWidget(bar);
    // Adds a toolbar action with a standard style icon, an object name (tests find actions by it)
    // and a slot on this dialog.
    auto add = [this, bar](const char* name, const QString& text, QStyle::StandardPixmap icon, auto slot) {
        QAction* a = bar->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("ZoomCB"));
    for (int z : { 50, 75, 100, 125, 150, 200 })
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Index 2 is 100%, matching m_zoom's start value of 1.0.
    m_zoomBox->setCurrentIndex(2);
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) { setZoom(m_zoomBox->itemData(i).toDouble()); });
    bar->addWidget(m_zoomBox);
    bar->addSeparator();
    add("FirstPageA", tr("First"), QStyle::SP_MediaSkipBackward, &TReportPreview::firstPage);
    add("PriorPageA", tr("Prior"), QStyle::SP_MediaSeekBackward, &TReportPreview::priorPage);
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("PageL"));
    m_pageLabel->setMinimumWidth(70);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_pageLabel);
    add("NextPageA", tr("Next"), QStyle::SP_MediaSeekForward, &TReportPreview::nextPage);
    add("LastPageA", tr("Last"), QStyle::SP_MediaSkipForward, &TReportPreview::lastPage);
    bar->addSeparator();
    m_findEdit = new QLineEdit(bar);
    m_findEdit->setObjectName(QStringLiteral("FindE"));
    m_findEdit->setPlaceholderText(tr("Find"));
    m_findEdit->setMaximumWidth(160);
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] {
        if (!find(m_findEdit->text()))
            QMessageBox::information(this, windowTitle(), tr("Text not found: %1").arg(m_findEdit->text()));
    });
    bar->addWidget(m_findEdit);
    bar->addSeparator();
    add("PrintA", tr("Print"), QStyle::SP_DialogYesButton, &TReportPreview::print);
    add("ExportA", tr("Save / export"), QStyle::SP_DialogSaveButton, &TReportPreview::exportAs);
    // Kept so that addExport can insert its actions just before Close.
    m_closeAction = add("CloseA", tr("Close"), QStyle::SP_DialogCloseButton, &QDialog::accept);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PageSA"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_image = new QLabel;
    m_image->setObjectName(QStringLiteral("PageImage"));
    m_scroll->setWidget(m_image);
    layout->addWidget(m_scroll);
    resize(980, 860);
}

int TReportPreview::pageCount() const
{
    // While laying out, only the pages that are complete count. The page still being filled is
    // left out, so the count can be 0 at first.
    return m_layout ? m_layout->readyPages() : int(m_report.pages.size());
}

void TReportPreview::addExport(const QString& name, const QString& caption, std::function<void(const RenderedReport&)> write)
{
    auto* a = new QAction(caption, m_bar);
    a->setObjectName(name);
    m_bar->insertAction(m_closeAction, a);
    connect(a, &QAction::triggered, this, [this, write = std::move(write)] {
        // Finishing first means the writer always gets every page, with TOTALPAGES filled in.
        completeLayout();
        write(m_report);
    });
}

void TReportPreview::layoutStep()
{
    if (!m_layout)
        return;
    // Used to spot the step in which the first page becomes ready, so it can be shown at once.
    const int before = m_layout->readyPages();
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    // Each round lays out 4 rows. The loop stops when the job is done, after about 30 ms, or as
    // soon as the first page appears.
    try {
        // until the first page is ready, or for some 30 ms; the window stays responsive
        do
            done = m_layout->step(4);
        while (!done && clock.elapsed() < 30 && !(before == 0 && m_layout->readyPages() > 0));
    } catch (const ReportError& e) {
        // After a layout error the job is dropped. m_report keeps only the title and paper size,
        // so no pages are left to show.
        m_layout.reset();
        QMessageBox::critical(this, tr("Error"), e.message());
        render();
        return;
    }
    const int ready = m_layout->readyPages();
    if (done) {
        // The job is already done, so finish() only moves the report out.
        m_report = m_layout->finish();
        m_layout.reset();
        render(); // TOTALPAGES is known now
    } else {
        // The first page is drawn as soon as it is ready. Later steps only update the "n / m ..."
        // label, so the page being viewed is not painted again.
        if (before == 0 && ready > 0)
            render();
        else
            updatePageLabel();
        m_layoutTimer->start();
    }
    emit pagesLaidOut(pageCount(), done);
}

// Stopping the timer pauses the layout while the dialog is closed. The job is kept, so showEvent
// can resume it.
void TReportPreview::done(int result)
{
    if (m_layoutTimer)
        m_layoutTimer->stop();
    QDialog::done(result);
}

void TReportPreview::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_layout && m_layoutTimer && !m_layoutTimer->isActive())
        m_layoutTimer->start();
}

void TReportPreview::completeLayout()
{
    if (!m_layout)
        return;
    m_layoutTimer->stop();
    // If finish throws, m_report keeps what it held before, which is only the title and paper size
    // while a layout ran.
    try {
        m_report = m_layout->finish();
    } catch (const ReportError& e) {
        QMessageBox::critical(this, tr("Error"), e.message());
    }
    m_layout.reset();
    render();
    emit pagesLaidOut(pageCount(), true);
}

// Shows, for example, "3 / 12" for the third of twelve pages, "0 / 0" with no pages, and adds "
// ..." while pages are still being laid out.
void TReportPreview::updatePageLabel()
{
    m_pageLabel->setText(QStringLiteral("%1 / %2%3")
                             .arg(pageCount() ? m_page + 1 : 0)
                             .arg(pageCount())
                             .arg(m_layout ? QStringLiteral(" ...") : QString()));
}

void TReportPreview::showPage(int page)
{
    if (pageCount() == 0)
        return;
    // Out-of-range requests from Prior, Next or Last land on the first or last page.
    m_page = std::clamp(page, 0, pageCount() - 1);
    render();
}

void TReportPreview::setZoom(double zoom)
{
    // Limited to 10%–800%, whatever the caller passes.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    render();
}

void TReportPreview::render()
{
    updatePageLabel();
    // Screen resolution times zoom: at 96 dpi and 150%, the page image is made at 144 dpi.
    const double dpi = logicalDpiX() * m_zoom;
    QImage img;
    if (m_layout) {
        // a page of a layout in progress: its own copy, the total page count not known yet
        RenderedReport one;
        one.paperWidth = m_report.paperWidth;
        one.paperHeight = m_report.paperHeight;
        // Until the current page is ready, `one` has no pages. Otherwise the page is a copy with
        // "?" in place of TOTALPAGES.
        if (m_page < pageCount())
            one.pages.push_back(m_layout->pageSoFar(m_page, QStringLiteral("?")));
        img = PageImage(one, 0, dpi);
    } else {
        img = PageImage(m_report, m_page, dpi);
    }
    m_image->setPixmap(QPixmap::fromImage(img));
    m_image->resize(img.size());
}

bool TReportPreview::find(const QString& text)
{
    if (text.isEmpty())
        return false;
    // The search needs the finished report's pageTexts, so the layout is finished first.
    completeLayout();
    for (int k = 1; k <= pageCount(); ++k) {
        // Searches all pages in turn, starting after the last hit or at the current page, and
        // wrapping round. With m_findPage -1 on page 0, the first page checked is 0. After a hit
        // on page 2 it is 3. The last page checked is the start page itself. With no pages the
        // loop does not run. Each text item is matched on its own, ignoring case.
        const int p = (std::max(m_findPage, m_page - 1) + k) % pageCount();
        for (const QString& t : m_report.pageTexts(p))
            if (t.contains(text, Qt::CaseInsensitive)) {
                m_findPage = p;
                showPage(p);
                return true;
            }
    }
    return false;
}

void TReportPreview::exportTo(const QString& path)
{
    completeLayout();
    try {
        ExportByExtension(m_report, path);
    } catch (const ReportError& e) {
        QMessageBox::critical(this, tr("Error"), e.message());
    }
}

void TReportPreview::exportAs()
{
    const QString filter = tr("PDF (*.pdf);;HTML (*.html);;Text (*.txt);;Spreadsheet, also for OpenDocument programs (*.xlsx);;"
                            "XML spreadsheet (*.xml)");
    // m_chooseFile replaces the dialog in tests. An empty path means cancelled and nothing is
    // written.
    const QString path = m_chooseFile ? m_chooseFile(filter)
                                      : QFileDialog::getSaveFileName(this, tr("Save the report"), m_report.title + QStringLiteral(".pdf"), filter);
    if (!path.isEmpty())
        exportTo(path);
}

void TReportPreview::print()
{
    completeLayout();
    QPrinter printer(QPrinter::HighResolution);
    if (!m_printerName.isEmpty())
        printer.setPrinterName(m_printerName);
    printer.setDocName(m_report.title);
    // The dialog's range is 1-based, from 1 to the page count.
    printer.setFromTo(1, pageCount());
    bool go = false;
    if (m_confirmPrint) {
        go = m_confirmPrint(printer);
    } else {
        QPrintDialog dlg(&printer, this);
        dlg.setMinMax(1, pageCount());
        go = dlg.exec() == QDialog::Accepted;
    }
    if (!go)
        return;
    // The printer's 1-based range becomes PrintReport's 0-based one: pages 2–3 become 1–2. A value
    // of 0 means no range was set, so it prints from the first or to the last page.
    int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    int to = printer.toPage() > 0 ? printer.toPage() - 1 : pageCount() - 1;
    try {
        PrintReport(m_report, printer, from, to);
    } catch (const ReportError& e) {
        QMessageBox::critical(this, tr("Error"), e.message());
    }
}
