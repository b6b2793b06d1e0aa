#pragma once
// Export and printing of the order list as shown: the grid hands over a GridTable (its visible
// columns in their order, every record with the groups expanded, group and footer rows), and
// these functions write it as a spreadsheet (xlsx through libxlsxwriter), HTML, spreadsheet XML
// or text, or paint it on pages for the print preview. Also the rules of the export dialog's
// file name.
//
//     GridTable t = ...;                               // from the grid (app/)
//     ExportGrid(t, "/tmp/grid (01.03.2015-07.03.2015).xlsx");   // the format by the extension
//     PaintGridPages(t, printer);                      // the print preview's pages
//
// Threading: the GUI thread (painting measures fonts); the writers alone run anywhere.

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <vector>

class QPagedPaintDevice;
class QPainter;

struct GridTableColumn {
    QString caption;
    int width = 80; // pixels on the screen
    Qt::Alignment align = Qt::AlignLeft;
    QString format; // display format of dates ("dd.MM.yyyy hh:mm"); numbers: decimals "0.00"
};

struct GridTableRow {
    enum class Kind { Data, Group, GroupFooter, Footer };
    Kind kind = Kind::Data;
    int level = 0;        // nesting of groups (0 outermost)
    QString text;         // Group: the group's caption
    QVariantList values;  // Data: typed values; GroupFooter / Footer: the texts under the columns
    QStringList texts;    // Data: the texts as shown (empty: made from the values)
    QColor background;    // Data: the row's colour (invalid: none)
};

struct GridTable {
    QString title;
    std::vector<GridTableColumn> columns;
    std::vector<GridTableRow> rows;
    // The text a cell shows (dates by the column's format, numbers as the grid shows them).
    QString cellText(const GridTableRow& row, int column) const;
};

// ---- the export dialog's file name ----------------------------------------------------------
// Filter types 1..4: "EXCEL", "XML", "TEXT", "HTML" -> ".xlsx", ".xml", ".txt", ".html".
QString GridExportExtension(int type);
// "grid (" first day "-" last day (the exclusive end minus one day) ").xlsx", days in the
// given short date format.
QString GridExportProposedName(const QDateTime& periodFrom, const QDateTime& periodTo, const QString& shortDateFormat);
// The extension of a name: the text after its last dot when that is letters and digits only
// ("grid (01.03.2015-07.03.2015)" has none); with the dot, empty when none.
QString GridExportFileExtension(const QString& name);
// A change of the filter type in the dialog: the proposed name's extension becomes the type's.
QString GridExportNameForType(const QString& name, int type);
// On confirmation: a name without extension gets the type's; ".xls" becomes ".xlsx" (the
// spreadsheet is written in the xlsx format).
QString GridExportChosenName(const QString& name, int type);
// Format by the extension, any case: 1 spreadsheet (.xlsx, .xls), 2 HTML (.html), 3
// spreadsheet XML (.xml and any other), 4 text (.txt).
int GridExportFormat(const QString& path);

// ---- writers (throw StationError when the file cannot be written) ----------------------------
void ExportGrid(const GridTable& table, const QString& path); // by GridExportFormat
void WriteGridXlsx(const GridTable& table, const QString& path);
void WriteGridHtml(const GridTable& table, const QString& path);
void WriteGridXml(const GridTable& table, const QString& path);
void WriteGridText(const GridTable& table, const QString& path);

// ---- printing ---------------------------------------------------------------------------------
// Paints the table on the device's pages: the title, the column header on every page, group
// rows and footers shaded gray, the columns scaled to the page width; returns the page count.
int PaintGridPages(const GridTable& table, QPagedPaintDevice& device);
