#pragma once
// The forwarders' presence panel TfrmExpsPresent ("Forwarders", stays on top, no border icons):
// the courier board `ExpSG` filling the window (one row per listed forwarder: name, state,
// orders carried, their zones, departure, expected return; free ones first, then by expected
// return; a late-back forwarder in the alarm colours, one out bold red) and the tool button
// `tbHide` "Hide". A double click on a forwarder out focuses his (first) order in the order
// grid (orderActivated). Its position
// and size are restored from, and saved to, the settings file "VIRudedo.ini" of the program
// folder (section "frmExpsPresent", keys Left, Top, Width, Height). Created hidden on first use
// and kept until exit.
//
// Threading: main (GUI) thread only.

#include "workflow/forwarders.h"

#include <QColor>
#include <QWidget>

#include <vector>

class QTableWidget;
class QToolButton;

class TfrmExpsPresent : public QWidget, public PresencePanel {
    Q_OBJECT

public:
    // settingsFile: the program folder's "VIRudedo.ini".
    explicit TfrmExpsPresent(const QString& settingsFile, QWidget* parent = nullptr);
    ~TfrmExpsPresent() override;

    void setList(const PersonList& list) override;
    void setBoard(const CourierBoard& board) override;
    // The colours of a forwarder late back (the alarm colours).
    void setLateBackColours(const QColor& background, const QColor& text);
    // The order of the row (its first order; 0 for a free forwarder).
    qint64 orderOfRow(int row) const;
    bool isShown() const override { return isVisible(); }
    void showPanel() override;

    QTableWidget* ExpSG = nullptr;
    QToolButton* tbHide = nullptr;

    void savePlacement() const;
    // Whether the settings file gave the panel its place (else the caller places it).
    bool hasSavedPlacement() const { return m_placed; }

signals:
    void orderActivated(qint64 orderId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void restorePlacement();
    QString m_settingsFile;
    bool m_placed = false;
    bool m_board = false;
    QColor m_lateBg = QColor(Qt::red), m_lateFg = QColor(Qt::white);
    std::vector<qint64> m_rowOrder;
};
