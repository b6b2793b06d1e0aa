#pragma once
// The preview of a prepared report: one page at a time, zoom, page navigation, find, print
// through QPrinter (to the printer chosen for the run, or the system's default), save as PDF
// and export to HTML, text or a spreadsheet by the file's extension. Given a layout in progress,
// it shows the first page as soon as it is laid out and lays the rest out in steps while the
// window is open (the page count grows, "..." until the end; TOTALPAGES shows "?" until then).
//
//     TReportPreview preview(renderer.start(), parent);   // or a finished RenderedReport
//     preview.setPrinterName(chosen);      // empty: the default printer
//     preview.exec();
//
// Threading: GUI thread.

#include "reports/engine/reportrenderer.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QPrinter;
class QTimer;
class QToolBar;
class QAction;

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit TReportPreview(RenderedReport report, QWidget* parent = nullptr);
    explicit TReportPreview(std::unique_ptr<ReportLayoutJob> layout, QWidget* parent = nullptr);
    ~TReportPreview() override;

    void setPrinterName(const QString& name) { m_printerName = name; }
    // Replaces the file and print dialogs (tests): the path to export to (empty: cancelled),
    // and whether to print on the printer as set up.
    void setFileChooser(std::function<QString(const QString& filter)> f) { m_chooseFile = std::move(f); }
    void setPrintConfirm(std::function<bool(QPrinter&)> f) { m_confirmPrint = std::move(f); }

    // Another export in the tool bar (an action with that object name) on the whole report.
    void addExport(const QString& name, const QString& caption, std::function<void(const RenderedReport&)> write);

    // The pages laid out so far.
    int pageCount() const;
    bool layoutFinished() const { return !m_layout; }
    // Lays the rest of the report out at once (before printing, exporting, finding).
    void completeLayout();
    int currentPage() const { return m_page; }
    double zoom() const { return m_zoom; }
    void showPage(int page);
    void setZoom(double zoom);
    // Finds the text from the page after the last find; false when nowhere.
    bool find(const QString& text);
    void exportTo(const QString& path);   // by the extension; errors shown in a box
    void print();
    void firstPage() { showPage(0); }
    void priorPage() { showPage(m_page - 1); }
    void nextPage() { showPage(m_page + 1); }
    void lastPage() { showPage(pageCount() - 1); }
    const RenderedReport& report() const { return m_report; }

    // Closing stops the layout in progress; showing the window again resumes it.
    void done(int result) override;

signals:
    // After each step of a layout in progress: the pages ready, and whether it has finished.
    void pagesLaidOut(int pages, bool finished);

private:
    void build();
    void render();
    void exportAs();
    void layoutStep();
    void updatePageLabel();
    void showEvent(QShowEvent* e) override;

    RenderedReport m_report;
    std::unique_ptr<ReportLayoutJob> m_layout;
    QTimer* m_layoutTimer = nullptr;
    QToolBar* m_bar = nullptr;
    QAction* m_closeAction = nullptr;
    int m_page = 0;
    double m_zoom = 1.0;
    int m_findPage = -1;
    QString m_printerName;
    QLabel* m_image = nullptr;
    QLabel* m_pageLabel = nullptr;
    QScrollArea* m_scroll = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QLineEdit* m_findEdit = nullptr;
    std::function<QString(const QString&)> m_chooseFile;
    std::function<bool(QPrinter&)> m_confirmPrint;
};
