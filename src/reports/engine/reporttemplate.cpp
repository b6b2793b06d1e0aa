/*
 * Reads and writes report templates as XML with pugixml. fromXml takes a <report> root with an
 * optional <page> and a run of <band> elements, each element child of a band becoming an object;
 * toXml writes the same shape back, and load and save add file input and output around them. The
 * helpers in the anonymous namespace turn attributes into numbers, flags, alignments and frame
 * bits and back again, writing each value in a form the readers accept. Every failure is a
 * ReportError, and load prefixes its message with the file's path.
 */
#include "reports/engine/reporttemplate.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <pugixml.hpp>

#include <array>

namespace {

// Serves both directions: bandTypeName takes the first entry with the type, and bandTypeFromName
// matches names regardless of case.
constexpr std::array<std::pair<BandType, const char*>, 7> BandNames { {
    { BandType::ReportTitle, "ReportTitle" },
    { BandType::PageHeader, "PageHeader" },
    { BandType::GroupHeader, "GroupHeader" },
    { BandType::MasterData, "MasterData" },
    { BandType::GroupFooter, "GroupFooter" },
    { BandType::Summary, "Summary" },
    { BandType::PageFooter, "PageFooter" },
} };

// An absent attribute yields def, but a present empty one yields an empty string, not def.
QString attr(const pugi::xml_node& n, const char* name, const QString& def = {})
{
    const pugi::xml_attribute a = n.attribute(name);
    return a ? QString::fromUtf8(a.value()) : def;
}

// A missing attribute yields def; present text that does not parse throws rather than falling
// back.
double num(const pugi::xml_node& n, const char* name, double def)
{
    const pugi::xml_attribute a = n.attribute(name);
    if (!a)
        return def;
    // one form whatever the desktop's locale: a decimal point; a decimal comma, as templates
    // written on such a desktop once had, is read too
    QString text = QString::fromUtf8(a.value()).trimmed();
    if (text.count(QLatin1Char(',')) == 1 && !text.contains(QLatin1Char('.')))
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok)
        throw ReportError(QStringLiteral("Attribute %1 of <%2> is not a number: %3")
                              .arg(QString::fromUtf8(name), QString::fromUtf8(n.name()), QString::fromUtf8(a.value())));
    return v;
}

// A present attribute never falls back to def: only "1", "true" or "yes" (any case) are true, so
// "no", "on" or an empty value are all false.
bool flag(const pugi::xml_node& n, const char* name, bool def)
{
    const pugi::xml_attribute a = n.attribute(name);
    if (!a)
        return def;
    const QString v = QString::fromUtf8(a.value()).toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

// Space-separated words, each setting one bit; an unknown word throws. A missing axis is filled
// in, so "right" gives AlignRight|AlignVCenter and an empty text gives left middle.
Qt::Alignment alignFrom(const QString& text)
{
    Qt::Alignment a;
    const QStringList parts = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        if (p == QLatin1String("left")) a |= Qt::AlignLeft;
        else if (p == QLatin1String("right")) a |= Qt::AlignRight;
        else if (p == QLatin1String("center")) a |= Qt::AlignHCenter;
        else if (p == QLatin1String("top")) a |= Qt::AlignTop;
        else if (p == QLatin1String("bottom")) a |= Qt::AlignBottom;
        else if (p == QLatin1String("middle")) a |= Qt::AlignVCenter;
        else throw ReportError(QStringLiteral("Unknown alignment: %1").arg(p));
    }
    if (!(a & Qt::AlignHorizontal_Mask)) a |= Qt::AlignLeft;
    if (!(a & Qt::AlignVertical_Mask)) a |= Qt::AlignVCenter;
    return a;
}

// A number as the file holds it: a decimal point, whatever the locale of the C library.
QString numberText(double v)
{
    // QString::number always uses a decimal point; 'g' with 10 significant digits writes 12.5 as
    // "12.5" and rounds values with more digits.
    return QString::number(v, 'g', 10);
}

void setNumber(pugi::xml_node& n, const char* name, double v)
{
    n.append_attribute(name) = numberText(v).toUtf8().constData();
}

