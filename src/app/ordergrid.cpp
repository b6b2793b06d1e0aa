/*
 * Builds the order grid: a tree view over OrderGridModel, with a group-by drop box above it and a
 * totals footer below it, plus the delegate and header that paint it. TOrderGrid owns the model
 * and keeps the view's current row and the dataset's current row in step both ways. The view's
 * currentChanged moves the dataset, the dataset's afterScroll moves the view, and m_syncing stops
 * the echo. Model rebuilds come back through afterRebuild, which re-spans group rows, restores the
 * sort indicator, resyncs focus and refreshes the footer and group box. "Active work" swaps in a
 * row filter and a sort while keeping the list's own sort, and StoreLayout and RestoreLayout carry
 * column order, widths, visibility, grouping, sort and that mode through an ini file.
 */
#include "app/ordergrid.h"

#include "core/profile.h"
#include "db/datasetmodel.h"
#include "db/orderlist.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyleOptionHeader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStaticText>
#include <QtMath>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The MIME format of a header drag. Its data is a column's field name, and the group box accepts
// drops only in this format.
const char* const kMime = "application/x-dsp-grid-column";

// Rows of the view: the font's height, or 40 pixels in touch mode.
class RowDelegate : public QStyledItemDelegate {
public:
    // The delegate holds touch by reference and reads the grid's flag on every sizeHint, so
    // setTouchRows needs only a relayout. The grid owns both the flag and the view that parents
    // this delegate.
    RowDelegate(const bool& touch, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_touch(touch)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // In touch mode the height is fixed at 40 px, whatever the font's height.
        if (m_touch)
            s.setHeight(40);
        return s;
    }
    // An order's cell as the style paints it, with its text laid out once per distinct text: the
    // grid repaints after every refresh and every alarm flash, and the texts repeat.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = qobject_cast<const OrderGridModel*>(index.model());
        // Group rows, and cells of any other model, are painted the stock way without the cache.
        if (!model || model->kind(index) != OrderGridModel::DataRow) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The cached layouts have no width set, so they cannot wrap; wrapped cells go back to the
        // base painting.
        if (opt.features & QStyleOptionViewItem::WrapText) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QString text = opt.text;
        // The text is taken out of the option so the style paints everything except the text,
        // which is drawn below from the cache.
        opt.text.clear();
        // Background, selection, image and focus frame.
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (text.isEmpty())
            return;
        // The text's place as the style lays it out: right of the image, inside the frame's margin.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, widget) + 1;
        QRect rect = opt.rect;
        if (opt.features & QStyleOptionViewItem::HasDecoration)
            rect.setLeft(rect.left() + opt.decorationSize.width() + 2 * margin);
        rect.adjust(margin, 0, -margin, 0);
        // The text colour group follows the style: Disabled for a disabled widget, and Inactive
        // when the window is not active.
        QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->save();
        painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                       : QPalette::Text));
        painter->setFont(opt.font);
        // Layouts depend on the font, so a font change empties both caches. So does their combined
        // size passing 20000 entries: with 15000 texts and 5001 elided entries, both are cleared
        // before the lookup.
        if (opt.font != m_font || m_texts.size() + m_elided.size() > 20000) {
            m_texts.clear();
            m_elided.clear();
            m_font = opt.font;
        }
        // Keyed by the text, and by the width for a text cut to fit ("…" at its end).
        QStaticText laid = layOut(text, opt.font);
        // The full layout is looked up first. Only a text wider than its rectangle gets an elided
        // layout.
        if (laid.size().width() > rect.width()) {
            // The width is part of the key because a text elides differently in each column width;
            // the same address at 120 px and at 200 px gives two entries.
            const auto key = std::make_pair(text, rect.width());
            auto it = m_elided.constFind(key);
            if (it == m_elided.cend())
                it = m_elided.insert(key, layOut(opt.fontMetrics.elidedText(text, opt.textElideMode, rect.width()), opt.font));
            laid = *it;
        }
        // QStaticText has a fractional size. Rounding it up gives alignedRect an integer size that
        // still holds the whole text.
        const QSize size(qCeil(laid.size().width()), qCeil(laid.size().height()));
        painter->drawStaticText(QStyle::alignedRect(opt.direction, opt.displayAlignment, size, rect).topLeft(), laid);
        painter->restore();
    }

private:
    // Returns the cached layout for the text, preparing it with the font on first use. Plain-text
    // format keeps order texts that look like markup from being read as rich text.
    QStaticText layOut(const QString& text, const QFont& font) const
    {
        auto it = m_texts.find(text);
        if (it == m_texts.end()) {
            QStaticText laid(text);
            laid.setTextFormat(Qt::PlainText);
            laid.prepare(QTransform(), font);
            it = m_texts.insert(text, laid);
        }
        return *it;
    }

    const bool& m_touch;
    // These members are mutable because paint() is const; they are caches only.
    mutable QFont m_font;
    mutable QHash<QString, QStaticText> m_texts;
    mutable QHash<std::pair<QString, int>, QStaticText> m_elided;
};

