/*
 * Turns a GridTable into files and printed pages: it formats cell text, derives file names and
 * formats for the export dialog, and writes xlsx, HTML, spreadsheet XML or plain text, or paints
 * pages. ExportGrid picks a writer from the file's extension through GridExportFormat, which
 * relies on GridExportFileExtension. The writers share the type tests, date conversion and decimal
 * rule in the unnamed namespace, so numbers and dates come out alike in every format. The text and
 * HTML writers and the painter go through cellText. The xlsx and XML writers use the typed values
 * directly, so spreadsheets keep numbers and dates as values.
 */
#include "reports/gridexport.h"

#include "core/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <xlsxwriter.h>

#include <algorithm>

namespace {

// True for the integral and floating QMetaType ids the grid hands over. Any other type, strings
// included, is written as text.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isDate(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
}

// A QDate becomes midnight of that day, so later code can always read date() and time().
QDateTime dateOf(const QVariant& v)
{
    return v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
}

// Decimals of a numeric column ("0.00" -> 2); whole numbers keep none.
int decimalsOf(const GridTableColumn& c, const QVariant& v)
{
    // The decimals are the characters after the dot. For "0.00", size 4 and dot 1 give 4 - 1 - 1 =
    // 2. Without a dot, a Double or Float gets 2 and an integer type gets 0.
    const int dot = c.format.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        return int(c.format.size() - dot - 1);
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float ? 2 : 0;
}

// Footer and group rows carry ready texts in values. A column past the list's end gives an empty
// string, because QList::value returns a default value.
QString footerOrGroupText(const GridTableRow& r, int column)
{
    return r.values.value(column).toString();
}

void saveText(const QString& path, const QString& text)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was. The error names the path.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw StationError(QStringLiteral("%1: %2").arg(path, f.errorString()));
}

QString alignName(Qt::Alignment a)
{
    // Right is tested before centre, so a value holding both bits reads "right".
    return a & Qt::AlignRight ? QStringLiteral("right") : a & Qt::AlignHCenter ? QStringLiteral("center") : QStringLiteral("left");
}

} // namespace

QString GridTable::cellText(const GridTableRow& row, int column) const
{
    // Non-data rows skip formatting and show their stored texts.
    if (row.kind != GridTableRow::Kind::Data)
        return footerOrGroupText(row, column);
    // Texts shown by the grid win over the values. A data row with texts never looks at values.
    if (!row.texts.isEmpty())
        return row.texts.value(column);
    const QVariant v = row.values.value(column);
    if (v.isNull() || !v.isValid())
        return {};
    // The column index is not checked here, so the caller must pass one below columns.size().
    const GridTableColumn& c = columns[size_t(column)];
    if (isDate(v))
        return dateOf(v).toString(c.format.isEmpty() ? QStringLiteral("dd.MM.yyyy hh:mm") : c.format);
    if (isNumber(v)) {
        const int d = decimalsOf(c, v);
        // Numbers with decimals use fixed notation, so 3.5 with "0.00" gives "3.50". With no
        // decimals the value is cut to a whole number.
        return d > 0 ? QString::number(v.toDouble(), 'f', d) : QString::number(v.toLongLong());
    }
    return v.toString();
}

// ---- file names -------------------------------------------------------------------------------

QString GridExportExtension(int type)
{
    // Filter types 2 to 4 get their own extension. Type 1, and any other number, gets ".xlsx".
    switch (type) {
    case 2:
        return QStringLiteral(".xml");
    case 3:
        return QStringLiteral(".txt");
    case 4:
        return QStringLiteral(".html");
    default:
        return QStringLiteral(".xlsx");
    }
}

QString GridExportProposedName(const QDateTime& periodFrom, const QDateTime& periodTo, const QString& shortDateFormat)
{
    // The period end is exclusive, so its day minus one is the last day shown. From 01.03.2015 to
    // 08.03.2015 with "dd.MM.yyyy" this gives "grid (01.03.2015-07.03.2015).xlsx".
    return QStringLiteral("grid (") + periodFrom.date().toString(shortDateFormat) + QLatin1Char('-')
        + periodTo.date().addDays(-1).toString(shortDateFormat) + QStringLiteral(").xlsx");
}

QString GridExportFileExtension(const QString& name)
{
    // Only the file part is searched, so a dot in a folder name is never taken as the extension.
    const QString file = QFileInfo(name).fileName();
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    // A name without a dot, or ending in one ("report."), has no extension.
    if (dot < 0 || dot == file.size() - 1)
        return {};
    const QString ext = file.mid(dot);
    static const QRegularExpression word(QStringLiteral("^\\.[A-Za-z0-9]+$"));
    // The extension must be letters and digits. In "grid (01.03.2015-07.03.2015)" the last dot is
    // followed by "2015)", and the bracket makes it no extension.
    return word.match(ext).hasMatch() ? ext : QString();
}

