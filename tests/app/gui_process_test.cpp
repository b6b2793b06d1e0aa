// Two real copies of the station on the X display: the single-instance rule between processes.

#include "core/messages.h"
#include "core/profile.h"
#include "support/stationfixture.h"
#include "support/x11windows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The station copied into a private program folder with its own settings, log and lock folder.
struct Installed {
    QTemporaryDir dir;
    QTemporaryDir runtime;
    QString folder; // the program folder (dir, or a deep folder below it)
    QString exe;
    explicit Installed(const QString& subfolder = {})
    {
        folder = subfolder.isEmpty() ? dir.path() : dir.filePath(subfolder);
        QDir().mkpath(folder);
        exe = QDir(folder).filePath(QStringLiteral("Qorvel"));
        QFile::copy(StationExecutable(), exe);
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
        QFile settings(QDir(folder).filePath(QStringLiteral("VIRudedo.ini")));
        if (settings.open(QIODevice::WriteOnly))
            settings.write(MinimalSettings().toUtf8());
    }
    std::unique_ptr<QProcess> start(const QStringList& args)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(folder);
        p->start(exe, args);
        p->waitForStarted();
        return p;
    }
    QStringList log() const { return ReadLines(QDir(folder).filePath(QStringLiteral("Qorvel.LOG"))); }
};

// The first shown top-level window of the process whose title is `title`; 0 after `ms`.
// With dismissErrors, error boxes met on the way are closed (the private program folder has no
// database, so the station reports that it cannot open it and goes on).
quint32 waitForWindow(qint64 pid, const QString& title, int ms = 20'000, bool dismissErrors = false)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        for (const DesktopWindow& w : X11TopLevelWindows(pid)) {
            if (w.title == title)
                return w.id;
            if (dismissErrors && w.title == QString::fromUtf8(msg::ErrorCaption))
                X11CloseWindow(w.id);
        }
        QTest::qWait(100);
    }
    return 0;
}

int count(const QStringList& lines, const QString& suffix)
{
    int n = 0;
    for (const QString& l : lines)
        n += l.endsWith(suffix) ? 1 : 0;
    return n;
}

} // namespace

TEST(SingleInstanceProcesses, SecondCopyRefusedWithoutDoubleAndAllowedWithIt)
{
    Installed station;
    auto first = station.start({});
    const quint32 firstWindow
        = waitForWindow(first->processId(), QStringLiteral("Dispatcher (Manager)"), 20'000, true);
    ASSERT_NE(firstWindow, 0u);
    const QStringList afterFirst = station.log();
    EXPECT_EQ(count(afterFirst, QStringLiteral("Form Show Entered")), 1);

    auto second = station.start({});
    // The message box of the second copy, captioned "Error".
    const quint32 box = waitForWindow(second->processId(), QString::fromUtf8(msg::ErrorCaption));
    ASSERT_NE(box, 0u);
    EXPECT_EQ(waitForWindow(second->processId(), QStringLiteral("Dispatcher (Manager)"), 1'000), 0u)
        << "no main window";
    // close the box as a window manager would (again, should a close come before the box is ready)
    for (int i = 0; i < 40 && second->state() != QProcess::NotRunning; ++i) {
        X11CloseWindow(box);
        second->waitForFinished(500);
    }
    ASSERT_EQ(second->state(), QProcess::NotRunning);
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(station.log(), afterFirst); // the refused copy logged nothing

    auto third = station.start({ QStringLiteral("-dOUBle") });
    const quint32 thirdWindow
        = waitForWindow(third->processId(), QStringLiteral("Dispatcher (Manager)"), 20'000, true);
    ASSERT_NE(thirdWindow, 0u);
    EXPECT_EQ(count(station.log(), QStringLiteral("Form Show Entered")), 2);

    for (int i = 0; i < 40 && third->state() != QProcess::NotRunning; ++i) {
        X11CloseWindow(thirdWindow);
        third->waitForFinished(250);
    }
    ASSERT_EQ(third->state(), QProcess::NotRunning);
    // the first copy ends on SIGTERM (a session ending) and closes its window normally
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(20'000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(IniFile(QDir(station.folder).filePath(QStringLiteral("VIRudedo.ini")))
                  .readString(QStringLiteral("MainLayOut"), QStringLiteral("boAdvInfoAutoHide")),
        QStringLiteral("1"));
    EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
    EXPECT_EQ(third->exitCode(), 0) << third->readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(station.folder).filePath(QStringLiteral("dxBars.ini"))));
}

// Ends a copy by closing its main window.
void closeStation(QProcess& p, quint32 window)
{
    for (int i = 0; i < 40 && p.state() != QProcess::NotRunning; ++i) {
        X11CloseWindow(window);
        p.waitForFinished(250);
    }
}

TEST(SingleInstanceProcesses, ASecondCopyKeepsThePlainCopiesOutAfterTheFirstEnds)
{
    Installed station;
    auto first = station.start({});
    const quint32 firstWindow
        = waitForWindow(first->processId(), QStringLiteral("Dispatcher (Manager)"), 20'000, true);
    ASSERT_NE(firstWindow, 0u);
    auto second = station.start({ QStringLiteral("-DOUBLE") });
    const quint32 secondWindow
        = waitForWindow(second->processId(), QStringLiteral("Dispatcher (Manager)"), 20'000, true);
    ASSERT_NE(secondWindow, 0u);
    closeStation(*first, firstWindow);
    ASSERT_EQ(first->state(), QProcess::NotRunning);

    // The "-DOUBLE" copy still runs: a plain copy is refused.
    auto third = station.start({});
    const quint32 box = waitForWindow(third->processId(), QString::fromUtf8(msg::ErrorCaption));
    EXPECT_NE(box, 0u);
    EXPECT_EQ(waitForWindow(third->processId(), QStringLiteral("Dispatcher (Manager)"), 1'000), 0u);
    closeStation(*third, box);
    EXPECT_EQ(third->state(), QProcess::NotRunning);
    closeStation(*second, secondWindow);
    EXPECT_EQ(second->state(), QProcess::NotRunning);
}

TEST(InstalledStation, ALongInstallPathFindsItsSettingsAndLog)
{
    // A program folder whose path is far longer than 255 characters.
    QString deep;
    for (int i = 0; i < 8; ++i)
        deep += QStringLiteral("program-folder-of-the-dispatcher-station-%1/").arg(i);
    Installed station(deep);
    ASSERT_GT(station.exe.size(), 300);
    auto p = station.start({});
    // Without its settings (no cash server named) the station would stop before its window.
    const quint32 window = waitForWindow(p->processId(), QStringLiteral("Dispatcher (Manager)"), 20'000, true);
    ASSERT_NE(window, 0u);
    const QStringList log = station.log(); // beside the executable
    EXPECT_EQ(count(log, QStringLiteral("Creation Finished")), 1);
    EXPECT_EQ(count(log, QStringLiteral("Form Show Entered")), 1);
    for (const QString& line : log)
        EXPECT_FALSE(line.contains(QStringLiteral("Status names"))) << line.toStdString();
    closeStation(*p, window);
    EXPECT_EQ(p->state(), QProcess::NotRunning);
}
