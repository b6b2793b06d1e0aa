#pragma once
// The station's log: one file beside the executable, named like it with ".LOG".
// A line is the message alone, or with a timestamp "dd:mm:yyyy hh:nn:ss: >> message".
//
// Threading: any thread. Every write holds the given lock (the shared state's LogLock).

#include <QString>
#include <mutex>

class Clock;

// Appends one line (message cut to 255 characters) and CR LF to `fileName` under `lock`.
// A file that cannot be opened or created is skipped without any report.
void WriteLog(std::recursive_mutex& lock, const Clock& clock, const QString& fileName, const QString& message,
    bool timestamp);

// "dd:mm:yyyy hh:nn:ss" of a local time.
QString LogTimestamp(const class QDateTime& when);

// The program file's path with its extension replaced by ".LOG".
QString LogFileNameFor(const QString& programFile);
