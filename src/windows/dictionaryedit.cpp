/*
 * Builds a generic editor for one dictionary table described by a DictionarySpec, which gives the
 * window name, caption, table, key column, shown columns with titles, and read-only columns. The
 * constructor opens Data on the station's main connection with every row of the table ordered by
 * the key. It shows the rows through a TitledProxy that paints rows with DELETED = 1 red, and
 * wires the buttons. Add and Delete/Renew change Data and write it at once through
 * ExecuteWithRetry. Use goes through SaveEdits, and any close other than Accepted makes done call
 * FinishTransaction(false) before the dialog closes.
 */
#include "windows/dictionaryedit.h"

#include "core/errors.h"
#include "core/messages.h"
#include "core/station.h"
#include "core/ui.h"
#include "db/datasetmodel.h"
#include "db/tdm.h"
#include "windows/datasetview.h"
#include "windows/saveedits.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QString tr8(const char* text) { return QString::fromUtf8(text); }
} // namespace

// The key REGULATIN_ID is not among the shown columns, and the empty last list leaves every shown
// column editable.
DictionarySpec OrderRulesDictionary()
{
    return { QStringLiteral("FormOrderRules"), tr8(msg::Dict_RuleForOrders), QStringLiteral("DLV_ORDER_REGULATION"),
        QStringLiteral("REGULATIN_ID"),
        { { "DAYS_OF_WEEK", tr8(msg::Dict_DaysOfWeek) }, { "TIME_FROM", tr8(msg::Dict_From) }, { "DATE_BEGIN", tr8(msg::Dict_Begin) }, { "DATE_END", tr8(msg::Dict_End) },
            { "MIN_SUM_FOR_FREE_DELIVERY", tr8(msg::Dict_FreeDeliveryFrom) }, { "MIN_SUM_FOR_TAKE", tr8(msg::Dict_LeastSum) },
            { "SUM_FOR_FREE_DELIVERY", tr8(msg::Dict_DeliveryPrice) }, { "SUM_FOR_SALE", tr8(msg::Dict_SaleFrom) },
            { "COUNT_ORDERS", tr8(msg::Dict_Orders) }, { "EACH_FLAG", tr8(msg::Dict_Each) } },
        {} };
}

// RESTAURANT_ID and WORKING are shown but listed as read-only, so neither the key nor the working
// flag can be typed over in the grid.
DictionarySpec RestaurantsDictionary()
{
    return { QStringLiteral("FormRestaurants"), tr8(msg::Dict_Restaurants), QStringLiteral("DLV_RESTAURANTS"),
        QStringLiteral("RESTAURANT_ID"),
        { { "RESTAURANT_ID", tr8(msg::Dict_Id) }, { "RESTAURANT_NAME", tr8(msg::Dict_Name) }, { "E_MAIL", tr8(msg::Dict_EMail) },
            { "DEFCOOK_TIME", tr8(msg::Dict_ProductionTimeByDefault) }, { "DEFWAY_TIME", tr8(msg::Dict_WayTimeByDefault) },
            { "WORKING", tr8(msg::Dict_Working) } },
        { QStringLiteral("RESTAURANT_ID"), QStringLiteral("WORKING") } };
}

// Only the key is read-only here: a zone's name and its RESTAURANT_ID stay editable in the grid.
DictionarySpec ZonesDictionary()
{
    return { QStringLiteral("FormZones"), tr8(msg::Dict_DeliveryZones), QStringLiteral("DLV_ZONES"),
        QStringLiteral("ZONE_ID"), { { "ZONE_ID", tr8(msg::Dict_Id) }, { "ZONE_NAME", tr8(msg::Dict_Name) }, { "RESTAURANT_ID", tr8(msg::Dict_Restaurant) } },
        { QStringLiteral("ZONE_ID") } };
}

