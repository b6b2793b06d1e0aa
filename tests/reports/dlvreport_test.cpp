// dlvreport writes every standard report from the demo database; a missing template, an empty
// period and wrong arguments end with clear messages and their exit codes.
#include "core/settings.h"
#include "reports/standardreports.h"
#include "support/firebird_test.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class DlvReport : public dsp::test::ServerDatabaseSuite<true> {
protected:
    void SetUp() override
    {
        ServerDatabaseSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(dir.isValid());
        // Every test writes its own settings file and passes it with --settings, so each run reads
        // settings that the test owns.
        ini = dir.filePath(QStringLiteral("VIRudedo.ini"));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Server, database path and credentials of the test database; the user name and password
        // are passed through ScrambleDBText rather than written as plain text. The status section
        // names all seven status codes.
        f.write(QStringLiteral("[Servers]\nstVXServer=127.0.0.1\nstDBServer=%1\ndbuname=%2\ndbpass=%3\nstDefCharSet=WIN1251\ninrestid=1\n"
                               "[Status Names]\nst1=A\nst2=B\nst3=C\nst4=D\nst5=E\nst6=F\nst7=G\n")
                    .arg(db->database(), ScrambleDBText(QStringLiteral("SYSDBA")), ScrambleDBText(dsp::test::TestServer().password))
                    .toUtf8());
    }
    // The settings arguments always come first, then the caller's. A run that does not end
    // normally returns -1, which matches no expected exit code.
    int run(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(DSP_BIN_DIR "/dlvreport"), QStringList { QStringLiteral("--settings"), ini } + args);
        // The program's end is the event waited on; on a loaded machine it may take long.
        EXPECT_TRUE(p.waitForFinished(-1));
        out = QString::fromUtf8(p.readAllStandardOutput());
        err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // The last 60 days up to today in ISO form. The success checks expect the demo data to give
    // rows in this period, since an empty period ends with exit code 3.
    QStringList period() const
    {
        return { QStringLiteral("--from"), QDate::currentDate().addDays(-60).toString(Qt::ISODate), QStringLiteral("--to"),
            QDate::currentDate().toString(Qt::ISODate) };
    }
    QTemporaryDir dir;
    QString ini, out, err;
};

} // namespace

TEST_F(DlvReport, WritesEveryReportAsPdf)
{
    QStringList names;
    // The test iterates the report table itself, so each report the table lists is run here. Every
    // output must begin with the PDF signature.
    for (const StandardReportInfo& i : StandardReportTable())
        names << QString::fromLatin1(i.commandName);
    for (const QString& name : names) {
        const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
        EXPECT_EQ(run(QStringList { name } + period() + QStringList { QStringLiteral("--out"), pdf }), 0) << name.toStdString() << err.toStdString();
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_TRUE(f.read(4) == "%PDF") << name.toStdString();
    }
    // The format follows the extension: the same program writes .xlsx. The --forwarder option
    // narrows the work report to one forwarder id.
    const QString one = dir.filePath(QStringLiteral("one.xlsx"));
    EXPECT_EQ(run(QStringList { QStringLiteral("ExpeditorWork") } + period()
                  + QStringList { QStringLiteral("--forwarder"), QStringLiteral("2001"), QStringLiteral("--out"), one }),
        0)
        << err.toStdString();
    EXPECT_TRUE(QFile::exists(one));
    // --list prints one line per report: command name, a tab, then the title.
    EXPECT_EQ(run({ QStringLiteral("--list") }), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("PhotoOfTheDay\tPhoto of the day")));
}

TEST_F(DlvReport, ClearMessagesAndExitCodes)
{
    const QString out1 = dir.filePath(QStringLiteral("r.pdf"));
    QTemporaryDir empty;
    // Exit codes: 1 for a missing template (an empty --templates folder) and for an unknown export
    // extension; 3 for a period without rows; 2 for an unknown report name and for a day that does
    // not exist in February.
    EXPECT_EQ(run(QStringList { QStringLiteral("ByZoneSumm") } + period()
                  + QStringList { QStringLiteral("--templates"), empty.path(), QStringLiteral("--out"), out1 }),
        1);
    EXPECT_TRUE(err.contains(QStringLiteral("template is missing: Reports/ByZoneSumm.frf"))) << err.toStdString();
    EXPECT_EQ(run({ QStringLiteral("ByZoneSumm"), QStringLiteral("--from"), QStringLiteral("2001-01-01"), QStringLiteral("--to"),
                  QStringLiteral("2001-01-31"), QStringLiteral("--out"), out1 }),
        3);
    EXPECT_TRUE(err.contains(QStringLiteral("no rows in the period 2001-01-01 to 2001-01-31"))) << err.toStdString();
    EXPECT_EQ(run(QStringList { QStringLiteral("NoSuchReport") } + period() + QStringList { QStringLiteral("--out"), out1 }), 2);
    EXPECT_EQ(run({ QStringLiteral("ByOrders"), QStringLiteral("--from"), QStringLiteral("2026-02-30"), QStringLiteral("--to"),
                  QStringLiteral("2026-03-01"), QStringLiteral("--out"), out1 }),
        2);
    EXPECT_EQ(run(QStringList { QStringLiteral("ByOrders") } + period() + QStringList { QStringLiteral("--out"), dir.filePath(QStringLiteral("r.doc")) }), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("Unknown export format"))) << err.toStdString();
}
