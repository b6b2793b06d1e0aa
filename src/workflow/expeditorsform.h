#pragma once
// The person choice dialog TExpeditorsForm (a person list `ExpSG` with a fixed title row, the
// car list `CarListLC` that follows the selected forwarder, OK / Cancel, a double click
// confirms) and ExpeditorsChoice, the PersonChoiceDialog that makes one TExpeditorsForm per use.
// FillPersonGrid draws a PersonList into a one-column grid (shared with the presence panel).
//
// Threading: main (GUI) thread only.

#include "workflow/forwarders.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// Title row bold; a person row bold and red when the list highlights it.
void FillPersonGrid(QTableWidget* grid, const PersonList& list);
// A one-column grid with no headers, whole-row single selection, read-only.
QTableWidget* MakePersonGrid(QWidget* parent);
// The legend under a person list: what a bold red row means (`OutLegendLbl`).
QLabel* MakeOutLegend(QWidget* parent);
// The line above a workflow dialog naming the order it acts on (`OrderSubjectLbl`, bold);
// hidden while empty.
QLabel* MakeOrderSubjectLabel(QWidget* parent, const QString& subject = {});
void SetOrderSubject(QLabel* label, const QString& subject);

class TExpeditorsForm : public QDialog {
    Q_OBJECT

public:
    explicit TExpeditorsForm(const PersonChoiceSetup& setup, QWidget* parent = nullptr);

    // The selected row and car entry.
    PersonChoiceAnswer answer() const;

    QTableWidget* ExpSG = nullptr;
    QLabel* CarLabel = nullptr;
    QComboBox* CarListLC = nullptr;
    QLabel* CarNeededLbl = nullptr; // why OK waits: the order cannot leave without a car
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitColumn();
    void rowChanged(int row);
    void updateOk();

    PersonChoiceSetup m_setup;
};

class ExpeditorsChoice final : public PersonChoiceDialog {
public:
    explicit ExpeditorsChoice(QWidget* parent = nullptr)
        : m_parent(parent)
    {
    }
    std::optional<PersonChoiceAnswer> choose(const PersonChoiceSetup& setup) override;

private:
    QWidget* m_parent;
};
