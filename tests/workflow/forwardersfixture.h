#pragma once
// A demo delivery database on the test server, the cash-server simulator, a station on both,
// a program folder of its own (also the current folder while a test runs, for "EXP_SMS.TXT"),
// the SMS outbox of the sample plug-in, and scripted forwarder dialogs.

#include "cashserver/vx7client.h"
#include "cashserver/vx7transport.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/station.h"
#include "db/foresight.h"
#include "simserver.h"
#include "support/demodm.h"
#include "workflow/departures.h"
#include "workflow/forwarders.h"
#include "workflow/setforwarder.h"
#include "workflow/sms.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <deque>

using dsp::test::DemoDmTest;

// Answers the choice window: the row of the employee with the given ident (or cancels), and
// the car entry with the given id (-1: none).
class ScriptedChoice final : public PersonChoiceDialog {
public:
    std::optional<qint64> pick;
    qint32 carId = -1;
    bool followCarOfRow = false; // take the car the window would select for the row
    PersonChoiceSetup last;

    std::optional<PersonChoiceAnswer> choose(const PersonChoiceSetup& setup) override
    {
        last = setup;
        if (!pick)
            return std::nullopt;
        PersonChoiceAnswer a;
        for (size_t r = 0; r < setup.list.rows.size(); ++r)
            if (setup.list.rows[r].employee && setup.list.rows[r].employee->ident == *pick)
                a.row = int(r);
        if (followCarOfRow && setup.carForRow) {
            if (auto c = setup.carForRow(a.row))
                a.carIndex = *c;
        } else {
            for (size_t i = 0; i < setup.cars.size(); ++i)
                if (setup.cars[i].id == carId)
                    a.carIndex = int(i);
        }
        return a;
    }
};

// Types the entries one after another; the window closes when one is accepted or when the
// script ends (cancel).
class ScriptedDeparture final : public DepartureDialog {
public:
    std::deque<std::pair<QDate, QString>> entries;
    DepartureSetup last;
    bool run(
        const DepartureSetup& setup, const std::function<bool(const QDate&, const QString&)>& accept) override
    {
        last = setup;
        while (!entries.empty()) {
            auto [d, t] = entries.front();
            entries.pop_front();
            if (accept(d, t))
                return true;
        }
        return false;
    }
};

class ForwardersTest : public DemoDmTest {
protected:
    void SetUp() override
    {
        DemoDmTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(progDir.isValid());
        shared.ProgramDir
            = vx7sim::LayProgramDir(progDir.path(), QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
        sim = std::make_unique<vx7sim::Server>(vx7sim::DemoState(clock.now()));
        sim->start();
        shared.VXServerAddress = sim->address();
        cash = std::make_unique<VX7Client>(shared, std::make_unique<HttpVX7Transport>(1000, 3000));
        station = std::make_unique<Station>(Station { shared, ui, clock, dm.get(), cash.get() });
        shared.ForwarderRoles = QStringList { QStringLiteral("5") };
        outbox = QDir(progDir.path()).filePath(QStringLiteral("outbox.txt"));
        qputenv("DSP_SMS_OUTBOX", outbox.toLocal8Bit());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(progDir.path());
        SetSmsPluginDir(QString());
    }
    void TearDown() override
    {
        if (!oldCwd.isEmpty())
            QDir::setCurrent(oldCwd);
        for (const QString& sql : restore)
            exec(sql);
        DemoDmTest::TearDown();
    }
    // A change on the other connection, undone after the test.
    void change(const QString& sql, const QString& undo)
    {
        exec(sql);
        restore.prepend(undo);
    }
    void exec(const QString& sql)
    {
        fb::Statement st(other, sql);
        st.execute();
        other.commit();
    }
    void installPlugin()
    {
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(DSP_SMS_PLUGIN), QDir(progDir.path()).filePath(QStringLiteral("libSendSMS.so"))));
    }
    void writeTemplate(const QByteArray& line)
    {
        QFile f(QDir(progDir.path()).filePath(QStringLiteral("EXP_SMS.TXT")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(line);
    }
    QStringList sent() const
    {
        QFile f(outbox);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringDecoder cp1251("windows-1251");
        return QString(cp1251.decode(f.readAll())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The courier board's evening (the station's model: every zone 30 minutes each way):
    // Ivan Sokolov (2001, order 133) left 10 minutes ago, back in 50; Nikita Lebedev (2006,
    // order 132) left 100 minutes ago, late back since 40; Pavel Orlov (2002) took order 131 out
    // 40 minutes ago, back in 20. The forwarders are marked.
    void sendOutForTheBoard(Foresight& foresight)
    {
        TravelModel model;
        for (qint64 zone = 0; zone <= 6; ++zone)
            for (int i = 0; i < 5; ++i)
                model.add(zone, clock.now().addDays(-1), clock.now().addDays(-1).addSecs(30 * 60));
        foresight.setModel(model);
        station->foresight = &foresight;
        const QDateTime now = clock.now();
        departure(133001331, 2001, now.addSecs(-10 * 60));
        departure(132001321, 2006, now.addSecs(-100 * 60));
        exec(QStringLiteral("UPDATE DLV_ORDERS SET STATUS = 3, EXPEDITOR_ID = 2002 WHERE ORDER_ID = 131001311"));
        departure(131001311, 2002, now.addSecs(-40 * 60));
        MarkForwarders(*station);
    }
    void departure(qint64 order, qint64 forwarder, const QDateTime& sent)
    {
        fb::Statement st(other, QStringLiteral("UPDATE DLV_EXPEDITORS_WORK SET EXPEDITOR_ID = ?, SEND_TIME = ?, "
                                               "RETURN_TIME = NULL WHERE ORDER_ID = ?"));
        st.execute({ forwarder, sent, order });
        other.commit();
    }
    std::vector<qint64> idents(const PersonList& list, int from = 1) const
    {
        std::vector<qint64> out;
        for (size_t r = size_t(from); r < list.rows.size(); ++r)
            out.push_back(list.rows[r].employee ? list.rows[r].employee->ident : 0);
        return out;
    }

    QTemporaryDir progDir;
    QString outbox;
    QString oldCwd;
    QStringList restore;
    std::unique_ptr<vx7sim::Server> sim;
    std::unique_ptr<VX7Client> cash;
    std::unique_ptr<Station> station;
};
