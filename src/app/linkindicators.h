#pragma once
// The status bar's link indicators: one short label per link the station uses (the cash server,
// the CardSystem, the comparison thread that brings new orders), each saying whether the link
// works, since when it is down, or when the stopped thread is restarted; the tooltip holds the
// whole state and the last error. They follow Shared::Links (core/linkhealth.h).
//
//   auto* links = new TLinkIndicators(shared.Links, form.statusBar());
//   links->setInUse(Link::Comparison, form.comparisonThreadStarted());
//   form.statusBar()->addPermanentWidget(links);
//
// WireLinkIndicators also watches the comparison thread (a thread that ended shows as
// restarting until the watchdog replaces it; a heartbeat shows it working) and turns the
// automatic timers' failures into the cash server's indicator instead of error boxes.
//
// Threading: main thread; the links are told from both threads and shown on the main thread.

#include "app/app.h"
#include "core/linkhealth.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class TMainForm;

class TLinkIndicators : public QWidget {
    Q_OBJECT
public:
    explicit TLinkIndicators(LinkHealth& links, QWidget* parent = nullptr);

    void setInUse(Link link, bool inUse);
    QLabel* label(Link link) const { return m_labels[size_t(link)]; }
    // The text and tooltip a link shows in `status` (caption: msg::LinkCashServer, ...).
    static QString textOf(const QString& caption, const LinkStatus& status);
    static QString toolTipOf(const QString& caption, const LinkStatus& status);

private:
    void present(Link link);

    LinkHealth& m_links;
    std::array<QLabel*, LinkCount> m_labels {};
};

// The indicators added to the form's status bar, the comparison thread watched.
void WireLinkIndicators(TMainForm& form, Station& station, Composition& composition);

// A timer's tick whose errors go to the log and the cash server's indicator, never to a box.
// `job` names it (msg::AutoProduceJob, ...).
void RunTimerTick(Station& station, const char* job, const std::function<void()>& tick);

// The text of a command's error box: the cash server's "no connection" gets what failed and what
// to do; any other message stays as it is.
QString CommandErrorText(const QString& message);
