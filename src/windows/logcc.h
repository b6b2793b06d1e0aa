#pragma once
// TFormLogCC, "Transport work": the transport's log (DLV_CCLOG) for the days from FromDE to
// TillDE (both the station's today when the window is made), read-only in LogGrid with the
// columns "Date", "Time", "Restaurant", "Operation", "Event" and "Order". While it is the active
// window, RefreshTimer (5 s) reads the restaurants and the log again from the current dates; the
// timer stops when the window loses the focus or is hidden and runs again when it is activated.
// The main window makes it on first use and keeps it; "Exit" (ExitBtn) hides it.
//
//     auto* log = new TFormLogCC(dm, station.clock.today(), mainWindow);
//     log->ShowLog(); // shown, brought to the front, read at once
//
// Threading: main thread.

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <memory>

class QDate;
class QDateEdit;
class QLabel;
class QTableView;
class QTimer;
class QToolBar;
class TDM;
class TitledProxy;
class TransportLog;

class TFormLogCC final : public QWidget {
    Q_OBJECT
public:
    static constexpr int RefreshInterval = 5000; // ms

    TFormLogCC(TDM& dm, const QDate& today, QWidget* parent = nullptr);
    ~TFormLogCC() override;

    // Shows the window in front and reads the log at once.
    void ShowLog();
    // One refresh as the timer makes it: the restaurants and the log read again for the dates
    // shown. A failed read is shown in StatusLbl, the rows read before stay.
    void RefreshLog();

    QToolBar* dxBarTop = nullptr;
    QDateEdit* FromDE = nullptr;
    QDateEdit* TillDE = nullptr;
    QTableView* LogGrid = nullptr;
    QLabel* StatusLbl = nullptr;
    QTimer* RefreshTimer = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The columns shown (dataset column, title), in their order; the others are hidden.
    static QList<QPair<QString, QString>> shownColumns();

    std::unique_ptr<TransportLog> m_log;
    TitledProxy* m_proxy = nullptr;
};
