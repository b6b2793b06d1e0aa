// The presence panel writes its place into the station's settings file: the file keeps the
// encoding the station reads it in (a byte-order mark, or the code page its stCodePage names),
// so that no text of other sections is garbled by the write.

#include "core/profile.h"
#include "support/stationfixture.h"
#include "workflow/expspresent.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PresencePanelSettings, ThePlacementIsWrittenInTheFilesOwnEncoding)
{
    // "И" is the letter whose UTF-8 bytes hold 0x98, a byte windows-1251 does not have.
    const QString cyrillic = QStringLiteral("Иван Оператор");
    const struct {
        const char* name;
        const char* encoding;   // how the file is written and must stay
        bool mark;
        const char* codePage;   // stCodePage in [Servers] (empty: none)
    } cases[] = {
        { "UTF-8 with a mark", "UTF-8", true, "" },
        { "UTF-8 with a mark, another stCodePage", "UTF-8", true, "windows-1251" },
        { "UTF-8 named by stCodePage", "UTF-8", false, "UTF-8" },
        { "KOI8-R named by stCodePage", "KOI8-R", false, "KOI8-R" },
        { "the default code page", "windows-1251", false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QString text = QStringLiteral("[Servers]\r\n");
        if (*c.codePage)
            text += QStringLiteral("stCodePage=%1\r\n").arg(QLatin1String(c.codePage));
        text += QStringLiteral("stVXServer=127.0.0.1\r\n[SwitchUnitsCaptions]\r\nstOper=%1\r\n").arg(cyrillic);
        QStringEncoder enc(c.encoding);
        ASSERT_TRUE(enc.isValid());
        QByteArray bytes = enc.encode(text);
        if (c.mark)
            bytes.prepend("\xEF\xBB\xBF");
        const QString path = dir.filePath(QStringLiteral("VIRudedo.ini"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        {
            TfrmExpsPresent panel(path);
            panel.resize(250, 310);
            panel.savePlacement();
        }
        const QByteArray after = ReadBytes(path);
        EXPECT_EQ(after.startsWith("\xEF\xBB\xBF"), c.mark);
        QStringDecoder dec(c.encoding);
        const QString read = dec.decode(c.mark ? after.mid(3) : after);
        EXPECT_FALSE(dec.hasError());
        EXPECT_TRUE(read.startsWith(text)) << read.toStdString();
        EXPECT_TRUE(read.contains(QStringLiteral("[frmExpsPresent]\r\n"))) << read.toStdString();
        EXPECT_TRUE(read.contains(QStringLiteral("Width=250\r\n"))) << read.toStdString();
    }
}

} // namespace