// Paints the grand footer under the header's sections.
class Footer : public QWidget {
public:
    Footer(TOrderGrid* grid, QWidget* parent)
        : QWidget(parent)
        , m_grid(grid)
    {
        setObjectName(QStringLiteral("GridFooter"));
        // Eight pixels above the text height leave room for the inset frame drawn around each
        // total.
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xE4, 0xE4, 0xDC));
        QHeaderView* h = m_grid->view()->header();
        // The viewport's left edge relative to the footer. sectionViewportPosition already counts
        // the horizontal scroll, so adding this offset lines each total up under its column.
        const int offset = m_grid->view()->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
        for (int c = 0; c < h->count(); ++c) {
            const QString text = m_grid->footerText(c);
            // Hidden columns and columns without a total draw nothing.
            if (text.isEmpty() || h->isSectionHidden(c))
                continue;
            const QRect cell(offset + h->sectionViewportPosition(c), 0, h->sectionSize(c), height());
            p.setPen(QColor(0x80, 0x80, 0x80));
            // The frame is inset within the cell, and the text below gets 4 px of padding on each
            // side.
            p.drawRect(cell.adjusted(1, 2, -2, -3));
            p.setPen(Qt::black);
            // Totals use the column definition's alignment, so they line up with the values above
            // them.
            p.drawText(cell.adjusted(4, 0, -4, 0), int(OrderGridModel::Columns()[size_t(c)].align), text);
        }
    }

private:
    TOrderGrid* m_grid;
};

// The header of the view: captions wrap onto two lines (so that the two forwarder times and the
// other long captions stay apart in narrow columns); the full caption is the tooltip.
class TGridHeader : public QHeaderView {
public:
    explicit TGridHeader(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        setObjectName(QStringLiteral("GridHeader"));
        setDefaultAlignment(Qt::AlignCenter);
        // Captions are wrapped in paintSection, so the header must not elide them first.
        setTextElideMode(Qt::ElideNone);
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
        // The minimum height fits two caption lines plus 8 px; with a line spacing of 16 px it is
        // at least 40 px.
        s.setHeight(std::max(s.height(), 2 * fontMetrics().lineSpacing() + 8));
        return s;
    }
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // The style draws the frame and the sort arrow; the caption is drawn wrapped here.
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        // Clearing the text makes the style draw only the frame and the sort arrow.
        opt.text.clear();
        // Ascending maps to SortDown, the same mapping QHeaderView uses itself.
        if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
            opt.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                           : QStyleOptionHeader::SortUp;
        painter->save();
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
        const QString caption = model()->headerData(logicalIndex, Qt::Horizontal).toString();
        painter->save();
        painter->setPen(palette().color(QPalette::ButtonText));
        // The caption comes from the model on every paint and wraps at word breaks within a 4 px
        // padding.
        painter->drawText(rect.adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap, caption);
        painter->restore();
    }
};

// What a column shows at most (a sample of its widest usual value).
const char* WidestValue(const QString& field)
{
    // A static hash of sample strings keyed by field name. Only their width is measured, never
    // shown. The footer samples make columns wide enough for their totals.
    static const QHash<QString, const char*> samples {
        { QStringLiteral("ORDER_NUM"), "Orders: 000" }, // the footer's count
        { QStringLiteral("RESTAURANT_NAME"), "Riverside" },
        { QStringLiteral("FIO"), "KUZNETSOVA ALEXANDRA S" },
        { QStringLiteral("EXPEDITOR_ID"), "0000" },
        { QStringLiteral("Address"), "NOVOSLOBODSKAYA h.12 flt.3 flat. (office)45" },
        { QStringLiteral("STATUS"), "In production" },
        { QStringLiteral("WAY_TIME"), "00:00" },
        { QStringLiteral("ORDER_SUMM"), "Total: 00,000.00" }, // the footer's sum
        { QStringLiteral("Total_Sum"), "Total: 00,000.00" }, // the footer's sum
        { QStringLiteral("FDiscount"), "00.00" },
        { QStringLiteral("PAYED_SUMM"), "Total: 00,000.00" }, // the footer's sum
        { QStringLiteral("DLV_TYPESTR"), "\"With delivery\"" },
        { QStringLiteral("DELETED"), "0" },
        { QStringLiteral("EXP_NAME"), "Nikita Lebedev" },
        { QStringLiteral("FGetOrder"), "False" },
        { QStringLiteral("ZONE_NAME"), "Centre north" },
        { QStringLiteral("Margin"), "-000" },
    };
    // Any field not listed gets the date-time sample.
    return samples.value(field, "00.00 00:00"); // the date-time columns
}

} // namespace