// Writes one word per axis: right wins over center, top over bottom, and left and middle are the
// fallbacks, so the result always parses back through alignFrom.
QString alignName(Qt::Alignment a)
{
    QStringList parts;
    parts << (a & Qt::AlignRight ? QStringLiteral("right") : a & Qt::AlignHCenter ? QStringLiteral("center") : QStringLiteral("left"));
    parts << (a & Qt::AlignTop ? QStringLiteral("top") : a & Qt::AlignBottom ? QStringLiteral("bottom") : QStringLiteral("middle"));
    return parts.join(QLatin1Char(' '));
}

// Letters in any order; unlike alignFrom, unknown characters are ignored. "lt" gives left and top,
// and "all" gives FrameAll, since 'a' alone sets every bit.
int frameFrom(const QString& text)
{
    int f = 0;
    for (const QChar c : text.toLower()) {
        if (c == QLatin1Char('l')) f |= FrameLeft;
        else if (c == QLatin1Char('t')) f |= FrameTop;
        else if (c == QLatin1Char('r')) f |= FrameRight;
        else if (c == QLatin1Char('b')) f |= FrameBottom;
        else if (c == QLatin1Char('a')) f |= FrameAll;
    }
    return f;
}

// Writes "all" only when all four bits are set, otherwise the letters in l, t, r, b order; zero
// gives an empty text, which writeObject never writes.
QString frameName(int f)
{
    if ((f & FrameAll) == FrameAll)
        return QStringLiteral("all");
    QString s;
    if (f & FrameLeft) s += QLatin1Char('l');
    if (f & FrameTop) s += QLatin1Char('t');
    if (f & FrameRight) s += QLatin1Char('r');
    if (f & FrameBottom) s += QLatin1Char('b');
    return s;
}

// The element's tag fixes the kind and any other tag throws. Lines default to zero width and
// height, other objects to 40 by 5; font family, size and frame width default to the values
// ReportObject starts with.
ReportObject readObject(const pugi::xml_node& n)
{
    ReportObject o;
    const QString tag = QString::fromUtf8(n.name());
    if (tag == QLatin1String("text")) o.kind = ReportObject::Kind::Text;
    else if (tag == QLatin1String("line")) o.kind = ReportObject::Kind::Line;
    else if (tag == QLatin1String("rect")) o.kind = ReportObject::Kind::Rect;
    else if (tag == QLatin1String("image")) o.kind = ReportObject::Kind::Image;
    else throw ReportError(QStringLiteral("Unknown object <%1>").arg(tag));
    o.name = attr(n, "name");
    o.left = num(n, "left", 0);
    o.top = num(n, "top", 0);
    o.width = num(n, "width", o.kind == ReportObject::Kind::Line ? 0 : 40);
    o.height = num(n, "height", o.kind == ReportObject::Kind::Line ? 0 : 5);
    // The text of the element's first character-data child; with the parse flags used in fromXml,
    // a text of spaces only is kept.
    o.text = QString::fromUtf8(n.child_value());
    o.fontFamily = attr(n, "font", o.fontFamily);
    o.fontSize = num(n, "size", o.fontSize);
    o.bold = flag(n, "bold", false);
    o.italic = flag(n, "italic", false);
    o.align = alignFrom(attr(n, "align", QStringLiteral("left middle")));
    o.frame = frameFrom(attr(n, "frame"));
    o.frameWidth = num(n, "frameWidth", o.frameWidth);
    if (n.attribute("color")) o.color = QColor(attr(n, "color"));
    if (n.attribute("fill")) o.fill = QColor(attr(n, "fill"));
    o.stretch = flag(n, "stretch", false);
    o.wordWrap = flag(n, "wrap", true);
    o.format = attr(n, "format");
    o.file = attr(n, "file");
    return o;
}

