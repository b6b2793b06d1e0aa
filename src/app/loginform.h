#pragma once
// TfrmPass: the manager's login window. A user combo `UsersCB` with the candidates, a masked
// password field `UPassME` that holds the password sentinel whenever it is empty (emptied when
// the field is entered, put back when it is left empty), the buttons "Receive" (OK) and
// "Cancel", and the panel `KBPanel` with the on-screen keyboard in touch-screen mode (without
// it the panel is hidden and the window is shorter by its height). In the password field Enter
// presses "Receive" and Escape empties the field.
//
// TfrmPassDialog is the LoginDialog the station uses: a new TfrmPass for every login.
//
// Threading: main thread (widgets).

#include "cashserver/stationlogin.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;
class TOnScreenKeyboard;

class TfrmPass : public QDialog {
    Q_OBJECT
public:
    TfrmPass(const EmployeeView& candidates, bool touchScreen, QWidget* parent = nullptr);

    // After the window closed: the selected employee (or none) and the password without the
    // sentinel.
    LoginChoice choice() const;

    QComboBox* UsersCB = nullptr;
    QLineEdit* UPassME = nullptr;
    QWidget* KBPanel = nullptr;
    QPushButton* ReceiveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    TOnScreenKeyboard* keyboard() const { return m_keyboard; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::vector<TPersonalItem*> m_records; // one per combo entry
    TOnScreenKeyboard* m_keyboard = nullptr;
};

class TfrmPassDialog final : public LoginDialog {
public:
    explicit TfrmPassDialog(QWidget* parent = nullptr)
        : m_parent(parent)
    {
    }
    std::optional<LoginChoice> Execute(const EmployeeView& candidates, bool touchScreen) override;

private:
    QWidget* m_parent;
};
