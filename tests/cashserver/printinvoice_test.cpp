// "Print of Invoice" on a demo database and the simulator: what the cash server receives, the
// holder lines of the client, the preview setting, and the main window hidden and shown again
// with RefreshAllowed cleared for the whole print, also when the request fails.

#include "cashserver/vx7client.h"
#include "core/errors.h"
#include "core/station.h"
#include "simserver.h"
#include "support/demodm.h"
#include "workflow/printinvoice.h"

#include <QDir>

namespace {

// Records the hides and shows and the refresh flag at each.
class WindowRecorder final : public MainWindowVisibility {
public:
    // Keeps a reference to the fixture's Shared, so that object must outlive the recorder; only
    // the RefreshAllowed flag is read from it.
    explicit WindowRecorder(Shared& shared)
        : m_shared(shared)
    {
    }
    // Appends one entry per call; the "+refresh" suffix appears only if RefreshAllowed was still
    // true when the window was hidden, so the list {"hide", "show"} proves the flag was cleared at
    // both moments.
    void hideMainWindow() override { events << (m_shared.RefreshAllowed ? "hide+refresh" : "hide"); }
    void showMainWindow() override { events << (m_shared.RefreshAllowed ? "show+refresh" : "show"); }
    QStringList events;

private:
    Shared& m_shared;
};

// The tests expect this order to go out as visit "133" and ident "1331".
constexpr qint64 OrderId = 133001331; // visit 133, ident 1331, client 8

class PrintInvoiceTest : public dsp::test::DemoDmTest {
protected:
    void SetUp() override
    {
        DemoDmTest::SetUp();
        // Stops early when the base setup failed or skipped, so no simulator or client is built
        // without a database.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The program directory is laid out under this test's log directory, so each run gets its
        // own copy of the VX7Query files.
        shared.ProgramDir = vx7sim::LayProgramDir(QDir(logDir.path()).filePath(QStringLiteral("prog")),
            QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
        // The simulator's demo state is built from the fixture clock, so its times line up with
        // what the station sees.
        sim = std::make_unique<vx7sim::Server>(vx7sim::DemoState(clock.now()));
        sim->start();
        shared.VXServerAddress = sim->address();
        client = std::make_unique<VX7Client>(shared, std::make_unique<HttpVX7Transport>(1'000, 3'000));
        station.dm = dm.get();
        station.cash = client.get();
        // Starts true so the tests can tell that the print cleared it during the run and set it
        // back afterwards.
        shared.RefreshAllowed = true;
    }
    void setHolder(const QString& text)
    {
        // A null QString binds SQL NULL rather than an empty string; that gives the "no card text"
        // case. The commit makes the change visible to the print, which reads through dm rather
        // than this connection.
        other.execute(QStringLiteral("UPDATE DLV_CLIENTS SET FULL_DATA = ? WHERE CLIENT_ID = 8"),
            { text.isNull() ? QVariant() : QVariant(text) });
        other.commit();
    }

    std::unique_ptr<vx7sim::Server> sim;
    std::unique_ptr<VX7Client> client;
    // The station starts with only shared, ui and clock; SetUp fills in dm and cash once they
    // exist.
    Station station { shared, ui, clock };
    WindowRecorder window { shared };
};

} // namespace

TEST_F(PrintInvoiceTest, SendsTheOrderWithItsHolderLines)
{
    // reportsToValue goes to shared.boReportsToValue; when it is false the request is expected to
    // carry preview "True".
    struct Case {
        const char* name;
        QString holder;
        bool reportsToValue;
        bool sent;
        QString fragment;
        QString preview;
    };
    const Case cases[] = {
        { "declaration dropped, printed without preview",
            QString::fromUtf8(
                "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Holder><F_Name>Ольга</F_Name></Holder>\r\n"),
            true, true, QString::fromUtf8("<HolderXML><Holder><F_Name>Ольга</F_Name></Holder></HolderXML>"), "False" },
        { "preview when reports do not go to the printer", QStringLiteral("<Holder><Holder_ID>1</Holder_ID></Holder>"), false, true,
            QStringLiteral("<HolderXML><Holder><Holder_ID>1</Holder_ID></Holder></HolderXML>"), "True" },
        { "no card text: an empty holder", QString(), true, true, QStringLiteral("<HolderXML/>"), "False" },
        { "only a declaration: nothing sent", QStringLiteral("<?xml version=\"1.0\"?>"), true, false, {},
            {} },
    };
    // The expected wait time is read from the database so the check does not depend on the demo
    // data's exact value.
    const QDateTime wait
        = otherValue(QStringLiteral("SELECT WAIT_DELIVERY_TIME FROM DLV_ORDERS WHERE ORDER_ID = 133001331"))
              .toDateTime();
    ASSERT_TRUE(wait.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setHolder(c.holder);
        shared.boReportsToValue = c.reportsToValue;
        sim->clearReceived();
        window.events.clear();
        // Run returns whether a QPrintInvoice request was actually sent.
        EXPECT_EQ(PrintInvoice(station, window).Run(OrderId), c.sent);
        // The window is hidden and shown even in the declaration-only case, where nothing is sent,
        // and neither event carries "+refresh".
        EXPECT_EQ(window.events, (QStringList { "hide", "show" }));
        EXPECT_TRUE(shared.RefreshAllowed);
        auto got = sim->received(QStringLiteral("QPrintInvoice"));
        ASSERT_EQ(got.size(), c.sent ? 1u : 0u);
        // Nothing was sent, so there are no parameters to check.
        if (!c.sent)
            continue;
        const vx7sim::Request& r = got[0].request;
        EXPECT_EQ(r.param("visit"), QStringLiteral("133"));
        EXPECT_EQ(r.param("ident"), QStringLiteral("1331"));
        // This order has no car information, so the parameter is sent empty.
        EXPECT_EQ(r.param("CarInfo"), QString());
        EXPECT_EQ(r.param("print"), QStringLiteral("True"));
        EXPECT_EQ(r.param("preview"), c.preview);
        // The time goes out to the second with a literal "T" separator and no zone suffix.
        EXPECT_EQ(r.param("waitdeliverytime"), wait.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        EXPECT_EQ(QString::fromUtf8(r.fragment), c.fragment);
    }
}

TEST_F(PrintInvoiceTest, WindowComesBackWhenTheCashServerFails)
{
    setHolder(QStringLiteral("<Holder><Holder_ID>1</Holder_ID></Holder>")); // not what an earlier test of the suite left
    // The simulator answers QPrintInvoice with this error text, and the client turns it into a
    // StationError carrying the same message.
    sim->setFault(vx7sim::Fault::error(QStringLiteral("Printer is off"), QStringLiteral("QPrintInvoice")));
    try {
        PrintInvoice(station, window).Run(OrderId);
        FAIL() << "the error was not raised";
    } catch (const StationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Printer is off"));
    }
    // Although Run threw, the window was shown again and the refresh flag restored.
    EXPECT_EQ(window.events, (QStringList { "hide", "show" }));
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(PrintInvoiceTest, UnknownOrderSendsNothing)
{
    // An id with no order behind it returns false before the window is touched or any request is
    // made.
    EXPECT_FALSE(PrintInvoice(station, window).Run(999000001));
    EXPECT_TRUE(window.events.isEmpty());
    EXPECT_TRUE(sim->received().empty());
    EXPECT_TRUE(shared.RefreshAllowed);
}
