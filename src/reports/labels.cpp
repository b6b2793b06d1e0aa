/*
 * Prints address labels for delivery orders. LabelStatement builds the query for one order, and
 * ComposeLabel turns the fetched row into the label's name, address, date and time. PaintLabel
 * draws such a label into a rectangle, with its layout taken from the rectangle's height.
 * OrderLabels ties these together: it reads the row over the station's main connection and hands
 * the label, with the label size and printer from the station's shared settings, to an optional
 * viewer.
 */
#include "reports/labels.h"

#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/dataset.h"
#include "db/tdm.h"

#include <QFont>
#include <QPainter>
#include <QRectF>

QString LabelStatement(qint64 orderId)
{
    // The id goes in through QString::number, so only digits reach the SQL. Orders with STATUS 3
    // or above, or marked deleted, return no row.
    return QStringList { QStringLiteral("SELECT O.ORDER_ID, O.APPLY_TIME, O.WAIT_DELIVERY_TIME,"),
        QStringLiteral("       O.STATUS, C.F_NAME, C.L_NAME,"), QStringLiteral("       C.M_NAME, A.HOUSE, A.FLAT, A.BUILDING,"),
        QStringLiteral("       s.street_Name STREET"), QStringLiteral("FROM DLV_ORDERS O"),
        QStringLiteral("LEFT JOIN DLV_CLIENTS C ON C.CLIENT_ID = O.GUEST_ID"),
        QStringLiteral("LEFT JOIN DLV_ADDRESSES A ON A.ADDRESS_ID = O.ADDRESS_ID"),
        QStringLiteral("Left join DLV_Streets s on s.street_id=a.street_id"),
        QStringLiteral("WHERE (O.ORDER_ID = ") + QString::number(orderId) + QStringLiteral(") AND (O.STATUS < 3) AND (O.DELETED = 0)") }
        .join(QStringLiteral("\r\n"));
}

TLabel ComposeLabel(const QVariantMap& row)
{
    // Missing keys give empty strings, so keys must be upper-case as PrintLabelsItemClick stores
    // them. An empty row still gives a label with empty parts.
    auto v = [&row](const char* name) { return row.value(QString::fromLatin1(name)).toString(); };
    TLabel l;
    l.address = v("STREET") + QStringLiteral(", ") + QString::fromUtf8(msg::HouseLetter) + QLatin1Char(' ') + v("HOUSE");
    // The building part is added only when the building is not empty. House and flat are always
    // written.
    if (!v("BUILDING").isEmpty())
        l.address += QStringLiteral(", ") + QString::fromUtf8(msg::BuildLetter) + QLatin1Char(' ') + v("BUILDING");
    l.address += QStringLiteral(", ") + QString::fromUtf8(msg::FlatLetter) + QLatin1Char(' ') + v("FLAT");
    l.name = v("L_NAME") + QLatin1Char(' ') + v("F_NAME") + QLatin1Char(' ') + v("M_NAME");
    l.date = row.value(QStringLiteral("APPLY_TIME")).toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    // Only the day of the apply time and the hour and minute of the delivery time are kept.
    l.time = row.value(QStringLiteral("WAIT_DELIVERY_TIME")).toDateTime().toString(QStringLiteral("HH:mm"));
    return l;
}

void PaintLabel(QPainter& p, const QRectF& rect, const TLabel& label)
{
    p.save();
    const double h = rect.height();
    // A margin of 5% of the height is taken on every side. The boxes then split the inner height
    // 25%, 45% and the rest, so a height of 200 gives name, address and time bands of 45, 81 and
    // 54.
    const QRectF inner = rect.adjusted(h * 0.05, h * 0.05, -h * 0.05, -h * 0.05);
    QFont f(QStringLiteral("DejaVu Sans"));
    // Font sizes follow the height, 8.5% and 11% of it, with floors of 6 and 7 pixels for small
    // labels.
    f.setPixelSize(std::max(6, int(h * 0.085)));
    QFont big = f;
    big.setBold(true);
    big.setPixelSize(std::max(7, int(h * 0.11)));
    p.setPen(Qt::black);
    p.setFont(big);
    const QRectF nameBox(inner.left(), inner.top(), inner.width(), inner.height() * 0.25);
    // Trimming removes the spaces left by an empty name part.
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, label.name.trimmed());
    p.setFont(f);
    const QRectF addrBox(inner.left(), nameBox.bottom(), inner.width(), inner.height() * 0.45);
    p.drawText(addrBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label.address);
    p.setFont(big);
    const QRectF whenBox(inner.left(), addrBox.bottom(), inner.width(), inner.bottom() - addrBox.bottom());
    // Date and time share one box, the date at the left and the time at the right.
    p.drawText(whenBox, Qt::AlignLeft | Qt::AlignVCenter, label.date);
    p.drawText(whenBox, Qt::AlignRight | Qt::AlignVCenter, label.time);
    // Saving and restoring the painter keeps the caller's pen and font.
    p.restore();
}

OrderLabels::OrderLabels(Station& station, LabelViewer* viewer)
    : m_station(station)
    , m_viewer(viewer)
{
}

std::optional<TLabel> OrderLabels::PrintLabelsItemClick(const QVariant& orderId)
{
    RefreshGuard guard(m_station.shared);
    // An empty id or a missing data module gives no label and no viewer call.
    if (orderId.isNull() || !orderId.isValid() || orderId.toString().isEmpty() || !m_station.dm)
        return std::nullopt;
    Dataset q(&m_station.dm->connMain, Dataset::Kind::Client);
    QVariantMap row;
    q.open(LabelStatement(orderId.toLongLong())); // a read of its own, ended with the fetch
    // Only the first row is used. Without rows the map stays empty and an empty label is still
    // shown and returned.
    if (q.rowCount() > 0)
        for (int c = 0; c < q.columnCount(); ++c)
            row.insert(q.column(c).name.toUpper(), q.value(0, c));
    q.close();
    const TLabel label = ComposeLabel(row);
    const Shared& s = m_station.shared;
    // The viewer is optional. Without one the label is only returned.
    if (m_viewer)
        m_viewer->ShowLabel(label, s.inLabelWidth, s.inLabelHeight, s.stLabelPrinter);
    return label;
}
