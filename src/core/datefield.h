#pragma once
// The station's date field: a date edit in the one short format ("dd.MM.yyyy") that takes a date
// typed whole, separators included ("29.11.2026"): a separator typed right after a section
// filled itself and moved on is swallowed instead of skipping the next section. A calendar pops
// up on demand.
//
//   TDateField* from = new TDateField(parent);   from->setDate(today);
//   AddPeriodPresets(layout, from, to, today);     // Today / Yesterday / This week / Last 14 days
//
// Threading: GUI thread.

#include <QDate>
#include <QDateEdit>

#include <functional>

class QBoxLayout;
class QWidget;

class TDateField : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateField(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    bool m_advanced = false; // the last digit filled a section and moved to the next
};

// The four period buttons (`TodayBtn`, `YesterdayBtn`, `ThisWeekBtn`, `Last14DaysBtn`) in a row
// widget under `parent`; each sets both dates. `today` is asked at the click.
QWidget* MakePeriodPresets(QWidget* parent, QDateEdit* from, QDateEdit* to, std::function<QDate()> today);
