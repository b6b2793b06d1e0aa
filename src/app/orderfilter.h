#pragma once
// The filter window "Parameters of review": the period ("from" / "to" of the group "For the
// period:") and the check group "Show orders in status:" with the seven statuses and "Don't show
// deleted". Made for one use by ShowFilter.
//
// Threading: GUI thread.

#include "db/orderlist.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;

class TOrderFilterForm : public QDialog {
    Q_OBJECT
public:
    TOrderFilterForm(const OrderFilterChoice& initial, const QStringList& statusNames, bool touch,
                     QWidget* parent = nullptr);
    OrderFilterChoice choice() const;

private:
    QDateEdit* m_from;
    QDateEdit* m_to;
    QCheckBox* m_checks[8];
};

// The window as the order list's dialog interface; `beforeExec` lets tests answer the window.
class OrderFilterWindow final : public OrderFilterDialog {
public:
    explicit OrderFilterWindow(QWidget* parent)
        : m_parent(parent)
    {
    }
    std::optional<OrderFilterChoice> ShowFilter(const OrderFilterChoice& initial, const QStringList& statusNames,
                                                bool touch) override;
    std::function<void(TOrderFilterForm&)> beforeExec;

private:
    QWidget* m_parent;
};
