#pragma once
// A test fixture with the data module TDM connected to a demo delivery database on the test
// server (a fresh copy of the process's demo template for every test), a manual clock, a scripted Ui, the pauses between the
// module's attempts recorded instead of slept, and a second connection `other` (another
// station) to prepare and check rows.
//
//   class MyTest : public dsp::test::DemoDmTest {};
//   TEST_F(MyTest, Something) { dm->NextGeneratorValue(...); other.selectValue(...); }
//
// Threading: test thread.

#include "core/clock.h"
#include "core/scriptedui.h"
#include "core/shared.h"
#include "db/tdm.h"
#include "support/firebird_test.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace dsp::test {

class DemoDmTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Fails the test when the data module was left with an open transaction (the code under
    // test must end every transaction it opens).
    void TearDown() override;
    // The first column of the first row, read on `other` in a transaction of its own (so that
    // it sees what the data module has committed).
    QVariant otherValue(const QString& sql, const QVariantList& params = {});

    std::unique_ptr<TempDatabase> m_database;
    TempDatabase* db = nullptr; // the test's own database
    QTemporaryDir logDir;
    Shared shared;
    ManualClock clock { QDateTime(QDate(2026, 12, 13), QTime(15, 30)) }; // a Sunday
    ScriptedUi ui;
    std::unique_ptr<TDM> dm;
    std::vector<int> pauses;
    fb::Connection other;
};

} // namespace dsp::test