QString GridExportNameForType(const QString& name, int type)
{
    const QString ext = GridExportFileExtension(name);
    const QString wanted = GridExportExtension(type);
    // The type's extension replaces the current one. A name without an extension simply gets it
    // appended, so "a" or "a.txt" with type 4 both become "a.html".
    if (ext.compare(wanted, Qt::CaseInsensitive) == 0)
        return name;
    return name.left(name.size() - ext.size()) + wanted;
}

QString GridExportChosenName(const QString& name, int type)
{
    const QString ext = GridExportFileExtension(name);
    // Only a missing extension takes the type's. Any other extension, such as ".csv", stays, and
    // GridExportFormat then writes spreadsheet XML for it.
    if (ext.isEmpty())
        return name + GridExportExtension(type);
    if (ext.compare(QLatin1String(".xls"), Qt::CaseInsensitive) == 0)
        return name.left(name.size() - ext.size()) + QStringLiteral(".xlsx");
    return name;
}

int GridExportFormat(const QString& path)
{
    // The lower-case form makes ".XLSX" and ".xlsx" equal. ".xls" also selects format 1, which is
    // written as xlsx.
    const QString ext = GridExportFileExtension(path).toLower();
    if (ext == QLatin1String(".xlsx") || ext == QLatin1String(".xls"))
        return 1;
    if (ext == QLatin1String(".html"))
        return 2;
    if (ext == QLatin1String(".txt"))
        return 4;
    return 3;
}

void ExportGrid(const GridTable& table, const QString& path)
{
    // Format 3 (".xml" and every unknown extension) falls to the default XML writer.
    switch (GridExportFormat(path)) {
    case 1:
        WriteGridXlsx(table, path);
        break;
    case 2:
        WriteGridHtml(table, path);
        break;
    case 4:
        WriteGridText(table, path);
        break;
    default:
        WriteGridXml(table, path);
    }
}

// ---- xlsx -------------------------------------------------------------------------------------

void WriteGridXlsx(const GridTable& table, const QString& path)
{
    // libxlsxwriter takes an 8-bit file name, so the path is converted by the platform's file-name
    // encoding.
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb)
        throw StationError(QStringLiteral("%1: cannot be written").arg(path));
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    // Each format is created once and shared by every cell that uses it. The workbook owns the
    // formats and frees them on close.
    lxw_format* head = workbook_add_format(wb);
    format_set_bold(head);
    format_set_bg_color(head, 0xD9D9D9);
    format_set_border(head, LXW_BORDER_THIN);
    lxw_format* group = workbook_add_format(wb);
    format_set_bold(group);
    format_set_bg_color(group, 0xEEEEEE);
    lxw_format* footer = workbook_add_format(wb);
    format_set_italic(footer);
    format_set_bg_color(footer, 0xEEEEEE);
    lxw_format* dateFmt = workbook_add_format(wb);
    format_set_num_format(dateFmt, "dd.mm.yyyy hh:mm");
    lxw_format* timeFmt = workbook_add_format(wb);
    format_set_num_format(timeFmt, "hh:mm:ss");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "0.00");

    // Row 0 holds the captions. Each table row first increments r, so table row i lands on sheet
    // row i + 1.
    lxw_row_t r = 0;
    for (size_t c = 0; c < table.columns.size(); ++c) {
        const QByteArray caption = table.columns[c].caption.toUtf8();
        worksheet_write_string(ws, r, lxw_col_t(c), caption.constData(), head);
        // Screen pixels become character widths at about 7 pixels each, at least 8. A width of 80
        // gives about 11.4.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::max(8.0, table.columns[c].width / 7.0), nullptr);
    }
    for (const GridTableRow& row : table.rows) {
        ++r;
        if (row.kind == GridTableRow::Kind::Group) {
            // A group row writes only its caption in the first cell, indented two spaces per
            // level.
            const QByteArray t = (QString(row.level * 2, QLatin1Char(' ')) + row.text).toUtf8();
            worksheet_write_string(ws, r, 0, t.constData(), group);
            continue;
        }
        for (int c = 0; c < int(table.columns.size()); ++c) {
            const QVariant v = row.values.value(c);
            if (row.kind != GridTableRow::Kind::Data) {
                const QByteArray t = v.toString().toUtf8();
                worksheet_write_string(ws, r, lxw_col_t(c), t.constData(), footer);
                continue;
            }
            // Empty data cells are skipped and stay blank.
            if (v.isNull() || !v.isValid())
                continue;
            if (isDate(v)) {
                // a duration is a time on the zero date (30.12.1899): written as a time of day
                const QDateTime d = dateOf(v);
                const bool duration = d.date() == QDate(1899, 12, 30);
                // A zero year, month and day make libxlsxwriter store the time alone. Milliseconds
                // become a fraction of the seconds.
                lxw_datetime dt { duration ? 0 : d.date().year(), duration ? 0 : d.date().month(), duration ? 0 : d.date().day(),
                    d.time().hour(), d.time().minute(), d.time().second() + d.time().msec() / 1000.0 };
                worksheet_write_datetime(ws, r, lxw_col_t(c), &dt, duration ? timeFmt : dateFmt);
            } else if (isNumber(v)) {
                // A column with decimals uses the "0.00" format whatever its own decimal count.
                // Whole-number columns use the default format.
                worksheet_write_number(ws, r, lxw_col_t(c), v.toDouble(),
                    decimalsOf(table.columns[size_t(c)], v) > 0 ? money : nullptr);
            } else {
                const QByteArray t = v.toString().toUtf8();
                worksheet_write_string(ws, r, lxw_col_t(c), t.constData(), nullptr);
            }
        }
    }
    // The file is written only here, so write errors show up at close and are reported with
    // libxlsxwriter's message.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        throw StationError(QStringLiteral("%1: %2").arg(path, QString::fromUtf8(lxw_strerror(err))));
}

