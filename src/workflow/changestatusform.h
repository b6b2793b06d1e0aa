#pragma once
// TFormChangeStatus, "Change of order status": the radio group StatusesRG with one entry per
// status name (entry p stands for status p + 1), and the buttons "Save" and "Cancel".
//
//     TFormChangeStatus form(mainWindow);
//     std::optional<int> p = form.ChooseStatus(shared.StatusNames, current - 1);
//
// Threading: main thread (a modal window).

#include "workflow/statuscommands.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;

class TFormChangeStatus final : public QDialog, public ChangeStatusDialog {
    Q_OBJECT
public:
    explicit TFormChangeStatus(QWidget* parent = nullptr);

    std::optional<int> ChooseStatus(
        const QStringList& names, int preselected, const QString& subject = {}) override;

    // Fills the group (used by ChooseStatus before the window is shown).
    void setStatuses(const QStringList& names, int preselected);
    // The checked entry, -1 when none.
    int position() const;

    QGroupBox* StatusesRG = nullptr;
    QLabel* OrderSubjectLbl = nullptr;

private:
    QButtonGroup* m_group = nullptr;
};