// The width is the larger of two values: the widest sample plus 14 px (22 px more for the status
// image), and the best two-line split of the caption plus 14 px.
int DefaultColumnWidth(int column, const QFontMetrics& fm)
{
    // Wide enough for the usual value and for the caption on two lines.
    const OrderGridColumn& def = OrderGridModel::Columns()[size_t(column)];
    const QString field = QString::fromLatin1(def.field);
    int content = fm.horizontalAdvance(QString::fromUtf8(WidestValue(field))) + 14;
    if (field == QLatin1String("STATUS"))
        content += 22; // the status image
    const QStringList words = QString::fromUtf8(def.caption).split(QLatin1Char(' '));
    int caption = 0;
    // Tries each split of the caption's words into two lines, from all on the second line (split
    // 0) to all on the first, and keeps the smallest widest line. For "Time of delivery" it checks
    // "|Time of delivery", "Time|of delivery", "Time of|delivery" and "Time of delivery|".
    for (int split = 0; split <= words.size(); ++split) {
        const int first = fm.horizontalAdvance(words.mid(0, split).join(QLatin1Char(' ')));
        const int second = fm.horizontalAdvance(words.mid(split).join(QLatin1Char(' ')));
        const int w = std::max(first, second);
        caption = split == 0 ? w : std::min(caption, w);
    }
    return std::max(content, caption + 14);
}

// ---- the view ----------------------------------------------------------------------------------

void TOrderGridView::keyboardSearch(const QString& search)
{
    // Incremental search on "№ of the order": the first order (in the shown order) whose
    // number starts with the typed text.
    auto* m = qobject_cast<OrderGridModel*>(model());
    // An empty search returns without restarting the typed text.
    if (!m || search.isEmpty())
        return;
    // Keys typed within the keyboard input interval add to the text searched.
    if (!m_typing.isValid() || m_typing.elapsed() > QApplication::keyboardInputInterval())
        m_search.clear();
    m_typing.start();
    m_search += search;
    const QString text = m_search;
    const int column = OrderGridModel::columnOf(QStringLiteral("ORDER_NUM"));
    // Walks in model order and descends into group rows through their column-0 index, where their
    // children hang. It returns the first order row whose number starts with the text, ignoring
    // case.
    std::function<QModelIndex(const QModelIndex&)> walk = [&](const QModelIndex& parent) -> QModelIndex {
        for (int r = 0; r < m->rowCount(parent); ++r) {
            const QModelIndex i = m->index(r, column, parent);
            const auto k = m->kind(i);
            if (k == OrderGridModel::GroupRow) {
                const QModelIndex found = walk(m->index(r, 0, parent));
                if (found.isValid())
                    return found;
            } else if (k == OrderGridModel::DataRow && i.data().toString().startsWith(text, Qt::CaseInsensitive)) {
                return i;
            }
        }
        return {};
    };
    const QModelIndex found = walk({});
    // When no order matches, the current row stays where it was.
    if (found.isValid()) {
        setCurrentIndex(found);
        scrollTo(found);
    }
}

void TOrderGridView::setEmptyReason(const QString& reason)
{
    m_emptyReason = reason;
    // The viewport is repainted so the reason shows at once under the empty-list message.
    viewport()->update();
}

void TOrderGridView::paintEvent(QPaintEvent* e)
{
    QTreeView::paintEvent(e);
    // Only when the model has no top-level rows. The message is drawn after the tree paints, 20 px
    // below the top, with the reason 6 px under it in the placeholder colour.
    if (model() && model()->rowCount() == 0) {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Text));
        const QRect r = viewport()->rect().adjusted(0, 20, 0, 0);
        p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("No data for pointed period"));
        if (!m_emptyReason.isEmpty()) {
            p.setPen(palette().color(QPalette::PlaceholderText));
            p.drawText(r.adjusted(0, fontMetrics().height() + 6, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                m_emptyReason);
        }
    }
}

void TOrderGridView::contextMenuEvent(QContextMenuEvent* e)
{
    // The mouse names its row (and focuses it); the Menu key takes the focused row.
    QModelIndex index = currentIndex();
    QPoint at;
    // A mouse click over empty space gives an invalid index, so no menu opens. The event is still
    // accepted, so it does not pass on to the parent.
    if (e->reason() == QContextMenuEvent::Mouse) {
        index = indexAt(e->pos());
        if (index.isValid())
            setCurrentIndex(index);
        at = e->globalPos();
    } else {
        // For the Menu key, the menu opens at the bottom-left of the current row.
        at = viewport()->mapToGlobal(visualRect(index).bottomLeft());
    }
    // Only order rows get a menu; group rows get none.
    if (index.isValid() && index.data(OrderGridModel::KindRole).toInt() == OrderGridModel::DataRow)
        emit rowMenuRequested(index, at);
    e->accept();
}

void TOrderGridView::keyPressEvent(QKeyEvent* e)
{
    const QModelIndex index = currentIndex();
    // Enter or Return with no modifier, on an order row, opens the same row menu. Any other key,
    // or Enter on a group row or with a modifier, goes to QTreeView.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier
        && index.isValid() && index.data(OrderGridModel::KindRole).toInt() == OrderGridModel::DataRow) {
        emit rowMenuRequested(index, viewport()->mapToGlobal(visualRect(index).bottomLeft()));
        e->accept();
        return;
    }
    QTreeView::keyPressEvent(e);
}

// ---- the grid ----------------------------------------------------------------------------------

