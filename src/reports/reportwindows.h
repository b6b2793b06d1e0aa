#pragma once
// The report dialogs as windows:
// - TGetDatesForm ("Choose dates"): AskReportPeriod, the period of the standard and additional
//   reports. Its two heights (120 / 180) follow the order options; a first showing at a scale
//   other than 1024 enlarges it by scale/1024 once for the rest of the run. Closing with OK is
//   refused while the first day is after the last day.
// - TSEWFilterForm ("Forwarders' departures"): the departures filter dialog, all forwarders or
//   one, the period and the date kind; it always starts from today.
// (SelectItems and the progress window are the station's own windows: windows/selectitem.h.)
// - ReportPreviewViewer: shows prepared reports in TReportPreview with the printer chosen in
//   "Printer setting" (ReportPrinterChoice).
//
// Threading: GUI thread.

#include "reports/reportdialogs.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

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
    QListWidget* ExpSG;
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
};

class ReportPreviewViewer : public ReportViewer {
public:
    ReportPreviewViewer(QWidget* parent, const ReportPrinterChoice& printer)
        : m_parent(parent)
        , m_printer(printer)
    {
    }
    void ShowReport(const RenderedReport& report) override;

private:
    QWidget* m_parent;
    const ReportPrinterChoice& m_printer;
};
