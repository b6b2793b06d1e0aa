#include "core/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString SingleInstance::lockFileFor(const QString& name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(name + QStringLiteral(".lock"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2.lock").arg(name).arg(::getuid()));
}

SingleInstance::SingleInstance(const QString& name)
    : m_path(lockFileFor(name))
{
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        // Someone else's file in our place: treat as another copy rather than run unguarded.
        m_alreadyRunning = true;
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        m_alreadyRunning = (errno == EWOULDBLOCK);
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
