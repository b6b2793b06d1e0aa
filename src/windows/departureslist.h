#pragma once
// The list of forwarders' departures (menu "Look departures"): the departures filter dialog
// (TSEWFilterForm of the reports, in mode 0) asks for the period and, optionally, one
// forwarder; the departures of DLV_EXPEDITORS_WORK in that period are read into the data
// module's cdsExpWTab and shown in TShowExpWorkForm (created on first use and kept by the caller).
//
//     TSEWFilterForm filter(parent);  TShowExpWorkForm list(parent);
//     ShowDepartures(station, filter, list);
//
// Threading: main (GUI) thread only.

#include "reports/reportdialogs.h"
#include "windows/datasetview.h"
#include "workflow/forwarders.h"

#include <QDate>
#include <QDialog>

#include <optional>

class Dataset;
class QPushButton;
class QTableView;
class QToolButton;
class TitledProxy;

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

// ShowDepartures: RefreshAllowed cleared for the command; the filter in mode 0 with the
// forwarders of FillPersonList (first row 0, busy mark 0, employees, "WB"); cdsExpWTab
// reopened on the period and shown, then closed.
void ShowDepartures(Station& station, DeparturesFilterDialog& filter, DeparturesListWindow& window);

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
