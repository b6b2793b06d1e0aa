#pragma once
// Plain editors of the dictionaries "Rule for orders" (DLV_ORDER_REGULATION), "Restaurants"
// (DLV_RESTAURANTS) and "Delivery zones" (DLV_ZONES), in the manner of the personnel editor:
// rows are edited in the grid; "Add" and "Delete"/"Renew" (rows are only marked deleted) are
// applied at once; "Use" applies the edits and commits, "Cancel" (or closing) rolls back.
// A restaurant's WORKING flag is shown read-only: stopping a restaurant goes through the
// call-centre command, which also writes its event or cash-server request.
//
//     TDictionaryEditForm form(station, RestaurantsDictionary(), parent);
//     form.exec();
//
// Threading: main (GUI) thread only.

#include "db/dataset.h"
#include "windows/saveedits.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

class QTableView;
class QToolButton;
class TitledProxy;
struct Station;

struct DictionarySpec {
    QString objectName;
    QString caption;
    QString table;
    QString key;
    QList<QPair<QString, QString>> columns;   // shown columns and titles
    QStringList readOnly;                     // shown, never edited
};

DictionarySpec OrderRulesDictionary();
DictionarySpec RestaurantsDictionary();
DictionarySpec ZonesDictionary();

class TDictionaryEditForm : public QDialog {
    Q_OBJECT
public:
    TDictionaryEditForm(Station& station, DictionarySpec spec, QWidget* parent = nullptr);
    ~TDictionaryEditForm() override;

    void AddClick();
    void DeleteClick();
    // "Use" (see SaveEdits): Kept leaves the window open with the edits.
    SaveResult Save();
    void done(int result) override;

    Dataset Data;
    QTableView* Grid = nullptr;
    QToolButton* AddSI = nullptr;
    QToolButton* DelSI = nullptr;
    QToolButton* ShowDeletedSI = nullptr;
    QToolButton* OkSI = nullptr;
    QToolButton* CancelSI = nullptr;

private:
    void guarded(const std::function<void()>& command);
    void applyFilter();
    void updateButtons();

    Station& m_station;
    DictionarySpec m_spec;
    TitledProxy* m_proxy = nullptr;
};
