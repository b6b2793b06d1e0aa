/*
 * An editing dialog for a report template in which m_tpl is the only model and the scene is
 * rebuilt from it after each change: bands are stacked vertically under captions, and their
 * objects are movable, resizable items. Mouse actions on items and edits in the property panel all
 * go through change(), which snapshots the template for undo, skips edits that leave its XML
 * unchanged, and marks it modified. Selection is kept twice: m_selected holds every selected
 * (band, object) pair, and m_sel is the one the panel shows. loadProperties fills the panel while
 * m_loading keeps the panel's signals from writing back. A rebuild triggered inside an item's own
 * mouse handler is queued so the item is not deleted while its event runs, and closing goes
 * through reject, which offers to save a modified template.
 */
#include "reports/engine/reportdesigner.h"

#include "reports/engine/reportpreview.h"
#include "reports/engine/reportrenderer.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// S turns millimetres into scene pixels; model values are in millimetres, multiplied by S when
// placed in the scene and divided by S when read back.
constexpr double S = TReportDesigner::PxPerMm;
constexpr double BandGap = 5.0; // millimetres between bands, for their captions
constexpr double Grid = 0.5;    // positions snap to half millimetres

// Rounds to the nearest Grid step: 12.26 / 0.5 = 24.52, which rounds to 25, and 25 * 0.5 gives
// 12.5.
double snap(double v)
{
    return std::round(v / Grid) * Grid;
}

// The rows of the alignment box, each storing its Qt::Alignment flags as item data; loadProperties
// picks the row whose data equals an object's align and shows the first row when none matches.
const std::pair<Qt::Alignment, const char*> Alignments[] = {
    { Qt::AlignLeft | Qt::AlignVCenter, "left" },
    { Qt::AlignHCenter | Qt::AlignVCenter, "center" },
    { Qt::AlignRight | Qt::AlignVCenter, "right" },
    { Qt::AlignLeft | Qt::AlignTop, "left top" },
    { Qt::AlignRight | Qt::AlignTop, "right top" },
};

} // namespace

// One object on a band: moved by its body (with the other selected ones), resized by its lower
// right corner (a line by its right end).
class DesignerObjectItem : public QGraphicsRectItem {
public:
    // Holds a copy of the object as it was at rebuild time; band and object are indexes into m_tpl
    // that hold only until the next rebuild, so each change is reported back by index and the
    // scene is rebuilt. Data slots 0 and 1 carry the same indexes.
    DesignerObjectItem(TReportDesigner& d, int band, int object, const ReportObject& o, double bandTop, const QString& folder)
        : m_d(d)
        , m_band(band)
        , m_object(object)
        , m_bandTop(bandTop)
        , m_obj(o)
    {
        // Each side is at least one pixel, so a line of height 0 still gets an area to paint and
        // hit.
        setRect(0, 0, std::max(1.0, o.width * S), std::max(1.0, o.height * S));
        // The y position includes bandTop, the scene y of the band's top edge, so an object's top
        // in millimetres is read back as (y - bandTop) / S.
        setPos(o.left * S, bandTop + o.top * S);
        setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
        setAcceptHoverEvents(true);
        setData(0, band);
        setData(1, object);
        // A relative file is resolved against the template folder; an image that fails to load
        // leaves m_image null, and paint then shows the file name instead.
        if (o.kind == ReportObject::Kind::Image && !o.file.isEmpty())
            m_image = QImage(QFileInfo(o.file).isAbsolute() ? o.file : folder + QLatin1Char('/') + o.file);
    }
    int band() const { return m_band; }
    int object() const { return m_object; }
    double bandTop() const { return m_bandTop; }
    bool isLine() const { return m_obj.kind == ReportObject::Kind::Line; }

