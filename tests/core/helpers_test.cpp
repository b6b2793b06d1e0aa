/*
 * Checks the station's helper functions and Shared state. The tests cover packing a visit and an
 * ident into one order id and splitting it back, formatting a server address and an SQL date-time,
 * text replacement and splitting, and employee, void and rights lookups. They also cover matching
 * the partner programs' desktop windows, the log file and the single-instance lock. Each TEST
 * builds its own Shared and temporary folder. Tests that change DISPLAY or XDG_RUNTIME_DIR put it
 * back or unset it, because the process environment is shared by every test.
 */
#include "core/clock.h"
#include "core/log.h"
#include "core/shared.h"
#include "core/singleinstance.h"
#include "support/stationfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(OrderId, ComposeAndSplit)
{
    struct Case {
        qint32 visit, ident;
        qint64 id;
    };
    // With an ident of up to six digits, the id is visit × 1,000,000 + ident: 12 and 345 give
    // 12,000,345. The largest qint32 visit still fits in the qint64 result, 2,147,483,647,999,999.
    const Case cases[] = { { 12, 345, 12000345 }, { 0, 5, 5 }, { 1, 0, 1000000 }, { 7, 999999, 7999999 },
        { 2147483647, 999999, 2147483647999999LL } };
    for (const auto& c : cases) {
        EXPECT_EQ(ComposeOrderID(c.visit, c.ident), c.id);
        const auto p = SplitOrderID(c.id);
        EXPECT_EQ(p.visit, c.visit);
        EXPECT_EQ(p.ident, c.ident);
    }
    // an ident of seven digits is written whole after the visit
    EXPECT_EQ(ComposeOrderID(3, 1234567), 31234567);
    // An id below 1,000,000 splits into visit 0 and the whole id as the ident; 0 splits into 0 and
    // 0.
    EXPECT_EQ(SplitOrderID(345).visit, 0);
    EXPECT_EQ(SplitOrderID(345).ident, 345);
    EXPECT_EQ(SplitOrderID(0).ident, 0);
    EXPECT_EQ(SplitOrderID(0).visit, 0);
}

TEST(Helpers, ServerAddressPortRule)
{
    struct Case {
        qint32 port;
        const char* address;
    };
    // Ports 2233 and 65534 are appended after a colon, while 0, 65535 and -1 leave the bare host.
    for (const Case& c : { Case { 0, "srv" }, Case { 2233, "srv:2233" }, Case { 65534, "srv:65534" },
             Case { 65535, "srv" }, Case { -1, "srv" } })
        EXPECT_EQ(ServerAddress(QStringLiteral("srv"), c.port), QLatin1String(c.address)) << c.port;
}

TEST(Helpers, SQLDateTime)
{
    // The format is day.month.year with milliseconds, inside single quotes. A midnight time still
    // prints every field.
    EXPECT_EQ(SQLDateTime(QDateTime(QDate(2006, 3, 5), QTime(14, 7, 9, 250))),
        QStringLiteral("'05.03.2006 14:07:09.250'"));
    EXPECT_EQ(SQLDateTime(QDateTime(QDate(2026, 12, 31), QTime(0, 0))),
        QStringLiteral("'31.12.2026 00:00:00.000'"));
}

TEST(Helpers, ReplaceText)
{
    struct Case {
        QString text, pattern, replacement;
        bool all;
        bool result;
        QString expected;
    };
    // A 5000-character tail checks that replacement works on long text and leaves the rest intact.
    const QString tail(5000, QLatin1Char('t'));
    // Columns: text, pattern, replacement, replace all, expected result, expected text. The third
    // case inserts the pattern itself and must not loop. The fourth shows that matching is
    // case-sensitive and that a miss returns false with the text untouched.
    const Case cases[] = {
        { QStringLiteral("a#b#c"), QStringLiteral("#"), QStringLiteral("-"), false, true,
            QStringLiteral("a-b#c") },
        { QStringLiteral("a#b#c"), QStringLiteral("#"), QStringLiteral("-"), true, true,
            QStringLiteral("a-b-c") },
        { QStringLiteral("a#b#c"), QStringLiteral("#"), QStringLiteral("##"), true, true,
            QStringLiteral("a##b##c") },
        { QStringLiteral("abc"), QStringLiteral("B"), QStringLiteral("x"), true, false,
            QStringLiteral("abc") },
        { QStringLiteral("[N]") + tail, QStringLiteral("[N]"), QStringLiteral("42"), false, true,
            QStringLiteral("42") + tail },
    };
    for (const Case& c : cases) {
        QString t = c.text;
        EXPECT_EQ(ReplaceText(t, c.pattern, c.replacement, c.all), c.result);
        EXPECT_EQ(t, c.expected);
    }
}

