/*
 * Builds and runs the station, unless argv[1] asks for a console administrator command. It creates
 * the application, the shared state, the seams, the main window and the data module, wires the
 * commands, then runs the message loop. The seams come before the window, which takes them. The
 * commands come after the data module, so they see station.dm as its creation left it. Composition
 * keeps the shared state and the data module alive for as long as RunStation runs.
 */
#include "app/app.h"

#include "app/appseams.h"

#include "app/mainform.h"
#include "app/stationapplication.h"
#include "app/wire_cashserver.h"
#include "app/activework.h"
#include "app/linkindicators.h"
#include "app/neworders.h"
#include "app/wire_dbconnection.h"
#include "app/wire_corrections.h"
#include "app/wire_dispatcher.h"
#include "app/wire_foresight.h"
#include "app/wire_forwarders.h"
#include "app/wire_journal.h"
#include "app/wire_windows.h"
#include "app/wire_orderlist.h"
#include "app/wire_output.h"
#include "app/wire_sync.h"
#include "app/wire_reports.h"
#include "app/wire_workflow.h"
#include "core/qtui.h"
#include "core/settings.h"
#include "core/shared.h"
#include "db/tdm.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <QDir>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

void CreateDataModule(Station& station, Composition& composition)
{
    // The factory's unique_ptr becomes a shared_ptr so it fits Composition::owned. station.dm is
    // only a raw pointer, and the object lives as long as the composition holds it.
    std::shared_ptr<TDM> dm(MakeDataModule(station).release());
    station.dm = dm.get();
    composition.owned.push_back(dm);
}

std::unique_ptr<StationSeams> CreateStationSeams(Station& station, Composition& composition)
{
    auto seams = std::make_unique<AppSeams>();
    // Each subsystem installs its seams here: one call per wiring file (src/app/wire_*.cpp).
    InstallOrderListSeams(*seams, station, composition);
    InstallCashServerSeams(*seams, station, composition);
    InstallWorkflowSeams(*seams, station, composition);
    InstallForwarderSeams(*seams, station, composition);
    InstallSyncSeams(*seams, station, composition);
    InstallCorrectionSeams(*seams, station, composition);
    InstallJournalSeams(*seams, station, composition);
    return seams;
}

void WireCommands(TMainForm& form, Station& station, Composition& composition)
{
    // Each subsystem connects its commands here: one call per wiring file (src/app/wire_*.cpp),
    // see TMainForm's header comment.
    WireOrderListCommands(form, station, composition);
    WireCashServerCommands(form, station, composition);
    WireWorkflowCommands(form, station, composition);
    WireForwarderCommands(form, station, composition);
    WireWindowCommands(form, station, composition);
    WireReportCommands(form, station, composition);
    WireOutputCommands(form, station, composition);
    WireDispatcherCommands(form, station, composition);
    WireDBConnection(form, station, composition);
    WireLinkIndicators(form, station, composition);
    WireNewOrders(form, station, composition);
    WireActiveWork(form, station, composition);
    WireCorrectionCommands(form, station, composition);
    WireForesight(form, station, composition);
    WireJournal(form, station, composition);
}

int CheckSettingsCommand(const QString& file, QTextStream& out, QTextStream& err)
{
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable()) {
        err << "Cannot read the settings file " << file << Qt::endl;
        return 1;
    }
    // Exit code 0 means only that the file could be read; errors found in it appear in the JSON,
    // not in the exit code.
    out << QJsonDocument(CheckSettingsFile(info.absoluteFilePath())).toJson(QJsonDocument::Indented);
    out.flush();
    return 0;
}

int CheckSettingsSummary(const QString& file, QTextStream& out, QTextStream& err)
{
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable()) {
        err << "Cannot read the settings file " << file << Qt::endl;
        return 1;
    }
    const QJsonArray errors = CheckSettingsFile(info.absoluteFilePath()).value(QStringLiteral("errors")).toArray();
    if (errors.isEmpty()) {
        out << "settings: no errors" << Qt::endl;
        return 0;
    }
    out << "settings: " << errors.size() << (errors.size() == 1 ? " error" : " errors") << Qt::endl;
    for (const QJsonValue& e : errors)
        out << "  - " << e.toString() << Qt::endl;
    return 1;
}

