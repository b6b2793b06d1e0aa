// The rules of the output commands that need no database or window: the additional-reports
// file and its menus, the statements' parameters, the export dialog's names, the label lines,
// the addressee checks.
#include "core/errors.h"
#include "reports/advreports.h"
#include "reports/gridexport.h"
#include "reports/labels.h"
#include "reports/ordermail.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The distribution's interpreter, with the distribution's packages (python3-openpyxl,
// python3-aiosmtpd), before any other python3 on the path.
QString debianPython()
{
    // Uses the distribution's path when that file exists, otherwise leaves the lookup to the
    // search path.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// A site's file: an order group, an invoice group, two period groups sharing one id, a group of
// another element name with one report, and a "report" sibling that is not a report.
const char* const kSample = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<reports>
  <docs byorder="1" id="1" name="Documents">
    <report id="1" name="Kitchen sheet" file_name="Sheet.fr3" preview="1" formatA4="1" IsSticker="0">
      <s><q sql="select * from DLV_ORDERS where ORDER_ID=:ORDERID"/></s>
      <p><x name="ORDERID" type="ftLargeint" qtype="in"/><x name="OTHER" type="ftInteger"/></p>
    </report>
    <note>skipped</note>
  </docs>
  <invoice byorder="1" id="2" name="Invoices">
    <report id="2" name="Invoice A" file_name="InvA.fr3" IsSticker="1"><s/><p/></report>
  </invoice>
  <period id="7" name="Sales">
    <report id="3" name="By day" file_name="Day.fr3"><s><q sql="a"/><q sql="b"/></s><p/></report>
  </period>
  <other id="8" name="Другие">
    <report id="4" name="Отчёт" file_name="X.fr3"><s/><p/></report>
  </other>
  <period2 id="7" name="Sales (again)">
    <report id="5" name="By week" file_name="Week.fr3"><s/><p/></report>
  </period2>
</reports>)xml";

} // namespace

// Reports are flattened in file order across all groups, whatever the group's element name, and
// non-report children such as note are skipped, giving five. A group's byorder="1" marks its
// reports as by-order, report attributes set to 1 read as true, and each q element's sql becomes
// one statement.
TEST(AdvReportsFile, ReadsGroupsReportsAndTheirFlags)
{
    const TAdvReports r = ParseAdvReports(QByteArray(kSample), QStringLiteral("sample"));
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].name, QStringLiteral("Kitchen sheet"));
    EXPECT_TRUE(r[0].byOrder);
    EXPECT_TRUE(r[0].preview);
    EXPECT_TRUE(r[0].formatA4);
    EXPECT_EQ(r[0].statements, QStringList { QStringLiteral("select * from DLV_ORDERS where ORDER_ID=:ORDERID") });
    ASSERT_EQ(r[0].params.size(), 2u);
    EXPECT_EQ(r[0].params[0].fieldType, FieldTypeOf(QStringLiteral("ftLargeint")));
    // Parameter lookup ignores case: the lowercase name finds the declared ORDERID.
    EXPECT_NE(r[0].param(QStringLiteral("orderid")), nullptr);
    // The report under the invoice element is flagged invoice and, from IsSticker="1", sticker.
    EXPECT_TRUE(r[1].invoice);
    EXPECT_TRUE(r[1].sticker);
    EXPECT_FALSE(AdvViewVisible(r[1])); // invoice: only "Edit" shows it
    EXPECT_TRUE(AdvViewVisible(r[0]));
    // Two q elements give two statements, and a group with no byorder attribute gives a report
    // that is not by order.
    EXPECT_EQ(r[2].statements.size(), 2);
    EXPECT_FALSE(r[2].byOrder);
    // Cyrillic names pass through unchanged, and the group's name is copied onto each of its
    // reports.
    EXPECT_EQ(r[3].groupName, QString::fromUtf8("Другие"));
    EXPECT_EQ(r[3].name, QString::fromUtf8("Отчёт"));

    // two groups with one id: one submenu, named after the group of the first report found
    const std::vector<AdvReportGroup> groups = AdvPeriodGroups(r);
    // Only reports that are not by order form period groups, in order of first appearance. Indices
    // 2 and 4 share id 7 and become one group named after index 2's group, Sales; index 3 with id
    // 8 is the second; by-order indices 0 and 1 are left out.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id, 7);
    EXPECT_EQ(groups[0].name, QStringLiteral("Sales"));
    EXPECT_EQ(groups[0].reports, (std::vector<size_t> { 2, 4 }));
    EXPECT_EQ(groups[1].name, QString::fromUtf8("Другие"));
}

