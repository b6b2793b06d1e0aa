/*
 * Builds the settings editor dialog and writes its values back to the settings file. On each
 * showing BuildGrid reads the file through IniFile and adds one grid row for every key that has a
 * caption, under its section's caption; makeEditor picks the row's widget from the key's
 * lower-cased two-letter prefix or from its name. m_records and m_rows are cleared and refilled
 * together, one record and one row per shown key. On OK, WriteRows refuses rows holding control
 * characters, then rereads the file, lets writeRow store each row, saves, and lists in m_changed
 * the keys whose stored value differs from before.
 */
#include "core/tiniform.h"

#include "core/clock.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/shared.h"
#include "core/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Used both to parse and to write dates, so a date read in this form is written back in the same
// form; ISO text is only a parsing fallback.
const char* const DateFormat = "dd.MM.yyyy";
const char* const DateTimeFormat = "dd.MM.yyyy hh:mm:ss";

// Entries for stDefCharSet; a stored name missing from the list is still shown, because textChoice
// appends it.
const QStringList& CharSets()
{
    static const QStringList list { "NONE", "OCTETS", "ASCII", "UNICODE_FSS", "SJIS_0208", "EUCJ_0208",
        "DOS437", "DOS850", "DOS865", "ISO8859_1", "DOS852", "DOS857", "DOS860", "DOS861", "DOS863", "CYRL",
        "WIN1250", "WIN1251", "WIN1252", "WIN1253", "WIN1254", "NEXT", "KSC_5601", "BIG_5", "GB_2312" };
    return list;
}

// Entries for stLabelsPort and stReader_Port.
const QStringList& Ports()
{
    static const QStringList list { "( None )", "COM1:", "COM2:", "COM3:", "COM4:", "COM5:", "COM6:", "COM7:",
        "COM8:", "LPT1:", "LPT2:", "LPT3:", "LPT4:" };
    return list;
}

const QStringList& PortSpeeds()
{
    static const QStringList list { "2400", "4800", "9600", "14400", "19200", "38400" };
    return list;
}

// Matches stAdditionalStream and stLabelStream1 to stLabelStream9, in any case; the anchors keep
// stLabelStream10 out.
bool isStreamKey(const QString& key)
{
    if (key.compare(QLatin1String("stAdditionalStream"), Qt::CaseInsensitive) == 0)
        return true;
    static const QRegularExpression re(QStringLiteral("^stLabelStream[1-9]$"), QRegularExpression::CaseInsensitiveOption);
    return re.match(key).hasMatch();
}

// Matches st11 to st19 in any case; st10 and st1 do not match.
bool isPrinterKey(const QString& key)
{
    static const QRegularExpression re(QStringLiteral("^st1[1-9]$"), QRegularExpression::CaseInsensitiveOption);
    return re.match(key).hasMatch();
}

