#pragma once
// The small dialogs of the order corrections and of the call-centre commands:
// - TVoidsForm, "Deletions": the grid VoidsSG of the reasons of refusal under the bold heading
//   "Reasons of refusal", OK and "Cancel"; a double click on a row confirms.
// - TInputIntForm: a whole number in the spin field InputRSE (step 1, large step 5) with its
//   limits shown beside it; OK refuses a value outside the limits with "Meaning comes out of
//   limits allowed!" and keeps the window open. In its time mode the field InputTE takes a time
//   of day instead.
//
//     TVoidsForm voids(mainWindow);
//     std::optional<qint32> reason = voids.ChooseVoid(shared.Voids, 0);
//     TInputIntForm input(station.ui, mainWindow);
//     std::optional<qint64> n = input.InputInt(caption, 17, 1, 2147000000);
//
// Threading: main thread (modal windows).

#include "workflow/corrections.h"

#include <QDialog>
#include <QSpinBox>

class QLabel;
class QTableWidget;
class QTimeEdit;
class Ui;

class TVoidsForm final : public QDialog, public VoidsDialog {
    Q_OBJECT
public:
    explicit TVoidsForm(QWidget* parent = nullptr);

    std::optional<qint32> ChooseVoid(const OwnedList<TReasonItem>& voids, qint32 preset) override;

    // Fills the grid (the first row focused) before the window is shown.
    void setVoids(const OwnedList<TReasonItem>& voids, qint32 preset);
    // The ident of the focused row, or the preset when the list was empty.
    qint32 chosen() const;

    QTableWidget* VoidsSG = nullptr;

private:
    std::vector<qint32> m_idents;
    qint32 m_preset = 0;
};

// A spin field whose large step (Page Up / Page Down) is 5.
class TRxSpinEdit final : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;
    static constexpr int LargeStep = 5;
    void stepBy(int steps) override;
};

class TInputIntForm final : public QDialog, public InputIntDialog {
    Q_OBJECT
public:
    explicit TInputIntForm(Ui& ui, QWidget* parent = nullptr);

    std::optional<qint64> InputInt(const QString& caption, qint64 value, qint64 low, qint64 high) override;
    std::optional<QTime> InputTime(const QString& caption, const QTime& value, bool large) override;

    // Prepares the window for a number (shown by InputInt) or a time (InputTime).
    void setNumber(const QString& caption, qint64 value, qint64 low, qint64 high);
    void setTime(const QString& caption, const QTime& value, bool large);
    // The OK button's check; accepts the window when it passes.
    void tryAccept();

    TRxSpinEdit* InputRSE = nullptr;
    QTimeEdit* InputTE = nullptr;
    QLabel* LimitsLbl = nullptr;

private:
    Ui& m_ui;
    qint64 m_low = 0;
    qint64 m_high = 0;
    bool m_timeMode = false;
    QFont m_font;
};
