/*
 * Builds the selection dialog, the progress window and the two adapters that run them for callers.
 * SelectItemsWindow creates a fresh TFormSelectItem per call, runs setup, then exec, and reads
 * chosen() only when the result is SelectChoose. Each list item keeps its entry's index in
 * Qt::UserRole, so the selection maps back to the copied entries. ProgGifWindow creates one
 * TFormProgGif on demand, shows and paints it at once, and deletes it on hide; the QPointer then
 * goes null, so the next ShowProgress builds a new one.
 */
#include "windows/selectitem.h"

#include "core/commandtext.h"
#include "core/messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using cmdtext::text;

// Adds a text-only button at least 36 pixels high to the bar and names it with the given object
// name.
QToolButton* barButton(QToolBar* bar, const char* name, const QString& caption)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumHeight(36);
    bar->addWidget(b);
    return b;
}

} // namespace

// ---- TFormSelectItem ------------------------------------------------------------------------------

TFormSelectItem::TFormSelectItem(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormSelectItem"));
    ItemsList = new QListWidget(this);
    ItemsList->setObjectName(QStringLiteral("ItemsList"));
    ItemsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ItemsList->setSelectionMode(QAbstractItemView::SingleSelection);
    ItemsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ItemsList->setMouseTracking(true); // hot tracking
    ItemsList->setCursor(Qt::PointingHandCursor);
    // A double-click chooses, the same as "Choose" and Enter.
    connect(ItemsList, &QListWidget::itemDoubleClicked, this, [this] { done(SelectChoose); });

    dxBarBottom = new QToolBar(this);
    dxBarBottom->setObjectName(QStringLiteral("dxBarBottom"));
    OkBtn = barButton(dxBarBottom, "OkBtn", text(msg::SelectChoose));
    dxBarBottom->addSeparator();
    MultiSelectBtn = barButton(dxBarBottom, "MultiSelectBtn", text(msg::SelectMulti));
    MultiSelectBtn->setCheckable(true);
    dxBarBottom->addSeparator();
    // The expanding spacer pushes "Cancel" to the far end of the bar.
    auto* spacer = new QWidget(dxBarBottom);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    dxBarBottom->addWidget(spacer);
    CancelBtn = barButton(dxBarBottom, "CancelBtn", text(msg::CancelButton));
    connect(OkBtn, &QToolButton::clicked, this, [this] { done(SelectChoose); });
    connect(CancelBtn, &QToolButton::clicked, this, &TFormSelectItem::reject);
    connect(MultiSelectBtn, &QToolButton::toggled, this, &TFormSelectItem::setMultiSelect);

    dxPassBar = new QToolBar(this);
    dxPassBar->setObjectName(QStringLiteral("dxPassBar"));
    PassEdit = new QLineEdit(dxPassBar);
    PassEdit->setObjectName(QStringLiteral("PassEdit"));
    PassEdit->setEchoMode(QLineEdit::Password);
    // Every typed character shows as "*", whatever the desktop style's own mask is.
    PassEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    dxPassBar->addWidget(PassEdit);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(ItemsList);
    layout->addWidget(dxPassBar);
    layout->addWidget(dxBarBottom);
    resize(420, 360);
}

void TFormSelectItem::setup(
    const std::vector<SelectEntry>& entries, const QString& title, bool multiple, bool password)
{
    ItemsList->clear();
    setWindowTitle(title);
    MultiSelectBtn->setEnabled(multiple);
    // Each item stores its position in m_entries, which is what chosen() uses to map a selected
    // row back to its entry.
    m_entries = entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto* item = new QListWidgetItem(entries[i].text, ItemsList);
        item->setData(Qt::UserRole, int(i));
    }
    m_password = password;
    dxPassBar->setVisible(password);
    ItemsList->update();
}

void TFormSelectItem::setMultiSelect(bool on)
{
    // The list's own multiple selection serves where a held Control key would: plain clicks add
    // to or take from the selection.
    ItemsList->setSelectionMode(on ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    // Leaving multiple selection keeps only the current item selected, so single mode never starts
    // with several rows chosen.
    if (!on) {
        QListWidgetItem* keep = ItemsList->currentItem();
        ItemsList->clearSelection();
        if (keep)
            keep->setSelected(true);
    }
}

bool TFormSelectItem::multiSelecting() const
{
    return ItemsList->selectionMode() == QAbstractItemView::MultiSelection;
}

std::vector<SelectEntry> TFormSelectItem::chosen() const
{
    std::vector<SelectEntry> out;
    for (int row = 0; row < ItemsList->count(); ++row) {
        const QListWidgetItem* item = ItemsList->item(row);
        if (!item->isSelected())
            continue;
        // The stored index is always valid, because setup filled the list and m_entries together
        // from the same vector.
        SelectEntry e = m_entries[size_t(item->data(Qt::UserRole).toInt())];
        // With a password asked for, every chosen entry carries the typed password as its text
        // instead of its caption.
        if (m_password)
            e.text = PassEdit->text();
        out.push_back(e);
    }
    return out;
}

void TFormSelectItem::reject()
{
    done(SelectCancel);
}

void TFormSelectItem::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres the dialog on the parent's top-level window rather than on the parent widget itself.
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    // A single choice starts on the first entry; where several may be chosen nothing is chosen
    // beforehand (a first entry selected in advance would be chosen unless clicked off).
    if (ItemsList->count() > 0 && ItemsList->selectedItems().isEmpty()) {
        if (MultiSelectBtn->isEnabled())
            ItemsList->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        else {
            ItemsList->setCurrentRow(0);
            ItemsList->item(0)->setSelected(true);
        }
    }
    ItemsList->setFocus();
}

