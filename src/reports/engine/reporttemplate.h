#pragma once
// The band report template: page set-up, bands and the objects on them, loaded from and saved
// to the XML format described in share/Reports/README.md. Both template kinds of the station
// ("*.frf", "*.fr3") are this one format; `kind` only records which one a file stands for.
//
//     ReportTemplate t = ReportTemplate::load(path);   // throws ReportError on a bad file
//     t.bands[0].objects.push_back(...); t.save(path);
//
// Threading: plain values, any thread.

#include "core/errors.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

// A bad template, expression or output file; the general error box shows it like any other.
class ReportError : public StationError {
public:
    using StationError::StationError;
};

enum class BandType { ReportTitle, PageHeader, GroupHeader, MasterData, GroupFooter, Summary, PageFooter };

QString bandTypeName(BandType type);
BandType bandTypeFromName(const QString& name); // throws ReportError

// Frame sides of an object.
enum FrameSide { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct ReportObject {
    enum class Kind { Text, Line, Rect, Image };
    Kind kind = Kind::Text;
    QString name;
    // position on the band and size, millimetres
    double left = 0, top = 0, width = 40, height = 5;
    QString text;         // Text: fixed text with [expressions]
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 9;  // points
    bool bold = false;
    bool italic = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    int frame = 0;        // FrameSide bits
    double frameWidth = 0.2; // millimetres
    QColor color = Qt::black;
    QColor fill;          // invalid: transparent
    bool stretch = false; // the band grows with this text
    bool wordWrap = true;
    QString format;       // applied to every [value]: "number:2", "date:dd.MM.yyyy", ...
    QString file;         // Image: picture file, relative to the template
};

struct ReportBand {
    BandType type = BandType::MasterData;
    QString name;
    double height = 6;    // millimetres
    QString dataset;      // MasterData: the named data set
    QString condition;    // GroupHeader: the expression whose change starts a group
    QString group;        // GroupFooter: name of its group header (empty: paired by order)
    bool startNewPage = false; // GroupHeader: each group on a new page
    std::vector<ReportObject> objects;
};

struct ReportTemplate {
    QString kind = QStringLiteral("frf"); // "frf" or "fr3"
    QString title;
    double pageWidth = 210, pageHeight = 297; // millimetres, portrait sizes
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    std::vector<ReportBand> bands;
    QString folder;       // folder of the file it was loaded from
    QString file;         // the file it was loaded from (errors name it)

    double paperWidth() const { return landscape ? pageHeight : pageWidth; }
    double paperHeight() const { return landscape ? pageWidth : pageHeight; }

    static ReportTemplate load(const QString& path);
    static ReportTemplate fromXml(const QString& xml);
    QString toXml() const;
    void save(const QString& path) const; // throws ReportError
    // The kind a file name stands for: "fr3" for the extension .fr3 in any case, else "frf".
    static QString kindOfFile(const QString& path);

    const ReportBand* band(BandType type) const;
};
