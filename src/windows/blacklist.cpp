/*
 * Builds the black list window's statements and runs its searches and deletions.
 * BlackListSearchSql adds one filter line with one parameter to the base statement. TFormBlackList
 * opens its entries with BlackListStartSql, then reopens them through runSearch after each answer
 * from the search dialog (the injected one, or a TFormBLSearch made for that one ask). Every move
 * in the entries reopens the current client's phones, addresses and orders through openDetails.
 * Deletions go through MarkDeleted on the data module's query and then refresh the set concerned,
 * and done commits or rolls back the main transaction depending on how the window closes.
 */
#include "windows/blacklist.h"

#include "core/errors.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/ui.h"
#include "db/datasetmodel.h"
#include "db/tdm.h"
#include "windows/datasetview.h"
#include "windows/saveedits.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Decodes a text constant as UTF-8.
QString tr8(const char* text) { return QString::fromUtf8(text); }

// The client's name as the column titles it: last, first and middle name. A missing part is
// left out rather than making the whole name empty. The blanks are text literals; written
// between double quotes they would be identifiers in dialect 3 and the statement would fail.
const char* const FullNameSql
    = "trim(coalesce(c.L_NAME,'')||' '||coalesce(c.F_NAME,'')||' '||coalesce(c.M_NAME,''))";

// The base statement on four lines.
QString baseSql()
{
    // Same columns, join and filter as BlackListStartSql, but on separate lines, so each search
    // can append its filter as a further line after a newline.
    return QStringLiteral("select b.PERSONAL_NAME, b.DATE_INCLUDE, b.ORDER_ID, b.COUSE ,") + QLatin1String(FullNameSql)
        + QStringLiteral(" full_name,b.Client_ID,b.deleted,b.BL_ID\n"
                         "from DLV_BLACKLIST b\n"
                         "Left join DLV_CLIENTS c on c.client_id=b.Client_ID\n"
                         "where b.deleted=0 and c.deleted=0");
}

// A phone search pattern: the typed digits in their order, anything but a digit allowed between
// them, anywhere in the stored number ("+7495" and "495" find "+7 495 107-10-21"). Empty when
// the text holds no digit.
QString phoneDigitsPattern(const QString& text)
{
    QString pattern;
    int digits = 0;
    // Non-digits are skipped, so "+7 (495)" gives the digits 7, 4, 9, 5 and the pattern
    // "%7[^0-9]*4[^0-9]*9[^0-9]*5%". The percent signs around it let the match start and end
    // anywhere in the number.
    for (const QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            continue;
        // At most 50 digits enter the pattern; the 51st stops the loop and the rest of the text is
        // ignored.
        if (++digits > 50)   // no stored number holds more
            break;
        // The gap class goes only between two digits, never before the first or after the last.
        if (!pattern.isEmpty())
            pattern += QStringLiteral("[^0-9]*");
        pattern += ch;
    }
    return pattern.isEmpty() ? QString() : QLatin1Char('%') + pattern + QLatin1Char('%');
}

// A flat, text-only button that shows and triggers the given action, so the action's text drives
// it.
QToolButton* barButton(QAction* action, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

// Gives the action an object name and its text decoded as UTF-8.
QAction* makeAction(const QString& name, const char* text, QWidget* owner)
{
    auto* a = new QAction(tr8(text), owner);
    a->setObjectName(name);
    return a;
}

} // namespace

// Opened once by the constructor; the searches build on baseSql instead.
QString BlackListStartSql()
{
    return QStringLiteral("select b.PERSONAL_NAME, b.DATE_INCLUDE, b.ORDER_ID, b.COUSE ,") + QLatin1String(FullNameSql)
        + QStringLiteral(" full_name,b.Client_ID,b.deleted,b.BL_ID from DLV_BLACKLIST b Left join DLV_CLIENTS c on "
                         "c.client_id=b.Client_ID where b.deleted=0 and c.deleted=0");
}

