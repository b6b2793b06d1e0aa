#pragma once
// The twelve standard management reports: their statements, status conditions and templates,
// and the commands of the "Reports" menu that ask for the period, fill ForReportsTab and show
// the template in the preview.
//
//     ReportRequest rq; rq.from = rq.to = QDate(2015, 3, 3);
//     QString sql = ReportStatement(StandardReport::ByZones, rq);      // pure, tested as text
//     StandardReports reports(station, services);
//     reports.Run(StandardReport::ByOrders);                            // the menu command
//
// Dates are spliced as the station always wrote them: D(x) through SQLDateTime, E(x) and F(x)
// as 'DD.MM.YYYY' in single quotes (double quotes would name an identifier in SQL dialect 3).
//
// Threading: main thread.

#include "reports/reportdialogs.h"
#include "reports/reportvariables.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

struct Station;

enum class StandardReport {
    ByOrders,        // "On realization of printed orders"
    TotalExp,        // "General on forwarders" (kind 3)
    TotalOper,       // "General on operators" (kind 5)
    AllClients,      // "General on clients"
    ExpWorks,        // "On work of forwarders"
    ByExpTimes,      // "On time of forwarder's work"
    ClientsPayment,  // "Sum of clients according clients"
    DayPhoto,        // "Photo of the day"
    ByZones,         // "On delivery zones" (kind 0)
    ByZips,          // "On post offices" (kind 1)
    ByRests,         // "On restaurants" (kind 2)
    ByAdverts,       // "On information sources"
};

struct StandardReportInfo {
    StandardReport report;
    const char* menuItem;       // the action's object name in the "Reports" menu
    const char* caption;
    const char* templateFile;   // under "Reports/"; ExpWorks: the all-forwarders template
    bool hideOrderOptions;
    const char* commandName;    // for dlvreport: the template name without extension
};
const std::vector<StandardReportInfo>& StandardReportTable();
const StandardReportInfo& ReportInfo(StandardReport report);

struct ReportRequest {
    QDate from, to;
    bool onlyMadeOrders = true;
    bool byLogicalDate = false;
    qint64 forwarder = -1;          // ExpWorks: -1 all forwarders
    bool orderByName = false;       // AllClients
    QList<qint64> restaurants;      // DayPhoto at the centre: empty = all
};

QString StatusCondition(StandardReport report, bool onlyMadeOrders);
QString ReportStatement(StandardReport report, const ReportRequest& request);
// "ByOrders.frf", ...; ExpWorks gives "ExpeditorWork.frf" for one forwarder (forwarder >= 0).
QString ReportTemplateFile(StandardReport report, const ReportRequest& request);
// Whether ExpWorks orders its rows by the client-side index (a forwarder above 0).
bool UsesExpeditorIndex(StandardReport report, const ReportRequest& request);

// The windows the report commands use; any may be null in a headless run.
struct ReportServices {
    ReportPeriodDialog* period = nullptr;
    DeparturesFilterDialog* departures = nullptr;
    ItemsSelector* selector = nullptr;
    ProgressWindow* progress = nullptr;
    ReportViewer* viewer = nullptr;
    ReportDesignerLauncher* designer = nullptr;
};

class StandardReports {
public:
    StandardReports(Station& station, ReportServices services);
    ~StandardReports();

    // The menu command of a report: RefreshAllowed cleared, dialog, statement, preview.
    void Run(StandardReport report);
    // Runs a report for a given request without dialogs (dlvreport, tests): opens
    // ForReportsTab and renders the template. Throws StationError/ReportError; a missing
    // template throws with TemplateMissingText.
    RenderedReport Prepare(StandardReport report, const ReportRequest& request);
    // The statement runs and the data set is open; returns false (after the message) when the
    // template is missing. The report is shown through services.viewer.
    bool RunStandardTemplate(const QString& file);
    // "Change draft of report."
    void EditReportTemplateClick();

    // " Reports/ByOrders.frf": the template-missing text, a blank and the relative path.
    static QString TemplateMissingText(const QString& relativePath);
    QString TemplatePath(const QString& file) const;
    // Another folder of templates instead of "Reports/" beside the program (dlvreport).
    void setTemplateFolder(const QString& folder) { m_templateFolder = folder; }

    TRepDM& RepDM();
    ReportVariables& Variables();
    // The forwarders of the departures, for the departures filter dialog in mode 1.
    std::vector<ChoiceItem> DepartureForwarders();
    // The employee names the variables use (Employees of the shared state; without them the
    // personnel table of the database).
    QString EmployeeName(qint64 id);

    ReportServices& services() { return m_services; }

private:
    void openReport(const QString& sql, bool moveFirst);
    RenderedReport render(const QString& file);
    // The layout of a template over ForReportsTab, to be run in steps (the preview).
    std::unique_ptr<ReportLayoutJob> startLayout(const QString& file);
    std::optional<ReportRequest> ask(StandardReport report);

    Station& m_station;
    ReportServices m_services;
    std::unique_ptr<TRepDM> m_repDM;
    std::unique_ptr<ReportVariables> m_vars;
    std::map<qint64, QString> m_personalNames;
    bool m_personalNamesRead = false;
    QString m_templateFolder;
};
