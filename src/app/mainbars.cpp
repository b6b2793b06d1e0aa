// The main window's menus and toolbars: every command of the station as a named QAction, the
// built-in layout, the menu adaptation, the bar layout file and its customisation dialog.

#include "app/mainform.h"

#include "core/profile.h"
#include "core/settings.h"
#include "core/shared.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Dynamic property name marking an action hidden by the bar layout. It is kept apart from QAction
// visibility, which the menu adaptation uses.
const char* const kLayoutHidden = "dspLayoutHidden";

// Call-centre entries hidden by the menu adaptation (a hidden QAction is also disabled).
void setAdaptVisible(QAction* a, bool visible)
{
    // A null action is skipped, so an entry whose lookup found nothing leaves the adaptation with
    // nothing to do for it.
    if (a)
        a->setVisible(visible);
}

// Builds one menu from a compact description: {name, caption} pairs, "-" for a separator,
// ">name" opens a submenu (its caption follows), "<" closes it.
struct Entry {
    const char* name;
    // Left null for "-" and "<" entries, which have no caption.
    const char* caption = nullptr;
};

// Every command of the bars: knows whether a wiring file has connected it.
class CommandAction final : public QAction {
public:
    using QAction::QAction;
    // A menu that holds the item connects to it as well: only connections beyond those count.
    bool connected() const
    {
        // Example: an entry in one menu with one wiring connection gives menus = 1 and receivers =
        // 2, so it counts as connected; with only the menu's connection, 1 > 1 is false.
        int menus = 0;
        for (QObject* o : associatedObjects())
            if (qobject_cast<QMenu*>(o))
                ++menus;
        // Only `triggered` receivers count. Connections to enabledChanged, or a button connecting
        // its own `triggered` to this action's trigger, do not make the action connected.
        return receivers(SIGNAL(triggered(bool))) > menus;
    }
};

// The keys of the dispatcher's everyday commands (menu item, key).
const std::pair<const char*, QKeySequence> kShortcuts[] = {
    { "UpdateItem", QKeySequence(Qt::Key_F5) },
    { "ShowFilterItem", QKeySequence(Qt::CTRL | Qt::Key_F) },
    { "SetExpItem", QKeySequence(Qt::Key_F4) },
    { "OrderProduceItem", QKeySequence(Qt::Key_F6) },
    { "OrderSendItem", QKeySequence(Qt::Key_F7) },
    { "OrderDoneItem", QKeySequence(Qt::Key_F8) },
    { "OToArchItem", QKeySequence(Qt::Key_F9) },
    { "ChangeBSItem", QKeySequence(Qt::SHIFT | Qt::Key_F9) },
    { "ViewPresenceItem", QKeySequence(Qt::Key_F12) },
};

// Gives each entry of a menu (or the menu bar) an underlined letter of its caption, the first
// letter not yet taken in that menu (entries whose letters are all taken keep none).
void AssignMnemonics(const QList<QAction*>& entries)
{
    // `taken` is local to one call, and each call covers one menu's list, so the same letter can
    // be used again in another menu.
    QSet<QChar> taken;
    for (QAction* a : entries) {
        // An entry that already has an '&' keeps its own mark, and its letter is not added to
        // `taken`.
        if (a->isSeparator() || a->text().contains(QLatin1Char('&')))
            continue;
        const QString t = a->text();
        for (int i = 0; i < t.size(); ++i) {
            // Letters are compared in lower case. Example in the Order menu: "Send to the
            // production" takes s, so "Send order" then gets "S&end order".
            const QChar c = t.at(i).toLower();
            if (!c.isLetterOrNumber() || taken.contains(c))
                continue;
            taken.insert(c);
            a->setText(t.left(i) + QLatin1Char('&') + t.mid(i));
            break;
        }
    }
}

// A caption as it reads, without the mnemonic's mark.
QString PlainCaption(const QAction* a)
{
    // Used for the customisation tree, where the mnemonic mark would otherwise show as a literal
    // character.
    return QString(a->text()).remove(QLatin1Char('&'));
}

} // namespace

