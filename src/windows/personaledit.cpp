/*
 * Builds the staff editor over DLV_PERSONALS, held in four data sets, one per staff group, each
 * selecting a single PERSONAL_GROUP code. One group is shown at a time: SelectGroup puts that
 * group's TitledProxy on the shared grid and picks the columns and editors that apply. m_group
 * tells every handler which data set current() works on. Non-operator sets get calculated columns,
 * filled by calc, with the employee's name from the shared employee list and, for waiters and
 * barmen, the car from dm.cdsCarList. Add, Delete/Renew, the Use in Delivery toggle and the
 * transfer write at once through ExecuteWithRetry, while panel edits are only posted until a later
 * write or Use; every close other than Accepted calls FinishTransaction(false).
 */
#include "windows/personaledit.h"

#include "core/errors.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/toolimages.h"
#include "core/ui.h"
#include "db/datasetmodel.h"
#include "db/tdm.h"
#include "windows/datasetview.h"
#include "windows/saveedits.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString tr8(const char* text) { return QString::fromUtf8(text); }

// Indexed by group number in the order operators, managers, waiters, barmen, the same order as
// m_sets and the radio button ids; the letter for entry 0 is never read, because
// ReplaceFromVXSIClick returns for operators.
const char* const GroupCaptions[4] = { msg::OperatorsItem, msg::ManagersItem, msg::WaitersItem, msg::BarmenItem };
const char GroupLetters[4] = { 0, 'M', 'W', 'B' };
const char* const SetNames[4] = { "OperatorsCDS", "ManagersCDS", "ExpsCDS", "BarmansCDS" };

// Waiters and barmen are the groups with a phone and a car.
bool isForwarderGroup(int group) { return group == TFormPersonalEdit::Waiters || group == TFormPersonalEdit::Barmen; }

} // namespace

// Maps a group index to its PERSONAL_GROUP value, for example group 2 to code 3; an index outside
// 0..3 gives 0.
int TFormPersonalEdit::GroupCode(int group)
{
    static const int codes[4] = { 5, 1, 3, 4 };
    return group >= 0 && group < 4 ? codes[group] : 0;
}

