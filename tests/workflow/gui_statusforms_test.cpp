// The archive dialog and the status dialog as real windows: their checks, their answers, and
// screenshots (build/bin/screenshots/status-*.png).

#include "core/messages.h"
#include "core/scriptedui.h"
#include "workflow/alertsound.h"
#include "workflow/changestatusform.h"
#include "workflow/toarchiveform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Saves a grab of the widget as a PNG in the build's screenshots folder, making the folder first
// so the file has somewhere to go; the result of save is not checked, so a failed screenshot never
// fails a test.
void shoot(QWidget* w, const char* name)
{
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    w->grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/status-%1.png").arg(QLatin1String(name)));
}

// Runs `step` on the modal window once it is shown.
template <class F> void whenShown(F step)
{
    // The dialog methods under test block in their own modal event loop, so `step` is queued with
    // a zero-delay timer that runs inside that loop; when no modal widget is shown yet it queues
    // itself again, polling once per pass until the dialog appears. It must be called before the
    // blocking call, and `step` is held by value in the lambda.
    QTimer::singleShot(0, [step] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            whenShown(step);
            return;
        }
        step(w);
    });
}

TEST(ToArchiveForm, ProposesChecksAndAnswers)
{
    ScriptedUi ui;
    TToArchiveForm form(ui);
    // The proposal is the departure plus 30 minutes: 18:40 + 30 min gives 19:10, the time the
    // dialog must show prefilled on the 12th.
    const QDateTime departure(QDate(2026, 12, 12), QTime(18, 40));
    const ArchiveProposal proposal { departure, departure.addSecs(30 * 60) };
    std::vector<QString> seen;
    whenShown([&](QWidget* w) {
        auto* f = qobject_cast<TToArchiveForm*>(w);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->windowTitle(), QString::fromUtf8(msg::ToArchiveCaption));
        EXPECT_EQ(f->RealTimeDE->date(), QDate(2026, 12, 12));
        EXPECT_EQ(f->RealTimeME->text(), QStringLiteral("19:10"));
        shoot(f, "archive-dialog");
        // Not later than the departure: kept open with the message.
        f->RealTimeME->setText(QStringLiteral("18:40"));
        QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
        EXPECT_TRUE(f->isVisible());
        // A time that does not parse.
        f->RealTimeME->setText(QStringLiteral("25:99"));
        QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
        EXPECT_TRUE(f->isVisible());
        // 19:25 is after the departure and parses, so this click closes the dialog; the unchecked
        // box comes back as useInStats false.
        f->RealTimeME->setText(QStringLiteral("19:25"));
        f->chbUseInStats->setChecked(false);
        QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
    });
    // ShowToArchive returns only when the dialog closes; the step queued above runs while it is
    // open, and a value comes back only on OK.
    const std::optional<ArchiveEntry> entry = form.ShowToArchive(proposal);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->realDeliveryTime, QDateTime(QDate(2026, 12, 12), QTime(19, 25)));
    EXPECT_FALSE(entry->useInStats);
    // Errors are listed in the order they were raised: the time equal to the departure first, then
    // the unparsable 25:99.
    EXPECT_EQ(ui.errors(),
        (QStringList {
            QString::fromUtf8(msg::RealTimeNotAfterDeparture), QString::fromUtf8(msg::TimeEntryError) }));

    // A second showing of the same form, closed with Cancel, gives an empty optional.
    whenShown([](QWidget* w) {
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("CancelBtn")), Qt::LeftButton);
    });
    EXPECT_FALSE(form.ShowToArchive(proposal));
}

