// The output commands on the demo database: the shipped additional reports run for an order and
// for a period, the label of an order, and the e-mail of an order sent to an SMTP server on
// loopback (python3-aiosmtpd, tests/reports/smtp_sink.py).
#include "reports/advreports.h"
#include "reports/labels.h"
#include "reports/ordermail.h"
#include "reports/engine/reportexport.h"
#include "reportsfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using dsp::test::ReportsTest;

namespace {

// The distribution's interpreter, with the distribution's packages (python3-openpyxl,
// python3-aiosmtpd), before any other python3 on the path.
QString debianPython()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// Demo orders as the comments describe them; each test relies on the state noted there.
const qint64 kOrder = 100001001; // number 1001, five dishes, archived
const qint64 kWaiting = 137001371; // number 1371, status 1, Galina Golubeva
const qint64 kSent = 132001321;    // status 3

class OutputTest : public ReportsTest {
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The additional reports are read from the build directory. The variable callback forwards
        // station variables to the reports, so templates can use names such as RESTAURANT.
        list = ReadAdvReports(QStringLiteral(DSP_BIN_DIR "/ADV_REPORTS/ADV_REPORTS.xml"));
        adv = std::make_unique<AdvReports>(*station, dialogs.services(),
            [this](const QString& kind, const QString& n, QVariant& v) { return reports->Variables().GetValue(kind, n, v); });
    }
    // Finds a report by its kind (per order or per period) and its file name. A missing entry
    // throws with the file name, so the test fails with a readable reason.
    const TAdvReport& find(bool byOrder, const char* file)
    {
        for (const TAdvReport& r : list)
            if (r.byOrder == byOrder && r.fileName == QLatin1String(file))
                return r;
        throw std::runtime_error(file);
    }
    QString allText(const RenderedReport& r)
    {
        QStringList t;
        for (int p = 0; p < int(r.pages.size()); ++p)
            t << r.pageTexts(p);
        return t.join(QLatin1Char('\n'));
    }
    TAdvReports list;
    std::unique_ptr<AdvReports> adv;
};

} // namespace

TEST_F(OutputTest, OrderReportShowsTheOrderAndItsDishes)
{
    QStringList run;
    // Prepare records each statement it runs: the order header and its dishes, both with the order
    // id written in. The total shows a space as the thousands separator.
    const RenderedReport r = adv->Prepare(find(true, "OrderSheet.fr3"), kOrder, {}, {}, &run);
    ASSERT_EQ(run.size(), 2);
    EXPECT_TRUE(run[0].endsWith(QStringLiteral("WHERE O.ORDER_ID = 100001001")));
    EXPECT_TRUE(run[1].contains(QStringLiteral("D.ORDER_ID = 100001001 AND")));
    const QString text = allText(r);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Order sheet № 1001"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Viktor"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Margherita pizza")));
    EXPECT_TRUE(text.contains(QStringLiteral("Kvass 0.5")));
    EXPECT_TRUE(text.contains(QStringLiteral("1 150.00"))) << text.toStdString();
}

