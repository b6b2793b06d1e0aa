#pragma once
// What a command asked of the cash server, told while it waits and once the answer came (or
// the request failed), to the place the main window's wiring names (its status bar):
//
//   TellCashRequest(station, OrderRequestName(msg::ProductionRequest, order), [&] {
//       return station.cash->QServPrint(visit, ident);
//   });
//
// Before the request: "<what>: sent to the cash server at hh:mm:ss, waiting for the answer";
// after it: "<what>: sent at hh:mm:ss, the cash server answered at hh:mm:ss", or, when the
// request raised an error, "<what>: sent at ..., FAILED at ...: <message>" and the error goes on
// to the caller; when the request answers false (nothing went out), "<what>: nothing was sent to
// the cash server". Times from station.clock. Answers what the request answered.
//
// The subject line of a workflow dialog ("Order 1381 · client: ... · forwarder: ...") is made
// here too, from the order row of the list.
//
// Threading: main thread (the place is set and used there).

#include "core/station.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

// Where the lines go: set by the main window's wiring, cleared when the wiring goes; while empty
// the lines are told nowhere. CommandFeedback() answers the current place.
using CommandFeedbackSink = std::function<void(const QString&)>;
void SetCommandFeedback(CommandFeedbackSink sink);
const CommandFeedbackSink& CommandFeedback();

// The finished lines (answered, failed, nothing sent) since the process started, oldest first,
// at most the last 50; whether the last one was a failure; the request named by the last failure
// (empty once a later request was answered).
struct CommandFeedbackLine {
    QString line;
    bool failed = false;
};
QList<CommandFeedbackLine> CommandFeedbackHistory();
inline constexpr int CommandFeedbackHistoryLimit = 50;
QString LastFailedCashRequest();

// The request name for an order: `pattern` (a msg:: text with %1) filled with the order number.
QString OrderRequestName(const char* pattern, const QString& orderNumber);

bool TellCashRequest(Station& station, const QString& what, const std::function<bool()>& request);

// "Order <ORDER_NUM> · client: <FIO> · forwarder: <name>"; `forwarder` empty: the order row's
// forwarder (EEXPEDITOR_NAME, else EXPEDITOR_NAME), "no forwarder yet" when it has none.
QString OrderSubjectLine(const QVariantMap& order, const QString& forwarder = {});
