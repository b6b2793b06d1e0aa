// The settings editor "Options" under Xvfb over real settings files: which sections and keys it
// shows, the editors by prefix and name, the roles' check list, "Now" in a time key, two rows
// sharing a caption, Cancel leaving the file byte for byte, OK keeping comments and hidden
// sections, secrets written only when edited, and a read-only file reported.

#include "core/clock.h"
#include "core/profile.h"
#include "core/scriptedui.h"
#include "core/shared.h"
#include "core/tiniform.h"
#include "support/stationfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Settings file for the fixture. Section captions come from [INI_Section_Names] and key captions
// from [INI_Values_Name]. The tests expect a key to become a row only when its section has a
// caption, the key has a caption and the key has a value. [Hidden] has no section caption,
// inMissing has no key caption and inNotInFile has no value, so none of the three is shown.
// stFirst and stSecond share one caption. Each other key exercises one editor, picked by prefix
// or, for stLabelsPort and st11, by name.
const char* const SampleIni = R"(; site settings
[Servers]
; database account
dbuname=8625262322161D1586
dbpass=8625262322161D1586
stDefCharSet=WIN1251
stCSKey=secret-one
inrestid=2

[Settings]
stExpRoles=11,12
tiTimeForGetPacks=Now
boUseCallCenter=1
clAlarm=255
inPersonalRole=12
stAdditionalStream=7
inMissing=5
daStart=01.02.2026
dtLast=Now
flRate=1,5
biNotes=free text
stLabelsPort=COM2:
st11=wOffice printer

[Hidden]
; never shown: no caption for this section
boSecret=1

[Twins]
stFirst=one
stSecond=two

[INI_Section_Names]
Servers=Servers
Settings=Station settings
Twins=Twins

[INI_Values_Name]
dbuname=User
dbpass=Password
stDefCharSet=Character set
stCSKey=CardSystem key
inrestid=Restaurant
stExpRoles=Forwarder roles
tiTimeForGetPacks=Packet period
boUseCallCenter=Call centre
clAlarm=Alarm colour
inPersonalRole=Login role
stAdditionalStream=Additional stream
boSecret=Secret flag
inNotInFile=Absent key
stFirst=Same caption
stSecond=Same caption
daStart=Start date
dtLast=Last run
flRate=Rate
biNotes=Notes
stLabelsPort=Labels port
st11=Invoice printer
)";

// Fixture shared by the editor tests. Each test gets a fresh copy of SampleIni in its own
// temporary folder and a Shared holding the roles and restaurants that the combo boxes list. It
// also gets a ScriptedUi that records the messages the form would show, and a clock frozen at one
// moment so that "Now" values are predictable.
class SettingsEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to create its folder; the ASSERT stops SetUp so that no test runs
        // against an empty path.
        ASSERT_TRUE(dir.isValid());
        // WriteSettings returns the path of the written copy, which every TINIForm below opens and
        // edits.
        path = WriteSettings(dir, QString::fromUtf8(SampleIni));
        // Four roles, 10 to 13, all in restaurant 1 "Central". The role combo shows them as
        // restaurant name / role name, and the stExpRoles check list has one line per role in this
        // order.
        for (int id : { 10, 11, 12, 13 }) {
            auto r = std::make_unique<TRoleItem>();
            r->roleIdent = id;
            r->roleName = QStringLiteral("Role %1").arg(id);
            r->restIdent = 1;
            r->restName = QStringLiteral("Central");
            const QString text = r->roleName;
            // The name is copied into text first. If add takes the pointer by value, its parameter
            // may be built from r before another argument reads r->roleName, so reading the name
            // inside the call could go through an empty pointer.
            shared.Roles.add(text, std::move(r));
        }
        // Restaurants 1 and 2, so inrestid=2 resolves to "Restaurant 2".
        for (int id : { 1, 2 }) {
            auto r = std::make_unique<TRestItem>();
            r->ident = id;
            r->name = QStringLiteral("Restaurant %1").arg(id);
            const QString text = r->name;
            shared.Restaurants.add(text, std::move(r));
        }
        shared.stCodePage = QStringLiteral("windows-1251");
    }
    // Reads the whole file as raw bytes, so that Cancel and failed writes can be compared byte for
    // byte. An unreadable file yields an empty array, which then differs from any snapshot of a
    // non-empty file.
    QByteArray bytes() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Flattens the grid into one list: each top-level caption in square brackets, followed by the
    // column-0 captions of its rows. One comparison then checks order, presence and duplicates.
    QStringList captions(const TINIForm& form) const
    {
        QStringList out;
        for (int i = 0; i < form.grid()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* cat = form.grid()->topLevelItem(i);
            out << QStringLiteral("[") + cat->text(0) + QStringLiteral("]");
            for (int j = 0; j < cat->childCount(); ++j)
                out << cat->child(j)->text(0);
        }
        return out;
    }

    QTemporaryDir dir;
    QString path;
    Shared shared;
    ScriptedUi ui;
    // Frozen clock: editors that read "Now" show this time, and OK stores it, so the expected
    // values are fixed.
    ManualClock clock { QDateTime(QDate(2026, 12, 13), QTime(15, 30, 5)) };
};

