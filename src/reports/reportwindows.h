#pragma once
// The report dialogs as windows:
// - TGetDatesForm ("Choose dates"): AskReportPeriod, the period of the standard and additional
//   reports. Its two heights (120 / 180) follow the order options; a first showing at a scale
//   other than 1024 enlarges it by scale/1024 once for the rest of the run. Closing with OK is
//   refused while the first day is after the last day.
// - TSEWFilterForm ("Forwarders' departures"): the one departures filter dialog, of the report
//   "On work of forwarders" (mode 1) and of the departures list "Look departures" (mode 0):
//   all forwarders or one, the period, and in mode 1 the order option and the date kind; it
//   always starts from today.
// (SelectItems and the progress window are the station's own windows: windows/selectitem.h.)
// - ReportPreviewViewer: shows reports in TReportPreview, the first page while the rest is still
//   laid out, with the printer chosen in "Printer setting" (ReportPrinterChoice) and the fixed
//   export files of reportfiles.h.
//
// Threading: GUI thread.

#include "reports/reportdialogs.h"
#include "reports/reportvariables.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QTableWidget;
class QPushButton;
class QRadioButton;
class TReportPreview;
class Ui;

class TGetDatesForm : public QDialog, public ReportPeriodDialog {
    Q_OBJECT
public:
    explicit TGetDatesForm(QWidget* parent = nullptr);
    std::optional<ReportPeriodAnswer> AskReportPeriod(QDate from, QDate to, int scale, bool hideOrderOptions) override;
    // Prepares the dialog as AskReportPeriod does, without showing it (tests and screenshots).
    void prepare(QDate from, QDate to, int scale, bool hideOrderOptions);
    ReportPeriodAnswer answer() const;
    bool scaled() const { return m_scaled; }

    QDateEdit* FromDE;
    QDateEdit* ToDE;
    QCheckBox* OnlyOKOrderCB;
    QRadioButton* cxRealDateRB;
    QRadioButton* cxLogicDateRB;
    QPushButton* OK_cxB;
    QPushButton* Cancel_cxB;

public slots:
    void accept() override; // the close check

private:
    QLabel* FromL;
    QLabel* ToL;
    bool m_scaled = false;
    double m_factor = 1.0;
};

class TSEWFilterForm : public QDialog, public DeparturesFilterDialog {
    Q_OBJECT
public:
    explicit TSEWFilterForm(QWidget* parent = nullptr);
    std::optional<DeparturesAnswer> AskDepartures(int mode, const std::vector<ChoiceItem>& forwarders, QDate today) override;
    void prepare(int mode, const std::vector<ChoiceItem>& forwarders, QDate today);
    DeparturesAnswer answer() const;

    QGroupBox* ShowGB;
    QRadioButton* AllExpRB;
    QRadioButton* OneExpRB;
    QTableWidget* ExpSG;
    QGroupBox* DatesGB;
    QDateEdit* FromDE;
    QDateEdit* ToDE;
    QCheckBox* OnlyOKOrderCB;
    QRadioButton* cxRealDateRB;
    QRadioButton* cxLogicDateRB;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

public slots:
    void accept() override;
    void AllExpRBClick();
};

// The printer chosen with "Printer setting" for this run (empty: the system's default).
struct ReportPrinterChoice {
    QString printerName;
    // The report printers of the settings ("RepPrinters"), read at start; no report path
    // chooses one of them.
    std::vector<TRepPrinter> printers;
};

class ReportPreviewViewer : public ReportViewer {
public:
    ReportPreviewViewer(QWidget* parent, const ReportPrinterChoice& printer, Ui& ui)
        : m_parent(parent)
        , m_printer(printer)
        , m_ui(ui)
    {
    }
    void ShowReport(const RenderedReport& report) override;
    void ShowReportLayout(std::unique_ptr<ReportLayoutJob> layout) override;

private:
    void run(TReportPreview& preview);
    QWidget* m_parent;
    const ReportPrinterChoice& m_printer;
    Ui& m_ui;
};