// Returns the base statement with no parameter when the text is empty, or for kind 0 with an item
// outside 0..2. Otherwise it adds exactly one line and exactly one parameter.
SqlCommand BlackListSearchSql(int kind, int item, const QString& text)
{
    SqlCommand cmd { baseSql(), {} };
    if (text.isEmpty() || (kind == 0 && (item < 0 || item > 2)))
        return cmd;
    QString line;
    QString param = text;
    if (kind == 1) {
        // A phone is found by its digits, however it was written; a text without digits is
        // looked for as typed.
        const QString digits = phoneDigitsPattern(text);
        // Example: "495" becomes "%4[^0-9]*9[^0-9]*5%" and goes to SIMILAR TO. "abc" holds no
        // digit, so the raw text goes to STARTING WITH.
        line = digits.isEmpty()
            ? QStringLiteral("and (b.client_id=Any(Select Client_ID From dlv_blacklist_phones where Phone_N starting with (?)))")
            : QStringLiteral("and (b.client_id=Any(Select Client_ID From dlv_blacklist_phones where Phone_N similar to cast(? as VarChar(1000))))");
        if (!digits.isEmpty())
            param = digits;
    } else if (kind == 2) {
        // An address matches when its stored full address begins with the typed text.
        line = QStringLiteral("and (b.client_id=Any(Select Client_ID From dlv_blacklist_addresses where "
                              "Full_Address starting with (?)))");
    } else if (item == 1) {
        // The name as the list shows it, without regard to letter case: the text found at the
        // start of any of its words ("semenov", "roman" and "Semenov Roman" find Semenov Roman).
        line = QStringLiteral("and (position(upper(' '||cast(? as VarChar(200))) in upper(' '||")
            + QLatin1String(FullNameSql) + QStringLiteral(")) > 0)");
        // Both sides get a leading blank and are upper-cased, so " SEMENOV" must occur in "
        // SEMENOV ROMAN ..." at its start or after a blank. The trimmed text is cut to 200
        // characters to fit the cast.
        param = text.trimmed().left(200);   // no name is longer
    } else {
        // Any kind other than 1 or 2 ends up here. Item 0 searches client numbers and any other
        // item searches order numbers, by the number's leading characters as text ("12" finds 12
        // and 125).
        line = item == 0 ? QStringLiteral("and (Cast(b.client_id as VarChar(100)) Starting With (?))")
                         : QStringLiteral("and (Cast(b.Order_id as VarChar(100)) Starting With (?))");
    }
    // The newline keeps the appended line apart from the last word of the base statement.
    cmd.sql += QLatin1Char('\n') + line;
    // Only the search by parameters turns a text of blanks into "^".
    const bool blanks = kind == 0 && text.trimmed().isEmpty();
    // Example: kind 0, item 1, text "   " would trim to an empty name, so "^" is sent instead.
    // Blanks in a phone or address search are sent as typed.
    cmd.params << (blanks ? QStringLiteral("^") : param);
    return cmd;
}

// Each non-empty part becomes its abbreviation, a blank and the value. The parts follow one
// another with nothing between them, and four empty parts give an empty text.
QString BlackListAddressText(const QString& street, const QString& house, const QString& building, const QString& flat)
{
    QString out;
    const auto part = [&out](const char* abbr, const QString& value) {
        if (!value.isEmpty())
            out += tr8(abbr) + QLatin1Char(' ') + value;
    };
    part(msg::StreetAbbr, street);
    part(msg::HouseAbbr, house);
    part(msg::BuildingAbbr, building);
    part(msg::FlatAbbr, flat);
    return out;
}

// Returns false without touching the query when the key is empty; otherwise it returns the result
// of the retrying execution.
bool MarkDeleted(TDM& dm, const QString& table, const QString& keyField, QString keyValue)
{
    if (keyValue.isEmpty())
        return false;
    // A key read as "12,5" is sent as "12.5".
    keyValue.replace(QLatin1Char(','), QLatin1Char('.'));
    // The shared query is closed before its text and parameters are replaced.
    dm.Query.close();
    dm.Query.setCommandText(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET DELETED=1 WHERE ") + keyField
        + QStringLiteral("=?"));
    dm.Query.setParams({ keyValue });
    const bool ok = dm.ExecuteWithRetry(dm.Query);
    // The parameters are cleared afterwards, so the key does not stay bound on the shared query.
    dm.Query.setParams({});
    return ok;
}

