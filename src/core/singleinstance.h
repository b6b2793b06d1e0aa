#pragma once
// The station's single-instance lock: a lock on one fixed file of the user's own runtime folder
// (QStandardPaths::RuntimeLocation: $XDG_RUNTIME_DIR, or a private folder that Qt makes for the
// user), else a private folder of the user ("DispatcherStation" below the cache folder, mode
// 0700). Every running copy holds a shared lock on the file; a copy without "-DOUBLE" first asks
// for the exclusive lock, which it gets only when no other copy runs, and then turns it into a
// shared one in one step. A copy with "-DOUBLE" joins the running ones, so a plain copy started
// later is refused as long as any copy runs. The operating system drops the lock when the
// holding process ends, however it ends.
//
// Threading: main thread; one instance per process.

#include <QString>

class SingleInstance {
public:
    // Takes the lock. secondCopyAllowed: the copy runs (and holds the lock) also when another
    // copy holds it.
    explicit SingleInstance(
        const QString& name = QStringLiteral("DispatcherStation"), bool secondCopyAllowed = false);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Another copy held the lock when this one started (or the lock file is not usable).
    bool alreadyRunning() const { return m_alreadyRunning; }
    // This copy holds the lock while it lives.
    bool holdsLock() const { return m_holds; }
    const QString& lockFile() const { return m_path; }

    // The lock file for a name; empty when the user has no private folder for it.
    static QString lockFileFor(const QString& name);

private:
    QString m_path;
    int m_fd = -1;
    bool m_alreadyRunning = false;
    bool m_holds = false;
};

// True when an argument, upper-cased, is "-DOUBLE".
bool AllowsSecondCopy(const QStringList& arguments);