TOrderGrid::TOrderGrid(const Shared& shared, QWidget* parent)
    : QWidget(parent)
    , m_shared(shared)
    , m_model(new OrderGridModel(shared, this))
{
    setObjectName(QStringLiteral("cxMainG"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_groupBox = new QWidget(this);
    m_groupBox->setObjectName(QStringLiteral("GroupByBox"));
    // Drag events of the group box reach eventFilter, which accepts only header drags.
    m_groupBox->setAcceptDrops(true);
    // This filter is installed before m_view is set, which is why eventFilter checks m_view first.
    m_groupBox->installEventFilter(this);
    m_groupBox->setAutoFillBackground(true);
    QPalette pal = m_groupBox->palette();
    pal.setColor(QPalette::Window, QColor(0x9C, 0xA8, 0xB8));
    m_groupBox->setPalette(pal);
    m_groupLayout = new QHBoxLayout(m_groupBox);
    m_groupLayout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(m_groupBox);

    m_view = new TOrderGridView(this);
    m_view->setHeader(new TGridHeader(m_view));
    m_view->setObjectName(QStringLiteral("cxFirstDBTV"));
    m_view->setModel(m_model);
    m_model->setObjectName(QStringLiteral("OrdersDS"));
    m_view->setUniformRowHeights(true);
    m_view->setSortingEnabled(true);
    // Column -1 sets no sorted column, so the list starts in the model's own order.
    m_view->sortByColumn(-1, Qt::AscendingOrder);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setRootIsDecorated(false);
    // The delegate reads m_touch by reference, so setTouchRows needs no new delegate.
    m_view->setItemDelegate(new RowDelegate(m_touch, m_view));
    m_view->setIconSize(QSize(16, 16));
    QHeaderView* header = m_view->header();
    header->setSectionsMovable(true);
    header->setStretchLastSection(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter on the header viewport watches presses and moves for the drag to the group box.
    header->viewport()->installEventFilter(this);
    for (size_t c = 0; c < OrderGridModel::Columns().size(); ++c) {
        m_view->setColumnHidden(int(c), OrderGridModel::Columns()[c].hidden);
        // Each column is hidden as its definition says and sized by DefaultColumnWidth for the
        // view's font.
        header->resizeSection(int(c), DefaultColumnWidth(int(c), m_view->fontMetrics()));
    }
    // Who takes the order out is seen on the first screen: the forwarder stands beside the status.
    header->moveSection(header->visualIndex(OrderGridModel::columnOf(QStringLiteral("EXP_NAME"))),
        header->visualIndex(OrderGridModel::columnOf(QStringLiteral("STATUS"))) + 1);
    layout->addWidget(m_view, 1);
    m_footer = new Footer(this, this);
    layout->addWidget(m_footer);

    connect(header, &QHeaderView::customContextMenuRequested, this, &TOrderGrid::headerMenu);
    // The footer paints from the header's section positions, so it repaints when a section resizes
    // or moves, or when the grid scrolls sideways.
    connect(header, &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &OrderGridModel::rebuilt, this, &TOrderGrid::afterRebuild);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // m_syncing means the change came from syncFromDataset, so nothing is written back to the
        // dataset.
        if (m_syncing || !m_model->dataset())
            return;
        // A group row gives row -1, so the dataset stays put. onFocusChanged is called here only
        // when the dataset does not move; otherwise afterScroll calls it, and each change is
        // reported once.
        const int row = m_model->datasetRow(current);
        if (row >= 0 && row != m_model->dataset()->currentRow())
            m_model->dataset()->setCurrentRow(row); // afterScroll tells the window
        else if (onFocusChanged)
            onFocusChanged(); // onto a group row, or back to the same order
    });
    // Fills the group box from the model's grouping at start.
    refreshGroupBox();
}

void TOrderGrid::setDataset(Dataset* ds)
{
    m_model->setDataset(ds);
    if (ds)
        connect(ds, &Dataset::afterScroll, this, [this] {
            syncFromDataset();
            if (onFocusChanged)
                onFocusChanged();
        });
}

bool TOrderGrid::focusOnOrder() const
{
    const QModelIndex i = m_view->currentIndex();
    // An empty view with no current index also counts as being on an order.
    return !i.isValid() || m_model->kind(i) == OrderGridModel::DataRow;
}

void TOrderGrid::syncFromDataset()
{
    Dataset* ds = m_model->dataset();
    if (!ds)
        return;
    const QModelIndex i = m_model->indexOfDatasetRow(ds->currentRow(), 0);
    // Nothing to do when the dataset's row is not shown (e.g. filtered out), or is already
    // current. The comparison uses column 0 because the view's current index may sit in another
    // column.
    if (!i.isValid() || i == m_view->currentIndex().siblingAtColumn(0))
        return;
    // Set across setCurrentIndex so the currentChanged handler does not write the same row back to
    // the dataset.
    m_syncing = true;
    m_view->setCurrentIndex(i);
    m_view->scrollTo(i);
    m_syncing = false;
}

void TOrderGrid::spanGroups(const QModelIndex& parent)
{
    for (int r = 0; r < m_model->rowCount(parent); ++r) {
        const QModelIndex i = m_model->index(r, 0, parent);
        if (m_model->kind(i) == OrderGridModel::GroupRow) {
            // A group row's label spans the whole row, and nested groups get the same. Spans are
            // kept by row position, so afterRebuild runs this again after each rebuild.
            m_view->setFirstColumnSpanned(r, parent, true);
            spanGroups(i);
        }
    }
}

void TOrderGrid::afterRebuild()
{
    const bool grouped = !m_model->grouping().isEmpty();
    // Expand indicators are shown only when rows are grouped.
    m_view->setRootIsDecorated(grouped);
    if (grouped) {
        spanGroups({});
        m_view->expandAll();
    }
    QHeaderView* h = m_view->header();
    if (h->sortIndicatorSection() != m_model->sortColumn() || h->sortIndicatorOrder() != m_model->sortOrder()) {
        // The header's signals are blocked so that setting the indicator does not ask the view to
        // sort the model again.
        const QSignalBlocker block(h);
        h->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
    }
    syncFromDataset();
    m_footer->update();
    refreshGroupBox();
    // The commands act on the focused order: it is always one the view shows.
    if (m_activeWork && m_model->dataset() && m_model->dataset()->rowCount() > 0
        && !m_model->indexOfDatasetRow(m_model->dataset()->currentRow()).isValid())
        focusFirstWaiting();
}

bool TOrderGrid::shownActive(int datasetRow) const
{
    const Dataset* ds = m_model->dataset();
    const int status = ds->columnIndex(QStringLiteral("STATUS"));
    const int deleted = ds->columnIndex(QStringLiteral("DELETED"));
    // With no STATUS column, every row passes the filter.
    if (status < 0)
        return true;
    // Rows with a non-zero DELETED value, and rows with a null status, are hidden.
    if (deleted >= 0 && ds->value(datasetRow, deleted).toInt() != 0)
        return false;
    const QVariant v = ds->value(datasetRow, status);
    if (v.isNull())
        return false;
    const int s = v.toInt();
    // Only these five status values pass; status 5, for example, is hidden.
    return s == 1 || s == 2 || s == 7 || s == 3 || s == 4;
}

void TOrderGrid::setActiveWork(bool on)
{
    // Repeating the current mode does nothing, so the saved list sort is never overwritten by the
    // active sort.
    if (on == m_activeWork)
        return;
    m_activeWork = on;
    const int promised = OrderGridModel::columnOf(QStringLiteral("WAIT_DELIVERY_TIME"));
    if (on) {
        // The list's sort is saved before it is replaced by an ascending sort on
        // WAIT_DELIVERY_TIME, and it is restored when the mode is turned off.
        m_listSortColumn = m_model->sortColumn();
        m_listSortOrder = m_model->sortOrder();
        m_model->setRowFilter([this](int row) { return shownActive(row); });
        m_model->sort(promised, Qt::AscendingOrder);
        focusFirstWaiting();
    } else {
        // Turning the mode off removes the filter, restores the saved sort and moves the view back
        // to the dataset's row.
        m_model->setRowFilter({});
        m_model->sort(m_listSortColumn, m_listSortOrder);
        syncFromDataset();
    }
}

void TOrderGrid::focusFirstWaiting()
{
    Dataset* ds = m_model->dataset();
    if (!ds || ds->rowCount() == 0)
        return;
    const int status = ds->columnIndex(QStringLiteral("STATUS"));
    // The walk notes the first order row in view order and returns the first one with status 1. If
    // there is none, the first order is used: with statuses 3, 1, 1 it picks the second row, and
    // with 3, 4 the first.
    int first = -1;
    // In the view's order (groups expanded): the first order row, and the first waiting one.
    std::function<int(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < m_model->rowCount(parent); ++r) {
            const QModelIndex i = m_model->index(r, 0, parent);
            if (m_model->kind(i) == OrderGridModel::GroupRow) {
                if (const int found = walk(i); found >= 0)
                    return found;
                continue;
            }
            const int row = m_model->datasetRow(i);
            if (row < 0)
                continue;
            if (first < 0)
                first = row;
            if (status >= 0 && ds->value(row, status).toInt() == 1)
                return row;
        }
        return -1;
    };
    const int waiting = walk({});
    const int row = waiting >= 0 ? waiting : first;
    // A different row moves the dataset, and its afterScroll then syncs the view. When the row is
    // already current, the view is synced here instead.
    if (row >= 0 && row != ds->currentRow())
        ds->setCurrentRow(row);
    else
        syncFromDataset();
}