void TFormSelectItem::keyPressEvent(QKeyEvent* event)
{
    // Enter chooses even with nothing selected; chosen() then returns an empty vector.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        done(SelectChoose);
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- TFormProgGif ---------------------------------------------------------------------------------

TProgressAnimation::TProgressAnimation(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RxGIFAnim"));
    setMinimumSize(sizeHint());
    m_timer = new QTimer(this);
    m_timer->setInterval(80);
    // The frame steps through 0 to 11 every 80 ms, so the ring turns once in 960 ms.
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % 12;
        update();
    });
    m_timer->start();
}

void TProgressAnimation::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QPointF centre = rect().center();
    const double radius = side * 0.36;
    const double dot = side * 0.09;
    const QColor colour = palette().color(QPalette::Highlight);
    for (int i = 0; i < 12; ++i) {
        // Dot 0 sits at -90 degrees, the top, and since screen y grows downward the dots follow
        // each other clockwise, 30 degrees apart.
        const double angle = (i * 30.0 - 90.0) * M_PI / 180.0;
        QColor c = colour;
        // With k = (i - m_frame + 12) % 12, the dot at the frame (k = 0) gets full alpha and the
        // others get 0.15 + 0.85·k/12. For example, with m_frame = 3, dot 4 (k = 1) gets about
        // 0.22 and dot 2 (k = 11) about 0.93, so the bright head trails off behind it.
        c.setAlphaF(0.15 + 0.85 * double((i - m_frame + 12) % 12 == 0 ? 1.0 : ((i - m_frame + 12) % 12) / 12.0));
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        p.drawEllipse(centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius), dot, dot);
    }
}

TFormProgGif::TFormProgGif(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormProgGif"));
    // The window is not deleted on close; HideProgress deletes it explicitly.
    setAttribute(Qt::WA_DeleteOnClose, false);
    RxGIFAnim = new TProgressAnimation(this);
    Label1 = new QLabel(text(msg::ProgressDefault), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(RxGIFAnim);
    layout->addWidget(Label1);
    setAutoFillBackground(true);
}

// ---- the interfaces -------------------------------------------------------------------------------

int SelectItemsWindow::SelectItems(const std::vector<SelectEntry>& entries, const QString& title, bool multiple,
    bool password, std::vector<SelectEntry>& chosen)
{
    TFormSelectItem dialog(m_parent);
    dialog.setup(entries, title, multiple, password);
    chosen.clear();
    // Any exec result other than SelectChoose, such as Escape, Cancel or closing the window (all
    // through reject), is reported as SelectCancel.
    const int result = dialog.exec() == SelectChoose ? SelectChoose : SelectCancel;
    if (result == SelectChoose)
        chosen = dialog.chosen();
    if (dialog.MultiSelectBtn->isChecked())
        dialog.MultiSelectBtn->setChecked(false);
    return result;
}

std::optional<QList<qint64>> SelectItemsWindow::SelectItems(
    const QString& title, const std::vector<ChoiceItem>& items, bool multiple)
{
    std::vector<SelectEntry> entries;
    for (const ChoiceItem& c : items)
        entries.push_back({ c.text, c.id });
    std::vector<SelectEntry> chosen;
    // A cancel gives nullopt, while a choice with nothing selected gives an empty list.
    if (SelectItems(entries, title, multiple, false, chosen) != SelectChoose)
        return std::nullopt;
    QList<qint64> ids;
    for (const SelectEntry& e : chosen)
        ids << e.object.toLongLong();
    return ids;
}

ProgGifWindow::~ProgGifWindow()
{
    HideProgress();
}

void ProgGifWindow::ShowProgress(const QString& caption)
{
    // The window is reused while it exists, and a second ShowProgress only changes the caption and
    // re-centres it.
    if (!m_window)
        m_window = new TFormProgGif(m_owner);
    m_window->Label1->setText(caption);
    // The window is resized to the new caption before centring, because rect() must already have
    // its final size.
    m_window->adjustSize();
    if (m_owner)
        m_window->move(m_owner->window()->geometry().center() - m_window->rect().center());
    m_window->show();
    m_window->raise();
    // Painted now, before the caller's long work holds the thread.
    m_window->Label1->repaint();
    m_window->RxGIFAnim->repaint();
    // Shows and paints are handled now, but clicks and keys are not delivered during this call.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgGifWindow::HideProgress()
{
    if (!m_window)
        return;
    m_window->hide();
    // Deleting through the QPointer nulls it, so a repeated HideProgress, including the one in the
    // destructor, returns at the check above.
    delete m_window.data();
}
