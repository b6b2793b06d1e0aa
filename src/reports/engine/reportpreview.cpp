#include "reports/engine/reportpreview.h"

#include "reports/engine/reportexport.h"

#include <QAction>
#include <QComboBox>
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
    setObjectName(QStringLiteral("TReportPreview"));
    setWindowTitle(tr("Preview") + (m_report.title.isEmpty() ? QString() : QStringLiteral(": ") + m_report.title));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewBar"));
    layout->addWidget(bar);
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
    add("CloseA", tr("Close"), QStyle::SP_DialogCloseButton, &QDialog::accept);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PageSA"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_image = new QLabel;
    m_image->setObjectName(QStringLiteral("PageImage"));
    m_scroll->setWidget(m_image);
    layout->addWidget(m_scroll);
    resize(980, 860);
    render();
}

void TReportPreview::showPage(int page)
{
    if (pageCount() == 0)
        return;
    m_page = std::clamp(page, 0, pageCount() - 1);
    render();
}

void TReportPreview::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    render();
}

void TReportPreview::render()
{
    m_pageLabel->setText(QStringLiteral("%1 / %2").arg(pageCount() ? m_page + 1 : 0).arg(pageCount()));
    const double dpi = logicalDpiX() * m_zoom;
    const QImage img = PageImage(m_report, m_page, dpi);
    m_image->setPixmap(QPixmap::fromImage(img));
    m_image->resize(img.size());
}

bool TReportPreview::find(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (int k = 1; k <= pageCount(); ++k) {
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
    try {
        ExportByExtension(m_report, path);
    } catch (const ReportError& e) {
        QMessageBox::critical(this, tr("Error"), e.message());
    }
}

void TReportPreview::exportAs()
{
    const QString filter = tr("PDF (*.pdf);;HTML (*.html);;Text (*.txt);;Spreadsheet (*.xlsx)");
    const QString path = m_chooseFile ? m_chooseFile(filter)
                                      : QFileDialog::getSaveFileName(this, tr("Save the report"), m_report.title + QStringLiteral(".pdf"), filter);
    if (!path.isEmpty())
        exportTo(path);
}

void TReportPreview::print()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!m_printerName.isEmpty())
        printer.setPrinterName(m_printerName);
    printer.setDocName(m_report.title);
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
    int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    int to = printer.toPage() > 0 ? printer.toPage() - 1 : pageCount() - 1;
    try {
        PrintReport(m_report, printer, from, to);
    } catch (const ReportError& e) {
        QMessageBox::critical(this, tr("Error"), e.message());
    }
}
