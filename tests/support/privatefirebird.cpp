/*
 * Runs a Firebird server process for one test. The constructor picks a free loopback port once.
 * start() lays a root folder inside the temporary folder, launches the server program on that port
 * with its own lock and root folders, and polls a loopback connect until the port accepts. stop()
 * terminates or kills the process, then polls until the port refuses again. Because the port is
 * kept, a start after a stop listens where it did before, so strings from database() stay valid
 * across restarts. m_why holds the reason for the last failure of start() or layRoot().
 */
#include "support/privatefirebird.h"

#include "core/shared.h"
#include "support/firebird_test.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dsp::test {

namespace {

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int port = 0;
    socklen_t len = sizeof a;
    // getsockname writes the bound address back into `a`; `len` must hold its size on entry.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// The installed server program, unless DSP_FB_SERVER_PROGRAM names another.
QString serverProgram()
{
    return qEnvironmentVariable("DSP_FB_SERVER_PROGRAM", QStringLiteral("/usr/sbin/firebird"));
}

} // namespace

PrivateFirebirdServer::PrivateFirebirdServer()
    : m_port(freeLoopbackPort())
{
}

PrivateFirebirdServer::~PrivateFirebirdServer()
{
    stop();
}

// A plain TCP connect to the port. It is used both to wait for the server to come up and to wait
// for the port to close after a stop.
bool PrivateFirebirdServer::listening() const
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(m_port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Returns true at once when `root` exists, so a restart reuses the folder and security copy laid
// at the first start. All other entries are symlinked, except the two settings files, which are
// written fresh below, and intl, which is copied.
bool PrivateFirebirdServer::layRoot(const QString& root)
{
    // The installed server's folder, with a security database of its own: two servers must not
    // share one (each would take it for its own).
    if (QFileInfo::exists(root))
        return true;
    // Both defaults can be overridden through the environment, for a server installed elsewhere.
    const QString installed = qEnvironmentVariable("DSP_FB_ROOT", QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0"));
    const QString security = qEnvironmentVariable(
        "DSP_FB_SECURITY_DB", QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb"));
    QDir().mkpath(root);
    const QDir from(installed);
    for (const QFileInfo& entry : from.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // Skipped here and written below: firebird.conf gets an extra line, databases.conf only
        // the security alias.
        if (entry.fileName() == QLatin1String("firebird.conf") || entry.fileName() == QLatin1String("databases.conf"))
            continue;
        if (entry.fileName() == QLatin1String("intl")) {
            // The character-set module is found only as a file of the folder itself, named with
            // its absolute path in its settings file.
            const QString intl = QDir(root).filePath(QStringLiteral("intl"));
            QDir().mkpath(intl);
            for (const QFileInfo& f : QDir(entry.absoluteFilePath()).entryInfoList(QDir::Files)) {
                if (f.fileName() != QLatin1String("fbintl.conf")) {
                    QFile::copy(f.absoluteFilePath(), QDir(intl).filePath(f.fileName()));
                    continue;
                }
                QFile in(f.absoluteFilePath());
                QFile out(QDir(intl).filePath(f.fileName()));
                // Only fbintl.conf is rewritten: every "$(root)" becomes this root's path as UTF-8
                // bytes. If either file does not open, nothing is written and no error is
                // reported.
                if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
                    out.write(in.readAll().replace("$(root)", root.toUtf8()));
            }
            continue;
        }
        // A symlink to the installed entry; a failed link is not checked.
        QFile::link(entry.absoluteFilePath(), QDir(root).filePath(entry.fileName()));
    }
    const QString ownSecurity = QDir(root).filePath(QStringLiteral("security3.fdb"));
    // The copy is what keeps this server's users apart from the installed server's.
    if (!QFile::copy(security, ownSecurity)) {
        m_why = QStringLiteral("cannot copy the security database %1").arg(security);
        return false;
    }
    // Owner read and write only.
    QFile::setPermissions(ownSecurity, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile conf(QDir(root).filePath(QStringLiteral("firebird.conf")));
    QFile installedConf(from.filePath(QStringLiteral("firebird.conf")));
    if (!installedConf.open(QIODevice::ReadOnly) || !conf.open(QIODevice::WriteOnly)) {
        m_why = QStringLiteral("cannot write the server's settings");
        return false;
    }
    conf.write(installedConf.readAll());
    // Appended after the installed settings, so this SecurityDatabase line comes last and points
    // at the private copy.
    conf.write(QByteArray("\nSecurityDatabase = ") + ownSecurity.toUtf8() + "\n");
    QFile aliases(QDir(root).filePath(QStringLiteral("databases.conf")));
    if (!aliases.open(QIODevice::WriteOnly)) {
        m_why = QStringLiteral("cannot write the server's settings");
        return false;
    }
    // The alias file holds only security.db, mapped to the copy, with remote access off.
    aliases.write(QByteArray("security.db = ") + ownSecurity.toUtf8() + "\n{\n\tRemoteAccess = false\n}\n");
    return true;
}

bool PrivateFirebirdServer::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

// Returns true without doing anything while the process still runs. Otherwise it checks its
// preconditions, lays the root, starts the process and waits for the port.
bool PrivateFirebirdServer::start()
{
    if (running())
        return true;
    // The temporary folder is invalid when it could not be created. A port of 0 comes from a
    // failed freeLoopbackPort().
    if (!m_dir.isValid() || m_port <= 0) {
        m_why = QStringLiteral("no temporary folder or free port");
        return false;
    }
    if (!QFileInfo(serverProgram()).isExecutable()) {
        m_why = QStringLiteral("no server program %1").arg(serverProgram());
        return false;
    }
    const QString root = QDir(m_dir.path()).filePath(QStringLiteral("root"));
    if (!layRoot(root))
        return false;
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // FIREBIRD_LOCK in the temporary folder keeps the lock files apart from any other server.
    // FIREBIRD points the server at the laid root.
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_dir.path());
    env.insert(QStringLiteral("FIREBIRD"), root);
    m_process->setProcessEnvironment(env);
    // Its output goes to a file: nothing it holds keeps the test's own output open.
    m_process->setStandardInputFile(QProcess::nullDevice());
    // Both streams append to the same server.log, which is read back below when the server does
    // not come up.
    m_process->setStandardOutputFile(QDir(m_dir.path()).filePath(QStringLiteral("server.log")), QIODevice::Append);
    m_process->setStandardErrorFile(QDir(m_dir.path()).filePath(QStringLiteral("server.log")), QIODevice::Append);
    // The server dies with the test process, however that ends.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // "-p" carries the port chosen in the constructor.
    m_process->start(serverProgram(), { QStringLiteral("-p"), QString::number(m_port) });
    if (!m_process->waitForStarted(5000)) {
        m_why = QStringLiteral("the server program did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    // Polls every 100 ms for up to 15 s. The loop also ends when the process exits, so a server
    // that dies early is reported with the last 500 characters of its log instead of waiting out
    // the deadline.
    const QDeadlineTimer deadline(15000);
    while (!listening()) {
        if (!running() || deadline.hasExpired()) {
            QFile log(QDir(m_dir.path()).filePath(QStringLiteral("server.log")));
            log.open(QIODevice::ReadOnly);
            m_why = QStringLiteral("the server does not listen on port %1: %2")
                        .arg(m_port)
                        .arg(QString::fromLocal8Bit(log.readAll()).right(500));
            // stop() also drops m_process, so running() is false after a failed start.
            stop();
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

// Does nothing when no process was started or it was already reset.
void PrivateFirebirdServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // SIGTERM first, SIGKILL only if the process has not finished within 5 s.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // After the reset, running() is false and the next start() creates a new QProcess.
    m_process.reset();
    // The port is free again before a restart.
    const QDeadlineTimer deadline(5000);
    // Waits at most 5 s in 50 ms steps, and returns even if something still listens.
    while (listening() && !deadline.hasExpired())
        QThread::msleep(50);
}

QString PrivateFirebirdServer::database(const QString& file) const
{
    return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(file);
}

void PrivateFirebirdServer::pointStation(Shared& shared, const QString& file, const QString& programDir) const
{
    shared.ProgramFile = QDir(programDir).filePath(QStringLiteral("Qorvel"));
    shared.stDBServer = database(file);
    shared.DBUserName = QStringLiteral("SYSDBA");
    // The security database is a copy of the installed one, so SYSDBA has the test server's
    // password here too.
    shared.DBPassword = TestServer().password;
    shared.stDefCharSet = QStringLiteral("WIN1251");
}

} // namespace dsp::test
