// The station's date field takes a date typed whole, separators included, and the period presets
// set both ends of a period.

#include "core/datefield.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(DateField, TakesADateTypedWhole)
{
    struct Case {
        const char* typed;
        QDate expected;
    };
    const Case cases[] = {
        { "29.11.2026", QDate(2026, 11, 29) },
        { "01.02.2025", QDate(2025, 2, 1) },
        { "31.12.2026", QDate(2026, 12, 31) },
        { "29112026", QDate(2026, 11, 29) }, // without separators
        { "05/03/2024", QDate(2024, 3, 5) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case gets a fresh field set to another date, so the typed text alone decides the
        // result.
        TDateField field;
        field.setDate(QDate(2026, 12, 13));
        // The field is shown, exposed and focused first so that the key clicks reach it.
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
        field.activateWindow();
        field.setFocus();
        // The dispatcher's way in: the field focused, its day selected.
        field.setSelectedSection(QDateTimeEdit::DaySection);
        // Typed separators are taken in, eight digits alone also work, and "/" is accepted. The
        // text always ends up as dd.MM.yyyy.
        QTest::keyClicks(&field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field.date(), c.expected) << field.text().toStdString();
        EXPECT_EQ(field.text(), c.expected.toString(QStringLiteral("dd.MM.yyyy")));
    }
}

TEST(DateField, PeriodPresetsSetBothEnds)
{
    QWidget parent;
    TDateField from(&parent);
    TDateField to(&parent);
    const QDate today(2026, 12, 17); // a Thursday
    // Today comes from the lambda, so the presets are checked against a fixed Thursday.
    QWidget* presets = MakePeriodPresets(&parent, &from, &to, [today] { return today; });
    struct Case {
        const char* button;
        QDate from, to;
    };
    // This week runs from Monday the 14th. The last 14 days include today, so they start 13 days
    // back, on the 4th.
    const Case cases[] = {
        { "TodayBtn", today, today },
        { "YesterdayBtn", QDate(2026, 12, 16), QDate(2026, 12, 16) },
        { "ThisWeekBtn", QDate(2026, 12, 14), today }, // from Monday
        { "Last14DaysBtn", QDate(2026, 12, 4), today },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Both ends are reset before each click, which proves that the preset sets both.
        from.setDate(QDate(2000, 1, 1));
        to.setDate(QDate(2000, 1, 1));
        // The preset buttons are found by object name.
        auto* b = presets->findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr);
        b->click();
        EXPECT_EQ(from.date(), c.from);
        EXPECT_EQ(to.date(), c.to);
    }
}
