/*
 * Wires the settings, personnel, black list, dictionary, staff list, departures, client details
 * and order contents commands. A WindowsHolder child of the window makes the settings editor, a
 * fallback departures filter and the departures window on first use and keeps them with the client
 * windows. The other dialogs are built on the stack for each run. Every command goes through
 * connectCommand, which enables the action unless told not to and runs the command through
 * RunCommand. After the settings editor is accepted, its placement and auto-hide changes go into
 * the shared state and onto the window.
 */
#include "app/wire_windows.h"

#include "app/mainform.h"
#include "app/stationapplication.h"
#include "app/wire_forwarders.h"
#include "app/wire_orderlist.h"
#include "app/wire_reports.h"
#include "core/profile.h"
#include "core/settings.h"
#include "core/shared.h"
#include "core/tiniform.h"
#include "db/orderlist.h"
#include "db/tdm.h"
#include "reports/reportwindows.h"
#include "windows/blacklist.h"
#include "windows/clientdetails.h"
#include "windows/departureslist.h"
#include "windows/dictionaryedit.h"
#include "windows/personaledit.h"

#include <QAction>

#include <memory>

namespace {

// The windows kept from their first use until the main window goes.
class WindowsHolder final : public QObject {
public:
    WindowsHolder(TMainForm& form, Station& station)
        : QObject(&form)
        , client(&form)
        , m_form(form)
        , m_station(station)
    {
        setObjectName(QStringLiteral("ReferenceWindowsHolder"));
    }
    TINIForm& settings()
    {
        // Built once and reused, so the editor's state carries over between openings.
        if (!m_settings) {
            const Shared& s = m_station.shared;
            // ProgramDir is joined to the file name directly, so it has to end with a separator.
            const QString file = s.SettingsFile.isEmpty() ? s.ProgramDir + QStringLiteral("VIRudedo.ini") : s.SettingsFile;
            m_settings = std::make_unique<TINIForm>(s, m_station.ui, m_station.clock, file, &m_form);
        }
        return *m_settings;
    }
    // The departures filter dialog is one for the whole station: the reports' instance.
    DeparturesFilterDialog& filter()
    {
        // Once the reports are wired their filter is used, so the departures list and the reports
        // share one filter; this class makes its own only when there is none.
        if (DeparturesFilterDialog* shared = AppDeparturesFilter(m_form))
            return *shared;
        if (!m_filter)
            m_filter = std::make_unique<TSEWFilterForm>(&m_form);
        return *m_filter;
    }
    TShowExpWorkForm& departures()
    {
        if (!m_departures)
            m_departures = std::make_unique<TShowExpWorkForm>(&m_form);
        return *m_departures;
    }
    ClientWindows client;

private:
    TMainForm& m_form;
    Station& m_station;
    std::unique_ptr<TINIForm> m_settings;
    std::unique_ptr<TSEWFilterForm> m_filter;
    std::unique_ptr<TShowExpWorkForm> m_departures;
};

// A missing action is skipped without notice; with enable false the action's enabled state is left
// to other code. The command is copied into the handler.
void connectCommand(TMainForm& form, Station& station, const char* name, std::function<void()> command, bool enable = true)
{
    QAction* a = form.action(QLatin1String(name));
    if (!a)
        return;
    if (enable)
        a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, &form, [&station, command] { RunCommand(command, station.ui); });
}

// A null field gives the empty value passed in: a null EXPEDITOR_ID becomes -1, while null
// ADDRESS_ID and GUEST_ID become 0.
qint64 idOr(const QVariant& v, qint64 empty) { return v.isNull() ? empty : v.toLongLong(); }