// ---- search dialog --------------------------------------------------------------------------

TFormBLSearch::TFormBLSearch(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormBLSearch"));
    setWindowTitle(tr8(msg::SearchCaption));
    // Fixed size; the children below are placed at absolute positions inside 360 by 130 pixels.
    setFixedSize(360, 130);
    EditSearch = new QLineEdit(this);
    EditSearch->setObjectName(QStringLiteral("EditSearch"));
    EditSearch->setGeometry(12, 12, 336, 24);
    CBParamSearch = new QComboBox(this);
    CBParamSearch->setObjectName(QStringLiteral("CBParamSearch"));
    // The item order here (0 client number, 1 full name, 2 order number) is the item number
    // BlackListSearchSql expects for kind 0.
    CBParamSearch->addItems({ tr8(msg::ClientNoTitle), tr8(msg::FullNameTitle), tr8(msg::OrderNoTitle) });
    CBParamSearch->setGeometry(12, 44, 336, 24);
    BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    // Enter in the edit presses OK.
    BitBtnOK->setDefault(true);
    BitBtnOK->setGeometry(170, 90, 85, 28);
    BitBtnCancel = new QPushButton(tr8(msg::CancelButton), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    BitBtnCancel->setGeometry(263, 90, 85, 28);
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormBLSearch::Prepare(int kind)
{
    setWindowTitle(tr8(msg::SearchCaption));
    // Every ask starts on the client-number item.
    CBParamSearch->setCurrentIndex(0);
    if (kind == 1 || kind == 2) {
        CBParamSearch->hide();
        // Without the combo the edit moves down to y = 90/2 − 28/2 = 31, near the middle of the
        // space above the buttons.
        EditSearch->move(EditSearch->x(), BitBtnOK->y() / 2 - BitBtnOK->height() / 2);
    }
}

std::optional<BLSearchAnswer> TFormBLSearch::AskBlackListSearch(int kind)
{
    Prepare(kind);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // The item is -1 for phone and address searches, whatever the combo shows.
    return BLSearchAnswer { EditSearch->text(), kind == 0 ? CBParamSearch->currentIndex() : -1 };
}

// ---- the window -----------------------------------------------------------------------------

TFormBlackList::TFormBlackList(Station& station, BlackListSearchDialog* search, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_station(station)
    , m_search(search)
{
    setObjectName(QStringLiteral("FormBlackList"));
    setWindowTitle(tr8(msg::BlackBookCaption));
    // Without a data module the constructor throws before any dataset is touched.
    if (!station.dm)
        throw StationError(QStringLiteral("No database connection"));
    fb::Connection* conn = &station.dm->connMain;
    // All four sets read through the data module's main connection.
    for (Dataset* ds : { &CDSBlackList, &cdsBL_Phones, &cdsBL_Addresses, &cdsBL_Orders })
        ds->setConnection(conn);
    CDSBlackList.setObjectName(QStringLiteral("CDSBlackList"));
    // Full_Address is not read from the database. It is a calculated 200-character column that the
    // callback fills for each row from street, house, building and flat.
    cdsBL_Addresses.addCalculatedColumn(QStringLiteral("Full_Address"), QMetaType::QString, 200);
    cdsBL_Addresses.setCalcFields([](Dataset& ds, int row) {
        ds.setCalcValue(row, QStringLiteral("Full_Address"),
            BlackListAddressText(ds.value(row, QStringLiteral("STREET_NAME")).toString(),
                ds.value(row, QStringLiteral("HOUSE")).toString(), ds.value(row, QStringLiteral("BUILDING")).toString(),
                ds.value(row, QStringLiteral("FLAT")).toString()));
    });

    ActionDelBL = makeAction(QStringLiteral("ActionDelBL"), msg::DeleteFromBlackBook, this);
    ActionSearchBL = makeAction(QStringLiteral("ActionSearchBL"), msg::SearchByParameters, this);
    ActionDelPH = makeAction(QStringLiteral("ActionDelPH"), msg::DeleteTelephone, this);
    ASearchPhones = makeAction(QStringLiteral("ASearchPhones"), msg::SearchByPhone, this);
    ActionDelAddress = makeAction(QStringLiteral("ActionDelAddress"), msg::DeleteAddress, this);
    ActionSearchAddress = makeAction(QStringLiteral("ActionSearchAddress"), msg::SearchByAddress, this);

    // Each grid is read-only, and its model and proxy are made with the view as parent.
    const auto grid = [this](const char* name, Dataset& ds, TitledProxy*& proxy) {
        QTableView* v = MakeReadOnlyGrid(QLatin1String(name), this);
        proxy = new TitledProxy(new DatasetModel(&ds, v), v);
        v->setModel(proxy);
        return v;
    };
    GridBL = grid("GridBL", CDSBlackList, m_blProxy);
    GridPhones = grid("GridPhones", cdsBL_Phones, m_phonesProxy);
    GridAddress = grid("GridAddress", cdsBL_Addresses, m_addrProxy);
    GridOrders = grid("GridOrders", cdsBL_Orders, m_ordersProxy);
    GridPhones->horizontalHeader()->hide();
    GridAddress->horizontalHeader()->hide();
    // Only the three upper grids follow the current row; the orders grid is left out.
    FollowCurrentRow(GridBL, m_blProxy);
    FollowCurrentRow(GridPhones, m_phonesProxy);
    FollowCurrentRow(GridAddress, m_addrProxy);

    // The list bar.
    auto* listBar = new QHBoxLayout;
    const auto named = [](QToolButton* b, const char* name) {
        b->setObjectName(QLatin1String(name));
        return b;
    };
    listBar->addWidget(named(barButton(ActionDelBL, this), "SIDelFromBL"));
    listBar->addWidget(named(barButton(ActionSearchBL, this), "SISearch"));
    listBar->addStretch();
    BL_OK = new QPushButton(QStringLiteral("OK"), this);
    BL_OK->setObjectName(QStringLiteral("BL_OK"));
    BL_CANCEL = new QPushButton(tr8(msg::CancelButton), this);
    BL_CANCEL->setObjectName(QStringLiteral("BL_CANCEL"));
    listBar->addWidget(BL_OK);
    listBar->addWidget(BL_CANCEL);

    const auto panel = [&](QTableView* view, QAction* del, const char* delName, QAction* find, const char* findName) {
        auto* box = new QWidget(this);
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);   // the stretch factors share the width
        auto* lay = new QVBoxLayout(box);
        lay->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QHBoxLayout;
        // A null action leaves its button out. The orders panel passes both actions as null, so
        // its bar holds only the stretch.
        if (del)
            bar->addWidget(named(barButton(del, box), delName));
        bar->addStretch();
        if (find)
            bar->addWidget(named(barButton(find, box), findName));
        lay->addLayout(bar);
        lay->addWidget(view);
        return box;
    };
    auto* details = new QHBoxLayout;
    // The orders' three columns ("Paid sum" last) are seen whole at the window's 900 pixels.
    details->addWidget(panel(GridPhones, ActionDelPH, "SIDelPhones", ASearchPhones, "SISearchPH"), 3);
    details->addWidget(panel(GridAddress, ActionDelAddress, "SIDelAddr", ActionSearchAddress, "SISearchAddr"), 3);
    details->addWidget(panel(GridOrders, nullptr, nullptr, nullptr, nullptr), 4);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(listBar);
    // The entries take three parts of the height and the detail panels two.
    lay->addWidget(GridBL, 3);
    lay->addLayout(details, 2);
    resize(900, 600);

    // The deletions run through guarded, so a std::exception is shown as an error instead of
    // escaping the slot. The searches are guarded inside ask.
    connect(ActionDelBL, &QAction::triggered, this, [this] { guarded([this] { DeleteEntry(); }); });
    connect(ActionDelPH, &QAction::triggered, this, [this] { guarded([this] { DeletePhone(); }); });
    connect(ActionDelAddress, &QAction::triggered, this, [this] { guarded([this] { DeleteAddress(); }); });
    connect(ActionSearchBL, &QAction::triggered, this, [this] { ask(0); });
    connect(ASearchPhones, &QAction::triggered, this, [this] { ask(1); });
    connect(ActionSearchAddress, &QAction::triggered, this, [this] { ask(2); });
    connect(BL_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BL_CANCEL, &QPushButton::clicked, this, &QDialog::reject);

    m_blProxy->setColumnAlignment(QStringLiteral("DATE_INCLUDE"), Qt::AlignCenter);
    // Creation: the one-line statement, opened before the scroll reaction is attached.
    CDSBlackList.open(BlackListStartSql());
    ShowColumns(GridBL, m_blProxy,
        { { "CLIENT_ID", tr8(msg::ClientNoTitle) }, { "FULL_NAME", tr8(msg::FullNameTitle) },
            { "ORDER_ID", tr8(msg::OrderNoTitle) }, { "DATE_INCLUDE", tr8(msg::EnteringDateTitle) },
            { "PERSONAL_NAME", tr8(msg::WhoEnteredTitle) }, { "COUSE", tr8(msg::EnteringReasonTitle) } });
    connect(&CDSBlackList, &Dataset::afterScroll, this, [this] { openDetails(); });
    CDSBlackList.first();
    // The explicit call opens the details even when first() emits no scroll.
    openDetails();
}

TFormBlackList::~TFormBlackList() = default;

void TFormBlackList::openDetails()
{
    // With no open set or no current row the client is empty and becomes "0", and the detail sets
    // are still reopened with that key.
    QString client = CDSBlackList.isOpen() && CDSBlackList.currentRow() >= 0
        ? CDSBlackList.field(QStringLiteral("CLIENT_ID")).toString()
        : QString();
    if (client.isEmpty())
        client = QStringLiteral("0");
    const QVariantMap values { { QStringLiteral("Par_CL"), client } };
    // The statements use the named parameter :Par_CL. It is turned into a positional parameter and
    // bound from values before each reopen.
    const auto reopen = [&values](Dataset& ds, const QString& sql) {
        const fb::NamedSql named = fb::ParseNamedParameters(sql);
        ds.close();
        ds.open(named.sql, fb::BindNamed(named.names, values));
    };
    reopen(cdsBL_Phones, QStringLiteral("Select *\nFrom DLV_CLIENT_PHONES\nWhere Client_ID=:Par_CL\nand Deleted=0"));
    reopen(cdsBL_Addresses,
        QStringLiteral("select a. HOUSE, a.BUILDING, a.FLAT, s.STREET_NAME,a.Address_ID\nfrom DLV_ADDRESSES a\n"
                       "Left Join DLV_Streets s on s.STREET_ID=a.STREET_ID\nWhere (a.Client_ID=:Par_CL)\n"
                       "and ((a.deleted=0) or (a.deleted is null))"));
    reopen(cdsBL_Orders,
        QStringLiteral("select  o.ORDER_ID, o.ORDER_SUMM, o.PAYED_SUMM\nfrom DLV_BLACKLIST b\n"
                       "Left Join DLV_ORDERS o on o. GUEST_ID=b.Client_ID\nWhere o. GUEST_ID=:Par_CL"));
    // Columns and titles are applied again after each reopen; the phones and the addresses each
    // show one untitled column.
    ShowColumns(GridPhones, m_phonesProxy, { { "PHONE_NUMBER", QString() } });
    ShowColumns(GridAddress, m_addrProxy, { { "Full_Address", QString() } });
    ShowColumns(GridOrders, m_ordersProxy,
        { { "ORDER_ID", tr8(msg::OrderNoTitle) }, { "ORDER_SUMM", tr8(msg::OrderSumTitle) },
            { "PAYED_SUMM", tr8(msg::PaidSumTitle) } });
    ShowDatasetRow(GridBL, m_blProxy);
    ShowDatasetRow(GridPhones, m_phonesProxy);
    ShowDatasetRow(GridAddress, m_addrProxy);
}

void TFormBlackList::runSearch(const SqlCommand& cmd)
{
    // The entries are reopened with the search's statement and parameter, and then get the same
    // columns and titles as at creation.
    CDSBlackList.close();
    CDSBlackList.open(cmd.sql, cmd.params);
    ShowColumns(GridBL, m_blProxy,
        { { "CLIENT_ID", tr8(msg::ClientNoTitle) }, { "FULL_NAME", tr8(msg::FullNameTitle) },
            { "ORDER_ID", tr8(msg::OrderNoTitle) }, { "DATE_INCLUDE", tr8(msg::EnteringDateTitle) },
            { "PERSONAL_NAME", tr8(msg::WhoEnteredTitle) }, { "COUSE", tr8(msg::EnteringReasonTitle) } });
}

// Kind 0 passes the chosen item. Phone and address searches pass -1, which BlackListSearchSql does
// not read for those kinds.
void TFormBlackList::SearchByParameters(int item, const QString& text) { runSearch(BlackListSearchSql(0, item, text)); }
void TFormBlackList::SearchByPhone(const QString& text) { runSearch(BlackListSearchSql(1, -1, text)); }
void TFormBlackList::SearchByAddress(const QString& text) { runSearch(BlackListSearchSql(2, -1, text)); }

// Catches only std::exception and shows its text; any other exception passes on.
void TFormBlackList::guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        m_station.ui.error(QString::fromUtf8(e.what()));
    }
}