// The commands whose menu item is made before the code that runs them (the order's client
// details and content, deletions, prints, e-mail, the call-centre commands, the reports that
// start enabled): such an item is enabled only once a wiring file has connected its
// `triggered`. Connecting a command in its wire_*.cpp is all it takes to bring it alive.
const QStringList& CommandsEnabledOnceConnected()
{
    // A function-local static: the list is built on the first call and shared by every later
    // caller.
    static const QStringList names { QStringLiteral("DetailsItem"), QStringLiteral("ContentItem"),
        QStringLiteral("DelOrderItem"), QStringLiteral("DelFoodItem"), QStringLiteral("PrintKitchenItem"),
        QStringLiteral("PrintOrderContentsItem"), QStringLiteral("PrintOrderItem"),
        QStringLiteral("PrintAdditionsItem"), QStringLiteral("SendByEmailItem"),
        QStringLiteral("CCStopGetOrdersMI"), QStringLiteral("SendOrderToCC"), QStringLiteral("CCRejectOrderMI"),
        QStringLiteral("NewREstMI"), QStringLiteral("miRepByZones"), QStringLiteral("BlackListItem") };
    return names;
}

bool IsCommandConnected(const QAction* item)
{
    const auto* c = dynamic_cast<const CommandAction*>(item);
    // Actions not made as CommandAction, such as the plain "Additional information" toggle, always
    // count as connected. Only commands built by makeAction can be held back.
    return !c || c->connected();
}

void SetCommandEnabled(QAction* item, bool on)
{
    if (!item)
        return;
    // Example: SetCommandEnabled(DelOrderItem, true) before any wiring file connects DelOrderItem
    // leaves it disabled. A name not in the list, or a request to disable, is applied as asked.
    if (on && CommandsEnabledOnceConnected().contains(item->objectName()) && !IsCommandConnected(item))
        on = false;
    item->setEnabled(on);
}

void TMainForm::DisableUnconnectedCommands()
{
    // This only disables commands and never enables them. Listed names with no matching action are
    // skipped.
    for (const QString& name : CommandsEnabledOnceConnected())
        if (QAction* a = action(name); a && !IsCommandConnected(a))
            a->setEnabled(false);
}

QList<QAction*> TMainForm::menuEntries(const QString& menuName) const
{
    QMenu* m = menu(menuName);
    // An unknown menu name, or a menu with no recorded entries, gives an empty list.
    return m ? m_entries.value(m) : QList<QAction*> {};
}

// An entry hidden by the layout is taken out of its menu (not made invisible), so that it stays
// enabled and a toolbar button that follows it keeps working.
void TMainForm::setLayoutVisible(QAction* item, bool visible)
{
    // The flag lives on the action itself. Every container whose recorded list holds the item is
    // rebuilt; a top menu's action, for example, sits in the menu bar's list.
    item->setProperty(kLayoutHidden, !visible);
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it.value().contains(item))
            layOutEntries(it.key());
}

bool TMainForm::layoutVisible(const QAction* item) const
{
    return !item->property(kLayoutHidden).toBool();
}

void TMainForm::layOutEntries(QWidget* container)
{
    // Everything is removed and then re-added from m_entries, so the recorded list, not the
    // widget's current contents, decides order and membership.
    for (QAction* a : container->actions())
        container->removeAction(a);
    // Starting as true drops a leading separator and folds the separators around hidden entries.
    // Example: [A, -, B hidden, -, C] lays out as A, -, C. A trailing separator is kept.
    bool lastWasSeparator = true;
    for (QAction* a : m_entries.value(container)) {
        if (!layoutVisible(a) || (a->isSeparator() && lastWasSeparator))
            continue;
        container->addAction(a);
        lastWasSeparator = a->isSeparator();
    }
}

