/*
 * Implements Shared's constructor and its lookups over the reference lists, plus stateless helpers
 * for order IDs, SQL date literals, text replacement, list splitting, employee filtering and
 * server addresses. Each lookup scans its list in order and returns the first match, so duplicate
 * idents resolve to the earliest entry. Logging passes LogLock and the station's clock to the free
 * WriteLog.
 */
#include "core/shared.h"

#include "core/log.h"

#include <QFileInfo>

Shared::Shared()
{
    // All ten entries get their index as code and the system window colours; entry 0 is filled
    // too, although only 1..9 are used.
    for (int i = 0; i < 10; ++i) {
        StatusTable[i].code = qint16(i);
        StatusTable[i].fontColor = clWindowText;
        StatusTable[i].bgColor = clWindow;
    }
}

namespace {
bool containsRight(const QStringList& rights, const QString& code)
{
    return rights.contains(code, Qt::CaseInsensitive);
}
} // namespace

bool Shared::HasStatusRight() const
{
    return containsRight(Rights, QStringLiteral("920"));
}

bool Shared::HasPaymentRight() const
{
    return containsRight(Rights, QStringLiteral("480"));
}

QString Shared::EmployeeName(qint64 id) const
{
    // Entries without a record are skipped; an unknown id gives an empty string.
    for (const auto& e : Employees)
        if (e.item && e.item->ident == id)
            return e.text;
    return {};
}

TPersonalItem* Shared::FindEmployee(qint64 id) const
{
    for (const auto& e : Employees)
        if (e.item && e.item->ident == id)
            return e.item.get();
    return nullptr;
}

TReasonItem* Shared::FindVoid(qint32 id) const
{
    for (const auto& e : Voids)
        if (e.item && e.item->ident == id)
            return e.item.get();
    return nullptr;
}

bool Shared::IsOwnRestaurant(qint32 restId) const
{
    for (const auto& r : RestForUse)
        if (r.restId == restId)
            return true;
    return false;
}

bool Shared::IsTakeOutType(qint32 orderTypeIdent) const
{
    return orderTypeIdent == in21;
}

QString Shared::LogFileName() const
{
    return LogFileNameFor(ProgramFile);
}

void Shared::WriteLog(const QString& message, bool timestamp) const
{
    ::WriteLog(LogLock, clock(), LogFileName(), message, timestamp);
}

qint64 ComposeOrderID(qint32 visit, qint32 ident)
{
    // Visit 12 and ident 345 give "12000345", so 12000345. When the joined digits exceed the
    // qint64 range, toLongLong fails and the result is 0.
    const QString text = QString::number(visit) + QStringLiteral("%1").arg(ident, 6, 10, QLatin1Char('0'));
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok ? id : 0;
}

OrderIdParts SplitOrderID(qint64 orderId)
{
    const QString text = QString::number(orderId);
    OrderIdParts parts;
    bool ok = false;
    // Up to six digits the whole number is the ident and visit stays 0. For example, 12000345
    // splits into visit 12 and ident 345.
    if (text.size() <= 6) {
        parts.ident = text.toInt(&ok);
        if (!ok)
            parts.ident = 0;
        return parts;
    }
    parts.ident = text.right(6).toInt(&ok);
    if (!ok)
        parts.ident = 0;
    // A visit part outside the qint32 range fails to parse and becomes 0.
    parts.visit = text.left(text.size() - 6).toInt(&ok);
    if (!ok)
        parts.visit = 0;
    return parts;
}

QString SQLDateTime(const QDateTime& value)
{
    return QLatin1Char('\'') + value.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz")) + QLatin1Char('\'');
}

bool ReplaceText(QString& text, const QString& pattern, const QString& replacement, bool all)
{
    if (pattern.isEmpty())
        return false;
    qsizetype pos = text.indexOf(pattern, 0, Qt::CaseSensitive);
    if (pos < 0)
        return false;
    do {
        text.replace(pos, pattern.size(), replacement);
        if (!all)
            break;
        // Searching resumes after the inserted text, so a replacement that contains the pattern is
        // not replaced again and the loop ends.
        pos = text.indexOf(pattern, pos + replacement.size(), Qt::CaseSensitive);
    } while (pos >= 0);
    return true;
}

QStringList SplitToList(const QString& text, QChar separator)
{
    QString t = text;
    // Existing newlines also split. With ';', "a;b;" gives ["a","b"], but "a;;" keeps one empty
    // entry: ["a",""].
    t.replace(separator, QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

EmployeeView FilterEmployeesByRole(const OwnedList<TPersonalItem>& employees, qint64 role)
{
    EmployeeView out;
    for (const auto& e : employees)
        if (role <= 0 || (e.item && e.item->role == role))
            out.push_back({ e.text, e.item.get() });
    return out;
}

EmployeeView FilterEmployeesByRole(const EmployeeView& employees, qint64 role)
{
    EmployeeView out;
    for (const auto& e : employees)
        if (role <= 0 || (e.item && e.item->role == role))
            out.push_back(e);
    return out;
}

QString ServerAddress(const QString& host, qint32 port)
{
    if (port > 65534)
        port = 0;
    return port > 0 ? host + QLatin1Char(':') + QString::number(port) : host;
}