QString TOrderGrid::footerText(int column) const
{
    // Without an open dataset every total is empty, so the footer draws frames for no column.
    if (!m_model->dataset() || !m_model->dataset()->isOpen())
        return {};
    if (column == OrderGridModel::columnOf(QStringLiteral("ORDER_NUM")))
        return QStringLiteral("Orders: %1").arg(m_model->totalCount());
    // Columns marked as sum show the model's total in the group-separated pattern with two
    // decimals.
    if (OrderGridModel::Columns()[size_t(column)].sum)
        return QStringLiteral("Total: ")
            + DatasetModel::formatValue(m_model->totalSum(column), QStringLiteral("###,###,##0.00"));
    return {};
}

// ---- styles ------------------------------------------------------------------------------------

QColor TOrderGrid::PlatformColor(qint32 value, bool background)
{
    const quint32 v = quint32(value);
    // A value with a top byte of 0xFF names a system colour by its low byte; the index map is in
    // the case labels.
    if ((v & 0xFF000000u) == 0xFF000000u) {
        // System colours by their index.
        const QPalette pal = QApplication::palette();
        switch (v & 0xFFu) {
        case 5: return pal.color(QPalette::Base); // window
        case 8: return pal.color(QPalette::Text); // window text
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 15: return pal.color(QPalette::Button);
        case 18: return pal.color(QPalette::ButtonText);
        // An unknown index falls back to the base colour for a background and to the text colour
        // otherwise.
        default: return pal.color(background ? QPalette::Base : QPalette::Text);
        }
    }
    // Any other value packs red in the low byte, then green, then blue. 0x0000FF gives (255, 0,
    // 0), and 0xFF0000 gives (0, 0, 255).
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QIcon TOrderGrid::StatusImage(int status)
{
    // One glyph per status: a coloured disc with a sign of the stage.
    static const QColor colours[7] = { QColor(0x3A, 0x7B, 0xD5), QColor(0xE0, 0x8A, 0x1E), QColor(0x2E, 0x9E, 0x44),
                                       QColor(0x7A, 0x4E, 0xC2), QColor(0x6E, 0x6E, 0x6E), QColor(0xD0, 0x31, 0x31),
                                       QColor(0x1E, 0xA8, 0xA8) };
    static const char* signs[7] = { "…", "♨", "➜", "✓", "▣", "✎", "◆" };
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The arrays are indexed by status - 1, so only statuses 1 to 7 are valid. The outline is the
    // fill colour darkened.
    p.setPen(colours[status - 1].darker(140));
    p.setBrush(colours[status - 1]);
    // The half-pixel offset puts the antialiased outline on pixel centres, inside the 16 px
    // pixmap.
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromUtf8(signs[status - 1]));
    return QIcon(pm);
}