bool isKey(const QString& key, const char* name) { return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

// A key whose value is a secret: shown masked, written only when edited.
bool isSecretKey(const QString& key)
{
    // A substring test in any case, so a name such as stProxyPassword or stApiKey counts.
    return key.contains(QLatin1String("pass"), Qt::CaseInsensitive)
        || key.contains(QLatin1String("key"), Qt::CaseInsensitive);
}

// A value whose top byte is 0xFF is a system colour: its low byte selects a role of the default
// palette, and any unlisted byte falls back to Button. Any other value above 0xFFFFFF draws
// transparent. Otherwise the lowest byte is red, the next green, the third blue: 0x0000FF gives
// pure red.
QColor colorOf(qint32 value)
{
    const quint32 v = quint32(value);
    if ((v & 0xFF000000u) == 0xFF000000u) {
        const QPalette p;
        switch (v & 0xFFu) {
        case 5: return p.color(QPalette::Base);
        case 8: case 7: case 18: return p.color(QPalette::Text);
        case 13: return p.color(QPalette::Highlight);
        case 14: return p.color(QPalette::HighlightedText);
        case 16: case 21: return p.color(QPalette::Dark);
        case 20: case 22: return p.color(QPalette::Light);
        case 17: return p.color(QPalette::PlaceholderText);
        case 24: return p.color(QPalette::ToolTipBase);
        case 23: return p.color(QPalette::ToolTipText);
        case 26: return p.color(QPalette::Link);
        default: return p.color(QPalette::Button);
        }
    }
    if (v > 0xFFFFFFu)
        return QColor(Qt::transparent);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QIcon swatch(qint32 value)
{
    // A 14-by-14 square filled with the colour; drawRect(0, 0, 13, 13) with a one-pixel pen
    // outlines the outermost pixels.
    QPixmap pm(14, 14);
    pm.fill(colorOf(value));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 13, 13);
    return QIcon(pm);
}

// A choice that shows the stored text even when it is not one of the entries.
QComboBox* textChoice(const QStringList& entries, const QString& stored)
{
    auto* cb = new QComboBox;
    cb->addItems(entries);
    // The stored text is appended when it is not an entry, so OK on an untouched row writes it
    // back unchanged.
    if (!stored.isEmpty() && cb->findText(stored) < 0)
        cb->addItem(stored);
    // An empty stored text leaves no entry selected (index -1), so currentText is empty and an
    // empty value is written.
    cb->setCurrentIndex(stored.isEmpty() ? -1 : cb->findText(stored));
    return cb;
}

// A choice of (IDENT, NAME) that stores IDENT; an unknown stored ident is shown as its number.
QComboBox* lookupChoice(const QVector<QPair<qint32, QString>>& entries, qint32 stored)
{
    auto* cb = new QComboBox;
    for (const auto& e : entries)
        cb->addItem(e.second, e.first);
    // The ident is kept as item data and looked up by it. A stored ident that has no entry becomes
    // an item labelled with its number, so OK writes the same ident back; a missing key reads as
    // -1 and shows as "-1".
    int i = cb->findData(stored);
    if (i < 0) {
        cb->addItem(QString::number(stored), stored);
        i = cb->count() - 1;
    }
    cb->setCurrentIndex(i);
    return cb;
}

} // namespace

// Values use the encoding colorOf reads; the colour editor selects the entry whose value equals
// the stored one.
const QVector<QPair<QString, qint32>>& NamedColors()
{
    static const QVector<QPair<QString, qint32>> list {
        { "clBlack", 0x000000 }, { "clMaroon", 0x000080 }, { "clGreen", 0x008000 }, { "clOlive", 0x008080 },
        { "clNavy", 0x800000 }, { "clPurple", 0x800080 }, { "clTeal", 0x808000 }, { "clGray", 0x808080 },
        { "clSilver", 0xC0C0C0 }, { "clRed", 0x0000FF }, { "clLime", 0x00FF00 }, { "clYellow", 0x00FFFF },
        { "clBlue", 0xFF0000 }, { "clFuchsia", 0xFF00FF }, { "clAqua", 0xFFFF00 }, { "clWhite", 0xFFFFFF },
        { "clMoneyGreen", 0xC0DCC0 }, { "clSkyBlue", 0xF0CAA6 }, { "clCream", 0xF0FBFF }, { "clMedGray", 0xA4A0A0 },
        { "clActiveBorder", qint32(0xFF00000A) }, { "clActiveCaption", qint32(0xFF000002) },
        { "clAppWorkSpace", qint32(0xFF00000C) }, { "clBackground", qint32(0xFF000001) },
        { "clBtnFace", qint32(0xFF00000F) }, { "clBtnHighlight", qint32(0xFF000014) },
        { "clBtnShadow", qint32(0xFF000010) }, { "clBtnText", qint32(0xFF000012) },
        { "clCaptionText", qint32(0xFF000009) }, { "clDefault", 0x20000000 },
        { "clGradientActiveCaption", qint32(0xFF00001B) }, { "clGradientInactiveCaption", qint32(0xFF00001C) },
        { "clGrayText", qint32(0xFF000011) }, { "clHighlight", qint32(0xFF00000D) },
        { "clHighlightText", qint32(0xFF00000E) }, { "clHotLight", qint32(0xFF00001A) },
        { "clInactiveBorder", qint32(0xFF00000B) }, { "clInactiveCaption", qint32(0xFF000003) },
        { "clInactiveCaptionText", qint32(0xFF000013) }, { "clInfoBk", qint32(0xFF000018) },
        { "clInfoText", qint32(0xFF000017) }, { "clMenu", qint32(0xFF000004) }, { "clMenuBar", qint32(0xFF00001E) },
        { "clMenuHighlight", qint32(0xFF00001D) }, { "clMenuText", qint32(0xFF000007) }, { "clNone", 0x1FFFFFFF },
        { "clScrollBar", qint32(0xFF000000) }, { "cl3DDkShadow", qint32(0xFF000015) },
        { "cl3DLight", qint32(0xFF000016) }, { "clWindow", qint32(0xFF000005) },
        { "clWindowFrame", qint32(0xFF000006) }, { "clWindowText", qint32(0xFF000008) },
    };
    return list;
}

