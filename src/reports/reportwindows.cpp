/*
 * Builds the two report filter dialogs and the preview viewer. TGetDatesForm places its widgets at
 * fixed pixel positions, scales them once, and re-places the buttons and height on each prepare.
 * TSEWFilterForm uses layouts and a forwarder grid whose items carry the forwarder id. Both
 * dialogs follow the same sequence: prepare fills and sizes the dialog, exec shows it, the
 * overridden accept refuses a reversed period, and answer reads the widgets back into the answer
 * struct. ReportPreviewViewer gives each preview the chosen printer and the file exports, then
 * runs it modally.
 */
#include "reports/reportwindows.h"

#include "reports/reportfiles.h"

#include "core/datefield.h"
#include "core/messages.h"
#include "reports/engine/reportpreview.h"
#include "workflow/expeditorsform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString M(const char* s)
{
    return QString::fromUtf8(s);
}

QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    // A TDateField returned as QDateEdit, so the forms rely only on the QDateEdit interface.
    auto* e = new TDateField(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

void centre(QWidget* w)
{
    // Centres the widget on the screen it is on; a widget with no screen stays where it is.
    if (const QScreen* s = w->screen())
        w->move(s->availableGeometry().center() - w->rect().center());
}

bool checkPeriod(QWidget* w, const QDateEdit* from, const QDateEdit* to)
{
    // Equal days pass, so a one-day period is allowed; only a first day after the last shows the
    // error.
    if (from->date() <= to->date())
        return true;
    QMessageBox::critical(w, M(msg::ErrorCaption), M(msg::FirstDayAfterLast));
    return false;
}

} // namespace

// ---- TGetDatesForm ---------------------------------------------------------------------------

TGetDatesForm::TGetDatesForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("GetDatesForm"));
    setWindowTitle(M(msg::ChooseDatesCaption));
    // fixed positions, as the form is laid out (pixels at scale 1024)
    FromL = new QLabel(M(msg::DatesFrom), this);
    FromL->setObjectName(QStringLiteral("FromL"));
    FromL->setGeometry(8, 12, 40, 21);
    FromDE = dateEdit(this, "FromDE");
    FromDE->setGeometry(52, 10, 120, 24);
    ToL = new QLabel(M(msg::DatesTill), this);
    ToL->setObjectName(QStringLiteral("ToL"));
    ToL->setGeometry(180, 12, 30, 21);
    ToDE = dateEdit(this, "ToDE");
    ToDE->setGeometry(212, 10, 120, 24);
    MakePeriodPresets(this, FromDE, ToDE, [] { return QDate::currentDate(); })->setGeometry(8, 40, 326, 26);
    OnlyOKOrderCB = new QCheckBox(M(msg::OnlyMadeOrders), this);
    OnlyOKOrderCB->setObjectName(QStringLiteral("OnlyOKOrderCB"));
    OnlyOKOrderCB->setGeometry(8, 72, 320, 21);
    OnlyOKOrderCB->setChecked(true);
    cxRealDateRB = new QRadioButton(M(msg::OnRealDate), this);
    cxRealDateRB->setObjectName(QStringLiteral("cxRealDateRB"));
    cxRealDateRB->setGeometry(8, 94, 320, 21);
    cxRealDateRB->setChecked(true);
    cxLogicDateRB = new QRadioButton(M(msg::OnLogicalDate), this);
    cxLogicDateRB->setObjectName(QStringLiteral("cxLogicDateRB"));
    cxLogicDateRB->setGeometry(8, 116, 320, 21);
    OK_cxB = new QPushButton(M(msg::UseButton), this);
    OK_cxB->setObjectName(QStringLiteral("OK_cxB"));
    OK_cxB->setDefault(true);
    Cancel_cxB = new QPushButton(M(msg::CancelButton), this);
    Cancel_cxB->setObjectName(QStringLiteral("Cancel_cxB"));
    connect(OK_cxB, &QPushButton::clicked, this, &TGetDatesForm::accept);
    connect(Cancel_cxB, &QPushButton::clicked, this, &QDialog::reject);
    // Runs prepare once at scale 1024, so the buttons get their places and the dialog its fixed
    // size even when it is shown without AskReportPeriod.
    prepare(QDate::currentDate(), QDate::currentDate(), 1024, false);
}

