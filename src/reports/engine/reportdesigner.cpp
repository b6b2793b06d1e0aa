#include "reports/engine/reportdesigner.h"

#include "reports/engine/reportpreview.h"
#include "reports/engine/reportrenderer.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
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
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr double S = TReportDesigner::PxPerMm;
constexpr double BandGap = 5.0; // millimetres between bands, for their captions
constexpr double Grid = 0.5;    // positions snap to half millimetres

double snap(double v)
{
    return std::round(v / Grid) * Grid;
}

const std::pair<Qt::Alignment, const char*> Alignments[] = {
    { Qt::AlignLeft | Qt::AlignVCenter, "left" },
    { Qt::AlignHCenter | Qt::AlignVCenter, "center" },
    { Qt::AlignRight | Qt::AlignVCenter, "right" },
    { Qt::AlignLeft | Qt::AlignTop, "left top" },
    { Qt::AlignRight | Qt::AlignTop, "right top" },
};

} // namespace

// One object on a band: moved by its body, resized by its lower right corner.
class DesignerObjectItem : public QGraphicsRectItem {
public:
    DesignerObjectItem(TReportDesigner& d, int band, int object, const ReportObject& o, double bandTop)
        : m_d(d)
        , m_band(band)
        , m_object(object)
        , m_bandTop(bandTop)
        , m_obj(o)
    {
        setRect(0, 0, std::max(1.0, o.width * S), std::max(1.0, o.height * S));
        setPos(o.left * S, bandTop + o.top * S);
        setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
        setAcceptHoverEvents(true);
        setData(0, band);
        setData(1, object);
    }
    int band() const { return m_band; }
    int object() const { return m_object; }

protected:
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF r = rect();
        if (m_obj.fill.isValid()) p->fillRect(r, m_obj.fill);
        if (m_obj.kind == ReportObject::Kind::Line) {
            p->setPen(QPen(m_obj.color, 1));
            p->drawLine(r.topLeft(), r.bottomRight());
        } else {
            p->setPen(QPen(m_obj.frame ? Qt::black : QColor(170, 170, 200), 1, m_obj.frame ? Qt::SolidLine : Qt::DotLine));
            p->drawRect(r);
            QFont f(m_obj.fontFamily);
            f.setPixelSize(std::max(6, int(m_obj.fontSize * 25.4 / 72 * S)));
            f.setBold(m_obj.bold);
            f.setItalic(m_obj.italic);
            p->setFont(f);
            p->setPen(m_obj.color);
            p->drawText(r.adjusted(2, 0, -2, 0), int(m_obj.align) | Qt::TextWordWrap, m_obj.text);
        }
        if (isSelected()) {
            p->setPen(QPen(Qt::blue, 1, Qt::DashLine));
            p->drawRect(r);
            p->fillRect(QRectF(r.right() - 5, r.bottom() - 5, 6, 6), Qt::blue);
        }
    }
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        const QRectF r = rect();
        m_resizing = e->pos().x() > r.right() - 8 && e->pos().y() > r.bottom() - 8;
        QGraphicsRectItem::mousePressEvent(e);
        m_d.itemSelected(m_band, m_object);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override
    {
        if (m_resizing) {
            prepareGeometryChange();
            setRect(0, 0, std::max(2.0, snap(e->pos().x() / S) * S), std::max(2.0, snap(e->pos().y() / S) * S));
            return;
        }
        QGraphicsRectItem::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override
    {
        QGraphicsRectItem::mouseReleaseEvent(e);
        m_resizing = false;
        const QPointF p = pos();
        m_d.objectGeometryChanged(m_band, m_object,
            QRectF(snap(p.x() / S), snap((p.y() - m_bandTop) / S), snap(rect().width() / S), snap(rect().height() / S)));
    }

private:
    TReportDesigner& m_d;
    int m_band, m_object;
    double m_bandTop;
    ReportObject m_obj;
    bool m_resizing = false;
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
    auto add = [this, bar](const char* name, const QString& text, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("SaveA", tr("Save"), [this] { save(); });
    add("PreviewA", tr("Preview"), &TReportDesigner::showPreview);
    bar->addSeparator();
    add("AddTextA", tr("Add text"), &TReportDesigner::addText);
    add("DeleteA", tr("Delete object"), &TReportDesigner::deleteSelected);
    bar->addSeparator();
    m_bandType = new QComboBox(bar);
    m_bandType->setObjectName(QStringLiteral("BandTypeCB"));
    for (BandType t : { BandType::ReportTitle, BandType::PageHeader, BandType::GroupHeader, BandType::MasterData,
             BandType::GroupFooter, BandType::Summary, BandType::PageFooter })
        m_bandType->addItem(bandTypeName(t), int(t));
    bar->addWidget(m_bandType);
    add("AddBandA", tr("Add band"), [this] { addBand(BandType(m_bandType->currentData().toInt())); });
    add("RemoveBandA", tr("Remove band"), [this] {
        if (m_sel.first >= 0) removeBand(m_sel.first);
    });

    auto* split = new QSplitter(this);
    layout->addWidget(split);
    m_scene = new QGraphicsScene(this);
    m_view = new QGraphicsView(m_scene, split);
    m_view->setObjectName(QStringLiteral("PageView"));
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setBackgroundBrush(QColor(200, 200, 200));
    auto* panel = new QWidget(split);
    auto* form = new QFormLayout(panel);
    m_text = new QPlainTextEdit(panel);
    m_text->setObjectName(QStringLiteral("TextME"));
    m_text->setMaximumHeight(90);
    form->addRow(tr("Text"), m_text);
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
    m_bandHeight = spin("BandHeightSE", tr("Band height, mm"), 300);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    for (QDoubleSpinBox* s : { m_left, m_top, m_width, m_height, m_size, m_bandHeight })
        connect(s, &QDoubleSpinBox::editingFinished, this, &TReportDesigner::applyProperties);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading) applyProperties();
    });
    for (QCheckBox* c : { m_bold, m_italic, m_frame, m_stretch })
        connect(c, &QCheckBox::toggled, this, &TReportDesigner::applyProperties);
    connect(m_align, &QComboBox::activated, this, &TReportDesigner::applyProperties);
    connect(m_font, &QFontComboBox::currentFontChanged, this, &TReportDesigner::applyProperties);
    connect(m_format, &QLineEdit::editingFinished, this, &TReportDesigner::applyProperties);
    resize(1200, 820);
}

