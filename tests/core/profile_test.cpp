/*
 * Checks IniFile, which reads and writes settings files. A write changes only the line it targets
 * and keeps comments, blank lines and CR LF ends, and no section, key or value holding a line
 * break reaches the file. Lookups ignore case, and a file is saved in the encoding it was read in
 * unless the text will not fit. A failed save reports its reason, which SaveLogged also writes
 * into the log. The Unwritable helper makes paths unwritable and undoes its change when it goes
 * out of scope.
 */
#include "core/profile.h"
#include "core/settings.h"
#include "core/shared.h"
#include "support/stationfixture.h"

#include <QFile>
#include <QProcess>
#include <QStringEncoder>

#include <unistd.h>
#include <gtest/gtest.h>

TEST(IniFile, WritesKeepTheRestOfTheFile)
{
    QTemporaryDir dir;
    const QString path = WriteSettings(dir,
        QStringLiteral("; head\r\n[Main]\r\ninState=0\r\n\r\n[MainLayOut]\r\n"
                       "; panel\r\nboAdvInfoAutoHide=1\r\n[Other]\r\nx=1\r\n"));
    IniFile ini(path);
    // Section and key are matched without case, and the existing line keeps its original spelling.
    ini.writeBool(QStringLiteral("mainlayout"), QStringLiteral("BOADVINFOAUTOHIDE"), false);
    // A new key goes at the end of its section, before the blank line that closes it; a new
    // section is appended at the end after a blank line.
    ini.writeString(QStringLiteral("Main"), QStringLiteral("inLeft"), QStringLiteral("5"));
    ini.writeString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v"));
    ASSERT_TRUE(ini.save());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
        QStringLiteral("; head\r\n[Main]\r\ninState=0\r\ninLeft=5\r\n\r\n[MainLayOut]\r\n; panel\r\n"
                       "boAdvInfoAutoHide=0\r\n[Other]\r\nx=1\r\n\r\n[New]\r\nk=v\r\n"));
}

TEST(IniFile, ALineBreakIsNeverWrittenIntoTheFile)
{
    QTemporaryDir dir;
    const QString path = WriteSettings(dir, QStringLiteral("[Servers]\r\nstVXServer=10.0.0.5\r\n[SwitchUnitsCaptions]\r\nstOper=Operator\r\n"));
    const QStringList before = ReadLines(path);
    IniFile ini(path);
    // Each entry puts CR or LF into the value, the key or the section name, and any of them would
    // otherwise add lines to the file.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        { "SwitchUnitsCaptions", "stOper", "Oper\n[Servers]\nstVXServer=6.6.6.6" },
        { "SwitchUnitsCaptions", "stOper", "Oper\r\nstVXServer=6.6.6.6" },
        { "SwitchUnitsCaptions", "stOper", "Oper\rX" },
        { "SwitchUnitsCaptions", "stOper\nstVXServer", "6.6.6.6" },
        { "Servers]\n[Other", "stOper", "x" },
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.value);
        // writeString returns false and sets errorString. The refused writes leave nothing to
        // save, so the file's lines stay as before.
        EXPECT_FALSE(ini.writeString(QString::fromUtf8(r.section), QString::fromUtf8(r.key), QString::fromUtf8(r.value)));
        EXPECT_TRUE(ini.errorString().contains(QStringLiteral("line break"))) << ini.errorString().toStdString();
    }
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(ReadLines(path), before);
    EXPECT_EQ(*IniFile(path).value(QStringLiteral("Servers"), QStringLiteral("stVXServer")), QStringLiteral("10.0.0.5"));
}

TEST(IniFile, ReadsWithoutCaseAndInTheCodePage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cp.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "[SwitchUnitsCaptions]\r\nstOper=\xCE\xEF\xE5\xF0\xE0\xF2\xEE\xF0\r\n;stVXCash=no\r\n"); // windows-1251
    f.close();
    const IniFile ini(path);
    // Section and key are looked up in a different case from the file.
    EXPECT_EQ(ini.readString(QStringLiteral("switchunitscaptions"), QStringLiteral("STOPER")),
        QString::fromUtf8("Оператор"));
    // A line starting with ; is a comment, not a key.
    EXPECT_FALSE(ini.value(QStringLiteral("SwitchUnitsCaptions"), QStringLiteral("stVXCash")).has_value());
}

