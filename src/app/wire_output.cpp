/*
 * Connects the main window's output commands to one OutputHolder: grid layouts, printing and
 * export of the grid, order labels, e-mail and the additional reports menus. WireOutputCommands
 * creates the holder as a child of the form, named "OutputHolder", so holderOf, AdditionalReports
 * and SetOutputFileChooser find it later; the form deletes it. Each command runs through
 * RunCommand with the station's Ui. The holder looks up the grid and the current order on every
 * call, so before the grid exists these lookups give null, 0 or an empty table. table() turns the
 * grid as shown into a GridTable, which both printing and export use.
 */
#include "app/wire_output.h"

#include "app/mainform.h"
#include "app/ordergrid.h"
#include "app/ordergridmodel.h"
#include "app/stationapplication.h"
#include "app/wire_orderlist.h"
#include "app/wire_reports.h"
#include "core/messages.h"
#include "core/printer.h"
#include "core/shared.h"
#include "core/ui.h"
#include "db/orderlist.h"
#include "reports/advreports.h"
#include "reports/engine/reportexport.h"
#include "reports/gridexport.h"
#include "reports/outputwindows.h"
#include "reports/standardreports.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QToolBar>

namespace {

QString text(const char* s)
{
    return QString::fromUtf8(s);
}

// "name|mask|name|mask" -> the name filters of a Qt file dialog
QStringList qtFilters(const QString& pipe)
{
    // Parts are taken in pairs, and an odd last part is dropped. For example, "Text|*.txt|All|*.*"
    // gives "Text (*.txt)" and "All (*.*)".
    const QStringList parts = pipe.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    return out;
}

// The shared file dialogs of the main window (`MainSaveDialog`, `MainOpenDialog`).
OutputFileChoice chooseFile(QWidget* parent, bool save, const QString& filter, const QString& folder, const QString& proposed)
{
    QFileDialog dlg(parent);
    dlg.setObjectName(save ? QStringLiteral("MainSaveDialog") : QStringLiteral("MainOpenDialog"));
    // Qt's own dialog widget is used; the filterSelected handler below looks in it for its
    // "fileNameEdit" line edit.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = qtFilters(filter);
    dlg.setNameFilters(filters);
    dlg.setDirectory(folder);
    dlg.selectFile(proposed);
    // Only the export filter renames; the layout filters leave the name as typed.
    if (filter == text(msg::ExportFilter)) {
        // a change of the file type changes the proposed name's extension
        QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, filters](const QString& f) {
            if (auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); edit && !edit->text().isEmpty())
                edit->setText(GridExportNameForType(edit->text(), int(filters.indexOf(f)) + 1));
        });
    }
    // A cancel, or no file chosen, gives an empty choice; every caller checks for an empty path.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    // std::max keeps the type at least 1 when the selected filter is not found (indexOf -1 gives
    // 0).
    return { dlg.selectedFiles().constFirst(), std::max(1, int(filters.indexOf(dlg.selectedNameFilter())) + 1) };
}

// The texts a number shows in the grid ("1 234.50") read back as a number.
bool numericText(const QString& t)
{
    // Spaces, non-breaking spaces and commas are removed before parsing; for example, "1 234.50"
    // becomes "1234.50" and parses, while "Delivered" does not.
    QString s = t;
    s.remove(QLatin1Char(' ')).remove(QChar(0xA0)).remove(QLatin1Char(','));
    bool ok = false;
    s.toDouble(&ok);
    return ok;
}

class OutputHolder final : public QObject {
public:
    // Members are built in declaration order, so addressee, mailer and labelViewer exist before
    // labels and mail take their addresses. The mail callback reaches adv, which is set only in
    // the body below, but it runs only when an e-mail is sent.
    OutputHolder(TMainForm& form, Station& station)
        : QObject(&form)
        , m_form(form)
        , m_station(station)
        , addressee(&form, station.ui)
        , labelViewer(&form, station.shared)
        , labels(station, &labelViewer)
        , mail(station, &addressee, &mailer, [this](qint64 id, const QString& file) { renderOrderHtml(id, file); })
    {
        setObjectName(QStringLiteral("OutputHolder"));
        // The default chooser opens the form's file dialogs; SetOutputFileChooser can replace it.
        chooser = [&form](bool save, const QString& filter, const QString& folder, const QString& proposed) {
            return chooseFile(&form, save, filter, folder, proposed);
        };
        // Without standard reports, the services are empty and every variable lookup returns
        // false.
        StandardReports* std = AppStandardReports(form);
        ReportServices services = std ? std->services() : ReportServices {};
        adv = std::make_unique<AdvReports>(station, services, [std](const QString& kind, const QString& name, QVariant& v) {
            return std && std->Variables().GetValue(kind, name, v);
        });
    }