// Every failure is a StationError: a file that does not exist, XML cut off mid-element, a root
// that is not reports, and a report with its s container but no p. A reports root with no children
// is not an error and gives an empty list.
TEST(AdvReportsFile, MissingMalformedOrIncompleteFilesFail)
{
    QTemporaryDir dir;
    EXPECT_THROW(ReadAdvReports(dir.filePath(QStringLiteral("ADV_REPORTS.xml"))), StationError);
    EXPECT_THROW(ParseAdvReports("<reports><g><report name='x'>", QStringLiteral("cut")), StationError);
    EXPECT_THROW(ParseAdvReports("<other/>", QStringLiteral("no reports")), StationError);
    // a report without its second container
    EXPECT_THROW(ParseAdvReports("<reports><g id='1'><report name='x'><s/></report></g></reports>", QStringLiteral("one")),
        StationError);
    EXPECT_TRUE(ParseAdvReports("<reports/>", QStringLiteral("empty")).empty());
}

// Reads the sample installed with the build: it must hold at least two reports, at least one by
// order, and at least one period group. Every report's file must exist in the same ADV_REPORTS
// directory.
TEST(AdvReportsFile, TheShippedSampleHasOrderAndPeriodReports)
{
    const TAdvReports r = ReadAdvReports(QStringLiteral(DSP_BIN_DIR "/ADV_REPORTS/ADV_REPORTS.xml"));
    ASSERT_GE(r.size(), 2u);
    EXPECT_TRUE(std::any_of(r.begin(), r.end(), [](const TAdvReport& a) { return a.byOrder; }));
    EXPECT_FALSE(AdvPeriodGroups(r).empty());
    for (const TAdvReport& a : r)
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral(DSP_BIN_DIR "/ADV_REPORTS/") + a.fileName)) << a.fileName.toStdString();
}

// Each case runs one statement through the by-order or the period substitution and compares the
// exact text. A by-order report replaces the placeholder of its declared orderid, in any case,
// with the order id: ':ORDERID' and ':OrderId' both become 123456001. Period reports replace
// declared ParamBegin and ParamEnd placeholders, matched without case, with the quoted dates; 7
// March stays '07.03.2015'.
TEST(AdvReportsStatements, ParametersAreSubstitutedAsDeclared)
{
    TAdvReport order;
    order.byOrder = true;
    // Parameters here carry only a name; their other members stay empty or zero.
    order.params = { { QStringLiteral("orderid"), {}, 0, {} }, { QStringLiteral("second"), {}, 0, {} } };
    TAdvReport bare;
    TAdvReport period;
    period.params = { { QStringLiteral("ParamBegin"), {}, 0, {} }, { QStringLiteral("PARAMEND"), {}, 0, {} } };
    // Only what is declared is replaced: onlyEnd leaves ':parambegin' as written, and bare leaves
    // every placeholder.
    TAdvReport onlyEnd;
    onlyEnd.params = { { QStringLiteral("paramend"), {}, 0, {} } };
    const QDate from(2015, 3, 1), to(2015, 3, 7);
    struct Case {
        const TAdvReport* report;
        bool byOrder;
        const char* in;
        const char* out;
    } cases[] = {
        { &order, true, "where ORDER_ID=:ORDERID or X=:OrderId", "where ORDER_ID=123456001 or X=123456001" },
        { &order, true, "where A=:second", "where A=:second" }, // a second parameter is never used
        { &bare, true, "where ORDER_ID=:ORDERID", "where ORDER_ID=:ORDERID" },
        { &period, false, "between :parambegin and :paramend", "between '01.03.2015' and '07.03.2015'" },
        { &onlyEnd, false, "between :parambegin and :paramend", "between :parambegin and '07.03.2015'" },
        { &bare, false, "where D=:paramend", "where D=:paramend" },
    };
    for (const Case& c : cases) {
        const QString in = QString::fromLatin1(c.in);
        const QString got = c.byOrder ? AdvOrderStatement(*c.report, in, 123456001) : AdvPeriodStatement(*c.report, in, from, to);
        EXPECT_EQ(got, QString::fromLatin1(c.out)) << c.in;
    }
}

