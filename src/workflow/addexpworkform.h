#pragma once
// The departure / return dialog TAddExpWorkForm: date `DateDE` and time `TimeME` ("HH:MM"),
// OK keeps the window open while the given check refuses the entry. AddExpWorkDialog is the
// DepartureDialog that makes one TAddExpWorkForm per use.
//
// Threading: main (GUI) thread only.

#include "workflow/departures.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;

class TAddExpWorkForm : public QDialog {
    Q_OBJECT

public:
    TAddExpWorkForm(const DepartureSetup& setup, std::function<bool(const QDate&, const QString&)> check,
        QWidget* parent = nullptr);

    QDateEdit* DateDE = nullptr;
    QLineEdit* TimeME = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void accept() override;

private:
    std::function<bool(const QDate&, const QString&)> m_check;
};

class AddExpWorkDialog final : public DepartureDialog {
public:
    explicit AddExpWorkDialog(QWidget* parent = nullptr)
        : m_parent(parent)
    {
    }
    bool run(const DepartureSetup& setup,
        const std::function<bool(const QDate&, const QString&)>& accept) override;

private:
    QWidget* m_parent;
};
