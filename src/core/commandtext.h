#pragma once
// Small helpers for the texts the commands and their windows build: a text of the message table
// as a QString, an id written into a statement, a column of an order row by name, and the line
// break the system's statements use.
//
//     using cmdtext::text;
//     ui.error(text(msg::CommitFailed));
//     sql = QStringLiteral("UPDATE DLV_ORDERS SET DELETED = 1") + cmdtext::kCrLf + ...;
//
// Threading: any.

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace cmdtext {

inline const QString kCrLf = QStringLiteral("\r\n");

// A text of the message table (UTF-8).
inline QString text(const char* m)
{
    return QString::fromUtf8(m);
}

// An id as it stands in a statement.
inline QString idText(qint64 id)
{
    return QString::number(id);
}

// The value of a column of a row (a missing column gives an invalid value).
inline QVariant col(const QVariantMap& row, const char* column)
{
    return row.value(QString::fromLatin1(column));
}

} // namespace cmdtext