// Writes the attributes readObject understands. Font, size, alignment, flags, format and text are
// written only for text objects, and bold, italic, stretch and wrap only when they differ from
// readObject's defaults, so an omitted attribute reads back as the same value.
void writeObject(pugi::xml_node parent, const ReportObject& o)
{
    const char* tag = o.kind == ReportObject::Kind::Text ? "text"
        : o.kind == ReportObject::Kind::Line             ? "line"
        : o.kind == ReportObject::Kind::Rect             ? "rect"
                                                         : "image";
    pugi::xml_node n = parent.append_child(tag);
    auto set = [&n](const char* name, const QString& v) { n.append_attribute(name) = v.toUtf8().constData(); };
    auto setNum = [&n](const char* name, double v) { setNumber(n, name, v); };
    if (!o.name.isEmpty()) set("name", o.name);
    setNum("left", o.left);
    setNum("top", o.top);
    setNum("width", o.width);
    setNum("height", o.height);
    if (o.kind == ReportObject::Kind::Text) {
        set("font", o.fontFamily);
        setNum("size", o.fontSize);
        if (o.bold) set("bold", QStringLiteral("1"));
        if (o.italic) set("italic", QStringLiteral("1"));
        set("align", alignName(o.align));
        if (o.stretch) set("stretch", QStringLiteral("1"));
        if (!o.wordWrap) set("wrap", QStringLiteral("0"));
        if (!o.format.isEmpty()) set("format", o.format);
        n.append_child(pugi::node_pcdata).set_value(o.text.toUtf8().constData());
    }
    if (o.frame) set("frame", frameName(o.frame));
    // Lines get their frame width even without a frame; other objects only when framed.
    if (o.frame || o.kind == ReportObject::Kind::Line) setNum("frameWidth", o.frameWidth);
    if (o.color != QColor(Qt::black)) set("color", o.color.name());
    if (o.fill.isValid()) set("fill", o.fill.name());
    if (!o.file.isEmpty()) set("file", o.file);
}

} // namespace

// Returns an empty string for a type missing from the table.
QString bandTypeName(BandType type)
{
    for (const auto& [t, name] : BandNames)
        if (t == type)
            return QString::fromLatin1(name);
    return {};
}

// "masterdata" matches as well as "MasterData"; a band with no type attribute passes an empty name
// and throws.
BandType bandTypeFromName(const QString& name)
{
    for (const auto& [t, n] : BandNames)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return t;
    throw ReportError(QStringLiteral("Unknown band type: %1").arg(name));
}

ReportTemplate ReportTemplate::fromXml(const QString& xml)
{
    pugi::xml_document doc;
    const QByteArray bytes = xml.toUtf8();
    // parse_ws_pcdata_single keeps a text object's content when it is only whitespace; without it
    // such a text would read back empty.
    const pugi::xml_parse_result res = doc.load_buffer(bytes.constData(), size_t(bytes.size()),
        (pugi::parse_default | pugi::parse_ws_pcdata_single) & ~pugi::parse_wnorm_attribute, pugi::encoding_utf8);
    if (!res)
        throw ReportError(QStringLiteral("Report template is not valid XML: %1 (offset %2)")
                              .arg(QString::fromUtf8(res.description()))
                              .arg(qint64(res.offset)));
    const pugi::xml_node root = doc.child("report");
    if (!root)
        throw ReportError(QStringLiteral("Report template has no <report> element"));
    ReportTemplate t;
    // The kind is lowercased, whether read or left at its default.
    t.kind = attr(root, "kind", t.kind).toLower();
    t.title = attr(root, "title");
    if (const pugi::xml_node page = root.child("page")) {
        t.pageWidth = num(page, "width", t.pageWidth);
        t.pageHeight = num(page, "height", t.pageHeight);
        // Only "landscape" in any case counts; a missing or other value means portrait. Width and
        // height are taken as written, not swapped.
        t.landscape = attr(page, "orientation").compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0;
        t.marginLeft = num(page, "left", t.marginLeft);
        t.marginTop = num(page, "top", t.marginTop);
        t.marginRight = num(page, "right", t.marginRight);
        t.marginBottom = num(page, "bottom", t.marginBottom);
    }
    // Checked after the <page> values, so zero or negative sizes throw whether they come from the
    // file or from the defaults.
    if (t.pageWidth <= 0 || t.pageHeight <= 0)
        throw ReportError(QStringLiteral("Report template has an empty page"));
    // Bands keep document order; other children of <report> are ignored. Inside a band comments
    // and text are skipped, but every element must be a known object tag.
    for (pugi::xml_node b = root.child("band"); b; b = b.next_sibling("band")) {
        ReportBand band;
        band.type = bandTypeFromName(attr(b, "type"));
        band.name = attr(b, "name");
        band.height = num(b, "height", band.height);
        band.dataset = attr(b, "dataset");
        band.condition = attr(b, "condition");
        band.group = attr(b, "group");
        band.startNewPage = flag(b, "newPage", false);
        for (pugi::xml_node o = b.first_child(); o; o = o.next_sibling())
            if (o.type() == pugi::node_element)
                band.objects.push_back(readObject(o));
        t.bands.push_back(std::move(band));
    }
    return t;
}