TINIForm::TINIForm(const Shared& shared, Ui& ui, const Clock& clock, QString settingsFile, QWidget* parent)
    : QDialog(parent)
    , m_shared(shared)
    , m_ui(ui)
    , m_clock(clock)
    , m_file(std::move(settingsFile))
{
    // The grid stays empty here; showEvent fills it.
    setObjectName(QStringLiteral("INIForm"));
    setWindowTitle(QString::fromUtf8(msg::OptionsCaption));
    m_grid = new QTreeWidget(this);
    m_grid->setObjectName(QStringLiteral("INIGrid"));
    m_grid->setColumnCount(2);
    m_grid->setHeaderHidden(true);
    m_grid->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_grid->header()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 260);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkBtn"));
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(m_grid);
    lay->addWidget(m_buttons);
    // The dialog closes only when WriteRows succeeds, so after a failed write or a refused row the
    // edits stay on screen.
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        if (WriteRows())
            accept();
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(620, 560);
}

TINIForm::~TINIForm() = default;

void TINIForm::showEvent(QShowEvent* event)
{
    // Rebuilt before each showing, so every exec starts from the file as it is now, and edits left
    // from a cancelled showing are dropped.
    BuildGrid();
    QDialog::showEvent(event);
}

void TINIForm::buildLookups()
{
    // Refreshed on every build, before the guard, so printers added since the last showing appear.
    // The chosen text is written as is, so a printer key stores "w" followed by the printer name.
    m_printers = QStringList { QStringLiteral("( None )") };
    for (const QString& p : QPrinterInfo::availablePrinterNames())
        m_printers << QStringLiteral("w") + p;
    // The Shared lists are copied only once for the form's lifetime.
    if (m_lookupsBuilt)
        return;
    m_lookupsBuilt = true;
    // Entries without an item are skipped; names are cut to 100 characters, and role texts
    // ("restaurant / role") to 150.
    for (const auto& e : m_shared.OrderTypes)
        if (e.item)
            m_orderTypes.append({ e.item->ident, e.item->name.left(100) });
    for (const auto& e : m_shared.Restaurants)
        if (e.item)
            m_restaurants.append({ e.item->ident, e.item->name.left(100) });
    for (const auto& e : m_shared.Roles)
        if (e.item)
            m_roles.append({ e.item->roleIdent, (e.item->restName + QStringLiteral(" / ") + e.item->roleName).left(150) });
}

