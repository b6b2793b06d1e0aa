// dlvreport: writes a standard report from the command line, with the same statement,
// variables and template as the station's "Reports" menu.
//
//   dlvreport [--settings FILE] REPORT --from YYYY-MM-DD --to YYYY-MM-DD [--logical]
//             [--only-made] [--forwarder ID] [--restaurants ID,..] [--order-by-name] --out FILE
//             [--templates DIR]
//   dlvreport --list
//
// REPORT is the template's name without the extension (ByOrders, TotalExp, ...); the output
// format follows the extension of FILE (.pdf, .html, .txt, .xlsx, .xml). Exit codes: 0 written,
// 1 the report failed (database, template, output), 2 wrong arguments, 3 no rows in the period.
#include "core/clock.h"
#include "core/errors.h"
#include "core/scriptedui.h"
#include "core/settings.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/tdm.h"
#include "reports/engine/reportexport.h"
#include "reports/standardreports.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

namespace {

// Compares the name with each table entry's command name, ignoring case. "ExpeditorWork" is not in
// the table, so it is checked afterwards and maps to the ExpWorks report. Null when nothing
// matches, which main turns into exit code 2.
const StandardReportInfo* findReport(const QString& name)
{
    for (const StandardReportInfo& i : StandardReportTable())
        if (name.compare(QLatin1String(i.commandName), Qt::CaseInsensitive) == 0)
            return &i;
    if (name.compare(QLatin1String("ExpeditorWork"), Qt::CaseInsensitive) == 0)
        return &ReportInfo(StandardReport::ExpWorks);
    return nullptr;
}

} // namespace