void TOrderGrid::CreateStyles()
{
    m_styles.clear();
    // Builds styles for status table entries 1 to 9. "SS_n" uses the status's own colours, and
    // "SSD_n" keeps its background with red text.
    for (int n = 1; n <= 9; ++n) {
        const TColor_Status& s = m_shared.StatusTable[n];
        const QColor bg = PlatformColor(s.bgColor, true);
        m_styles.insert(QStringLiteral("SS_%1").arg(n), { bg, PlatformColor(s.fontColor, false) });
        m_styles.insert(QStringLiteral("SSD_%1").arg(n), { bg, QColor(Qt::red) });
    }
    m_styles.insert(QString::fromLatin1(LateRiskStyle),
        { PlatformColor(m_shared.clLateRiskBG, true), PlatformColor(m_shared.clLateRiskF, false) });
    // The model gets the styles and the seven status images. The repaint then shows them at once.
    m_model->setStyles(m_styles);
    std::vector<QIcon> images;
    for (int n = 1; n <= 7; ++n)
        images.push_back(StatusImage(n));
    m_model->setStatusImages(std::move(images));
    m_view->viewport()->update();
}

void TOrderGrid::setTouchRows(bool touch)
{
    m_touch = touch;
    // The view asks the delegate for row heights again, and the delegate now reads the new flag.
    m_view->doItemsLayout();
}

int TOrderGrid::rowHeight() const
{
    const QModelIndex first = m_model->index(0, 0);
    // Gives 0 when the model has no rows. Otherwise it is the first row's height, which stands for
    // every row because the view uses uniform row heights.
    return first.isValid() ? m_view->visualRect(first).height() : 0;
}

// ---- grouping and columns ------------------------------------------------------------------

void TOrderGrid::groupBy(const QString& field)
{
    QStringList g = m_model->grouping();
    // The duplicate check ignores case. A new field becomes the innermost grouping level.
    if (!g.contains(field, Qt::CaseInsensitive))
        g << field;
    m_model->setGrouping(g);
}

void TOrderGrid::ungroup(const QString& field)
{
    QStringList g = m_model->grouping();
    // An empty field removes every grouping level.
    if (field.isEmpty())
        g.clear();
    else
        g.removeIf([&](const QString& f) { return f.compare(field, Qt::CaseInsensitive) == 0; });
    m_model->setGrouping(g);
}

bool TOrderGrid::setColumnHidden(const QString& field, bool hidden)
{
    const int c = OrderGridModel::columnOf(field);
    // An unknown field fails. Hiding is refused unless m_allowHiding is set, but showing a column
    // is always allowed.
    if (c < 0 || (hidden && !m_allowHiding))
        return false;
    m_view->setColumnHidden(c, hidden);
    m_footer->update();
    return true;
}

