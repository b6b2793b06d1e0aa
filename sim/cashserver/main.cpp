// vx7sim: the cash-server simulator on loopback, for the demo and for trying the station out.
//
//   vx7sim --port N [--demo] [--utf8|--UTF8|--ansi] [--orders N] [--host ADDR]
//          [--fault KIND[:REQUEST]]...
//
// --fault makes the simulator misbehave for every request or for the named one: hang (accepts
// and never answers), slow (trickles the answer over 3 seconds), refuse (connections refused;
// with a request: HTTP 503 for it), error (HTTP 500 with an "ErrorText"), cut (drops the
// connection half-way through the answer). Example: --fault hang:QSetStatus.
// --UTF8 declares the answers "UTF-8" in capitals.
//
// --demo loads the restaurants, people and orders of the demo delivery database; --orders adds
// N generated delivery orders; --ansi answers in windows-1251 instead of UTF-8. Runs until
// SIGINT or SIGTERM.

#include "simserver.h"

#include <QCoreApplication>
#include <QDateTime>

#include <csignal>
#include <optional>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int port = 2233;
    bool demo = false;
    int generated = 0;
    QString host = QStringLiteral("127.0.0.1");
    vx7sim::Encoding encoding = vx7sim::Encoding::Utf8;
    std::vector<vx7sim::Fault> faults;
    bool refuseAll = false;
    const char* usage = "usage: vx7sim --port N [--demo] [--utf8|--UTF8|--ansi] [--orders N] [--host ADDR]"
                        " [--fault hang|slow|refuse|error|cut[:REQUEST]]...\n";
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i].toInt();
        else if (a == QLatin1String("--host") && i + 1 < args.size())
            host = args[++i];
        else if (a == QLatin1String("--orders") && i + 1 < args.size())
            generated = args[++i].toInt();
        else if (a == QLatin1String("--demo"))
            demo = true;
        else if (a == QLatin1String("--utf8"))
            encoding = vx7sim::Encoding::Utf8;
        else if (a == QLatin1String("--UTF8"))
            encoding = vx7sim::Encoding::Utf8Upper;
        else if (a == QLatin1String("--ansi"))
            encoding = vx7sim::Encoding::Ansi;
        else if (a == QLatin1String("--fault") && i + 1 < args.size()) {
            const QString text = args[++i];
            std::optional<vx7sim::Fault> f = vx7sim::Server::ParseFault(text);
            if (!f) {
                std::fprintf(stderr, "vx7sim: unknown fault %s\n%s", text.toUtf8().constData(), usage);
                return 2;
            }
            if (f->kind == vx7sim::Fault::Refuse && f->request.isEmpty())
                refuseAll = true;
            else
                faults.push_back(*f);
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    QDateTime now = QDateTime::currentDateTime();
    vx7sim::State state = demo ? vx7sim::DemoState(now) : vx7sim::State{};
    if (!demo) {
        // Without --demo: the reference data only, no orders.
        state = vx7sim::DemoState(now);
        state.orders.clear();
    }
    if (generated > 0)
        vx7sim::AddGeneratedOrders(state, generated, now);
    vx7sim::Server server(std::move(state), encoding);
    try {
        server.start(port, host);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    for (const vx7sim::Fault& f : faults)
        server.addFault(f);
    if (refuseAll)
        server.refuseConnections(true);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("vx7sim listening on %s\n", server.address().toUtf8().constData());
    std::fflush(stdout);
    while (!g_stop)
        ::usleep(100 * 1000);
    server.stop();
    return 0;
}