namespace {

// Makes a folder (or file) refuse new entries / writes also for root: the immutable attribute
// as root, the mode bits otherwise. Undone by the destructor.
struct Unwritable {
    QString path;
    // Root is not bound by mode bits, so for root the immutable attribute set by chattr is used
    // instead.
    bool root = ::geteuid() == 0;
    explicit Unwritable(const QString& p)
        : path(p)
    {
        if (root)
            QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), path });
        else
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // Restores owner write, or clears the immutable attribute, so that QTemporaryDir can delete
    // the folder afterwards.
    ~Unwritable()
    {
        if (root)
            QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), path });
        else
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

} // namespace

TEST(IniFile, AFolderThatIsNotWritableGetsTheFileWrittenInPlace)
{
    QTemporaryDir dir;
    const QString path = WriteSettings(dir, QStringLiteral("[MainLayOut]\r\nboAdvInfoAutoHide=1\r\n"));
    // The folder refuses new entries, so no new file can be created beside the old one; save must
    // still succeed by rewriting the file where it is.
    Unwritable folder(dir.path());
    IniFile ini(path);
    ini.writeBool(QStringLiteral("MainLayOut"), QStringLiteral("boAdvInfoAutoHide"), false);
    ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
    EXPECT_EQ(IniFile(path).readString(QStringLiteral("MainLayOut"), QStringLiteral("boAdvInfoAutoHide")),
        QStringLiteral("0"));
}

TEST(IniFile, NothingWritableIsReportedWithTheReason)
{
    QTemporaryDir dir;
    // A path below a regular file can be opened by nobody, root included.
    const QString blocker = WriteSettings(dir, QStringLiteral("x"), QStringLiteral("file"));
    IniFile ini(blocker + QStringLiteral("/VIRudedo.ini"));
    ini.writeBool(QStringLiteral("MainLayOut"), QStringLiteral("boAdvInfoAutoHide"), false);
    // save fails, and errorString gives the reason.
    EXPECT_FALSE(ini.save());
    EXPECT_FALSE(ini.errorString().isEmpty());

    Shared s;
    s.ProgramFile = dir.filePath(QStringLiteral("Qorvel"));
    // SaveLogged returns the same failure and writes one log line naming the path, followed by ":
    // " and the reason.
    EXPECT_FALSE(SaveLogged(ini, s));
    const QStringList log = ReadLines(s.LogFileName());
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("Cannot write the file ") + ini.path() + QStringLiteral(": ")))
        << log[0].toStdString();
}

TEST(IniFile, KeepsTheEncodingItReadAndNeverLosesText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("u16.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QStringEncoder le(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        f.write(le.encode(QStringLiteral("[A]\r\nk=v\r\n")));
    }
    IniFile u16(path);
    u16.writeString(QStringLiteral("A"), QStringLiteral("name"), QString::fromUtf8("Пётр"));
    ASSERT_TRUE(u16.save());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file keeps its UTF-16 LE form: the byte-order mark FF FE, then "[" as two bytes, the
    // second being zero.
    EXPECT_TRUE(f.readAll().startsWith("\xFF\xFE[\0"));
    EXPECT_EQ(IniFile(path).readString(QStringLiteral("A"), QStringLiteral("name")), QString::fromUtf8("Пётр"));

    // A code-page file given text its code page cannot hold turns into UTF-8 with a mark.
    const QString cp = WriteSettings(dir, QStringLiteral("[A]\r\nk=v\r\n"), QStringLiteral("cp.ini"));
    IniFile ini(cp);
    ini.writeString(QStringLiteral("A"), QStringLiteral("name"), QString::fromUtf8("東京"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(IniFile(cp).readString(QStringLiteral("A"), QStringLiteral("name")), QString::fromUtf8("東京"));
}