void TOrderGrid::refreshGroupBox()
{
    // Every chip and the hint are deleted, then rebuilt from the current grouping.
    while (QLayoutItem* item = m_groupLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList g = m_model->grouping();
    // The hint is shown only when nothing is grouped.
    if (g.isEmpty()) {
        auto* hint = new QLabel(QStringLiteral("Drag a column header here to group by that column"), m_groupBox);
        hint->setObjectName(QStringLiteral("GroupByHint"));
        hint->setStyleSheet(QStringLiteral("color: white;"));
        m_groupLayout->addWidget(hint);
    }
    for (const QString& field : g) {
        auto* chip = new QToolButton(m_groupBox);
        chip->setObjectName(QStringLiteral("GroupBy_") + field);
        chip->setText(QString::fromUtf8(OrderGridModel::Columns()[size_t(OrderGridModel::columnOf(field))].caption)
                      + QStringLiteral("  ✕"));
        chip->setToolTip(QStringLiteral("Ungroup"));
        connect(chip, &QToolButton::clicked, this, [this, field] { ungroup(field); });
        m_groupLayout->addWidget(chip);
    }
    // The stretch keeps the chips packed at the left.
    m_groupLayout->addStretch(1);
}

void TOrderGrid::headerMenu(const QPoint& pos)
{
    QHeaderView* h = m_view->header();
    // A click past the last section gives -1; the menu then offers only "Ungroup all" and the
    // column chooser.
    const int c = h->logicalIndexAt(pos);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("GridHeaderMenu"));
    if (c >= 0) {
        const QString field = QString::fromLatin1(OrderGridModel::Columns()[size_t(c)].field);
        if (m_model->grouping().contains(field))
            menu.addAction(QStringLiteral("Ungroup"), this, [this, field] { ungroup(field); });
        else
            menu.addAction(QStringLiteral("Group by this column"), this, [this, field] { groupBy(field); });
        QAction* hide = menu.addAction(QStringLiteral("Hide this column"), this,
                                       [this, field] { setColumnHidden(field, true); });
        hide->setEnabled(m_allowHiding);
    }
    if (!m_model->grouping().isEmpty())
        menu.addAction(QStringLiteral("Ungroup all"), this, [this] { ungroup({}); });
    QMenu* chooser = menu.addMenu(QStringLiteral("Columns"));
    for (size_t i = 0; i < OrderGridModel::Columns().size(); ++i) {
        const QString field = QString::fromLatin1(OrderGridModel::Columns()[i].field);
        QAction* a = chooser->addAction(QString::fromUtf8(OrderGridModel::Columns()[i].caption));
        a->setCheckable(true);
        a->setChecked(!h->isSectionHidden(int(i)));
        // A shown column can be unticked only when hiding is allowed; a hidden column can always
        // be shown again.
        a->setEnabled(m_allowHiding || h->isSectionHidden(int(i)));
        connect(a, &QAction::toggled, this, [this, field](bool on) { setColumnHidden(field, !on); });
    }
    // The menu runs modally at the click point, and its actions act through the lambdas above.
    menu.exec(h->viewport()->mapToGlobal(pos));
}

