/*
 * Shows a client's details, a map route to the client and the contents of an order.
 * ShowClientDetails opens the data module's guest, address and phone sets for the given ids, lets
 * TDetailsForm copy them into labels and a phone grid, runs the window modally and closes the sets
 * again. The map button builds a two-stop Route from the restaurant's address to the client's,
 * writes it as text to addr.txt and shows gm.html from the program folder, in TFormGMap when the
 * web engine is built in and in the system browser otherwise. TODetailsForm fills an in-memory set
 * from an order's stored cash-server answer and styles its rows by kind, and ClientWindows makes
 * each window on first use and reuses it.
 */
#include "windows/clientdetails.h"

#include "cashserver/vx7order.h"
#include "cashserver/vx7text.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/ui.h"
#include "db/dataset.h"
#include "db/datasetmodel.h"
#include "db/tdm.h"
#include "windows/datasetview.h"

#include <QApplication>
#include <QEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#ifdef DSP_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace {
// Decodes a text constant as UTF-8.
QString tr8(const char* text) { return QString::fromUtf8(text); }

// A font of the given pixel height (bold when asked).
QFont pixelFont(int px, bool bold)
{
    // Starts from the application font so its other settings are kept; only the pixel size and the
    // weight change.
    QFont f = QApplication::font();
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// The order contents' row styles over CDS_OD.
class ContentsProxy final : public TitledProxy {
public:
    using TitledProxy::TitledProxy;
    // Called with the source row. It must be set before the view asks for fonts or colours,
    // because calling an empty std::function throws std::bad_function_call.
    std::function<QString(int)> style;
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only font and foreground are styled. A combo row gets a 21-pixel bold font in the
        // palette's link colour, a modifier gets 16 pixels in its shadow colour, and a dish gets
        // 21 pixels with the usual colour. Rows with no style, and all other roles, go to
        // TitledProxy.
        if (role == Qt::FontRole || role == Qt::ForegroundRole) {
            const QString s = style(mapToSource(index).row());
            const QPalette p = QApplication::palette();
            if (s == QLatin1String("combo"))
                return role == Qt::FontRole ? QVariant(pixelFont(21, true)) : QVariant(p.color(QPalette::Link));
            if (s == QLatin1String("modifier"))
                return role == Qt::FontRole ? QVariant(pixelFont(16, false)) : QVariant(p.color(QPalette::Shadow));
            if (s == QLatin1String("dish") && role == Qt::FontRole)
                return pixelFont(21, false);
        }
        return TitledProxy::data(index, role);
    }
};
} // namespace

QString RouteText(const Route& route)
{
    QString text;
    // The first stop is prefixed "from: " and each later one " to: "; an empty route gives an
    // empty text.
    for (const TAddressLocation& l : route) {
        QString part = text.isEmpty() ? QStringLiteral("from: ") : QStringLiteral(" to: ");
        // Non-empty parts are added in the order building, house, street, city, state, country,
        // each after a comma. Example: house "5", street "Main" and city "Town" give "from:
        // ,5,Main,Town".
        for (const QString* v : { &l.building, &l.house, &l.street, &l.city, &l.state, &l.country })
            if (!v->isEmpty())
                part += QLatin1Char(',') + *v;
        // Each part starts with its own comma, so this drops only a comma that the last value
        // itself ends with.
        if (part.endsWith(QLatin1Char(',')))
            part.chop(1);
        text += part;
    }
    return text;
}

bool WriteRouteFile(const QString& folder, const Route& route)
{
    // The file is always addr.txt in the given folder, and an existing one is removed first.
    const QString path = QDir(folder).filePath(QStringLiteral("addr.txt"));
    if (QFile::exists(path))
        QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = RouteText(route).toUtf8();
    // True only when every byte of the UTF-8 text was written; the file is closed when f goes out
    // of scope.
    return f.write(bytes) == bytes.size();
}