TEST(Helpers, SplitToList)
{
    EXPECT_EQ(SplitToList(QStringLiteral("1,2,3"), QLatin1Char(',')), (QStringList { "1", "2", "3" }));
    // A trailing separator adds no empty item, a doubled inner separator does, and an empty string
    // gives an empty list.
    EXPECT_EQ(SplitToList(QStringLiteral("1,2,"), QLatin1Char(',')), (QStringList { "1", "2" }));
    EXPECT_EQ(SplitToList(QStringLiteral("1,,2"), QLatin1Char(',')), (QStringList { "1", "", "2" }));
    EXPECT_TRUE(SplitToList(QString(), QLatin1Char(',')).isEmpty());
}

namespace {
// Adds an employee to s.Employees, which takes ownership. The name is copied first because the
// item is moved in the same call.
void addEmployee(Shared& s, qint64 id, const char* name, qint32 role)
{
    auto item = std::make_unique<TPersonalItem>();
    item->ident = id;
    item->name = QString::fromLatin1(name);
    item->role = role;
    const QString text = item->name;
    s.Employees.add(text, std::move(item));
}
} // namespace

TEST(Helpers, EmployeesVoidsAndRights)
{
    Shared s;
    // 5000000000 does not fit in 32 bits, so ids are handled as 64-bit values; two employees share
    // id 7.
    addEmployee(s, 5000000000LL, "Ann", 3);
    addEmployee(s, 7, "Bob", 4);
    addEmployee(s, 7, "Bob again", 3);
    EXPECT_EQ(s.EmployeeName(5000000000LL), QStringLiteral("Ann"));
    EXPECT_EQ(s.EmployeeName(7), QStringLiteral("Bob")); // the first match
    EXPECT_TRUE(s.EmployeeName(8).isEmpty());
    EXPECT_EQ(s.FindEmployee(7)->role, 4);
    EXPECT_EQ(s.FindEmployee(8), nullptr);

    // Role 3 matches Ann and "Bob again", in list order.
    const EmployeeView role3 = FilterEmployeesByRole(s.Employees, 3);
    ASSERT_EQ(role3.size(), 2u);
    EXPECT_EQ(role3[0].text, QStringLiteral("Ann"));
    EXPECT_EQ(role3[1].item, s.Employees.item(2)); // records stay owned by Employees
    // Role 0 and role -1 both apply no filter: all three employees are returned.
    EXPECT_EQ(FilterEmployeesByRole(s.Employees, 0).size(), 3u);
    EXPECT_EQ(FilterEmployeesByRole(s.Employees, -1).size(), 3u);

    auto v = std::make_unique<TReasonItem>();
    v->ident = 12;
    s.Voids.add(QStringLiteral("Late"), std::move(v));
    EXPECT_EQ(s.FindVoid(12)->ident, 12);
    EXPECT_EQ(s.FindVoid(13), nullptr);

    EXPECT_FALSE(s.HasStatusRight());
    s.Rights = QStringList { QStringLiteral("480"), QStringLiteral("9200") };
    EXPECT_FALSE(s.HasStatusRight()); // whole texts only
    EXPECT_TRUE(s.HasPaymentRight());
    s.Rights << QStringLiteral("920");
    EXPECT_TRUE(s.HasStatusRight());

    EXPECT_FALSE(s.IsOwnRestaurant(0)); // empty RestForUse
    // With a fresh Shared, type 1 counts as take-out; setting in21 to 4 makes 4 the take-out type
    // instead.
    EXPECT_TRUE(s.IsTakeOutType(1));
    s.in21 = 4;
    EXPECT_FALSE(s.IsTakeOutType(1));
    EXPECT_TRUE(s.IsTakeOutType(4));
}