TEST_F(SettingsEditorTest, ShowsOnlyDescribedSectionsAndKeysWithTheirEditors)
{
    TINIForm form(shared, ui, clock, path);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Options"));
    // Sections appear in file order under their captions. [Hidden], inMissing and inNotInFile are
    // left out, and both twin rows are listed.
    EXPECT_EQ(captions(form),
        (QStringList { "[Servers]", "User", "Password", "Character set", "CardSystem key", "Restaurant",
            "[Station settings]", "Forwarder roles", "Packet period", "Call centre", "Alarm colour", "Login role",
            "Additional stream", "Start date", "Last run", "Rate", "Notes", "Labels port", "Invoice printer", "[Twins]", "Same caption", "Same caption" }));
    // Every section starts collapsed.
    for (int i = 0; i < form.grid()->topLevelItemCount(); ++i)
        EXPECT_FALSE(form.grid()->topLevelItem(i)->isExpanded());
    // A caption is read whole in its tooltip, with where its value lives.
    EXPECT_EQ(form.grid()->topLevelItem(1)->child(1)->toolTip(0), QStringLiteral("Packet period\n[Settings] tiTimeForGetPacks"));

    // dbuname / dbpass: a row, but never their value.
    EXPECT_TRUE(qobject_cast<QLineEdit*>(form.editorFor(QStringLiteral("User")))->text().isEmpty());
    // dbpass behaves like dbuname: the row exists but its editor starts empty. The OK test shows
    // that the stored value survives a save.
    EXPECT_TRUE(qobject_cast<QLineEdit*>(form.editorFor(QStringLiteral("Password")))->text().isEmpty());
    auto* key = qobject_cast<QLineEdit*>(form.editorFor(QStringLiteral("CardSystem key")));
    ASSERT_TRUE(key);
    // The card key is masked. Unlike other rows it is written back only after being typed over, as
    // the OK test checks.
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    auto* cs = qobject_cast<QComboBox*>(form.editorFor(QStringLiteral("Character set")));
    ASSERT_TRUE(cs);
    // The character-set combo offers 25 entries and selects the stored WIN1251.
    EXPECT_EQ(cs->count(), 25);
    EXPECT_EQ(cs->currentText(), QStringLiteral("WIN1251"));
    auto* rest = qobject_cast<QComboBox*>(form.editorFor(QStringLiteral("Restaurant")));
    ASSERT_TRUE(rest);
    // inrestid=2 is looked up by ident in shared.Restaurants and shown by its name.
    EXPECT_EQ(rest->currentText(), QStringLiteral("Restaurant 2"));
    auto* role = qobject_cast<QComboBox*>(form.editorFor(QStringLiteral("Login role")));
    ASSERT_TRUE(role);
    // inPersonalRole=12 is shown as the restaurant name and the role name joined by " / ".
    EXPECT_EQ(role->currentText(), QStringLiteral("Central / Role 12"));
    auto* colour = qobject_cast<QComboBox*>(form.editorFor(QStringLiteral("Alarm colour")));
    ASSERT_TRUE(colour);
    // clAlarm=255 is shown by the name clRed, taken from the NamedColors table whose size and
    // first and last names are pinned next.
    EXPECT_EQ(colour->currentText(), QStringLiteral("clRed"));
    EXPECT_EQ(NamedColors().size(), 52);
    EXPECT_EQ(NamedColors().front().first, QStringLiteral("clBlack"));
    EXPECT_EQ(NamedColors().back().first, QStringLiteral("clWindowText"));
    auto* stream = qobject_cast<QComboBox*>(form.editorFor(QStringLiteral("Additional stream")));
    ASSERT_TRUE(stream);
    // stAdditionalStream=7 matches nothing the form offers, so the combo holds a single blank
    // entry and selects it. OK then writes -1, not 7.
    EXPECT_EQ(stream->count(), 1);
    EXPECT_TRUE(stream->currentText().isEmpty());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(form.editorFor(QStringLiteral("Call centre")))->isChecked());

    // "Now" shows the current time; stExpRoles 11,12 ticks 11 and 12 of 10..13.
    auto* period = qobject_cast<QTimeEdit*>(form.editorFor(QStringLiteral("Packet period")));
    ASSERT_TRUE(period);
    // tiTimeForGetPacks=Now is resolved through the frozen clock, not the system time.
    EXPECT_EQ(period->time(), QTime(15, 30, 5));
    auto* roles = qobject_cast<QListWidget*>(form.editorFor(QStringLiteral("Forwarder roles")));
    ASSERT_TRUE(roles);
    ASSERT_EQ(roles->count(), 4);
    QList<bool> ticked;
    for (int i = 0; i < 4; ++i)
        ticked << (roles->item(i)->checkState() == Qt::Checked);
    // stExpRoles=11,12 checked against roles 10..13, in insertion order, ticks the second and
    // third lines.
    EXPECT_EQ(ticked, (QList<bool> { false, true, true, false }));

    // Dates, date-times, numbers, memos, ports, printers (a stored printer that is not installed
    // is still shown).
    EXPECT_EQ(qobject_cast<QDateEdit*>(form.editorFor(QStringLiteral("Start date")))->date(), QDate(2026, 2, 1));
    // dtLast=Now takes both the date and the time from the clock.
    EXPECT_EQ(qobject_cast<QDateTimeEdit*>(form.editorFor(QStringLiteral("Last run")))->dateTime(), clock.now());
    // flRate is stored with a decimal comma, 1,5, yet is read as 1.5. The OK test shows it is
    // written back with a point.
    EXPECT_DOUBLE_EQ(qobject_cast<QDoubleSpinBox*>(form.editorFor(QStringLiteral("Rate")))->value(), 1.5);
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(form.editorFor(QStringLiteral("Notes")))->toPlainText(), QStringLiteral("free text"));
    auto* port = qobject_cast<QComboBox*>(form.editorFor(QStringLiteral("Labels port")));
    ASSERT_TRUE(port);
    // Port combos start with a "( None )" entry; the stored COM2: is then selected.
    EXPECT_EQ(port->itemText(0), QStringLiteral("( None )"));
    EXPECT_EQ(port->currentText(), QStringLiteral("COM2:"));
    auto* printer = qobject_cast<QComboBox*>(form.editorFor(QStringLiteral("Invoice printer")));
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->itemText(0), QStringLiteral("( None )"));
    // st11 names a printer that need not be installed on the test machine. The combo still lists
    // it after "( None )" and selects it.
    EXPECT_EQ(printer->currentText(), QStringLiteral("wOffice printer"));

    // Screenshot for manual inspection. Expanding every section and setting a fixed size make all
    // rows visible, and the 50 ms wait lets layout and painting settle before grab().
    form.grid()->expandAll();
    form.resize(640, 900);
    QTest::qWait(50);
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    // DSP_BIN_DIR comes from the build. The save result is checked, so an unusable screenshot
    // folder fails the test.
    EXPECT_TRUE(form.grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/settings-editor.png")));
}

