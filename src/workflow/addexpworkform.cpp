/*
 * Builds the modal dialog that takes a date and an "HH:MM" time for a departure or return,
 * prefilled from the DepartureSetup. The form overrides accept, and OK (the default button, so
 * also Enter) goes through it, so the supplied check can refuse the pair and keep the window open.
 * AddExpWorkDialog::run makes a fresh form for each call, passes the check through, and answers
 * true only when the form ends accepted.
 */
#include "workflow/addexpworkform.h"

#include "core/datefield.h"
#include "core/messages.h"
#include "workflow/expeditorsform.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAddExpWorkForm::TAddExpWorkForm(
    const DepartureSetup& setup, std::function<bool(const QDate&, const QString&)> check, QWidget* parent)
    : QDialog(parent)
    , m_check(std::move(check))
{
    setObjectName(QStringLiteral("AddExpWorkForm"));
    setWindowTitle(setup.caption);
    DateDE = new TDateField(this);
    DateDE->setDate(setup.date);
    DateDE->setObjectName(QStringLiteral("DateDE"));
    TimeME = new QLineEdit(setup.time, this);
    TimeME->setObjectName(QStringLiteral("TimeME"));
    // The mask takes two digits, a colon and two digits; the text goes to the check as typed, so
    // the mask alone does not refuse a value like 25:70.
    TimeME->setInputMask(QStringLiteral("99:99"));
    // Set again after the mask so that the prefilled time is laid into the masked field.
    TimeME->setText(setup.time);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setDefault(true);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8(msg::DateLabel), DateDE);
    form->addRow(QString::fromUtf8(msg::TimeLabel), TimeME);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeOrderSubjectLabel(this, setup.subject));
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The dispatcher types the time; the date (today) rarely changes.
    setTabOrder(TimeME, DateDE);
    setTabOrder(DateDE, OkBtn);
    setTabOrder(OkBtn, CancelBtn);
    TimeME->setFocus();
    connect(OkBtn, &QPushButton::clicked, this, &TAddExpWorkForm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TAddExpWorkForm::accept()
{
    // An empty check accepts every entry.
    if (m_check && !m_check(DateDE->date(), TimeME->text()))
        return; // the message was shown; the window stays open
    QDialog::accept();
}

bool AddExpWorkDialog::run(
    const DepartureSetup& setup, const std::function<bool(const QDate&, const QString&)>& accept)
{
    // The form lives on the stack for this one run only; m_parent may be null.
    TAddExpWorkForm form(setup, accept, m_parent);
    // Cancel or closing the window answers false.
    return form.exec() == QDialog::Accepted;
}
