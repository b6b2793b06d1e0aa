/*
 * Wires the Reports menu to one ReportsHolder that the main window owns as a child. The holder
 * builds the period dialog, departures filter, item selector, progress window, preview viewer and
 * designer launcher. It hands pointers to them to StandardReports through a ReportServices bundle.
 * Each standard report and the template command runs through RunCommand with the station's Ui.
 * Printer setup is rewired to keep the chosen printer name in the holder. The two lookups find the
 * holder by object name, so they give null until WireReportCommands has run.
 */
#include "app/wire_reports.h"

#include "app/mainform.h"
#include "app/stationapplication.h"
#include "core/messages.h"
#include "reports/engine/reportdesigner.h"
#include "reports/reportwindows.h"
#include "reports/standardreports.h"
#include "windows/selectitem.h"

#include <QAction>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

namespace {

// "Change draft of report.": the file dialog and the designer.
class DesignerLauncher final : public ReportDesignerLauncher {
public:
    explicit DesignerLauncher(QWidget* parent)
        : m_parent(parent)
    {
    }
    // A cancelled dialog gives an empty path and so nullopt; otherwise the chosen .frf or .fr3
    // file is returned.
    std::optional<QString> ChooseTemplate(const QString& folder) override
    {
        // "Fast Report File (*.frf)|*.frf|Fast Report 3 (*.fr3)|*.fr3" as Qt writes filters
        const QString path = QFileDialog::getOpenFileName(m_parent, QString(), folder,
            QStringLiteral("Fast Report File (*.frf);;Fast Report 3 (*.fr3)"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }
    void Design(const QString& path) override
    {
        // The designer runs modally on the stack, so Design returns only after it is closed.
        TReportDesigner designer(m_parent);
        designer.openFile(path);
        designer.exec();
    }

private:
    QWidget* m_parent;
};

class ReportsHolder final : public QObject {
public:
    // Members are built in declaration order: printer comes before viewer, which takes it, and
    // reports comes last, so services() hands out pointers to members that are already built.
    ReportsHolder(TMainForm& form, Station& station)
        : QObject(&form)
        , dates(&form)
        , departures(&form)
        , selector(&form)
        , progress(&form)
        , viewer(&form, printer, station.ui)
        , designer(&form)
        , reports(station, services())
    {
        // AppStandardReports and AppDeparturesFilter search for this name among the window's
        // direct children.
        setObjectName(QStringLiteral("ReportsHolder"));
        // Without a settings file the printer list keeps its default.
        if (!station.shared.SettingsFile.isEmpty())
            printer.printers = ReadRepPrinters(station.shared.SettingsFile);
    }
    ReportServices services()
    {
        ReportServices s;
        s.period = &dates;
        s.departures = &departures;
        s.selector = &selector;
        s.progress = &progress;
        s.viewer = &viewer;
        s.designer = &designer;
        return s;
    }
    ReportPrinterChoice printer;
    TGetDatesForm dates;
    TSEWFilterForm departures;
    SelectItemsWindow selector;
    ProgGifWindow progress;
    ReportPreviewViewer viewer;
    DesignerLauncher designer;
    StandardReports reports;
};

} // namespace

StandardReports* AppStandardReports(TMainForm& form)
{
    auto* holder = form.findChild<ReportsHolder*>(QStringLiteral("ReportsHolder"), Qt::FindDirectChildrenOnly);
    return holder ? &holder->reports : nullptr;
}

DeparturesFilterDialog* AppDeparturesFilter(TMainForm& form)
{
    auto* holder = form.findChild<ReportsHolder*>(QStringLiteral("ReportsHolder"), Qt::FindDirectChildrenOnly);
    return holder ? &holder->departures : nullptr;
}

void WireReportCommands(TMainForm& form, Station& station, Composition& /*composition*/)
{
    // The form is the parent and deletes the holder; the holder is also the context of each
    // connection, so the handlers stop when it goes.
    auto* holder = new ReportsHolder(form, station);
    for (const StandardReportInfo& info : StandardReportTable()) {
        // A table entry whose menu item the form lacks is skipped and stays unconnected.
        QAction* a = form.action(QString::fromLatin1(info.menuItem));
        if (!a)
            continue;
        a->setEnabled(true);
        // The lambda keeps its own copy of the report value, not the loop reference.
        const StandardReport report = info.report;
        QObject::connect(a, &QAction::triggered, holder,
            [holder, report, &station] { RunCommand([&] { holder->reports.Run(report); }, station.ui); });
    }
    if (QAction* a = form.action(QStringLiteral("EditReportTemplate"))) {
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, holder,
            [holder, &station] { RunCommand([&] { holder->reports.EditReportTemplateClick(); }, station.ui); });
    }
    // "Printer setting": the printer chosen is kept for the run and used by the preview
    if (QAction* a = form.action(QStringLiteral("PrinterSetupItem"))) {
        // Drops whatever the form connected to this action, so only the holder's handler runs.
        QObject::disconnect(a, &QAction::triggered, &form, nullptr);
        QObject::connect(a, &QAction::triggered, holder, [holder, &form, &station] {
            RefreshGuard guard(station.shared);
            QPrinter printer;
            // The dialog opens on the printer chosen last; with none chosen, QPrinter's default is
            // used.
            if (!holder->printer.printerName.isEmpty())
                printer.setPrinterName(holder->printer.printerName);
            QPrintDialog dlg(&printer, &form);
            dlg.setObjectName(QStringLiteral("PrinterSetupDlg"));
            // A cancelled dialog keeps the earlier choice.
            if (dlg.exec() == QDialog::Accepted)
                holder->printer.printerName = printer.printerName();
        });
    }
}