void TGetDatesForm::prepare(QDate from, QDate to, int scale, bool hide)
{
    // Invalid dates, such as an unset Shared period, fall back to today.
    FromDE->setDate(from.isValid() ? from : QDate::currentDate());
    ToDE->setDate(to.isValid() ? to : QDate::currentDate());
    OnlyOKOrderCB->setText(M(msg::OnlyMadeOrders));
    OnlyOKOrderCB->setVisible(!hide);
    cxRealDateRB->setVisible(!hide);
    cxLogicDateRB->setVisible(!hide);
    const int okTop = hide ? 80 : 140;
    const int height = hide ? 148 : 208;
    // The box is checked again on every showing, so an unchecked box does not carry over. The
    // date-kind radios do keep their last choice.
    OnlyOKOrderCB->setChecked(true);
    // Scaling happens only once: m_scaled stays set, so a later call with another scale keeps the
    // first factor. Example: scale 1280 gives 1.25, and the label at (8, 12, 40, 21) moves to (10,
    // 15, 50, 26).
    if (scale != 1024 && !m_scaled) {
        m_scaled = true;
        m_factor = double(scale) / 1024.0;
        // Only direct children are scaled. The buttons are scaled here too, but they get their
        // final places just below.
        for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect g = w->geometry();
            w->setGeometry(int(g.x() * m_factor), int(g.y() * m_factor), int(g.width() * m_factor), int(g.height() * m_factor));
        }
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * m_factor);
        setFont(f);
    }
    const double k = m_factor;
    // The buttons are placed on every call because their top depends on hideOrderOptions. At
    // factor 1.25 with the options shown, OK sits at (115, 175) and measures 112 x 33.
    OK_cxB->setGeometry(int(92 * k), int(okTop * k), int(90 * k), int(27 * k));
    Cancel_cxB->setGeometry(int(192 * k), int(okTop * k), int(90 * k), int(27 * k));
    // The 30 pixels are subtracted after scaling and are not scaled themselves. At factor 1 the
    // heights are 178 or 118; at 1.25 they are 230 or 155.
    setFixedSize(int(342 * k), int(height * k) - 30); // the height counts the caption bar
    centre(this);
}

ReportPeriodAnswer TGetDatesForm::answer() const
{
    ReportPeriodAnswer a;
    a.from = FromDE->date();
    a.to = ToDE->date();
    // A disabled box counts as unchecked, and a hidden logical-date radio counts as the real date.
    // Reports with hidden options therefore never get the logical date from here.
    a.onlyMadeOrders = OnlyOKOrderCB->isChecked() && OnlyOKOrderCB->isEnabled();
    a.byLogicalDate = cxLogicDateRB->isChecked() && !cxLogicDateRB->isHidden();
    return a;
}

std::optional<ReportPeriodAnswer> TGetDatesForm::AskReportPeriod(QDate from, QDate to, int scale, bool hide)
{
    prepare(from, to, scale, hide);
    // Cancelling or closing the window gives no answer, so the caller keeps its previous period.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return answer();
}

void TGetDatesForm::accept()
{
    // Called by OK; while the check fails, the dialog stays open with the dates as entered.
    if (checkPeriod(this, FromDE, ToDE))
        QDialog::accept();
}

// ---- TSEWFilterForm --------------------------------------------------------------------------

TSEWFilterForm::TSEWFilterForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SEWFilterForm"));
    setWindowTitle(M(msg::DeparturesCaption));
    auto* layout = new QVBoxLayout(this);
    ShowGB = new QGroupBox(M(msg::DeparturesShow), this);
    ShowGB->setObjectName(QStringLiteral("ShowGB"));
    auto* show = new QVBoxLayout(ShowGB);
    AllExpRB = new QRadioButton(M(msg::AllForwardersDepartures), ShowGB);
    AllExpRB->setObjectName(QStringLiteral("AllExpRB"));
    // The dialog starts with all forwarders, and the grid stays disabled until one forwarder is
    // chosen.
    AllExpRB->setChecked(true);
    OneExpRB = new QRadioButton(M(msg::OnlyOneForwarder), ShowGB);
    OneExpRB->setObjectName(QStringLiteral("OneExpRB"));
    ExpSG = MakePersonGrid(ShowGB);
    ExpSG->horizontalHeader()->setStretchLastSection(true);
    ExpSG->setEnabled(false);
    ExpSG->setMinimumHeight(140);
    show->addWidget(AllExpRB);
    show->addWidget(OneExpRB);
    show->addWidget(ExpSG);
    layout->addWidget(ShowGB);
    DatesGB = new QGroupBox(M(msg::ForThePeriod), this);
    DatesGB->setObjectName(QStringLiteral("DatesGB"));
    auto* dates = new QVBoxLayout(DatesGB);
    auto* row = new QHBoxLayout;
    auto* fromL = new QLabel(M(msg::PeriodFromLower), DatesGB);
    fromL->setObjectName(QStringLiteral("FromL"));
    FromDE = dateEdit(DatesGB, "FromDE");
    auto* toL = new QLabel(M(msg::PeriodToLower), DatesGB);
    toL->setObjectName(QStringLiteral("ToL"));
    ToDE = dateEdit(DatesGB, "ToDE");
    row->addWidget(fromL);
    row->addWidget(FromDE);
    row->addWidget(toL);
    row->addWidget(ToDE);
    dates->addLayout(row);
    OnlyOKOrderCB = new QCheckBox(M(msg::OnlyMadeOrders), DatesGB);
    OnlyOKOrderCB->setObjectName(QStringLiteral("OnlyOKOrderCB"));
    OnlyOKOrderCB->setChecked(true);
    cxRealDateRB = new QRadioButton(M(msg::OnRealDate), DatesGB);
    cxRealDateRB->setObjectName(QStringLiteral("cxRealDateRB"));
    cxRealDateRB->setChecked(true);
    cxLogicDateRB = new QRadioButton(M(msg::OnLogicalDate), DatesGB);
    cxLogicDateRB->setObjectName(QStringLiteral("cxLogicDateRB"));
    dates->addWidget(OnlyOKOrderCB);
    dates->addWidget(cxRealDateRB);
    dates->addWidget(cxLogicDateRB);
    layout->addWidget(DatesGB);
    auto* buttons = new QHBoxLayout;
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(M(msg::CancelButton), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, &TSEWFilterForm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Both radios are connected because toggled fires on each of them. The slot reads the current
    // state and does not care which one fired.
    connect(AllExpRB, &QRadioButton::toggled, this, &TSEWFilterForm::AllExpRBClick);
    connect(OneExpRB, &QRadioButton::toggled, this, &TSEWFilterForm::AllExpRBClick);
}