// The station writes its window placement and the panel's auto-hide back when it closes, over
// anything the settings editor wrote into them: what the editor changed there is applied to
// the window at once, so that the closing writes the same values.
void ApplyEditedWindowSettings(TMainForm& form, Shared& s, const TINIForm& editor)
{
    bool placement = false;
    bool autoHide = false;
    // Any changed record in section Main, in any case, counts as a placement change; the key
    // boAdvInfoAutoHide in any other section counts as an auto-hide change.
    for (const INI_Record& r : editor.changedRecords()) {
        if (r.section.compare(QLatin1String("Main"), Qt::CaseInsensitive) == 0)
            placement = true;
        else if (r.key.compare(QLatin1String("boAdvInfoAutoHide"), Qt::CaseInsensitive) == 0)
            autoHide = true;
    }
    // When neither changed, the file is not opened.
    if (!placement && !autoHide)
        return;
    // Values are read back from the file the editor wrote, with the station's code page, not from
    // the changed records.
    const IniFile ini = OpenSettingsFile(editor.settingsFile(), s.stCodePage);
    const QString main = QStringLiteral("Main");
    if (placement) {
        // Each read keeps the current value as default when the key is missing.
        s.inState = ini.readInteger(main, QStringLiteral("inState"), s.inState);
        s.inLeft = ini.readInteger(main, QStringLiteral("inLeft"), s.inLeft);
        s.inTop = ini.readInteger(main, QStringLiteral("inTop"), s.inTop);
        s.inWidth = ini.readInteger(main, QStringLiteral("inWidth"), s.inWidth);
        s.inHeight = ini.readInteger(main, QStringLiteral("inHeight"), s.inHeight);
        // Applied once, after all five values are read.
        form.applyPlacement();
    }
    if (autoHide) {
        s.boAdvInfoAutoHide = ini.readBool(QStringLiteral("MainLayOut"), QStringLiteral("boAdvInfoAutoHide"), s.boAdvInfoAutoHide);
        form.setAdvInfoAutoHide(s.boAdvInfoAutoHide);
    }
}

} // namespace

void WireWindowCommands(TMainForm& form, Station& station, Composition& /*composition*/)
{
    auto* holder = new WindowsHolder(form, station);

    connectCommand(form, station, "SettingsItem", [&form, &station, holder] {
        TINIForm& editor = holder->settings();
        if (editor.exec() == QDialog::Accepted)
            ApplyEditedWindowSettings(form, station.shared, editor);
        // The order list is refreshed whether the editor was accepted or cancelled.
        if (TOrderList* list = FindOrderList(form))
            list->RefreshOrderList();
    });
    connectCommand(form, station, "EditPersMNU", [&form, &station] {
        RefreshGuard guard(station.shared);
        TFormPersonalEdit dialog(station, &form);
        dialog.exec();
    });
    // Enabled by the main window from boUse_BlackList.
    connectCommand(form, station, "BlackListItem", [&form, &station] {
        RefreshGuard guard(station.shared);
        TFormBlackList dialog(station, nullptr, &form);
        dialog.exec();
    }, false);

    const struct {
        const char* action;
        DictionarySpec (*spec)();
    } dictionaries[] = { { "RegulItem", OrderRulesDictionary }, { "RestaurantsItem", RestaurantsDictionary },
        { "ZonesItem", ZonesDictionary } };
    for (const auto& d : dictionaries) {
        // The function pointer is copied so the handler does not refer to the array; spec() runs
        // at each opening.
        const auto spec = d.spec;
        connectCommand(form, station, d.action, [&form, &station, spec] {
            RefreshGuard guard(station.shared);
            TDictionaryEditForm dialog(station, spec(), &form);
            dialog.exec();
        });
    }

    // The staff lists: the choice is only looked at.
    const ForwarderWindows fw = AppForwarderWindows(form, station);
    const struct {
        const char* action;
        const char* letters;
        bool cancelPersonnel;
    } lists[] = { { "ForwardersItem", "WB", true }, { "ManagersItem", "M", false }, { "CashiersItem", "K", false },
        { "BarmenItem", "B", true } };
    for (const auto& l : lists) {
        const QString letters = QLatin1String(l.letters);
        const bool cancel = l.cancelPersonnel;
        connectCommand(form, station, l.action, [&station, fw, letters, cancel] {
            ChoosePerson(station, *fw.person, letters);
            // For the forwarders and barmen lists, pending edits of cdsPersonals are cancelled
            // after the choice, but only when the data module exists and the dataset is open.
            if (cancel && station.dm && station.dm->cdsPersonals.isOpen())
                station.dm->cdsPersonals.cancelUpdates();
        });
    }

    connectCommand(form, station, "ShowExpWorkItem",
        [&station, holder] { ShowDepartures(station, holder->filter(), holder->departures()); });

    connectCommand(form, station, "DetailsItem", [&form, &station, holder] {
        TOrderList* list = FindOrderList(form);
        // With no list or no current order (ID 0 or below), the command does nothing.
        if (!list || list->CurrentOrderID() <= 0)
            return;
        ShowClientDetails(station, holder->client, idOr(list->CurrentValue(QStringLiteral("EXPEDITOR_ID")), -1),
            idOr(list->CurrentValue(QStringLiteral("ADDRESS_ID")), 0), idOr(list->CurrentValue(QStringLiteral("GUEST_ID")), 0));
    });
    connectCommand(form, station, "ContentItem", [&form, &station, holder] {
        TOrderList* list = FindOrderList(form);
        if (!list || list->CurrentOrderID() <= 0)
            return;
        ShowOrderContents(station, holder->client, list->CurrentOrderID());
    });
}
