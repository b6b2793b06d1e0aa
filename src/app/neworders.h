#pragma once
// New orders announce themselves: an order that appears in the list after its first reading
// (the same selection, waiting or under way, not deleted) is marked new until the dispatcher
// focuses it; the status bar counts the marked ones ("3 new", `NewOrdersLabel`) and a click on
// the count focuses the oldest of them.
//
//   NewOrderMarks marks;
//   marks.read(rows, selectionKey);   // after every reading of the list
//   marks.isNew(id); marks.acknowledge(id); marks.count(); marks.oldest();
//
// A changed selection (period, filter) reads as a first reading again: nothing is new then.
//
// Threading: main thread.

#include "app/app.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

class TMainForm;

class NewOrderMarks {
public:
    struct Row {
        qint64 id = 0;
        int status = 0;
        bool deleted = false;
        QDateTime applyTime;
    };

    // The rows of a reading. Returns true when the marks changed.
    bool read(const std::vector<Row>& rows, const QString& selectionKey);
    bool isNew(qint64 id) const { return m_new.contains(id); }
    // The dispatcher saw the order: true when it was marked.
    bool acknowledge(qint64 id);
    int count() const { return int(m_new.size()); }
    // The marked order received first (its APPLY_TIME, then its id).
    std::optional<qint64> oldest() const;

    // Waiting, in production, kitchen ready, sent or delivered.
    static bool isActiveStatus(int status);

private:
    bool m_first = true;
    QString m_selection;
    QSet<qint64> m_known;
    QHash<qint64, QDateTime> m_new; // id -> receiving time
};

// The marks kept for the form's list, the grid's new style and the status bar's count.
void WireNewOrders(TMainForm& form, Station& station, Composition& composition);
