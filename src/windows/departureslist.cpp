#include "windows/departureslist.h"

#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/clock.h"
#include "db/dataset.h"
#include "db/datasetmodel.h"
#include "db/tdm.h"
#include "workflow/expeditorsform.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QString tr8(const char* text) { return QString::fromUtf8(text); }
} // namespace

SqlCommand DeparturesSql(const QDate& from, const QDate& to, qint64 forwarder)
{
    SqlCommand cmd { QStringLiteral("SELECT * FROM DLV_EXPEDITORS_WORK\n"
                                    "WHERE ( SEND_TIME >= ? ) AND\n"
                                    "      ( SEND_TIME <= ? )"),
        { QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0)) } };
    if (forwarder >= 0) {
        cmd.sql += QStringLiteral("\n      AND( EXPEDITOR_ID = ?)");
        cmd.params << forwarder;
    }
    return cmd;
}

void ShowDepartures(Station& station, DeparturesFilter& filter, DeparturesListWindow& window)
{
    RefreshGuard guard(station.shared);
    PersonList list;
    FillPersonList(station, list, 0, false, PersonSource::Employees, QStringLiteral("WB"));
    const std::optional<DeparturesFilterAnswer> answer = filter.AskDepartures(list, station.clock.today());
    if (!answer || !station.dm)
        return;
    Dataset& ds = station.dm->cdsExpWTab;
    ds.close();
    const SqlCommand cmd = DeparturesSql(answer->from, answer->to, answer->forwarder);
    ds.open(cmd.sql, cmd.params);
    window.ShowList(ds);
    ds.close();
}

// ---- the filter dialog ------------------------------------------------------------------------