void TMainForm::buildBars()
{
    // Each command starts disabled. It is parented to the window so that action() can find it by
    // objectName.
    auto makeAction = [this](const char* name, const char* caption) {
        auto* a = new CommandAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(false); // until the subsystem that runs it connects it
        return a;
    };
    // `stack` holds the menu being filled, and ">name" and "<" push and pop it. Example: the Order
    // menu's ">AdvDocsItem", ">AdvRepView", "<", ">AdvRepDesign", "<", "<" puts two submenus under
    // "Additional documents" and then returns to Order.
    auto fill = [&](QMenu* top, std::initializer_list<Entry> entries) {
        QList<QMenu*> stack { top };
        for (const Entry& e : entries) {
            const QString name = QString::fromLatin1(e.name);
            if (name == QLatin1String("-")) {
                stack.last()->addSeparator();
            } else if (name == QLatin1String("<")) {
                stack.removeLast();
            } else if (name.startsWith(QLatin1Char('>'))) {
                QMenu* sub = stack.last()->addMenu(QString::fromUtf8(e.caption));
                m_entries.insert(sub, {});
                sub->setObjectName(name.mid(1));
                sub->menuAction()->setObjectName(name.mid(1));
                // Submenus join m_layoutItems through their menuAction, so the layout can hide,
                // save and restore them like any other entry.
                m_layoutItems << sub->menuAction();
                stack << sub;
            } else {
                QAction* a = makeAction(e.name, e.caption);
                stack.last()->addAction(a);
                m_layoutItems << a;
            }
        }
        // findChildren searches recursively, so nested submenus get their own lists too. These
        // lists overwrite the empty ones inserted while parsing.
        QList<QMenu*> menus = top->findChildren<QMenu*>();
        menus << top;
        for (QMenu* m : menus)
            m_entries.insert(m, m->actions());
    };
    auto topMenu = [&](const char* name, const char* caption) {
        QMenu* m = menuBar()->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        // Top menus join m_layoutItems as well, so the built-in layout can hide whole menus such
        // as Reports.
        m_layoutItems << m->menuAction();
        return m;
    };
    menuBar()->setObjectName(QStringLiteral("MainMenuBar"));

    QMenu* file = topMenu("FileItem", "File");
    fill(file,
        { { "UpdateItem", "Update data" }, { "ShowFilterItem", "Show..." }, { "-" },
            { ">WorkWithListItem", "Work with the list" },
            { "ResetGridItem", "Return main settings(DefPSGrid.ini)" },
            { "ResetGridAll", "Return all the fields(StartPSGrid.ini)" },
            { "EditGrid", "Allow to delete column" }, { "OpenGridFrom", "Load from the file" },
            { "SaveGridAsDefault", "Save as main(DefPSGrid.ini)" }, { "SaveGridAs", "Save as..." }, { "<" },
            { "PrintGrid", "Print of the list" }, { "ExportGridMI", "Export of the list" }, { "-" },
            { "CCStopGetOrdersMI", "Stop work of the restaurant" },
            { "ShowCCLogBtn", "Show work of log transport orders " },
            { "ShowPresenceItem", "Show the list of forwarders" }, { "-" }, { "SettingsItem", "Settings" },
            { "PrinterSetupItem", "Printer setting" }, { "CustomizeItem", "Customize..." },
            { "AboutItem", "About programm ..." }, { "-" }, { "ExitItem", "Exit" } });

    QMenu* order = topMenu("OrderItem", "Order");
    fill(order,
        { { "OrderProduceItem", "Send to the production" }, { "OrderSendItem", "Send order" },
            { "OrderDoneItem", "The order is made" }, { "OToArchItem", "Send to back file" },
            { "ChangeBSItem", "Change status" }, { "SetExpItem", "Set the forwarder" }, { "-" },
            { "DelOrderItem", "Delete" }, { "DelFoodItem", "Delete dish" }, { "N4", "Change the invoice №" },
            { "N5", "Change table №" }, { "-" }, { "DetailsItem", "Information about client" },
            { "ContentItem", "Content" }, { "ShowExpWorkItem", "Look departures" },
            { "OrderHistoryItem", "History of the order" }, { "-" },
            { "PrintOrderContentsItem", "Print of Invoice" },
            { "PrintKitchenItem", "Print on kitchen printer" }, { "PrintOrderItem", "Print of the order" },
            { "PrintAdditionsItem", "Print of only additions" },
            { "SendByEmailItem", "Send order by E-mail" }, { "PrintLabelsItem", "Print of labels" },
            { ">AdvDocsItem", "Additional documents" }, { ">AdvRepView", "View" }, { "<" },
            { ">AdvRepDesign", "Edit" }, { "<" }, { "<" }, { "-" },
            { "CCRejectOrderMI", "Refuse from the order" }, { "NewREstMI", "Set restaurant" },
            { "SendOrderToCC", "Send the order to the center/branch" } });

    QMenu* dict = topMenu("DictItem", "Dictionaries");
    fill(dict,
        { { "EditPersMNU", "Edit" }, { "-" }, { "ForwardersItem", "Forwarders" },
            { "ManagersItem", "Managers" }, { "CashiersItem", "Cashiers" }, { "BarmenItem", "barmen" },
            { "-" }, { "VoidsItem", "Reasons of refusal" }, { "BlackListItem", "Black book" }, { "-" },
            { "RegulItem", "Rule for orders" }, { "RestaurantsItem", "Restaurants" },
            { "ZonesItem", "Delivery zones" }, { "PeriodsItem", "Periods" },
            { "UndergroundItem", "Underground" }, { "-" },
            { "dxBBFilialProdTime", "Chsnge production time (by default)" },
            { "dxBBFilialWayTime", "Change way time( by default)" } });

    QMenu* reports = topMenu("ReportsItem", "Reports");
    fill(reports,
        { { "OrdersRepItem", "On realization of printed orders" },
            { "TotalByExpsItem", "General on forwarders" }, { "TotalByOpersItem", "General on operators" },
            { "miAllClients", "General on clients" }, { "ExpWorksItem", "On work of forwarders" }, { "-" },
            { "RepByExpTimesItem", "On time of forwarder's work" }, { "-" },
            { "miClientSumm", "Sum of clients according clients" }, { "miDayPhoto", "Photo of the day" },
            { "-" }, { "miRepByZones", "On delivery zones" }, { "miRepByZIPS", "On post offices" },
            { "miRepByRests", "On restaurants" }, { "miRepByAdverts", "On information sources" }, { "-" },
            { ">Adv_RepsdxBarSI", "Additional reports" }, { "<" }, { "-" },
            { "EditReportTemplate", "Change draft of report." } });

    // No fill call here: "Close of the day" is a bare menu-bar entry with no items.
    topMenu("CloseDayItem", "Close of the day");

    // What the dispatcher looks at besides the list: the presence panel and the information
    // panel, without customising the bars.
    QMenu* view = topMenu("ViewItem", "View");
    fill(view, { { "ViewPresenceItem", "Forwarders present" } });
    // A plain QAction, not a CommandAction. It is added to View's recorded list by hand but not to
    // m_layoutItems, so the customisation dialog does not list it and the bar layout file does not
    // store it.
    QAction* panelToggle = m_infoPanelToggle = new QAction(QStringLiteral("Additional information"), this);
    panelToggle->setObjectName(QStringLiteral("ViewAdvInfoItem"));
    panelToggle->setCheckable(true);
    panelToggle->setChecked(true);
    view->addAction(panelToggle);
    m_entries[view] << panelToggle;
    // Recorded after every top menu is added, so layOutEntries(menuBar()) can rebuild the bar when
    // a whole menu is hidden.
    m_entries.insert(menuBar(), menuBar()->actions());

    // The large buttons of "Main actions"; a button that shares its handler with a menu item
    // follows that item.
    QToolBar* bar = addToolBar(QStringLiteral("Main actions"));
    bar->setObjectName(QStringLiteral("MainActionsBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    struct Button {
        const char* name;
        const char* caption;
        const char* item;
        QStyle::StandardPixmap icon;
    };
    // Rows with a null name become separators. Rows with no item stay disabled from makeAction and
    // follow no menu entry.
    const Button buttons[] = {
        { "dxBarLargeButton_UPDATE", "Update", "UpdateItem", QStyle::SP_BrowserReload },
        { nullptr, nullptr, nullptr, {} },
        { "dxBarLargeButton_Produce", "Production", "OrderProduceItem", QStyle::SP_MediaPlay },
        { "dxBarLargeButton_SENDORDER", "Send", "OrderSendItem", QStyle::SP_ArrowForward },
        { "dxBarLargeButton_ORDERREADY", "Made", "OrderDoneItem", QStyle::SP_DialogApplyButton },
        { "dxBarLargeButton_TOARCHIVE", "To the back file", "OToArchItem", QStyle::SP_DialogSaveButton },
        { "dxBarLargeButton_EXPFORORDER", "Set the forwarder", "SetExpItem",
            QStyle::SP_FileDialogContentsView },
        { nullptr, nullptr, nullptr, {} },
        { "dxBarLargeButton_CLIENT", "About the client", "DetailsItem", QStyle::SP_FileDialogInfoView },
        { "dxBarLargeButton_CONTENT", "Order content", "ContentItem", QStyle::SP_FileDialogDetailedView },
        { nullptr, nullptr, nullptr, {} },
        { "dxBarLargeButton_DELORDER", "Delete order", "DelOrderItem", QStyle::SP_TrashIcon },
        { "dxBarLargeButton_DELDISH", "Delete dish", "DelFoodItem", QStyle::SP_DialogDiscardButton },
        { nullptr, nullptr, nullptr, {} },
        { "dxBarLargeButton_TOOPERATOR", "To the \"Operator\"", nullptr, QStyle::SP_MediaSkipForward },
        { "dxBarLargeButton_TOCash", "To the cash", nullptr, QStyle::SP_MediaSeekForward },
        { nullptr, nullptr, nullptr, {} },
        { "dxBarLB_KeepPanel", "Fix panels", nullptr, QStyle::SP_TitleBarUnshadeButton },
    };
    for (const Button& b : buttons) {
        if (!b.name) {
            bar->addSeparator();
            continue;
        }
        QAction* a = makeAction(b.name, b.caption);
        a->setIcon(style()->standardIcon(b.icon));
        bar->addAction(a);
        if (b.item) {
            QAction* item = action(QString::fromLatin1(b.item));
            // The button copies the item's current enabled state and tracks later changes.
            // Triggering it triggers the item, so the item's handlers run even while the layout
            // has taken the item out of its menu.
            a->setEnabled(item->isEnabled());
            connect(item, &QAction::enabledChanged, a, &QAction::setEnabled);
            connect(a, &QAction::triggered, item, &QAction::trigger);
        }
    }
    // Keys of the everyday commands: shown in the menus, and in the tooltips of the buttons
    // that follow those items. The window holds the actions too, so a key works also while the
    // layout has taken the entry out of its menu.
    for (const auto& [name, key] : kShortcuts) {
        QAction* item = action(QString::fromLatin1(name));
        item->setShortcut(key);
        addAction(item);
    }
    // A separate pass, because the keys are set only after all buttons exist. Example: "Update"
    // follows UpdateItem, which has F5, so its tooltip reads "Update (F5)"; "Delete order" has no
    // key, so its tooltip is just the caption.
    for (const Button& b : buttons) {
        if (!b.name || !b.item)
            continue;
        QAction* item = action(QString::fromLatin1(b.item));
        QAction* button = action(QString::fromLatin1(b.name));
        const QString tip = QString::fromUtf8(b.caption);
        button->setToolTip(item->shortcut().isEmpty()
                ? tip
                : tip + QStringLiteral(" (") + item->shortcut().toString(QKeySequence::NativeText)
                    + QLatin1Char(')'));
    }
    // Runs once, after every list is complete (the View toggle and the menu-bar list included), so
    // each menu's letters are chosen against its full contents.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        AssignMnemonics(it.value());
    // The presence entry of "View" runs the command of "File" (hidden there by the built-in
    // layout) and follows its enabled state.
    QAction* presence = action(QStringLiteral("ShowPresenceItem"));
    QAction* viewPresence = action(QStringLiteral("ViewPresenceItem"));
    // ViewPresenceItem starts disabled from makeAction and only becomes enabled when
    // ShowPresenceItem does. It also carries the F12 key.
    connect(presence, &QAction::enabledChanged, viewPresence, &QAction::setEnabled);
    connect(viewPresence, &QAction::triggered, presence, &QAction::trigger);

    action(QStringLiteral("dxBarLB_KeepPanel"))->setCheckable(true);
    action(QStringLiteral("EditGrid"))->setCheckable(true);

    QToolBar* cards = addToolBar(QStringLiteral("Cards"));
    cards->setObjectName(QStringLiteral("CardsBar"));
    for (const auto& [name, caption] : { std::pair { "dxBarLB_SAVECARDSINFO", "Save" },
             std::pair { "dxBarLB_LOADCARDSINFO", "Load" }, std::pair { "dxBarLB_DropCardProp", "Dump" } })
        cards->addAction(makeAction(name, caption));

    // The built-in layout.
    for (const char* hidden : { "ReportsItem", "DictItem", "CloseDayItem", "SendByEmailItem",
             "PrintLabelsItem", "ShowExpWorkItem", "ShowPresenceItem", "PrinterSetupItem", "AdvDocsItem" })
        setLayoutVisible(action(QString::fromLatin1(hidden)), false);
    // The Cards bar starts hidden; restoreBarLayout or the customisation dialog can show it.
    cards->setVisible(false);

    // The commands of the main window itself.
    connect(action(QStringLiteral("ExitItem")), &QAction::triggered, this, &TMainForm::ExitItemClick);
    connect(action(QStringLiteral("PrinterSetupItem")), &QAction::triggered, this,
        &TMainForm::PrinterSetupItemClick);
    connect(action(QStringLiteral("AboutItem")), &QAction::triggered, this, &TMainForm::AboutItemClick);
    connect(
        action(QStringLiteral("CustomizeItem")), &QAction::triggered, this, &TMainForm::CustomizeItemClick);
    // These four run in this window, so they are enabled directly instead of waiting for a wiring
    // file.
    for (const char* on : { "ExitItem", "PrinterSetupItem", "AboutItem", "CustomizeItem" })
        action(QString::fromLatin1(on))->setEnabled(true);

    // aboutToShow runs the adaptation each time the menu opens, so it always reads the shared
    // state as it is at that moment.
    connect(file, &QMenu::aboutToShow, this, &TMainForm::AdaptFileMenu);
    connect(order, &QMenu::aboutToShow, this, &TMainForm::AdaptOrderMenu);
    connect(dict, &QMenu::aboutToShow, this, &TMainForm::AdaptDictionariesMenu);
}

QAction* TMainForm::action(const QString& name) const
{
    return findChild<QAction*>(name);
}

QMenu* TMainForm::menu(const QString& name) const
{
    return findChild<QMenu*>(name);
}

QToolBar* TMainForm::toolBar(const QString& name) const
{
    return findChild<QToolBar*>(name);
}

void TMainForm::AdaptFileMenu()
{
    const Shared& s = shared();
    QAction* stop = action(QStringLiteral("CCStopGetOrdersMI"));
    QAction* log = action(QStringLiteral("ShowCCLogBtn"));
    const QString stopText = QStringLiteral("Stop work of the restaurant");
    const QString renewText = QStringLiteral("Renew work of the restaurant");
    // Without the call centre, both entries are hidden, and a hidden QAction is disabled as well.
    if (!s.boUseCallCenter) {
        setAdaptVisible(stop, false);
        setAdaptVisible(log, false);
        return;
    }
    setAdaptVisible(stop, true);
    // A centre gets one combined stop/renew caption and the log entry. A branch asks the seams
    // whether its restaurant is working and shows only the caption for the other action.
    if (s.boIsCenter) {
        stop->setText(stopText + QLatin1Char('/') + renewText);
        setAdaptVisible(log, true);
    } else {
        setAdaptVisible(log, false);
        stop->setText(m_seams.isRestaurantWorking(m_station, s.inrestid) ? stopText : renewText);
    }
}

void TMainForm::AdaptOrderMenu()
{
    const Shared& s = shared();
    setAdaptVisible(action(QStringLiteral("CCRejectOrderMI")), s.boUseCallCenter);
    // Sending to the centre needs both the call centre and the distributed database; refusing
    // needs only the call centre.
    setAdaptVisible(action(QStringLiteral("SendOrderToCC")), s.boUseCallCenter && s.boDistributedDB);
}

void TMainForm::AdaptDictionariesMenu()
{
    const Shared& s = shared();
    // Only a call-centre branch, not the centre itself, sees the two default-time entries.
    const bool branch = s.boUseCallCenter && !s.boIsCenter;
    setAdaptVisible(action(QStringLiteral("dxBBFilialProdTime")), branch);
    setAdaptVisible(action(QStringLiteral("dxBBFilialWayTime")), branch);
}

// ---- bar layout -----------------------------------------------------------------------------

QString TMainForm::barLayoutFile() const
{
    // ProgramDir is joined without a separator, so it must already end in one.
    return shared().ProgramDir + QStringLiteral("dxBars.ini");
}

namespace {
QString areaName(Qt::ToolBarArea a)
{
    switch (a) {
    case Qt::BottomToolBarArea:
        return QStringLiteral("bottom");
    case Qt::LeftToolBarArea:
        return QStringLiteral("left");
    case Qt::RightToolBarArea:
        return QStringLiteral("right");
    // Any other area, including no area, is written as "top".
    default:
        return QStringLiteral("top");
    }
}
Qt::ToolBarArea areaOf(const QString& n)
{
    if (n.compare(QLatin1String("bottom"), Qt::CaseInsensitive) == 0)
        return Qt::BottomToolBarArea;
    if (n.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0)
        return Qt::LeftToolBarArea;
    if (n.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
        return Qt::RightToolBarArea;
    // Reading is case-insensitive, and an unknown or empty name gives the top area, so a bad value
    // still places the toolbar.
    return Qt::TopToolBarArea;
}
} // namespace

void TMainForm::saveBarLayout() const
{
    IniFile ini(barLayoutFile());
    // One section per toolbar, named "Toolbar " plus its objectName. !isHidden() records the
    // toolbar's own state even while the window itself is not visible, where isVisible() would be
    // false.
    for (QToolBar* tb : findChildren<QToolBar*>()) {
        const QString section = QStringLiteral("Toolbar ") + tb->objectName();
        ini.writeString(section, QStringLiteral("Caption"), tb->windowTitle());
        ini.writeBool(section, QStringLiteral("Visible"), !tb->isHidden());
        ini.writeString(section, QStringLiteral("Area"), areaName(toolBarArea(tb)));
        ini.writeBool(section, QStringLiteral("LineBreak"), toolBarBreak(tb));
    }
    // One key per layout item, its objectName, under "Items". Because the dialog works from that
    // list, entries outside it, such as the View panel toggle, are never stored.
    for (QAction* a : m_layoutItems)
        ini.writeBool(QStringLiteral("Items"), a->objectName(), layoutVisible(a));
    SaveLogged(ini, m_station.shared);
}

void TMainForm::restoreBarLayout()
{
    const IniFile ini(barLayoutFile());
    // With no file, the built-in layout made by buildBars stays as it is.
    if (!ini.exists())
        return;
    for (QToolBar* tb : findChildren<QToolBar*>()) {
        const QString section = QStringLiteral("Toolbar ") + tb->objectName();
        if (!ini.hasSection(section))
            continue;
        const Qt::ToolBarArea area = areaOf(ini.readString(section, QStringLiteral("Area")));
        // The break is added before the toolbar is re-added, so the toolbar starts a new line in
        // its area.
        if (ini.readBool(section, QStringLiteral("LineBreak"), false))
            addToolBarBreak(area);
        addToolBar(area, tb);
        tb->setVisible(ini.readBool(section, QStringLiteral("Visible"), true));
    }
    // Only items that have a key are changed. Any value other than "0" after trimming shows the
    // item, so "1" and "true" both show it and " 0 " hides it.
    for (QAction* a : m_layoutItems)
        if (const auto v = ini.value(QStringLiteral("Items"), a->objectName()))
            setLayoutVisible(a, v->trimmed() != QLatin1String("0"));
}

QMenu* TMainForm::createPopupMenu()
{
    // The base class can return no menu, for example when there are no toolbars or docks; the
    // fallback keeps the Customize entry reachable from the context menu.
    QMenu* m = QMainWindow::createPopupMenu();
    if (!m)
        m = new QMenu(this);
    m->addSeparator();
    m->addAction(action(QStringLiteral("CustomizeItem")));
    return m;
}

// The customisation dialog: which toolbars and which menu entries are shown.
void TMainForm::CustomizeItemClick()
{
    // The dialog lives on the stack. `targets` maps each checkable tree row to its toolbar or
    // layout item, and nothing changes unless the dialog is accepted.
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("TBarCustomizeForm"));
    dlg.setWindowTitle(QStringLiteral("Customize"));
    auto* tree = new QTreeWidget(&dlg);
    tree->setObjectName(QStringLiteral("BarItemsTree"));
    tree->setHeaderHidden(true);
    QHash<QTreeWidgetItem*, QObject*> targets;
    auto* bars = new QTreeWidgetItem(tree, { QStringLiteral("Toolbars") });
    for (QToolBar* tb : findChildren<QToolBar*>()) {
        auto* it = new QTreeWidgetItem(bars, { tb->windowTitle() });
        it->setCheckState(0, tb->isHidden() ? Qt::Unchecked : Qt::Checked);
        targets.insert(it, tb);
    }
    // A std::function so the lambda can call itself for submenus. Only layout items are listed,
    // and each check shows layoutVisible, not QAction visibility, so entries hidden by the menu
    // adaptation still appear checked.
    std::function<void(QTreeWidgetItem*, QMenu*)> addMenu = [&](QTreeWidgetItem* parent, QMenu* m) {
        for (QAction* a : m_entries.value(m)) {
            if (a->isSeparator() || !m_layoutItems.contains(a))
                continue;
            auto* it = new QTreeWidgetItem(parent, { PlainCaption(a) });
            it->setCheckState(0, layoutVisible(a) ? Qt::Checked : Qt::Unchecked);
            targets.insert(it, a);
            if (a->menu())
                addMenu(it, a->menu());
        }
    };
    auto* menus = new QTreeWidgetItem(tree, { QStringLiteral("Menus") });
    // Walks the menu bar's recorded list, so it lists top menus in their built order, including
    // menus the layout has hidden.
    for (QAction* top : m_entries.value(menuBar())) {
        auto* it = new QTreeWidgetItem(menus, { PlainCaption(top) });
        it->setCheckState(0, layoutVisible(top) ? Qt::Checked : Qt::Unchecked);
        targets.insert(it, top);
        addMenu(it, top->menu());
    }
    tree->expandToDepth(0);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* lay = new QVBoxLayout(&dlg);
    lay->addWidget(tree);
    lay->addWidget(box);
    dlg.resize(420, 560);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Every target is applied, changed or not. Each setLayoutVisible call rebuilds the containers
    // that hold its item.
    for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
        const bool on = it.key()->checkState(0) == Qt::Checked;
        if (auto* tb = qobject_cast<QToolBar*>(it.value()))
            tb->setVisible(on);
        else if (auto* a = qobject_cast<QAction*>(it.value()))
            setLayoutVisible(a, on);
    }
}
