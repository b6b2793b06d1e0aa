// dlvpredict --backtest run as a program against a demo database on the test server: the JSON
// of the demo fortnight (the model below both baselines), and its exit codes for wrong
// arguments, a database it cannot open and a period without deliveries.

#include "support/demodm.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

class DlvpredictTest : public dsp::test::DemoDmTest {
protected:
    // The settings of a station on `database`, with the test server's account.
    QString settingsFor(const QString& database)
    {
        // Each call truncates and rewrites the same predict.ini in the fixture's log directory, so
        // a path returned earlier then names the newest settings; callers finish with one path
        // before asking for the next.
        const QString file = QDir(logDir.path()).filePath(QStringLiteral("predict.ini"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Only the database path and the test server's password are filled in; the other values
        // are written as given, with WIN1251 as the default charset and seven status names.
        f.write(QStringLiteral("[Servers]\nstDBServer=%1\ndbuname=8625262322161D1586\ndbpass=8625262322161D1586\n"
                               "stDefDBUser=SYSDBA\nstDefDBPass=%2\nstDefCharSet=WIN1251\n"
                               "[Status Names]\nst1=Accepted\nst2=In production\nst3=Sent\nst4=Delivered\n"
                               "st5=Archived\nst6=Edited\nst7=Kit ready\n")
                    .arg(database, dsp::test::TestServer().password)
                    .toUtf8());
        return file;
    }
    // Runs the built dlvpredict from DSP_BIN_DIR and returns its exit code; standard output and
    // error are copied into out and err only when those pointers are given. A timeout and an
    // abnormal end both give -1, which matches none of the codes the tests expect.
    int run(const QStringList& arguments, QString* out = nullptr, QString* err = nullptr)
    {
        QProcess p;
        p.start(QDir(QStringLiteral(DSP_BIN_DIR)).filePath(QStringLiteral("dlvpredict")), arguments);
        // 120000 ms is two minutes; on timeout the process is killed and waited for again so it
        // does not outlive the fixture.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        // A crashed process still reports an exit code, but it carries no meaning, so the code is
        // passed through only for a normal exit.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // The day comes from the server's CURRENT_DATE, not the local clock, so the period lines up
    // with the dates the database holds; with server date D, day(-13) and day(-1) give, as ISO
    // text, the thirteen days ending the day before D.
    QString day(int offset)
    {
        return otherValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE"))
            .toDate()
            .addDays(offset)
            .toString(Qt::ISODate);
    }
};

TEST_F(DlvpredictTest, TheModelBeatsBothBaselinesOnTheDemoFortnight)
{
    const QString ini = settingsFor(db->database());
    QString out, err;
    // On a non-zero exit the program's standard error is printed with the failure.
    ASSERT_EQ(run({ QStringLiteral("--backtest"), QStringLiteral("--settings"), ini, QStringLiteral("--from"), day(-13),
                  QStringLiteral("--to"), day(-1), QStringLiteral("--json") },
                  &out, &err),
        0)
        << err.toStdString();
    // Output that is not a JSON object gives an empty object, so each key check below fails and
    // names the missing key.
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    for (const char* key : { "deliveries", "model_mae_min", "model_p90_min", "site_mean_mae_min", "site_mean_p90_min",
             "way_time_mae_min", "way_time_p90_min" })
        EXPECT_TRUE(o.contains(QLatin1String(key))) << key;
    // The demo fortnight is expected to give more than 500 deliveries in the period.
    EXPECT_GT(o.value(QStringLiteral("deliveries")).toInt(), 500);
    const double model = o.value(QStringLiteral("model_mae_min")).toDouble();
    EXPECT_GT(model, 0.0);
    // The model's mean absolute error must be positive and below both the site-mean and the
    // way-time baselines.
    EXPECT_LT(model, o.value(QStringLiteral("site_mean_mae_min")).toDouble());
    EXPECT_LT(model, o.value(QStringLiteral("way_time_mae_min")).toDouble());
    // The 90th-percentile error is compared with the site-mean baseline only, and must not be
    // below the model's own mean error.
    EXPECT_LT(o.value(QStringLiteral("model_p90_min")).toDouble(), o.value(QStringLiteral("site_mean_p90_min")).toDouble());
    EXPECT_GE(o.value(QStringLiteral("model_p90_min")).toDouble(), model);

    // The text form says the same.
    ASSERT_EQ(run({ QStringLiteral("--backtest"), QStringLiteral("--settings"), ini, QStringLiteral("--from"), day(-13),
                  QStringLiteral("--to"), day(-1) },
                  &out),
        0);
    // The text form is checked only for the words naming the model and the site-mean baseline.
    EXPECT_TRUE(out.contains(QStringLiteral("model"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("site mean"))) << out.toStdString();
}

TEST_F(DlvpredictTest, WrongArgumentsAMissingDatabaseAndAnEmptyPeriodAreTold)
{
    const QString ini = settingsFor(db->database());
    struct Case {
        const char* what;
        QStringList arguments;
        int exitCode;
    };
    // The first three cases pass no --settings, so their exit code 2 is expected without any
    // database; the last uses a valid station and a month with no deliveries and expects 3.
    const Case cases[] = {
        { "no --backtest", { QStringLiteral("--from"), QStringLiteral("2026-01-01"), QStringLiteral("--to"),
                               QStringLiteral("2026-01-02") },
            2 },
        { "--from after --to", { QStringLiteral("--backtest"), QStringLiteral("--from"), QStringLiteral("2026-02-01"),
                                   QStringLiteral("--to"), QStringLiteral("2026-01-01") },
            2 },
        { "not a day", { QStringLiteral("--backtest"), QStringLiteral("--from"), QStringLiteral("yesterday"),
                           QStringLiteral("--to"), QStringLiteral("2026-01-01") },
            2 },
        { "a period without deliveries", { QStringLiteral("--backtest"), QStringLiteral("--settings"), ini,
                                             QStringLiteral("--from"), QStringLiteral("2031-01-01"),
                                             QStringLiteral("--to"), QStringLiteral("2031-01-31") },
            3 },
    };
    for (const Case& c : cases) {
        QString err;
        EXPECT_EQ(run(c.arguments, nullptr, &err), c.exitCode) << c.what;
        // Each refused run must also say why on standard error.
        EXPECT_FALSE(err.isEmpty()) << c.what;
    }
    // A database that is not there: exit code 1 and the reason.
    const QString missing = settingsFor(db->database() + QStringLiteral(".missing"));
    QString err;
    EXPECT_EQ(run({ QStringLiteral("--backtest"), QStringLiteral("--settings"), missing, QStringLiteral("--from"),
                  day(-13), QStringLiteral("--to"), day(-1) },
                  nullptr, &err),
        1);
    EXPECT_TRUE(err.startsWith(QStringLiteral("dlvpredict: "))) << err.toStdString();
}

} // namespace