TEST_F(SettingsEditorTest, OkWritesRowsKeepsTheRestAndTwinCaptionsWriteTheLaterKey)
{
    TINIForm form(shared, ui, clock, path);
    // BuildGrid fills the grid without showing the window, which is all WriteRows needs here.
    form.BuildGrid();
    // Both "Same caption" rows write into stSecond: the last row wins, stFirst keeps "one".
    const auto twins = form.grid()->findItems(QStringLiteral("Same caption"), Qt::MatchExactly | Qt::MatchRecursive, 0);
    ASSERT_EQ(twins.size(), 2);
    qobject_cast<QLineEdit*>(form.grid()->itemWidget(twins[0], 1))->setText(QStringLiteral("first edited"));
    qobject_cast<QLineEdit*>(form.grid()->itemWidget(twins[1], 1))->setText(QStringLiteral("second edited"));
    qobject_cast<QCheckBox*>(form.editorFor(QStringLiteral("Call centre")))->setChecked(false);
    // WriteRows stores the rows and saves the file. True means the write succeeded, and, as
    // checked next, nothing was reported.
    ASSERT_TRUE(form.WriteRows());
    EXPECT_TRUE(ui.errors().isEmpty());

    IniFile ini(path);
    EXPECT_EQ(*ini.value("Twins", "stFirst"), QStringLiteral("one"));
    EXPECT_EQ(*ini.value("Twins", "stSecond"), QStringLiteral("second edited"));
    // The roles are rewritten from the ticks even when unchanged, each id followed by a comma:
    // 11,12 becomes "11,12,".
    EXPECT_EQ(*ini.value("Settings", "stExpRoles"), QStringLiteral("11,12,"));
    // The word Now is not kept. The time the editor showed, taken from the clock, is stored as
    // hours:minutes:seconds.
    EXPECT_EQ(*ini.value("Settings", "tiTimeForGetPacks"), QStringLiteral("15:30:05"));
    EXPECT_EQ(*ini.value("Settings", "boUseCallCenter"), QStringLiteral("0"));
    EXPECT_EQ(*ini.value("Settings", "clAlarm"), QStringLiteral("255"));
    EXPECT_EQ(*ini.value("Settings", "inPersonalRole"), QStringLiteral("12"));
    // The blank entry selected for stream 7 is written as -1.
    EXPECT_EQ(*ini.value("Settings", "stAdditionalStream"), QStringLiteral("-1"));
    EXPECT_EQ(*ini.value("Servers", "inrestid"), QStringLiteral("2"));
    EXPECT_EQ(*ini.value("Settings", "daStart"), QStringLiteral("01.02.2026"));
    // The date-time is written as day.month.year followed by the time, both taken from the clock
    // rather than the word Now.
    EXPECT_EQ(*ini.value("Settings", "dtLast"), QStringLiteral("13.12.2026 15:30:05"));
    // The comma read from 1,5 is written as a point.
    EXPECT_EQ(*ini.value("Settings", "flRate"), QStringLiteral("1.5"));
    EXPECT_EQ(*ini.value("Settings", "biNotes"), QStringLiteral("free text"));
    // The printer that is not installed is written back unchanged.
    EXPECT_EQ(*ini.value("Settings", "st11"), QStringLiteral("wOffice printer"));
    // Unshown keys and sections, secrets left alone, comments kept.
    EXPECT_EQ(*ini.value("Servers", "dbuname"), QStringLiteral("8625262322161D1586"));
    EXPECT_EQ(*ini.value("Servers", "dbpass"), QStringLiteral("8625262322161D1586"));
    EXPECT_EQ(*ini.value("Servers", "stCSKey"), QStringLiteral("secret-one"));
    EXPECT_EQ(*ini.value("Settings", "inMissing"), QStringLiteral("5"));
    EXPECT_EQ(*ini.value("Hidden", "boSecret"), QStringLiteral("1"));
    // A captioned key that is absent from the file is not added by OK.
    EXPECT_FALSE(ini.value("Settings", "inNotInFile").has_value());
    const QStringList lines = ReadLines(path);
    EXPECT_EQ(lines.value(0), QStringLiteral("; site settings"));
    EXPECT_TRUE(lines.contains(QStringLiteral("; never shown: no caption for this section")));
    EXPECT_TRUE(lines.contains(QStringLiteral("; database account")));

    // A secret is written once the user has typed it.
    form.BuildGrid();
    auto* key = qobject_cast<QLineEdit*>(form.editorFor(QStringLiteral("CardSystem key")));
    key->selectAll();
    QTest::keyClicks(key, QStringLiteral("secret-two"));
    ASSERT_TRUE(form.WriteRows());
    // A fresh IniFile reads from disk, so this checks what WriteRows actually saved.
    EXPECT_EQ(*IniFile(path).value("Servers", "stCSKey"), QStringLiteral("secret-two"));
}