    // A line's hit area reaches 3 pixels above and below it, so a thin line can be clicked and is
    // caught by the rubber band, which tests item shapes.
    QPainterPath shape() const override
    {
        QPainterPath path;
        path.addRect(isLine() ? rect().adjusted(0, -3, 0, 3) : rect()); // a line is easy to hit
        return path;
    }
    // The bounds must cover everything paint draws; a line's selection frame reaches 2 pixels
    // beyond it, so its bounds are widened by 4.
    QRectF boundingRect() const override { return isLine() ? rect().adjusted(-1, -4, 1, 4) : QGraphicsRectItem::boundingRect(); }

protected:
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF r = rect();
        if (m_obj.fill.isValid()) p->fillRect(r, m_obj.fill);
        if (isLine()) {
            p->setPen(QPen(m_obj.color, 1));
            // The line runs from the top-left corner to (width, height) scaled; with height 0 it
            // is horizontal.
            p->drawLine(QPointF(0, 0), QPointF(m_obj.width * S, m_obj.height * S));
        } else if (m_obj.kind == ReportObject::Kind::Image) {
            p->setPen(QPen(QColor(170, 170, 200), 1, Qt::DotLine));
            p->drawRect(r);
            if (!m_image.isNull())
                p->drawImage(QRectF(r.topLeft(), QSizeF(m_image.size()).scaled(r.size(), Qt::KeepAspectRatio)), m_image);
            else
                p->drawText(r, Qt::AlignCenter, QFileInfo(m_obj.file).fileName());
        } else {
            p->setPen(QPen(m_obj.frame ? Qt::black : QColor(170, 170, 200), 1, m_obj.frame ? Qt::SolidLine : Qt::DotLine));
            p->drawRect(r);
            QFont f(m_obj.fontFamily);
            // Points become millimetres (25.4 / 72 per point) and then pixels, so 10 pt is about
            // 3.53 mm times S; the size never drops below 6 pixels.
            f.setPixelSize(std::max(6, int(m_obj.fontSize * 25.4 / 72 * S)));
            f.setBold(m_obj.bold);
            f.setItalic(m_obj.italic);
            p->setFont(f);
            p->setPen(m_obj.color);
            p->drawText(r.adjusted(2, 0, -2, 0), int(m_obj.align) | Qt::TextWordWrap, m_obj.text);
        }
        // The selected look is a dashed frame plus a 6-pixel handle at the lower right corner,
        // which is where mousePressEvent starts a resize.
        if (isSelected()) {
            p->setPen(QPen(Qt::blue, 1, Qt::DashLine));
            p->drawRect(isLine() ? r.adjusted(0, -2, 0, 2) : r);
            p->fillRect(QRectF(r.right() - 5, r.bottom() - 5, 6, 6), Qt::blue);
        }
    }
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        const QRectF r = rect();
        // A Ctrl or Shift click extends the selection and never starts a resize.
        const bool extend = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
        // A press within 8 pixels of the right edge resizes; an object other than a line must also
        // be within 8 pixels of the bottom, so only its corner works, while a line resizes from
        // anywhere near its right end.
        m_resizing = !extend && e->pos().x() > r.right() - 8 && (isLine() || e->pos().y() > r.bottom() - 8);
        if (m_resizing && !isSelected())
            scene()->clearSelection(); // a resize works on this object alone
        // m_grip keeps the corner at the same offset from the pointer: a press 3 pixels left of
        // the corner keeps the corner 3 pixels right of the pointer during the drag.
        m_grip = r.bottomRight() - e->pos(); // the corner follows the mouse without a jump
        // The base item toggles the selection on a Ctrl click; turning Shift into Ctrl here and on
        // release makes both keys add to the selection.
        if (e->modifiers() & Qt::ShiftModifier)
            e->setModifiers(e->modifiers() | Qt::ControlModifier); // Shift adds as Ctrl does
        QGraphicsRectItem::mousePressEvent(e);
        // Runs after the base class has updated the scene selection, so the designer reads the new
        // one.
        m_d.itemSelected(m_band, m_object);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override
    {
        if (m_resizing) {
            prepareGeometryChange();
            const QPointF corner = e->pos() + m_grip;
            // Width and height follow the pointer in snapped millimetres, with at least 2 pixels;
            // a line keeps its height, so only its length changes.
            const double h = isLine() ? m_obj.height * S : std::max(2.0, snap(corner.y() / S) * S);
            setRect(0, 0, std::max(2.0, snap(corner.x() / S) * S), std::max(1.0, h));
            // The base handler is skipped so that the item does not also move while it is being
            // resized.
            return;
        }
        QGraphicsRectItem::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override
    {
        if (e->modifiers() & Qt::ShiftModifier)
            e->setModifiers(e->modifiers() | Qt::ControlModifier);
        QGraphicsRectItem::mouseReleaseEvent(e); // a Ctrl click toggles the selection here
        m_d.itemSelected(m_band, m_object);
        // A resize reports the new rectangle in millimetres relative to the band's top; the
        // designer then queues a rebuild that replaces this item.
        if (m_resizing) {
            m_resizing = false;
            const QPointF p = pos();
            m_d.objectGeometryChanged(m_band, m_object,
                QRectF(snap(p.x() / S), snap((p.y() - m_bandTop) / S), snap(rect().width() / S),
                    isLine() ? m_obj.height : snap(rect().height() / S)));
            return;
        }
        // A drag, or a click that did not move anything, writes back every selected item's
        // position; change() drops it when nothing differs.
        m_d.selectedItemsMoved();
    }

private:
    TReportDesigner& m_d;
    int m_band, m_object;
    double m_bandTop;
    ReportObject m_obj;
    QImage m_image;
    QPointF m_grip;
    bool m_resizing = false;
};