ReportTemplate ReportTemplate::load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Cannot open the report template %1: %2").arg(path, f.errorString()));
    ReportTemplate t;
    // Only ReportError is caught, to rethrow it with the native path in front of the message.
    try {
        t = fromXml(QString::fromUtf8(f.readAll()));
    } catch (const ReportError& e) {
        throw ReportError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), e.message()));
    }
    // folder and file are set only here; fromXml leaves them at their defaults.
    t.folder = QFileInfo(path).absolutePath();
    t.file = QFileInfo(path).absoluteFilePath();
    return t;
}

QString ReportTemplate::toXml() const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("report");
    root.append_attribute("kind") = kind.toUtf8().constData();
    if (!title.isEmpty())
        root.append_attribute("title") = title.toUtf8().constData();
    pugi::xml_node page = root.append_child("page");
    setNumber(page, "width", pageWidth);
    setNumber(page, "height", pageHeight);
    page.append_attribute("orientation") = landscape ? "landscape" : "portrait";
    setNumber(page, "left", marginLeft);
    setNumber(page, "top", marginTop);
    setNumber(page, "right", marginRight);
    setNumber(page, "bottom", marginBottom);
    for (const ReportBand& band : bands) {
        pugi::xml_node b = root.append_child("band");
        b.append_attribute("type") = bandTypeName(band.type).toUtf8().constData();
        if (!band.name.isEmpty()) b.append_attribute("name") = band.name.toUtf8().constData();
        setNumber(b, "height", band.height);
        if (!band.dataset.isEmpty()) b.append_attribute("dataset") = band.dataset.toUtf8().constData();
        if (!band.condition.isEmpty()) b.append_attribute("condition") = band.condition.toUtf8().constData();
        if (!band.group.isEmpty()) b.append_attribute("group") = band.group.toUtf8().constData();
        // Written as 1, which flag reads as true; a false value is omitted and reads back false.
        if (band.startNewPage) b.append_attribute("newPage") = 1;
        for (const ReportObject& o : band.objects)
            writeObject(b, o);
    }
    // Collects pugixml's output in memory so it can be returned as a QString.
    struct Writer : pugi::xml_writer {
        QByteArray out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
    } w;
    doc.save(w, "  ", pugi::format_default, pugi::encoding_utf8);
    return QString::fromUtf8(w.out);
}

void ReportTemplate::save(const QString& path) const
{
    QFile f(path);
    // Truncate replaces an existing file's contents entirely.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ReportError(QStringLiteral("Cannot write the report template %1: %2").arg(path, f.errorString()));
    f.write(toXml().toUtf8());
}

// Decides by suffix alone: "a.FR3" gives "fr3", any other suffix or none gives "frf".
QString ReportTemplate::kindOfFile(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("fr3"), Qt::CaseInsensitive) == 0 ? QStringLiteral("fr3")
                                                                                           : QStringLiteral("frf");
}

// Returns the first band of the type, or nullptr when there is none; the pointer refers into
// bands, so adding bands may invalidate it.
const ReportBand* ReportTemplate::band(BandType type) const
{
    for (const ReportBand& b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}
