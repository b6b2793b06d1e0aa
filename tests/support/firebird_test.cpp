/*
 * Finds the Firebird test server and makes databases on it for tests. TestServer probes the server
 * once per process. TemplateDatabase builds one template per kind with dlvdb, and FreshDatabase
 * copies it into a new temporary folder for each test. FromBackup restores a gbak backup instead.
 * database and params turn a TempDatabase into what a connection needs, adding the server password
 * only for the server engine.
 */
#include "firebird_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dsp::test {

const FirebirdServer& TestServer()
{
    // The static lambda runs once, on the first call, and its result, available or with a reason
    // in why, is kept for the process.
    static const FirebirdServer server = [] {
        FirebirdServer s;
        s.host = qEnvironmentVariable("DSP_FB_HOST", QStringLiteral("127.0.0.1"));
        s.port = qEnvironmentVariableIntValue("DSP_FB_PORT");
        if (s.port <= 0)
            s.port = 3050;
        const QString file = qEnvironmentVariable("DSP_FB_PASSWORD_FILE", QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
        s.password = fb::ReadServerPasswordFile(file);
        bool listening = false;
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(s.host.toUtf8().constData(), QByteArray::number(s.port).constData(), &hints, &found) == 0) {
            // Tries each resolved address until one accepts a TCP connection. The socket is closed
            // at once, since only reachability matters.
            for (addrinfo* a = found; a && !listening; a = a->ai_next) {
                const int fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
                if (fd >= 0) {
                    listening = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
                    ::close(fd);
                }
            }
            freeaddrinfo(found);
        }
        // A reachable server still counts as unavailable without a password, since every
        // connection logs in as SYSDBA.
        if (!listening)
            s.why = QStringLiteral("nothing listens on %1:%2").arg(s.host).arg(s.port);
        else if (s.password.isEmpty())
            s.why = QStringLiteral("the SYSDBA password file %1 cannot be read").arg(file);
        else
            s.available = true;
        return s;
    }();
    return server;
}

QString DlvdbProgram()
{
    return QDir(QStringLiteral(DSP_BIN_DIR)).filePath(QStringLiteral("dlvdb"));
}

int RunDlvdb(const QStringList& arguments, QString* output)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    env.insert(QStringLiteral("ISC_PASSWORD"), TestServer().password);
    p.setProcessEnvironment(env);
    // Merged channels put error output and normal output into the one text returned to the caller.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(DlvdbProgram(), arguments);
    // Waits up to 120000 ms (two minutes). A process that runs longer is killed, and the call
    // answers -1 with the error text.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        if (output)
            *output = QStringLiteral("dlvdb did not finish: ") + p.errorString();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    // A crash also answers -1, so only a normal exit passes its own exit code through.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool TempDatabase::makeFolder()
{
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // A server running as its own user must be able to create the file.
    QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                                             QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
    m_file = QDir(m_dir->path()).filePath(QStringLiteral("test.fdb"));
    return true;
}

TempDatabase::TempDatabase(Engine engine, const TempDatabase& source)
    : m_engine(engine), m_charset(source.m_charset), m_dir(std::make_unique<QTemporaryDir>())
{
    if (!makeFolder())
        return;
    // A failed template passes its error on, so every copy of it reports the same cause.
    if (!source.ok()) {
        m_error = source.error();
        return;
    }
    m_ok = QFile::copy(source.filePath(), m_file);
    if (!m_ok) {
        m_error = QStringLiteral("cannot copy %1").arg(source.filePath());
        return;
    }
    // The copy gets read and write for everyone, so a server process running as another user can
    // open it.
    QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
}

const TempDatabase* TemplateDatabase(bool demo)
{
    // Slot 0 holds the plain template and slot 1 the demo one. Each is built on first request and
    // kept until the process ends, even when its build failed.
    static std::unique_ptr<TempDatabase> templates[2];
    if (!TestServer().available)
        return nullptr;
    std::unique_ptr<TempDatabase>& t = templates[demo ? 1 : 0];
    if (!t)
        t = std::make_unique<TempDatabase>(TempDatabase::Engine::Server, demo);
    return t.get();
}

std::unique_ptr<TempDatabase> FreshDatabase(bool demo)
{
    const TempDatabase* source = TemplateDatabase(demo);
    if (!source)
        return nullptr;
    return std::make_unique<TempDatabase>(TempDatabase::Engine::Server, *source);
}

TempDatabase::TempDatabase(Engine engine, bool demo, const QString& charset)
    : m_engine(engine), m_charset(charset), m_dir(std::make_unique<QTemporaryDir>())
{
    if (!makeFolder())
        return;
    QStringList args{QStringLiteral("init"), database(), QStringLiteral("--charset"), charset};
    if (demo)
        args << QStringLiteral("--demo");
    QString out;
    const int rc = RunDlvdb(args, &out);
    // Only exit code 0 counts. A -1 from RunDlvdb (timeout or crash) also fails, with dlvdb's
    // output in the error.
    m_ok = rc == 0;
    if (!m_ok)
        m_error = QStringLiteral("dlvdb failed (%1): %2").arg(rc).arg(out);
}

std::unique_ptr<TempDatabase> TempDatabase::FromBackup(Engine engine, const QString& backupFile, const QString& charset)
{
    // The private constructor stores only the engine and folder, so the charset and the folder are
    // set up here before the restore.
    std::unique_ptr<TempDatabase> db(new TempDatabase(engine, std::make_unique<QTemporaryDir>()));
    db->m_charset = charset;
    if (!db->makeFolder())
        return db;
    QProcess gbak;
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    gbak.start(QStringLiteral("gbak"), {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), backupFile, db->m_file});
    if (!gbak.waitForFinished(120000)) {
        gbak.kill();
        gbak.waitForFinished();
    }
    // A normal exit with code 0 is not enough: the restored file must also exist.
    db->m_ok = gbak.exitStatus() == QProcess::NormalExit && gbak.exitCode() == 0 && QFileInfo::exists(db->m_file);
    if (!db->m_ok) {
        db->m_error = QStringLiteral("gbak could not restore %1: %2").arg(backupFile, QString::fromLocal8Bit(gbak.readAll()));
        return db;
    }
    QFile::setPermissions(db->m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                          QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
    return db;
}

TempDatabase::TempDatabase(Engine engine, std::unique_ptr<QTemporaryDir> dir)
    : m_engine(engine), m_dir(std::move(dir))
{
}

TempDatabase::~TempDatabase() = default;

QString TempDatabase::database() const
{
    if (m_engine == Engine::Embedded)
        return m_file;
    return QStringLiteral("%1/%2:%3").arg(TestServer().host).arg(TestServer().port).arg(m_file);
}

fb::ConnectionParams TempDatabase::params(bool waitOnLocks) const
{
    fb::ConnectionParams p;
    p.database = database();
    p.user = QStringLiteral("SYSDBA");
    // The embedded engine gets an empty password; the server engine gets the one read from the
    // password file.
    p.password = m_engine == Engine::Server ? TestServer().password : QString();
    p.charset = m_charset;
    p.waitOnLocks = waitOnLocks;
    return p;
}

}  // namespace dsp::test
