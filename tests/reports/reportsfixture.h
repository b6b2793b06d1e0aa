/*
 * Test fixture for the standard report commands on a fresh demo database. One
 * ScriptedReportDialogs object stands in for every dialog, the progress window and the viewer: it
 * hands out queued answers and records what it was asked and shown. ReportsTest builds on
 * DemoDmTest, points ProgramDir at the build folder, wraps the data module in a Station and gives
 * StandardReports the scripted services. Tests queue answers in periods, departures and selection
 * before they call a report, then check asked, progress and shown.
 */
#pragma once
// The report commands on the demo database: scripted dialogs and a viewer that keeps what it
// was shown, the program folder with the shipped templates.

#include "core/station.h"
#include "reports/standardreports.h"
#include "support/demodm.h"

#include <QDate>

#include <deque>

namespace dsp::test {

class ScriptedReportDialogs final : public ReportPeriodDialog, public DeparturesFilterDialog, public ItemsSelector,
                                    public ProgressWindow, public ReportViewer {
public:
    // Records each request, then hands out the next queued answer. An empty queue and a queued
    // nullopt both answer as a cancelled dialog.
    std::optional<ReportPeriodAnswer> AskReportPeriod(QDate from, QDate to, int scale, bool hide) override
    {
        asked.push_back({ from, to, scale, hide });
        if (periods.empty()) return std::nullopt;
        auto a = periods.front();
        periods.pop_front();
        return a;
    }
    std::optional<DeparturesAnswer> AskDepartures(int mode, const std::vector<ChoiceItem>& list, QDate) override
    {
        forwardersOffered = list;
        if (departures.empty()) return std::nullopt;
        auto a = departures.front();
        departures.pop_front();
        return a;
    }
    // Unlike the period and departure queues, the one selection is returned on every call, so
    // every selection a report asks for gets the same ids.
    std::optional<QList<qint64>> SelectItems(const QString& title, const std::vector<ChoiceItem>& items, bool) override
    {
        selectTitle = title;
        itemsOffered = items;
        return selection;
    }
    void ShowProgress(const QString& text) override { progress << QStringLiteral("show ") + text; }
    void HideProgress() override { progress << QStringLiteral("hide"); }
    void ShowReport(const RenderedReport& r) override { shown.push_back(r); }

    struct Asked { QDate from, to; int scale; bool hide; };
    std::vector<Asked> asked;
    std::deque<std::optional<ReportPeriodAnswer>> periods;
    std::deque<std::optional<DeparturesAnswer>> departures;
    std::optional<QList<qint64>> selection;
    std::vector<ChoiceItem> forwardersOffered, itemsOffered;
    QString selectTitle;
    QStringList progress;
    std::vector<RenderedReport> shown;

    // Every service slot points at this object, so it must outlive the StandardReports built from
    // it. Because dialogs is declared before reports, it is destroyed after it.
    ReportServices services()
    {
        ReportServices s;
        s.period = this;
        s.departures = this;
        s.selector = this;
        s.progress = this;
        s.viewer = this;
        return s;
    }
};

class ReportsTest : public DemoDmTest {
protected:
    void SetUp() override
    {
        DemoDmTest::SetUp();
        // The base SetUp may skip or fail before a database and data module exist, so nothing is
        // built on them in that case.
        if (IsSkipped() || HasFatalFailure()) return;
        shared.ProgramDir = QStringLiteral(DSP_BIN_DIR "/");
        shared.inrestid = 1;
        station = std::make_unique<Station>(Station { shared, ui, clock, dm.get(), nullptr });
        reports = std::make_unique<StandardReports>(*station, dialogs.services());
    }
    // The fortnight the demo data lie in (made relative to the day the database was made).
    static QDate lastDay() { return QDate::currentDate(); }
    static QDate firstDay() { return QDate::currentDate().addDays(-14); }
    // The clients of the demo registered 31 to 44 days before it was made.
    static QDate clientsFirstDay() { return QDate::currentDate().addDays(-60); }
    ReportRequest fortnight(StandardReport report = StandardReport::ByOrders) const
    {
        ReportRequest r;
        r.from = report == StandardReport::AllClients ? clientsFirstDay() : firstDay();
        r.to = lastDay();
        r.onlyMadeOrders = false;
        return r;
    }

    ScriptedReportDialogs dialogs;
    std::unique_ptr<Station> station;
    std::unique_ptr<StandardReports> reports;
};

} // namespace dsp::test