TEST_F(SettingsEditorTest, CancelLeavesTheFileByteForByte)
{
    // The snapshot is taken before the form opens, so any write made by opening, editing or
    // cancelling shows up.
    const QByteArray before = bytes();
    TINIForm form(shared, ui, clock, path);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    qobject_cast<QCheckBox*>(form.editorFor(QStringLiteral("Call centre")))->setChecked(false);
    qobject_cast<QListWidget*>(form.editorFor(QStringLiteral("Forwarder roles")))->item(0)->setCheckState(Qt::Checked);
    // Buttons are found by object name; this click takes the dialog's reject path.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("CancelBtn")), Qt::LeftButton);
    EXPECT_EQ(form.result(), int(QDialog::Rejected));
    EXPECT_EQ(bytes(), before);
}

TEST_F(SettingsEditorTest, ReadOnlyFileIsReportedAndNothingIsLost)
{
    const QByteArray before = bytes();
    TINIForm form(shared, ui, clock, path);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    qobject_cast<QCheckBox*>(form.editorFor(QStringLiteral("Call centre")))->setChecked(false);
    // The file cannot be replaced: read-only for an ordinary user; for root (who may write any
    // file) a folder stands in its place for the moment of the write.
    const QString aside = path + QStringLiteral(".aside");
    // Root is not stopped by mode bits, so for root only a directory sitting at the path makes the
    // write fail.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_TRUE(QFile::rename(path, aside));
        ASSERT_TRUE(QDir().mkdir(path));
    } else {
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    }
    // OK must report the failure through ui and keep the dialog open instead of closing it.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
    // The file is put back before any further ASSERT. A failing ASSERT returns at once and would
    // leave the folder or the read-only mode in place for the byte check and the retry.
    if (root) {
        ASSERT_TRUE(QDir().rmdir(path));
        ASSERT_TRUE(QFile::rename(aside, path));
    } else {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ASSERT_EQ(ui.errors().size(), 1);
    EXPECT_TRUE(ui.errors().first().contains(QStringLiteral("could not be written")));
    EXPECT_TRUE(form.isVisible()) << "the window stays open so the edits are not lost";
    // The failed save leaves the old bytes; no partly written file remains.
    EXPECT_EQ(bytes(), before);
    // Once writable again the same edits go through.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_EQ(*IniFile(path).value("Settings", "boUseCallCenter"), QStringLiteral("0"));
}

