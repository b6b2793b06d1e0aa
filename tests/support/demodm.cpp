/*
 * Sets up each DemoDmTest with a fresh copy of the demo template, connection settings in shared, a
 * TDM whose pauses are recorded, and a second connection, other, to the same database. TearDown
 * and otherValue keep both connections free of leftover transactions.
 */
#include "support/demodm.h"

#include <QDir>

namespace dsp::test {

void DemoDmTest::SetUp()
{
    DSP_REQUIRE_FIREBIRD_SERVER();
    m_database = FreshDatabase(true);
    db = m_database.get();
    ASSERT_TRUE(db && db->ok()) << (db ? db->error().toStdString() : std::string());
    ASSERT_TRUE(logDir.isValid());
    shared.ProgramFile = QDir(logDir.path()).filePath(QStringLiteral("Qorvel"));
    shared.stDBServer = db->database();
    shared.DBUserName = QStringLiteral("SYSDBA");
    shared.DBPassword = TestServer().password;
    shared.stDefCharSet = QStringLiteral("WIN1251");
    shared.setClock(&clock);
    dm = std::make_unique<TDM>(shared, ui);
    // Pauses are recorded instead of slept, so retry paths run at once and tests can check the
    // waits.
    dm->setPause([this](int ms) { pauses.push_back(ms); });
    dm->Create();
    other.open(db->params());
}

void DemoDmTest::TearDown()
{
    if (dm && dm->connMain.inTransaction()) {
        ADD_FAILURE() << "the data module was left with an open transaction";
        dm->connMain.rollback();
    }
    if (other.isOpen() && other.inTransaction())
        other.rollback();
    other.close();
}

QVariant DemoDmTest::otherValue(const QString& sql, const QVariantList& params)
{
    const QVariant v = other.selectValue(sql, params);
    // Committing ends the read transaction, so the next call sees rows committed since.
    other.commit();
    return v;
}

} // namespace dsp::test
