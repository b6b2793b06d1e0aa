#include "reports/engine/reportexport.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextStream>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

constexpr double MmPerInch = 25.4;

QPageLayout layoutOf(const RenderedReport& r)
{
    const double w = r.landscape ? r.paperHeight : r.paperWidth;
    const double h = r.landscape ? r.paperWidth : r.paperHeight;
    return QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Millimeter), r.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void paintAll(const RenderedReport& report, QPagedPaintDevice& device, int from, int to)
{
    QPainter p;
    if (!p.begin(&device))
        throw ReportError(QStringLiteral("Cannot start painting the report"));
    const double s = device.logicalDpiX() / MmPerInch;
    if (to < 0 || to >= int(report.pages.size())) to = int(report.pages.size()) - 1;
    for (int i = from; i <= to; ++i) {
        if (i > from) device.newPage();
        PaintPage(p, report.pages[size_t(i)], s);
    }
    p.end();
}

QString html(QString s)
{
    return s.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ReportError(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
    if (f.write(bytes) != bytes.size())
        throw ReportError(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
}

std::vector<const PageItem*> textItems(const RenderedPage& page)
{
    std::vector<const PageItem*> items;
    for (const PageItem& it : page.items)
        if (it.kind == PageItem::Kind::Text && !it.text.trimmed().isEmpty())
            items.push_back(&it);
    std::stable_sort(items.begin(), items.end(), [](const PageItem* a, const PageItem* b) {
        if (std::abs(a->rect.top() - b->rect.top()) > 0.5) return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    return items;
}

} // namespace

void WritePdf(const RenderedReport& report, const QString& path)
{
    {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ReportError(QStringLiteral("Cannot write %1: %2").arg(path, probe.errorString()));
    }
    QPdfWriter w(path);
    w.setResolution(600);
    w.setTitle(report.title);
    w.setCreator(QStringLiteral("Dispatcher"));
    w.setPageLayout(layoutOf(report));
    paintAll(report, w, 0, -1);
}

void PrintReport(const RenderedReport& report, QPrinter& printer, int fromPage, int toPage)
{
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(report));
    paintAll(report, printer, fromPage, toPage);
}

void WriteHtml(const RenderedReport& report, const QString& path)
{
    QString out;
    QTextStream s(&out);
    s << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << html(report.title) << "</title>\n"
      << "<style>body{background:#888;margin:0}.page{position:relative;background:#fff;margin:8mm auto;"
         "overflow:hidden}.i{position:absolute;box-sizing:border-box;overflow:hidden;padding:0 0.5mm}</style>"
         "</head><body>\n";
    for (const RenderedPage& page : report.pages) {
        s << "<div class=\"page\" style=\"width:" << report.paperWidth << "mm;height:" << report.paperHeight << "mm\">\n";
        for (const PageItem& it : page.items) {
            QString style = QStringLiteral("left:%1mm;top:%2mm;width:%3mm;height:%4mm;")
                                .arg(it.rect.left(), 0, 'f', 2)
                                .arg(it.rect.top(), 0, 'f', 2)
                                .arg(std::max(0.0, it.rect.width()), 0, 'f', 2)
                                .arg(std::max(0.0, it.rect.height()), 0, 'f', 2);
            const QString border = QStringLiteral("%1mm solid %2").arg(it.frameWidth, 0, 'f', 2).arg(it.color.name());
            if (it.kind == PageItem::Kind::Line) {
                style += QStringLiteral("border-top:%1;height:0;").arg(border);
                s << "<div class=\"i\" style=\"" << style << "\"></div>\n";
                continue;
            }
            if (it.frame & FrameLeft) style += QStringLiteral("border-left:") + border + QLatin1Char(';');
            if (it.frame & FrameTop) style += QStringLiteral("border-top:") + border + QLatin1Char(';');
            if (it.frame & FrameRight) style += QStringLiteral("border-right:") + border + QLatin1Char(';');
            if (it.frame & FrameBottom) style += QStringLiteral("border-bottom:") + border + QLatin1Char(';');
            if (it.fill.isValid()) style += QStringLiteral("background:%1;").arg(it.fill.name());
            if (it.kind == PageItem::Kind::Text) {
                style += QStringLiteral("font-family:'%1';font-size:%2pt;color:%3;text-align:%4;")
                             .arg(it.fontFamily)
                             .arg(it.fontSize)
                             .arg(it.color.name())
                             .arg(it.align & Qt::AlignRight ? QStringLiteral("right")
                                     : it.align & Qt::AlignHCenter ? QStringLiteral("center")
                                                                   : QStringLiteral("left"));
                if (it.bold) style += QStringLiteral("font-weight:bold;");
                if (it.italic) style += QStringLiteral("font-style:italic;");
                if (!it.wordWrap) style += QStringLiteral("white-space:nowrap;");
                s << "<div class=\"i\" style=\"" << style << "\">" << html(it.text) << "</div>\n";
            } else {
                s << "<div class=\"i\" style=\"" << style << "\"></div>\n";
            }
        }
        s << "</div>\n";
    }
    s << "</body></html>\n";
    s.flush();
    writeFile(path, out.toUtf8());
}

QString ReportAsText(const RenderedReport& report)
{
    constexpr double CharMm = 2.0; // one column of the grid
    constexpr double LineMm = 4.2; // one line of the grid
    QString out;
    for (size_t p = 0; p < report.pages.size(); ++p) {
        if (p > 0) out += QLatin1Char('\f');
        std::map<int, QString> lines;
        for (const PageItem* it : textItems(report.pages[p])) {
            int row = int(std::lround(it->rect.top() / LineMm));
            const QStringList parts = it->text.split(QLatin1Char('\n'));
            for (const QString& part : parts) {
                const QString text = part.trimmed();
                int col = int(std::lround(it->rect.left() / CharMm));
                const int width = int(it->rect.width() / CharMm);
                if (it->align & Qt::AlignRight) col += std::max(0, width - int(text.size()));
                else if (it->align & Qt::AlignHCenter) col += std::max(0, (width - int(text.size())) / 2);
                QString& line = lines[row++];
                if (line.size() < col) line += QString(col - line.size(), QLatin1Char(' '));
                else if (!line.isEmpty() && line.size() >= col) line += QLatin1Char(' ');
                line += text;
            }
        }
        int last = -1;
        for (const auto& [row, text] : lines) {
            if (last >= 0)
                out += QString(std::min(2, std::max(1, row - last)), QLatin1Char('\n'));
            out += text;
            last = row;
        }
        out += QLatin1Char('\n');
    }
    return out;
}

void WriteText(const RenderedReport& report, const QString& path)
{
    writeFile(path, ReportAsText(report).toUtf8());
}

void WriteXlsx(const RenderedReport& report, const QString& path)
{
    // columns: the distinct left edges of the text items (1 mm apart at least)
    std::set<int> lefts;
    for (const RenderedPage& page : report.pages)
        for (const PageItem* it : textItems(page))
            lefts.insert(int(std::lround(it->rect.left())));
    std::vector<int> cols;
    for (int l : lefts)
        if (cols.empty() || l - cols.back() >= 2)
            cols.push_back(l);
    auto column = [&cols](double left) {
        const int l = int(std::lround(left));
        auto it = std::upper_bound(cols.begin(), cols.end(), l + 1);
        return it == cols.begin() ? 0 : int(it - cols.begin()) - 1;
    };
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb)
        throw ReportError(QStringLiteral("Cannot write %1").arg(path));
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    int row = 0;
    for (const RenderedPage& page : report.pages) {
        double lastTop = -1000;
        for (const PageItem* it : textItems(page)) {
            if (std::abs(it->rect.top() - lastTop) > 0.5) {
                if (lastTop > -1000) ++row;
                lastTop = it->rect.top();
            }
            const QString text = it->text.trimmed();
            const int col = column(it->rect.left());
            QString digits = text;
            digits.remove(QLatin1Char(' '));
            bool isNumber = false;
            const double n = digits.toDouble(&isNumber);
            lxw_format* fmt = it->bold ? bold : nullptr;
            if (isNumber && !digits.isEmpty())
                worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), n, fmt);
            else
                worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(), fmt);
        }
        row += 2;
    }
    for (size_t c = 0; c < cols.size(); ++c) {
        const double next = c + 1 < cols.size() ? cols[c + 1] : report.paperWidth;
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::max(4.0, (next - cols[c]) / 2.0), nullptr);
    }
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        throw ReportError(QStringLiteral("Cannot write %1: %2").arg(path, QString::fromUtf8(lxw_strerror(err))));
}

void ExportByExtension(const RenderedReport& report, const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("pdf")) WritePdf(report, path);
    else if (ext == QLatin1String("html") || ext == QLatin1String("htm")) WriteHtml(report, path);
    else if (ext == QLatin1String("txt")) WriteText(report, path);
    else if (ext == QLatin1String("xlsx")) WriteXlsx(report, path);
    else throw ReportError(QStringLiteral("Unknown export format: %1 (use .pdf, .html, .txt or .xlsx)").arg(path));
}

QImage PageImage(const RenderedReport& report, int page, double dpi)
{
    const double s = dpi / MmPerInch;
    QImage img(QSize(int(report.paperWidth * s), int(report.paperHeight * s)), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(dpi / MmPerInch * 1000));
    img.setDotsPerMeterY(int(dpi / MmPerInch * 1000));
    img.fill(Qt::white);
    if (page >= 0 && page < int(report.pages.size())) {
        QPainter p(&img);
        PaintPage(p, report.pages[size_t(page)], s);
    }
    return img;
}
