#pragma once
// TToArchiveForm, "Send order to the back file": the real delivery date (RealTimeDE) and time
// (RealTimeME, "hh:mm") and "Consider by statistics estimation" (chbUseInStats). OK checks the
// entry (ArchiveEntryError) and keeps the window open with an error box when it fails.
//
//     TToArchiveForm form(station.ui, mainWindow);
//     RunToArchiveDialog(station, form, order);
//
// Threading: main thread (a modal window).

#include "workflow/statuscommands.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class Ui;

class TToArchiveForm final : public QDialog, public ToArchiveDialog {
    Q_OBJECT
public:
    explicit TToArchiveForm(Ui& ui, QWidget* parent = nullptr);

    // Fills the fields from the proposal and shows the window modally.
    std::optional<ArchiveEntry> ShowToArchive(const ArchiveProposal& proposal) override;

    // Fills the fields (the date today and an empty time without a proposal).
    void setProposal(const ArchiveProposal& proposal);
    // The OK button's check; accepts the window when it passes.
    void tryAccept();

    QDateEdit* RealTimeDE = nullptr;
    QLineEdit* RealTimeME = nullptr;
    QCheckBox* chbUseInStats = nullptr;
    QLabel* OrderSubjectLbl = nullptr;

private:
    Ui& m_ui;
    QDateTime m_departure;
    QDateTime m_returned; // the forwarder's return: a later delivery is asked about
    QDateTime m_now;
    QDateTime m_entered;
};
