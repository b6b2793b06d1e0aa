/*
 * Reads report definitions from XML, runs their SQL, and renders or designs them. ParseAdvReports
 * turns each `report` element into a TAdvReport: its group element supplies the group, the
 * by-order flag and the invoice/SP kind, and its first two child elements hold the statements and
 * the parameters. Run is the entry point from a menu item (through AdvRepClick). It asks for a
 * period for non-order reports, then either opens the designer or hands the result of Prepare to
 * the viewer. Prepare substitutes the order id or the period into each statement and opens it as
 * data set "frxData_n". It then loads the template and renders with those data sets, which live
 * only for that call.
 */
#include "reports/advreports.h"

#include "core/errors.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/dataset.h"
#include "db/tdm.h"
#include "reports/engine/reportdata.h"
#include "reports/engine/reportrenderer.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

#include <algorithm>
#include <memory>

namespace {

QString attr(const pugi::xml_node& n, const char* name)
{
    // A missing attribute gives empty text.
    return QString::fromUtf8(n.attribute(name).as_string(""));
}

// The rows of one statement as the data set "frxData_n" of a report.
class StatementDataSet final : public ReportDataSet {
public:
    StatementDataSet(QString name, fb::Connection* connection)
        : m_name(std::move(name))
        , m_rows(connection, Dataset::Kind::Client)
    {
    }
    Dataset& rows() { return m_rows; }
    QString name() const override { return m_name; }
    // An unopened data set reports no rows, so the renderer sees it as empty instead of failing.
    int rowCount() const override { return m_rows.isOpen() ? m_rows.rowCount() : 0; }
    int fieldIndex(const QString& field) const override { return m_rows.columnIndex(field); }
    QStringList fieldNames() const override
    {
        QStringList out;
        for (int c = 0; c < m_rows.columnCount(); ++c)
            out << m_rows.column(c).name;
        return out;
    }
    QVariant value(int row, int field) const override { return m_rows.value(row, field); }

private:
    QString m_name;
    Dataset m_rows;
};

} // namespace

