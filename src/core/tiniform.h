#pragma once
// The settings editor "Options" (TINIForm): a two-column property grid over the settings file.
// The file describes itself: section "INI_Section_Names" gives the caption of every section the
// editor shows, "INI_Values_Name" the caption of every key it shows; everything else stays out
// of sight and untouched. Each row's editor follows the key's two-letter prefix (and a few
// keys by name: character sets, ports, printers, roles, restaurants, order types ...).
//
//     TINIForm form(shared, ui, clock, shared.SettingsFile, parent);
//     if (form.exec() == QDialog::Accepted) { /* file written; settings apply at next start */ }
//
// OK writes every shown row through IniFile (comments, order and hidden sections kept);
// Cancel writes nothing. A write that fails is reported (ui.error) and the window stays open.
// Keys holding a secret (a name with "pass" or "key") are masked and written only when edited;
// keys of other prefixes (dbuname, dbpass) are neither shown nor written.
//
// Threading: main (GUI) thread only.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

class Clock;
class IniFile;
class QDialogButtonBox;
class QTreeWidget;
class QTreeWidgetItem;
class Shared;
class Ui;

// One shown row: where its value lives and how it is captioned.
struct INI_Record {
    QString section;
    QString key;
    QString prefix;   // the key's first two characters
    QString caption;
};

// The platform's 52 named colours, in the editor's order, with their values.
const QVector<QPair<QString, qint32>>& NamedColors();

class TINIForm : public QDialog {
    Q_OBJECT
public:
    TINIForm(const Shared& shared, Ui& ui, const Clock& clock, QString settingsFile, QWidget* parent = nullptr);
    ~TINIForm() override;

    // Rebuilds the grid from the file (done on every showing).
    void BuildGrid();
    // Writes every row (the OK button); false when the file could not be written or a row holds
    // a line break or another control character (reported; nothing written, the window stays).
    bool WriteRows();

    const QVector<INI_Record>& records() const { return m_records; }
    // The keys whose value the last successful OK changed.
    const QVector<INI_Record>& changedRecords() const { return m_changed; }
    const QString& settingsFile() const { return m_file; }
    // The editor widget of the row captioned so (the first such row), or null.
    QWidget* editorFor(const QString& caption) const;
    QTreeWidget* grid() const { return m_grid; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Editor { Text, Secret, Choice, LookupChoice, RolesCheck, Integer, Color, Check, Memo, Date,
        DateTime, Float, Time, Stream, Hidden };
    struct Row {
        QTreeWidgetItem* item = nullptr;
        QWidget* editor = nullptr;
        Editor kind = Editor::Hidden;
    };

    void addRow(QTreeWidgetItem* category, const IniFile& ini, const INI_Record& rec);
    QWidget* makeEditor(const IniFile& ini, const INI_Record& rec, Editor& kind);
    void writeRow(IniFile& ini, const Row& row) const;
    void buildLookups();
    static QString rowText(const Row& row);
    // True (after the message, the row shown and focused) when a row holds a control character.
    bool refuseControlCharacters();

    const Shared& m_shared;
    Ui& m_ui;
    const Clock& m_clock;
    QString m_file;
    QTreeWidget* m_grid = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QVector<INI_Record> m_records;
    QVector<INI_Record> m_changed;
    QVector<Row> m_rows;
    QStringList m_printers;
    QVector<QPair<qint32, QString>> m_orderTypes, m_restaurants, m_roles;
    bool m_lookupsBuilt = false;
};