void TINIForm::BuildGrid()
{
    setWindowTitle(QString::fromUtf8(msg::OptionsCaption));
    // clear() deletes the items and their item widgets, so the old Row pointers become invalid;
    // m_rows and m_records are emptied with them.
    m_grid->clear();
    m_rows.clear();
    m_records.clear();
    // The file is decoded with the station's code page.
    IniFile ini(m_file, m_shared.stCodePage);
    buildLookups();
    for (const QString& section : ini.sections()) {
        const QString sectionCaption = ini.readString(QStringLiteral("INI_Section_Names"), section);
        // A section without a caption in INI_Section_Names is left out, keys and all.
        if (sectionCaption.isEmpty())
            continue;
        auto* category = new QTreeWidgetItem(m_grid, QStringList { sectionCaption });
        category->setFirstColumnSpanned(true);
        QFont f = category->font(0);
        f.setBold(true);
        category->setFont(0, f);
        for (const QString& key : ini.keys(section)) {
            const QString caption = ini.readString(QStringLiteral("INI_Values_Name"), key);
            if (caption.isEmpty())
                continue;
            // The prefix is lower-cased, so "ST" and "st" choose the same editor.
            INI_Record rec { section, key, key.left(2).toLower(), caption };
            m_records.append(rec);
            addRow(category, ini, rec);
        }
    }
    m_grid->collapseAll();
    // The caption column as wide as its longest caption, up to half the window.
    int widest = 0;
    const QFontMetrics fm(m_grid->font());
    for (const INI_Record& r : m_records)
        widest = std::max(widest, fm.horizontalAdvance(r.caption));
    // The caption column is widened to the longest caption plus 48, at least 260 and at most half
    // the window. Widest 300 in a 620-wide window gives 348, cut to 310. The inner max keeps the
    // upper bound at 260 or more, as std::clamp requires.
    m_grid->setColumnWidth(0, std::clamp(widest + 48, 260, std::max(260, width() / 2)));
}

void TINIForm::addRow(QTreeWidgetItem* category, const IniFile& ini, const INI_Record& rec)
{
    Row row;
    row.item = new QTreeWidgetItem(category, QStringList { rec.caption });
    // A long caption is read whole in its tooltip, with where the value lives.
    row.item->setToolTip(0, rec.caption + QStringLiteral("\n[") + rec.section + QStringLiteral("] ") + rec.key);
    // makeEditor sets row.kind through its reference argument.
    row.editor = makeEditor(ini, rec, row.kind);
    // Naming the widget after its key lets it be found with findChild.
    row.editor->setObjectName(rec.key);
    row.editor->setProperty("caption", rec.caption);
    m_grid->setItemWidget(row.item, 1, row.editor);
    // Lists and memos have a fixed height, which sets their maximumHeight, so the row is sized to
    // fit them.
    if (row.kind == Editor::RolesCheck || row.kind == Editor::Memo)
        row.item->setSizeHint(1, QSize(0, row.editor->maximumHeight()));
    m_rows.append(row);
}