TEST(ToArchiveForm, AsksAboutADeliveryAfterTheReturnOrLaterThanNow)
{
    // The forwarder left at 17:00 and was back at 17:40; it is 17:49 now.
    const QDate day(2026, 12, 13);
    // 17:45 is the departure plus the way time, past the 17:40 return; 17:49 is the "now" the form
    // compares against, so the test does not depend on the clock.
    ArchiveProposal proposal;
    proposal.departure = QDateTime(day, QTime(17, 0));
    proposal.proposed = QDateTime(day, QTime(17, 45)); // departure + way time: after the return
    proposal.returned = QDateTime(day, QTime(17, 40));
    proposal.now = QDateTime(day, QTime(17, 49));
    struct Case {
        const char* typed;
        bool keep; // the answer to the question, when one is asked
        const char* question; // empty: none asked
        bool accepted;
    };
    // 17:30 is before the return and before now, so no question is asked. 17:45 is after the
    // return, so a question is asked: answering no keeps the dialog open, answering yes accepts.
    // 18:15 is after the return and also after now, and the expected text starts with the return
    // question.
    const Case cases[] = {
        { "17:30", false, "", true },
        { "17:45", false,
            "The delivery time entered, 13.12.2026 17:45, is after the forwarder's return at 13.12.2026 17:40.\nKeep it?",
            false },
        { "17:45", true, "The delivery time entered", true },
        { "18:15", true, "The delivery time entered, 13.12.2026 18:15", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedUi ui;
        TToArchiveForm form(ui);
        // Preloads the answer ScriptedUi gives to any confirm question; cases without a question
        // never use it.
        ui.answerConfirm(c.keep);
        bool stillOpen = false;
        whenShown([&](QWidget* w) {
            auto* f = qobject_cast<TToArchiveForm*>(w);
            ASSERT_TRUE(f);
            f->RealTimeME->setText(QString::fromLatin1(c.typed));
            QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
            // Visibility is read right after the click; a dialog still open is rejected so that
            // ShowToArchive returns and the loop can go on.
            stillOpen = f->isVisible();
            if (stillOpen)
                f->reject();
        });
        const std::optional<ArchiveEntry> entry = form.ShowToArchive(proposal);
        EXPECT_EQ(entry.has_value(), c.accepted);
        EXPECT_EQ(stillOpen, !c.accepted);
        if (QString::fromLatin1(c.question).isEmpty()) {
            EXPECT_TRUE(ui.shown.isEmpty());
        } else {
            ASSERT_EQ(ui.shown.size(), 1);
            EXPECT_EQ(ui.shown[0].kind, QStringLiteral("confirm"));
            EXPECT_TRUE(ui.shown[0].text.startsWith(QString::fromUtf8(c.question))) << ui.shown[0].text.toStdString();
        }
        // An accepted entry carries the typed time on the proposal's day, for example 18:15
        // becomes 13.12.2026 18:15.
        if (entry)
            EXPECT_EQ(entry->realDeliveryTime, QDateTime(day, QTime::fromString(QString::fromLatin1(c.typed), "hh:mm")));
    }
    // Later than now, with no return entered.
    ScriptedUi ui;
    TToArchiveForm form(ui);
    // With no return, 18:15 is compared only with now (17:49), so the one question is the "later
    // than now" one, checked word for word.
    proposal.returned = {};
    ui.answerConfirm(true);
    whenShown([](QWidget* w) {
        auto* f = qobject_cast<TToArchiveForm*>(w);
        f->RealTimeME->setText(QStringLiteral("18:15"));
        QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
    });
    ASSERT_TRUE(form.ShowToArchive(proposal));
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown[0].text,
        QStringLiteral("The time entered, 13.12.2026 18:15, is later than now (13.12.2026 17:49).\nKeep it?"));
}

TEST(ToArchiveForm, EntryCheck)
{
    const QDateTime dep(QDate(2026, 12, 12), QTime(23, 50));
    QDateTime out;
    // The departure is 23:50 on the 12th, and 00:10 typed on the 13th is twenty minutes later, so
    // it passes; the parsed moment is written to `out`.
    EXPECT_TRUE(ArchiveEntryError(QDate(2026, 12, 13), QStringLiteral("00:10"), dep, &out).isEmpty());
    EXPECT_EQ(out, QDateTime(QDate(2026, 12, 13), QTime(0, 10)));
    // A time equal to the departure is refused; the call with three arguments shows `out` may be
    // left out.
    EXPECT_EQ(ArchiveEntryError(QDate(2026, 12, 12), QStringLiteral("23:50"), dep),
        QString::fromUtf8(msg::RealTimeNotAfterDeparture));
    // Blank fields in the time mask fail to parse and give the time-entry message.
    EXPECT_EQ(ArchiveEntryError(QDate(2026, 12, 12), QStringLiteral("  :  "), dep),
        QString::fromUtf8(msg::TimeEntryError));
    // With an invalid departure there is nothing to be later than, so any parsable time passes.
    EXPECT_TRUE(ArchiveEntryError(QDate(2026, 12, 12), QStringLiteral("09:00"), QDateTime()).isEmpty());
}