void TSEWFilterForm::AllExpRBClick()
{
    ExpSG->setEnabled(OneExpRB->isChecked());
    // Choosing one forwarder with nothing selected selects the first row, so OK is not refused for
    // an empty choice when the grid has rows.
    if (OneExpRB->isChecked() && ExpSG->currentRow() < 0 && ExpSG->rowCount() > 0)
        ExpSG->setCurrentCell(0, 0);
}

void TSEWFilterForm::prepare(int mode, const std::vector<ChoiceItem>& forwarders, QDate today)
{
    FromDE->setDate(today);
    ToDE->setDate(today);
    // The row count is then set to the new list, so a shorter list drops the old rows. Each item
    // keeps its forwarder id under Qt::UserRole for answer().
    ExpSG->clearContents();
    ExpSG->setRowCount(int(forwarders.size()));
    for (int r = 0; r < int(forwarders.size()); ++r) {
        auto* item = new QTableWidgetItem(forwarders[size_t(r)].text);
        item->setData(Qt::UserRole, forwarders[size_t(r)].id);
        ExpSG->setItem(r, 0, item);
    }
    if (ExpSG->rowCount() > 0)
        ExpSG->setCurrentCell(0, 0);
    // The order options and date kinds belong to the report; the departures list has none.
    for (QWidget* w : std::initializer_list<QWidget*> { OnlyOKOrderCB, cxRealDateRB, cxLogicDateRB })
        w->setVisible(mode == 1);
    setProperty("tag", mode);
    // Re-syncs the grid's enabled state with the all/one choice. That choice is not reset, so it
    // carries over from the last showing.
    AllExpRBClick();
    adjustSize();
    centre(this);
}

DeparturesAnswer TSEWFilterForm::answer() const
{
    DeparturesAnswer a;
    a.from = FromDE->date();
    a.to = ToDE->date();
    a.onlyMadeOrders = OnlyOKOrderCB->isChecked() && OnlyOKOrderCB->isEnabled();
    // Read from the radio whether or not the mode shows it. In mode 0 it holds whatever the last
    // mode-1 showing left, or the real-date default.
    a.byLogicalDate = cxLogicDateRB->isChecked();
    // -1 means all forwarders. It also stays -1 when one forwarder is chosen but no row is
    // current, a case accept refuses beforehand.
    a.forwarder = -1;
    const QTableWidgetItem* row = ExpSG->currentRow() >= 0 ? ExpSG->item(ExpSG->currentRow(), 0) : nullptr;
    if (!AllExpRB->isChecked() && row)
        a.forwarder = row->data(Qt::UserRole).toLongLong();
    return a;
}

std::optional<DeparturesAnswer> TSEWFilterForm::AskDepartures(int mode, const std::vector<ChoiceItem>& forwarders, QDate today)
{
    prepare(mode, forwarders, today);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return answer();
}

void TSEWFilterForm::accept()
{
    // One forwarder needs a current row with an item, so an empty grid cannot be confirmed in that
    // mode.
    if (OneExpRB->isChecked() && (ExpSG->currentRow() < 0 || !ExpSG->item(ExpSG->currentRow(), 0))) {
        QMessageBox::critical(this, M(msg::ErrorCaption), M(msg::ForwarderNotSpecified));
        return;
    }
    if (checkPeriod(this, FromDE, ToDE))
        QDialog::accept();
}

void ReportPreviewViewer::run(TReportPreview& preview)
{
    // The printer is read from the shared choice at each showing, so a change made through
    // 'Printer setting' applies to the next preview.
    preview.setPrinterName(m_printer.printerName);
    AddReportFileExports(preview, m_ui);
    // exec is modal and the preview lives on the caller's stack, so ShowReport and
    // ShowReportLayout return only after the preview closes.
    preview.exec();
}

void ReportPreviewViewer::ShowReport(const RenderedReport& report)
{
    TReportPreview preview(report, m_parent);
    run(preview);
}

void ReportPreviewViewer::ShowReportLayout(std::unique_ptr<ReportLayoutJob> layout)
{
    // The layout job is moved into the preview, which owns it from here on.
    TReportPreview preview(std::move(layout), m_parent);
    run(preview);
}
