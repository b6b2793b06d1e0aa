/*
 * Orders that could not be stored are tracked with their reasons, along with notes on adjusted
 * orders, all under one mutex. m_count mirrors the number of failed orders after each change.
 */
#include "sync/unstoredorders.h"

#include <algorithm>

bool UnstoredOrders::noteFailed(const QString& orderId, const QString& reason)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_failed.find(orderId);
    // The same reason again returns false, so a caller can tell a repeat from a new failure; a new
    // reason replaces the old one and returns true.
    if (it != m_failed.end() && it.value() == reason)
        return false;
    m_failed.insert(orderId, reason);
    m_count = int(m_failed.size());
    return true;
}

void UnstoredOrders::noteStored(const QString& orderId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failed.remove(orderId) > 0)
        m_count = int(m_failed.size());
}

bool UnstoredOrders::noteAdjusted(const QString& orderId, const QString& note)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // operator[] adds an empty set for an order seen for the first time.
    QSet<QString>& notes = m_adjusted[orderId];
    if (notes.contains(note))
        return false;
    notes.insert(note);
    return true;
}

void UnstoredOrders::retainListed(const QSet<QString>& listed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_failed.begin(); it != m_failed.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_failed.erase(it);
    for (auto it = m_adjusted.begin(); it != m_adjusted.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_adjusted.erase(it);
    m_count = int(m_failed.size());
}

QStringList UnstoredOrders::failures() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList out;
    for (auto it = m_failed.begin(); it != m_failed.end(); ++it)
        out << it.key() + QStringLiteral(": ") + it.value();
    // Sorted, so the list comes out in the same order whatever the hash's order.
    std::sort(out.begin(), out.end());
    return out;
}
