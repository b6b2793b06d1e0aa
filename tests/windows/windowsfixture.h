#pragma once
// The fixture of the reference-data windows: the data module on a demo database (DemoDmTest), a
// Station over it, and screenshots saved into screenshots/ of the program directory.

#include "core/station.h"
#include "support/demodm.h"

#include <QDir>
#include <QWidget>

namespace dsp::test {

class WindowsTest : public DemoDmTest {
protected:
    void SetUp() override
    {
        DemoDmTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        station = std::make_unique<Station>(Station { shared, ui, clock, dm.get(), nullptr });
    }
    static void Shot(QWidget& w, const QString& name)
    {
        QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
        w.grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/") + name + QStringLiteral(".png"));
    }
    // Runs a statement on the other connection and commits it.
    void OtherExec(const QString& sql, const QVariantList& params = {})
    {
        other.execute(sql, params);
        other.commit();
    }
    std::unique_ptr<Station> station;
};

} // namespace dsp::test