// ---- HTML -------------------------------------------------------------------------------------

void WriteGridHtml(const GridTable& table, const QString& path)
{
    QString out;
    QTextStream s(&out);
    // The title is escaped both in the head and in the heading, so markup in it shows as text.
    s << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << table.title.toHtmlEscaped()
      << "</title>\n<style>table{border-collapse:collapse;font-family:sans-serif;font-size:10pt}"
         "th,td{border:1px solid #999;padding:2px 4px}th{background:#d9d9d9}"
         "tr.group td{background:#eee;font-weight:bold}tr.footer td{background:#eee;font-style:italic}</style>"
         "</head><body>\n";
    if (!table.title.isEmpty())
        s << "<h3>" << table.title.toHtmlEscaped() << "</h3>\n";
    s << "<table>\n<thead><tr>";
    for (const GridTableColumn& c : table.columns)
        s << "<th>" << c.caption.toHtmlEscaped() << "</th>";
    s << "</tr></thead>\n<tbody>\n";
    for (const GridTableRow& row : table.rows) {
        if (row.kind == GridTableRow::Kind::Group) {
            // A group row spans every column. It is indented 4 pixels plus 16 per level, so level
            // 1 gives 20px.
            s << "<tr class=\"group\"><td colspan=\"" << table.columns.size() << "\" style=\"padding-left:"
              << (4 + row.level * 16) << "px\">" << row.text.toHtmlEscaped() << "</td></tr>\n";
            continue;
        }
        s << (row.kind == GridTableRow::Kind::Data ? "<tr" : "<tr class=\"footer\"");
        // Only data rows take the row colour. Footers keep the grey of their class.
        if (row.kind == GridTableRow::Kind::Data && row.background.isValid())
            s << " style=\"background:" << row.background.name() << "\"";
        s << ">";
        for (int c = 0; c < int(table.columns.size()); ++c)
            s << "<td style=\"text-align:" << alignName(table.columns[size_t(c)].align) << "\">"
              << table.cellText(row, c).toHtmlEscaped() << "</td>";
        s << "</tr>\n";
    }
    s << "</tbody></table>\n</body></html>\n";
    s.flush();
    saveText(path, out);
}

// ---- spreadsheet XML --------------------------------------------------------------------------

