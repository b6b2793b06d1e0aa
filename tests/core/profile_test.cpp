#include "core/profile.h"
#include "support/stationfixture.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(IniFile, WritesKeepTheRestOfTheFile)
{
    QTemporaryDir dir;
    const QString path = WriteSettings(dir,
        QStringLiteral("; head\r\n[Main]\r\ninState=0\r\n\r\n[MainLayOut]\r\n"
                       "; panel\r\nboAdvInfoAutoHide=1\r\n[Other]\r\nx=1\r\n"));
    IniFile ini(path);
    ini.writeBool(QStringLiteral("mainlayout"), QStringLiteral("BOADVINFOAUTOHIDE"), false);
    ini.writeString(QStringLiteral("Main"), QStringLiteral("inLeft"), QStringLiteral("5"));
    ini.writeString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v"));
    ASSERT_TRUE(ini.save());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
        QStringLiteral("; head\r\n[Main]\r\ninState=0\r\ninLeft=5\r\n\r\n[MainLayOut]\r\n; panel\r\n"
                       "boAdvInfoAutoHide=0\r\n[Other]\r\nx=1\r\n\r\n[New]\r\nk=v\r\n"));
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
    EXPECT_EQ(ini.readString(QStringLiteral("switchunitscaptions"), QStringLiteral("STOPER")),
        QString::fromUtf8("Оператор"));
    EXPECT_FALSE(ini.value(QStringLiteral("SwitchUnitsCaptions"), QStringLiteral("stVXCash")).has_value());
}
