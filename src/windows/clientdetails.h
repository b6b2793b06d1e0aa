#pragma once
// Read-only windows over the focused order: the client window "Information about client"
// (TDetailsForm: client, address, phones, forwarder, "Show card"), the order contents "Order
// content" (TODetailsForm: dishes, combos and modifiers of the stored order) and the web map
// (TFormGMap: the program folder's "gm.html", which reads the route from "addr.txt").
//
//     ClientWindows w(parent);                       // the windows, made on first use
//     ShowClientDetails(station, w, forwarderId, addressId, clientId);
//     ShowOrderContents(station, w, orderId);
//
// The web map is an embedded web view when the build has Qt WebEngine; otherwise the page opens
// in the desktop's browser. The street-map setting (boUSAMap_Par) shows the same web map.
//
// Threading: main (GUI) thread only.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Dataset;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TitledProxy;
struct Station;

struct TAddressLocation {
    QString building;
    QString house;
    QString street;
    QString city;
    QString state;
    QString country;
    qint64 latitude = 0;
    qint64 longitude = 0;
};
using Route = std::vector<TAddressLocation>;

// "from: ,12,Main,Springfield,X to: ,5,Oak,Springfield ,X": each location's non-empty parts,
// each after a comma, the first after "from: ", the others after " to: ".
QString RouteText(const Route& route);
// Writes the route text as UTF-8 without byte-order mark or line break into "addr.txt" of the
// folder (the old file deleted first); false when it cannot be written.
bool WriteRouteFile(const QString& folder, const Route& route);

// Where the web map page is shown: the embedded view, or the desktop's browser.
class WebMapView {
public:
    virtual ~WebMapView() = default;
    // False when nothing could show the page (no web view and no desktop browser).
    virtual bool ShowPage(const QString& htmlFile) = 0;
};

class TFormGMap : public QDialog, public WebMapView {
    Q_OBJECT
public:
    explicit TFormGMap(QWidget* parent = nullptr);
    bool ShowPage(const QString& htmlFile) override;
    // Loads the page without showing the window modally (for tests and screenshots).
    void Load(const QString& htmlFile);
    static bool Embedded();   // true when built with Qt WebEngine

    QWidget* GMapWB = nullptr;
};

// ShowWebMap(route): "addr.txt" written, then "gm.html" of the program folder shown; false when
// the view could not show it.
bool ShowWebMap(Station& station, WebMapView& view, const Route& route);

class TDetailsForm : public QDialog {
    Q_OBJECT
public:
    TDetailsForm(Station& station, WebMapView* map, QWidget* parent = nullptr);
    ~TDetailsForm() override;
    // Binds the data sources and fills the labels from the data module's data sets.
    void Bind();
    // "Show card": the route from the restaurant to the shown address on the web map. When the
    // map is not in use, cannot be shown, or the restaurant's own address is not set, the
    // dispatcher is told so, with the route as text.
    void ShowMapBtnClick();

    QLabel* ExpDL = nullptr;
    QTableView* rdbgPhones = nullptr;
    QPlainTextEdit* AdvInfoMemo = nullptr;
    QPushButton* ShowMapBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    // The value labels by field name (L_NAME, F_NAME, M_NAME, STREET, HOUSE, ...).
    QLabel* FieldLabel(const QString& field) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Station& m_station;
    WebMapView* m_map;
    std::vector<std::pair<QString, QLabel*>> m_fields;
    TitledProxy* m_phones = nullptr;
};

class TODetailsForm : public QDialog {
    Q_OBJECT
public:
    // In touch-screen mode the window is scaled by 3/2 when it is made.
    explicit TODetailsForm(QWidget* parent = nullptr, bool touchScreen = false);
    static constexpr int BaseWidth = 560;
    static constexpr int BaseHeight = 480;
    bool scaled() const { return m_scaled; }
    ~TODetailsForm() override;
    // Fills CDS_OD from the stored order (false when the order is not found).
    bool Fill(Station& station, qint64 orderId);

    // The style of a row: "dish", "combo", "modifier" (empty for the grid's default).
    QString RowStyle(int row) const;

    std::unique_ptr<Dataset> CDS_OD;
    QTableView* ODGrid = nullptr;
    QLabel* NoDataLbl = nullptr;   // "No data" while the grid is empty
    QPushButton* CloseBtn = nullptr;

private:
    TitledProxy* m_proxy = nullptr;
    bool m_scaled = false;
};

// The windows of this unit, each made on first use and kept.
class ClientWindows {
public:
    explicit ClientWindows(QWidget* parent)
        : m_parent(parent)
    {
    }
    ~ClientWindows();
    TDetailsForm& details(Station& station);
    // Made on first use, scaled by 3/2 then when the touch screen is in use.
    TODetailsForm& contents(bool touchScreen = false);
    TFormGMap& map();
    // Tests replace the web map's view.
    void setMapView(WebMapView* view) { m_mapView = view; }
    WebMapView& mapView() { return m_mapView ? *m_mapView : static_cast<WebMapView&>(map()); }

private:
    QWidget* m_parent;
    std::unique_ptr<TDetailsForm> m_details;
    std::unique_ptr<TODetailsForm> m_contents;
    std::unique_ptr<TFormGMap> m_map;
    WebMapView* m_mapView = nullptr;
};

// The commands "Information about client" and "Order content" (RefreshAllowed cleared around).
void ShowClientDetails(Station& station, ClientWindows& windows, qint64 forwarderId, qint64 addressId, qint64 clientId);
bool ShowOrderContents(Station& station, ClientWindows& windows, qint64 orderId);