void WriteGridXml(const GridTable& table, const QString& path)
{
    // HTML escaping also serves XML here, because it covers the ampersand, the angle brackets and
    // the double quote.
    auto esc = [](const QString& t) { return t.toHtmlEscaped(); };
    QString out;
    QTextStream s(&out);
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
         "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
         "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
         "<Styles>\n"
         " <Style ss:ID=\"head\"><Font ss:Bold=\"1\"/><Interior ss:Color=\"#D9D9D9\" ss:Pattern=\"Solid\"/></Style>\n"
         " <Style ss:ID=\"group\"><Font ss:Bold=\"1\"/><Interior ss:Color=\"#EEEEEE\" ss:Pattern=\"Solid\"/></Style>\n"
         " <Style ss:ID=\"footer\"><Font ss:Italic=\"1\"/></Style>\n"
         " <Style ss:ID=\"date\"><NumberFormat ss:Format=\"dd.mm.yyyy hh:mm\"/></Style>\n"
         " <Style ss:ID=\"time\"><NumberFormat ss:Format=\"hh:mm:ss\"/></Style>\n"
         " <Style ss:ID=\"money\"><NumberFormat ss:Format=\"0.00\"/></Style>\n"
         "</Styles>\n<Worksheet ss:Name=\"Orders\">\n<Table>\n";
    for (const GridTableColumn& c : table.columns)
        s << " <Column ss:Width=\"" << c.width * 3 / 4 << "\"/>\n";
    s << " <Row>";
    for (const GridTableColumn& c : table.columns)
        s << "<Cell ss:StyleID=\"head\"><Data ss:Type=\"String\">" << esc(c.caption) << "</Data></Cell>";
    s << "</Row>\n";
    for (const GridTableRow& row : table.rows) {
        if (row.kind == GridTableRow::Kind::Group) {
            // As in the xlsx writer, a group row is one bold cell indented two spaces per level.
            s << " <Row><Cell ss:StyleID=\"group\"><Data ss:Type=\"String\">" << esc(QString(row.level * 2, QLatin1Char(' ')) + row.text)
              << "</Data></Cell></Row>\n";
            continue;
        }
        s << " <Row>";
        for (int c = 0; c < int(table.columns.size()); ++c) {
            const QVariant v = row.values.value(c);
            if (row.kind != GridTableRow::Kind::Data) {
                s << "<Cell ss:StyleID=\"footer\"><Data ss:Type=\"String\">" << esc(v.toString()) << "</Data></Cell>";
            } else if (v.isNull() || !v.isValid()) {
                // An empty Cell element keeps the column positions of the following cells.
                s << "<Cell/>";
            } else if (isDate(v)) {
                // a duration (a time on the zero date) as the spreadsheet writes a time of day
                const QDateTime d = dateOf(v);
                const bool duration = d.date() == QDate(1899, 12, 30);
                // A duration is written at the time on 1899-12-31. Every other date keeps its own
                // date and time.
                s << (duration ? "<Cell ss:StyleID=\"time\">" : "<Cell ss:StyleID=\"date\">") << "<Data ss:Type=\"DateTime\">"
                  << (duration ? QStringLiteral("1899-12-31T") + d.time().toString(QStringLiteral("hh:mm:ss.zzz"))
                               : d.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")))
                  << "</Data></Cell>";
            } else if (isNumber(v)) {
                const bool money = decimalsOf(table.columns[size_t(c)], v) > 0;
                s << (money ? "<Cell ss:StyleID=\"money\">" : "<Cell>") << "<Data ss:Type=\"Number\">"
                  << QString::number(v.toDouble(), 'g', 15) << "</Data></Cell>";
            } else {
                s << "<Cell><Data ss:Type=\"String\">" << esc(v.toString()) << "</Data></Cell>";
            }
        }
        s << "</Row>\n";
    }
    s << "</Table>\n</Worksheet>\n</Workbook>\n";
    s.flush();
    saveText(path, out);
}

// ---- text -------------------------------------------------------------------------------------

void WriteGridText(const GridTable& table, const QString& path)
{
    const int n = int(table.columns.size());
    std::vector<int> width(size_t(n), 0);
    // Each column is as wide as its longest text, counting the caption and all non-group rows.
    for (int c = 0; c < n; ++c)
        width[size_t(c)] = int(table.columns[size_t(c)].caption.size());
    for (const GridTableRow& row : table.rows)
        if (row.kind != GridTableRow::Kind::Group)
            for (int c = 0; c < n; ++c)
                width[size_t(c)] = std::max(width[size_t(c)], int(table.cellText(row, c).size()));
    auto line = [&](auto cell) {
        QStringList cells;
        for (int c = 0; c < n; ++c) {
            const QString t = cell(c);
            cells << (table.columns[size_t(c)].align & Qt::AlignRight ? t.rightJustified(width[size_t(c)])
                                                                      : t.leftJustified(width[size_t(c)]));
        }
        // The trim removes the padding of a left-aligned last column and the leading spaces of a
        // right-aligned first column.
        return cells.join(QStringLiteral(" | ")).trimmed();
    };
    QStringList lines;
    if (!table.title.isEmpty())
        lines << table.title << QString();
    lines << line([&](int c) { return table.columns[size_t(c)].caption; });
    int total = 0;
    // Each column adds its width plus the three characters of " | ". Dropping the last separator
    // gives the untrimmed line length, so widths 5 and 8 give 16 dashes.
    for (int w : width)
        total += w + 3;
    lines << QString(std::max(0, total - 3), QLatin1Char('-'));
    for (const GridTableRow& row : table.rows) {
        if (row.kind == GridTableRow::Kind::Group)
            lines << QString(row.level * 2, QLatin1Char(' ')) + row.text;
        else
            lines << line([&](int c) { return table.cellText(row, c); });
    }
    saveText(path, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// ---- printing ---------------------------------------------------------------------------------

int PaintGridPages(const GridTable& table, QPagedPaintDevice& device)
{
    QPainter p(&device);
    // QPainter reports an inactive painter when the device fails to begin, for example a printer
    // that did not start.
    if (!p.isActive())
        throw StationError(QStringLiteral("The list cannot be printed: the printer did not start"));
    const double pageW = device.width();
    const double pageH = device.height();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(7);
    QFont bold = font;
    bold.setBold(true);
    QFont titleFont = font;
    titleFont.setPointSizeF(11);
    titleFont.setBold(true);
    p.setFont(font);
    // Measuring against the device gives heights in its own units, so the row height matches what
    // is painted.
    const QFontMetricsF fm(font, &device);
    const double rowH = fm.height() * 1.5;
    double total = 0;
    for (const GridTableColumn& c : table.columns)
        total += std::max(1, c.width);
    // Columns share the page width in proportion to their screen widths, each counting at least 1.
    // Widths 80 and 120 on 800 units give scale 4 and edges 0, 320, 800.
    const double scale = total > 0 ? pageW / total : 1;
    std::vector<double> x;
    double pos = 0;
    for (const GridTableColumn& c : table.columns) {
        x.push_back(pos);
        pos += std::max(1, c.width) * scale;
    }
    // The last edge is set to the page width itself, so rounding never leaves a gap at the right.
    x.push_back(pageW);
    const QColor shade(0xD9, 0xD9, 0xD9);
    const QColor light(0xEE, 0xEE, 0xEE);
    int pages = 1;
    double y = 0;
    // Every cell rect is read at the current y, so the lambda must run after y is set for the row.
    auto cellRect = [&](int c) { return QRectF(x[size_t(c)], y, x[size_t(c) + 1] - x[size_t(c)], rowH); };
    auto header = [&] {
        p.setFont(bold);
        for (int c = 0; c < int(table.columns.size()); ++c) {
            const QRectF r = cellRect(c);
            p.fillRect(r, shade);
            p.drawRect(r);
            p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                fm.elidedText(table.columns[size_t(c)].caption, Qt::ElideRight, r.width() - 4));
        }
        p.setFont(font);
        y += rowH;
    };
    // The title is painted only on the first page, 1.6 times its font height tall.
    if (!table.title.isEmpty()) {
        p.setFont(titleFont);
        const double h = QFontMetricsF(titleFont, &device).height() * 1.6;
        p.drawText(QRectF(0, 0, pageW, h), Qt::AlignLeft | Qt::AlignVCenter, table.title);
        y += h;
        p.setFont(font);
    }
    header();
    for (const GridTableRow& row : table.rows) {
        // The page break is checked before each row, and the header is repeated at the top of the
        // new page.
        if (y + rowH > pageH) {
            device.newPage();
            ++pages;
            y = 0;
            header();
        }
        if (row.kind == GridTableRow::Kind::Group) {
            const QRectF r(0, y, pageW, rowH);
            p.fillRect(r, shade);
            p.setFont(bold);
            // Group rows cross the whole page width, indented 4 units plus 12 per level.
            p.drawText(r.adjusted(4 + row.level * 12, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, row.text);
            p.setFont(font);
            y += rowH;
            continue;
        }
        const bool data = row.kind == GridTableRow::Kind::Data;
        for (int c = 0; c < int(table.columns.size()); ++c) {
            const QRectF r = cellRect(c);
            if (!data)
                p.fillRect(r, light);
            else if (row.background.isValid())
                p.fillRect(r, row.background);
            // A grey pen draws the borders and the pen is then reset, so the text stays black.
            p.setPen(QColor(0x99, 0x99, 0x99));
            p.drawRect(r);
            p.setPen(Qt::black);
            const Qt::Alignment a = (table.columns[size_t(c)].align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
            // Text that does not fit is cut with an ellipsis, 4 units narrower than the cell to
            // leave room for the padding.
            p.drawText(r.adjusted(2, 0, -2, 0), a | Qt::TextSingleLine,
                fm.elidedText(table.cellText(row, c), Qt::ElideRight, r.width() - 4));
        }
        y += rowH;
    }
    p.end();
    return pages;
}