TEST(PartnerWindows, LastMatchWinsAndEverySearchStartsEmpty)
{
    Shared s;
    s.stVXCash = QStringLiteral("vxpos");
    s.stOper = QString::fromUtf8("Оператор");
    // Each entry's first value is what CashWindow or OperatorWindow receives, and its last value
    // is the pid checked afterwards.
    const std::vector<DesktopWindow> windows = {
        { 11, QStringLiteral("VXPOS - cash 1"), QStringLiteral("za7dere ZA7DERE"), 100 },
        { 12, QStringLiteral("vxpos - cash 2"), QStringLiteral("ZA7DERE"), 101 },
        { 13, QStringLiteral("VXPOS - wrong class"), QStringLiteral("za7dere"), 102 },
        { 14, QString::fromUtf8("ОПЕРАТОР delivery"), QStringLiteral("tapplication"), 200 },
        { 15, QStringLiteral("Operator"), QStringLiteral("TApplication"), 201 },
    };
    // Expected: 12 for the cash program and 14 for the operator, with titles compared without case
    // (14's title is in capitals). Window 13 on its own is not accepted, as the second call shows,
    // and window 15's Latin title does not contain the operator text.
    MatchPartnerWindows(s, windows);
    EXPECT_EQ(s.CashWindow, 12u);
    EXPECT_EQ(s.CashWindowPid, 101);
    EXPECT_EQ(s.OperatorWindow, 14u);
    EXPECT_EQ(s.OperatorWindowPid, 200);

    // A second search over window 13 alone clears both handles instead of keeping the earlier
    // ones.
    MatchPartnerWindows(s, { windows[2] });
    EXPECT_EQ(s.CashWindow, 0u);
    EXPECT_EQ(s.OperatorWindow, 0u);
}