TFormPersonalEdit::TFormPersonalEdit(Station& station, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_station(station)
    , m_sets { &OperatorsCDS, &ManagersCDS, &ExpsCDS, &BarmansCDS }
{
    setObjectName(QStringLiteral("FormPersonalEdit"));
    setWindowTitle(tr8(msg::EditStaffCaption));
    // Without a data module the constructor throws before any data set is set up.
    if (!station.dm)
        throw StationError(QStringLiteral("No database connection"));
    TDM& dm = *station.dm;

    // Staff groups.
    PersonalGroupsRG = new QGroupBox(tr8(msg::StaffGroupCaption), this);
    PersonalGroupsRG->setObjectName(QStringLiteral("PersonalGroupsRG"));
    auto* rg = new QGridLayout(PersonalGroupsRG);
    m_groupButtons = new QButtonGroup(this);
    // Button ids equal group indexes; the grid places i % 2 as the row and i / 2 as the column, so
    // groups 0 and 1 fill the first column and 2 and 3 the second.
    for (int i = 0; i < 4; ++i) {
        auto* rb = new QRadioButton(tr8(GroupCaptions[i]), PersonalGroupsRG);
        rb->setObjectName(QStringLiteral("PersonalGroupsRG_%1").arg(i));
        m_groupButtons->addButton(rb, i);
        rg->addWidget(rb, i % 2, i / 2);
    }

    // Buttons.
    BtnsSB = new QWidget(this);
    BtnsSB->setObjectName(QStringLiteral("BtnsSB"));
    // the main window's tool images, the caption beside them
    const auto button = [this](const char* name, const char* text, int image) {
        auto* b = new QToolButton(BtnsSB);
        b->setObjectName(QLatin1String(name));
        b->setText(tr8(text));
        b->setToolTip(tr8(text));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIcon(MainToolImage(image));
        b->setProperty("toolImage", image);
        return b;
    };
    AddRegulSI = button("AddRegulSI", msg::AddButton, ToolImage::Add);
    DelRegulSI = button("DelRegulSI", msg::DeleteButton, ToolImage::Delete);
    ReplaceFromVXSI = button("ReplaceFromVXSI", msg::TransferFromVX, ToolImage::Transfer);
    ShowDeletedSI = button("ShowDeletedSI", msg::ShowDeletedButton, ToolImage::ShowDeletedUp);
    ShowDeletedSI->setCheckable(true);
    OkSI = button("OkSI", msg::UseButton, ToolImage::Use);
    CancelSI = button("CancelSI", msg::CancelButton, ToolImage::Cancel);
    auto* bar = new QHBoxLayout(BtnsSB);
    bar->setContentsMargins(0, 0, 10, 0);
    bar->setSpacing(0);
    bar->addWidget(AddRegulSI);
    bar->addSpacing(8);
    bar->addWidget(DelRegulSI);
    bar->addSpacing(20);
    bar->addWidget(ReplaceFromVXSI);
    bar->addSpacing(8);
    bar->addWidget(ShowDeletedSI);
    bar->addStretch();
    bar->addWidget(OkSI);
    bar->addSpacing(5);
    bar->addWidget(CancelSI);

    // The grid and the four data sets.
    PersonalsGrid = MakeReadOnlyGrid(QStringLiteral("PersonalsGrid"), this);
    PersonalsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The sets share one table and differ only in the group code of their query. Non-operators get
    // VX_Personal_NAME (25 characters) and waiters and barmen also get CAR (100 characters); both
    // are filled by calc.
    for (int i = 0; i < 4; ++i) {
        Dataset& ds = *m_sets[i];
        ds.setObjectName(QLatin1String(SetNames[i]));
        ds.setConnection(&dm.connMain);
        ds.setTableName(QStringLiteral("DLV_PERSONALS"));
        ds.setKeyColumns({ QStringLiteral("PERSONAL_ID") });
        // The group code is one of the window's own constants.
        ds.setCommandText(QStringLiteral("Select * From DLV_PERSONALS Where PERSONAL_GROUP=") + QString::number(GroupCode(i)));
        if (i != Operators)
            ds.addCalculatedColumn(QStringLiteral("VX_Personal_NAME"), QMetaType::QString, 25);
        if (isForwarderGroup(i))
            ds.addCalculatedColumn(QStringLiteral("CAR"), QMetaType::QString, 100);
        if (i != Operators)
            ds.setCalcFields([this](Dataset& d, int row) { calc(d, row); });
        m_proxy[i] = new TitledProxy(new DatasetModel(&ds, this), this);
        m_proxy[i]->setCheckColumn(QStringLiteral("IN_DLV"));
        // The captured reference stays valid because the four data sets are members of the window.
        m_proxy[i]->setRowColor([&ds](int row) {
            return ds.value(row, QStringLiteral("DELETED")).toInt() == 1 ? QColor(Qt::red) : QColor();
        });
        // A scroll in a set that is not the shown group is ignored, so only the visible set moves
        // the grid, the editors and the buttons.
        connect(&ds, &Dataset::afterScroll, this, [this, i] {
            if (i == m_group) {
                ShowDatasetRow(PersonalsGrid, m_proxy[i]);
                loadEditors();
                updateButtons();
            }
        });
    }

    // The editing panel.
    edPanel = new QWidget(this);
    edPanel->setObjectName(QStringLiteral("edPanel"));
    auto* ed = new QGridLayout(edPanel);
    NameDBE = new QLineEdit(edPanel);
    NameDBE->setObjectName(QStringLiteral("NameDBE"));
    PasscxDBME = new QLineEdit(edPanel);
    PasscxDBME->setObjectName(QStringLiteral("PasscxDBME"));
    PasscxDBME->setEchoMode(QLineEdit::Password);
    CarListLC = new QComboBox(edPanel);
    CarListLC->setObjectName(QStringLiteral("CarListLC"));
    CarListLC->setMaxVisibleItems(8);
    PhoneDBE = new QLineEdit(edPanel);
    PhoneDBE->setObjectName(QStringLiteral("PhoneDBE"));
    CarLabel = new QLabel(tr8(msg::CarTitle), edPanel);
    PhoneLabel = new QLabel(tr8(msg::PhoneLabel), edPanel);
    ed->addWidget(new QLabel(tr8(msg::NameTitle), edPanel), 0, 0);
    ed->addWidget(NameDBE, 0, 1);
    ed->addWidget(new QLabel(tr8(msg::PasswordLabel), edPanel), 0, 2);
    ed->addWidget(PasscxDBME, 0, 3);
    ed->addWidget(CarLabel, 1, 0);
    ed->addWidget(CarListLC, 1, 1);
    ed->addWidget(PhoneLabel, 1, 2);
    ed->addWidget(PhoneDBE, 1, 3);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(PersonalGroupsRG);
    lay->addWidget(PersonalsGrid, 1);
    lay->addWidget(edPanel);
    lay->addWidget(BtnsSB);
    resize(760, 520);

    // Every handler runs inside guarded, so a database error is shown to the user instead of
    // leaving the slot.
    connect(m_groupButtons, &QButtonGroup::idClicked, this, [this](int id) { guarded([&] { SelectGroup(id); }); });
    connect(AddRegulSI, &QToolButton::clicked, this, [this] { guarded([&] { AddRegulSIClick(); }); });
    connect(DelRegulSI, &QToolButton::clicked, this, [this] { guarded([&] { DelRegulSIClick(); }); });
    connect(ReplaceFromVXSI, &QToolButton::clicked, this, [this] { guarded([&] { ReplaceFromVXSIClick(); }); });
    connect(ShowDeletedSI, &QToolButton::toggled, this, [this](bool down) { guarded([&] { ShowDeletedSIClick(down); }); });
    connect(OkSI, &QToolButton::clicked, this, [this] {
        // A refused row keeps the window open with the edits; a failed commit has been rolled
        // back and reported: the window closes as cancelled.
        guarded([&] {
            const SaveResult r = Save();
            if (r != SaveResult::Kept)
                done(r == SaveResult::Saved ? QDialog::Accepted : QDialog::Rejected);
        });
    });
    connect(CancelSI, &QToolButton::clicked, this, &QDialog::reject);
    // Only a click in the IN_DLV column toggles the flag; clicks elsewhere just move the current
    // row.
    connect(PersonalsGrid, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == m_proxy[m_group]->columnOf(QStringLiteral("IN_DLV")))
            guarded([&] { InDlvClick(index.row()); });
    });
    // The space bar switches "Use in Delivery" of the focused row, as a click in its cell does.
    PersonalsGrid->installEventFilter(this);
    connect(NameDBE, &QLineEdit::textEdited, this, [this](const QString& t) { editField(QStringLiteral("PERSONAL_NAME"), t); });
    connect(PasscxDBME, &QLineEdit::textEdited, this, [this](const QString& t) { editField(QStringLiteral("PERSONAL_PASS"), t); });
    connect(PhoneDBE, &QLineEdit::textEdited, this, [this](const QString& t) { editField(QStringLiteral("PHONE"), t); });
    // The combo writes CAR_ID, then the whole set is recalculated so the CAR column shows the new
    // car's text.
    connect(CarListLC, &QComboBox::activated, this, [this](int i) {
        editField(QStringLiteral("CAR_ID"), CarListLC->itemData(i));
        recalc(current());
    });

    // Open: the four data sets, the car list anew, then the operators.
    for (Dataset* ds : m_sets)
        ds->open();
    // The car list is read again before the sets 1 to 3 are recalculated, so their CAR texts come
    // from current car rows; operators are shown last.
    dm.cdsCarList.close();
    dm.cdsCarList.open();
    for (int r = 0; r < dm.cdsCarList.rowCount(); ++r)
        CarListLC->addItem(dm.cdsCarList.value(r, QStringLiteral("CAR_NAME")).toString(),
            dm.cdsCarList.value(r, QStringLiteral("CAR_ID")));
    for (int i = 1; i < 4; ++i)
        recalc(*m_sets[i]);
    m_groupButtons->button(Operators)->setChecked(true);
    SelectGroup(Operators);
}