TReportDesigner::~TReportDesigner() = default;

void TReportDesigner::openFile(const QString& path)
{
    try {
        setTemplate(ReportTemplate::load(path));
        m_path = path;
        m_tpl.kind = ReportTemplate::kindOfFile(path);
        setWindowTitle(tr("Report designer") + QStringLiteral(": ") + QFileInfo(path).fileName());
        m_modified = false;
    } catch (const ReportError& e) {
        QMessageBox::critical(this, tr("Error"), e.message());
    }
}

bool TReportDesigner::save()
{
    if (m_path.isEmpty())
        return false;
    try {
        m_tpl.save(m_path);
        m_modified = false;
        return true;
    } catch (const ReportError& e) {
        QMessageBox::critical(this, tr("Error"), e.message());
        return false;
    }
}

void TReportDesigner::setTemplate(const ReportTemplate& t)
{
    m_tpl = t;
    m_sel = { -1, -1 };
    rebuild();
    loadProperties();
}

double TReportDesigner::bandTop(int band) const
{
    return band >= 0 && band < int(m_bandTops.size()) ? m_bandTops[size_t(band)] : 0;
}

void TReportDesigner::rebuild()
{
    m_scene->clear();
    m_bandTops.clear();
    const double w = (m_tpl.paperWidth() - m_tpl.marginLeft - m_tpl.marginRight) * S;
    double y = 0;
    for (int b = 0; b < int(m_tpl.bands.size()); ++b) {
        const ReportBand& band = m_tpl.bands[size_t(b)];
        QString caption = bandTypeName(band.type);
        if (!band.condition.isEmpty()) caption += QStringLiteral("  ") + band.condition;
        if (!band.dataset.isEmpty()) caption += QStringLiteral("  ") + band.dataset;
        auto* label = m_scene->addSimpleText(caption);
        label->setPos(0, y);
        label->setBrush(QColor(40, 40, 90));
        y += BandGap * S;
        m_bandTops.push_back(y);
        auto* rect = m_scene->addRect(0, y, w, band.height * S, QPen(QColor(120, 120, 160)), QBrush(Qt::white));
        rect->setData(0, b);
        rect->setZValue(-1);
        for (int o = 0; o < int(band.objects.size()); ++o) {
            auto* item = new DesignerObjectItem(*this, b, o, band.objects[size_t(o)], y);
            m_scene->addItem(item);
            if (m_sel == std::pair { b, o }) item->setSelected(true);
        }
        y += band.height * S + 2;
    }
    m_scene->setSceneRect(QRectF(-10, -10, w + 20, y + 20));
}

void TReportDesigner::select(int band, int object)
{
    m_sel = { band, object };
    for (QGraphicsItem* it : m_scene->items())
        if (auto* o = dynamic_cast<DesignerObjectItem*>(it))
            o->setSelected(o->band() == band && o->object() == object);
    loadProperties();
}

void TReportDesigner::itemSelected(int band, int object)
{
    m_sel = { band, object };
    loadProperties();
}

void TReportDesigner::objectGeometryChanged(int band, int object, const QRectF& r)
{
    if (band < 0 || band >= int(m_tpl.bands.size())) return;
    ReportBand& b = m_tpl.bands[size_t(band)];
    if (object < 0 || object >= int(b.objects.size())) return;
    ReportObject& o = b.objects[size_t(object)];
    o.left = std::max(0.0, r.left());
    o.top = std::clamp(r.top(), 0.0, std::max(0.0, b.height - 1));
    o.width = r.width();
    o.height = r.height();
    m_modified = true;
    m_sel = { band, object };
    rebuild();
    loadProperties();
}

