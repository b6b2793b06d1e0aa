/*
 * A modal dialog with one radio button per status name in a button group, plus Save and Cancel.
 * ChooseStatus sets the subject label, rebuilds the buttons and runs exec. It answers the
 * zero-based position of the checked entry only when the user saves with an entry checked. Button
 * ids in the group equal list positions, which is what position() reads back.
 */
#include "workflow/changestatusform.h"

#include "core/messages.h"
#include "workflow/expeditorsform.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFormChangeStatus::TFormChangeStatus(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormChangeStatus"));
    setWindowTitle(QString::fromUtf8(msg::ChangeStatusCaption));
    StatusesRG = new QGroupBox(this);
    StatusesRG->setObjectName(QStringLiteral("StatusesRG"));
    // The group box gets its layout here, and setStatuses adds each radio through
    // StatusesRG->layout().
    new QVBoxLayout(StatusesRG);
    m_group = new QButtonGroup(this);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(QString::fromUtf8(msg::SaveButton), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("SaveBtn"));
    QPushButton* cancel
        = buttons->addButton(QString::fromUtf8(msg::CancelButton), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    OrderSubjectLbl = MakeOrderSubjectLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(OrderSubjectLbl);
    layout->addWidget(StatusesRG);
    layout->addWidget(buttons);
}

void TFormChangeStatus::setStatuses(const QStringList& names, int preselected)
{
    // Earlier buttons are removed and deleted, so the same dialog can be filled again with another
    // list.
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    for (int p = 0; p < names.size(); ++p) {
        auto* radio = new QRadioButton(names[p], StatusesRG);
        radio->setObjectName(QStringLiteral("Status%1").arg(p + 1));
        // Id p is the list position, so checkedId answers the zero-based index.
        m_group->addButton(radio, p);
        StatusesRG->layout()->addWidget(radio);
        // A preselected value outside the list, such as -1, leaves nothing checked.
        radio->setChecked(p == preselected);
    }
}

int TFormChangeStatus::position() const
{
    return m_group->checkedId();
}

std::optional<int> TFormChangeStatus::ChooseStatus(
    const QStringList& names, int preselected, const QString& subject)
{
    SetOrderSubject(OrderSubjectLbl, subject);
    setStatuses(names, preselected);
    // Saving with nothing checked counts as no choice.
    if (exec() != QDialog::Accepted || position() < 0)
        return std::nullopt;
    return position();
}
