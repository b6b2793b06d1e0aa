/*
 * Lists forwarder departures in a date range. ShowDepartures asks the filter dialog for dates and
 * a forwarder, builds the query with DeparturesSql, opens the data module's cdsExpWTab, shows it
 * modally in TShowExpWorkForm and closes the data set afterwards. The window binds a read-only
 * model and a TitledProxy to the data set once, then applies the titles and column order again on
 * each showing. Its navigation buttons move the data set's current row and bring the grid to it.
 */
#include "windows/departureslist.h"

#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/clock.h"
#include "db/dataset.h"
#include "db/datasetmodel.h"
#include "db/tdm.h"

#include <QHeaderView>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QString tr8(const char* text) { return QString::fromUtf8(text); }
} // namespace

SqlCommand DeparturesSql(const QDate& from, const QDate& to, qint64 forwarder)
{
    // The upper bound is midnight after the last day, so the whole "to" day is included: 3 May to
    // 5 May gives SEND_TIME from 3 May 00:00 to 6 May 00:00.
    SqlCommand cmd { QStringLiteral("SELECT * FROM DLV_EXPEDITORS_WORK\n"
                                    "WHERE ( SEND_TIME >= ? ) AND\n"
                                    "      ( SEND_TIME <= ? )"),
        { QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0)) } };
    // A negative forwarder adds no condition and lists every forwarder. Zero or above narrows the
    // list to that EXPEDITOR_ID as a third parameter.
    if (forwarder >= 0) {
        cmd.sql += QStringLiteral("\n      AND( EXPEDITOR_ID = ?)");
        cmd.params << forwarder;
    }
    return cmd;
}

void ShowDepartures(Station& station, DeparturesFilterDialog& filter, DeparturesListWindow& window)
{
    // The guard lives until the function returns, so it covers the dialog, the query and the modal
    // window.
    RefreshGuard guard(station.shared);
    PersonList list;
    FillPersonList(station, list, 0, false, PersonSource::Employees, QStringLiteral("WB"));
    std::vector<ChoiceItem> forwarders;
    // Only rows with an employee become choices, each with the row's text and the employee's
    // ident.
    for (const PersonRow& row : list.rows)
        if (row.employee)
            forwarders.push_back({ row.text, row.employee->ident });
    const std::optional<DeparturesAnswer> answer = filter.AskDepartures(0, forwarders, station.clock.today());
    // A cancelled dialog or a missing data module returns without touching the data set.
    if (!answer || !station.dm)
        return;
    Dataset& ds = station.dm->cdsExpWTab;
    // The data set is closed first so the new statement and parameters take effect. It is closed
    // again once the modal window returns.
    ds.close();
    const SqlCommand cmd = DeparturesSql(answer->from, answer->to, answer->forwarder);
    ds.open(cmd.sql, cmd.params);
    window.ShowList(ds);
    ds.close();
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
            // Steps on a closed or empty data set are ignored. After each step the grid moves to
            // the new current row.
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
    // The model and proxy are made only when a different data set is bound. Binding the same one
    // again reuses them, so repeated showings add no second FollowCurrentRow connection.
    if (m_bound != &departures) {
        m_bound = &departures;
        auto* model = new DatasetModel(&departures, this);
        model->setReadOnly(true);
        m_proxy = new TitledProxy(model, this);
        ShowExpWorkRDBG->setModel(m_proxy);
        FollowCurrentRow(ShowExpWorkRDBG, m_proxy);
    }
    // Titles and column order are applied on every call, after each reopen of the data set.
    ShowColumns(ShowExpWorkRDBG, m_proxy,
        { { "ORDER_ID", tr8(msg::DepOrderTitle) }, { "EXPEDITOR_NAME", tr8(msg::DepForwarderTitle) },
            { "SEND_TIME", tr8(msg::DepSendTitle) }, { "RETURN_TIME", tr8(msg::DepReturnTitle) },
            { "EXPEDITOR_ID", tr8(msg::DepForwarderIdTitle) } });
    // The grid is put on the data set's current row before the window opens.
    ShowDatasetRow(ShowExpWorkRDBG, m_proxy);
}

void TShowExpWorkForm::ShowList(Dataset& departures)
{
    Bind(departures);
    // exec blocks until the window is closed, and only then does ShowDepartures close the data
    // set.
    exec();
}
