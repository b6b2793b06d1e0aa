/*
 * Builds the modal filter dialog from an OrderFilterChoice and reads the edited choice back. The
 * constructor fills two date fields and eight check boxes from the initial choice, and choice()
 * rebuilds a fresh OrderFilterChoice from those same widgets, so the box-to-field mapping must
 * stay the same in both. ShowFilter makes the dialog on the stack, lets the optional beforeExec
 * hook act on it, runs it modally and returns the choice only when it was accepted.
 */
#include "app/orderfilter.h"

#include "core/datefield.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

TOrderFilterForm::TOrderFilterForm(const OrderFilterChoice& initial, const QStringList& statusNames, bool touch,
                                   QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("OrderFilterForm"));
    setWindowTitle(QStringLiteral("Parameters of review"));
    // Touch mode scales the font by half again, e.g. 10 pt becomes 15 pt.
    if (touch) {
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 3 / 2);
        setFont(f);
    }
    auto* layout = new QVBoxLayout(this);
    auto* period = new QGroupBox(QStringLiteral("For the period:"), this);
    auto* form = new QFormLayout(period);
    m_from = new TDateField(period);
    m_from->setDate(initial.from);
    m_from->setObjectName(QStringLiteral("DateFrom"));
    m_to = new TDateField(period);
    m_to->setDate(initial.to);
    m_to->setObjectName(QStringLiteral("DateTo"));
    form->addRow(QStringLiteral("from"), m_from);
    form->addRow(QStringLiteral("to"), m_to);
    // The presets get a callable that returns QDate::currentDate(), not a fixed date value.
    form->addRow(MakePeriodPresets(period, m_from, m_to, [] { return QDate::currentDate(); }));
    layout->addWidget(period);
    auto* statuses = new QGroupBox(QStringLiteral("Show orders in status:"), this);
    statuses->setObjectName(QStringLiteral("StatusesCG"));
    auto* sl = new QVBoxLayout(statuses);
    // Boxes 0 to 6 map to status slots 1 to 7, and box 7 maps to hideDeleted. QStringList::value
    // gives an empty caption when fewer than seven names are passed.
    for (int i = 0; i < 8; ++i) {
        m_checks[i] = new QCheckBox(i < 7 ? statusNames.value(i) : QStringLiteral("Don't show deleted"), statuses);
        m_checks[i]->setObjectName(QStringLiteral("StatusCB%1").arg(i + 1));
        m_checks[i]->setChecked(i < 7 ? initial.checks.status[size_t(i + 1)] : initial.checks.hideDeleted);
        sl->addWidget(m_checks[i]);
    }
    layout->addWidget(statuses);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("FilterButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Grows the window in step with the larger touch font.
    if (touch)
        resize(sizeHint() * 3 / 2);
}

OrderFilterChoice TOrderFilterForm::choice() const
{
    OrderFilterChoice c;
    c.from = m_from->date();
    c.to = m_to->date();
    // This must mirror the constructor's mapping: box i goes to status slot i + 1.
    for (int i = 0; i < 7; ++i)
        c.checks.status[size_t(i + 1)] = m_checks[i]->isChecked();
    c.checks.hideDeleted = m_checks[7]->isChecked();
    return c;
}

std::optional<OrderFilterChoice> OrderFilterWindow::ShowFilter(const OrderFilterChoice& initial,
                                                               const QStringList& statusNames, bool touch)
{
    // The dialog is a stack object parented to m_parent, so it is destroyed once this function
    // returns.
    TOrderFilterForm form(initial, statusNames, touch, m_parent);
    if (beforeExec)
        beforeExec(form);
    // Cancel or closing the window both give nullopt, so the caller keeps its old filter.
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.choice();
}
