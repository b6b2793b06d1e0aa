#include "workflow/printinvoice.h"

#include "cashserver/vx7client.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/dataset.h"
#include "db/tdm.h"
#include "workflow/cashfeedback.h"

#include <QRegularExpression>

namespace {

// Shows the main window again when the print ends, also by an error.
class HiddenWindow {
public:
    explicit HiddenWindow(MainWindowVisibility& window)
        : m_window(window)
    {
        m_window.hideMainWindow();
    }
    ~HiddenWindow() { m_window.showMainWindow(); }
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

private:
    MainWindowVisibility& m_window;
};

// The lines of a text (CR LF, LF or CR line ends); a last line break adds no empty line.
QStringList splitLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

PrintInvoice::PrintInvoice(Station& station, MainWindowVisibility& mainWindow)
    : m_station(station)
    , m_mainWindow(mainWindow)
{
}

bool PrintInvoice::Run(qint64 orderId)
{
    Shared& shared = m_station.shared;
    RefreshGuard guard(shared);
    if (!m_station.dm || !m_station.cash)
        throw StationError(QString::fromUtf8(!m_station.dm ? msg::DbOpenError : msg::VX7CanNotConnect));
    TDM& dm = *m_station.dm;

    // The order id is a 64-bit integer written in decimal: nothing else reaches the text.
    dm.Query.close();
    dm.Query.open(
        QStringLiteral("Select vx7visit,vx7ident,Wait_Delivery_Time,GUEST_ID from DLV_ORDERS WHERE ORDER_ID=")
        + QString::number(orderId));
    if (dm.Query.isEmpty()) {
        dm.Query.close();
        return false;
    }
    const qint32 visit = dm.Query.value(0, 0).toInt();
    const qint32 ident = dm.Query.value(0, 1).toInt();
    const QDateTime wait = dm.Query.value(0, 2).toDateTime();
    const qint64 guest = dm.Query.value(0, 3).toLongLong();
    dm.Query.close();

    const QString number = dm.SelectValue(
        QStringLiteral("DLV_ORDERS"), QStringLiteral("ORDER_NUM"), QStringLiteral("ORDER_ID=") + QString::number(orderId))
                               .toString();
    HiddenWindow hidden(m_mainWindow);
    QStringList holder = splitLines(dm.ClientFullData(guest));
    return TellCashRequest(m_station, OrderRequestName(msg::InvoiceRequest, number), [&] {
        return m_station.cash->QPrintInvoice(QString(), visit, ident, wait, true, !shared.boReportsToValue, holder);
    });
}