void TReportDesigner::loadProperties()
{
    m_loading = true;
    const bool has = m_sel.first >= 0 && m_sel.first < int(m_tpl.bands.size()) && m_sel.second >= 0
        && m_sel.second < int(m_tpl.bands[size_t(m_sel.first)].objects.size());
    for (QWidget* w : std::initializer_list<QWidget*> { m_text, m_left, m_top, m_width, m_height, m_font, m_size, m_bold,
             m_italic, m_align, m_frame, m_stretch, m_format })
        w->setEnabled(has);
    m_bandHeight->setEnabled(m_sel.first >= 0 && m_sel.first < int(m_tpl.bands.size()));
    if (m_bandHeight->isEnabled())
        m_bandHeight->setValue(m_tpl.bands[size_t(m_sel.first)].height);
    if (has) {
        const ReportObject& o = m_tpl.bands[size_t(m_sel.first)].objects[size_t(m_sel.second)];
        m_text->setPlainText(o.text);
        m_left->setValue(o.left);
        m_top->setValue(o.top);
        m_width->setValue(o.width);
        m_height->setValue(o.height);
        m_font->setCurrentFont(QFont(o.fontFamily));
        m_size->setValue(o.fontSize);
        m_bold->setChecked(o.bold);
        m_italic->setChecked(o.italic);
        int ai = 0;
        for (int i = 0; i < m_align->count(); ++i)
            if (m_align->itemData(i).toInt() == int(o.align)) ai = i;
        m_align->setCurrentIndex(ai);
        m_frame->setChecked(o.frame != 0);
        m_stretch->setChecked(o.stretch);
        m_format->setText(o.format);
    }
    m_loading = false;
}

void TReportDesigner::applyProperties()
{
    if (m_loading || m_sel.first < 0 || m_sel.first >= int(m_tpl.bands.size()))
        return;
    ReportBand& b = m_tpl.bands[size_t(m_sel.first)];
    b.height = m_bandHeight->value();
    if (m_sel.second >= 0 && m_sel.second < int(b.objects.size())) {
        ReportObject& o = b.objects[size_t(m_sel.second)];
        o.text = m_text->toPlainText();
        o.left = m_left->value();
        o.top = m_top->value();
        o.width = m_width->value();
        o.height = m_height->value();
        o.fontFamily = m_font->currentFont().family();
        o.fontSize = m_size->value();
        o.bold = m_bold->isChecked();
        o.italic = m_italic->isChecked();
        o.align = Qt::Alignment(m_align->currentData().toInt());
        o.frame = m_frame->isChecked() ? (o.frame ? o.frame : int(FrameAll)) : 0;
        o.stretch = m_stretch->isChecked();
        o.format = m_format->text();
    }
    m_modified = true;
    rebuild();
}

void TReportDesigner::addText()
{
    int band = m_sel.first >= 0 ? m_sel.first : 0;
    if (m_tpl.bands.empty()) addBand(BandType::MasterData), band = 0;
    ReportObject o;
    o.text = tr("Text");
    o.width = 40;
    o.height = std::min(5.0, m_tpl.bands[size_t(band)].height);
    m_tpl.bands[size_t(band)].objects.push_back(o);
    m_modified = true;
    m_sel = { band, int(m_tpl.bands[size_t(band)].objects.size()) - 1 };
    rebuild();
    loadProperties();
}

void TReportDesigner::deleteSelected()
{
    if (m_sel.first < 0 || m_sel.second < 0) return;
    auto& objs = m_tpl.bands[size_t(m_sel.first)].objects;
    if (m_sel.second >= int(objs.size())) return;
    objs.erase(objs.begin() + m_sel.second);
    m_sel.second = -1;
    m_modified = true;
    rebuild();
    loadProperties();
}

void TReportDesigner::addBand(BandType type)
{
    ReportBand b;
    b.type = type;
    b.height = 8;
    if (type == BandType::MasterData) b.dataset = QStringLiteral("ForReportsTab");
    // keep the bands in printing order
    auto pos = std::find_if(m_tpl.bands.begin(), m_tpl.bands.end(), [type](const ReportBand& x) { return int(x.type) > int(type); });
    const int index = int(pos - m_tpl.bands.begin());
    m_tpl.bands.insert(pos, b);
    m_sel = { index, -1 };
    m_modified = true;
    rebuild();
    loadProperties();
}

void TReportDesigner::removeBand(int index)
{
    if (index < 0 || index >= int(m_tpl.bands.size())) return;
    m_tpl.bands.erase(m_tpl.bands.begin() + index);
    m_sel = { -1, -1 };
    m_modified = true;
    rebuild();
    loadProperties();
}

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

void TReportDesigner::closeEvent(QCloseEvent* e)
{
    if (m_modified && !m_path.isEmpty()) {
        const auto answer = QMessageBox::question(this, windowTitle(), tr("Save the changes of the template?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) { e->ignore(); return; }
        if (answer == QMessageBox::Yes && !save()) { e->ignore(); return; }
    }
    QDialog::closeEvent(e);
}