bool ShowWebMap(Station& station, WebMapView& view, const Route& route)
{
    // The return value comes from showing the page; the result of writing the file is not part of
    // it.
    WriteRouteFile(station.shared.ProgramDir, route);
    return view.ShowPage(QDir(station.shared.ProgramDir).filePath(QStringLiteral("gm.html")));
}

// ---- web map -------------------------------------------------------------------------------------

TFormGMap::TFormGMap(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormGMap"));
    setWindowTitle(tr8(msg::MapCaption));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
#ifdef DSP_HAVE_WEBENGINE
    GMapWB = new QWebEngineView(this);
#else
    GMapWB = new QLabel(this);
#endif
    // GMapWB is a QWebEngineView when the web engine is built in and a QLabel otherwise; Load
    // casts it back to that type, and the label just shows the file path.
    GMapWB->setObjectName(QStringLiteral("GMapWB"));
    lay->addWidget(GMapWB);
    resize(900, 650);
}

// Decided at build time by DSP_HAVE_WEBENGINE.
bool TFormGMap::Embedded()
{
#ifdef DSP_HAVE_WEBENGINE
    return true;
#else
    return false;
#endif
}

void TFormGMap::Load(const QString& htmlFile)
{
#ifdef DSP_HAVE_WEBENGINE
    static_cast<QWebEngineView*>(GMapWB)->load(QUrl::fromLocalFile(htmlFile));
#else
    static_cast<QLabel*>(GMapWB)->setText(htmlFile);
#endif
}

bool TFormGMap::ShowPage(const QString& htmlFile)
{
    if (!Embedded()) {
        // A browser may refuse to let the page read addr.txt: the route goes in the address too.
        QUrl url = QUrl::fromLocalFile(htmlFile);
        // addr.txt is looked for beside the page. When it can be read, its text is percent-encoded
        // into the fragment "route=...". When it cannot, the page opens without a fragment.
        QFile route(QFileInfo(htmlFile).dir().filePath(QStringLiteral("addr.txt")));
        if (route.open(QIODevice::ReadOnly))
            url.setFragment(QStringLiteral("route=")
                + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(route.readAll()))));
        // The result is whether the system could open the address.
        return QDesktopServices::openUrl(url);
    }
    Load(htmlFile);
    // The modal window is centred on the primary screen's available area before it runs; this path
    // always returns true.
    if (QScreen* s = QApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    exec();
    return true;
}

// ---- client window ---------------------------------------------------------------------------------

