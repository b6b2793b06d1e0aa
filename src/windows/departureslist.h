#pragma once
// The list of forwarders' departures (menu "Look departures"): the departures filter dialog
// DeparturesListFilter asks for the period and, optionally, one forwarder; the departures of
// DLV_EXPEDITORS_WORK in that period are read into the data module's cdsExpWTab and shown in
// TShowExpWorkForm (created on first use and kept by the caller).
//
//     DeparturesListFilter filter(parent);  TShowExpWorkForm list(parent);
//     ShowDepartures(station, filter, list);
//
// Threading: main (GUI) thread only.

#include "windows/datasetview.h"
#include "workflow/forwarders.h"

#include <QDate>
#include <QDialog>

#include <optional>

class Dataset;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;
class QTableWidget;
class QToolButton;
class TitledProxy;

// The answer of the filter: the first and last day, and the forwarder (-1: all).
struct DeparturesFilterAnswer {
    QDate from;
    QDate to;
    qint64 forwarder = -1;
};

class DeparturesFilter {
public:
    virtual ~DeparturesFilter() = default;
    // Both dates start at `today`; `list` fills ExpSG. nullopt when cancelled.
    virtual std::optional<DeparturesFilterAnswer> AskDepartures(const PersonList& list, const QDate& today) = 0;
};

// The list window as ShowDepartures sees it.
class DeparturesListWindow {
public:
    virtual ~DeparturesListWindow() = default;
    // Shows the open departures data set modally.
    virtual void ShowList(Dataset& departures) = 0;
};

// The statement and parameters of the departures of a period: SEND_TIME from the first day's
// midnight up to and including the midnight after the last day; one forwarder when >= 0.
SqlCommand DeparturesSql(const QDate& from, const QDate& to, qint64 forwarder);

// ShowDepartures: RefreshAllowed cleared for the command; the filter (FillPersonList first row
// 0, busy mark 0, employees, "WB"); cdsExpWTab reopened on the period and shown, then closed.
void ShowDepartures(Station& station, DeparturesFilter& filter, DeparturesListWindow& window);

// The departures filter dialog of the departures list (the report of forwarders' work shares
// its controls).
class DeparturesListFilter : public QDialog, public DeparturesFilter {
    Q_OBJECT
public:
    explicit DeparturesListFilter(QWidget* parent = nullptr);
    std::optional<DeparturesFilterAnswer> AskDepartures(const PersonList& list, const QDate& today) override;
    // Fills the controls as AskDepartures does, without showing the dialog.
    void Prepare(const PersonList& list, const QDate& today);
    // The answer of the controls as they stand.
    DeparturesFilterAnswer Answer() const;

    QGroupBox* ShowGB = nullptr;
    QRadioButton* AllExpRB = nullptr;
    QRadioButton* OneExpRB = nullptr;
    QTableWidget* ExpSG = nullptr;
    QGroupBox* DatesGB = nullptr;
    QLabel* FromL = nullptr;
    QLabel* ToL = nullptr;
    QDateEdit* FromDE = nullptr;
    QDateEdit* ToDE = nullptr;
    QCheckBox* OnlyOKOrderCB = nullptr;
    QRadioButton* cxRealDateRB = nullptr;
    QRadioButton* cxLogicDateRB = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    PersonList m_list;
};

class TShowExpWorkForm : public QDialog, public DeparturesListWindow {
    Q_OBJECT
public:
    explicit TShowExpWorkForm(QWidget* parent = nullptr);
    void ShowList(Dataset& departures) override;
    // Binds the grid to the data set without showing the window.
    void Bind(Dataset& departures);

    QTableView* ShowExpWorkRDBG = nullptr;
    QToolButton* NavFirst = nullptr;
    QToolButton* NavPrior = nullptr;
    QToolButton* NavNext = nullptr;
    QToolButton* NavLast = nullptr;
    QPushButton* OkBtn = nullptr;

private:
    TitledProxy* m_proxy = nullptr;
    Dataset* m_bound = nullptr;
};
