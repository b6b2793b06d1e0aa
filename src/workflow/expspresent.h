#pragma once
// The forwarders' presence panel TfrmExpsPresent ("Forwarders", stays on top, no border icons):
// the person list `ExpSG` filling the window and the tool button `tbHide` "Hide". Its position
// and size are restored from, and saved to, the settings file "VIRudedo.ini" of the program
// folder (section "frmExpsPresent", keys Left, Top, Width, Height). Created hidden on first use
// and kept until exit.
//
// Threading: main (GUI) thread only.

#include "workflow/forwarders.h"

#include <QWidget>

class QTableWidget;
class QToolButton;

class TfrmExpsPresent : public QWidget, public PresencePanel {
    Q_OBJECT

public:
    // settingsFile: the program folder's "VIRudedo.ini".
    explicit TfrmExpsPresent(const QString& settingsFile, QWidget* parent = nullptr);
    ~TfrmExpsPresent() override;

    void setList(const PersonList& list) override;
    bool isShown() const override { return isVisible(); }
    void showPanel() override;

    QTableWidget* ExpSG = nullptr;
    QToolButton* tbHide = nullptr;

    void savePlacement() const;
    // Whether the settings file gave the panel its place (else the caller places it).
    bool hasSavedPlacement() const { return m_placed; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void restorePlacement();
    QString m_settingsFile;
    bool m_placed = false;
};
