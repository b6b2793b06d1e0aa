#pragma once
// UnstoredOrders: the cash server's orders the comparison thread could not store, each with its
// reason, and the changes made to their text, so that each is logged once (not every cycle) and
// the station can say how many remain. One instance outlives the comparison threads that use it
// (a thread replaced by the watchdog hands its memory to the next).
//
//   if (unstored.noteFailed(id, reason)) log(...);   // true when new or its reason changed
//   unstored.noteStored(id);                          // stored or unchanged: no longer counted
//   unstored.retainListed(ids);                       // orders no longer listed are forgotten
//   label->setText(... unstored.count() ...);         // any thread
//
// Threading: every method may be called from any thread (one mutex; count() reads an atomic).

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

class UnstoredOrders {
public:
    // The entry failed with this reason; true when it was not failing before or failed otherwise.
    bool noteFailed(const QString& orderId, const QString& reason);
    void noteStored(const QString& orderId);
    // A change made to an order's data (a text cut or replaced); true the first time for this
    // order and note.
    bool noteAdjusted(const QString& orderId, const QString& note);
    // Forgets the orders that are not in the list any more.
    void retainListed(const QSet<QString>& listed);

    int count() const { return m_count.load(); }
    // "order id: reason", sorted by order id.
    QStringList failures() const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_failed;          // order id -> reason
    QHash<QString, QSet<QString>> m_adjusted;  // order id -> notes logged
    std::atomic<int> m_count { 0 };
};
