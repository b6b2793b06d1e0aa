/*
 * Builds the person choice dialog and the grid helpers it shares with the presence panel. The
 * constructor fills a one-column read-only grid from a PersonList, adds a car combo that is shown
 * only when cars are in use, wires the signals, scales for touch screens, centres on the primary
 * screen and selects the first person row. Selecting a row asks setup.carForRow for that person's
 * car and moves the combo. Each combo change re-runs updateOk, which disables OK while a required
 * car is still unset. ExpeditorsChoice builds a fresh form for each call, runs it modally and
 * returns answer() only when it is accepted.
 */
#include "workflow/expeditorsform.h"

#include "core/messages.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Dialog width in pixels before touch scaling: 320 becomes 480 on a touch screen.
constexpr int BaseWidth = 320;
}

QTableWidget* MakePersonGrid(QWidget* parent)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QStringLiteral("ExpSG"));
    grid->setColumnCount(1);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

QLabel* MakeOutLegend(QWidget* parent)
{
    auto* legend = new QLabel(QString::fromUtf8(msg::ForwardersOutLegend), parent);
    legend->setObjectName(QStringLiteral("OutLegendLbl"));
    QFont f = legend->font();
    f.setBold(true);
    legend->setFont(f);
    QPalette pal = legend->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    legend->setPalette(pal);
    legend->setContentsMargins(4, 2, 4, 2);
    return legend;
}

QLabel* MakeOrderSubjectLabel(QWidget* parent, const QString& subject)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("OrderSubjectLbl"));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setWordWrap(true);
    label->setContentsMargins(4, 2, 4, 4);
    // Goes through SetOrderSubject so that an empty subject also hides the label and takes no room
    // in the layout.
    SetOrderSubject(label, subject);
    return label;
}

void SetOrderSubject(QLabel* label, const QString& subject)
{
    label->setText(subject);
    label->setToolTip(subject);
    label->setVisible(!subject.isEmpty());
}

void FillPersonGrid(QTableWidget* grid, const PersonList& list)
{
    // clearContents deletes the old items but keeps the row count, so setRowCount then makes the
    // grid match the new list exactly.
    grid->clearContents();
    grid->setRowCount(int(list.rows.size()));
    for (int r = 0; r < int(list.rows.size()); ++r) {
        // With a title, row 0 shows the title instead of rows[0].text, because row 0 is the list's
        // reserved slot.
        auto* item
            = new QTableWidgetItem(r == 0 && !list.title.isEmpty() ? list.title : list.rows[size_t(r)].text);
        QFont font = grid->font();
        if (r == 0 && !list.title.isEmpty()) {
            // The fixed title row: bold, not selectable.
            font.setBold(true);
            // Enabled but not selectable, so a click on the title cannot make it the chosen row.
            item->setFlags(Qt::ItemIsEnabled);
            item->setBackground(grid->palette().button());
        } else if (list.rowIsHighlighted(r)) {
            font.setBold(true);
            item->setForeground(Qt::red);
        }
        item->setFont(font);
        grid->setItem(r, 0, item);
    }
}

