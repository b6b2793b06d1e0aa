#pragma once
// "Print of labels": the label of the current order (address, name, date and time of delivery)
// composed from the order, its client and address, shown in a small preview that prints it on
// the label printer's page size.
//
//     OrderLabels labels(station, &preview);
//     labels.PrintLabelsItemClick(list.CurrentValue("ORDER_ID"));
//
// Threading: main thread.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

struct Station;
class QPainter;
class QRectF;

struct TLabel {
    QString address;
    QString name;
    QString date; // "dd.mm.yyyy"
    QString time; // "HH:NN"
};

// The statement of the label (lines joined by CR LF); the id in decimal.
QString LabelStatement(qint64 orderId);
// The label from a row of the statement (an empty row gives the lines of empty values).
TLabel ComposeLabel(const QVariantMap& row);
// Paints the label into the rectangle (device pixels).
void PaintLabel(QPainter& painter, const QRectF& rect, const TLabel& label);

// Where the composed label goes (the label preview).
class LabelViewer {
public:
    virtual ~LabelViewer() = default;
    virtual void ShowLabel(const TLabel& label, double widthMm, double heightMm, const QString& printer) = 0;
};

class OrderLabels {
public:
    OrderLabels(Station& station, LabelViewer* viewer);
    // Nothing for an empty id; else the label (shown through the viewer).
    std::optional<TLabel> PrintLabelsItemClick(const QVariant& orderId);

private:
    Station& m_station;
    LabelViewer* m_viewer;
};
