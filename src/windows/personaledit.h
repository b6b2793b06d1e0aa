#pragma once
// The personnel editor "Edit staff list" (TFormPersonalEdit) over the station's own staff table
// DLV_PERSONALS: four groups (operators, managers, forwarders who are waiters, forwarders who
// are barmen), each in its own data set; "Add" (operators), "Delete"/"Renew" (rows are only
// marked), "Transfer from VX-Server" (managers and forwarders from the cash server's employee
// list), "Show deleted", the "Use in Delivery" check column. Additions, deletions, transfers and
// clicks are applied at once; edits of name, password, phone and car wait for "Use", which
// applies them and commits the main transaction; "Cancel" (or closing) rolls it back.
//
//     TFormPersonalEdit form(station, parent);
//     form.exec();
//
// Threading: main (GUI) thread only.

#include "db/dataset.h"
#include "windows/saveedits.h"

#include <QDialog>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class QWidget;
class TitledProxy;
struct Station;

class TFormPersonalEdit : public QDialog {
    Q_OBJECT
public:
    enum Group { Operators = 0, Managers = 1, Waiters = 2, Barmen = 3 };

    explicit TFormPersonalEdit(Station& station, QWidget* parent = nullptr);
    ~TFormPersonalEdit() override;

    // The group choice (what a click in PersonalGroupsRG runs).
    void SelectGroup(int group);
    int group() const { return m_group; }
    Dataset& current() { return *m_sets[m_group]; }

    // The commands of the window's buttons.
    void AddRegulSIClick();
    void DelRegulSIClick();
    void ReplaceFromVXSIClick();
    void ShowDeletedSIClick(bool down);
    // A click in the "Use in Delivery" column of a view row.
    void InDlvClick(int viewRow);
    // "Use": applies the four data sets and commits. A row the database refuses (held by
    // another station) is reported and keeps its edit (Kept: the window stays open).
    SaveResult Save();

    // The group's code in PERSONAL_GROUP.
    static int GroupCode(int group);

    Dataset OperatorsCDS;
    Dataset ManagersCDS;
    Dataset ExpsCDS;
    Dataset BarmansCDS;

    QGroupBox* PersonalGroupsRG = nullptr;
    QTableView* PersonalsGrid = nullptr;
    QWidget* edPanel = nullptr;
    QLineEdit* NameDBE = nullptr;
    QLineEdit* PasscxDBME = nullptr;
    QComboBox* CarListLC = nullptr;
    QLabel* CarLabel = nullptr;
    QLineEdit* PhoneDBE = nullptr;
    QLabel* PhoneLabel = nullptr;
    QWidget* BtnsSB = nullptr;
    QToolButton* AddRegulSI = nullptr;
    QToolButton* DelRegulSI = nullptr;
    QToolButton* ReplaceFromVXSI = nullptr;
    QToolButton* ShowDeletedSI = nullptr;
    QToolButton* OkSI = nullptr;
    QToolButton* CancelSI = nullptr;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void guarded(const std::function<void()>& command);
    void calc(Dataset& ds, int row);
    void recalc(Dataset& ds);
    void updateButtons();
    void applyFilter();
    void loadEditors();
    void editField(const QString& column, const QVariant& value);
    void applyNow(Dataset& ds);
    bool deletedFilterOn() const;

    Station& m_station;
    Dataset* m_sets[4];
    TitledProxy* m_proxy[4] = {};
    QButtonGroup* m_groupButtons = nullptr;
    int m_group = -1;
    bool m_loading = false;
};
