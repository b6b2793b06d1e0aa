#pragma once
// The small interfaces through which the report commands reach the person at the screen. The
// Qt windows (getdatesform.h, departuresfilter.h, reportpreview in the engine) implement them;
// tests answer them from a script.
//
// Threading: main thread.

#include "reports/engine/reportrenderer.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What the period dialog returns.
struct ReportPeriodAnswer {
    QDate from, to;
    bool onlyMadeOrders = true;
    bool byLogicalDate = false;
};

// AskReportPeriod: TGetDatesForm. scale 1024 for standard reports, 1440 for additional ones.
class ReportPeriodDialog {
public:
    virtual ~ReportPeriodDialog() = default;
    virtual std::optional<ReportPeriodAnswer> AskReportPeriod(QDate from, QDate to, int scale, bool hideOrderOptions) = 0;
};

// What the departures filter dialog returns in mode 1 (forwarder -1: all forwarders).
struct DeparturesAnswer {
    QDate from, to;
    bool onlyMadeOrders = true;
    bool byLogicalDate = false;
    qint64 forwarder = -1;
};

// One entry of a list to choose from: shown text and the id it carries.
struct ChoiceItem {
    QString text;
    qint64 id = 0;
};

// TSEWFilterForm: mode 1 the report "On work of forwarders" (forwarders from the departures),
// mode 0 the departures list. The dialog starts from today.
class DeparturesFilterDialog {
public:
    virtual ~DeparturesFilterDialog() = default;
    virtual std::optional<DeparturesAnswer> AskDepartures(int mode, const std::vector<ChoiceItem>& forwarders, QDate today) = 0;
};

// SelectItems: the chosen ids, or nothing when cancelled.
class ItemsSelector {
public:
    virtual ~ItemsSelector() = default;
    virtual std::optional<QList<qint64>> SelectItems(
        const QString& title, const std::vector<ChoiceItem>& items, bool multiple)
        = 0;
};

// ShowProgress / HideProgress around a long step.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void ShowProgress(const QString& text) = 0;
    virtual void HideProgress() = 0;
};

// The preview of a prepared report (modal: returns when it is closed).
class ReportViewer {
public:
    virtual ~ReportViewer() = default;
    virtual void ShowReport(const RenderedReport& report) = 0;
    // A report still being laid out: a window may show its first pages early; by default the
    // layout is finished first.
    virtual void ShowReportLayout(std::unique_ptr<ReportLayoutJob> layout) { ShowReport(layout->finish()); }
};

// The designer opened on a template file (modal).
class ReportDesignerLauncher {
public:
    virtual ~ReportDesignerLauncher() = default;
    // The template file chosen to edit, or nothing when cancelled (OpenDialog).
    virtual std::optional<QString> ChooseTemplate(const QString& folder) = 0;
    virtual void Design(const QString& path) = 0;
};