// A band's area: a click selects the band (and lets the view start a rubber band).
class DesignerBandItem : public QGraphicsRectItem {
public:
    // A Z value of -1 keeps the band under its objects, so presses on objects reach them first.
    DesignerBandItem(TReportDesigner& d, int band, const QRectF& r)
        : QGraphicsRectItem(r)
        , m_d(d)
        , m_band(band)
    {
        setData(0, band);
        setZValue(-1);
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        // A Ctrl or Shift press keeps the band that is current, so extending a selection does not
        // switch the panel to the band.
        if (!(e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
            m_d.bandClicked(m_band);
        // Ignoring the press passes it on to the view, which can then start its rubber band drag.
        e->ignore();
    }

private:
    TReportDesigner& m_d;
    int m_band;
};

TReportDesigner::TReportDesigner(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TReportDesigner"));
    setWindowTitle(tr("Report designer"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("DesignerBar"));
    layout->addWidget(bar);
    // Each action gets an object name and calls slot when triggered; the returned action lets undo
    // and redo get shortcuts and be enabled later.
    auto add = [this, bar](const char* name, const QString& text, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // save returns a value and addImage is called here without a file, so both are wrapped in
    // lambdas.
    add("SaveA", tr("Save"), [this] { save(); });
    add("PreviewA", tr("Preview"), &TReportDesigner::showPreview);
    bar->addSeparator();
    m_undoAction = add("UndoA", tr("Undo"), &TReportDesigner::undo);
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction = add("RedoA", tr("Redo"), &TReportDesigner::redo);
    m_redoAction->setShortcut(QKeySequence::Redo);
    bar->addSeparator();
    add("AddTextA", tr("Add text"), &TReportDesigner::addText);
    add("AddLineA", tr("Add line"), &TReportDesigner::addLine);
    add("AddImageA", tr("Add image"), [this] { addImage(); });
    add("DeleteA", tr("Delete object"), &TReportDesigner::deleteSelected);
    bar->addSeparator();
    m_bandType = new QComboBox(bar);
    m_bandType->setObjectName(QStringLiteral("BandTypeCB"));
    // Band types are listed in printing order; each item stores its BandType as int, which the Add
    // band action passes to addBand.
    for (BandType t : { BandType::ReportTitle, BandType::PageHeader, BandType::GroupHeader, BandType::MasterData,
             BandType::GroupFooter, BandType::Summary, BandType::PageFooter })
        m_bandType->addItem(bandTypeName(t), int(t));
    bar->addWidget(m_bandType);
    add("AddBandA", tr("Add band"), [this] { addBand(BandType(m_bandType->currentData().toInt())); });
    add("RemoveBandA", tr("Remove band"), [this] {
        // Removes the current band, whether the band itself or an object in it is current.
        if (m_sel.first >= 0) removeBand(m_sel.first);
    });

    auto* split = new QSplitter(this);
    layout->addWidget(split);
    m_scene = new QGraphicsScene(this);
    m_view = new QGraphicsView(m_scene, split);
    m_view->setObjectName(QStringLiteral("PageView"));
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setBackgroundBrush(QColor(200, 200, 200));
    m_view->setDragMode(QGraphicsView::RubberBandDrag);
    // With this mode a rubber band only has to touch an item's shape, including the widened shape
    // of a line.
    m_view->setRubberBandSelectionMode(Qt::IntersectsItemShape);
    auto* del = new QAction(m_view);
    del->setObjectName(QStringLiteral("DeleteKeyA"));
    del->setShortcut(QKeySequence::Delete);
    // The Delete key acts only while the view or its children have focus, so Delete in the panel's
    // fields edits their text.
    del->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_view->addAction(del);
    connect(del, &QAction::triggered, this, &TReportDesigner::deleteSelected);
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &TReportDesigner::sceneSelectionChanged);
    auto* panel = new QWidget(split);
    auto* form = new QFormLayout(panel);
    m_text = new QPlainTextEdit(panel);
    m_text->setObjectName(QStringLiteral("TextME"));
    m_text->setMaximumHeight(90);
    form->addRow(tr("Text"), m_text);
    // Every spin box has one decimal and a 0.5 step, the same as the half-millimetre grid; only
    // the maximum differs.
    auto spin = [panel, form](const char* name, const QString& label, double max) {
        auto* s = new QDoubleSpinBox(panel);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, max);
        s->setDecimals(1);
        s->setSingleStep(0.5);
        form->addRow(label, s);
        return s;
    };
    m_left = spin("LeftSE", tr("Left, mm"), 1000);
    m_top = spin("TopSE", tr("Top, mm"), 1000);
    m_width = spin("WidthSE", tr("Width, mm"), 1000);
    m_height = spin("HeightSE", tr("Height, mm"), 1000);
    m_font = new QFontComboBox(panel);
    m_font->setObjectName(QStringLiteral("FontCB"));
    form->addRow(tr("Font"), m_font);
    m_size = spin("SizeSE", tr("Size, pt"), 72);
    m_bold = new QCheckBox(tr("Bold"), panel);
    m_bold->setObjectName(QStringLiteral("BoldCB"));
    m_italic = new QCheckBox(tr("Italic"), panel);
    m_italic->setObjectName(QStringLiteral("ItalicCB"));
    form->addRow(m_bold, m_italic);
    m_align = new QComboBox(panel);
    m_align->setObjectName(QStringLiteral("AlignCB"));
    for (const auto& [a, name] : Alignments)
        m_align->addItem(QString::fromLatin1(name), int(a));
    form->addRow(tr("Alignment"), m_align);
    m_frame = new QCheckBox(tr("Frame"), panel);
    m_frame->setObjectName(QStringLiteral("FrameCB"));
    m_stretch = new QCheckBox(tr("Stretch"), panel);
    m_stretch->setObjectName(QStringLiteral("StretchCB"));
    form->addRow(m_frame, m_stretch);
    m_format = new QLineEdit(panel);
    m_format->setObjectName(QStringLiteral("FormatE"));
    m_format->setPlaceholderText(QStringLiteral("number:2, date:dd.MM.yyyy"));
    form->addRow(tr("Format"), m_format);
    m_imageFile = new QLineEdit(panel);
    m_imageFile->setObjectName(QStringLiteral("ImageFileE"));
    form->addRow(tr("Image file"), m_imageFile);
    m_bandHeight = spin("BandHeightSE", tr("Band height, mm"), 300);
    m_condition = new QLineEdit(panel);
    m_condition->setObjectName(QStringLiteral("ConditionE"));
    m_condition->setPlaceholderText(QStringLiteral("[ZONE_NAME]"));
    form->addRow(tr("Group condition"), m_condition);
    m_dataset = new QLineEdit(panel);
    m_dataset->setObjectName(QStringLiteral("DataSetE"));
    m_dataset->setPlaceholderText(QStringLiteral("ForReportsTab"));
    form->addRow(tr("Data set"), m_dataset);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    // Number fields apply on editingFinished, so a typed value is written once rather than on each
    // keystroke.
    for (QDoubleSpinBox* s : { m_left, m_top, m_width, m_height, m_size })
        connect(s, &QDoubleSpinBox::editingFinished, this, &TReportDesigner::applyProperties);
    connect(m_bandHeight, &QDoubleSpinBox::editingFinished, this, &TReportDesigner::applyBandProperties);
    connect(m_condition, &QLineEdit::editingFinished, this, &TReportDesigner::applyBandProperties);
    connect(m_dataset, &QLineEdit::editingFinished, this, &TReportDesigner::applyBandProperties);
    connect(m_imageFile, &QLineEdit::editingFinished, this, &TReportDesigner::applyProperties);
    // The text applies on each keystroke; m_typing gives these edits a shared undo key, so a run
    // of typing on one object is one undo step. The m_loading check stops setPlainText in
    // loadProperties from writing back.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading) return;
        m_typing = true;
        applyProperties();
        m_typing = false;
    });
    // Boxes apply as soon as they change; while loadProperties sets them, applyProperties returns
    // early because m_loading is set.
    for (QCheckBox* c : { m_bold, m_italic, m_frame, m_stretch })
        connect(c, &QCheckBox::toggled, this, &TReportDesigner::applyProperties);
    connect(m_align, &QComboBox::activated, this, &TReportDesigner::applyProperties);
    connect(m_font, &QFontComboBox::currentFontChanged, this, &TReportDesigner::applyProperties);
    connect(m_format, &QLineEdit::editingFinished, this, &TReportDesigner::applyProperties);
    resize(1200, 820);
    // Sets the undo and redo actions from canUndo and canRedo.
    updateActions();
}