QWidget* TINIForm::makeEditor(const IniFile& ini, const INI_Record& rec, Editor& kind)
{
    const QString& s = rec.section;
    const QString& k = rec.key;
    const QString& p = rec.prefix;
    // Read once from the station Clock; "now" defaults for dates and times take this value.
    const QDateTime now = m_clock.now();
    if (p == QLatin1String("st")) {
        const QString text = ini.readString(s, k);
        if (isKey(k, "stDefCharSet")) {
            kind = Editor::Choice;
            return textChoice(CharSets(), text);
        }
        if (isKey(k, "stLabelsPort") || isKey(k, "stReader_Port")) {
            kind = Editor::Choice;
            return textChoice(Ports(), text);
        }
        if (isKey(k, "stLabelsPortSpeed")) {
            kind = Editor::Choice;
            return textChoice(PortSpeeds(), text);
        }
        if (isPrinterKey(k)) {
            kind = Editor::Choice;
            return textChoice(m_printers, text);
        }
        if (isStreamKey(k)) {
            kind = Editor::Stream;
            return textChoice(QStringList { QStringLiteral("( None )") }, QString());
        }
        if (isKey(k, "stExpRoles")) {
            kind = Editor::RolesCheck;
            auto* list = new QListWidget;
            // Commas are added at both ends so that only whole idents match: "3,12" becomes
            // ",3,12,", and role 1 looks for ",1," and is not ticked by 12.
            const QString stored = QStringLiteral(",") + text + QStringLiteral(",");
            for (const auto& r : m_roles) {
                auto* item = new QListWidgetItem(r.second, list);
                item->setData(Qt::UserRole, r.first);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                const bool ticked = stored.contains(QStringLiteral(",%1,").arg(r.first));
                item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
            }
            // 20 pixels per role plus 6, kept within 40 to 160: 3 roles give 66, 10 roles give
            // 160.
            list->setFixedHeight(qBound(40, int(m_roles.size()) * 20 + 6, 160));
            return list;
        }
        auto* edit = new QLineEdit(text);
        if (isSecretKey(k)) {
            kind = Editor::Secret;
            edit->setEchoMode(QLineEdit::Password);
        } else {
            kind = Editor::Text;
        }
        return edit;
    }
    if (p == QLatin1String("in")) {
        // A missing key reads as -1.
        const qint32 value = ini.readInteger(s, k, -1);
        if (isKey(k, "inrestid")) {
            kind = Editor::LookupChoice;
            return lookupChoice(m_restaurants, value);
        }
        if (isKey(k, "in20") || isKey(k, "in21")) {
            kind = Editor::LookupChoice;
            return lookupChoice(m_orderTypes, value);
        }
        if (isKey(k, "inPersonalRole")) {
            kind = Editor::LookupChoice;
            return lookupChoice(m_roles, value);
        }
        kind = Editor::Integer;
        auto* spin = new QSpinBox;
        // The full qint32 range, so any stored integer is shown without being clamped.
        spin->setRange(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        spin->setValue(value);
        return spin;
    }
    if (p == QLatin1String("cl")) {
        kind = Editor::Color;
        // Read as the station reads a colour: a value written unsigned (4278190085) is the
        // system colour it stands for.
        const qint32 value = ini.readColor(s, k, -1);
        auto* cb = new QComboBox;
        for (const auto& c : NamedColors())
            cb->addItem(swatch(c.second), c.first, c.second);
        int i = cb->findData(value);
        if (i < 0) {
            // A value not among the named colours is listed as "$" with eight upper-case hex
            // digits, e.g. 0x00123456 gives "$00123456", and it keeps the value as data.
            cb->addItem(swatch(value), QStringLiteral("$%1").arg(quint32(value), 8, 16, QLatin1Char('0')).toUpper(), value);
            i = cb->count() - 1;
        }
        cb->setCurrentIndex(i);
        return cb;
    }
    if (p == QLatin1String("bo")) {
        kind = Editor::Check;
        auto* box = new QCheckBox;
        // A missing key shows unchecked.
        box->setChecked(ini.readBool(s, k, false));
        return box;
    }
    if (p == QLatin1String("bi")) {
        kind = Editor::Memo;
        // Shown but never written: writeRow skips Memo rows.
        auto* memo = new QPlainTextEdit(ini.readString(s, k));
        memo->setFixedHeight(60);
        return memo;
    }
    const QString raw = ini.readString(s, k).trimmed();
    // An empty value or "Now" in any case means the clock's current value.
    const bool now_ = raw.isEmpty() || raw.compare(QLatin1String("Now"), Qt::CaseInsensitive) == 0;
    if (p == QLatin1String("da")) {
        kind = Editor::Date;
        // dd.MM.yyyy is tried first, then ISO, and if both fail 30.12.1899 is shown.
        QDate d = now_ ? now.date() : QDate::fromString(raw, QLatin1String(DateFormat));
        if (!d.isValid())
            d = QDate::fromString(raw, Qt::ISODate);
        auto* e = new QDateEdit(d.isValid() ? d : QDate(1899, 12, 30));
        e->setDisplayFormat(QLatin1String(DateFormat));
        e->setCalendarPopup(true);
        return e;
    }
    if (p == QLatin1String("dt")) {
        kind = Editor::DateTime;
        QDateTime d = now_ ? now : QDateTime::fromString(raw, QLatin1String(DateTimeFormat));
        if (!d.isValid())
            d = QDateTime::fromString(raw, Qt::ISODate);
        auto* e = new QDateTimeEdit(d.isValid() ? d : QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        e->setDisplayFormat(QLatin1String(DateTimeFormat));
        e->setCalendarPopup(true);
        return e;
    }
    if (p == QLatin1String("ti")) {
        kind = Editor::Time;
        QTime t = now.time();
        if (!now_) {
            const auto frac = IniFile::parseTime(raw);
            // parseTime gives a fraction of a day, rounded to milliseconds: 0.5 gives 43200000 ms,
            // i.e. 12:00:00. Text it cannot parse shows midnight.
            t = frac ? QTime(0, 0).addMSecs(int(*frac * 86400000.0 + 0.5)) : QTime(0, 0);
        }
        // Milliseconds are dropped, since only seconds are displayed and written.
        auto* e = new QTimeEdit(QTime(t.hour(), t.minute(), t.second()));
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return e;
    }
    if (p == QLatin1String("fl")) {
        kind = Editor::Float;
        bool ok = false;
        double v = raw.toDouble(&ok);
        if (!ok)
            v = QString(raw).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        auto* e = new QDoubleSpinBox;
        e->setDecimals(4);
        e->setRange(-1e12, 1e12);
        e->setValue(ok ? v : 0.0);
        return e;
    }
    // A key with any other prefix gets an empty, read-only field and is never written.
    kind = Editor::Hidden;
    auto* e = new QLineEdit;
    e->setReadOnly(true);
    return e;
}

QWidget* TINIForm::editorFor(const QString& caption) const
{
    // Compared with the shown caption; the first matching row wins.
    for (const Row& r : m_rows)
        if (r.item->text(0) == caption)
            return r.editor;
    return nullptr;
}

void TINIForm::writeRow(IniFile& ini, const Row& row) const
{
    // The row writes into the key of the last record captioned like it.
    const INI_Record* target = nullptr;
    for (const INI_Record& r : m_records)
        if (r.caption == row.item->text(0))
            target = &r;
    // Memo and Hidden rows are never written.
    if (!target || row.kind == Editor::Hidden || row.kind == Editor::Memo)
        return;
    const QString& s = target->section;
    const QString& k = target->key;
    // Stream keys always store "-1", whatever the row shows.
    if (isStreamKey(k)) {
        ini.writeString(s, k, QStringLiteral("-1"));
        return;
    }
    switch (row.kind) {
    case Editor::Text:
        ini.writeString(s, k, static_cast<QLineEdit*>(row.editor)->text());
        break;
    case Editor::Secret: {
        auto* e = static_cast<QLineEdit*>(row.editor);
        // setText at construction leaves isModified false, so an untouched secret row keeps the
        // value in the file.
        if (e->isModified())
            ini.writeString(s, k, e->text());
        break;
    }
    case Editor::Choice:
        ini.writeString(s, k, static_cast<QComboBox*>(row.editor)->currentText());
        break;
    case Editor::Stream:
        ini.writeString(s, k, QStringLiteral("-1"));
        break;
    case Editor::RolesCheck: {
        auto* list = static_cast<QListWidget*>(row.editor);
        QString out;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() != Qt::Checked)
                continue;
            out += QString::number(list->item(i)->data(Qt::UserRole).toInt());
            if (i != list->count() - 1)
                out += QLatin1Char(',');
        }
        ini.writeString(s, k, out);
        break;
    }
    case Editor::LookupChoice:
    case Editor::Color:
        // The stored item data is written; system colours are negative qint32 values and are
        // written as such.
        ini.writeInteger(s, k, static_cast<QComboBox*>(row.editor)->currentData().toInt());
        break;
    case Editor::Integer:
        ini.writeInteger(s, k, static_cast<QSpinBox*>(row.editor)->value());
        break;
    case Editor::Check:
        ini.writeBool(s, k, static_cast<QCheckBox*>(row.editor)->isChecked());
        break;
    case Editor::Date:
        ini.writeString(s, k, static_cast<QDateEdit*>(row.editor)->date().toString(QLatin1String(DateFormat)));
        break;
    case Editor::DateTime:
        ini.writeString(s, k,
            static_cast<QDateTimeEdit*>(row.editor)->dateTime().toString(QLatin1String(DateTimeFormat)));
        break;
    case Editor::Float:
        // Up to 15 significant digits, so the spin box value is written without extra rounding.
        ini.writeString(s, k, QString::number(static_cast<QDoubleSpinBox*>(row.editor)->value(), 'g', 15));
        break;
    case Editor::Time: {
        const QTime t = static_cast<QTimeEdit*>(row.editor)->time();
        ini.writeString(s, k, t.toString(QStringLiteral("HH:mm:ss")));
        break;
    }
    case Editor::Memo:
    case Editor::Hidden:
        break;
    }
}