// Every argument is checked before settings or the database are touched, so each wrong-argument
// exit (code 2) happens without a connection. Only then are the settings read, the report rendered
// and the file written.
int main(int argc, char** argv)
{
    // With neither a platform nor a display set, the offscreen platform is chosen so the
    // QGuiApplication needed for rendering can start on a headless machine. An explicit
    // QT_QPA_PLATFORM is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Writes a standard report of the delivery database."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("REPORT"), QStringLiteral("the report's template name without extension"));
    const QCommandLineOption settings(QStringLiteral("settings"), QStringLiteral("settings file (default: VIRudedo.ini beside the program)"), QStringLiteral("FILE"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("first day"), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("last day"), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption logical(QStringLiteral("logical"), QStringLiteral("on the logical closing date"));
    const QCommandLineOption onlyMade(QStringLiteral("only-made"), QStringLiteral("only made orders"));
    const QCommandLineOption forwarder(QStringLiteral("forwarder"), QStringLiteral("one forwarder (On work of forwarders)"), QStringLiteral("ID"));
    const QCommandLineOption restaurants(QStringLiteral("restaurants"), QStringLiteral("restaurants (Photo of the day)"), QStringLiteral("ID,.."));
    const QCommandLineOption byName(QStringLiteral("order-by-name"), QStringLiteral("clients ordered by name"));
    const QCommandLineOption output(QStringLiteral("out"), QStringLiteral("output file: .pdf .html .txt .xlsx .xml"), QStringLiteral("FILE"));
    const QCommandLineOption templates(QStringLiteral("templates"), QStringLiteral("folder of the templates (default: Reports beside the program)"), QStringLiteral("DIR"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("names the reports"));
    p.addOptions({ settings, from, to, logical, onlyMade, forwarder, restaurants, byName, output, templates, list });
    // process() answers --help itself and ends the program on unknown options or a missing option
    // value.
    p.process(app);

    // --list is answered before REPORT is checked, so it needs no report name. The ExpeditorWork
    // line is printed by hand because that name is not in the table.
    if (p.isSet(list)) {
        for (const StandardReportInfo& i : StandardReportTable())
            out << i.commandName << "\t" << i.caption << Qt::endl;
        out << "ExpeditorWork\tOn work of forwarders (one forwarder, --forwarder ID)" << Qt::endl;
        return 0;
    }
    const QStringList args = p.positionalArguments();
    // Exactly one positional argument is accepted; none or several give the same message as an
    // unknown name.
    const StandardReportInfo* info = args.size() == 1 ? findReport(args[0]) : nullptr;
    if (!info) {
        err << "dlvreport: name one report (dlvreport --list names them)" << Qt::endl;
        return 2;
    }
    ReportRequest rq;
    // An absent or malformed value gives an invalid date, so a missing --from or --to is caught by
    // the same test as a bad one.
    rq.from = QDate::fromString(p.value(from), Qt::ISODate);
    rq.to = QDate::fromString(p.value(to), Qt::ISODate);
    if (!rq.from.isValid() || !rq.to.isValid()) {
        err << "dlvreport: --from and --to must be dates YYYY-MM-DD" << Qt::endl;
        return 2;
    }
    // Equal days are allowed and give a one-day period.
    if (rq.from > rq.to) {
        err << "dlvreport: the first day " << p.value(from) << " is after the last day " << p.value(to) << Qt::endl;
        return 2;
    }
    if (!p.isSet(output)) {
        err << "dlvreport: --out FILE is needed" << Qt::endl;
        return 2;
    }
    // --logical is silently dropped for reports whose table entry hides the order options.
    rq.byLogicalDate = p.isSet(logical) && !info->hideOrderOptions;
    rq.onlyMadeOrders = p.isSet(onlyMade);
    rq.orderByName = p.isSet(byName);
    // Only the ExpeditorWork name requires a forwarder. For any other report, --forwarder is
    // optional but is still validated below.
    if (args[0].compare(QLatin1String("ExpeditorWork"), Qt::CaseInsensitive) == 0 && !p.isSet(forwarder)) {
        err << "dlvreport: ExpeditorWork needs --forwarder ID" << Qt::endl;
        return 2;
    }
    if (p.isSet(forwarder)) {
        bool ok = false;
        rq.forwarder = p.value(forwarder).toLongLong(&ok);
        // Negative ids are refused; 0 passes.
        if (!ok || rq.forwarder < 0) {
            err << "dlvreport: --forwarder takes a forwarder's id" << Qt::endl;
            return 2;
        }
    }
    // Empty items are skipped and each item is trimmed, so "3, 5," gives ids 3 and 5. Any
    // non-numeric item exits with code 2.
    if (p.isSet(restaurants))
        for (const QString& id : p.value(restaurants).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            rq.restaurants << id.trimmed().toLongLong(&ok);
            if (!ok) {
                err << "dlvreport: --restaurants takes ids separated by commas" << Qt::endl;
                return 2;
            }
        }

    Shared shared;
    shared.ProgramFile = QCoreApplication::applicationFilePath();
    // ProgramDir keeps a trailing slash so file names can be appended to it directly.
    shared.ProgramDir = QFileInfo(shared.ProgramFile).absolutePath() + QLatin1Char('/');
    const QString ini = p.isSet(settings) ? p.value(settings) : FindSettingsFile(shared.ProgramDir);
    // ScriptedUi records the messages the station would show; the StationError handler prints them
    // after the exception's own message.
    ScriptedUi ui;
    SystemClock clock;
    try {
        SettingsHooks hooks;
        // ReadSettings and dm.Create() can throw StationError, which ends in the first handler
        // with exit code 1.
        ReadSettings(shared, ini, hooks);
        TDM dm(shared, ui);
        dm.Create();
        // The station holds the address of dm, which lives only inside this try block.
        Station station { shared, ui, clock, &dm, nullptr };
        StandardReports reports(station, ReportServices {});
        if (p.isSet(templates))
            reports.setTemplateFolder(p.value(templates));
        // The template's file name depends on the request as well as the report. When the file is
        // absent, the station's own message is printed with the resolved path, and the exit code
        // is 1.
        const QString file = ReportTemplateFile(info->report, rq);
        if (!QFileInfo::exists(reports.TemplatePath(file))) {
            err << "dlvreport: the report template is missing:" << StandardReports::TemplateMissingText(QStringLiteral("Reports/") + file)
                << " (" << reports.TemplatePath(file) << ")" << Qt::endl;
            return 1;
        }
        const RenderedReport report = reports.Prepare(info->report, rq);
        // The row count is read from the data module's ForReportsTab after Prepare has run the
        // report's statement.
        const int rows = reports.RepDM().ForReportsTab.rowCount();
        // The file is written even without rows. Code 3 then follows the summary line, so a caller
        // can tell that the written report is empty.
        ExportByExtension(report, p.value(output));
        out << p.value(output) << ": " << info->caption << ", " << rows << " rows, " << report.pages.size() << " pages" << Qt::endl;
        if (rows == 0) {
            err << "dlvreport: no rows in the period " << rq.from.toString(Qt::ISODate) << " to " << rq.to.toString(Qt::ISODate)
                << " (an empty report was written)" << Qt::endl;
            return 3;
        }
        return 0;
    } catch (const StationError& e) {
        err << "dlvreport: " << e.message() << Qt::endl;
        // Messages recorded by the UI are printed too, except one equal to the exception's
        // message, which would otherwise appear twice.
        for (const QString& shown : ui.errors())
            if (shown != e.message()) err << "dlvreport: " << shown << Qt::endl;
        return 1;
    } catch (const std::exception& e) {
        // Any other standard exception also ends with code 1.
        err << "dlvreport: " << e.what() << Qt::endl;
        return 1;
    }
}
