/*
 * Derives the log file name from the program path and appends lines to that file. Each write takes
 * the caller's lock, opens the file to append, writes one line and closes it when the QFile leaves
 * scope.
 */
#include "core/log.h"

#include "core/clock.h"

#include <QFile>
#include <QFileInfo>

QString LogTimestamp(const QDateTime& when)
{
    return when.toString(QStringLiteral("dd:MM:yyyy hh:mm:ss"));
}

QString LogFileNameFor(const QString& programFile)
{
    const QFileInfo fi(programFile);
    const QString dir = fi.path();
    return dir + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".LOG");
}

void WriteLog(std::recursive_mutex& lock, const Clock& clock, const QString& fileName, const QString& message,
    bool timestamp)
{
    std::lock_guard guard(lock);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // The 255-character cut is made before the timestamp is added, so a timestamped line can be
    // longer.
    QString line = message.left(255);
    if (timestamp)
        line = LogTimestamp(clock.now()) + QStringLiteral(": >> ") + line;
    file.write(line.toUtf8());
    file.write("\r\n");
}