void TFormBlackList::done(int result)
{
    // OK commits the main transaction (a second commit when the first fails), Cancel and the
    // window's close box roll it back.
    if (result == QDialog::Accepted) {
        if (!m_station.dm->FinishTransaction(true)) {
            m_station.dm->FinishTransaction(true);
            m_station.ui.error(tr8(msg::CommitFailed));
        }
    } else {
        m_station.dm->FinishTransaction(false);
    }
    QDialog::done(result);
}

void TFormBlackList::ask(int kind)
{
    // A cancelled dialog gives no answer and leaves the list as it was. Otherwise the kind picks
    // the search, and any kind other than 0 or 1 searches by address.
    guarded([&] {
        std::optional<BLSearchAnswer> answer;
        // An injected dialog is used when one is given. Otherwise a TFormBLSearch is made on the
        // stack for this one ask and destroyed after it.
        if (m_search) {
            answer = m_search->AskBlackListSearch(kind);
        } else {
            TFormBLSearch dialog(this);
            answer = dialog.AskBlackListSearch(kind);
        }
        if (!answer)
            return;
        if (kind == 0)
            SearchByParameters(answer->item, answer->text);
        else if (kind == 1)
            SearchByPhone(answer->text);
        else
            SearchByAddress(answer->text);
    });
}

