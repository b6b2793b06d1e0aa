/*
 * Shows one status-bar label per link, driven by LinkHealth. Each changed signal re-presents that
 * link's label, giving it a short text, a multi-line tooltip and a colour chosen by the link's
 * state. A label stays hidden until setInUse marks it in use, and changes on unused links are
 * ignored. The file also turns timer failures into the cash-server link's last error and rewrites
 * the no-connection message for command error boxes.
 */
#include "app/linkindicators.h"

#include "app/mainform.h"
#include "app/stationapplication.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "workflow/cashfeedback.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>

#include <exception>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Link::Comparison and any value outside the enum fall through to the comparison caption;
// objectNameOf works the same way.
const char* captionOf(Link link)
{
    switch (link) {
    case Link::CashServer:
        return msg::LinkCashServer;
    case Link::CardSystem:
        return msg::LinkCardSystem;
    case Link::Comparison:
        break;
    }
    return msg::LinkComparison;
}

QString hm(const QDateTime& t)
{
    return t.toString(QStringLiteral("HH:mm"));
}

QString hms(const QDateTime& t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

const char* objectNameOf(Link link)
{
    switch (link) {
    case Link::CashServer:
        return "CashServerLink";
    case Link::CardSystem:
        return "CardSystemLink";
    case Link::Comparison:
        break;
    }
    return "ComparisonLink";
}

} // namespace

TLinkIndicators::TLinkIndicators(LinkHealth& links, QWidget* parent)
    : QWidget(parent)
    , m_links(links)
{
    setObjectName(QStringLiteral("LinkIndicators"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Labels are indexed by the link's numeric value, so m_labels holds one label for each value
    // from 0 to LinkCount - 1.
    for (int i = 0; i < LinkCount; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(objectNameOf(Link(i))));
        // On a narrow window an indicator gives way (its tooltip holds the whole state); the
        // window is never made wider for it.
        l->setMinimumWidth(24);
        l->hide();
        row->addWidget(l);
        m_labels[size_t(i)] = l;
    }
    connect(&m_links, &LinkHealth::changed, this, [this](int link) { present(Link(link)); });
}

void TLinkIndicators::setInUse(Link link, bool inUse)
{
    QLabel* l = label(link);
    // The flag is a dynamic property on the label itself, which present reads before drawing
    // anything.
    l->setProperty("inUse", inUse);
    if (inUse)
        present(link);
    else
        l->hide();
}

QString TLinkIndicators::textOf(const QString& caption, const LinkStatus& s)
{
    switch (s.state) {
    case LinkState::Unknown:
        return text(msg::LinkUnknownText).arg(caption);
    case LinkState::Up:
        return caption;
    case LinkState::Down:
        return text(msg::LinkDownText).arg(caption, hm(s.since));
    case LinkState::Restarting:
        break;
    }
    // Restarting leaves the switch and shows the restart time with seconds, while Down shows only
    // the hours and minutes of since.
    return text(msg::LinkRestartingText).arg(caption, hms(s.until));
}

QString TLinkIndicators::toolTipOf(const QString& caption, const LinkStatus& s)
{
    QStringList lines;
    switch (s.state) {
    case LinkState::Unknown:
        lines << text(msg::LinkUnknownTip).arg(caption);
        break;
    case LinkState::Up:
        lines << text(msg::LinkUpTip).arg(caption, hms(s.since));
        break;
    case LinkState::Down:
        lines << text(msg::LinkDownTip).arg(caption, hms(s.since));
        break;
    case LinkState::Restarting:
        lines << text(msg::LinkRestartingTip).arg(caption, hms(s.since), hms(s.until));
        break;
    }
    if (!s.lastError.isEmpty())
        lines << text(msg::LinkLastError).arg(hms(s.lastErrorAt), s.lastError);
    return lines.join(QLatin1Char('\n'));
}

void TLinkIndicators::present(Link link)
{
    QLabel* l = label(link);
    if (!l->property("inUse").toBool())
        return;
    const LinkStatus s = m_links.status(link);
    const QString caption = text(captionOf(link));
    l->setText(textOf(caption, s));
    QString tip = toolTipOf(caption, s);
    // Only a down cash server adds the extra hint line to the tooltip.
    if (link == Link::CashServer && s.state == LinkState::Down)
        tip += QLatin1Char('\n') + text(msg::LinkCashDownHint);
    l->setToolTip(tip);
    // Working: quiet green text; down: the database warning's red; restarting or unknown: amber.
    const char* style = "QLabel { color: #1b5e20; padding: 0 4px; }";
    if (s.state == LinkState::Down)
        style = "QLabel { color: white; background: #b00020; padding: 0 4px; }";
    else if (s.state == LinkState::Restarting)
        style = "QLabel { color: black; background: #ffb300; padding: 0 4px; }";
    else if (s.state == LinkState::Unknown)
        style = "QLabel { color: #5f5f5f; padding: 0 4px; }";
    l->setStyleSheet(QString::fromLatin1(style));
    l->show();
}

// ---- wiring ------------------------------------------------------------------------------------

void WireLinkIndicators(TMainForm& form, Station& station, Composition&)
{
    Shared& s = station.shared;
    auto* indicators = new TLinkIndicators(s.Links, form.statusBar());
    indicators->setInUse(Link::CashServer, true);
    const bool thread = form.comparisonThreadStarted();
    indicators->setInUse(Link::Comparison, thread);
    // The CardSystem indicator needs both the comparison thread and a non-blank stCSServer; the
    // cash server's is always in use.
    indicators->setInUse(Link::CardSystem, thread && !s.stCSServer.trimmed().isEmpty());
    form.statusBar()->addPermanentWidget(indicators);
}

void RunTimerTick(Station& station, const char* job, const std::function<void()>& tick)
{
    // An empty message means the tick succeeded, so nothing is logged or noted.
    const QString message = ErrorOf(tick);
    if (message.isEmpty())
        return;
    const QString line = text(msg::TimerJobFailed).arg(text(job), message);
    // The log gets at most the first 255 characters, while the link records the whole line with
    // the station clock's time.
    station.shared.WriteLog(line.left(255));
    station.shared.Links.note(Link::CashServer, line, station.clock.now());
}

QString CommandErrorText(const QString& message)
{
    // Only an exact match of the no-connection message is rewritten. When a failed request is
    // known it is put in front, giving "request: message" inside the CommandCashDown text.
    if (message != text(msg::VX7CanNotConnect))
        return message;
    const QString what = LastFailedCashRequest();
    return text(msg::CommandCashDown).arg(what.isEmpty() ? message : what + QStringLiteral(": ") + message);
}
