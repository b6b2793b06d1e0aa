#pragma once
// The order journal's windows: "History of the order" (every entry of one order) and the list
// of the entries that need attention, with "Try again" (the reconciler on the chosen entry).
// Both show, per entry: time, station, operator, command, status before -> after, each
// cash-server request with its outcome, the entry's state and its message.
//
//     TfrmOrderJournal w(TfrmOrderJournal::Mode::Attention, parent);
//     w.setEntries(ReadEntriesNeedingAttention(connection), shared.StatusNames);
//     w.onTryAgain = [&](qint64 journalId) { ...; w.setEntries(...); };
//
// Threading: main thread.

#include "workflow/orderjournal.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

class TfrmOrderJournal : public QDialog {
    Q_OBJECT
public:
    enum class Mode { History, Attention };
    TfrmOrderJournal(Mode mode, QWidget* parent = nullptr);

    // Fills the table; `statusNames` gives the statuses their names (entry n-1 for status n).
    void setEntries(const std::vector<JournalEntry>& entries, const QStringList& statusNames);
    // The journal id of the chosen row (0: none).
    qint64 chosenEntry() const;

    std::function<void(qint64 journalId)> onTryAgain; // Attention mode

    QTableWidget* JournalTable = nullptr;
    QPushButton* TryAgainBtn = nullptr; // Attention mode only
    QPushButton* CloseBtn = nullptr;
    QLabel* EmptyLabel = nullptr;

private:
    Mode m_mode;
};

// The text of a status in the windows: "3 Sent" (the number alone without a name).
QString JournalStatusText(int status, const QStringList& statusNames);