// The proposed export name shows the period and takes the spreadsheet extension; an end of 8 March
// 00:00 shows as 07.03.2015. Asking for type 3 swaps the extension for .txt.
TEST(GridExportNames, ProposedChangedAndCompletedNames)
{
    const QDateTime from(QDate(2015, 3, 1), QTime(0, 0)), to(QDate(2015, 3, 8), QTime(0, 0));
    const QString proposed = GridExportProposedName(from, to, QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(proposed, QStringLiteral("grid (01.03.2015-07.03.2015).xlsx"));
    EXPECT_EQ(GridExportNameForType(proposed, 3), QStringLiteral("grid (01.03.2015-07.03.2015).txt"));
    // Dialog type numbers and format codes differ: per these cases types 1 to 4 add .xlsx, .xml,
    // .txt and .html, while GridExportFormat gives 1 for xlsx, 2 for html, 3 for spreadsheet XML
    // and 4 for text.
    struct Case {
        const char* name;
        int type;
        const char* chosen;
        int format;
    } cases[] = {
        { "/tmp/list", 4, "/tmp/list.html", 2 },            // no extension: the type's
        { "/tmp/list", 1, "/tmp/list.xlsx", 1 },
        { "/tmp/grid (01.03.2015-07.03.2015)", 2, "/tmp/grid (01.03.2015-07.03.2015).xml", 3 },
        { "/tmp/LIST.XLS", 2, "/tmp/LIST.xlsx", 1 },        // the spreadsheet is xlsx
        { "/tmp/list.XLSX", 3, "/tmp/list.XLSX", 1 },
        { "/tmp/list.Html", 1, "/tmp/list.Html", 2 },
        { "/tmp/list.TXT", 1, "/tmp/list.TXT", 4 },
        { "/tmp/list.dat", 4, "/tmp/list.dat", 3 },         // any other: spreadsheet XML
        { "/tmp/list.htm", 4, "/tmp/list.htm", 3 },
    };
    // A name without an extension gets the type's, and the dots inside the dated name are not
    // taken as one, so .xml is appended. A typed extension is kept in its case, except .xls, which
    // becomes .xlsx. The format is then read from the extension with case ignored, and .dat or
    // .htm fall to spreadsheet XML.
    for (const Case& c : cases) {
        const QString chosen = GridExportChosenName(QString::fromLatin1(c.name), c.type);
        EXPECT_EQ(chosen, QString::fromLatin1(c.chosen)) << c.name;
        EXPECT_EQ(GridExportFormat(chosen), c.format) << c.name;
    }
    // Applying a type's extension twice gives the same name as applying it once, for every type.
    for (int type = 1; type <= 4; ++type)
        EXPECT_EQ(GridExportNameForType(GridExportNameForType(proposed, type), type), GridExportNameForType(proposed, type));
}

// Each label line is built from fixed words and the row's fields. The address is street, 'h.'
// house, 'flt.' building, 'flat. (office)' flat; the name is the three name parts joined by
// spaces. The time comes from WAIT_DELIVERY_TIME, 14:40 rather than APPLY_TIME's 13:55, and the
// date is the 3 March both share.
TEST(OrderLabel, LinesFromTheRow)
{
    const QDateTime applied(QDate(2015, 3, 3), QTime(13, 55));
    const QDateTime due(QDate(2015, 3, 3), QTime(14, 40));
    QVariantMap full { { QStringLiteral("STREET"), QStringLiteral("Lenina") }, { QStringLiteral("HOUSE"), QStringLiteral("5") },
        { QStringLiteral("BUILDING"), QStringLiteral("2") }, { QStringLiteral("FLAT"), QStringLiteral("17") },
        { QStringLiteral("L_NAME"), QStringLiteral("Petrov") }, { QStringLiteral("F_NAME"), QStringLiteral("Ivan") },
        { QStringLiteral("M_NAME"), QStringLiteral("Ilyich") }, { QStringLiteral("APPLY_TIME"), applied },
        { QStringLiteral("WAIT_DELIVERY_TIME"), due } };
    TLabel l = ComposeLabel(full);
    EXPECT_EQ(l.address, QStringLiteral("Lenina, h. 5, flt. 2, flat. (office) 17"));
    EXPECT_EQ(l.name, QStringLiteral("Petrov Ivan Ilyich"));
    EXPECT_EQ(l.date, QStringLiteral("03.03.2015"));
    EXPECT_EQ(l.time, QStringLiteral("14:40"));
    // no building: its part is left out; an empty flat still adds its words
    full[QStringLiteral("BUILDING")] = QString();
    full[QStringLiteral("FLAT")] = QVariant();
    EXPECT_EQ(ComposeLabel(full).address, QStringLiteral("Lenina, h. 5, flat. (office) "));
    // no row (an order sent or deleted): the lines of empty values
    l = ComposeLabel({});
    // With no fields the building part drops as before, the name is just the two spaces that
    // separate three empty parts, and date and time are empty.
    EXPECT_EQ(l.address, QStringLiteral(", h. , flat. (office) "));
    EXPECT_EQ(l.name, QStringLiteral("  "));
    EXPECT_TRUE(l.date.isEmpty());
    EXPECT_TRUE(l.time.isEmpty());
    // The label statement ends with the order id spliced in as a number, restricted to statuses
    // below 3 and undeleted orders, after a CR LF.
    EXPECT_TRUE(LabelStatement(137001371).endsWith(
        QStringLiteral("\r\nWHERE (O.ORDER_ID = 137001371) AND (O.STATUS < 3) AND (O.DELETED = 0)")));
}

// The proposal trims the name and appends the number, and number 0 proposes nothing; entries are
// the parts before '='. Resolving trims the typed text, gives the address after '=' of a matching
// entry, and returns unmatched text as typed.
TEST(MailAddressee, ProposalListAndChecks)
{
    const QStringList emails { QStringLiteral("Center12=center@example.org"), QStringLiteral("River=river@example.org") };
    EXPECT_EQ(ProposedAddressee(QStringLiteral(" Center "), 12), QStringLiteral("Center12"));
    EXPECT_TRUE(ProposedAddressee(QStringLiteral("Center"), 0).isEmpty());
    EXPECT_EQ(AddresseeEntries(emails), (QStringList { QStringLiteral("Center12"), QStringLiteral("River") }));
    EXPECT_EQ(ResolveAddressee(emails, QStringLiteral("River ")), QStringLiteral("river@example.org"));
    EXPECT_EQ(ResolveAddressee(emails, QStringLiteral("typed@example.org")), QStringLiteral("typed@example.org"));
    // AddresseeProblem gives the message to show, or an empty string when the address passes.
    // Blank or empty input is unspecified; an address missing the at sign or the dot, or holding a
    // line break, is incorrect.
    struct Case {
        const char* address;
        const char* problem;
    } cases[] = {
        { "   ", "Address of delivery isn't specified." },
        { "", "Address of delivery isn't specified." },
        { "someone@localhost", "Incorrect e-mail address!" }, // an at sign, no dot
        { "someone.example.org", "Incorrect e-mail address!" },
        { "a@b.org\r\nBcc: x@y.org", "Incorrect e-mail address!" }, // would add a header line
        { "someone@example.org", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddresseeProblem(QString::fromLatin1(c.address)), QString::fromLatin1(c.problem)) << c.address;
}

namespace {

// The list as the grid hands it over: a group, two orders, the group's footer, the footer.
GridTable sampleTable()
{
    // Six rows: a group header, two orders at level 1, a copy of the second whose time is a
    // duration on 30 December 1899, a group footer, and a footer with the same strings. Only the
    // first order carries display texts.
    GridTable t;
    t.title = QStringLiteral("Orders 01.03.2015 - 07.03.2015");
    // Each column carries a title, a width, an alignment and an empty last member; only Sum is
    // right-aligned.
    t.columns = { { QString::fromUtf8("№ of the order"), 80, Qt::AlignLeft, {} },
        { QStringLiteral("Client"), 160, Qt::AlignLeft, {} }, { QStringLiteral("Receiving time"), 120, Qt::AlignLeft, {} },
        { QStringLiteral("Sum"), 80, Qt::AlignRight, {} } };
    GridTableRow g;
    g.kind = GridTableRow::Kind::Group;
    g.text = QStringLiteral("Status : Accepted (2)");
    t.rows.push_back(g);
    GridTableRow a;
    a.level = 1;
    a.values = { QStringLiteral("1371"), QString::fromUtf8("Андрей Соколов <&>"), QDateTime(QDate(2015, 3, 3), QTime(13, 55)), 2230.5 };
    a.texts = { QStringLiteral("1371"), QString::fromUtf8("Андрей Соколов <&>"), QStringLiteral("03.03.2015 13:55"), QStringLiteral("2 230.50") };
    t.rows.push_back(a);
    GridTableRow b;
    b.level = 1;
    b.values = { QStringLiteral("1381"), QVariant(), QDateTime(QDate(2015, 3, 4), QTime(9, 5)), qlonglong(890) };
    GridTableRow way = b; // a duration: a time on the zero date
    way.values[2] = QDateTime(QDate(1899, 12, 30), QTime(0, 35));
    t.rows.push_back(b);
    t.rows.push_back(way);
    GridTableRow f;
    f.kind = GridTableRow::Kind::GroupFooter;
    f.values = { QStringLiteral("Orders: 2"), QString(), QString(), QStringLiteral("Total: 3 120.50") };
    t.rows.push_back(f);
    GridTableRow total = f;
    total.kind = GridTableRow::Kind::Footer;
    t.rows.push_back(total);
    return t;
}

// The cells of the first sheet read with openpyxl: [[{"t": type, "v": value}, ...], ...]
QJsonArray readXlsx(const QString& path)
{
    // Runs a short openpyxl script that prints every row of the active sheet as JSON, each cell as
    // its Python type name and str value, empty cells as null; a failed run or unparsable output
    // gives an empty array.
    QProcess p;
    p.start(debianPython(), { QStringLiteral("-c"), QStringLiteral(
        "import sys, json, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "print(json.dumps([[{'t': type(c.value).__name__, 'v': str(c.value) if c.value is not None else None} for c in r] "
        "for r in ws.iter_rows()]))\n"), path });
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

} // namespace

// Writes the same table in four formats, each chosen by the file's extension, and reads every file
// back to check values and their types.
TEST(GridExport, EachFormatIsWrittenAndReadsBack)
{
    QTemporaryDir dir;
    const GridTable t = sampleTable();

    // the spreadsheet, read with a reader other than ours
    const QString xlsx = dir.filePath(QStringLiteral("grid.xlsx"));
    ExportGrid(t, xlsx);
    const QJsonArray rows = readXlsx(xlsx);
    // Seven sheet rows: the header, then the group, both orders, the duration copy, the group
    // footer and the footer.
    ASSERT_EQ(rows.size(), 7) << "openpyxl could not read " << xlsx.toStdString();
    auto cell = [&rows](int r, int c) { return rows[r].toArray()[c].toObject(); };
    EXPECT_EQ(cell(0, 0)[QStringLiteral("v")].toString(), QString::fromUtf8("№ of the order"));
    EXPECT_EQ(cell(1, 0)[QStringLiteral("v")].toString(), QStringLiteral("Status : Accepted (2)"));
    EXPECT_EQ(cell(2, 1)[QStringLiteral("v")].toString(), QString::fromUtf8("Андрей Соколов <&>"));
    // Cells keep their value types. The timestamp is a datetime, and the sum is the float 2230.5
    // from the value, not its text '2 230.50'. The null client is empty, 890 is an int, and the
    // 1899-12-30 duration comes back as the time 00:35:00.
    EXPECT_EQ(cell(2, 2)[QStringLiteral("t")].toString(), QStringLiteral("datetime"));
    EXPECT_EQ(cell(2, 2)[QStringLiteral("v")].toString(), QStringLiteral("2015-03-03 13:55:00"));
    EXPECT_EQ(cell(2, 3)[QStringLiteral("t")].toString(), QStringLiteral("float"));
    EXPECT_EQ(cell(2, 3)[QStringLiteral("v")].toString(), QStringLiteral("2230.5"));
    EXPECT_EQ(cell(3, 1)[QStringLiteral("t")].toString(), QStringLiteral("NoneType")); // null stays empty
    EXPECT_EQ(cell(3, 3)[QStringLiteral("t")].toString(), QStringLiteral("int"));
    EXPECT_EQ(cell(4, 2)[QStringLiteral("t")].toString(), QStringLiteral("time"));
    EXPECT_EQ(cell(4, 2)[QStringLiteral("v")].toString(), QStringLiteral("00:35:00"));
    EXPECT_EQ(cell(6, 3)[QStringLiteral("v")].toString(), QStringLiteral("Total: 3 120.50"));

    // HTML: the list as shown, escaped
    const QString html = dir.filePath(QStringLiteral("grid.html"));
    ExportGrid(t, html);
    QFile h(html);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(h.readAll());
    EXPECT_TRUE(page.contains(QStringLiteral("<th>Receiving time</th>")));
    EXPECT_TRUE(page.contains(QString::fromUtf8("<td style=\"text-align:left\">Андрей Соколов &lt;&amp;&gt;</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral(">2 230.50</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("Status : Accepted (2)</td></tr>")));

    // spreadsheet XML: typed cells
    const QString xml = dir.filePath(QStringLiteral("grid.dat"));
    ExportGrid(t, xml);
    QFile x(xml);
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    QXmlStreamReader r(&x);
    QStringList types, values;
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("Data")) {
            types << r.attributes().value(QStringLiteral("ss:Type")).toString();
            values << r.readElementText();
        }
    ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_EQ(types.count(QStringLiteral("DateTime")), 3);
    EXPECT_EQ(types.count(QStringLiteral("Number")), 3);
    EXPECT_TRUE(values.contains(QStringLiteral("2015-03-04T09:05:00.000")));
    EXPECT_TRUE(values.contains(QStringLiteral("2230.5")));
    EXPECT_TRUE(values.contains(QStringLiteral("1899-12-31T00:35:00.000")));

    // text: one line per row, the columns lined up
    const QString txt = dir.filePath(QStringLiteral("grid.TXT"));
    ExportGrid(t, txt);
    QFile tf(txt);
    ASSERT_TRUE(tf.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(tf.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 9);
    EXPECT_TRUE(lines[2].startsWith(QString::fromUtf8("№ of the order | Client")));
    // Each column is padded to its widest cell, header and footers included, and joined by ' | '.
    // The first column takes the 14 characters of its header, and Sum is right-aligned to the 15
    // of 'Total: 3 120.50', so '2 230.50' gets seven spaces.
    EXPECT_TRUE(lines[5].contains(QString::fromUtf8("1371           | Андрей Соколов <&> | 03.03.2015 13:55 |        2 230.50")))
        << lines[5].toStdString();
    // The second order has no texts, so its line ends with the value 890 as it stands.
    EXPECT_TRUE(lines[6].endsWith(QStringLiteral("890")));

    // a folder that does not exist: a clear error, nothing written
    EXPECT_THROW(ExportGrid(t, dir.filePath(QStringLiteral("no/such/grid.xlsx"))), StationError);
    EXPECT_THROW(ExportGrid(t, dir.filePath(QStringLiteral("no/such/grid.html"))), StationError);
}
