#pragma once
// Expressions inside the [brackets] of a text object. A text "Total: [SUM([ORDER_SUMM])]" is
// compiled once into parts (fixed text and expressions) and evaluated per row.
//
// Grammar: numbers, 'strings', names (FIELD, DATASET."FIELD", VARIABLE, PAGE#, TOTALPAGES,
// LINE#, DATE, TIME, NOW), [NAME] as a name, + - * / (text + text joins), = <> < > <= >=,
// AND OR NOT, parentheses, and the functions IF(c, a, b), SUM/COUNT/MIN/MAX/AVG(expr) over the
// rows of the band's scope (a group, the page or the whole report), FORMATNUMBER(x, decimals),
// FORMATDATE(x, 'dd.MM.yyyy'), FORMATDATETIME(x, fmt), TRIM(x), UPPER(x), COPY(s, from, n).
//
// Threading: a compiled expression is immutable; evaluate from any thread with its own context.

#include <QString>
#include <QDateTime>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class ReportDataSet;

// What an expression sees while it is evaluated.
struct EvalContext {
    // The master data set and its current row (row < 0: no row).
    const ReportDataSet* data = nullptr;
    int row = -1;
    // The rows an aggregate runs over: indexes into the data set, in report order.
    const std::vector<int>* scope = nullptr;
    int page = 0;        // PAGE#
    int line = 0;        // LINE#: number of the master row within the report, from 1
    // Other named data sets ("NAME"."FIELD" reads their current row).
    std::function<const ReportDataSet*(const QString&)> dataset;
    // Variables the host answers: true when it knows the name (FR_ReportGetValue style).
    std::function<bool(const QString& name, QVariant& value)> variable;
    // Names the host owns though it may leave them unset (a value of a row when there is no
    // row): such a name evaluates to an empty value instead of failing.
    std::function<bool(const QString& name)> hostName;
    // The text TOTALPAGES evaluates to while pages are still being laid out.
    QString totalPages;
    QDateTime now;
};

class Expression {
public:
    struct Node;
    // Throws ReportError with the position on a syntax error.
    static Expression compile(const QString& text);
    QVariant evaluate(const EvalContext& ctx) const;
    bool usesAggregate() const { return m_aggregate; }
    bool usesTotalPages() const { return m_totalPages; }

private:
    std::shared_ptr<const Node> m_root;
    bool m_aggregate = false;
    bool m_totalPages = false;
};

// A text with [expressions]: "Period from [FROM_DATE] to [TO_DATE]".
class TemplateText {
public:
    static TemplateText compile(const QString& text); // throws ReportError
    // Evaluates every expression and formats it with `format` (see formatValue).
    QString evaluate(const EvalContext& ctx, const QString& format) const;
    bool usesTotalPages() const;
    bool isPlain() const { return m_parts.size() <= 1 && (m_parts.empty() || !m_parts[0].expr); }

private:
    struct Part {
        QString text;
        std::shared_ptr<Expression> expr;
    };
    std::vector<Part> m_parts;
};

// A value as text: "number:N" (N decimals, thousands separated by a blank), "date:FMT",
// "time:FMT", "datetime:FMT"; empty format: numbers without trailing zeros, date-times as
// dd.MM.yyyy hh:mm (dates without a time as dd.MM.yyyy).
QString formatValue(const QVariant& value, const QString& format);
double toNumber(const QVariant& value);