TReportDesigner::~TReportDesigner()
{
    // the scene goes after the panel: its last selection change must not reach the panel
    disconnect(m_scene, nullptr, this, nullptr);
}

// For a missing file, the new template gets a 12 mm title band with a bold 14 pt caption of the
// file's base name and an empty master data band. The path is kept only as a proposal, so the
// first save asks for a location.
void TReportDesigner::openFile(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        // a template declared but not made yet: a new one with a title and a data band
        ReportTemplate t;
        t.kind = ReportTemplate::kindOfFile(path);
        t.title = QFileInfo(path).completeBaseName();
        ReportBand title;
        title.type = BandType::ReportTitle;
        title.height = 12;
        ReportObject caption;
        caption.width = 190;
        caption.height = 8;
        caption.fontSize = 14;
        caption.bold = true;
        caption.text = t.title;
        title.objects.push_back(caption);
        ReportBand data;
        data.type = BandType::MasterData;
        // An fr3 template's data band reads frxData_1; any other kind reads ForReportsTab.
        data.dataset = t.kind == QLatin1String("fr3") ? QStringLiteral("frxData_1") : QStringLiteral("ForReportsTab");
        t.bands = { title, data };
        // setTemplate clears the undo history, so the new template starts with nothing to undo.
        setTemplate(t);
        m_path.clear();
        m_proposedPath = path;
        setWindowTitle(tr("Report designer") + QStringLiteral(": ") + QFileInfo(path).fileName() + tr(" (new)"));
        m_modified = true; // not on disk yet: closing asks
        return;
    }
    // If loading fails, the error is shown and the template, path and title stay as they were.
    try {
        setTemplate(ReportTemplate::load(path));
        m_path = path;
        m_proposedPath.clear();
        // The kind is taken from the file name, whatever load put there.
        m_tpl.kind = ReportTemplate::kindOfFile(path);
        setWindowTitle(tr("Report designer") + QStringLiteral(": ") + QFileInfo(path).fileName());
        m_modified = false;
    } catch (const ReportError& e) {
        QMessageBox::critical(this, tr("Error"), e.message());
    }
}

