#pragma once
// TFormSelectRest, "Restaurant choice ": the restaurants (the first row "Restaurant isn't
// defined") with the orders due to leave in the statistics period shown in FromDTE / ToDTE (the
// given time minus and plus one hour); "Re-count" (RecountBtn, also run when the window opens)
// counts again for the period; "Choose" (OkBtn) answers the focused row's code. Created for one
// use.
//
// Threading: main thread (a modal window).

#include "sync/callcentre.h"

#include <QDialog>

class QDateTimeEdit;
class QTableWidget;

class TFormSelectRest final : public QDialog {
    Q_OBJECT
public:
    TFormSelectRest(TDM& dm, const OwnedList<TRestItem>& restaurants, const QDateTime& at, QWidget* parent = nullptr);

    void Recount();
    qint32 chosen() const;

    QTableWidget* RestGrid = nullptr;
    QDateTimeEdit* FromDTE = nullptr;
    QDateTimeEdit* ToDTE = nullptr;

private:
    TDM& m_dm;
    std::vector<RestaurantChoiceRow> m_rows;
};

// The window behind the commands' interface.
class SelectRestWindow final : public RestaurantChoiceDialog {
public:
    SelectRestWindow(TDM& dm, QWidget* parent)
        : m_dm(dm)
        , m_parent(parent)
    {
    }
    std::optional<qint32> ChooseRestaurant(const OwnedList<TRestItem>& restaurants, const QDateTime& at) override;

private:
    TDM& m_dm;
    QWidget* m_parent;
};