DeparturesListFilter::DeparturesListFilter(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SEWFilterForm"));
    setWindowTitle(tr8(msg::DeparturesCaption));
    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    ShowGB = new QGroupBox(tr8(msg::ShowGroup), this);
    named(ShowGB, "ShowGB");
    AllExpRB = new QRadioButton(tr8(msg::AllForwardersDepartures), ShowGB);
    named(AllExpRB, "AllExpRB");
    AllExpRB->setChecked(true);
    OneExpRB = new QRadioButton(tr8(msg::OnlyOneForwarder), ShowGB);
    named(OneExpRB, "OneExpRB");
    ExpSG = MakePersonGrid(ShowGB);
    named(ExpSG, "ExpSG");
    ExpSG->setEnabled(false);
    ExpSG->horizontalHeader()->setStretchLastSection(true);
    auto* show = new QVBoxLayout(ShowGB);
    show->addWidget(AllExpRB);
    show->addWidget(OneExpRB);
    show->addWidget(ExpSG);

    DatesGB = new QGroupBox(tr8(msg::ForThePeriod), this);
    named(DatesGB, "DatesGB");
    FromL = new QLabel(tr8(msg::PeriodFrom), DatesGB);
    named(FromL, "FromL");
    ToL = new QLabel(tr8(msg::PeriodTo), DatesGB);
    named(ToL, "ToL");
    FromDE = new QDateEdit(DatesGB);
    named(FromDE, "FromDE");
    ToDE = new QDateEdit(DatesGB);
    named(ToDE, "ToDE");
    for (QDateEdit* e : { FromDE, ToDE }) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
    }
    auto* dates = new QGridLayout(DatesGB);
    dates->addWidget(FromL, 0, 0);
    dates->addWidget(FromDE, 0, 1);
    dates->addWidget(ToL, 1, 0);
    dates->addWidget(ToDE, 1, 1);

    // The report's options; the departures list does not use them.
    OnlyOKOrderCB = new QCheckBox(tr8(msg::OnlyMadeOrders), this);
    named(OnlyOKOrderCB, "OnlyOKOrderCB");
    OnlyOKOrderCB->setChecked(true);
    cxRealDateRB = new QRadioButton(tr8(msg::OnRealDate), this);
    named(cxRealDateRB, "cxRealDateRB");
    cxRealDateRB->setChecked(true);
    cxLogicDateRB = new QRadioButton(tr8(msg::OnLogicalDate), this);
    named(cxLogicDateRB, "cxLogicDateRB");
    for (QWidget* w : std::initializer_list<QWidget*> { OnlyOKOrderCB, cxRealDateRB, cxLogicDateRB })
        w->hide();

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    named(OkBtn, "OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(tr8(msg::CancelButton), this);
    named(CancelBtn, "CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(ShowGB, 1);
    lay->addWidget(DatesGB);
    lay->addLayout(buttons);
    resize(340, 440);

    connect(OneExpRB, &QRadioButton::toggled, ExpSG, &QWidget::setEnabled);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void DeparturesListFilter::Prepare(const PersonList& list, const QDate& today)
{
    m_list = list;
    FromDE->setDate(today);
    ToDE->setDate(today);
    FillPersonGrid(ExpSG, m_list);
    if (ExpSG->rowCount() > 0)
        ExpSG->selectRow(0);
}

DeparturesFilterAnswer DeparturesListFilter::Answer() const
{
    DeparturesFilterAnswer a { FromDE->date(), ToDE->date(), -1 };
    if (OneExpRB->isChecked()) {
        const int row = ExpSG->currentRow();
        const PersonRow* r = row >= 0 && row < int(m_list.rows.size()) ? &m_list.rows[size_t(row)] : nullptr;
        a.forwarder = r && r->employee ? r->employee->ident : 0;
    }
    return a;
}

std::optional<DeparturesFilterAnswer> DeparturesListFilter::AskDepartures(const PersonList& list, const QDate& today)
{
    Prepare(list, today);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return Answer();
}

// ---- the list window ---------------------------------------------------------------------------

TShowExpWorkForm::TShowExpWorkForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ShowExpWorkForm"));
    setWindowTitle(tr8(msg::DeparturesCaption));
    ShowExpWorkRDBG = MakeReadOnlyGrid(QStringLiteral("ShowExpWorkRDBG"), this);
    const auto nav = [this](const char* name, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        return b;
    };
    NavFirst = nav("NavFirst", QStyle::SP_MediaSkipBackward);
    NavPrior = nav("NavPrior", QStyle::SP_MediaSeekBackward);
    NavNext = nav("NavNext", QStyle::SP_MediaSeekForward);
    NavLast = nav("NavLast", QStyle::SP_MediaSkipForward);
    OkBtn = new QPushButton(tr8(msg::CloseButton), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    auto* bar = new QHBoxLayout;
    for (QToolButton* b : { NavFirst, NavPrior, NavNext, NavLast })
        bar->addWidget(b);
    bar->addStretch();
    bar->addWidget(OkBtn);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(ShowExpWorkRDBG, 1);
    lay->addLayout(bar);
    resize(640, 420);
    const auto move = [this](auto step) {
        return [this, step] {
            if (m_bound && m_bound->isOpen() && !m_bound->isEmpty()) {
                step(*m_bound);
                ShowDatasetRow(ShowExpWorkRDBG, m_proxy);
            }
        };
    };
    connect(NavFirst, &QToolButton::clicked, this, move([](Dataset& d) { d.first(); }));
    connect(NavPrior, &QToolButton::clicked, this, move([](Dataset& d) { d.prior(); }));
    connect(NavNext, &QToolButton::clicked, this, move([](Dataset& d) { d.next(); }));
    connect(NavLast, &QToolButton::clicked, this, move([](Dataset& d) { d.last(); }));
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TShowExpWorkForm::Bind(Dataset& departures)
{
    if (m_bound != &departures) {
        m_bound = &departures;
        auto* model = new DatasetModel(&departures, this);
        model->setReadOnly(true);
        m_proxy = new TitledProxy(model, this);
        ShowExpWorkRDBG->setModel(m_proxy);
        FollowCurrentRow(ShowExpWorkRDBG, m_proxy);
    }
    ShowExpWorkRDBG->resizeColumnsToContents();
    ShowDatasetRow(ShowExpWorkRDBG, m_proxy);
}

void TShowExpWorkForm::ShowList(Dataset& departures)
{
    Bind(departures);
    exec();
}