// With no path yet, asks for one, proposing the path given to openFile or Report.fr3 in the
// current directory; m_chooseSavePath replaces the file dialog when set. Missing folders are
// created. Returns false on cancel or error, so mayClose keeps the dialog open.
bool TReportDesigner::save()
{
    QString path = m_path;
    if (path.isEmpty()) {
        const QString proposed = m_proposedPath.isEmpty() ? QDir::current().filePath(QStringLiteral("Report.fr3")) : m_proposedPath;
        path = m_chooseSavePath ? m_chooseSavePath(proposed)
                                : QFileDialog::getSaveFileName(this, tr("Save the template"), proposed,
                                    tr("Report templates (*.frf *.fr3);;All files (*)"));
        if (path.isEmpty())
            return false; // cancelled: the template stays unsaved
    }
    try {
        if (!QFileInfo(path).absoluteDir().exists() && !QDir().mkpath(QFileInfo(path).absolutePath()))
            throw ReportError(tr("Cannot make the folder %1").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
        m_tpl.save(path);
        // Only the first save adopts the chosen path; later saves write to m_path without asking.
        if (m_path.isEmpty()) {
            m_path = path;
            m_proposedPath.clear();
            setWindowTitle(tr("Report designer") + QStringLiteral(": ") + QFileInfo(path).fileName());
        }
        m_modified = false;
        return true;
    } catch (const ReportError& e) {
        QMessageBox::critical(this, tr("Error"), e.message());
        return false;
    }
}

// The selection indexes and undo snapshots refer to the old template, so all are cleared before
// the scene is rebuilt from the new one.
void TReportDesigner::setTemplate(const ReportTemplate& t)
{
    m_tpl = t;
    m_sel = { -1, -1 };
    m_selected.clear();
    m_undo.clear();
    m_redo.clear();
    m_undoKey.clear();
    rebuild();
    loadProperties();
    updateActions();
}

// The scene y of a band's top edge as recorded by the last rebuild; 0 for an index out of range.
double TReportDesigner::bandTop(int band) const
{
    return band >= 0 && band < int(m_bandTops.size()) ? m_bandTops[size_t(band)] : 0;
}

// Deletes every item and recreates them from m_tpl, restoring the selection by index. m_rebuilding
// mutes sceneSelectionChanged, so the clear does not empty m_selected. Each band takes a caption
// strip of BandGap mm, then its body, then 2 pixels; with bands of 12 and 8 mm, the first body
// starts at 5*S and the second at 22*S + 2.
void TReportDesigner::rebuild()
{
    m_rebuildPending = false;
    m_rebuilding = true;
    m_scene->clear();
    m_bandTops.clear();
    // The band width is the printable width: paper width minus both side margins.
    const double w = (m_tpl.paperWidth() - m_tpl.marginLeft - m_tpl.marginRight) * S;
    double y = 0;
    for (int b = 0; b < int(m_tpl.bands.size()); ++b) {
        const ReportBand& band = m_tpl.bands[size_t(b)];
        QString caption = bandTypeName(band.type);
        if (!band.condition.isEmpty()) caption += QStringLiteral("  ") + band.condition;
        if (!band.dataset.isEmpty()) caption += QStringLiteral("  ") + band.dataset;
        auto* label = m_scene->addSimpleText(caption);
        label->setPos(0, y);
        // The caption is highlighted only when the band itself, not an object in it, is current.
        label->setBrush(b == m_sel.first && m_sel.second < 0 ? QColor(20, 20, 200) : QColor(40, 40, 90));
        y += BandGap * S;
        m_bandTops.push_back(y);
        auto* rect = new DesignerBandItem(*this, b, QRectF(0, y, w, band.height * S));
        rect->setPen(QPen(QColor(120, 120, 160)));
        rect->setBrush(Qt::white);
        m_scene->addItem(rect);
        for (int o = 0; o < int(band.objects.size()); ++o) {
            auto* item = new DesignerObjectItem(*this, b, o, band.objects[size_t(o)], y, m_tpl.folder);
            m_scene->addItem(item);
            // The selection survives a rebuild by index, so it still points to the same objects as
            // long as none has shifted.
            if (m_selected.count({ b, o })) item->setSelected(true);
        }
        y += band.height * S + 2;
    }
    m_scene->setSceneRect(QRectF(-10, -10, w + 20, y + 20));
    m_rebuilding = false;
}

void TReportDesigner::scheduleRebuild()
{
    // the items may be in the middle of their own mouse event: rebuild once it has returned
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // Only one rebuild is ever queued. rebuild clears the flag, so if rebuild runs directly before
    // the queued call arrives, the queued call does nothing.
    QMetaObject::invokeMethod(this, [this] {
        if (m_rebuildPending) rebuild();
    }, Qt::QueuedConnection);
}

// Makes one object, or none when object is -1, the whole selection; the items are updated under
// m_rebuilding so selectionChanged does not rewrite m_selected part way through.
void TReportDesigner::select(int band, int object)
{
    m_sel = { band, object };
    m_selected.clear();
    if (object >= 0) m_selected.insert({ band, object });
    m_rebuilding = true;
    for (QGraphicsItem* it : m_scene->items())
        if (auto* o = dynamic_cast<DesignerObjectItem*>(it))
            o->setSelected(o->band() == band && o->object() == object);
    m_rebuilding = false;
    loadProperties();
}

void TReportDesigner::selectBand(int band)
{
    select(band, -1);
    rebuild(); // the band's caption is marked
}

// Called by an item after the base press or release handling: re-reads the scene selection, then
// makes the clicked object current if it is still selected; after a Ctrl click that deselects it,
// another selected object stays current.
void TReportDesigner::itemSelected(int band, int object)
{
    sceneSelectionChanged();
    if (m_selected.count({ band, object }))
        m_sel = { band, object };
    loadProperties();
}

// Makes the band current without touching m_selected. The rebuild is queued because this runs
// inside the band item's press handler, and rebuild deletes that item.
void TReportDesigner::bandClicked(int band)
{
    m_sel = { band, -1 };
    loadProperties();
    scheduleRebuild();
}

// Copies the scene's selected object items into m_selected. If the current object was deselected,
// the first remaining entry becomes current, or its band alone when none remain. If only a band
// was current and objects are now selected, the first of them becomes current.
void TReportDesigner::sceneSelectionChanged()
{
    if (m_rebuilding)
        return;
    m_selected.clear();
    for (QGraphicsItem* it : m_scene->selectedItems())
        if (auto* o = dynamic_cast<DesignerObjectItem*>(it))
            m_selected.insert({ o->band(), o->object() });
    if (m_sel.second >= 0 && !m_selected.count(m_sel))
        m_sel = m_selected.empty() ? std::pair { m_sel.first, -1 } : *m_selected.begin();
    else if (m_sel.second < 0 && !m_selected.empty())
        m_sel = *m_selected.begin();
    loadProperties();
}

// Snapshots the template, runs the edit, and compares the XML; an edit that changes nothing leaves
// undo, redo and the modified flag alone. An empty key always pushes a snapshot. A non-empty key
// pushes only when it differs from the last change's key, so a run of same-key changes is one undo
// step whose snapshot is the state before the first. The redo stack is cleared only when a step is
// pushed.
void TReportDesigner::change(const std::function<void()>& edit, const QString& key)
{
    const ReportTemplate before = m_tpl;
    // Only differences that toXml writes count as changes.
    const QString xml = m_tpl.toXml();
    edit();
    if (m_tpl.toXml() == xml)
        return;
    if (key.isEmpty() || key != m_undoKey) {
        m_undo.push_back(before);
        m_redo.clear();
    }
    m_undoKey = key;
    m_modified = true;
    updateActions();
}

void TReportDesigner::updateActions()
{
    m_undoAction->setEnabled(canUndo());
    m_redoAction->setEnabled(canRedo());
}

void TReportDesigner::undo()
{
    step(m_undo, m_redo);
}

void TReportDesigner::redo()
{
    step(m_redo, m_undo);
}

// Pushes the current template onto the other stack and restores the last snapshot from this one;
// undo and redo are this call with the stacks swapped. Object selection is dropped because its
// indexes may not exist in the restored template, and the band stays current only if its index is
// still in range. The template counts as modified even when undo returns it to its saved state.
void TReportDesigner::step(std::vector<ReportTemplate>& from, std::vector<ReportTemplate>& to)
{
    if (from.empty())
        return;
    to.push_back(std::move(m_tpl));
    m_tpl = std::move(from.back());
    from.pop_back();
    m_undoKey.clear();
    m_selected.clear();
    m_sel = { m_sel.first < int(m_tpl.bands.size()) ? m_sel.first : -1, -1 };
    m_modified = true;
    rebuild();
    loadProperties();
    updateActions();
}

// The indexes are checked because they come from an item built before the last change. Left is
// kept non-negative, and top is kept between 0 and one millimetre above the band's bottom; on an 8
// mm band, a top of 9.5 becomes 7. Width and height are taken as given.
void TReportDesigner::objectGeometryChanged(int band, int object, const QRectF& r)
{
    if (band < 0 || band >= int(m_tpl.bands.size())) return;
    if (object < 0 || object >= int(m_tpl.bands[size_t(band)].objects.size())) return;
    change([&] {
        ReportBand& b = m_tpl.bands[size_t(band)];
        ReportObject& o = b.objects[size_t(object)];
        o.left = std::max(0.0, r.left());
        o.top = std::clamp(r.top(), 0.0, std::max(0.0, b.height - 1));
        o.width = r.width();
        o.height = r.height();
    });
    // The resized object becomes the only selection, since the press cleared the others. The
    // rebuild is queued because this runs inside the item's release handler.
    m_sel = { band, object };
    m_selected = { m_sel };
    loadProperties();
    scheduleRebuild();
}

// Converts each selected item's scene position back to snapped millimetres relative to its own
// band; an object is never moved to another band. Dragged below its band, its top is clamped, so
// on an 8 mm band a drop 20 mm down gives a top of 7.
void TReportDesigner::selectedItemsMoved()
{
    change([&] {
        for (QGraphicsItem* it : m_scene->selectedItems()) {
            auto* item = dynamic_cast<DesignerObjectItem*>(it);
            if (!item || item->band() >= int(m_tpl.bands.size())) continue;
            ReportBand& b = m_tpl.bands[size_t(item->band())];
            if (item->object() >= int(b.objects.size())) continue;
            ReportObject& o = b.objects[size_t(item->object())];
            o.left = std::max(0.0, snap(item->pos().x() / S));
            o.top = std::clamp(snap((item->pos().y() - item->bandTop()) / S), 0.0, std::max(0.0, b.height - 1));
        }
    });
    loadProperties();
    // The queued rebuild runs after the item's release handler has returned, because it deletes
    // that item.
    scheduleRebuild(); // also puts an unchanged object back on the grid
}

// Fills the panel from the current band and object with m_loading set, so that the setters'
// signals do not write back. Position fields need an object; text, font and format need a text
// object; frame needs any kind but a line; image file needs an image; condition needs a group
// header; and data set needs a master data band. With no object current, the object fields keep
// their last values but are disabled.
void TReportDesigner::loadProperties()
{
    m_loading = true;
    const bool has = m_sel.first >= 0 && m_sel.first < int(m_tpl.bands.size()) && m_sel.second >= 0
        && m_sel.second < int(m_tpl.bands[size_t(m_sel.first)].objects.size());
    const ReportObject* o = has ? &m_tpl.bands[size_t(m_sel.first)].objects[size_t(m_sel.second)] : nullptr;
    const bool text = o && o->kind == ReportObject::Kind::Text;
    for (QWidget* w : std::initializer_list<QWidget*> { m_left, m_top, m_width, m_height })
        w->setEnabled(has);
    for (QWidget* w : std::initializer_list<QWidget*> { m_text, m_font, m_size, m_bold, m_italic, m_align, m_stretch, m_format })
        w->setEnabled(text);
    // The check of has comes first, so o is never read when it is null.
    m_frame->setEnabled(has && o->kind != ReportObject::Kind::Line);
    m_imageFile->setEnabled(o && o->kind == ReportObject::Kind::Image);
    const bool band = m_sel.first >= 0 && m_sel.first < int(m_tpl.bands.size());
    const ReportBand* b = band ? &m_tpl.bands[size_t(m_sel.first)] : nullptr;
    m_bandHeight->setEnabled(band);
    m_condition->setEnabled(b && b->type == BandType::GroupHeader);
    m_dataset->setEnabled(b && b->type == BandType::MasterData);
    if (b) {
        m_bandHeight->setValue(b->height);
        m_condition->setText(b->condition);
        m_dataset->setText(b->dataset);
    } else {
        m_condition->clear();
        m_dataset->clear();
    }
    if (o) {
        m_text->setPlainText(o->text);
        m_left->setValue(o->left);
        m_top->setValue(o->top);
        m_width->setValue(o->width);
        m_height->setValue(o->height);
        m_font->setCurrentFont(QFont(o->fontFamily));
        m_size->setValue(o->fontSize);
        m_bold->setChecked(o->bold);
        m_italic->setChecked(o->italic);
        int ai = 0;
        for (int i = 0; i < m_align->count(); ++i)
            if (m_align->itemData(i).toInt() == int(o->align)) ai = i;
        m_align->setCurrentIndex(ai);
        m_frame->setChecked(o->frame != 0);
        m_stretch->setChecked(o->stretch);
        m_format->setText(o->format);
        m_imageFile->setText(o->file);
    }
    m_loading = false;
}

// Writes every panel field of the current object back at once, so editing one field also rewrites
// the others from the panel; this depends on loadProperties having filled them for the same
// object. Checking Frame keeps an existing frame value or else sets FrameAll, and unchecking sets
// 0. For objects other than text, the edit stops after position, frame and file, leaving text and
// font as they were.
void TReportDesigner::applyProperties()
{
    if (m_loading || m_sel.first < 0 || m_sel.first >= int(m_tpl.bands.size()))
        return;
    ReportBand& band = m_tpl.bands[size_t(m_sel.first)];
    if (m_sel.second < 0 || m_sel.second >= int(band.objects.size()))
        return;
    // typing in the text is one undo step per object
    const QString key = m_typing ? QStringLiteral("text %1 %2").arg(m_sel.first).arg(m_sel.second) : QString();
    change([&] {
        ReportObject& o = m_tpl.bands[size_t(m_sel.first)].objects[size_t(m_sel.second)];
        o.left = m_left->value();
        o.top = m_top->value();
        o.width = m_width->value();
        o.height = m_height->value();
        if (o.kind != ReportObject::Kind::Line)
            o.frame = m_frame->isChecked() ? (o.frame ? o.frame : int(FrameAll)) : 0;
        if (o.kind == ReportObject::Kind::Image)
            o.file = m_imageFile->text().trimmed();
        if (o.kind != ReportObject::Kind::Text)
            return;
        o.text = m_text->toPlainText();
        o.fontFamily = m_font->currentFont().family();
        o.fontSize = m_size->value();
        o.bold = m_bold->isChecked();
        o.italic = m_italic->isChecked();
        o.align = Qt::Alignment(m_align->currentData().toInt());
        o.stretch = m_stretch->isChecked();
        o.format = m_format->text();
    }, key);
    rebuild();
}

// Height applies to any band; the condition is written only for group headers and the data set
// only for master data bands, both trimmed.
void TReportDesigner::applyBandProperties()
{
    if (m_loading || m_sel.first < 0 || m_sel.first >= int(m_tpl.bands.size()))
        return;
    change([&] {
        ReportBand& b = m_tpl.bands[size_t(m_sel.first)];
        b.height = m_bandHeight->value();
        if (b.type == BandType::GroupHeader)
            b.condition = m_condition->text().trimmed();
        if (b.type == BandType::MasterData)
            b.dataset = m_dataset->text().trimmed();
    });
    rebuild();
}

// Adds to the current band, or to band 0 when none is current, and an empty template first gets a
// band. The height is capped at the band's height, so a 5 mm text added to a 3 mm band becomes 3
// mm. The new object, now the last in its band, becomes the only selection.
void TReportDesigner::addObject(ReportObject o)
{
    int band = m_sel.first >= 0 && m_sel.first < int(m_tpl.bands.size()) ? m_sel.first : 0;
    change([&] {
        // The band added to an empty template is 8 mm high and reads ForReportsTab; its type is
        // the ReportBand default.
        if (m_tpl.bands.empty()) {
            ReportBand b;
            b.dataset = QStringLiteral("ForReportsTab");
            b.height = 8;
            m_tpl.bands.push_back(b);
            band = 0;
        }
        ReportBand& b = m_tpl.bands[size_t(band)];
        o.height = std::min(o.height, b.height);
        b.objects.push_back(std::move(o));
    });
    select(band, int(m_tpl.bands[size_t(band)].objects.size()) - 1);
    rebuild();
}

void TReportDesigner::addText()
{
    ReportObject o;
    o.text = tr("Text");
    o.width = 40;
    o.height = 5;
    addObject(std::move(o));
}

// A height of 0 makes the line horizontal, 1 mm below the band's top.
void TReportDesigner::addLine()
{
    ReportObject o;
    o.kind = ReportObject::Kind::Line;
    o.top = 1;
    o.width = 40;
    o.height = 0;
    addObject(std::move(o));
}

// With no file given, asks through m_chooseImage when set, or else through a file dialog opened in
// the template folder; cancelling adds nothing. A file in or below the template folder is stored
// relative to it, and one outside it keeps its full path: with folder /r, /r/img/a.png is stored
// as img/a.png, while /x/a.png stays as is.
void TReportDesigner::addImage(const QString& file)
{
    QString path = file;
    if (path.isEmpty())
        path = m_chooseImage ? m_chooseImage()
                             : QFileDialog::getOpenFileName(this, tr("Image"), m_tpl.folder, tr("Images (*.png *.jpg *.jpeg *.bmp *.gif)"));
    if (path.isEmpty())
        return;
    ReportObject o;
    o.kind = ReportObject::Kind::Image;
    o.width = 30;
    o.height = 20;
    const QString relative = m_tpl.folder.isEmpty() ? path : QDir(m_tpl.folder).relativeFilePath(path);
    o.file = relative.startsWith(QStringLiteral("..")) || QFileInfo(relative).isAbsolute() ? path : relative;
    addObject(std::move(o));
}

// With no multi-selection, deletes the current object. Afterwards no object is current, but its
// band stays current.
void TReportDesigner::deleteSelected()
{
    if (m_selected.empty() && m_sel.second >= 0)
        m_selected.insert(m_sel);
    if (m_selected.empty()) return;
    change([&] {
        // from the last so that the indexes of the others stay
        for (auto it = m_selected.rbegin(); it != m_selected.rend(); ++it) {
            if (it->first < 0 || it->first >= int(m_tpl.bands.size())) continue;
            auto& objs = m_tpl.bands[size_t(it->first)].objects;
            if (it->second >= 0 && it->second < int(objs.size()))
                objs.erase(objs.begin() + it->second);
        }
    });
    m_selected.clear();
    m_sel.second = -1;
    rebuild();
    loadProperties();
}

// New bands are 8 mm high, and a master data band reads ForReportsTab. The insert point is the
// first band with a greater BandType value, so when the bands are in order, a type already present
// goes after its last band.
void TReportDesigner::addBand(BandType type)
{
    ReportBand b;
    b.type = type;
    b.height = 8;
    if (type == BandType::MasterData) b.dataset = QStringLiteral("ForReportsTab");
    int index = 0;
    change([&] {
        // keep the bands in printing order
        auto pos = std::find_if(m_tpl.bands.begin(), m_tpl.bands.end(), [type](const ReportBand& x) { return int(x.type) > int(type); });
        index = int(pos - m_tpl.bands.begin());
        m_tpl.bands.insert(pos, b);
    });
    m_selected.clear();
    m_sel = { index, -1 };
    rebuild();
    loadProperties();
}

// A band is removed together with its objects, and one undo step restores both.
void TReportDesigner::removeBand(int index)
{
    if (index < 0 || index >= int(m_tpl.bands.size())) return;
    change([&] { m_tpl.bands.erase(m_tpl.bands.begin() + index); });
    m_selected.clear();
    m_sel = { -1, -1 };
    rebuild();
    loadProperties();
}

// Renders the template as it stands, saved or not. Each variable is answered as its name in
// brackets, so FROM_DATE shows as [FROM_DATE]. A render error is shown in place of the preview.
void TReportDesigner::showPreview()
{
    try {
        ReportRenderer r(m_tpl);
        // no data here: names show as themselves
        r.setVariables([](const QString& name, QVariant& v) {
            v = QStringLiteral("[%1]").arg(name);
            return true;
        });
        TReportPreview preview(r.render(), this);
        preview.exec();
    } catch (const ReportError& e) {
        QMessageBox::critical(this, tr("Error"), e.message());
    }
}

// True when the dialog may close: the template is unmodified, or the answer is No, or it is Yes
// and the save succeeds. Cancel, or a save that fails or is cancelled, keeps the dialog open.
// m_askSave replaces the message box when set and must return a QMessageBox button value.
bool TReportDesigner::mayClose()
{
    if (!m_modified)
        return true;
    const QString text = tr("Save the changes of the template?");
    const int answer = m_askSave ? m_askSave(text)
                                 : QMessageBox::question(this, windowTitle(), text,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    return answer != QMessageBox::Yes || save();
}

void TReportDesigner::closeEvent(QCloseEvent* e)
{
    // the dialog's close rejects it (below), which asks; the event is ignored when it stays
    QDialog::closeEvent(e);
}

void TReportDesigner::reject()
{
    // the close button, close() and Escape all end here
    if (mayClose())
        QDialog::reject();
}
