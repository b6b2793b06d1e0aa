/*
 * Implements the station's date field and its row of period buttons. The field keeps in m_advanced
 * whether the last key was a digit that made the edit move to the next section, so that a
 * separator typed right after it is eaten instead of moving on again; taking focus clears that
 * flag. The preset row builds four buttons that set both dates from the `today` callback at click
 * time.
 */
#include "core/datefield.h"

#include "core/messages.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

TDateField::TDateField(QWidget* parent)
    : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(true);
}

void TDateField::focusInEvent(QFocusEvent* e)
{
    QDateEdit::focusInEvent(e);
    // A fresh focus starts with no pending auto-advance, so a first separator is handled normally.
    m_advanced = false;
}

void TDateField::keyPressEvent(QKeyEvent* e)
{
    const QString typed = e->text();
    const bool separator = typed == QLatin1String(".") || typed == QLatin1String("/") || typed == QLatin1String("-")
        || typed == QLatin1String(",");
    // Clearing the flag makes only the first separator disappear; a second one reaches QDateEdit
    // as usual.
    if (separator && m_advanced) {
        // "29" moved on to the month by itself: the "." the dispatcher types next belongs there.
        m_advanced = false;
        e->accept();
        return;
    }
    // The section is read before the base class handles the key, so a move caused by this key can
    // be detected.
    const Section before = currentSection();
    QDateEdit::keyPressEvent(e);
    const bool digit = typed.size() == 1 && typed.at(0).isDigit();
    // The flag is set only when a single digit changed the current section; any other key clears
    // it.
    m_advanced = digit && currentSection() != before;
}

QWidget* MakePeriodPresets(QWidget* parent, QDateEdit* from, QDateEdit* to, std::function<QDate()> today)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("PeriodPresets"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    struct Preset {
        const char* name;
        const char* caption;
        int firstBack; // days before today, or -1: Monday of this week
        int lastBack;
    };
    const Preset presets[] = {
        { "TodayBtn", msg::PeriodToday, 0, 0 },
        { "YesterdayBtn", msg::PeriodYesterday, 1, 1 },
        { "ThisWeekBtn", msg::PeriodThisWeek, -1, 0 },
        { "Last14DaysBtn", msg::PeriodLast14Days, 13, 0 },
    };
    for (const Preset& p : presets) {
        auto* b = new QPushButton(QString::fromUtf8(p.caption), row);
        b->setObjectName(QString::fromLatin1(p.name));
        b->setAutoDefault(false);
        layout->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, row, [p, from, to, today] {
            const QDate t = today();
            // dayOfWeek is 1 for Monday, so 1 - dayOfWeek steps back to Monday: on a Thursday (4)
            // that is three days back, on a Monday none.
            const QDate first = p.firstBack < 0 ? t.addDays(1 - t.dayOfWeek()) : t.addDays(-p.firstBack);
            from->setDate(first);
            to->setDate(t.addDays(-p.lastBack));
        });
    }
    return row;
}
