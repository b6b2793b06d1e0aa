/*
 * Builds the modal window where the dispatcher enters an order's real delivery date and time and
 * whether it counts in the statistics. ShowToArchive calls setProposal first, which keeps the
 * departure, return and reference time and fills the fields, and then runs the window. OK goes to
 * tryAccept, which checks the entry, asks about a suspicious time and only then accepts. The
 * checked date-time is kept in m_entered and returned together with the check box state.
 */
#include "workflow/toarchiveform.h"

#include "core/datefield.h"
#include "core/messages.h"
#include "core/ui.h"
#include "workflow/departures.h"
#include "workflow/expeditorsform.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TToArchiveForm::TToArchiveForm(Ui& ui, QWidget* parent)
    : QDialog(parent)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("ToArchiveForm"));
    setWindowTitle(QString::fromUtf8(msg::ToArchiveCaption));
    RealTimeDE = new TDateField(this);
    RealTimeDE->setObjectName(QStringLiteral("RealTimeDE"));
    RealTimeME = new QLineEdit(this);
    RealTimeME->setObjectName(QStringLiteral("RealTimeME"));
    // The mask only admits digits in the hh:mm shape; whether they form a real time is left to
    // ArchiveEntryError when OK is pressed.
    RealTimeME->setInputMask(QStringLiteral("99:99"));
    RealTimeME->setMaximumWidth(70);
    chbUseInStats = new QCheckBox(QString::fromUtf8(msg::UseInStats), this);
    chbUseInStats->setObjectName(QStringLiteral("chbUseInStats"));
    chbUseInStats->setChecked(true);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8(msg::RealTimeLabel), this));
    row->addWidget(RealTimeDE);
    row->addWidget(RealTimeME);
    row->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    // OK is routed through tryAccept rather than straight to accept, so a failed check or a
    // declined warning leaves the window open with the entry as typed.
    connect(buttons, &QDialogButtonBox::accepted, this, &TToArchiveForm::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The time of delivery is what the dispatcher types; the date is proposed.
    setTabOrder(RealTimeME, RealTimeDE);
    setTabOrder(RealTimeDE, chbUseInStats);
    setTabOrder(chbUseInStats, buttons);
    RealTimeME->setFocus();
    OrderSubjectLbl = MakeOrderSubjectLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(OrderSubjectLbl);
    layout->addLayout(row);
    layout->addWidget(chbUseInStats);
    layout->addWidget(buttons);
}

void TToArchiveForm::setProposal(const ArchiveProposal& proposal)
{
    m_departure = proposal.departure;
    m_returned = proposal.returned;
    m_now = proposal.now;
    SetOrderSubject(OrderSubjectLbl, proposal.subject);
    // With no valid proposed time (no departure), the date falls back to today and the time is
    // left blank for the dispatcher to type.
    if (proposal.proposed.isValid()) {
        RealTimeDE->setDate(proposal.proposed.date());
        RealTimeME->setText(proposal.proposed.time().toString(QStringLiteral("hh:mm")));
    } else {
        RealTimeDE->setDate(QDate::currentDate());
        RealTimeME->clear();
    }
}

void TToArchiveForm::tryAccept()
{
    // On success the check writes the combined date and time into m_entered, which ShowToArchive
    // returns after acceptance; on failure the error box is shown and the window stays open.
    const QString error = ArchiveEntryError(RealTimeDE->date(), RealTimeME->text(), m_departure, &m_entered);
    if (!error.isEmpty()) {
        m_ui.error(error);
        return;
    }
    // A slip of the keyboard is asked about; the dispatcher may keep the time.
    const QString warning
        = EnteredTimeWarning(m_entered, m_now.isValid() ? m_now : QDateTime::currentDateTime(), m_returned);
    if (!warning.isEmpty() && !m_ui.confirm(QString::fromUtf8(msg::TimeCheckCaption), warning))
        return;
    accept();
}

std::optional<ArchiveEntry> TToArchiveForm::ShowToArchive(const ArchiveProposal& proposal)
{
    setProposal(proposal);
    // Cancel or closing the window answers nothing, and whatever m_entered holds is not returned.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return ArchiveEntry { m_entered, chbUseInStats->isChecked() };
}
