#pragma once
// The station's single-instance lock: a lock on one fixed file that every copy of the program
// shares (per user: in $XDG_RUNTIME_DIR, else the temporary folder with the user id in the
// name). The operating system drops the lock when the holding process ends, however it ends.
//
// Threading: main thread; one instance per process.

#include <QString>

class SingleInstance {
public:
    // Tries to take the lock. alreadyRunning() tells whether another process holds it.
    explicit SingleInstance(const QString& name = QStringLiteral("DispatcherStation"));
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool alreadyRunning() const { return m_alreadyRunning; }
    const QString& lockFile() const { return m_path; }

    // The lock file for a name.
    static QString lockFileFor(const QString& name);

private:
    QString m_path;
    int m_fd = -1;
    bool m_alreadyRunning = false;
};

// True when an argument, upper-cased, is "-DOUBLE".
bool AllowsSecondCopy(const QStringList& arguments);
