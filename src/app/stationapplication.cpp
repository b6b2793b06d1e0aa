/*
 * Turns exceptions that escape event delivery or commands into error boxes, and turns termination
 * signals into an orderly close of the window. ErrorOf reduces a throwing call to its message,
 * which is empty when nothing was thrown. RunCommand shows that message as a command error, and
 * DeliverGuarded shows it and returns false. StationApplication::notify wraps every event dispatch
 * in DeliverGuarded, using the Ui given to setUi. CloseOnTerminationSignals connects a signal
 * handler to the main loop through a socket pair.
 */
#include "app/stationapplication.h"

#include "app/linkindicators.h"

#include "core/errors.h"
#include "core/messages.h"
#include "core/ui.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The signal handler writes to end 0 and the main-thread notifier reads end 1; both stay -1 until
// the pair is created.
int g_signalPipe[2] = { -1, -1 };

extern "C" void onTerminationSignal(int)
{
    const char c = 1;
    // Only an async-signal-safe write is allowed here; the byte's value is irrelevant, its arrival
    // wakes the notifier.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &c, 1);
}
} // namespace

void CloseOnTerminationSignals(QWidget* mainWindow)
{
    // When socketpair fails, no handler is installed and the signals keep their default action.
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, mainWindow);
    QPointer<QWidget> window(mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [window] {
        char c;
        // Reading the byte drains the socket, so the notifier does not fire again for the same
        // signal.
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &c, 1);
        if (window)
            window->close();
        QCoreApplication::quit();
    });
    struct sigaction sa { };
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(sig, &sa, nullptr);
}

QString ErrorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const StationError& e) {
        // An empty StationError message is replaced, because an empty result from ErrorOf means no
        // error.
        return e.message().isEmpty() ? QString::fromUtf8(msg::VX7UnknownError) : e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
    return {};
}

void RunCommand(const std::function<void()>& command, Ui& ui)
{
    const QString message = ErrorOf(command);
    if (!message.isEmpty())
        ui.error(CommandErrorText(message));
}

bool DeliverGuarded(const std::function<bool()>& deliver, Ui* ui)
{
    QString message;
    try {
        return deliver();
    } catch (const StationError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    }
    // With no Ui set, the error is swallowed silently.
    if (ui)
        ui->error(message);
    return false;
}

bool StationApplication::notify(QObject* receiver, QEvent* event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); }, m_ui);
}