TEST_F(OutputTest, OrderReportClickedWithoutAnOrderDoesNothing)
{
    TAdvReports reps = list;
    QObject view, edit, other;
    // The first per-order report gets two menu objects. AdvRepClick returns false for an object
    // bound to no report. With order 0 or a negative id, the view object returns true but shows
    // and asks nothing; with a real order it shows exactly one preview.
    TAdvReport& sheet = *std::find_if(reps.begin(), reps.end(), [](const TAdvReport& r) { return r.byOrder; });
    sheet.viewItem = &view;
    sheet.editItem = &edit;
    EXPECT_FALSE(adv->AdvRepClick(reps, &other, kOrder));
    EXPECT_TRUE(adv->AdvRepClick(reps, &view, 0));
    EXPECT_TRUE(adv->AdvRepClick(reps, &view, -5));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(adv->AdvRepClick(reps, &view, kOrder));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(allText(dialogs.shown[0]).contains(QStringLiteral("Borscht")));

    // "Edit" opens the template in the designer, not the preview, also when it does not render
    // (here without the station's variables: RESTAURANT is unknown)
    struct Designer : ReportDesignerLauncher {
        std::optional<QString> ChooseTemplate(const QString&) override { return std::nullopt; }
        void Design(const QString& path) override { opened << path; }
        QStringList opened;
    } designer;
    // This AdvReports has no variable callback, so the template cannot render. The edit object
    // must still open the designer with the template's full path and add no preview.
    ReportServices services = dialogs.services();
    services.designer = &designer;
    AdvReports withDesigner(*station, services, {});
    EXPECT_TRUE(withDesigner.AdvRepClick(reps, &edit, kOrder));
    EXPECT_EQ(designer.opened, QStringList { QStringLiteral(DSP_BIN_DIR "/ADV_REPORTS/OrderSheet.fr3") });
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(shared.RefreshAllowed || shared.CommandPause == 0);
    EXPECT_EQ(shared.CommandPause, 0);
}

TEST_F(OutputTest, PeriodReportAsksForThePeriodAndReadsItsDays)
{
    const TAdvReport& days = find(false, "OrdersByDay.fr3");
    // cancelled: nothing runs, the period stays
    dialogs.periods.push_back(std::nullopt);
    shared.ReportFrom = shared.ReportTo = QDate(2015, 3, 3);
    adv->Run(days, false, 0);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].scale, 1440);
    EXPECT_TRUE(dialogs.asked[0].hide);
    EXPECT_EQ(dialogs.asked[0].from, QDate(2015, 3, 3));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(shared.CommandPause, 0);

    // The answer is written back as the stored report period before the report is shown.
    dialogs.periods.push_back(ReportPeriodAnswer { firstDay(), lastDay() });
    adv->Run(days, false, 0);
    EXPECT_EQ(shared.ReportFrom, firstDay());
    EXPECT_EQ(shared.ReportTo, lastDay());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const QString text = allText(dialogs.shown[0]);
    // every order of the fortnight that is not deleted, counted per day by the statement
    const int orders = otherValue(QStringLiteral("SELECT COUNT(*) FROM DLV_ORDERS WHERE DELETED = 0 AND APPLY_TIME >= ? AND APPLY_TIME < ?"),
        { QDateTime(firstDay(), QTime(0, 0)), QDateTime(lastDay().addDays(1), QTime(0, 0)) })
                           .toInt();
    ASSERT_GT(orders, 0);
    EXPECT_TRUE(text.contains(QStringLiteral("Period: %1").arg(firstDay().toString(QStringLiteral("dd.MM.yyyy")))));
    EXPECT_TRUE(text.contains(lastDay().toString(QStringLiteral("dd.MM.yyyy")))) << text.toStdString();
    QStringList run;
    adv->Prepare(days, 0, QDate(2015, 3, 1), QDate(2015, 3, 7), &run);
    // The statement's upper bound also adds one day to the end date, matching the half-open range
    // of the count above.
    EXPECT_TRUE(run[0].contains(QStringLiteral("CAST('07.03.2015' AS DATE) + 1"))) << run[0].toStdString();
    // the total line holds the count of orders
    EXPECT_TRUE(text.contains(QString::number(orders))) << text.toStdString();
}

