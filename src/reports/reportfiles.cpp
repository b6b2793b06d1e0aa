/*
 * Names and writes the report export files. Each kind maps to "Reports/COrderRep." plus its
 * extension under a folder, and WriteReportFile makes the Reports folder and hands the report to
 * the writer for that kind. AddReportFileExports adds the three exports to a preview. They write
 * fixed names, so each export replaces the last file of its kind, and the HTML file is also the
 * one the e-mail command sends.
 */
#include "reports/reportfiles.h"

#include "core/messages.h"
#include "core/ui.h"
#include "reports/engine/reportexport.h"
#include "reports/engine/reportpreview.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

namespace {

const char* extensionOf(ReportFile kind)
{
    switch (kind) {
    case ReportFile::Html: return "html";
    case ReportFile::Text: return "txt";
    case ReportFile::Xml: return "xml";
    }
    // Reached only for a value outside the three kinds, which falls back to html.
    return "html";
}

} // namespace

QString ReportFilePath(ReportFile kind, const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("Reports/COrderRep.") + QLatin1String(extensionOf(kind)));
}

QString WriteReportFile(const RenderedReport& report, ReportFile kind, const QString& folder)
{
    const QString path = ReportFilePath(kind, folder);
    // mkpath also succeeds when the folder already exists, so only a failure to create it raises
    // ReportError.
    if (!QDir(folder).mkpath(QStringLiteral("Reports")))
        throw ReportError(QString::fromUtf8(msg::ReportFolderNotMade).arg(QDir(folder).filePath(QStringLiteral("Reports"))));
    switch (kind) {
    case ReportFile::Html: WriteHtml(report, path); break;
    case ReportFile::Text: WriteFramedText(report, path); break;
    case ReportFile::Xml: WriteSpreadsheetXml(report, path); break;
    }
    return path;
}

void AddReportFileExports(TReportPreview& preview, Ui& ui)
{
    const struct {
        const char* name;
        const char* caption;
        ReportFile kind;
    } exports[] = { { "HtmlFileA", msg::ExportHtmlFile, ReportFile::Html }, { "TextFileA", msg::ExportTextFile, ReportFile::Text },
        { "XmlFileA", msg::ExportXmlFile, ReportFile::Xml } };
    for (const auto& e : exports) {
        const ReportFile kind = e.kind;
        // kind is copied into the lambda because e is gone once the loop ends; ui is held by
        // reference and must outlive the preview.
        preview.addExport(QLatin1String(e.name), QString::fromUtf8(e.caption), [&ui, kind](const RenderedReport& report) {
            const QString path = ReportFilePath(kind);
            // Only the HTML export asks before overwriting an existing file, and a declined
            // confirmation writes nothing; text and XML files are replaced without asking.
            if (kind == ReportFile::Html && QFileInfo::exists(path)
                && !ui.confirm(QString::fromUtf8(msg::ConfirmCaption), QString::fromUtf8(msg::ReportFileOverwrite).arg(path)))
                return;
            try {
                WriteReportFile(report, kind);
            } catch (const ReportError& err) {
                // A ReportError is shown to the user; any other exception leaves the lambda.
                ui.error(err.message());
            }
        });
        // The button says what it does; its tooltip names the file it writes.
        if (auto* a = preview.findChild<QAction*>(QLatin1String(e.name)))
            a->setToolTip(QString::fromUtf8(msg::ExportWritesTo).arg(QDir::toNativeSeparators(ReportFilePath(kind))));
    }
}
