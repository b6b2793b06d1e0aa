#include "core/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of the user's own that nobody else can write to (made 0700 when missing).
bool isPrivateFolder(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st { };
    return ::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// One lock of the whole file on the open file description (not the process), so that the
// exclusive lock turns into a shared one atomically.
bool setLock(int fd, short type, bool wait)
{
    struct flock fl { };
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

QString SingleInstance::lockFileFor(const QString& name)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QDir(runtime).filePath(name + QStringLiteral(".lock"));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    const QString own = QDir(cache).filePath(QStringLiteral("DispatcherStation"));
    if (!isPrivateFolder(own))
        return {};
    return QDir(own).filePath(name + QStringLiteral(".lock"));
}

SingleInstance::SingleInstance(const QString& name, bool secondCopyAllowed)
    : m_path(lockFileFor(name))
{
    if (!m_path.isEmpty())
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st { };
    if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_fd < 0) {
        // No usable lock file: treat as another copy rather than run unguarded.
        m_alreadyRunning = true;
        return;
    }
    if (setLock(m_fd, F_WRLCK, false)) {
        m_holds = setLock(m_fd, F_RDLCK, false); // the same description: an atomic downgrade
        return;
    }
    m_alreadyRunning = true;
    // A plain copy keeps the exclusive lock only for the moment of its check.
    if (secondCopyAllowed)
        m_holds = setLock(m_fd, F_RDLCK, true);
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool AllowsSecondCopy(const QStringList& arguments)
{
    for (const QString& a : arguments)
        if (a.toUpper() == QLatin1String("-DOUBLE"))
            return true;
    return false;
}