TEST_F(OutputTest, LabelOfAnOrderNotYetSent)
{
    // Records each label shown and the last size, which is expected to be 58 by 40.
    struct Viewer : LabelViewer {
        void ShowLabel(const TLabel& l, double w, double h, const QString& printer) override
        {
            shown.push_back(l);
            width = w;
            height = h;
        }
        std::vector<TLabel> shown;
        double width = 0, height = 0;
    } viewer;
    OrderLabels labels(*station, &viewer);
    // A null id gives no label and shows nothing.
    EXPECT_FALSE(labels.PrintLabelsItemClick(QVariant()).has_value());
    EXPECT_TRUE(viewer.shown.empty());
    const auto waiting = labels.PrintLabelsItemClick(QVariant(kWaiting));
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(waiting->name.trimmed().section(QLatin1Char(' '), 0, 1), QStringLiteral("Golubeva Galina"));
    EXPECT_TRUE(waiting->address.contains(QStringLiteral(", h. "))) << waiting->address.toStdString();
    EXPECT_FALSE(waiting->address.startsWith(QLatin1Char(',')));
    EXPECT_EQ(waiting->date, otherValue(QStringLiteral("SELECT APPLY_TIME FROM DLV_ORDERS WHERE ORDER_ID = ?"), { kWaiting })
                                 .toDateTime()
                                 .toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(viewer.width, 58);
    EXPECT_EQ(viewer.height, 40);
    // sent (status 3) or deleted: no row, the lines of empty values
    for (qint64 id : { kSent, qint64(105001051) }) {
        const auto none = labels.PrintLabelsItemClick(QVariant(id));
        ASSERT_TRUE(none.has_value());
        EXPECT_EQ(none->address, QStringLiteral(", h. , flat. (office) "));
        EXPECT_TRUE(none->date.isEmpty());
    }
    EXPECT_EQ(viewer.shown.size(), 3u);
    EXPECT_EQ(shared.CommandPause, 0);
}

// ---- e-mail -----------------------------------------------------------------------------------

namespace {

// The SMTP server on loopback: started on a free port, stopped when the test ends.
class SmtpSink {
public:
    bool start(const QString& user = {}, const QString& password = {})
    {
        // Listening on port 0 lets the system pick a free port. The probe is closed so that the
        // script can bind that port itself.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        port = probe.serverPort();
        probe.close();
        QStringList args { QStringLiteral(DSP_SOURCE_DIR "/tests/reports/smtp_sink.py"), QString::number(port), dir.path() };
        if (!user.isEmpty())
            args << user << password;
        proc.start(debianPython(), args);
        // The script reports READY on its output once it listens; starting may take up to 20
        // seconds. With a user and password given, the sink expects a login.
        return proc.waitForReadyRead(20000) && proc.readAllStandardOutput().contains("READY");
    }
    ~SmtpSink()
    {
        // Closes the script's input, then waits up to 5 seconds for it to end and kills it
        // otherwise. The last wait lets the killed process finish before QProcess is destroyed.
        proc.closeWriteChannel();
        if (!proc.waitForFinished(5000))
            proc.kill();
        proc.waitForFinished(2000);
    }
    // Messages are stored as n.eml and n.json in the order received, numbered from 1. A missing
    // file yields an empty result, which the refusal case uses.
    QByteArray message(int n) const
    {
        QFile f(dir.filePath(QStringLiteral("%1.eml").arg(n)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QJsonObject envelope(int n) const
    {
        QFile f(dir.filePath(QStringLiteral("%1.json").arg(n)));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
    QTemporaryDir dir;
    QProcess proc;
    quint16 port = 0;
};

// Records what was offered and proposed, then returns the scripted answer; nullopt models a
// cancelled choice.
struct ScriptedAddressee : AddresseeDialog {
    std::optional<QString> ChooseAddressee(const QStringList& emails, const QString& proposed) override
    {
        offered = emails;
        this->proposed = proposed;
        return answer;
    }
    QStringList offered;
    QString proposed;
    std::optional<QString> answer;
};

// Returns the first line starting with the name and ": ". Trimming drops the carriage return left
// by CRLF line ends. Folded continuation lines are not joined.
QString header(const QByteArray& message, const char* name)
{
    for (const QByteArray& line : message.split('\n'))
        if (line.startsWith(QByteArray(name) + ": "))
            return QString::fromUtf8(line.mid(qstrlen(name) + 2).trimmed());
    return {};
}

QString body(const QByteArray& message)
{
    // The body starts after the first blank line and is decoded from base64 and then as UTF-8. A
    // message without a blank line gives an empty string.
    const qsizetype at = message.indexOf("\r\n\r\n");
    return at < 0 ? QString() : QString::fromUtf8(QByteArray::fromBase64(message.mid(at + 4)));
}

class MailTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        previous = QDir::currentPath();
        // The message file is addressed relative to the working directory, so each test works in a
        // temporary folder. TearDown restores the folder only when it was changed, since setup may
        // return early.
        QDir::setCurrent(work.path());
        shared.stSMTPServer = QStringLiteral("127.0.0.1");
        shared.stSMTPFrom = QStringLiteral("station@example.org");
        shared.stSMTPReplayTo = QStringLiteral("manager@example.org");
        shared.stSMTPUser = QStringLiteral("station");
        shared.stSMTPPass = QStringLiteral("s3cret-Pa55");
        shared.RestaurantEmails = { QStringLiteral("Central1=central@example.org"), QStringLiteral("River=river@example.org") };
        shared.ProgramFile = work.filePath(QStringLiteral("Qorvel"));
        // The HTML writer prepares a per-order report from the COrderRep template, with one
        // ORDERID parameter and the mail statements, and writes it as HTML into the given file.
        mail = std::make_unique<SendOrderByEmail>(*station, &addressee, &mailer, [this](qint64 id, const QString& file) {
            TAdvReport r;
            r.byOrder = true;
            r.fileName = QStringLiteral(DSP_BIN_DIR "/Reports/COrderRep.fr3");
            r.params.push_back({ QStringLiteral("ORDERID"), {}, 0, {} });
            r.statements = OrderMailStatements();
            WriteHtml(adv->Prepare(r, id, {}, {}), file);
        });
    }
    void TearDown() override
    {
        if (!previous.isEmpty())
            QDir::setCurrent(previous);
        OutputTest::TearDown();
    }
    QTemporaryDir work;
    QString previous;
    ScriptedAddressee addressee;
    CurlSmtpMailer mailer;
    std::unique_ptr<SendOrderByEmail> mail;
};

} // namespace

TEST_F(MailTest, TheCurrentOrderIsSentAsHtml)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.start(QStringLiteral("station"), QStringLiteral("s3cret-Pa55"))) << "python3-aiosmtpd is needed";
    shared.inSMTPPort = sink.port;
    // an HTML export of another order lies in the file
    QDir().mkpath(QStringLiteral("Reports"));
    // A stale message of another order is left in the file. The send must replace it, which the
    // missing "9999" in the body proves.
    QFile stale(SendOrderByEmail::MessageFile());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("<html><body>Order 9999 of someone else</body></html>");
    stale.close();

    addressee.answer = QStringLiteral("central@example.org");
    // The padded restaurant name leads to the Central1 entry being proposed, and the whole
    // restaurant list is offered. The envelope's user shows that the sink received a login.
    ASSERT_TRUE(mail->SendByEmailItemClick({ kOrder, QStringLiteral("1001"), 1, QStringLiteral(" Central ") }));
    EXPECT_EQ(addressee.proposed, QStringLiteral("Central1"));
    EXPECT_EQ(addressee.offered, shared.RestaurantEmails);
    const QByteArray m = sink.message(1);
    ASSERT_FALSE(m.isEmpty());
    EXPECT_EQ(header(m, "Subject"), QStringLiteral("delivery order -1001"));
    EXPECT_EQ(header(m, "To"), QStringLiteral("central@example.org"));
    EXPECT_EQ(header(m, "From"), QStringLiteral("station@example.org"));
    EXPECT_EQ(header(m, "Reply-To"), QStringLiteral("manager@example.org"));
    EXPECT_EQ(header(m, "Sender"), QStringLiteral("manager@example.org"));
    EXPECT_EQ(header(m, "Content-Type"), QStringLiteral("text/html; charset=utf-8"));
    const QString html = body(m);
    EXPECT_TRUE(html.contains(QStringLiteral("Margherita pizza"))) << html.left(400).toStdString();
    EXPECT_TRUE(html.contains(QString::fromUtf8("№ 1001")));
    EXPECT_FALSE(html.contains(QStringLiteral("9999")));
    const QJsonObject env = sink.envelope(1);
    EXPECT_EQ(env[QStringLiteral("from")].toString(), QStringLiteral("station@example.org"));
    EXPECT_EQ(env[QStringLiteral("to")].toVariant().toStringList(), QStringList { QStringLiteral("central@example.org") });
    EXPECT_EQ(env[QStringLiteral("user")].toString(), QStringLiteral("station"));
    EXPECT_TRUE(ui.shown.isEmpty());
    EXPECT_EQ(shared.CommandPause, 0);
    // the password reaches the server only
    QFile log(shared.LogFileName());
    // The password must not appear in the log; the check runs only when a log file exists.
    if (log.open(QIODevice::ReadOnly))
        EXPECT_FALSE(log.readAll().contains("s3cret"));

    // a character set of the settings
    shared.stSMTPCharSet = QStringLiteral("windows-1251");
    // With a character set in the settings, the body declares it and the subject becomes a base64
    // encoded word. An empty restaurant proposes nothing.
    ASSERT_TRUE(mail->SendByEmailItemClick({ kOrder, QString::fromUtf8("1001-й"), 0, {} }));
    const QByteArray m2 = sink.message(2);
    EXPECT_EQ(header(m2, "Content-Type"), QStringLiteral("text/html; charset=windows-1251"));
    EXPECT_TRUE(header(m2, "Subject").startsWith(QStringLiteral("=?windows-1251?B?")));
    EXPECT_TRUE(addressee.proposed.isEmpty()); // no restaurant: nothing proposed
}

TEST_F(MailTest, FailuresShowTheServersText)
{
    addressee.answer = QStringLiteral("central@example.org");
    // nothing listens on the port: the connection fails
    QTcpServer probe;
    // The free port is closed before sending, so the connection is refused. The message starts
    // with the fixed prefix, quotes the error text and leaves out the password.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    shared.inSMTPPort = probe.serverPort();
    probe.close();
    EXPECT_FALSE(mail->SendByEmailItemClick({ kOrder, QStringLiteral("1001"), 1, QStringLiteral("Central") }));
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Error"));
    EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("Error of connection to SMTP-server!\rError text: \"")))
        << ui.shown[0].text.toStdString();
    EXPECT_TRUE(ui.shown[0].text.endsWith(QLatin1Char('"')));
    EXPECT_FALSE(ui.shown[0].text.contains(QStringLiteral("s3cret")));

    // the server refuses the recipient: its answer is shown
    SmtpSink sink;
    // This sink needs no login, and the user is cleared. It refuses the recipient with a 550
    // reply, which appears in the shown text, and stores no message.
    ASSERT_TRUE(sink.start());
    shared.inSMTPPort = sink.port;
    shared.stSMTPUser.clear();
    addressee.answer = QStringLiteral("refused@example.org");
    EXPECT_FALSE(mail->SendByEmailItemClick({ kOrder, QStringLiteral("1001"), 1, QStringLiteral("Central") }));
    ASSERT_EQ(ui.shown.size(), 2);
    EXPECT_TRUE(ui.shown[1].text.startsWith(QStringLiteral("Error of message sending: Error text \""))) << ui.shown[1].text.toStdString();
    EXPECT_TRUE(ui.shown[1].text.contains(QStringLiteral("550"))) << ui.shown[1].text.toStdString();
    EXPECT_TRUE(sink.message(1).isEmpty());

    // cancelled, or no order: nothing is sent, nothing shown
    addressee.answer = std::nullopt;
    EXPECT_FALSE(mail->SendByEmailItemClick({ kOrder, QStringLiteral("1001"), 1, {} }));
    EXPECT_FALSE(mail->SendByEmailItemClick({ 0, QStringLiteral("1001"), 1, {} }));
    EXPECT_EQ(ui.shown.size(), 2);
    EXPECT_EQ(shared.CommandPause, 0);
}