// Only text and choice rows can hold typed text; every other kind returns empty and never counts
// as bad.
QString TINIForm::rowText(const Row& row)
{
    switch (row.kind) {
    case Editor::Text:
    case Editor::Secret:
        return static_cast<QLineEdit*>(row.editor)->text();
    case Editor::Choice:
        return static_cast<QComboBox*>(row.editor)->currentText();
    default:
        return {};
    }
}

bool TINIForm::refuseControlCharacters()
{
    // A line break pasted into a row would write new lines (sections, keys) into the file: no
    // row with a control character is written, and nothing at all until it is removed.
    for (const Row& row : m_rows) {
        const QString t = rowText(row);
        // Control characters and the Unicode line and paragraph separators are refused.
        const bool bad = std::any_of(t.cbegin(), t.cend(), [](QChar c) {
            return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                || c.category() == QChar::Separator_Paragraph;
        });
        if (!bad)
            continue;
        // The category is expanded so that the offending row is visible when it is focused.
        if (row.item->parent())
            row.item->parent()->setExpanded(true);
        m_grid->setCurrentItem(row.item);
        m_grid->scrollToItem(row.item);
        row.editor->setFocus();
        m_ui.error(QString::fromUtf8(msg::SettingHasControlChars).arg(row.item->text(0)));
        return true;
    }
    return false;
}

bool TINIForm::WriteRows()
{
    // Taking focus away lets the editor being typed in commit its text (e.g. a spin box) before
    // the values are read.
    if (QWidget* w = focusWidget())
        w->clearFocus();   // posts the current edit
    if (refuseControlCharacters())
        return false;
    // A fresh read of the file, so the rows are written over what is on disk now.
    IniFile ini(m_file, m_shared.stCodePage);
    std::vector<std::optional<QString>> before;
    // Snapshot of each shown key's value, empty when the key is absent, to compare with after the
    // save.
    for (const INI_Record& r : m_records)
        before.push_back(ini.value(r.section, r.key));
    for (const Row& row : m_rows)
        writeRow(ini, row);
    // m_changed is refilled only after a successful save; a failed save leaves the previous list.
    if (ini.save()) {
        m_changed.clear();
        for (int i = 0; i < m_records.size(); ++i)
            if (ini.value(m_records[i].section, m_records[i].key) != before[size_t(i)])
                m_changed.append(m_records[i]);
        return true;
    }
    // The path is shown with native separators; returning false keeps the dialog open.
    m_ui.error(QString::fromUtf8(msg::SettingsNotWritten).arg(QDir::toNativeSeparators(m_file)));
    return false;
}