bool TOrderGrid::eventFilter(QObject* watched, QEvent* e)
{
    // m_view is not yet set while the group box already has this filter.
    if (!m_view)
        return QWidget::eventFilter(watched, e);
    QHeaderView* h = m_view->header();
    if (watched == h->viewport()) {
        // A header dragged up out of the header goes to the group-by box.
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            // A left press records the pressed section and its visual place; any other button ends
            // the tracking.
            m_dragSection = me->button() == Qt::LeftButton ? h->logicalIndexAt(me->position().toPoint()) : -1;
            m_dragVisual = m_dragSection >= 0 ? h->visualIndex(m_dragSection) : -1;
        } else if (e->type() == QEvent::MouseMove && m_dragSection >= 0) {
            auto* me = static_cast<QMouseEvent*>(e);
            // Pulling the mouse more than 4 px above the header's top turns the press into a drag
            // to the group box.
            if (me->position().y() < -4) {
                const int section = m_dragSection;
                m_dragSection = -1;
                QMouseEvent release(QEvent::MouseButtonRelease, me->position(), me->globalPosition(), Qt::LeftButton,
                                    Qt::NoButton, me->modifiers());
                // The sent release ends the header's own press, so it stops moving the section
                // while the drag runs.
                QApplication::sendEvent(h->viewport(), &release);
                // Grouping leaves the column where it stood (the header may have moved it
                // while the mouse went up).
                if (m_dragVisual >= 0 && h->visualIndex(section) != m_dragVisual)
                    h->moveSection(h->visualIndex(section), m_dragVisual);
                auto* mime = new QMimeData;
                // The drag carries the column's field name as its data.
                mime->setData(QString::fromLatin1(kMime),
                              QByteArray(OrderGridModel::Columns()[size_t(section)].field));
                auto* drag = new QDrag(this);
                drag->setMimeData(mime);
                // The header's caption travels with the mouse.
                const QRect cell(h->sectionViewportPosition(section), 0, h->sectionSize(section), h->height());
                drag->setPixmap(h->viewport()->grab(cell));
                drag->setHotSpot(QPoint(cell.width() / 2, cell.height() / 2));
                // The drag runs modally; a drop on the group box reaches groupBy below. Returning
                // true keeps this move from the header.
                drag->exec(Qt::MoveAction);
                return true;
            }
        } else if (e->type() == QEvent::MouseButtonRelease) {
            // A release without a drag ends the tracking.
            m_dragSection = -1;
        }
    } else if (watched == m_groupBox) {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events. Drags
            // in other formats are left to the default handling.
            auto* de = static_cast<QDragMoveEvent*>(e);
            if (de->mimeData()->hasFormat(QString::fromLatin1(kMime))) {
                de->acceptProposedAction();
                return true;
            }
        } else if (e->type() == QEvent::Drop) {
            auto* de = static_cast<QDropEvent*>(e);
            if (de->mimeData()->hasFormat(QString::fromLatin1(kMime))) {
                // The field name comes back from its Latin-1 bytes, the same encoding the drag
                // used.
                groupBy(QString::fromLatin1(de->mimeData()->data(QString::fromLatin1(kMime))));
                de->acceptProposedAction();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- layout file -------------------------------------------------------------------------------

bool TOrderGrid::StoreLayout(const QString& file, QString* error) const
{
    IniFile ini(file);
    const QHeaderView* h = m_view->header();
    const QString grid = QStringLiteral("OrderGrid");
    ini.writeInteger(grid, QStringLiteral("Version"), 1);
    QStringList order;
    // Column order is stored as field names in visual order, so it does not depend on the column's
    // place in the table.
    for (int v = 0; v < h->count(); ++v)
        order << QString::fromLatin1(OrderGridModel::Columns()[size_t(h->logicalIndex(v))].field);
    ini.writeString(grid, QStringLiteral("ColumnOrder"), order.join(QLatin1Char(',')));
    ini.writeString(grid, QStringLiteral("GroupBy"), m_model->grouping().join(QLatin1Char(',')));
    // While "Active work" is on, the whole list's sorting is the one kept.
    const int sortColumn = m_activeWork ? m_listSortColumn : m_model->sortColumn();
    const Qt::SortOrder sortOrder = m_activeWork ? m_listSortOrder : m_model->sortOrder();
    ini.writeString(grid, QStringLiteral("SortColumn"),
                    sortColumn < 0 ? QString() : QString::fromLatin1(OrderGridModel::Columns()[size_t(sortColumn)].field));
    ini.writeString(grid, QStringLiteral("SortOrder"),
                    sortOrder == Qt::AscendingOrder ? QStringLiteral("Ascending") : QStringLiteral("Descending"));
    ini.writeBool(grid, QStringLiteral("ActiveWork"), m_activeWork);
    // Width and visibility are stored per column, in a section named after its field.
    for (size_t c = 0; c < OrderGridModel::Columns().size(); ++c) {
        const QString section = QStringLiteral("Column.") + QString::fromLatin1(OrderGridModel::Columns()[c].field);
        ini.writeInteger(section, QStringLiteral("Width"), h->sectionSize(int(c)));
        ini.writeBool(section, QStringLiteral("Visible"), !h->isSectionHidden(int(c)));
    }
    if (ini.save())
        return true;
    // The error text is written only on failure, and only when a pointer is given.
    if (error)
        *error = ini.errorString();
    return false;
}

bool TOrderGrid::RestoreLayout(const QString& file)
{
    IniFile ini(file);
    const QString grid = QStringLiteral("OrderGrid");
    // A missing file or section returns false and changes nothing.
    if (!ini.exists() || !ini.hasSection(grid))
        return false;
    QHeaderView* h = m_view->header();
    const QStringList order = ini.readString(grid, QStringLiteral("ColumnOrder")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    int visual = 0;
    // Each known field takes the next visual place in stored order; "B,A" puts B first and A
    // second. Unknown names use no place, and unlisted columns follow in their old order.
    for (const QString& field : order) {
        const int c = OrderGridModel::columnOf(field);
        if (c < 0)
            continue;
        h->moveSection(h->visualIndex(c), visual++);
    }
    for (size_t c = 0; c < OrderGridModel::Columns().size(); ++c) {
        const QString section = QStringLiteral("Column.") + QString::fromLatin1(OrderGridModel::Columns()[c].field);
        if (!ini.hasSection(section))
            continue;
        const int width = ini.readInteger(section, QStringLiteral("Width"), 0);
        // A missing or zero width keeps the column's current width.
        if (width > 0)
            h->resizeSection(int(c), width);
        // A missing Visible key leaves the column shown.
        h->setSectionHidden(int(c), !ini.readBool(section, QStringLiteral("Visible"), true));
    }
    // An empty or unknown SortColumn gives -1, so no column is sorted.
    const int sortColumn = OrderGridModel::columnOf(ini.readString(grid, QStringLiteral("SortColumn")));
    const Qt::SortOrder sortOrder = ini.readString(grid, QStringLiteral("SortOrder")) == QLatin1String("Descending")
        ? Qt::DescendingOrder
        : Qt::AscendingOrder;
    // The mode is turned off first so the stored sort becomes the list's sort. When the mode is
    // turned back on, that sort is the one saved. Sorting while the mode was on would have
    // replaced only the active sort.
    setActiveWork(false);
    m_model->sort(sortColumn, sortOrder);
    m_model->setGrouping(ini.readString(grid, QStringLiteral("GroupBy")).split(QLatin1Char(','), Qt::SkipEmptyParts));
    setActiveWork(ini.readBool(grid, QStringLiteral("ActiveWork"), false));
    // Emitted with the resulting mode even when it did not change.
    emit activeWorkRestored(m_activeWork);
    return true;
}
