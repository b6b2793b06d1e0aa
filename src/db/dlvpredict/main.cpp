// dlvpredict: the travel-time model of the delivery database from the command line.
//
//   dlvpredict --backtest [--settings FILE] --from YYYY-MM-DD --to YYYY-MM-DD [--json]
//
// Replays the archived deliveries whose departure lies in the period (both days included) in
// time order, predicting each at its departure from what was delivered by then (the archive
// before the period, and the period's deliveries already made), and prints the mean absolute
// error and the 90th percentile of the absolute error in minutes: of the model, of the site-wide
// mean travel time so far, and of the order's own WAY_TIME. Exit codes: 0 done, 1 the database
// could not be read, 2 wrong arguments, 3 no delivery to score in the period.
#include "core/errors.h"
#include "core/scriptedui.h"
#include "core/settings.h"
#include "core/shared.h"
#include "db/tdm.h"
#include "db/travelmodel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cmath>

namespace {

double rounded(double minutes)
{
    return std::round(minutes * 100.0) / 100.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("The travel-time model of the delivery database."));
    p.addHelpOption();
    const QCommandLineOption backtest(QStringLiteral("backtest"), QStringLiteral("replay the archived deliveries of the period"));
    const QCommandLineOption settings(QStringLiteral("settings"), QStringLiteral("settings file (default: VIRudedo.ini beside the program)"), QStringLiteral("FILE"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("first day"), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("last day"), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("print JSON"));
    p.addOptions({ backtest, settings, from, to, json });
    p.process(app);
    if (!p.isSet(backtest)) {
        err << "dlvpredict: say --backtest (see --help)" << Qt::endl;
        return 2;
    }
    const QDate first = QDate::fromString(p.value(from), Qt::ISODate);
    const QDate last = QDate::fromString(p.value(to), Qt::ISODate);
    if (!first.isValid() || !last.isValid() || last < first) {
        err << "dlvpredict: --from and --to take days YYYY-MM-DD, --from not after --to" << Qt::endl;
        return 2;
    }

    Shared shared;
    shared.ProgramFile = QCoreApplication::applicationFilePath();
    shared.ProgramDir = QFileInfo(shared.ProgramFile).absolutePath() + QLatin1Char('/');
    const QString ini = p.isSet(settings) ? p.value(settings) : FindSettingsFile(shared.ProgramDir);
    ScriptedUi ui;
    BacktestResult r;
    try {
        SettingsHooks hooks;
        ReadSettings(shared, ini, hooks);
        TDM dm(shared, ui);
        dm.Create();
        if (!dm.Connected())
            throw StationError(ui.errors().isEmpty() ? QStringLiteral("The database could not be opened") : ui.errors().last());
        const QDateTime start(first, QTime(0, 0));
        const QDateTime end(last.addDays(1), QTime(0, 0));
        r = Backtest(LoadTravelModel(dm.connMain, start), ReadDeliveries(dm.connMain, start, end));
    } catch (const StationError& e) {
        err << "dlvpredict: " << e.message() << Qt::endl;
        return 1;
    } catch (const std::exception& e) {
        err << "dlvpredict: " << e.what() << Qt::endl;
        return 1;
    }
    if (p.isSet(json)) {
        const QJsonObject o { { QStringLiteral("deliveries"), r.deliveries },
            { QStringLiteral("model_mae_min"), rounded(r.model.mae) }, { QStringLiteral("model_p90_min"), rounded(r.model.p90) },
            { QStringLiteral("site_mean_mae_min"), rounded(r.siteMean.mae) },
            { QStringLiteral("site_mean_p90_min"), rounded(r.siteMean.p90) },
            { QStringLiteral("way_time_mae_min"), rounded(r.wayTime.mae) },
            { QStringLiteral("way_time_p90_min"), rounded(r.wayTime.p90) } };
        out << QJsonDocument(o).toJson(QJsonDocument::Indented);
    } else {
        out << "deliveries " << r.deliveries << " from " << first.toString(Qt::ISODate) << " to "
            << last.toString(Qt::ISODate) << Qt::endl;
        out << qSetFieldWidth(0) << "                 MAE min   P90 min" << Qt::endl;
        const auto line = [&out](const char* name, const BacktestError& e) {
            out << QString::fromLatin1(name).leftJustified(16) << QString::number(e.mae, 'f', 2).rightJustified(9)
                << QString::number(e.p90, 'f', 2).rightJustified(10) << Qt::endl;
        };
        line("model", r.model);
        line("site mean", r.siteMean);
        line("way time", r.wayTime);
    }
    if (r.deliveries == 0) {
        err << "dlvpredict: no archived delivery to score in the period" << Qt::endl;
        return 3;
    }
    return 0;
}
