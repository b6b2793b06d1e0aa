#include "app/wire_dbconnection.h"

#include "app/mainform.h"
#include "app/stationapplication.h"
#include "app/wire_orderlist.h"
#include "core/messages.h"
#include "core/station.h"
#include "db/orderlist.h"
#include "db/tdm.h"

#include <QLabel>
#include <QStatusBar>

void WireDBConnection(TMainForm& form, Station& station, Composition&)
{
    if (!station.dm)
        return;
    auto* warning = new QLabel(form.statusBar());
    warning->setObjectName(QStringLiteral("DBConnectionLabel"));
    warning->setStyleSheet(QStringLiteral("QLabel { color: white; background: #b00020; padding: 0 6px; }"));
    warning->setText(QString::fromUtf8(msg::DbConnectionLostWarning));
    // On a narrow window it is the warning that gives way (after the feedback line), never the
    // list's selection, totals or manager; the window is not made wider for it.
    warning->setMinimumWidth(80);
    warning->hide();
    form.statusBar()->addPermanentWidget(warning);
    TDBConnectionState& link = station.dm->link;
    QObject::connect(&link, &TDBConnectionState::lost, warning, [warning](const QString& reason) {
        warning->setToolTip(warning->text() + QLatin1Char('\n') + reason);
        warning->show();
    });
    QObject::connect(&link, &TDBConnectionState::restored, &form, [&form, &station, warning] {
        warning->hide();
        TOrderList* list = FindOrderList(form);
        if (!list || !station.shared.RefreshAllowed)
            return;
        // The list's query is built again on the new connection.
        list->RebuildOrderQuery = true;
        DeliverGuarded(
            [list] {
                list->RefreshOrderList();
                return true;
            },
            &station.ui);
    });
}
