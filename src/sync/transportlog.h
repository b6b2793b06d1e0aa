#pragma once
// The transport's log as the dispatcher reads it: the rows of DLV_CCLOG written in a period of
// whole days, each with its date, its time and the name of its restaurant (RID looked up in
// DLV_RESTAURANTS, read again at every refresh).
//
//     TransportLog log(dm);
//     log.Show(QDate::currentDate(), QDate::currentDate()); // today's rows
//     log.rows();                                          // DT_DATE, DT_TIME, RESTAURANT_NAME, ...
//
// Threading: main thread (the main connection of the data module).

#include "db/dataset.h"

#include <QDate>
#include <QHash>
#include <QString>

class TDM;

// "Select * From DLV_CCLOG where DT>'" from "' and DT<'" (till + 1 day) "'": the rows after the
// midnight that starts `from` up to the midnight that ends `till`.
QString TransportLogQuery(const QDate& from, const QDate& till);

class TransportLog {
public:
    explicit TransportLog(TDM& dm);

    // Re-reads the restaurants and shows the period: the log is reopened when its statement
    // changed, refreshed (the current row kept) when not. True when it was reopened.
    bool Show(const QDate& from, const QDate& till);

    // The log rows: the columns of DLV_CCLOG and the calculated DT_DATE, DT_TIME and
    // RESTAURANT_NAME.
    Dataset& rows() { return m_log; }

private:
    void readRestaurants();

    TDM& m_dm;
    Dataset m_log;
    QHash<qint32, QString> m_restaurants;
};
