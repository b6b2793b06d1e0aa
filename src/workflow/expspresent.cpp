#include "workflow/expspresent.h"

#include "core/messages.h"
#include "core/profile.h"
#include "core/settings.h"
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
    hide();
    setObjectName(QStringLiteral("frmExpsPresent"));
    setWindowTitle(QString::fromUtf8(msg::ForwardersCaption));
    auto* bar = new QToolBar(this);
    tbHide = new QToolButton(bar);
    tbHide->setObjectName(QStringLiteral("tbHide"));
    tbHide->setText(QString::fromUtf8(msg::HideButton));
    bar->addWidget(tbHide);
    ExpSG = MakePersonGrid(this);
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
    resize(240, 320);
    restorePlacement();
}

TfrmExpsPresent::~TfrmExpsPresent()
{
    savePlacement();
}

void TfrmExpsPresent::setList(const PersonList& list)
{
    FillPersonGrid(ExpSG, list);
}

void TfrmExpsPresent::showPanel()
{
    show();
    raise();
}

void TfrmExpsPresent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ExpSG->setColumnWidth(0, std::max(20, ExpSG->width() - 32));
}

void TfrmExpsPresent::restorePlacement()
{
    if (m_settingsFile.isEmpty())
        return;
    const IniFile ini = OpenSettingsFile(m_settingsFile);
    if (!ini.hasSection(Section))
        return;
    const QRect g(ini.readInteger(Section, QStringLiteral("Left"), x()),
        ini.readInteger(Section, QStringLiteral("Top"), y()),
        ini.readInteger(Section, QStringLiteral("Width"), width()),
        ini.readInteger(Section, QStringLiteral("Height"), height()));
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
    ini.writeInteger(Section, QStringLiteral("Left"), x());
    ini.writeInteger(Section, QStringLiteral("Top"), y());
    ini.writeInteger(Section, QStringLiteral("Width"), width());
    ini.writeInteger(Section, QStringLiteral("Height"), height());
    ini.save();
}