TDetailsForm::TDetailsForm(Station& station, WebMapView* map, QWidget* parent)
    : QDialog(parent)
    , m_station(station)
    , m_map(map)
{
    setObjectName(QStringLiteral("DetailsForm"));
    setWindowTitle(tr8(msg::ClientInfoCaption));
    // Each field makes a selectable label named DBT_ plus the column and records the pair in
    // m_fields in creation order. Bind and FieldLabel find the labels by that column name.
    const auto field = [this](QFormLayout* form, const char* label, const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("DBT_") + QLatin1String(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromUtf8(label), l);
        m_fields.emplace_back(QLatin1String(name), l);
    };
    auto* top = new QFormLayout;
    ExpDL = new QLabel(this);
    ExpDL->setObjectName(QStringLiteral("ExpDL"));
    top->addRow(QStringLiteral("Forwarder:"), ExpDL);

    auto* client = new QGroupBox(QStringLiteral("Client:"), this);
    auto* cf = new QFormLayout(client);
    field(cf, "Surname:", "L_NAME");
    field(cf, "Name:", "F_NAME");
    field(cf, "Father's name:", "M_NAME");

    auto* address = new QGroupBox(QStringLiteral("Address:"), this);
    auto* af = new QFormLayout(address);
    field(af, "Street:", "STREET");
    field(af, "House:", "HOUSE");
    field(af, "Built:", "BUILDING");
    field(af, "Flat:", "FLAT");
    field(af, "Entrance hall:", "ENTRY");
    field(af, "Floor:", "FLOOR");
    field(af, "Code:", "CODE_ENTRY");
    AdvInfoMemo = new QPlainTextEdit(this);
    AdvInfoMemo->setObjectName(QStringLiteral("AdvInfoMemo"));
    AdvInfoMemo->setReadOnly(true);
    AdvInfoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    AdvInfoMemo->setFixedHeight(60);
    af->addRow(QStringLiteral("Additional information:"), AdvInfoMemo);

    auto* phones = new QGroupBox(QStringLiteral("Telephones:"), this);
    auto* pl = new QVBoxLayout(phones);
    rdbgPhones = MakeReadOnlyGrid(QStringLiteral("rdbgPhones"), phones);
    rdbgPhones->horizontalHeader()->hide();
    rdbgPhones->verticalHeader()->hide();
    pl->addWidget(rdbgPhones);

    ShowMapBtn = new QPushButton(tr8(msg::ShowCardButton), this);
    ShowMapBtn->setObjectName(QStringLiteral("ShowMapBtn"));
    CloseBtn = new QPushButton(tr8(msg::CloseButton), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ShowMapBtn);
    buttons->addStretch();
    buttons->addWidget(CloseBtn);

    auto* grid = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(client);
    left->addWidget(phones, 1);
    grid->addLayout(left, 1);
    grid->addWidget(address, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addLayout(grid, 1);
    lay->addLayout(buttons);
    resize(640, 420);

    connect(ShowMapBtn, &QPushButton::clicked, this, [this] { ShowMapBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Entering the memo moves the focus on to "Close" (the memo is read with the mouse wheel).
    AdvInfoMemo->installEventFilter(this);
}

bool TDetailsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Any focus the memo gets, by Tab or by click, goes on to Close; the event is still handed to
    // the base filter.
    if (watched == AdvInfoMemo && event->type() == QEvent::FocusIn)
        CloseBtn->setFocus(Qt::OtherFocusReason);
    return QDialog::eventFilter(watched, event);
}

TDetailsForm::~TDetailsForm() = default;

QLabel* TDetailsForm::FieldLabel(const QString& field) const
{
    // A linear search that returns nullptr for a column with no field label.
    for (const auto& f : m_fields)
        if (f.first == field)
            return f.second;
    return nullptr;
}

namespace {
// A value of the current address; STREET is the name of its STREET_ID in the street list.
QString addressValue(TDM& dm, const QString& field)
{
    // Empty when the address set is closed or has no current row.
    Dataset& a = dm.cdsAddress;
    if (!a.isOpen() || a.currentRow() < 0)
        return {};
    // A real column wins. Only when STREET is not a column is it looked up by STREET_ID in the
    // street list.
    if (a.hasColumn(field))
        return a.field(field).toString();
    if (field != QLatin1String("STREET") || !dm.cdsSTREETS.isOpen())
        return {};
    const int r = dm.cdsSTREETS.find(QStringLiteral("STREET_ID"), a.field(QStringLiteral("STREET_ID")));
    // find gives a negative row when no street has that id, which yields an empty name.
    return r < 0 ? QString() : dm.cdsSTREETS.value(r, QStringLiteral("STREET_NAME")).toString();
}
} // namespace

void TDetailsForm::Bind()
{
    TDM& dm = *m_station.dm;
    for (const auto& f : m_fields) {
        // The *_NAME fields (L_NAME, F_NAME, M_NAME) come from the guest set and every other field
        // from the current address. A missing set, row or column leaves the label empty.
        if (f.first.endsWith(QLatin1String("_NAME"))) {
            Dataset& g = dm.cdsGuest;
            const bool has = g.isOpen() && g.currentRow() >= 0 && g.hasColumn(f.first);
            f.second->setText(has ? g.field(f.first).toString() : QString());
        } else {
            f.second->setText(addressValue(dm, f.first));
        }
    }
    const bool addr = dm.cdsAddress.isOpen() && dm.cdsAddress.currentRow() >= 0;
    AdvInfoMemo->setPlainText(addr ? dm.cdsAddress.field(QStringLiteral("ADV_INFO")).toString() : QString());
    // The phone model is made once and made again only when the data module's phone set is a
    // different object; every row gets the same empty colour.
    if (!m_phones || m_phones->dataset() != &dm.cdsPhones) {
        auto* model = new DatasetModel(&dm.cdsPhones, this);
        model->setReadOnly(true);
        m_phones = new TitledProxy(model, this);
        m_phones->setRowColor([](int) { return QColor(); });
        rdbgPhones->setModel(m_phones);
    }
    ShowColumns(rdbgPhones, m_phones, { { "PHONE_NUMBER", QString() } });
}

void TDetailsForm::ShowMapBtnClick()
{
    const Shared& s = m_station.shared;
    TDM& dm = *m_station.dm;
    // The restaurant's own address from the shared settings, in the order building, house, street,
    // city, state, country.
    TAddressLocation ours { s.stBuilding_our, s.stHouse_our, s.stStreet_our, s.stCity_our, s.stState_our, s.stCountry_our };
    QString town;
    if (dm.cdsAddress.isOpen() && dm.cdsAddress.currentRow() >= 0) {
        Dataset q(&dm.connMain, Dataset::Kind::Query);
        // The town is read through the street of the current address, and a blank is added after a
        // town that is found, so "Springfield" becomes "Springfield ".
        q.open(QStringLiteral("select /*tt.tt_name,*/t.town_name\nFrom dlv_streets s\n"
                              "Left Join dlv_towns t on t.town_id=s.town_id\nwhere s.Street_ID=?"),
            { dm.cdsAddress.field(QStringLiteral("STREET_ID")) });
        town = q.isEmpty() ? QString() : q.value(0, 0).toString();
        if (!town.isEmpty())
            town += QLatin1Char(' ');
    }
    const auto addr = [&dm](const char* f) { return addressValue(dm, QLatin1String(f)); };
    // The client's stop takes its state and country from the restaurant's, and its street name
    // through addressValue.
    TAddressLocation client { addr("BUILDING"), addr("HOUSE"), addr("STREET"), town, ours.state, ours.country };
    const Route route { ours, client };
    const QString routeText = tr8(msg::MapRoute).arg(RouteText(route));
    const QString caption = tr8(msg::MapCaption);
    // Without the restaurant's own address the route has no start ("from:  to: ...").
    const bool ourAddress = !(ours.building + ours.house + ours.street + ours.city + ours.state + ours.country).trimmed().isEmpty();
    if (!ourAddress) {
        m_station.ui.warning(caption, tr8(msg::RestaurantAddressNotSet) + QLatin1Char('\n') + routeText);
        return;
    }
    // The web map serves the street-map setting as well.
    if (s.stGMapKey.isEmpty() && !s.boUSAMap_Par) {
        m_station.ui.information(caption, tr8(msg::MapNoKey) + QLatin1Char('\n') + routeText);
        return;
    }
    // With no map view nothing is shown and no message appears. When the page cannot be shown, a
    // warning with the route text appears.
    if (m_map && !ShowWebMap(m_station, *m_map, route))
        m_station.ui.warning(caption, tr8(msg::MapNotShown) + QLatin1Char('\n') + routeText);
}

// ---- order contents ----------------------------------------------------------------------------

TODetailsForm::TODetailsForm(QWidget* parent, bool touchScreen)
    : QDialog(parent)
    , CDS_OD(std::make_unique<Dataset>())
{
    setObjectName(QStringLiteral("ODetailsForm"));
    setWindowTitle(tr8(msg::OrderContentCaption));
    ODGrid = MakeReadOnlyGrid(QStringLiteral("ODGrid"), this);
    ODGrid->verticalHeader()->hide();
    ODGrid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The proxy takes its row styles from RowStyle on this window's CDS_OD.
    auto* proxy = new ContentsProxy(new DatasetModel(CDS_OD.get(), this), this);
    proxy->style = [this](int row) { return RowStyle(row); };
    m_proxy = proxy;
    ODGrid->setModel(m_proxy);
    // "No data" over the empty grid.
    NoDataLbl = new QLabel(tr8(msg::NoData), ODGrid->viewport());
    NoDataLbl->setObjectName(QStringLiteral("NoDataLbl"));
    NoDataLbl->setAlignment(Qt::AlignCenter);
    auto* empty = new QVBoxLayout(ODGrid->viewport());
    empty->addWidget(NoDataLbl);
    CloseBtn = new QPushButton(tr8(msg::ReceiveButton), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(ODGrid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    lay->addLayout(buttons);
    resize(BaseWidth, BaseHeight);
    if (touchScreen) {
        // scaled by 3/2 once, as it is made: the window, its font and the button; the row
        // styles keep their own pixel sizes
        QFont f = font();
        // Example: a 10-point font becomes 15 points and the window becomes 3/2 of BaseWidth by
        // BaseHeight. The button's minimum size is taken after the font change, so the larger text
        // fits.
        f.setPointSizeF(f.pointSizeF() * 3 / 2);
        setFont(f);
        resize(BaseWidth * 3 / 2, BaseHeight * 3 / 2);
        CloseBtn->setMinimumSize(CloseBtn->sizeHint());
        m_scaled = true;
    }
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

TODetailsForm::~TODetailsForm() = default;

QString TODetailsForm::RowStyle(int row) const
{
    // A row missing any of the three flags gets no style. The combo flag wins over the modifier
    // flag, and a row with neither is a dish.
    const QVariant combo = CDS_OD->value(row, QStringLiteral("ISCOMBO"));
    const QVariant mod = CDS_OD->value(row, QStringLiteral("ISMODIFER"));
    const QVariant comboDish = CDS_OD->value(row, QStringLiteral("ISComboDish"));
    if (combo.isNull() || mod.isNull() || comboDish.isNull())
        return {};
    if (combo.toBool())
        return QStringLiteral("combo");
    if (mod.toBool())
        return QStringLiteral("modifier");
    return QStringLiteral("dish");
}

bool TODetailsForm::Fill(Station& station, qint64 orderId)
{
    TDM& dm = *station.dm;
    Dataset q(&dm.connMain, Dataset::Kind::Query);
    q.open(QStringLiteral("Select ORDER_ID,FULL_DATA FROM DLV_ORDERS WHERE ORDER_ID=?"), { orderId });
    // An unknown order returns false before CDS_OD is touched, so the set keeps the lines it
    // already held.
    if (q.isEmpty())
        return false;
    // An in-memory data set: the columns of a statement without rows, then the lines appended.
    CDS_OD->close();
    CDS_OD->setConnection(&dm.connMain);
    // The casts fix the column names and types. "1=0" gives no rows, so the set has columns only
    // and is then filled line by line with append and post.
    CDS_OD->open(QStringLiteral("select cast(0 as integer) OD_ID, cast('' as varchar(50)) NAME, cast(0 as integer) PARENT, "
                                "cast(0 as smallint) ISMODIFER, cast(0 as double precision) QNT, "
                                "cast(0 as numeric(18,4)) PRICE, cast(0 as smallint) ISCOMBO, "
                                "cast(0 as smallint) ISComboDish from rdb$database where 1=0"));
    const QString full = q.value(0, 1).toString();
    const CodePage cp(station.shared.stCodePage);
    TVX7Order order;
    // The stored answer goes back to bytes as the cash server sent them: UTF-8 when it says so
    // in any letter case (the readers' own test), the station's code page otherwise.
    const bool utf8 = vx7::ReaderUtf8(full);
    order.answerText = utf8 ? full.toUtf8() : cp.encode(full);
    BuildOrderLines(order, cp);
    for (const TVX7OD& line : order.lines) {
        CDS_OD->append();
        CDS_OD->setField(QStringLiteral("OD_ID"), line.lineNumber);
        // Names are cut to 50 characters to fit NAME's varchar(50).
        CDS_OD->setField(QStringLiteral("NAME"), line.displayName.left(50));
        CDS_OD->setField(QStringLiteral("PARENT"), line.parent);
        CDS_OD->setField(QStringLiteral("ISMODIFER"), line.isModifier);
        CDS_OD->setField(QStringLiteral("QNT"), line.quantity);
        // A price of zero or less is stored as null, so its cell stays empty.
        if (line.price > 0)
            CDS_OD->setField(QStringLiteral("PRICE"), line.price);
        else
            CDS_OD->setField(QStringLiteral("PRICE"), QVariant());
        CDS_OD->setField(QStringLiteral("ISCOMBO"), line.isCombo);
        CDS_OD->setField(QStringLiteral("ISComboDish"), line.isComboDish);
        CDS_OD->post();
    }
    // The set is moved back to its first line before the columns are shown.
    CDS_OD->first();
    ShowColumns(ODGrid, m_proxy,
        { { "NAME", tr8(msg::NameTitle) }, { "QNT", QStringLiteral("Quantity") }, { "PRICE", QStringLiteral("Price") } });
    NoDataLbl->setVisible(CDS_OD->isEmpty());
    return true;
}

// ---- the windows and commands -------------------------------------------------------------------

ClientWindows::~ClientWindows() = default;

TDetailsForm& ClientWindows::details(Station& station)
{
    // Made on the first request with that station and kept; later calls return the same window
    // whatever station they pass.
    if (!m_details)
        m_details = std::make_unique<TDetailsForm>(station, &mapView(), m_parent);
    return *m_details;
}

TODetailsForm& ClientWindows::contents(bool touchScreen)
{
    // touchScreen counts only on the first call, since the scaling happens in the constructor.
    if (!m_contents)
        m_contents = std::make_unique<TODetailsForm>(m_parent, touchScreen);
    return *m_contents;
}

TFormGMap& ClientWindows::map()
{
    if (!m_map)
        m_map = std::make_unique<TFormGMap>(m_parent);
    return *m_map;
}

void ShowClientDetails(Station& station, ClientWindows& windows, qint64 forwarderId, qint64 addressId, qint64 clientId)
{
    // The guard is held for the whole call, including the modal window.
    RefreshGuard guard(station.shared);
    if (!station.dm)
        return;
    TDM& dm = *station.dm;
    TDetailsForm& form = windows.details(station);
    dm.cdsGuest.close();
    // Each set is closed and reopened with its id as a parameter. The phones keep only undeleted
    // rows and add a constant MAIN column of 0.
    dm.cdsGuest.open(QStringLiteral("SELECT * FROM DLV_CLIENTS\nWHERE CLIENT_ID = ?"), { clientId });
    dm.cdsAddress.close();
    dm.cdsAddress.open(QStringLiteral("SELECT * FROM DLV_ADDRESSES\nWHERE ADDRESS_ID = ?"), { addressId });
    dm.cdsPhones.close();
    dm.cdsPhones.open(QStringLiteral("SELECT P.*,0 MAIN FROM DLV_CLIENT_PHONES P\nWHERE P.DELETED = 0 AND P.CLIENT_ID = ?"),
        { clientId });
    form.Bind();
    // A negative forwarder id leaves the forwarder label empty.
    form.ExpDL->setText(forwarderId < 0 ? QString() : station.shared.EmployeeName(forwarderId));
    form.exec();
    // The sets are closed once the window returns, so they hold nothing between calls.
    dm.cdsGuest.close();
    dm.cdsAddress.close();
    dm.cdsPhones.close();
}

bool ShowOrderContents(Station& station, ClientWindows& windows, qint64 orderId)
{
    RefreshGuard guard(station.shared);
    if (!station.dm)
        return false;
    TODetailsForm& form = windows.contents(station.shared.boUse_TouchScreen);
    form.Fill(station, orderId);
    // True only when the window is closed with its button, which accepts; any other way of closing
    // rejects.
    return form.exec() == QDialog::Accepted;
}
