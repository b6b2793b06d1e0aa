#pragma once
// The preview's fixed export files: "Reports/COrderRep.html" (fixed-width pages), ".txt" (frames
// in box-drawing characters, pages split by form feeds) and ".xml" (an XML workbook), in the
// "Reports" folder under the current folder. The e-mail command sends the HTML file.
//
//     const QString path = WriteReportFile(report, ReportFile::Html);   // throws ReportError
//     AddReportFileExports(preview, ui);   // the three exports in a preview's tool bar
//
// Threading: GUI thread (the pages are measured with fonts).

#include "reports/engine/reportrenderer.h"

#include <QDir>

class TReportPreview;
class Ui;

enum class ReportFile { Html, Text, Xml };

// <folder>/Reports/COrderRep.<html|txt|xml>
QString ReportFilePath(ReportFile kind, const QString& folder = QDir::currentPath());
// Writes the file, making the "Reports" folder when needed; answers the path written.
QString WriteReportFile(const RenderedReport& report, ReportFile kind, const QString& folder = QDir::currentPath());
// Adds the three exports to the preview (actions "HtmlFileA", "TextFileA", "XmlFileA"). The
// HTML export asks before it overwrites the file; failures are shown through `ui`.
void AddReportFileExports(TReportPreview& preview, Ui& ui);
