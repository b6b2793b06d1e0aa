/*
 * Reports requests to the cash server as text lines to one process-wide sink and keeps a bounded
 * history of the finished ones. TellCashRequest tells a "sent" line, runs the request, and then
 * records and tells one finishing line. That line says failed when the request throws, in which
 * case the error is rethrown; not sent when it answers false; and answered otherwise. The sink and
 * the history are function-local statics. Only the history is guarded by a mutex. The file also
 * builds the subject line of an order dialog.
 */
#include "workflow/cashfeedback.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/messages.h"

#include <exception>
#include <mutex>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString timeText(const QDateTime& t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

CommandFeedbackSink& sink()
{
    static CommandFeedbackSink place;
    return place;
}

struct History {
    std::mutex mutex;
    QList<CommandFeedbackLine> lines;
    QString lastFailed;
};

History& history()
{
    static History h;
    return h;
}

void tell(const QString& line)
{
    // With no sink set the line is dropped, but finish has already kept it in the history.
    if (sink())
        sink()(line);
}

// A finished request: kept for the history, then told.
void finish(const QString& what, const QString& line, bool failed)
{
    {
        History& h = history();
        std::lock_guard<std::mutex> lock(h.mutex);
        h.lines.append({ line, failed });
        // Keeps the newest 50: a 51st line drops the oldest.
        while (h.lines.size() > CommandFeedbackHistoryLimit)
            h.lines.removeFirst();
        // Any finish that is not a failure clears the last failure, a "nothing sent" finish
        // included.
        h.lastFailed = failed ? what : QString();
    }
    // Told after the lock is released, so a sink may read the history without deadlocking.
    tell(line);
}

} // namespace

void SetCommandFeedback(CommandFeedbackSink place)
{
    sink() = std::move(place);
}

const CommandFeedbackSink& CommandFeedback()
{
    return sink();
}

QString OrderRequestName(const char* pattern, const QString& orderNumber)
{
    return text(pattern).arg(orderNumber);
}

bool TellCashRequest(Station& station, const QString& what, const std::function<bool()>& request)
{
    // Taken once, and repeated in the finishing line.
    const QString sentAt = timeText(station.clock.now());
    tell(text(msg::CashRequestSent).arg(what, sentAt));
    bool sent = false;
    try {
        sent = request();
    } catch (const StationError& e) {
        finish(what, text(msg::CashRequestFailed).arg(what, sentAt, timeText(station.clock.now()), e.message()), true);
        throw;
    } catch (const std::exception& e) {
        finish(what,
            text(msg::CashRequestFailed).arg(what, sentAt, timeText(station.clock.now()), QString::fromLocal8Bit(e.what())),
            true);
        throw;
    }
    if (!sent) {
        finish(what, text(msg::CashRequestNotSent).arg(what), false);
        return false;
    }
    finish(what, text(msg::CashRequestAnswered).arg(what, sentAt, timeText(station.clock.now())), false);
    return true;
}

QList<CommandFeedbackLine> CommandFeedbackHistory()
{
    History& h = history();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.lines;
}

QString LastFailedCashRequest()
{
    History& h = history();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.lastFailed;
}

QString OrderSubjectLine(const QVariantMap& order, const QString& forwarder)
{
    QString name = forwarder;
    // The explicit forwarder wins, then EEXPEDITOR_NAME, then EXPEDITOR_NAME.
    if (name.isEmpty())
        name = order.value(QStringLiteral("EEXPEDITOR_NAME")).toString().trimmed();
    if (name.isEmpty())
        name = order.value(QStringLiteral("EXPEDITOR_NAME")).toString().trimmed();
    const QString client = order.value(QStringLiteral("FIO")).toString().simplified();
    QStringList parts { text(msg::DialogOrder).arg(order.value(QStringLiteral("ORDER_NUM")).toString()) };
    // The client part is left out when FIO is blank after simplifying.
    if (!client.isEmpty())
        parts << text(msg::DialogClient).arg(client);
    parts << (name.isEmpty() ? text(msg::DialogNoForwarder) : text(msg::DialogForwarder).arg(name));
    return parts.join(QStringLiteral(" \u00b7 "));
}
