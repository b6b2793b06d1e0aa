// dlvsync: the comparison cycle run headless with a site's settings, for the administrator.
//
//   dlvsync [--settings FILE] [--once | --cycles N] [--json]
//
// Reads the settings (default: VIRudedo.ini beside the program), opens the thread's own kind of
// connection (no wait on locks), runs the cycle once (or N times, a cycle pause apart) and
// prints one line per order-list entry: the order id, what was done and the restaurant check.
// Exit 0 when every cycle read the order list, 1 when it could not be read (the error is
// printed), 2 for wrong arguments or settings. After each cycle the order journal is settled
// (what stations left pending; "journal: ..." lines say what was done).

#include "cashserver/vx7client.h"
#include "core/settings.h"
#include "core/shared.h"
#include "sync/comparecycle.h"
#include "sync/compdm.h"
#include "sync/stationholders.h"
#include "sync/thcompare.h"
#include "workflow/reconciler.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QThread>

namespace {

QString actionText(const CompareEntryReport& r)
{
    switch (r.action) {
    case CompareEntryReport::Action::Unchanged:
        return QStringLiteral("unchanged");
    case CompareEntryReport::Action::Stored: {
        QString t = r.appended ? QStringLiteral("fetched and stored (new)") : QStringLiteral("fetched and stored");
        if (r.deletedSent)
            t += QStringLiteral("; deleted and 21 sent");
        return t + QStringLiteral("; columns ") + r.columns.join(QLatin1Char(','));
    }
    case CompareEntryReport::Action::Skipped:
        return QStringLiteral("skipped (") + r.error + QLatin1Char(')');
    case CompareEntryReport::Action::Failed:
        return QStringLiteral("failed: ") + r.error;
    }
    return {};
}

QJsonObject toJson(const CompareEntryReport& r)
{
    static const char* const names[] = { "unchanged", "stored", "skipped", "failed" };
    QJsonObject o { { QStringLiteral("order"), r.orderId },
        { QStringLiteral("action"), QString::fromLatin1(names[int(r.action)]) },
        { QStringLiteral("restaurant"), r.restaurant } };
    if (r.appended)
        o.insert(QStringLiteral("new"), true);
    if (!r.columns.isEmpty())
        o.insert(QStringLiteral("columns"), QJsonArray::fromStringList(r.columns));
    if (r.deletedSent)
        o.insert(QStringLiteral("deletedSent21"), true);
    if (!r.error.isEmpty())
        o.insert(QStringLiteral("error"), r.error);
    return o;
}

} // namespace

// What stations left pending in the order journal, settled after each cycle (a site without a
// main station settles here). A payment waits for a station with a logged-in operator.
static void settleJournal(Shared& shared, VX7Client& cash, TCompDM& dm, QTextStream* out, QTextStream& err)
{
    try {
        dm.EnsureConnected();
        Reconciler reconciler(dm.SQLConn, cash, shared);
        const ReconcileReport report = reconciler.Run();
        if (out)
            for (const QString& line : report.lines)
                *out << "journal: " << line << Qt::endl;
    } catch (const StationError& e) {
        err << "The order journal could not be settled: " << e.message() << Qt::endl;
        dm.NoteFailure(e);
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString settings;
    int cycles = 1;
    bool json = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == QLatin1String("--settings") && i + 1 < args.size())
            settings = args[++i];
        else if (a == QLatin1String("--once"))
            cycles = 1;
        else if (a == QLatin1String("--cycles") && i + 1 < args.size())
            cycles = args[++i].toInt(&ok);
        else if (a == QLatin1String("--json"))
            json = true;
        else
            ok = false;
        if (!ok || cycles < 1) {
            err << "usage: dlvsync [--settings FILE] [--once | --cycles N] [--json]" << Qt::endl;
            return 2;
        }
    }
    auto shared = std::make_shared<Shared>();
    shared->ProgramFile = QCoreApplication::applicationFilePath();
    shared->ProgramDir = QFileInfo(shared->ProgramFile).absolutePath() + QLatin1Char('/');
    if (settings.isEmpty())
        settings = FindSettingsFile(shared->ProgramDir);
    if (!QFileInfo(settings).isFile()) {
        err << "Cannot read the settings file " << settings << Qt::endl;
        return 2;
    }
    SettingsHooks noHooks;
    try {
        ReadSettings(*shared, QFileInfo(settings).absoluteFilePath(), noHooks);
    } catch (const StationError& e) {
        err << "Settings: " << e.message() << Qt::endl;
        return 2;
    }
    VX7Client cash(*shared);
    HolderSourceFactory factory = StationHolderSourceFactory();
    std::unique_ptr<HolderSource> holders = factory ? factory(*shared) : nullptr;
    TCompDM dm(*shared);
    if (!dm.openError().isEmpty())
        err << "Database: " << dm.openError() << Qt::endl;
    ComparisonWork work(*shared, cash, dm, holders.get());
    QJsonArray all;
    work.setReport([&](const CompareEntryReport& r) {
        if (json) {
            all.append(toJson(r));
        } else {
            out << r.orderId << "  " << actionText(r) << "  restaurant: " << r.restaurant << Qt::endl;
        }
    });
    int rc = 0;
    for (int c = 0; c < cycles; ++c) {
        if (c > 0)
            QThread::msleep(CompareTiming::CyclePauseMs);
        try {
            const int seen = work.CompareCycle();
            if (!json)
                out << "cycle " << (c + 1) << ": " << seen << " entries" << Qt::endl;
            settleJournal(*shared, cash, dm, json ? nullptr : &out, err);
        } catch (const StationError& e) {
            err << "The comparison cycle ended: " << e.message() << Qt::endl;
            rc = 1;
            break;
        }
    }
    if (json)
        out << QJsonDocument(all).toJson(QJsonDocument::Compact) << Qt::endl;
    dm.Release();
    return rc;
}
