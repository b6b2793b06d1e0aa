/*
 * Tool-window panel whose single grid shows either a plain person list (setList) or the
 * multi-column courier board (setBoard). m_board records which one is shown so that resizeEvent
 * stretches only the one-column list. m_rowOrder maps each board row to its first order id, and
 * the double-click handler uses it to emit orderActivated. The constructor reads the window's
 * place from the settings file, and the destructor writes it back through savePlacement.
 */
#include "workflow/expspresent.h"

#include "core/messages.h"
#include "core/profile.h"
#include "core/settings.h"
#include "workflow/courierboard.h"
#include "workflow/expeditorsform.h"

#include <QLabel>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString Section = QStringLiteral("frmExpsPresent");
}

TfrmExpsPresent::TfrmExpsPresent(const QString& settingsFile, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_settingsFile(settingsFile)
{
    // Created hidden; it appears only through showPanel.
    hide();
    setObjectName(QStringLiteral("frmExpsPresent"));
    setWindowTitle(QString::fromUtf8(msg::ForwardersCaption));
    auto* bar = new QToolBar(this);
    tbHide = new QToolButton(bar);
    tbHide->setObjectName(QStringLiteral("tbHide"));
    tbHide->setText(QString::fromUtf8(msg::HideButton));
    bar->addWidget(tbHide);
    ExpSG = MakePersonGrid(this);
    // A title plus two empty rows, so the grid shows its header row before the first refresh.
    PersonList empty;
    empty.title = QString::fromUtf8(msg::ForwarderTitle);
    empty.rows.resize(2);
    FillPersonGrid(ExpSG, empty);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(ExpSG, 1);
    layout->addWidget(MakeOutLegend(this));
    connect(tbHide, &QToolButton::clicked, this, &QWidget::hide);
    connect(ExpSG, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // Rows without an order (the title, a free forwarder, a row out of range) give 0 and emit
        // nothing.
        if (const qint64 id = orderOfRow(row))
            emit orderActivated(id);
    });
    // Default size; restorePlacement may replace it with the stored geometry.
    resize(560, 320);
    restorePlacement();
}

TfrmExpsPresent::~TfrmExpsPresent()
{
    savePlacement();
}

void TfrmExpsPresent::setList(const PersonList& list)
{
    m_board = false;
    // After a plain list no row maps to an order, so double clicks emit nothing until the next
    // setBoard.
    m_rowOrder.clear();
    // Back to one column, since a board leaves six.
    ExpSG->setColumnCount(1);
    FillPersonGrid(ExpSG, list);
}

void TfrmExpsPresent::setLateBackColours(const QColor& background, const QColor& text)
{
    m_lateBg = background;
    m_lateFg = text;
}

qint64 TfrmExpsPresent::orderOfRow(int row) const
{
    return row >= 0 && size_t(row) < m_rowOrder.size() ? m_rowOrder[size_t(row)] : 0;
}

void TfrmExpsPresent::setBoard(const CourierBoard& board)
{
    const QStringList titles { QString::fromUtf8(msg::ForwarderTitle), QStringLiteral("State"),
        QStringLiteral("Orders"), QStringLiteral("Zones"), QStringLiteral("Departure"),
        QStringLiteral("Expected return") };
    m_board = true;
    ExpSG->clearContents();
    ExpSG->setColumnCount(int(titles.size()));
    // One title row plus at least one body row: 3 couriers give 4 rows, and none gives 2 with a
    // blank body row.
    ExpSG->setRowCount(1 + std::max<int>(1, int(board.rows.size())));
    // Every row starts at order 0; only filled courier rows are set below.
    m_rowOrder.assign(size_t(ExpSG->rowCount()), 0);
    QFont bold = ExpSG->font();
    bold.setBold(true);
    for (int c = 0; c < titles.size(); ++c) {
        auto* item = new QTableWidgetItem(titles[c]);
        item->setFlags(Qt::ItemIsEnabled);
        item->setFont(bold);
        item->setBackground(ExpSG->palette().button());
        ExpSG->setItem(0, c, item);
    }
    // A missing time shows as an empty cell.
    const auto time = [](const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("hh:mm")) : QString(); };
    for (int r = 0; r < int(board.rows.size()); ++r) {
        const CourierBoardRow& row = board.rows[size_t(r)];
        QStringList numbers, zones;
        for (const CourierOrder& o : row.orders) {
            numbers << o.number;
            // Zones are listed once each, in first-seen order: orders in zones A, B, A give "A,
            // B". Order numbers are not deduplicated.
            if (!zones.contains(o.zoneName))
                zones << o.zoneName;
        }
        const QString state = row.state == CourierBoardRow::State::Free ? QStringLiteral("free")
            : row.state == CourierBoardRow::State::Out                  ? QStringLiteral("out")
                                                                        : QStringLiteral("late back");
        const QStringList cells { row.name, state, numbers.join(QStringLiteral(", ")), zones.join(QStringLiteral(", ")),
            time(row.departure), time(row.expectedReturn) };
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (row.state == CourierBoardRow::State::LateBack) {
                item->setBackground(m_lateBg);
                item->setForeground(m_lateFg);
                item->setFont(bold);
            } else if (row.state == CourierBoardRow::State::Out) {
                item->setForeground(Qt::red);
                item->setFont(bold);
            }
            ExpSG->setItem(r + 1, c, item);
        }
        // The row's first order only; a forwarder with no orders maps to 0.
        m_rowOrder[size_t(r + 1)] = row.orders.empty() ? 0 : row.orders.front().orderId;
    }
    ExpSG->resizeColumnsToContents();
}

void TfrmExpsPresent::showPanel()
{
    show();
    raise();
}

void TfrmExpsPresent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The one-column list fills the window; the board keeps its columns to their contents.
    if (!m_board)
        ExpSG->setColumnWidth(0, std::max(20, ExpSG->width() - 32));
}

void TfrmExpsPresent::restorePlacement()
{
    // Without a settings file nothing is read and m_placed stays false, so the caller places the
    // panel.
    if (m_settingsFile.isEmpty())
        return;
    const IniFile ini = OpenSettingsFile(m_settingsFile);
    if (!ini.hasSection(Section))
        return;
    // A missing key keeps the panel's current value for that coordinate.
    const QRect g(ini.readInteger(Section, QStringLiteral("Left"), x()),
        ini.readInteger(Section, QStringLiteral("Top"), y()),
        ini.readInteger(Section, QStringLiteral("Width"), width()),
        ini.readInteger(Section, QStringLiteral("Height"), height()));
    // A zero or negative stored size rejects the whole stored geometry, not only the size.
    if (g.width() > 0 && g.height() > 0) {
        move(g.topLeft());
        resize(g.size());
        m_placed = true;
    }
}

void TfrmExpsPresent::savePlacement() const
{
    if (m_settingsFile.isEmpty())
        return;
    // Opened as the station reads it, so that it is written back in its own encoding.
    IniFile ini = OpenSettingsFile(m_settingsFile);
    // All four keys are written each time, creating the section if it is absent.
    ini.writeInteger(Section, QStringLiteral("Left"), x());
    ini.writeInteger(Section, QStringLiteral("Top"), y());
    ini.writeInteger(Section, QStringLiteral("Width"), width());
    ini.writeInteger(Section, QStringLiteral("Height"), height());
    ini.save();
}