void TFormBlackList::deleteCurrent(Dataset& ds, const QString& table, const QString& keyField)
{
    // With no current row, nothing is done.
    if (ds.currentRow() < 0)
        return;
    const QString key = ds.field(keyField).toString();
    TDM& dm = *m_station.dm;
    // An empty key makes MarkDeleted return false without running anything. That case is not
    // reported, and the set is still refreshed.
    if (!MarkDeleted(dm, table, keyField, key) && !key.isEmpty()) {
        // A row held by another station or refused: said, and the list stays as it was.
        m_station.ui.error(tr8(msg::NothingDeleted).arg(RefusalText(dm, m_station.shared.inDBLockTimeout)));
        return;
    }
    // The statements of these sets keep only rows with deleted = 0 (addresses also with null), so
    // a reread leaves the marked row out.
    ds.refresh();
}

// Each deletion names its table and key column; these constants are the only values MarkDeleted
// puts into the statement text.
void TFormBlackList::DeleteEntry() { deleteCurrent(CDSBlackList, QStringLiteral("DLV_BLACKLIST"), QStringLiteral("BL_ID")); }

void TFormBlackList::DeletePhone()
{
    deleteCurrent(cdsBL_Phones, QStringLiteral("DLV_CLIENT_PHONES"), QStringLiteral("PHONE_NUMBER_ID"));
}

void TFormBlackList::DeleteAddress()
{
    deleteCurrent(cdsBL_Addresses, QStringLiteral("DLV_ADDRESSES"), QStringLiteral("ADDRESS_ID"));
}