TEST(PartnerWindows, WithoutADisplayNothingIsFound)
{
    const QByteArray display = qgetenv("DISPLAY");
    // Without DISPLAY no window list can be read: FindPartnerWindows must reset the stored handle,
    // and raising a window must fail.
    qunsetenv("DISPLAY");
    Shared s;
    s.CashWindow = 5;
    FindPartnerWindows(s);
    EXPECT_EQ(s.CashWindow, 0u);
    EXPECT_FALSE(BringWindowToFront(5));
    // The variable is restored only if it was set, so later tests see the environment as it was
    // before.
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

TEST(Log, LineFormat)
{
    QTemporaryDir dir;
    Shared s;
    ManualClock clock(QDateTime(QDate(2026, 12, 12), QTime(4, 10, 38)));
    // The frozen clock fixes the stamp written into each line.
    s.setClock(&clock);
    s.ProgramFile = dir.filePath(QStringLiteral("Qorvel"));
    // The log lives beside ProgramFile, named after it with .LOG in place of any extension.
    EXPECT_EQ(s.LogFileName(), dir.filePath(QStringLiteral("Qorvel.LOG")));
    s.WriteLog(QStringLiteral("Ini Read"), false);
    s.WriteLog(QStringLiteral("Server Ready"));
    s.WriteLog(QString(300, QLatin1Char('x')));
    QFile f(s.LogFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    // With false the text is written alone; by default a time stamp and ": >> " precede it. Lines
    // end in CR LF.
    EXPECT_TRUE(raw.startsWith("Ini Read\r\n12:12:2026 04:10:38: >> Server Ready\r\n"));
    const QStringList lines = ReadLines(s.LogFileName());
    ASSERT_EQ(lines.size(), 3);
    // The 300-character message is cut to 255 characters after the stamp.
    EXPECT_EQ(lines[2], QStringLiteral("12:12:2026 04:10:38: >> ") + QString(255, QLatin1Char('x')));

    s.ProgramFile = dir.filePath(QStringLiteral("bin/Station.exe"));
    EXPECT_EQ(s.LogFileName(), dir.filePath(QStringLiteral("bin/Station.LOG")));
}

TEST(Log, UnwritableFileIsSkippedSilently)
{
    QTemporaryDir dir;
    Shared s;
    // A log path that cannot be opened by anyone, root included: a folder, and a path below a
    // regular file.
    s.ProgramFile = dir.filePath(QStringLiteral("Qorvel"));
    // A folder under the log's name cannot be opened as a file; WriteLog must give up quietly and
    // put nothing inside it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Qorvel.LOG")));
    s.WriteLog(QStringLiteral("lost")); // returns without any report
    EXPECT_TRUE(QFileInfo(s.LogFileName()).isDir());
    EXPECT_TRUE(QDir(s.LogFileName()).isEmpty());

    const QString file = WriteSettings(dir, QStringLiteral("old\r\n"), QStringLiteral("plain"));
    // A path below a regular file: opening fails, and the file above keeps its content.
    s.ProgramFile = file + QStringLiteral("/Qorvel");
    s.WriteLog(QStringLiteral("nowhere"));
    EXPECT_EQ(ReadLines(file), QStringList { QStringLiteral("old") });
    s.ProgramFile = dir.filePath(QStringLiteral("missing-folder/Qorvel"));
    s.WriteLog(QStringLiteral("nowhere"));
    // A missing folder is not created for the log.
    EXPECT_FALSE(QFile::exists(s.LogFileName()));
}

TEST(SingleInstance, EveryCopyHoldsTheLockAlsoASecondOne)
{
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    const QString name = QStringLiteral("DspInstanceTest");
    {
        // first takes the lock. A plain second copy is refused and gets no lock, while a copy
        // allowed to double also sees one running but still takes a lock of its own.
        auto first = std::make_unique<SingleInstance>(name);
        EXPECT_FALSE(first->alreadyRunning());
        EXPECT_TRUE(first->holdsLock());
        EXPECT_TRUE(first->lockFile().startsWith(dir.path()));
        SingleInstance refused(name);
        EXPECT_TRUE(refused.alreadyRunning());
        EXPECT_FALSE(refused.holdsLock());
        SingleInstance second(name, true); // "-DOUBLE"
        EXPECT_TRUE(second.alreadyRunning());
        EXPECT_TRUE(second.holdsLock());
        // Releasing the first copy leaves the second copy's lock, so a new plain copy is still
        // refused; leaving the block frees every lock.
        first.reset();
        // The second copy still runs: a plain copy is still refused.
        SingleInstance later(name);
        EXPECT_TRUE(later.alreadyRunning());
    }
    SingleInstance again(name);
    EXPECT_FALSE(again.alreadyRunning());

    // A lock file that is someone's link is never followed: the copy is refused instead.
    const QString planted = QStringLiteral("DspPlanted");
    // The lock file is a symbolic link to a file that does not exist yet. The copy must refuse
    // rather than follow it, so the target is never created.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), dir.filePath(planted + QStringLiteral(".lock"))));
    SingleInstance linked(planted);
    EXPECT_TRUE(linked.alreadyRunning());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("elsewhere"))));
    qunsetenv("XDG_RUNTIME_DIR");

    // Without a runtime folder of its own the lock lives in a private folder of the user,
    // never under a fixed name in the shared temporary folder.
    const QString fallback = SingleInstance::lockFileFor(name);
    EXPECT_FALSE(fallback.startsWith(QDir::tempPath() + QStringLiteral("/") + name)) << fallback.toStdString();
    EXPECT_EQ(QFileInfo(QFileInfo(fallback).absolutePath()).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther),
        QFileDevice::Permissions());

    // The switch is matched whole, with its leading dash, and without case. DOUBLE and -DOUBLEX do
    // not count, and the first argument is the program path.
    EXPECT_TRUE(AllowsSecondCopy({ QStringLiteral("/x/Qorvel"), QStringLiteral("-dOuBlE") }));
    EXPECT_FALSE(AllowsSecondCopy(
        { QStringLiteral("/x/Qorvel"), QStringLiteral("DOUBLE"), QStringLiteral("-DOUBLEX") }));
}
