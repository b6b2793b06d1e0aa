/*
 * Builds the windows of the output commands. TfrmSendByEmail lists the restaurant entries in an
 * editable combo box. On Send it resolves the text to an address, checks it, and stays open with
 * an error until the check passes; SendByEmailDialogs runs one modally for each choice and returns
 * its address. TLabelPreview draws the label at 4 pixels per millimetre and prints it on a page
 * exactly the label's size. LabelPreviewViewer runs one modally for each label and passes the
 * printer name in.
 */
#include "reports/outputwindows.h"

#include "core/messages.h"
#include "core/printer.h"
#include "core/shared.h"
#include "core/ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString text(const char* s)
{
    return QString::fromUtf8(s);
}
} // namespace

TfrmSendByEmail::TfrmSendByEmail(const QStringList& restaurantEmails, const QString& proposed, Ui& ui, QWidget* parent)
    : QDialog(parent)
    , m_emails(restaurantEmails)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("TfrmSendByEmail"));
    setWindowTitle(text(msg::MailAddresseeCaption));
    auto* label = new QLabel(text(msg::MailAddressLabel), this);
    cbMailAddress = new QComboBox(this);
    cbMailAddress->setObjectName(QStringLiteral("cbMailAddress"));
    cbMailAddress->setEditable(true);
    // NoInsert keeps typed text out of the list, so the list stays the restaurant entries.
    cbMailAddress->setInsertPolicy(QComboBox::NoInsert);
    cbMailAddress->setMinimumWidth(260);
    const QStringList entries = AddresseeEntries(restaurantEmails);
    cbMailAddress->addItems(entries);
    // The first entry is chosen by default, and the proposed entry replaces it only when it is in
    // the list; a proposal not in the list leaves the first entry shown.
    if (!entries.isEmpty())
        cbMailAddress->setCurrentIndex(0);
    if (const int i = entries.indexOf(proposed); !proposed.isEmpty() && i >= 0)
        cbMailAddress->setCurrentIndex(i);
    OkBtn = new QPushButton(text(msg::MailSendButton), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    // Default button, so Enter in the dialog presses Send.
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(text(msg::MailCancelButton), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OkBtn, &QPushButton::clicked, this, &TfrmSendByEmail::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TfrmSendByEmail::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(cbMailAddress, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(row);
    lay->addLayout(buttons);
    // The window is fixed at the size its layout asks for.
    setFixedSize(sizeHint());
}

void TfrmSendByEmail::accept()
{
    // The text becomes an e-mail through the restaurant list, so both an entry name and a typed
    // address work.
    const QString address = ResolveAddressee(m_emails, cbMailAddress->currentText()).trimmed();
    const QString problem = AddresseeProblem(address);
    if (!problem.isEmpty()) {
        m_ui.error(problem);
        return; // the dialog stays open
    }
    // Only a checked address is stored, so address() stays empty unless Send passed the check.
    m_address = address;
    QDialog::accept();
}

std::optional<QString> SendByEmailDialogs::ChooseAddressee(const QStringList& restaurantEmails, const QString& proposed)
{
    TfrmSendByEmail dlg(restaurantEmails, proposed, m_ui, m_parent);
    // Cancel, or an accepted dialog without an address, gives nothing.
    if (dlg.exec() != QDialog::Accepted || dlg.address().isEmpty())
        return std::nullopt;
    return dlg.address();
}

// ---- label preview ------------------------------------------------------------------------------

TLabelPreview::TLabelPreview(const TLabel& label, double widthMm, double heightMm, const Shared& shared, QWidget* parent)
    : QDialog(parent)
    , m_label(label)
    , m_width(widthMm > 0 ? widthMm : 58)
    , m_height(heightMm > 0 ? heightMm : 40)
    , m_shared(shared)
{
    // Sizes of zero or less have already fallen back to 58 × 40 mm in the initialisers.
    setObjectName(QStringLiteral("TLabelPreview"));
    setWindowTitle(text(msg::LabelPreviewCaption));
    auto* print = new QPushButton(text(msg::LabelPrintButton), this);
    print->setObjectName(QStringLiteral("PrintBtn"));
    auto* close = new QPushButton(text(msg::LabelCloseButton), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    // Print closes the preview only when printing started; otherwise the preview stays open.
    connect(print, &QPushButton::clicked, this, [this] {
        if (printLabel())
            accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(print);
    buttons->addWidget(close);
    auto* lay = new QVBoxLayout(this);
    lay->addStretch(1);
    lay->addLayout(buttons);
    // the label at 4 pixels per millimetre, with a margin around it
    resize(int(m_width * 4) + 40, int(m_height * 4) + 90);
}

QRectF TLabelPreview::labelRect() const
{
    // Same scale as the window size: the label is centred horizontally, 16 pixels from the top.
    // Example: 58 × 40 mm gives a 232 × 160 rectangle in a window 272 pixels wide, so it starts at
    // x = 20.
    const double w = m_width * 4, h = m_height * 4;
    return QRectF((width() - w) / 2, 16, w, h);
}

void TLabelPreview::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = labelRect();
    // A translucent shadow 3 pixels down and to the right, then the white label with a grey
    // border, then its text.
    p.fillRect(r.translated(3, 3), QColor(0, 0, 0, 60));
    p.fillRect(r, Qt::white);
    p.setPen(QColor(0x88, 0x88, 0x88));
    p.drawRect(r);
    PaintLabel(p, r, m_label);
}

bool TLabelPreview::printLabel()
{
    QPrinter printer(QPrinter::HighResolution);
    UseStationPrinter(printer, m_shared);
    // A non-empty printerName overrides the printer chosen by UseStationPrinter.
    if (!printerName.isEmpty())
        printer.setPrinterName(printerName);
    // A custom page the label's size, with no margins and in full-page mode, puts the painter's
    // origin at the label's corner; printer.width() and height() then cover the whole label in
    // device pixels.
    printer.setPageSize(QPageSize(QSizeF(m_width, m_height), QPageSize::Millimeter, QStringLiteral("Label")));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setFullPage(true);
    QPainter p;
    // When the printer cannot be started nothing is painted and false comes back.
    if (!p.begin(&printer))
        return false;
    PaintLabel(p, QRectF(QPointF(0, 0), QSizeF(printer.width(), printer.height())), m_label);
    p.end();
    return true;
}

void LabelPreviewViewer::ShowLabel(const TLabel& label, double widthMm, double heightMm, const QString& printer)
{
    TLabelPreview preview(label, widthMm, heightMm, m_shared, m_parent);
    preview.printerName = printer;
    // Modal: ShowLabel returns only when the preview is closed.
    preview.exec();
}