TEST_F(SettingsEditorTest, TheSampleSettingsShowEverySection)
{
    // The station's sample settings file is copied from the source tree as sample.ini. If it
    // cannot be read, the copy is empty and the row count check further down fails.
    const QString sample = WriteSettings(dir, [] {
        QFile f(QStringLiteral(DSP_SOURCE_DIR "/share/VIRudedo.ini"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }(), QStringLiteral("sample.ini"));
    IniFile ini(sample);
    TINIForm form(shared, ui, clock, sample);
    form.BuildGrid();
    int shownSections = 0;
    // Sections whose names start with INI_ hold captions, not settings. Every other section of the
    // sample must become one top-level item.
    for (const QString& section : ini.sections())
        if (!section.startsWith(QLatin1String("INI_")))
            ++shownSections;
    EXPECT_EQ(form.grid()->topLevelItemCount(), shownSections);
    QSet<QString> captions;
    // Across the whole sample, no two rows share a caption and no row edits a key starting with
    // db.
    for (const INI_Record& r : form.records()) {
        EXPECT_FALSE(captions.contains(r.caption)) << r.caption.toStdString();
        captions.insert(r.caption);
        EXPECT_FALSE(r.key.startsWith(QLatin1String("db"))) << r.key.toStdString();
    }
    // More than 100 rows guards against the sample being read empty or mostly skipped.
    EXPECT_GT(form.records().size(), 100);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.grid()->expandAll();
    form.resize(700, 1000);
    QTest::qWait(50);
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    EXPECT_TRUE(form.grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/settings-editor-sample.png")));
}

TEST_F(SettingsEditorTest, ARowWithALineBreakIsRefusedAndNothingIsWritten)
{
    // A small file with CR LF line ends: one server key and one caption key, in sections shown as
    // Servers and Partner applications.
    const QString file = WriteSettings(dir,
        QStringLiteral("[Servers]\r\nstVXServer=10.0.0.5\r\n[SwitchUnitsCaptions]\r\nstOper=Operator\r\n"
                       "[INI_Section_Names]\r\nServers=Servers\r\nSwitchUnitsCaptions=Partner applications\r\n"
                       "[INI_Values_Name]\r\nstVXServer=Cash server host\r\nstOper=Operator application title\r\n"),
        QStringLiteral("paste.ini"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Raw bytes before any edit; every refused OK must leave them unchanged.
    const QByteArray before = f.readAll();
    f.close();
    TINIForm form(shared, ui, clock, file);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* oper = qobject_cast<QLineEdit*>(form.editorFor(QStringLiteral("Operator application title")));
    ASSERT_TRUE(oper);

    // Pasted from the clipboard, as a dispatcher would.
    QApplication::clipboard()->setText(QStringLiteral("Oper\n[Servers]\nstVXServer=6.6.6.6"));
    oper->setFocus();
    oper->selectAll();
    QTest::keySequence(oper, QKeySequence::Paste);
    const QString pasted = oper->text();
    ASSERT_TRUE(pasted.contains(QLatin1Char('\n'))) << "the line edit keeps the pasted line breaks";
    // Four refused forms: the pasted LF text, CR LF, a tab and the Unicode line separator U+2028.
    // Each must produce the same message and leave the file alone.
    for (const QString& text : { pasted, QStringLiteral("Oper\r\nstVXServer=6.6.6.6"), QStringLiteral("Oper\tator"),
             QStringLiteral("Oper\u2028ator") }) {
        SCOPED_TRACE(text.toStdString());
        oper->setText(text);
        // shown still holds the messages from earlier attempts; clearing it makes errors() count
        // only this click.
        ui.shown.clear();
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
        ASSERT_EQ(ui.errors().size(), 1);
        EXPECT_EQ(ui.errors().first(),
            QStringLiteral("\"Operator application title\" holds a line break or another control character, which the "
                           "settings file cannot keep. Remove it and press OK again."));
        EXPECT_TRUE(form.isVisible()) << "the window stays open";
        // The grid's current row moves to the row at fault, so the user sees which value to
        // change.
        EXPECT_EQ(form.grid()->currentItem()->text(0), QStringLiteral("Operator application title"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << "nothing written";
        f.close();
    }
    QDir().mkpath(QStringLiteral(DSP_BIN_DIR "/screenshots"));
    // Screenshot of the form after a refused OK; its save result is not checked.
    form.grab().save(QStringLiteral(DSP_BIN_DIR "/screenshots/settings-editor-line-break.png"));

    // A plain value is then accepted on the first OK and closes the dialog.
    oper->setText(QStringLiteral("Operator station"));
    ui.shown.clear();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
    EXPECT_TRUE(ui.errors().isEmpty());
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    IniFile ini(file);
    EXPECT_EQ(*ini.value("SwitchUnitsCaptions", "stOper"), QStringLiteral("Operator station"));
    // Only the edited key changes; stVXServer and the section order stay as read.
    EXPECT_EQ(*ini.value("Servers", "stVXServer"), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(ini.sections(), (QStringList { "Servers", "SwitchUnitsCaptions", "INI_Section_Names", "INI_Values_Name" }));
}

TEST_F(SettingsEditorTest, ColoursAreReadAsTheStationReadsThemAndKeepTheirMeaning)
{
    // A system colour written unsigned, the same written signed, a plain colour, an unknown one.
    const QString file = WriteSettings(dir,
        QStringLiteral("[Colors]\nclAwaitBG=4278190085\nclAwaitF=-16777208\nclSendBG=255\nclSendF=1193046\n"
                       "[INI_Section_Names]\nColors=Status colours\n"
                       "[INI_Values_Name]\nclAwaitBG=Accepted: background\nclAwaitF=Accepted: font\n"
                       "clSendBG=Sent: background\nclSendF=Sent: font\n"),
        QStringLiteral("colours.ini"));
    TINIForm form(shared, ui, clock, file);
    form.BuildGrid();
    // Each case pairs a caption, the text its combo must show, the key, and the 32-bit value
    // readColor must return after OK. 4278190085 exceeds qint32, and as 32 bits it is 0xFF000005
    // (4278190080 + 5). -16777208 is the signed reading of 0xFF000008 (4278190088 − 4294967296).
    // 255 has the name clRed, while 1193046 is 0x123456, which has no name and is shown as $
    // followed by eight hex digits.
    const struct {
        const char* caption;
        const char* shown;
        const char* key;
        qint32 value;
    } cases[] = {
        { "Accepted: background", "clWindow", "clAwaitBG", qint32(0xFF000005) },
        { "Accepted: font", "clWindowText", "clAwaitF", qint32(0xFF000008) },
        { "Sent: background", "clRed", "clSendBG", 255 },
        { "Sent: font", "$00123456", "clSendF", 0x123456 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        auto* cb = qobject_cast<QComboBox*>(form.editorFor(QString::fromUtf8(c.caption)));
        ASSERT_TRUE(cb);
        EXPECT_EQ(cb->currentText(), QString::fromUtf8(c.shown));
    }
    // Writing back must not change any colour, whatever spelling it was read from.
    ASSERT_TRUE(form.WriteRows());
    IniFile ini(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // readColor with default 0 gives the same qint32 whether the file held the unsigned, the
        // signed or the plain spelling.
        EXPECT_EQ(ini.readColor(QStringLiteral("Colors"), QString::fromUtf8(c.key), 0), c.value);
    }
}

} // namespace
