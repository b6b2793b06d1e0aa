// Two real copies of the station on the X display: the single-instance rule between processes.

#include "core/messages.h"
#include "support/stationfixture.h"
#include "support/x11windows.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The station copied into a private program folder with its own settings, log and lock folder.
struct Installed {
    QTemporaryDir dir;
    QTemporaryDir runtime;
    QString exe;
    Installed()
    {
        exe = dir.filePath(QStringLiteral("Qorvel"));
        QFile::copy(StationExecutable(), exe);
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
        WriteSettings(dir, MinimalSettings());
    }
    std::unique_ptr<QProcess> start(const QStringList& args)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir.path());
        p->start(exe, args);
        p->waitForStarted();
        return p;
    }
    QStringList log() const { return ReadLines(dir.filePath(QStringLiteral("Qorvel.LOG"))); }
};

// The first shown top-level window of the process whose title is `title`; 0 after 20 s.
quint32 waitForWindow(qint64 pid, const QString& title)
{
    QDeadlineTimer deadline(20'000);
    while (!deadline.hasExpired()) {
        for (const DesktopWindow& w : X11TopLevelWindows(pid))
            if (w.title == title)
                return w.id;
        QTest::qWait(100);
    }
    return 0;
}

}  // namespace

TEST(SingleInstanceProcesses, SecondCopyRefusedWithoutDoubleAndAllowedWithIt)
{
    Installed station;
    auto first = station.start({});
    const quint32 firstWindow = waitForWindow(first->processId(), QStringLiteral("Dispatcher (Manager)"));
    ASSERT_NE(firstWindow, 0u);
    const QStringList afterFirst = station.log();
    ASSERT_EQ(afterFirst.size(), 5);

    auto second = station.start({});
    // The message box of the second copy, captioned "Error".
    const quint32 box = waitForWindow(second->processId(), QString::fromUtf8(msg::ErrorCaption));
    ASSERT_NE(box, 0u);
    EXPECT_EQ(waitForWindow(second->processId(), QStringLiteral("Dispatcher (Manager)")), 0u) << "no main window";
    X11CloseWindow(box);
    ASSERT_TRUE(second->waitForFinished(20'000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(station.log(), afterFirst);   // the refused copy logged nothing

    auto third = station.start({QStringLiteral("-dOUBle")});
    const quint32 thirdWindow = waitForWindow(third->processId(), QStringLiteral("Dispatcher (Manager)"));
    ASSERT_NE(thirdWindow, 0u);
    EXPECT_EQ(station.log().size(), 10);

    X11CloseWindow(thirdWindow);
    X11CloseWindow(firstWindow);
    ASSERT_TRUE(third->waitForFinished(20'000));
    ASSERT_TRUE(first->waitForFinished(20'000));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_TRUE(QFile::exists(station.dir.filePath(QStringLiteral("dxBars.ini"))));
}
