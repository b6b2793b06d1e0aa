// cssim: the CardSystem simulator on loopback.
//
//   cssim --port N [--demo] [--data FILE] [--settings FILE] [--global TEXT]
//         [--fault NAME] [--delay MS] [--encoding NAME]
//
// The signature values (stCSSignKey, inCSSignTrail, stCSSignOrder, stCSSignAlphabet) and the
// global value (stCSGlobal) are read from section "Servers" of the settings file, the
// station's "VIRudedo.ini". Faults: none, error, short-length, huge-length, slow, cut,
// silent, close.

#include "cssimserver.h"

#include "core/settings.h"
#include "core/shared.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <csignal>

namespace {
// Set only by onSignal; sig_atomic_t and volatile make that write valid from a signal handler.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    quint16 port = 2255;
    bool demo = false;
    QString data, settings, global, encoding = QStringLiteral("UTF-8"), faultName;
    int delay = 3000;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Consumes the following argument as the option's value; if there is none, the program
        // exits with code 2.
        auto next = [&]() -> QString {
            if (i + 1 >= args.size()) {
                err << "cssim: " << a << " needs a value\n";
                std::exit(2);
            }
            return args[++i];
        };
        if (a == QLatin1String("--port"))
            port = quint16(next().toUInt());
        else if (a == QLatin1String("--demo"))
            demo = true;
        else if (a == QLatin1String("--data"))
            data = next();
        else if (a == QLatin1String("--settings"))
            settings = next();
        else if (a == QLatin1String("--global"))
            global = next();
        else if (a == QLatin1String("--fault"))
            faultName = next();
        else if (a == QLatin1String("--delay"))
            delay = next().toInt();
        else if (a == QLatin1String("--encoding"))
            encoding = next();
        else {
            err << "usage: cssim --port N [--demo] [--data FILE] [--settings FILE] [--global TEXT] "
                   "[--fault none|error|short-length|huge-length|slow|cut|silent|close] [--delay MS] "
                   "[--encoding NAME]\n";
            return 2;
        }
    }

    CSSimServer::Config config;
    config.encoding = encoding;
    if (!settings.isEmpty()) {
        Shared shared;
        SettingsHooks none;
        try {
            // Errors in the rest of the settings file are ignored on purpose.
            ReadSettings(shared, settings, none);
        } catch (...) {
            // Only the "Servers" keys matter here; they are read before anything can fail.
        }
        QString error;
        config.scheme = ReadCSSignScheme(shared, &error);
        // Without a scheme the server still runs, but it refuses every signed request with
        // SAC-0103.
        if (!config.scheme)
            err << "cssim: no usable signature settings in " << settings << "; signed requests are refused\n";
        // A --global on the command line takes precedence over stCSGlobal from the settings.
        if (global.isEmpty())
            global = shared.stCSGlobal;
    }
    config.global = global;

    CSSimServer server(config);
    QByteArray holders;
    // --data takes precedence over --demo. With neither, an empty CardSystem loads, so every
    // GetHolderInfo is refused with SAC-0404.
    if (!data.isEmpty()) {
        QFile f(data);
        if (!f.open(QIODevice::ReadOnly)) {
            err << "cssim: cannot read " << data << "\n";
            return 1;
        }
        holders = f.readAll();
    } else if (demo) {
        holders = CSSimServer::demoHolders();
    } else {
        holders = "<CardSystem/>";
    }
    QString error;
    if (!server.loadHolders(holders, &error)) {
        err << "cssim: holder data: " << error << "\n";
        return 1;
    }
    if (!faultName.isEmpty()) {
        const auto fault = CSSimServer::faultByName(faultName);
        if (!fault) {
            err << "cssim: unknown fault " << faultName << "\n";
            return 2;
        }
        // No count is passed, so the fault applies to every request until the process ends.
        server.setFault(*fault);
    }
    server.setDelay(delay);
    if (!server.start(port)) {
        err << "cssim: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    // Prints the port actually bound, which differs from --port 0.
    QTextStream(stdout) << "cssim listening on 127.0.0.1:" << server.port() << Qt::endl;
    // Handlers are installed only after a successful start; an earlier SIGINT ends the process by
    // default.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // pause returns after each handled signal, and the loop then rechecks the flag.
    while (!g_stop)
        ::pause();
    // Closes all connections and joins their threads before exit.
    server.stop();
    return 0;
}