    TOrderGrid* grid() const { return FindOrderGrid(m_form); }
    // 0 when there is no order list.
    qint64 currentOrder() const
    {
        TOrderList* list = FindOrderList(m_form);
        return list ? list->CurrentOrderID() : 0;
    }
    QVariant current(const QString& column) const
    {
        TOrderList* list = FindOrderList(m_form);
        return list ? list->CurrentValue(column) : QVariant();
    }

    // The order report the e-mail sends: the order and its dishes on "Reports/COrderRep.fr3".
    void renderOrderHtml(qint64 orderId, const QString& file)
    {
        // The report is built in code: by order, with one ORDERID parameter of type ftLargeint and
        // the mail statements. The given order id is passed to Prepare, and the prepared report is
        // written as HTML to file.
        TAdvReport r;
        r.byOrder = true;
        r.name = QStringLiteral("COrderRep");
        r.fileName = m_station.shared.ProgramDir + QStringLiteral("Reports/COrderRep.fr3");
        r.params.push_back({ QStringLiteral("ORDERID"), QStringLiteral("ftLargeint"), FieldTypeOf(QStringLiteral("ftLargeint")), {} });
        r.statements = OrderMailStatements();
        WriteHtml(adv->Prepare(r, orderId, {}, {}), file);
    }

    // ---- additional reports -------------------------------------------------------------------
    void buildAdditionalReportsMenu()
    {
        // If the file cannot be read, the list is cleared, the error is logged and no menus are
        // built.
        const QString path = m_station.shared.ProgramDir + QStringLiteral("ADV_REPORTS/ADV_REPORTS.xml");
        try {
            reports = ReadAdvReports(path);
        } catch (const StationError& e) {
            reports.clear();
            m_station.shared.WriteLog(text(msg::LogAdvReportsUnread).arg(e.message()));
            return;
        }
        QMenu* view = m_form.menu(QStringLiteral("AdvRepView"));
        QMenu* design = m_form.menu(QStringLiteral("AdvRepDesign"));
        QMenu* periodMenu = m_form.menu(QStringLiteral("Adv_RepsdxBarSI"));
        // Each entry is named after its report and passes its own action to click; AdvRepClick
        // uses that action to find the report in reports.
        auto entry = [this](QMenu* menu, const TAdvReport& r) {
            QAction* a = menu->addAction(r.name);
            connect(a, &QAction::triggered, this, [this, a] { click(a); });
            return a;
        };
        // Only by-order reports go into the view and design menus, and only when both menus exist;
        // each report keeps its two actions.
        for (TAdvReport& r : reports) {
            if (!r.byOrder || !view || !design)
                continue;
            QAction* v = entry(view, r);
            v->setVisible(AdvViewVisible(r));
            r.viewItem = v;
            r.editItem = entry(design, r);
        }
        if (!periodMenu)
            return;
        // The period groups are numbered from 1 in their object names (AdvRepGroup1, AdvRepGroup2,
        // ...). Each group gets a view and an edit submenu, and g.reports holds indexes into
        // reports.
        int n = 0;
        for (const AdvReportGroup& g : AdvPeriodGroups(reports)) {
            QMenu* group = periodMenu->addMenu(g.name);
            group->setObjectName(QStringLiteral("AdvRepGroup%1").arg(++n));
            QMenu* gv = group->addMenu(text(msg::AdvRepViewCaption));
            QMenu* ge = group->addMenu(text(msg::AdvRepEditCaption));
            for (size_t i : g.reports) {
                reports[i].viewItem = entry(gv, reports[i]);
                reports[i].editItem = entry(ge, reports[i]);
            }
        }
    }
    void click(QAction* item)
    {
        // The current order is read at the moment of the click.
        RunCommand([&] { adv->AdvRepClick(reports, item, currentOrder()); }, m_station.ui);
    }

    // ---- layouts -------------------------------------------------------------------------------
    void restoreLayout(const QString& file)
    {
        if (TOrderGrid* g = grid())
            g->RestoreLayout(file); // a missing file leaves the grid as it is
    }
    void storeLayout(const QString& file)
    {
        TOrderGrid* g = grid();
        QString error;
        // A failed write throws, so RunCommand reports it; with no grid nothing is written.
        if (g && !g->StoreLayout(file, &error))
            throw StationError(QStringLiteral("%1: %2").arg(file, error));
    }

