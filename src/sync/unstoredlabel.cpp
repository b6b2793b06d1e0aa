/*
 * A hidden status-bar label polls the shared unstored-orders list on a timer. It shows the count,
 * with up to 20 failure lines in its tooltip.
 */
#include "sync/unstoredlabel.h"

#include "core/messages.h"
#include "sync/unstoredorders.h"

#include <QLabel>
#include <QStatusBar>
#include <QTimer>

QLabel* AddUnstoredOrdersLabel(QStatusBar* bar, std::shared_ptr<UnstoredOrders> unstored, int intervalMs)
{
    auto* label = new QLabel(bar);
    label->setObjectName(QStringLiteral("UnstoredOrdersLabel"));
    label->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
    label->setVisible(false);
    bar->addPermanentWidget(label);
    // The timer is the label's child and the label is the connection's context, so polling ends
    // when the label is destroyed.
    auto* timer = new QTimer(label);
    auto update = [label, unstored] {
        const int n = unstored->count();
        if (n == 0) {
            label->setVisible(false);
            return;
        }
        label->setText(QString::fromUtf8(msg::UnstoredOrdersStatus).arg(n));
        QStringList lines = unstored->failures();
        if (lines.size() > 20)
            lines = lines.mid(0, 20) << QStringLiteral("...");
        label->setToolTip(lines.join(QLatin1Char('\n')));
        label->setVisible(true);
    };
    QObject::connect(timer, &QTimer::timeout, label, update);
    timer->start(intervalMs);
    // Called once at once, so the label is right before the first tick.
    update();
    return label;
}