TEST(ChangeStatusForm, ListsTheStatusesAndAnswersThePosition)
{
    const QStringList names { "Waiting", "In production", "Sent", "Delivered", "Archived", "Edited",
        "Kitchen ready" };
    // One form object serves all three showings below.
    TFormChangeStatus form;
    whenShown([&](QWidget* w) {
        auto* f = qobject_cast<TFormChangeStatus*>(w);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->windowTitle(), QString::fromUtf8(msg::ChangeStatusCaption));
        const auto radios = f->StatusesRG->findChildren<QRadioButton*>();
        ASSERT_EQ(radios.size(), names.size());
        // The preselected position 5 is read back unchanged while the dialog is open.
        EXPECT_EQ(f->position(), 5);
        shoot(f, "status-dialog");
        // The button named Status2 answers position 1, so button names count from one and
        // positions from zero.
        f->findChild<QRadioButton*>(QStringLiteral("Status2"))->click();
        QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("SaveBtn")), Qt::LeftButton);
    });
    EXPECT_EQ(form.ChooseStatus(names, 5), 1);
    // No preselection and Save: nothing chosen.
    whenShown([](QWidget* w) {
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("SaveBtn")), Qt::LeftButton);
    });
    // With -1 nothing is preselected, and Save alone answers no position.
    EXPECT_FALSE(form.ChooseStatus(names, -1));
    whenShown([](QWidget* w) {
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("CancelBtn")), Qt::LeftButton);
    });
    // Cancel answers nothing even when a status is preselected.
    EXPECT_FALSE(form.ChooseStatus(names, 2));
}

TEST(AlertSound, PlaysForTheGivenTimeWithoutBlocking)
{
    // The duration is a fraction of a day: 2/86400 of a day is 2 s, giving 2000 ms.
    EXPECT_EQ(AlertDurationMs(2.0 / 86400.0), 2000);
    EXPECT_EQ(AlertDurationMs(0.0), 0);
    AlertSound sound;
    // An empty path or a zero duration is refused before anything is played.
    EXPECT_FALSE(sound.Play(QString(), 1000));
    EXPECT_FALSE(sound.Play(QStringLiteral(DSP_SOURCE_DIR "/README.md"), 0));
    // With no sound output the remaining checks cannot run; the two checks above still hold, and
    // the test is skipped.
    if (!AlertSound::available()) {
        // No sound device (or no Qt Multimedia): nothing is started, nothing breaks.
        EXPECT_FALSE(sound.Play(QStringLiteral(DSP_SOURCE_DIR "/README.md"), 150));
        EXPECT_FALSE(sound.isPlaying());
        GTEST_SKIP() << "no sound output device";
    }
    // A second of silence (8 kHz, 16-bit mono), played for 150 ms.
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("beep.wav"));
    {
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QDataStream out(&f);
        out.setByteOrder(QDataStream::LittleEndian);
        // 16000 data bytes are one second: 8000 samples a second at 2 bytes each.
        const quint32 data = 16000;
        out.writeRawData("RIFF", 4);
        // The RIFF size counts everything after this field: 4 bytes of "WAVE", the 24-byte fmt
        // chunk and the 8-byte data header, 36 bytes in all, plus the data.
        out << quint32(36 + data);
        out.writeRawData("WAVEfmt ", 8);
        // fmt chunk: size 16, PCM format 1, one channel, 8000 Hz, 16000 bytes a second, 2-byte
        // blocks, 16 bits a sample.
        out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
            << quint16(16);
        out.writeRawData("data", 4);
        out << data;
        f.write(QByteArray(int(data), '\0'));
    }
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(sound.Play(wav, 150));
    // Play must return almost at once; the 150 ms of playing happens afterwards, in the event
    // loop.
    EXPECT_LT(t.elapsed(), 100); // returned at once
    EXPECT_TRUE(sound.isPlaying());
    // qWait keeps the event loop running so playback can stop itself; the 3 s cap stops a sound
    // that never ends from hanging the test.
    while (sound.isPlaying() && t.elapsed() < 3000)
        QTest::qWait(20);
    EXPECT_FALSE(sound.isPlaying());
}

} // namespace