    // ---- the list as shown ----------------------------------------------------------------------
    GridTable table() const
    {
        GridTable t;
        TOrderGrid* g = grid();
        if (!g)
            return t;
        const Shared& s = m_station.shared;
        // The end date printed is PeriodTo less one day; for example, a PeriodTo of the 11th
        // prints as the 10th.
        t.title = text(msg::ListPrintTitle)
                      .arg(s.PeriodFrom.toString(s.LocaleFormats.ShortDateFormat),
                          s.PeriodTo.addDays(-1).toString(s.LocaleFormats.ShortDateFormat));
        OrderGridModel* m = g->model();
        const QHeaderView* h = g->view()->header();
        std::vector<int> cols;
        // Columns follow the header's visual order and skip hidden ones. cols keeps their logical
        // indexes, so every row's values line up with t.columns.
        for (int v = 0; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            if (h->isSectionHidden(c))
                continue;
            cols.push_back(c);
            const OrderGridColumn& def = OrderGridModel::Columns()[size_t(c)];
            t.columns.push_back({ m->headerData(c, Qt::Horizontal).toString(), h->sectionSize(c), def.align, {} });
        }
        // Walks the groups recursively. A group row is pushed before its children, which come at
        // level + 1; continue then skips the push after the switch. Footer rows carry text only.
        // Data rows also carry their background colour.
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
            for (int r = 0; r < m->rowCount(parent); ++r) {
                const QModelIndex first = m->index(r, 0, parent);
                GridTableRow row;
                row.level = level;
                switch (m->kind(first)) {
                case OrderGridModel::GroupRow:
                    row.kind = GridTableRow::Kind::Group;
                    row.text = m->data(first).toString();
                    t.rows.push_back(row);
                    walk(first, level + 1);
                    continue;
                case OrderGridModel::FooterRow:
                    row.kind = GridTableRow::Kind::GroupFooter;
                    for (int c : cols)
                        row.values << m->data(m->index(r, c, parent)).toString();
                    break;
                case OrderGridModel::DataRow:
                    row.kind = GridTableRow::Kind::Data;
                    row.background = m->data(first, Qt::BackgroundRole).value<QColor>();
                    for (int c : cols) {
                        const QModelIndex i = m->index(r, c, parent);
                        const QVariant raw = m->data(i, OrderGridModel::RawRole);
                        const QString shown = m->data(i).toString();
                        // numbers and dates keep their type; what shows as words is text
                        const bool typed = raw.typeId() == QMetaType::QDateTime
                            || (raw.canConvert<double>() && raw.typeId() != QMetaType::QString && numericText(shown));
                        row.values << (raw.isNull() ? QVariant() : typed ? raw : QVariant(shown));
                        row.texts << shown;
                    }
                    break;
                }
                t.rows.push_back(row);
            }
        };
        walk(QModelIndex(), 0);
        // The grid's own footer is the last row, with one text per visible column.
        GridTableRow footer;
        footer.kind = GridTableRow::Kind::Footer;
        for (int c : cols)
            footer.values << g->footerText(c);
        t.rows.push_back(footer);
        return t;
    }

    void printGrid()
    {
        // The guard is held while the preview is open.
        RefreshGuard guard(m_station.shared);
        const GridTable t = table();
        QPrinter printer(QPrinter::HighResolution);
        UseStationPrinter(printer, m_station.shared);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        QPrintPreviewDialog preview(&printer, &m_form);
        preview.setObjectName(QStringLiteral("dxPrintLink3Preview"));
        preview.setWindowTitle(t.title);
        // t is captured by reference; this is valid because preview.exec() returns before t goes
        // out of scope.
        connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&t](QPrinter* p) { PaintGridPages(t, *p); });
        preview.setWindowState(Qt::WindowMaximized);
        preview.exec();
    }

    void exportGrid()
    {
        RefreshGuard guard(m_station.shared);
        const Shared& s = m_station.shared;
        // The proposed name comes from the period. The chosen name is adjusted to the chosen type,
        // so a type picked in the dialog decides the extension.
        const OutputFileChoice c = chooser(true, text(msg::ExportFilter), s.ProgramDir,
            GridExportProposedName(s.PeriodFrom, s.PeriodTo, s.LocaleFormats.ShortDateFormat));
        if (c.path.isEmpty())
            return;
        ExportGrid(table(), GridExportChosenName(c.path, c.type));
    }

    void sendByEmail()
    {
        MailOrder o;
        o.orderId = currentOrder();
        o.orderNum = current(QStringLiteral("ORDER_NUM")).toString();
        o.restaurantId = current(QStringLiteral("RESTAURANT_ID")).toLongLong();
        // The name comes from the restaurant with the matching id; if several match, the last one
        // wins, and if none match the name stays empty.
        for (const auto& r : m_station.shared.Restaurants)
            if (r.item && r.item->ident == o.restaurantId)
                o.restaurantName = r.item->name;
        mail.SendByEmailItemClick(o);
    }

    void fixPanels(bool down)
    {
        // down (panels kept) removes the borders; up draws a 1px border on the menu bar, the
        // status bar and the main toolbar.
        const QString border = down ? QStringLiteral("border: none;") : QStringLiteral("border: 1px solid palette(mid);");
        m_form.menuBar()->setStyleSheet(QStringLiteral("QMenuBar { ") + border + QStringLiteral(" }"));
        m_form.statusBar()->setStyleSheet(QStringLiteral("QStatusBar { ") + border + QStringLiteral(" }"));
        if (QToolBar* bar = m_form.toolBar(QStringLiteral("MainActionsBar")))
            bar->setStyleSheet(QStringLiteral("QToolBar { ") + border + QStringLiteral(" }"));
    }

    TMainForm& m_form;
    Station& m_station;
    TAdvReports reports;
    std::unique_ptr<AdvReports> adv;
    OutputFileChooser chooser;
    SendByEmailDialogs addressee;
    CurlSmtpMailer mailer;
    LabelPreviewViewer labelViewer;
    OrderLabels labels;
    SendOrderByEmail mail;
};