TDictionaryEditForm::TDictionaryEditForm(Station& station, DictionarySpec spec, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_station(station)
    , m_spec(std::move(spec))
{
    setObjectName(m_spec.objectName);
    setWindowTitle(m_spec.caption);
    // Without a data module the constructor throws, so no editor is ever built without a
    // connection.
    if (!station.dm)
        throw StationError(QStringLiteral("No database connection"));
    Data.setConnection(&station.dm->connMain);
    Data.setTableName(m_spec.table);
    Data.setKeyColumns({ m_spec.key });
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->horizontalHeader()->setStretchLastSection(true);
    // The proxy sits between the grid and the DatasetModel: it applies the read-only columns,
    // colours rows red when DELETED is 1 and uses the default colour otherwise, and later filters
    // rows in applyFilter.
    m_proxy = new TitledProxy(new DatasetModel(&Data, this), this);
    m_proxy->setReadOnlyColumns(m_spec.readOnly);
    m_proxy->setRowColor([this](int row) {
        return Data.value(row, QStringLiteral("DELETED")).toInt() == 1 ? QColor(Qt::red) : QColor();
    });
    Grid->setModel(m_proxy);

    auto* bar = new QHBoxLayout;
    // Each button is added to the bar as it is made, so the order of the calls below is the order
    // of the buttons on screen.
    const auto button = [this, bar](const char* name, const char* text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(tr8(text));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        return b;
    };
    AddSI = button("AddSI", msg::AddButton);
    bar->addSpacing(8);
    DelSI = button("DelSI", msg::DeleteButton);
    bar->addSpacing(8);
    ShowDeletedSI = button("ShowDeletedSI", msg::ShowDeletedButton);
    ShowDeletedSI->setCheckable(true);
    bar->addStretch();
    OkSI = button("OkSI", msg::UseButton);
    CancelSI = button("CancelSI", msg::CancelButton);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Grid, 1);
    lay->addLayout(bar);
    resize(760, 420);

    // Each action runs inside guarded, so a std::exception thrown by the database reaches the user
    // as an error message instead of leaving the slot.
    connect(AddSI, &QToolButton::clicked, this, [this] { guarded([this] { AddClick(); }); });
    connect(DelSI, &QToolButton::clicked, this, [this] { guarded([this] { DeleteClick(); }); });
    connect(ShowDeletedSI, &QToolButton::toggled, this, [this] { applyFilter(); });
    // Kept leaves the window open with its edits; Saved closes it as Accepted; any other result
    // closes it as Rejected, which makes done call FinishTransaction(false).
    connect(OkSI, &QToolButton::clicked, this, [this] {
        guarded([this] {
            const SaveResult r = Save();
            if (r != SaveResult::Kept)
                done(r == SaveResult::Saved ? Accepted : Rejected);
        });
    });
    connect(CancelSI, &QToolButton::clicked, this, &QDialog::reject);
    // Whatever code moves Data's current row, the grid selection and the Delete/Renew caption
    // follow it here.
    connect(&Data, &Dataset::afterScroll, this, [this] {
        ShowDatasetRow(Grid, m_proxy);
        updateButtons();
    });
    FollowCurrentRow(Grid, m_proxy);

    // The table name is one of the window's own constants.
    Data.open(QStringLiteral("select * from ") + m_spec.table + QStringLiteral(" order by ") + m_spec.key);
    // Runs once Data is open and holds its columns and rows; applyFilter then hides the deleted
    // rows, since the Show deleted button starts unchecked.
    ShowColumns(Grid, m_proxy, m_spec.columns);
    applyFilter();
}

TDictionaryEditForm::~TDictionaryEditForm() = default;

void TDictionaryEditForm::guarded(const std::function<void()>& command)
{
    // Only std::exception is caught and shown; any other thrown type goes on to the caller.
    try {
        command();
    } catch (const std::exception& e) {
        m_station.ui.error(QString::fromUtf8(e.what()));
    }
}

void TDictionaryEditForm::applyFilter()
{
    // Checked shows every row; unchecked keeps only rows whose DELETED is 0.
    if (ShowDeletedSI->isChecked())
        m_proxy->setRowFilter({});
    else
        m_proxy->setRowFilter([this](int row) { return Data.value(row, QStringLiteral("DELETED")).toInt() == 0; });
    // If the current row is now hidden, the first visible row becomes current. Example: current
    // dataset row 3 is deleted and the filter comes on, so proxyRow(3) is -1 and the current row
    // becomes datasetRow(0). With no visible rows the current row is left as it is.
    if (m_proxy->proxyRow(Data.currentRow()) < 0 && m_proxy->rowCount() > 0)
        Data.setCurrentRow(m_proxy->datasetRow(0));
    ShowDatasetRow(Grid, m_proxy);
    updateButtons();
}

void TDictionaryEditForm::updateButtons()
{
    const bool rows = m_proxy->rowCount() > 0;
    DelSI->setEnabled(rows);
    // The caption reads Renew only when the current row is marked deleted, which the grid shows
    // only while Show deleted is checked.
    const bool deleted = rows && Data.currentRow() >= 0 && Data.field(QStringLiteral("DELETED")).toInt() == 1;
    DelSI->setText(tr8(deleted ? msg::RenewButton : msg::DeleteButton));
}

void TDictionaryEditForm::AddClick()
{
    TDM& dm = *m_station.dm;
    // Pending edits are written first, so the max() query below also counts keys of rows not yet
    // written.
    if (Data.hasPendingChanges())
        dm.ExecuteWithRetry(Data);
    // These tables have no generator: the next key after the largest one.
    const QVariant next = dm.connMain.selectValue(
        QStringLiteral("select coalesce(max(") + m_spec.key + QStringLiteral("), 0) + 1 from ") + m_spec.table);
    // The key is the largest plus one, for example keys 1, 2 and 7 give 8, and an empty table
    // gives coalesce(null, 0) + 1 = 1; the new row is written at once and then made current by
    // last().
    Data.append();
    Data.setField(m_spec.key, next);
    Data.setField(QStringLiteral("DELETED"), 0);
    Data.post();
    dm.ExecuteWithRetry(Data);
    applyFilter();
    Data.last();
}

void TDictionaryEditForm::DeleteClick()
{
    // Nothing happens without a current row or when the user declines the confirmation.
    if (Data.currentRow() < 0 || !m_station.ui.confirm(tr8(msg::ConfirmCaption), tr8(msg::AreYouSure)))
        return;
    Data.edit();
    // Toggles the mark: any non-zero DELETED becomes 0, and 0 or null becomes 1; the change is
    // written at once.
    Data.setField(QStringLiteral("DELETED"), Data.field(QStringLiteral("DELETED")).toInt() != 0 ? 0 : 1);
    Data.post();
    m_station.dm->ExecuteWithRetry(Data);
    applyFilter();
}

// Only Data is handed to SaveEdits, whose result decides whether the Use handler closes the
// window.
SaveResult TDictionaryEditForm::Save() { return SaveEdits(m_station, { &Data }); }

void TDictionaryEditForm::done(int result)
{
    // Cancel, closing the window and a failed Use all arrive here as a result other than Accepted.
    if (result != QDialog::Accepted)
        m_station.dm->FinishTransaction(false);
    QDialog::done(result);
}