namespace {

int runAdminCommand(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    // Only argv[1] chooses the command, and RunStation sends here only --check-settings or
    // --scramble, so the else path is --scramble. A missing FILE gives exit code 2, and --summary
    // counts only as the fourth argument.
    if (args.value(1) == QLatin1String("--check-settings")) {
        if (args.size() < 3) {
            err << "usage: Qorvel --check-settings FILE" << Qt::endl;
            return 2;
        }
        if (args.value(3) == QLatin1String("--summary"))
            return CheckSettingsSummary(args.at(2), out, err);
        return CheckSettingsCommand(args.at(2), out, err);
    }
    // --scramble: the stored form of a database user name or password for dbuname / dbpass.
    QTextStream in(stdin);
    // Only the first line of stdin is read and scrambled, and the exit code is then 0.
    out << ScrambleDBText(in.readLine()) << Qt::endl;
    return 0;
}

} // namespace

void EnsurePrivateRuntimeDir()
{
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        return;
    // The folder Qt would pick, made private beforehand: Qt then uses it without a warning.
    const QByteArray dir = QDir::tempPath().toLocal8Bit() + "/runtime-" + QByteArray::number(uint(::getuid()));
    ::mkdir(dir.constData(), 0700);
    struct stat st { };
    // lstat does not follow a symbolic link, so a link, a file or another user's folder fails
    // these checks and the variable stays unset.
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return; // not ours: Qt says what it thinks of it
    if ((st.st_mode & 0777) != 0700)
        ::chmod(dir.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", dir);
}

int RunStation(int argc, char** argv)
{
    // Runs before the application object is built, so the variable is already set when Qt starts.
    EnsurePrivateRuntimeDir();
    if (argc >= 2
        && (std::strcmp(argv[1], "--check-settings") == 0 || std::strcmp(argv[1], "--scramble") == 0))
        return runAdminCommand(argc, argv);

    // 1. the application object (Qt is thread-aware from the start)
    StationApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Qorvel"));
    // Held in shared ownership: the comparison thread keeps it alive when it outlives the window.
    const auto sharedOwner = std::make_shared<Shared>();
    Shared& shared = *sharedOwner;
    shared.ProgramFile = QCoreApplication::applicationFilePath();
    shared.ProgramDir = QFileInfo(shared.ProgramFile).absolutePath() + QLatin1Char('/');
    QtUi ui;
    Station station { shared, ui, shared.clock() };
    Composition composition;
    composition.sharedOwner = sharedOwner;
    // The seams are made before the window, whose constructor takes them. They outlive the window,
    // since the window is reset first at the end.
    std::unique_ptr<StationSeams> seams = CreateStationSeams(station, composition);

    // 2. the main window, then the data module
    TMainForm::Options options;
    options.arguments = app.arguments();
    auto form = std::make_unique<TMainForm>(station, *seams, options);
    ui.setParent(form.get());
    app.setUi(&ui);
    // When FormCreate fails the station exits with 0, with no message loop and no data module.
    if (!form->FormCreate())
        return 0;
    // A failure to open the database is shown and start-up goes on without a connection.
    DeliverGuarded(
        [&] {
            CreateDataModule(station, composition);
            return true;
        },
        &ui);
    // Wired only after the data module was attempted, so every subsystem sees station.dm as
    // CreateDataModule left it. Commands that no wiring connected are disabled next.
    WireCommands(*form, station, composition);
    form->DisableUnconnectedCommands();
    CloseOnTerminationSignals(form.get());

    // 3. the message loop
    form->show();
    const int rc = app.exec();
    // The window is destroyed while app, seams and composition still exist, so the data module and
    // shared state it may use are still held.
    form.reset();
    return rc;
}
