#pragma once
// Additional reports: the site's own reports declared in "ADV_REPORTS/ADV_REPORTS.xml" beside
// the program, each a template in "ADV_REPORTS/" fed by one or more statements whose rows
// become the data sets "frxData_1", "frxData_2", ... Order reports (a group with byorder="1")
// take the focused order's id for their first parameter; period reports ask for a period and
// take its days for the parameters "parambegin" and "paramend".
//
//     TAdvReports list = ReadAdvReports(shared.ProgramDir + "ADV_REPORTS/ADV_REPORTS.xml");
//     AdvReports run(station, services, variables);
//     run.AdvRepClick(list[0], /*edit*/ false, currentOrderId);
//
// Threading: main thread (the data sets run on the main connection).

#include "reports/standardreports.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct Station;
class QObject;

struct TRepParam {
    QString name;
    QString typeName;  // "ftInteger", ...
    int fieldType = 0; // the data-type enumeration value named by typeName (0: unknown)
    QString qtype;
};

struct TAdvReport {
    qint32 id = -1;
    QString name;
    QString fileName;
    bool preview = false;
    QStringList statements;
    std::vector<TRepParam> params; // in file order
    bool byOrder = false;
    qint32 groupId = 0;
    QString groupName;
    bool invoice = false;
    bool formatA4 = false;
    bool SP = false;
    bool sticker = false;
    QObject* viewItem = nullptr; // the menu entries, set when the menu is built
    QObject* editItem = nullptr;

    // The parameter of that name, compared without regard to case; null when none.
    const TRepParam* param(const QString& name) const;
};
using TAdvReports = std::vector<TAdvReport>;

// The data-type enumeration value of a type name ("ftString" 1, "ftInteger" 3, ...; 0 unknown).
int FieldTypeOf(const QString& typeName);

// Reads the file; throws StationError when it is missing, unreadable, malformed, or a "report"
// element lacks its two child containers.
TAdvReports ReadAdvReports(const QString& path);
TAdvReports ParseAdvReports(const QByteArray& xml, const QString& source);

// The submenus of the period reports: each group id once, in file order, named after the group
// of its first report; the reports of each group in file order (indexes into the list).
struct AdvReportGroup {
    qint32 id = 0;
    QString name;
    std::vector<size_t> reports;
};
std::vector<AdvReportGroup> AdvPeriodGroups(const TAdvReports& reports);
// Whether an order report's "View" entry is shown (not for invoice and SP reports).
bool AdvViewVisible(const TAdvReport& report);

// The statement of an order report for an order: with at least one parameter, every ":" + the
// first parameter's name (any case) becomes the id in decimal.
QString AdvOrderStatement(const TAdvReport& report, const QString& statement, qint64 orderId);
// The statement of a period report: ":parambegin" / ":paramend" (when such parameters are
// declared, any case) become the first and last day as 'dd.mm.yyyy'.
QString AdvPeriodStatement(const TAdvReport& report, const QString& statement, QDate from, QDate to);

class AdvReports {
public:
    // variables: the station's report variables (FROM_DATE, ...) for a template kind.
    using Variables = std::function<bool(const QString& kind, const QString& name, QVariant& value)>;
    AdvReports(Station& station, ReportServices services, Variables variables);

    // Runs the report whose view or edit item is the given one; false when none is.
    bool AdvRepClick(const TAdvReports& reports, const QObject* item, qint64 currentOrderId);
    // Runs one report: in the designer when edit, else in the preview. An order report with a
    // non-positive order id does nothing.
    void Run(const TAdvReport& report, bool edit, qint64 currentOrderId);
    // Opens the statements and renders the template (no windows): the pages, and the data sets'
    // statements as they were run.
    RenderedReport Prepare(const TAdvReport& report, qint64 orderId, QDate from, QDate to,
        QStringList* statementsRun = nullptr);

    QString templatePath(const TAdvReport& report) const;

private:
    Station& m_station;
    ReportServices m_services;
    Variables m_variables;
};
