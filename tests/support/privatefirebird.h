#pragma once
// A Firebird server process of the test's own, on a free loopback port, that the test may stop
// and start again (a database server restarting under a running station). It is the installed
// server program (/usr/sbin/firebird, or DSP_FB_SERVER_PROGRAM) with a lock folder of its own,
// as scripts/services/firebird.sh starts the project's test server, and a root folder of its own
// (the installed files linked, a copy of the security database) so that it never shares files
// with another server. The process dies with the
// test process (parent-death signal) and is stopped by the destructor, also when a test fails.
//
//   PrivateFirebirdServer server;
//   if (!server.start()) GTEST_SKIP() << server.why().toStdString();
//   (or DSP_START_PRIVATE_FIREBIRD(server); in a test body: skipped without the test server too)
//   params.database = server.database(file);
//   server.stop(); ... server.start();
//
// Threading: test thread.

#include "support/firebird_test.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class Shared;

// In a test body: skips the test without the project's test server (whose SYSDBA password the
// private one shares) or when `server` does not start.
#define DSP_START_PRIVATE_FIREBIRD(server)                                                         \
    DSP_REQUIRE_FIREBIRD_SERVER();                                                             \
    ::dsp::test::PrivateFirebirdServer server;                                                 \
    if (!server.start())                                                                       \
    GTEST_SKIP() << "No private Firebird server: " << server.why().toStdString()

namespace dsp::test {

class PrivateFirebirdServer {
public:
    PrivateFirebirdServer();
    ~PrivateFirebirdServer();
    PrivateFirebirdServer(const PrivateFirebirdServer&) = delete;
    PrivateFirebirdServer& operator=(const PrivateFirebirdServer&) = delete;

    // Starts the server (on the same port after a stop) and waits until it listens; false with
    // why() when it cannot.
    bool start();
    // Stops it (SIGTERM, then SIGKILL after 5 s) and waits until it is gone.
    void stop();
    bool running() const;
    int port() const { return m_port; }
    const QString& why() const { return m_why; }
    // The database string of a file on this server.
    QString database(const QString& file) const;
    // Points a station at `file` on this server (SYSDBA with the test server's password, WIN1251);
    // its program file (and so its log) is in `programDir`.
    void pointStation(Shared& shared, const QString& file, const QString& programDir) const;

private:
    bool listening() const;
    bool layRoot(const QString& root);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_why;
};

} // namespace dsp::test