TFormPersonalEdit::~TFormPersonalEdit() = default;

bool TFormPersonalEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Space is taken only when the IN_DLV column exists and is not hidden and a cell is current;
    // otherwise the key goes on to the grid.
    if (watched == PersonalsGrid && event->type() == QEvent::KeyPress && m_group >= 0
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        const int column = m_proxy[m_group]->columnOf(QStringLiteral("IN_DLV"));
        const QModelIndex current = PersonalsGrid->currentIndex();
        if (column >= 0 && !PersonalsGrid->isColumnHidden(column) && current.isValid()) {
            guarded([&] { InDlvClick(current.row()); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormPersonalEdit::guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        m_station.ui.error(QString::fromUtf8(e.what()));
    }
}

// Builds the calculated texts of one row. A VX_PERSONAL_ID below 1 gives the "not specified" text,
// and an id missing from the shared employees gives the "not found" text. The name is cut to 25
// characters, the width of the column.
void TFormPersonalEdit::calc(Dataset& ds, int row)
{
    const qint64 vx = ds.value(row, QStringLiteral("VX_PERSONAL_ID")).toLongLong();
    QString name = tr8(msg::NotSpecified);
    if (vx >= 1) {
        const TPersonalItem* e = m_station.shared.FindEmployee(vx);
        name = e ? e->name : tr8(msg::NotFound);
    }
    ds.setCalcValue(row, QStringLiteral("VX_Personal_NAME"), name.left(25));
    // Managers have no CAR column, so their rows stop after the name.
    if (!ds.hasColumn(QStringLiteral("CAR")))
        return;
    const QVariant carId = ds.value(row, QStringLiteral("CAR_ID"));
    QString car = tr8(msg::NotSpecified);
    // A found car shows as name(number), for example name Van with number 12 gives "Van(12)". A
    // CAR_ID below 1 gives "not specified", and a missing or closed car list gives "not found".
    if (carId.toLongLong() >= 1) {
        const Dataset& cars = m_station.dm->cdsCarList;
        const int r = cars.isOpen() ? cars.find(QStringLiteral("CAR_ID"), carId) : -1;
        car = r < 0 ? tr8(msg::NotFound)
                    : cars.value(r, QStringLiteral("CAR_NAME")).toString() + QLatin1Char('(')
                + cars.value(r, QStringLiteral("CAR_NUMBER")).toString() + QLatin1Char(')');
    }
    ds.setCalcValue(row, QStringLiteral("CAR"), car);
}

void TFormPersonalEdit::recalc(Dataset& ds)
{
    // Operators have no calculated columns, and closed sets have no rows to fill.
    if (&ds == &OperatorsCDS || !ds.isOpen())
        return;
    for (int r = 0; r < ds.rowCount(); ++r)
        calc(ds, r);
}

// True while the Show deleted button is up, that is while deleted rows are hidden.
bool TFormPersonalEdit::deletedFilterOn() const { return !ShowDeletedSI->isChecked(); }

void TFormPersonalEdit::applyFilter()
{
    // Works only on the shown group's proxy and set; the other groups keep their own filter until
    // they are selected.
    TitledProxy* proxy = m_proxy[m_group];
    Dataset* ds = m_sets[m_group];
    if (deletedFilterOn())
        proxy->setRowFilter([ds](int row) { return ds->value(row, QStringLiteral("DELETED")).toInt() == 0; });
    else
        proxy->setRowFilter({});
    // The current row follows the view: the first visible row when the current one is hidden.
    if (proxy->proxyRow(ds->currentRow()) < 0 && proxy->rowCount() > 0)
        ds->setCurrentRow(proxy->datasetRow(0));
    ShowDatasetRow(PersonalsGrid, proxy);
}

void TFormPersonalEdit::SelectGroup(int group)
{
    // Indexes outside 0..3 are ignored and leave the shown group unchanged.
    if (group < 0 || group > 3)
        return;
    m_group = group;
    // Checks the radio button when the group was chosen by code, so the buttons match the shown
    // group.
    if (!m_groupButtons->button(group)->isChecked())
        m_groupButtons->button(group)->setChecked(true);
    TitledProxy* proxy = m_proxy[group];
    PersonalsGrid->setModel(proxy);
    FollowCurrentRow(PersonalsGrid, proxy);
    QList<QPair<QString, QString>> columns { { "PERSONAL_NAME", tr8(msg::NameTitle) } };
    if (group != Operators)
        columns << QPair<QString, QString> { "VX_Personal_NAME", tr8(msg::NameInVXTitle) };
    if (isForwarderGroup(group))
        columns << QPair<QString, QString> { "PHONE", tr8(msg::PhoneTitle) } << QPair<QString, QString> { "CAR", tr8(msg::CarTitle) };
    if (group != Operators)
        columns << QPair<QString, QString> { "IN_DLV", tr8(msg::UseInDeliveryTitle) };
    ShowColumns(PersonalsGrid, proxy, columns);
    const int inDlv = proxy->columnOf(QStringLiteral("IN_DLV"));
    // The centring delegate is installed only when the column has none yet, so switching groups
    // back and forth does not install it again.
    if (inDlv >= 0 && !PersonalsGrid->itemDelegateForColumn(inDlv))
        CenterCheckColumn(PersonalsGrid, proxy, QStringLiteral("IN_DLV"));
    const bool forwarders = isForwarderGroup(group);
    CarListLC->setVisible(forwarders);
    CarLabel->setVisible(forwarders);
    PhoneDBE->setVisible(forwarders);
    PhoneLabel->setVisible(forwarders);
    // The calculated columns are refilled before filtering and loading the editors, so the grid
    // and the panel show current names and cars.
    recalc(*m_sets[group]);
    applyFilter();
    loadEditors();
    updateButtons();
    // Focus moves to the grid only when the window is active, so building the window does not take
    // the focus from elsewhere.
    if (isActiveWindow())
        PersonalsGrid->setFocus();
}

void TFormPersonalEdit::updateButtons()
{
    if (m_group < 0)
        return;
    // New rows can be added by hand only to operators; the other groups get rows through the
    // transfer, which operators lack.
    AddRegulSI->setEnabled(m_group == Operators);
    ReplaceFromVXSI->setEnabled(m_group != Operators);
    const bool rows = m_proxy[m_group]->rowCount() > 0;
    DelRegulSI->setEnabled(rows);
    edPanel->setEnabled(rows);
    Dataset& ds = current();
    // The button reads Renew with its own icon when the current row is marked deleted, which the
    // grid shows only with Show deleted down.
    const bool deleted = ds.currentRow() >= 0 && ds.field(QStringLiteral("DELETED")).toInt() == 1;
    DelRegulSI->setText(tr8(deleted ? msg::RenewButton : msg::DeleteButton));
    DelRegulSI->setToolTip(DelRegulSI->text());
    const int image = deleted ? ToolImage::Renew : ToolImage::Delete;
    DelRegulSI->setIcon(MainToolImage(image));
    DelRegulSI->setProperty("toolImage", image);
}

void TFormPersonalEdit::loadEditors()
{
    Dataset& ds = current();
    // m_loading is set while the editors are filled, and editField ignores any change that arrives
    // during that time.
    m_loading = true;
    const bool row = ds.currentRow() >= 0;
    // The editors take as many characters as the table's columns hold.
    const auto fit = [&ds](QLineEdit* e, const char* column) {
        const int c = ds.columnIndex(QLatin1String(column));
        // Each editor's length limit is its column's size, or 32767 when the column is missing or
        // its size is not positive.
        e->setMaxLength(c >= 0 && ds.column(c).size > 0 ? ds.column(c).size : 32767);
    };
    fit(NameDBE, "PERSONAL_NAME");
    fit(PasscxDBME, "PERSONAL_PASS");
    fit(PhoneDBE, "PHONE");
    NameDBE->setText(row ? ds.field(QStringLiteral("PERSONAL_NAME")).toString() : QString());
    PasscxDBME->setText(row ? ds.field(QStringLiteral("PERSONAL_PASS")).toString() : QString());
    PhoneDBE->setText(row ? ds.field(QStringLiteral("PHONE")).toString() : QString());
    // findData gives -1 for a null or unlisted CAR_ID, which leaves the combo with no choice
    // shown.
    CarListLC->setCurrentIndex(row ? CarListLC->findData(ds.field(QStringLiteral("CAR_ID"))) : -1);
    m_loading = false;
}

void TFormPersonalEdit::editField(const QString& column, const QVariant& value)
{
    Dataset& ds = current();
    // Each change is posted to the current row of the shown set; it is written to the database
    // only by the next applyNow on that set or by Use.
    if (m_loading || ds.currentRow() < 0)
        return;
    guarded([&] {
        ds.edit();
        ds.setField(column, value);
        ds.post();
    });
}

void TFormPersonalEdit::applyNow(Dataset& ds)
{
    // Writes only when the set has pending changes, so calls with nothing to write do no database
    // work.
    if (ds.hasPendingChanges())
        m_station.dm->ExecuteWithRetry(ds);
}

void TFormPersonalEdit::AddRegulSIClick()
{
    if (m_group != Operators)
        return;
    Dataset& ds = current();
    // Pending edits are written before the new row is appended, and the new row is written at once
    // afterwards.
    applyNow(ds);
    // The new PERSONAL_ID comes from the generator; the row starts in the operators' group, not
    // deleted and in delivery, and the name editor gets the focus for typing the name.
    const qint64 id = m_station.dm->NextGeneratorValue(QStringLiteral("DLV_GET_PERSONAL_ID"));
    ds.append();
    ds.setField(QStringLiteral("PERSONAL_ID"), id);
    ds.setField(QStringLiteral("PERSONAL_GROUP"), GroupCode(Operators));
    ds.setField(QStringLiteral("DELETED"), 0);
    ds.setField(QStringLiteral("IN_DLV"), 1);
    ds.post();
    applyNow(ds);
    applyFilter();
    updateButtons();
    loadEditors();
    NameDBE->setFocus();
}

void TFormPersonalEdit::DelRegulSIClick()
{
    Dataset& ds = current();
    // Nothing happens without a current row or when the user declines the confirmation.
    if (ds.currentRow() < 0)
        return;
    if (!m_station.ui.confirm(tr8(msg::ConfirmCaption), tr8(msg::AreYouSure)))
        return;
    ds.edit();
    // Toggles the mark: any non-zero DELETED becomes 0, and 0 or null becomes 1.
    ds.setField(QStringLiteral("DELETED"), ds.field(QStringLiteral("DELETED")).toInt() != 0 ? 0 : 1);
    ds.post();
    applyNow(ds);
    // The set is read again after the write, and recalc fills the calculated columns of the
    // re-read rows before the view is filtered.
    ds.refresh();
    recalc(ds);
    applyFilter();
    updateButtons();
    loadEditors();
    NameDBE->setFocus();
}

void TFormPersonalEdit::ShowDeletedSIClick(bool down)
{
    if (ShowDeletedSI->isChecked() != down)
        ShowDeletedSI->setChecked(down);   // runs this again through the toggle
    // Switches between the pressed and released Show deleted images, then refilters and reloads
    // the editors and buttons for the shown group.
    const int image = down ? ToolImage::ShowDeletedDown : ToolImage::ShowDeletedUp;
    ShowDeletedSI->setIcon(MainToolImage(image));
    ShowDeletedSI->setProperty("toolImage", image);
    applyFilter();
    loadEditors();
    updateButtons();
}

void TFormPersonalEdit::InDlvClick(int viewRow)
{
    Dataset& ds = current();
    // viewRow is a row of the proxy and is mapped to the data set row first; a row whose IN_DLV is
    // null is left alone.
    const int row = m_proxy[m_group]->datasetRow(viewRow);
    if (row < 0 || ds.value(row, QStringLiteral("IN_DLV")).isNull())
        return;
    ds.setCurrentRow(row);
    ds.edit();
    // 1 becomes 0 and any other value becomes 1; the change is written at once.
    ds.setField(QStringLiteral("IN_DLV"), ds.field(QStringLiteral("IN_DLV")).toInt() == 1 ? 0 : 1);
    ds.post();
    applyNow(ds);
}

void TFormPersonalEdit::ReplaceFromVXSIClick()
{
    if (m_group == Operators)
        return;
    Dataset& ds = current();
    // Example: for waiters (group 2) the letter is 'W' and the new rows get PERSONAL_GROUP 3.
    const QChar letter = QLatin1Char(GroupLetters[m_group]);
    // Deleted rows count as present: the filter does not apply to this search.
    for (const auto& e : m_station.shared.Employees) {
        const TPersonalItem* emp = e.item.get();
        if (!emp || emp->kind != letter)
            continue;
        // An employee already linked through VX_PERSONAL_ID is skipped, so running the transfer
        // again adds only employees that are new.
        if (ds.find(QStringLiteral("VX_PERSONAL_ID"), emp->ident) >= 0)
            continue;
        ds.append();
        ds.setField(QStringLiteral("PERSONAL_ID"), m_station.dm->NextGeneratorValue(QStringLiteral("DLV_GET_PERSONAL_ID")));
        ds.setField(QStringLiteral("PERSONAL_GROUP"), GroupCode(m_group));
        // The name is cut to 50 characters; the password and car stay null, and the row starts not
        // deleted and in delivery.
        ds.setField(QStringLiteral("PERSONAL_NAME"), emp->name.left(50));
        ds.setField(QStringLiteral("VX_PERSONAL_ID"), emp->ident);
        ds.setField(QStringLiteral("PERSONAL_PASS"), QVariant());
        ds.setField(QStringLiteral("DELETED"), 0);
        ds.setField(QStringLiteral("CAR_ID"), QVariant());
        ds.setField(QStringLiteral("IN_DLV"), 1);
        ds.post();
    }
    // All appended rows are written in one go, read back, and then shown through SelectGroup,
    // which rebuilds the columns, calculated values and filter.
    applyNow(ds);
    ds.refresh();
    SelectGroup(m_group);
}

SaveResult TFormPersonalEdit::Save()
{
    // Only this path hands all four sets to SaveEdits; Delete, Add and the other handlers write a
    // single set.
    return SaveEdits(m_station, { &OperatorsCDS, &ManagersCDS, &ExpsCDS, &BarmansCDS });
}

void TFormPersonalEdit::done(int result)
{
    // Cancel, closing the window and a failed Use all arrive here as a result other than Accepted.
    if (result != QDialog::Accepted)
        m_station.dm->FinishTransaction(false);
    QDialog::done(result);
}