TExpeditorsForm::TExpeditorsForm(const PersonChoiceSetup& setup, QWidget* parent)
    : QDialog(parent)
    , m_setup(setup)
{
    setObjectName(QStringLiteral("ExpeditorsForm"));
    setWindowTitle(setup.caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    ExpSG = MakePersonGrid(this);
    FillPersonGrid(ExpSG, setup.list);

    CarLabel = new QLabel(QString::fromUtf8(msg::CarLabel), this);
    CarListLC = new QComboBox(this);
    CarListLC->setObjectName(QStringLiteral("CarListLC"));
    for (const CarEntry& car : setup.cars)
        CarListLC->addItem(car.name, car.id);
    // No car is chosen at the start; the selected forwarder's row or the dispatcher must set one.
    CarListLC->setCurrentIndex(-1);
    CarLabel->setVisible(setup.carsInUse);
    CarListLC->setVisible(setup.carsInUse);
    CarNeededLbl = new QLabel(QString::fromUtf8(msg::CarNeeded), this);
    CarNeededLbl->setObjectName(QStringLiteral("CarNeededLbl"));
    CarNeededLbl->setWordWrap(true);
    CarNeededLbl->setStyleSheet(QStringLiteral("QLabel { color: #b00020; }"));
    CarNeededLbl->hide();

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* carRow = new QHBoxLayout;
    carRow->addWidget(CarLabel);
    carRow->addWidget(CarListLC, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeOrderSubjectLabel(this, setup.subject));
    layout->addWidget(ExpSG, 1);
    layout->addWidget(MakeOutLegend(this));
    layout->addLayout(carRow);
    layout->addWidget(CarNeededLbl);
    layout->addLayout(buttons);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ExpSG, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // A double click on the title row is ignored, and a disabled OK is respected, so a
        // required car cannot be skipped this way.
        if ((row > 0 || m_setup.list.title.isEmpty()) && OkBtn->isEnabled())
            accept();
    });
    connect(CarListLC, &QComboBox::currentIndexChanged, this, [this] { updateOk(); });
    connect(
        ExpSG, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { rowChanged(row); });

    int width = BaseWidth;
    int height = setup.height;
    if (setup.touchScreen) {
        // Everything grows by half on touch screens, for example 320 x 435 becomes 480 x 652 with
        // integer division.
        width = width * 3 / 2;
        height = height * 3 / 2;
        ExpSG->verticalHeader()->setDefaultSectionSize(ExpSG->verticalHeader()->defaultSectionSize() * 3 / 2);
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 1.5);
        setFont(f);
    }
    resize(width, height);
    // Centring comes after resize so that rect() already has the final size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The first person row is selected, as the list opens on it.
    if (ExpSG->rowCount() > 1)
        ExpSG->setCurrentCell(1, 0);
    // Runs once here because, when selecting row 1 leaves the combo index unchanged, no
    // currentIndexChanged signal calls it.
    updateOk();
}

void TExpeditorsForm::updateOk()
{
    // For example, with cars required and in use and the combo still at -1, OK is disabled and the
    // hint is shown.
    const bool waitsForCar = m_setup.carRequired && m_setup.carsInUse && CarListLC->currentIndex() < 0;
    OkBtn->setEnabled(!waitsForCar);
    CarNeededLbl->setVisible(waitsForCar);
}

void TExpeditorsForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fitColumn();
}

void TExpeditorsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fitColumn();
}

void TExpeditorsForm::fitColumn()
{
    // The layout has placed the list by now; touch screens keep 50 pixels free beside it.
    layout()->activate();
    // For example, a 300-pixel grid gets a 298-pixel column, or 250 on a touch screen; the column
    // is never narrower than 20.
    const int narrower = m_setup.touchScreen ? 50 : 2;
    ExpSG->setColumnWidth(0, std::max(20, ExpSG->width() - narrower));
}

void TExpeditorsForm::rowChanged(int row)
{
    if (!m_setup.carsInUse || !m_setup.carForRow)
        return;
    // nullopt (title, cashier or manager row) leaves the combo as it is; -1 clears it.
    if (const std::optional<int> car = m_setup.carForRow(row))
        CarListLC->setCurrentIndex(*car);
}

PersonChoiceAnswer TExpeditorsForm::answer() const
{
    PersonChoiceAnswer a;
    // The current row may be 0, the title; ChoosePerson finds no employee there and gives no id.
    a.row = ExpSG->currentRow();
    a.carIndex = m_setup.carsInUse ? CarListLC->currentIndex() : -1;
    return a;
}

std::optional<PersonChoiceAnswer> ExpeditorsChoice::choose(const PersonChoiceSetup& setup)
{
    TExpeditorsForm form(setup, m_parent);
    // Cancel or closing the window gives nullopt.
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.answer();
}
