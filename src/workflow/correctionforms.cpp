/*
 * Two modal dialogs for order corrections. TVoidsForm lists reasons in a one-column table, keeps
 * the idents in a vector indexed by row, and answers the focused row's ident on OK or double
 * click. TInputIntForm shares one window between a number mode and a time mode. The number mode is
 * a spin box with a limits label, checked on OK. The time mode is an HH:mm editor whose font may
 * be doubled. InputInt and InputTime pick the mode, size the window and run exec. okCancel wires
 * only Cancel, so each dialog connects OK itself and TInputIntForm can route it through its check.
 */
#include "workflow/correctionforms.h"

#include "core/commandtext.h"
#include "core/messages.h"
#include "core/ui.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <limits>

namespace {

using cmdtext::text;

QDialogButtonBox* okCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(text(msg::OkButton), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("OkBtn"));
    buttons->addButton(text(msg::CancelButton), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelBtn"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// ---- TVoidsForm -----------------------------------------------------------------------------------

TVoidsForm::TVoidsForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("VoidsForm"));
    setWindowTitle(text(msg::VoidsCaption));
    VoidsSG = new QTableWidget(0, 1, this);
    VoidsSG->setObjectName(QStringLiteral("VoidsSG"));
    auto* heading = new QTableWidgetItem(text(msg::VoidsHeading));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    VoidsSG->setHorizontalHeaderItem(0, heading);
    VoidsSG->horizontalHeader()->setStretchLastSection(true);
    VoidsSG->verticalHeader()->hide();
    VoidsSG->setSelectionBehavior(QAbstractItemView::SelectRows);
    VoidsSG->setSelectionMode(QAbstractItemView::SingleSelection);
    VoidsSG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The double-clicked row is already current when accept runs.
    connect(VoidsSG, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    QDialogButtonBox* buttons = okCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(VoidsSG);
    layout->addWidget(buttons);
    resize(360, 300);
}

void TVoidsForm::setVoids(const OwnedList<TReasonItem>& voids, qint32 preset)
{
    m_preset = preset;
    m_idents.clear();
    // At least one row; an empty list shows a single blank row.
    VoidsSG->setRowCount(std::max(voids.size(), 1));
    if (voids.isEmpty())
        VoidsSG->setItem(0, 0, new QTableWidgetItem(QString()));
    for (int i = 0; i < voids.size(); ++i) {
        const TReasonItem* r = voids.item(i);
        // A null entry shows the list's text for that row and carries ident 0.
        VoidsSG->setItem(i, 0, new QTableWidgetItem(r ? r->name : voids.text(i)));
        m_idents.push_back(r ? r->ident : 0);
    }
    VoidsSG->setCurrentCell(0, 0);
}

qint32 TVoidsForm::chosen() const
{
    const int row = VoidsSG->currentRow();
    // No current row, or a row with no ident, answers the preset; an empty list gives row 0 with
    // m_idents empty, hence the preset.
    return row >= 0 && size_t(row) < m_idents.size() ? m_idents[size_t(row)] : m_preset;
}

std::optional<qint32> TVoidsForm::ChooseVoid(const OwnedList<TReasonItem>& voids, qint32 preset)
{
    setVoids(voids, preset);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return chosen();
}

// ---- TInputIntForm --------------------------------------------------------------------------------

void TRxSpinEdit::stepBy(int steps)
{
    // Page Up / Page Down step by ten single steps in Qt's spin boxes.
    if (steps == 10 || steps == -10)
        steps = steps / 10 * LargeStep;
    // Page Up passes 10, which becomes 10 / 10 * 5 = 5, so 17 goes to 22; the arrow keys' ±1
    // passes unchanged.
    QSpinBox::stepBy(steps);
}

TInputIntForm::TInputIntForm(Ui& ui, QWidget* parent)
    : QDialog(parent)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("InputIntForm"));
    InputRSE = new TRxSpinEdit(this);
    InputRSE->setObjectName(QStringLiteral("InputRSE"));
    // The whole range of the field: the limits are checked on OK, with a message.
    InputRSE->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    InputRSE->setSingleStep(1);
    InputRSE->setMinimumWidth(160);
    InputTE = new QTimeEdit(this);
    InputTE->setObjectName(QStringLiteral("InputTE"));
    InputTE->setDisplayFormat(QStringLiteral("HH:mm"));
    LimitsLbl = new QLabel(this);
    LimitsLbl->setObjectName(QStringLiteral("LimitsLbl"));
    QDialogButtonBox* buttons = okCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TInputIntForm::tryAccept);
    auto* row = new QHBoxLayout;
    row->addWidget(InputRSE);
    row->addWidget(InputTE);
    row->addWidget(LimitsLbl);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // The starting font is kept so that each setNumber or setTime begins from it, and repeated
    // large time prompts do not double the size again and again.
    m_font = font();
}

void TInputIntForm::setNumber(const QString& caption, qint64 value, qint64 low, qint64 high)
{
    m_timeMode = false;
    m_low = low;
    m_high = high;
    setFont(m_font);
    setWindowTitle(caption);
    // The spin box holds an int, so a larger value is clamped: 3000000000 shows as 2147483647.
    InputRSE->setValue(int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    LimitsLbl->setText(QStringLiteral("%1 ... %2").arg(low).arg(high));
    InputRSE->show();
    LimitsLbl->show();
    InputTE->hide();
    InputRSE->setFocus();
    // Selected so that typing replaces the prefilled number.
    InputRSE->selectAll();
}

void TInputIntForm::setTime(const QString& caption, const QTime& value, bool large)
{
    m_timeMode = true;
    QFont f = m_font;
    if (large)
        f.setPointSizeF(f.pointSizeF() * 2);
    setFont(f);
    setWindowTitle(caption);
    // An invalid time shows as 00:00.
    InputTE->setTime(value.isValid() ? value : QTime(0, 0));
    InputTE->show();
    InputRSE->hide();
    LimitsLbl->hide();
    InputTE->setFocus();
}

void TInputIntForm::tryAccept()
{
    if (!m_timeMode) {
        // Takes in typed text that is not yet confirmed, so value() is current before the check.
        InputRSE->interpretText();
        // An empty error text means the value passes.
        const QString error = IntInputError(InputRSE->value(), m_low, m_high);
        if (!error.isEmpty()) {
            m_ui.error(error);
            InputRSE->setFocus();
            return;
        }
    }
    // Time mode reaches here with no check.
    accept();
}

std::optional<qint64> TInputIntForm::InputInt(const QString& caption, qint64 value, qint64 low, qint64 high)
{
    setNumber(caption, value, low, high);
    adjustSize();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // The spin value widened to qint64.
    return InputRSE->value();
}

std::optional<QTime> TInputIntForm::InputTime(const QString& caption, const QTime& value, bool large)
{
    setTime(caption, value, large);
    adjustSize();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return InputTE->time();
}