const TRepParam* TAdvReport::param(const QString& n) const
{
    // The first parameter whose name matches in any case. The pointer refers into `params` and
    // stays valid only while that vector is unchanged.
    for (const TRepParam& p : params)
        if (p.name.compare(n, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

int FieldTypeOf(const QString& typeName)
{
    // the order of the data-type enumeration the type names come from
    static const char* const names[] = { "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord",
        "ftBoolean", "ftFloat", "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes",
        "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle",
        "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint" };
    // The index in the list is the result: "ftInteger" in any case gives 3, and an unknown name
    // gives 0, the same as ftUnknown.
    for (int i = 0; i < int(std::size(names)); ++i)
        if (typeName.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

TAdvReports ParseAdvReports(const QByteArray& xml, const QString& source)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result ok = doc.load_buffer(xml.constData(), size_t(xml.size()));
    if (!ok)
        throw StationError(QStringLiteral("%1: %2 at offset %3")
                               .arg(source, QString::fromUtf8(ok.description()))
                               .arg(qint64(ok.offset)));
    const pugi::xml_node top = doc.child("reports");
    if (!top)
        throw StationError(QStringLiteral("%1: no element \"reports\"").arg(source));
    TAdvReports out;
    for (const pugi::xml_node& group : top.children()) {
        if (group.type() != pugi::node_element)
            continue;
        const QString element = QString::fromUtf8(group.name());
        // Only children named "report" are read, so any other element inside a group is ignored.
        for (const pugi::xml_node& rep : group.children("report")) {
            TAdvReport r;
            r.id = rep.attribute("id").as_int(0);
            r.name = attr(rep, "name");
            r.fileName = attr(rep, "file_name");
            r.preview = rep.attribute("preview").as_int(0) == 1;
            r.formatA4 = rep.attribute("formatA4").as_int(0) == 1;
            r.sticker = rep.attribute("IsSticker").as_int(0) == 1;
            // The group element's attributes are copied into every report, so all reports of a
            // group share byOrder, id and name.
            r.byOrder = group.attribute("byorder").as_int(0) == 1;
            r.groupId = group.attribute("id").as_int(0);
            r.groupName = attr(group, "name");
            r.invoice = element == QLatin1String("invoice");
            r.SP = element == QLatin1String("SP");
            const pugi::xml_node statements = rep.first_child();
            // The statements and parameters are found by position, not by name. Both must be
            // elements, or the whole file is rejected.
            const pugi::xml_node params = statements ? statements.next_sibling() : pugi::xml_node();
            if (!statements || !params || statements.type() != pugi::node_element || params.type() != pugi::node_element)
                throw StationError(
                    QStringLiteral("%1: the report \"%2\" lacks its statements or parameters").arg(source, r.name));
            for (const pugi::xml_node& s : statements.children())
                if (s.type() == pugi::node_element)
                    r.statements << attr(s, "sql");
            for (const pugi::xml_node& p : params.children()) {
                if (p.type() != pugi::node_element)
                    continue;
                TRepParam rp { attr(p, "name"), attr(p, "type"), 0, attr(p, "qtype") };
                rp.fieldType = FieldTypeOf(rp.typeName);
                r.params.push_back(std::move(rp));
            }
            out.push_back(std::move(r));
        }
    }
    return out;
}

TAdvReports ReadAdvReports(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw StationError(QStringLiteral("%1: %2").arg(path, f.errorString()));
    return ParseAdvReports(f.readAll(), path);
}

std::vector<AdvReportGroup> AdvPeriodGroups(const TAdvReports& reports)
{
    std::vector<AdvReportGroup> groups;
    for (size_t i = 0; i < reports.size(); ++i) {
        const TAdvReport& r = reports[i];
        if (r.byOrder)
            continue;
        // Groups keep the order in which their first report appears. The name is taken from that
        // first report.
        auto it = std::find_if(groups.begin(), groups.end(), [&r](const AdvReportGroup& g) { return g.id == r.groupId; });
        if (it == groups.end()) {
            groups.push_back({ r.groupId, r.groupName, {} });
            // The iterator is taken again because push_back may have moved the vector.
            it = groups.end() - 1;
        }
        // Indices into `reports`, so they stay valid only for that same list.
        it->reports.push_back(i);
    }
    return groups;
}

bool AdvViewVisible(const TAdvReport& report)
{
    return !report.invoice && !report.SP;
}

QString AdvOrderStatement(const TAdvReport& report, const QString& statement, qint64 orderId)
{
    QString sql = statement;
    // Only the first parameter is substituted. Every ":name" is replaced in any case: with
    // parameter ORDER_ID, ":order_id" becomes the order id's digits.
    if (!report.params.empty())
        sql.replace(QLatin1Char(':') + report.params.front().name, QString::number(orderId), Qt::CaseInsensitive);
    return sql;
}

QString AdvPeriodStatement(const TAdvReport& report, const QString& statement, QDate from, QDate to)
{
    // A day becomes a quoted dd.MM.yyyy literal for the SQL text.
    auto day = [](QDate d) { return QLatin1Char('\'') + d.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('\''); };
    QString sql = statement;
    // A report without a "parambegin" or "paramend" parameter leaves its statements unchanged for
    // that bound.
    if (const TRepParam* p = report.param(QStringLiteral("parambegin")))
        sql.replace(QLatin1Char(':') + p->name, day(from), Qt::CaseInsensitive);
    if (const TRepParam* p = report.param(QStringLiteral("paramend")))
        sql.replace(QLatin1Char(':') + p->name, day(to), Qt::CaseInsensitive);
    return sql;
}

AdvReports::AdvReports(Station& station, ReportServices services, Variables variables)
    : m_station(station)
    , m_services(services)
    , m_variables(std::move(variables))
{
}

QString AdvReports::templatePath(const TAdvReport& report) const
{
    // A relative name is read from the ADV_REPORTS folder under ProgramDir.
    if (QFileInfo(report.fileName).isAbsolute())
        return report.fileName;
    return m_station.shared.ProgramDir + QStringLiteral("ADV_REPORTS/") + report.fileName;
}

bool AdvReports::AdvRepClick(const TAdvReports& reports, const QObject* item, qint64 currentOrderId)
{
    if (!item)
        return false;
    for (const TAdvReport& r : reports) {
        // The first report owning the item wins. The edit item selects the designer path.
        if (r.viewItem == item || r.editItem == item) {
            Run(r, r.editItem == item, currentOrderId);
            return true;
        }
    }
    return false;
}

void AdvReports::Run(const TAdvReport& report, bool edit, qint64 currentOrderId)
{
    Shared& s = m_station.shared;
    // An order report with no current order does nothing, and shows no message.
    if (report.byOrder && currentOrderId <= 0)
        return;
    RefreshGuard guard(s);
    if (!report.byOrder) {
        if (!m_services.period)
            return;
        const auto a = m_services.period->AskReportPeriod(s.ReportFrom, s.ReportTo, 1440, true);
        // Cancelling the period ends the run. A period that was chosen is stored in Shared, so the
        // next report starts from it.
        if (!a)
            return;
        s.ReportFrom = a->from;
        s.ReportTo = a->to;
    }
    if (edit) {
        // a template that does not render yet is what the designer is for: it opens all the same
        try {
            Prepare(report, currentOrderId, s.ReportFrom, s.ReportTo);
        } catch (const ReportError&) {
        }
        if (m_services.designer)
            m_services.designer->Design(templatePath(report));
        return;
    }
    // Outside the designer, errors of Prepare reach the caller.
    const RenderedReport pages = Prepare(report, currentOrderId, s.ReportFrom, s.ReportTo);
    if (m_services.viewer)
        m_services.viewer->ShowReport(pages);
}

RenderedReport AdvReports::Prepare(const TAdvReport& report, qint64 orderId, QDate from, QDate to, QStringList* statementsRun)
{
    if (!m_station.dm)
        throw StationError(QStringLiteral("No connection to the delivery database"));
    fb::Connection& conn = m_station.dm->connMain;
    // the data sets live for this run only and are freed with it
    std::vector<std::unique_ptr<StatementDataSet>> sets;
    for (int n = 0; n < report.statements.size(); ++n) {
        auto ds = std::make_unique<StatementDataSet>(QStringLiteral("frxData_%1").arg(n + 1), &conn);
        const QString sql = report.byOrder ? AdvOrderStatement(report, report.statements[n], orderId)
                                           : AdvPeriodStatement(report, report.statements[n], from, to);
        // When given, the list receives each statement after substitution, in order.
        if (statementsRun)
            *statementsRun << sql;
        ds->rows().open(sql); // a read of its own, ended with the fetch
        // Each data set is placed on its first row, or on -1 when it is empty.
        ds->moveTo(ds->rowCount() > 0 ? 0 : -1);
        sets.push_back(std::move(ds));
    }
    const QString path = templatePath(report);
    ReportTemplate tpl;
    tpl.kind = QStringLiteral("fr3");
    // A missing template file is not an error: the default template, of kind "fr3", is rendered
    // instead.
    if (QFileInfo::exists(path))
        tpl = ReportTemplate::load(path);
    // the master data set is the one the template's data band names, else the first
    const ReportDataSet* master = sets.empty() ? nullptr : sets.front().get();
    if (const ReportBand* band = tpl.band(BandType::MasterData))
        for (const auto& ds : sets)
            if (ds->name().compare(band->dataset, Qt::CaseInsensitive) == 0)
                master = ds.get();
    ReportRenderer renderer(tpl);
    renderer.setData(master);
    for (const auto& ds : sets)
        renderer.addDataSet(ds.get());
    const QString kind = tpl.kind;
    const Variables vars = m_variables;
    // The function and the template kind are copied into the callback. Without a variables
    // function every variable is reported unknown.
    renderer.setVariables([vars, kind](const QString& n, QVariant& v) { return vars && vars(kind, n, v); });
    renderer.setNow(m_station.clock.now());
    RenderedReport out = renderer.render();
    // A template that sets no title gets the report's name.
    if (out.title.isEmpty())
        out.title = report.name;
    return out;
}