OutputHolder* holderOf(const TMainForm& form)
{
    // Only direct children of the form are searched, where WireOutputCommands puts the holder.
    return form.findChild<OutputHolder*>(QStringLiteral("OutputHolder"), Qt::FindDirectChildrenOnly);
}

} // namespace

const std::vector<TAdvReport>* AdditionalReports(const TMainForm& form)
{
    // Null before WireOutputCommands. The pointer refers to the holder's own vector, which only
    // buildAdditionalReportsMenu refills.
    OutputHolder* h = holderOf(form);
    return h ? &h->reports : nullptr;
}

void SetOutputFileChooser(TMainForm& form, OutputFileChooser chooser)
{
    // Without a holder the chooser is dropped.
    if (OutputHolder* h = holderOf(form))
        h->chooser = std::move(chooser);
}

void WireOutputCommands(TMainForm& form, Station& station, Composition&)
{
    auto* h = new OutputHolder(form, station);
    h->buildAdditionalReportsMenu();
    Ui& ui = station.ui;
    Shared& s = station.shared;
    // Actions missing from the form are skipped. Each action found is enabled and runs its command
    // through RunCommand, connected in the holder's context, so the connection ends when the
    // holder is deleted.
    auto on = [&form, h, &ui](const char* name, std::function<void()> run) {
        QAction* a = form.action(QString::fromLatin1(name));
        if (!a)
            return;
        QObject::connect(a, &QAction::triggered, h, [run, &ui] { RunCommand(run, ui); });
        a->setEnabled(true);
    };
    // The reset reads DefPSGrid.ini from the working directory, while SaveGridAsDefault writes it
    // under ProgramDir.
    on("ResetGridItem", [h] { h->restoreLayout(QDir::current().filePath(QStringLiteral("DefPSGrid.ini"))); });
    on("ResetGridAll", [h, &s] { h->restoreLayout(s.ProgramDir + QStringLiteral("StartPSGrid.ini")); });
    on("SaveGridAsDefault", [h, &s] { h->storeLayout(s.ProgramDir + QStringLiteral("DefPSGrid.ini")); });
    on("SaveGridAs", [h, &s] {
        const OutputFileChoice c = h->chooser(true, text(msg::LayoutFilter), s.ProgramDir, QStringLiteral("DefPSGrid.ini"));
        if (!c.path.isEmpty())
            h->storeLayout(c.path);
    });
    on("OpenGridFrom", [h, &s] {
        const OutputFileChoice c = h->chooser(false, text(msg::LayoutFilter), s.ProgramDir, QStringLiteral("DefPSGrid.ini"));
        if (!c.path.isEmpty())
            h->restoreLayout(c.path);
    });
    on("PrintGrid", [h] { h->printGrid(); });
    on("ExportGridMI", [h] { h->exportGrid(); });
    // Labels are printed for the focused row's ORDER_ID.
    on("PrintLabelsItem", [h] { h->labels.PrintLabelsItemClick(h->current(QStringLiteral("ORDER_ID"))); });
    on("SendByEmailItem", [h] { h->sendByEmail(); });
    if (QAction* keep = form.action(QStringLiteral("dxBarLB_KeepPanel"))) {
        QObject::connect(keep, &QAction::toggled, h, [h](bool down) { h->fixPanels(down); });
        keep->setEnabled(true);
    }
}
