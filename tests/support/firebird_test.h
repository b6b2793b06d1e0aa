#pragma once
// Test helpers for the delivery database: the test server that scripts/test.sh starts (see
// scripts/services/firebird.sh), and databases made with the dlvdb program in temporary folders,
// on that server or with the embedded engine.
//
//   TEST(MyTest, Something) {
//       DSP_REQUIRE_FIREBIRD_SERVER();                 // skips when no server is reachable
//       dsp::test::TempDatabase db(dsp::test::TempDatabase::Engine::Server, /*demo*/ true);
//       ASSERT_TRUE(db.ok()) << db.error().toStdString();
//       fb::Connection c; c.open(db.params());
//   }
//
// The server's SYSDBA password is read from the file the installed server keeps it in
// (DSP_FB_PASSWORD_FILE, default /etc/firebird/3.0/SYSDBA.password); it is never in the code.
//
// Threading: test thread.

#include "db/firebird.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#define DSP_REQUIRE_FIREBIRD_SERVER()                                                              \
    do {                                                                                           \
        if (!::dsp::test::TestServer().available)                                                  \
            GTEST_SKIP() << "No Firebird test server: " << ::dsp::test::TestServer().why.toStdString() \
                         << " (scripts/test.sh starts one)";                                        \
    } while (0)

namespace dsp::test {

struct FirebirdServer {
    QString host;
    int port = 3050;
    QString password;
    bool available = false;
    QString why;   // why it is not available
};

// The test server (looked up once).
const FirebirdServer& TestServer();

// Where the dlvdb program is (the program directory of the build).
QString DlvdbProgram();

class TempDatabase {
public:
    enum class Engine { Server, Embedded };
    explicit TempDatabase(Engine engine, bool demo = false, const QString& charset = QStringLiteral("WIN1251"));
    // A copy of another database's file (nobody may be attached to it), in a folder of its own.
    TempDatabase(Engine engine, const TempDatabase& source);
    ~TempDatabase();
    // A database restored with gbak from a backup file (e.g. a fixture of an older schema), in
    // a folder of its own; restored with the embedded engine, then opened either way.
    static std::unique_ptr<TempDatabase> FromBackup(Engine engine, const QString& backupFile,
                                                    const QString& charset = QStringLiteral("WIN1251"));

    bool ok() const { return m_ok; }
    const QString& error() const { return m_error; }
    const QString& filePath() const { return m_file; }
    // The database string: the file path (embedded) or host/port:path (server).
    QString database() const;
    // Parameters for a connection as SYSDBA with the database's character set.
    fb::ConnectionParams params(bool waitOnLocks = true) const;

private:
    TempDatabase(Engine engine, std::unique_ptr<QTemporaryDir> dir);
    bool makeFolder();

    Engine m_engine;
    QString m_charset;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    bool m_ok = false;
    QString m_error;
};

// The template database of this process (with or without the demo data), made with dlvdb on
// the test server the first time it is asked for and kept until the process ends; nobody
// attaches to it: tests work on copies. Null without a server.
const TempDatabase* TemplateDatabase(bool demo);

// A fresh copy of the template database for one test: tests never see each other's rows, in
// any order, however often the executable runs. Fails the test when the copy cannot be made.
std::unique_ptr<TempDatabase> FreshDatabase(bool demo);

// A test with a database of its own on the test server (a copy of the process's template); a
// test is skipped when there is no server. A fixture deriving from it calls
// ServerDatabaseSuite::SetUp() first and returns when IsSkipped() or HasFatalFailure().
template <bool Demo>
class ServerDatabaseSuite : public ::testing::Test {
protected:
    void SetUp() override
    {
        DSP_REQUIRE_FIREBIRD_SERVER();
        m_database = FreshDatabase(Demo);
        ASSERT_TRUE(m_database && m_database->ok()) << (m_database ? m_database->error().toStdString() : std::string());
        db = m_database.get();
    }
    std::unique_ptr<TempDatabase> m_database;
    TempDatabase* db = nullptr;   // the test's database, set by SetUp
};

// Runs dlvdb with the arguments (ISC_PASSWORD set to the server's password); returns its exit
// code and fills the output.
int RunDlvdb(const QStringList& arguments, QString* output = nullptr);

}  // namespace dsp::test

