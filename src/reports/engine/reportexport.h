#pragma once
// Output of prepared pages: PDF (QPdfWriter, with a text layer), a printer, HTML (one absolutely
// positioned block per page), plain text (a character grid per page, pages separated by form
// feeds) and a spreadsheet (xlsx through libxlsxwriter: one row per line of text, one column per
// text position, numbers as numbers) or an XML workbook.
//
//     WritePdf(report, "/tmp/r.pdf");
//     ExportByExtension(report, path);   // .pdf .html/.htm .txt .xlsx .xml; throws ReportError
//
// Threading: the GUI thread (painting uses fonts).

#include "reports/engine/reportrenderer.h"

class QPrinter;

void WritePdf(const RenderedReport& report, const QString& path);
void PrintReport(const RenderedReport& report, QPrinter& printer, int fromPage = 0, int toPage = -1);
void WriteHtml(const RenderedReport& report, const QString& path);
void WriteText(const RenderedReport& report, const QString& path);
void WriteXlsx(const RenderedReport& report, const QString& path);
QString ReportAsText(const RenderedReport& report);
// Text with the frames and lines drawn in box-drawing characters, pages split by form feeds.
QString ReportAsFramedText(const RenderedReport& report);
void WriteFramedText(const RenderedReport& report, const QString& path);
// A spreadsheet as XML (the office suites' 2003 XML workbook): the cells of WriteXlsx.
QString ReportAsSpreadsheetXml(const RenderedReport& report);
void WriteSpreadsheetXml(const RenderedReport& report, const QString& path);
// By the extension (any case); an unknown extension is an error.
void ExportByExtension(const RenderedReport& report, const QString& path);
// A page as an image at the given resolution.
QImage PageImage(const RenderedReport& report, int page, double dpi);
