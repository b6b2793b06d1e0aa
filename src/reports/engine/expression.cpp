/*
 * Compiles the expressions of report templates into trees and evaluates them against a row of a
 * report data set. Expression::compile uses a recursive-descent parser with these levels: OR, AND,
 * a single comparison, + and -, * and /, unary minus and NOT, then primaries. While parsing it
 * records whether the text uses an aggregate or TOTALPAGES. evaluate walks the tree with an
 * EvalContext, which supplies the data set and row, the scope rows for aggregates, page counters,
 * and callbacks for variables, other data sets and host names. TemplateText splits report text
 * into fixed runs and bracketed expressions and joins their formatted results. formatValue turns
 * any result into text by a "kind:argument" format, and toNumber is the numeric conversion shared
 * by all of these.
 */
#include "reports/engine/expression.h"

#include "reports/engine/reportdata.h"
#include "reports/engine/reporttemplate.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

// args holds one operand for Unary, two for Binary and the call's arguments for Call. Nodes are
// const once built and held by shared_ptr, so copies of an Expression share one tree.
struct Expression::Node {
    enum class Type { Literal, Name, QualifiedName, Unary, Binary, Call };
    Type type = Type::Literal;
    QVariant value;      // Literal
    QString name;        // Name, QualifiedName (field), Call (function), Unary/Binary (operator)
    QString qualifier;   // QualifiedName: the data set
    std::vector<std::shared_ptr<const Node>> args;
};

namespace {

using NodeP = std::shared_ptr<const Expression::Node>;
using Node = Expression::Node;

// '#' counts as a name character so PAGE# and LINE# are read as single names.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#');
}

// Called with the upper-cased function name, so sum(...) and Sum(...) are aggregates too.
bool isAggregate(const QString& fn)
{
    return fn == QLatin1String("SUM") || fn == QLatin1String("COUNT") || fn == QLatin1String("MIN")
        || fn == QLatin1String("MAX") || fn == QLatin1String("AVG");
}

// s is a reference to the caller's text and p is the current position in it. The text must outlive
// the parser, which it does within compile.
class Parser {
public:
    Parser(const QString& text)
        : s(text)
    {
    }
    // Fails when anything remains after one complete expression: "1 2" parses 1 and then reports
    // "unexpected '2'" at position 3.
    NodeP parseAll()
    {
        NodeP n = parseOr();
        skip();
        if (p < s.size())
            fail(QStringLiteral("unexpected '%1'").arg(s.mid(p, 10)));
        return n;
    }
    bool aggregate = false;
    bool totalPages = false;

private:
    [[noreturn]] void fail(const QString& why)
    {
        // The reported position is 1-based and is where parsing stopped.
        throw ReportError(QStringLiteral("Error in expression \"%1\" at %2: %3").arg(s).arg(p + 1).arg(why));
    }
    void skip()
    {
        while (p < s.size() && s[p].isSpace())
            ++p;
    }
    // Keywords ignore case and must not run into a following name character, so "ORDER" is a name,
    // not OR followed by DER.
    bool word(const char* w)
    {
        skip();
        const QString wq = QString::fromLatin1(w);
        if (s.mid(p, wq.size()).compare(wq, Qt::CaseInsensitive) == 0
            && (p + wq.size() >= s.size() || !isNameChar(s[p + wq.size()]))) {
            p += wq.size();
            return true;
        }
        return false;
    }
    // Symbols match exactly and in the order the caller tries them, which is why "<>", "<=" and
    // ">=" come before "<", ">" and "=".
    bool sym(const char* w)
    {
        skip();
        const QString wq = QString::fromLatin1(w);
        if (s.mid(p, wq.size()) == wq) {
            p += wq.size();
            return true;
        }
        return false;
    }
    static NodeP make(Node::Type t, const QString& name, std::vector<NodeP> args = {})
    {
        auto n = std::make_shared<Node>();
        n->type = t;
        n->name = name;
        n->args = std::move(args);
        return n;
    }
    NodeP parseOr()
    {
        NodeP l = parseAnd();
        while (word("OR"))
            l = make(Node::Type::Binary, QStringLiteral("OR"), { l, parseAnd() });
        return l;
    }
    NodeP parseAnd()
    {
        NodeP l = parseCmp();
        while (word("AND"))
            l = make(Node::Type::Binary, QStringLiteral("AND"), { l, parseCmp() });
        return l;
    }
    // Only one comparison is taken: in "a < b < c" the second "<" is left over, and parseAll fails
    // there.
    NodeP parseCmp()
    {
        NodeP l = parseAdd();
        for (const char* op : { "<>", "<=", ">=", "=", "<", ">" })
            if (sym(op))
                return make(Node::Type::Binary, QString::fromLatin1(op), { l, parseAdd() });
        return l;
    }
    // The loop builds left-associative trees: "10 - 3 - 2" becomes (10 - 3) - 2, giving 5.
    NodeP parseAdd()
    {
        NodeP l = parseMul();
        for (;;) {
            if (sym("+")) l = make(Node::Type::Binary, QStringLiteral("+"), { l, parseMul() });
            else if (sym("-")) l = make(Node::Type::Binary, QStringLiteral("-"), { l, parseMul() });
            else return l;
        }
    }
    NodeP parseMul()
    {
        NodeP l = parseUnary();
        for (;;) {
            if (sym("*")) l = make(Node::Type::Binary, QStringLiteral("*"), { l, parseUnary() });
            else if (sym("/")) l = make(Node::Type::Binary, QStringLiteral("/"), { l, parseUnary() });
            else return l;
        }
    }
    // Unary operators bind tighter than everything else: "-2 * 3" is (-2) * 3, and "NOT a = b" is
    // (NOT a) = b.
    NodeP parseUnary()
    {
        if (sym("-")) return make(Node::Type::Unary, QStringLiteral("-"), { parseUnary() });
        if (word("NOT")) return make(Node::Type::Unary, QStringLiteral("NOT"), { parseUnary() });
        return parsePrimary();
    }
    // A doubled quote inside the quotes stands for one quote, so 'it''s' yields it's.
    QString quoted(QChar q)
    {
        ++p; // opening quote
        QString out;
        while (p < s.size()) {
            if (s[p] == q) {
                if (p + 1 < s.size() && s[p + 1] == q) { out += q; p += 2; continue; }
                ++p;
                return out;
            }
            out += s[p++];
        }
        fail(QStringLiteral("unterminated quote"));
    }
    NodeP parsePrimary()
    {
        skip();
        if (p >= s.size())
            fail(QStringLiteral("expression ends too early"));
        const QChar c = s[p];
        if (c == QLatin1Char('(')) {
            ++p;
            NodeP n = parseOr();
            if (!sym(")")) fail(QStringLiteral("')' expected"));
            return n;
        }
        // Square brackets group like parentheses, so a template's nested "[...]" inside an
        // expression is read as its content.
        if (c == QLatin1Char('[')) {
            ++p;
            NodeP n = parseOr();
            if (!sym("]")) fail(QStringLiteral("']' expected"));
            return n;
        }
        if (c == QLatin1Char('\'')) {
            auto n = std::make_shared<Node>();
            n->value = quoted(c);
            return n;
        }
        // Double quotes name a field, which lets names contain blanks or other non-name
        // characters.
        if (c == QLatin1Char('"')) { // a quoted field name
            auto n = std::make_shared<Node>();
            n->type = Node::Type::Name;
            n->name = quoted(c);
            return n;
        }
        // Digits and dots are taken greedily. With a dot the value is a double, otherwise a
        // qint64; ".5" is accepted, while "1.2.3" or an integer beyond qint64 fails as a bad
        // number.
        if (c.isDigit() || (c == QLatin1Char('.') && p + 1 < s.size() && s[p + 1].isDigit())) {
            const int start = p;
            while (p < s.size() && (s[p].isDigit() || s[p] == QLatin1Char('.')))
                ++p;
            auto n = std::make_shared<Node>();
            bool ok = false;
            const QString digits = s.mid(start, p - start);
            n->value = digits.contains(QLatin1Char('.')) ? QVariant(digits.toDouble(&ok)) : QVariant(digits.toLongLong(&ok));
            if (!ok) fail(QStringLiteral("bad number"));
            return n;
        }
        if (!isNameChar(c))
            fail(QStringLiteral("unexpected '%1'").arg(c));
        const int start = p;
        while (p < s.size() && isNameChar(s[p]))
            ++p;
        const QString name = s.mid(start, p - start);
        skip();
        // A name followed by "(" is a call, with blanks allowed between them. The function name is
        // upper-cased, so calls match in any case.
        if (p < s.size() && s[p] == QLatin1Char('(')) {
            ++p;
            const QString fn = name.toUpper();
            std::vector<NodeP> args;
            skip();
            if (!sym(")")) {
                do
                    args.push_back(parseOr());
                while (sym(","));
                if (!sym(")")) fail(QStringLiteral("')' expected after the arguments of %1").arg(name));
            }
            // Only COUNT may have no argument; COUNT() then counts every row of the scope.
            if (isAggregate(fn)) {
                aggregate = true;
                if (fn != QLatin1String("COUNT") && args.empty())
                    fail(QStringLiteral("%1 needs an argument").arg(fn));
            }
            return make(Node::Type::Call, fn, std::move(args));
        }
        // skip() has already passed blanks after the name, so "ds .f" is also qualified. After the
        // dot, however, the field must follow at once.
        if (p < s.size() && s[p] == QLatin1Char('.')) { // DATASET."FIELD" or DATASET.FIELD
            ++p;
            QString field;
            if (p < s.size() && s[p] == QLatin1Char('"')) {
                field = quoted(QLatin1Char('"'));
            } else {
                const int fs = p;
                while (p < s.size() && isNameChar(s[p]))
                    ++p;
                field = s.mid(fs, p - fs);
            }
            if (field.isEmpty()) fail(QStringLiteral("field name expected"));
            auto n = std::make_shared<Node>();
            n->type = Node::Type::QualifiedName;
            n->qualifier = name;
            n->name = field;
            return n;
        }
        // Flagged so usesTotalPages can tell callers that the expression reads ctx.totalPages.
        if (name.compare(QLatin1String("TOTALPAGES"), Qt::CaseInsensitive) == 0)
            totalPages = true;
        auto n = std::make_shared<Node>();
        n->type = Node::Type::Name;
        n->name = name;
        return n;
    }

    const QString& s;
    int p = 0;
};

// Bool counts as numeric, so true compares and adds as 1.
bool isNumeric(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isDateTime(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
}

// Null and invalid values are false, and numbers are true when nonzero. Strings are false when
// empty, "0" or "false" in any case. Every other value, such as a date, is true.
bool truthy(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return false;
    if (isNumeric(v)) return toNumber(v) != 0;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString();
        return !t.isEmpty() && t.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0 && t != QLatin1String("0");
    }
    return true;
}

// Numbers and nulls compare numerically, with null as 0. Two date or date-time values compare as
// QDateTime. Anything else compares as case-sensitive text, so 10 against '9' compares "10" with
// "9" and comes out smaller.
int compareValues(const QVariant& a, const QVariant& b)
{
    if ((isNumeric(a) || a.isNull()) && (isNumeric(b) || b.isNull())) {
        const double x = toNumber(a), y = toNumber(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (isDateTime(a) && isDateTime(b)) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
}

// A whole finite result below 9e15 in size becomes qint64 so it prints without decimals: 2.5 * 2
// gives 5. Division does not pass through here, so 6 / 2 stays a double.
QVariant numberResult(double v)
{
    if (std::isfinite(v) && std::abs(v) < 9e15 && v == std::floor(v))
        return QVariant(qint64(v));
    return QVariant(v);
}

QVariant eval(const Node& n, const EvalContext& ctx);

// Lookup order: first the built-in names PAGE#, TOTALPAGES, LINE#, DATE, TIME and NOW (any case),
// then a field of the current row, then the variable callback, then host names, which evaluate to
// null. Any other name throws. Because of this order, a field called DATE is hidden by the
// built-in.
QVariant resolveName(const QString& name, const EvalContext& ctx)
{
    const QString up = name.toUpper();
    if (up == QLatin1String("PAGE#")) return ctx.page;
    if (up == QLatin1String("TOTALPAGES")) return ctx.totalPages;
    if (up == QLatin1String("LINE#")) return ctx.line;
    // A valid ctx.now replaces the current time, so DATE, TIME and NOW all come from the same
    // instant.
    const QDateTime now = ctx.now.isValid() ? ctx.now : QDateTime::currentDateTime();
    if (up == QLatin1String("DATE")) return now.date();
    if (up == QLatin1String("TIME")) return now.time();
    if (up == QLatin1String("NOW")) return now;
    if (ctx.data && ctx.row >= 0) {
        const int f = ctx.data->fieldIndex(name);
        if (f >= 0)
            return ctx.data->value(ctx.row, f);
    }
    QVariant v;
    if (ctx.variable && ctx.variable(name, v))
        return v;
    if (ctx.hostName && ctx.hostName(name))
        return QVariant();
    throw ReportError(QStringLiteral("Unknown name in the report: %1").arg(name));
}

// Runs over the rows of ctx.scope in ctx.data. The inner context has no scope, so an aggregate
// nested inside another gives 0 or null. Without a scope or data, COUNT is 0 and the others are
// null. Null arguments are neither summed nor counted: AVG over 4, null, 8 is 12 / 2 = 6.
QVariant aggregate(const Node& n, const EvalContext& ctx)
{
    const QString& fn = n.name;
    if (!ctx.scope || !ctx.data)
        return fn == QLatin1String("COUNT") ? QVariant(qint64(0)) : QVariant();
    EvalContext inner = ctx;
    inner.scope = nullptr;
    qint64 count = 0;
    double sum = 0;
    QVariant best;
    for (int row : *ctx.scope) {
        inner.row = row;
        // The data set's cursor follows each row as well as inner.row. It is put back on ctx.row
        // afterwards; when ctx.row is negative, it stays on the last scope row.
        ctx.data->moveTo(row);
        if (n.args.empty()) { ++count; continue; }
        const QVariant v = eval(*n.args[0], inner);
        if (v.isNull() || !v.isValid())
            continue;
        ++count;
        if (fn == QLatin1String("SUM") || fn == QLatin1String("AVG")) {
            sum += toNumber(v);
        } else if (fn == QLatin1String("MIN") || fn == QLatin1String("MAX")) {
            if (!best.isValid()) best = v;
            else {
                const int c = compareValues(v, best);
                if ((fn == QLatin1String("MIN") && c < 0) || (fn == QLatin1String("MAX") && c > 0)) best = v;
            }
        }
    }
    if (ctx.row >= 0) ctx.data->moveTo(ctx.row);
    if (fn == QLatin1String("COUNT")) return count;
    if (fn == QLatin1String("SUM")) return numberResult(sum);
    // AVG stays a double, and with no counted rows it is null. MIN and MAX use compareValues, so
    // mixed types fall back to text order.
    if (fn == QLatin1String("AVG")) return count ? QVariant(sum / double(count)) : QVariant();
    return best;
}

QVariant call(const Node& n, const EvalContext& ctx)
{
    const QString& fn = n.name;
    if (isAggregate(fn))
        return aggregate(n, ctx);
    // Arguments are evaluated only when asked for, so IF evaluates just the branch it returns, and
    // asking past the last argument throws "too few arguments".
    auto arg = [&](size_t i) -> QVariant {
        if (i >= n.args.size())
            throw ReportError(QStringLiteral("%1: too few arguments").arg(fn));
        return eval(*n.args[i], ctx);
    };
    // IF without a third argument gives an empty string when the condition is false.
    if (fn == QLatin1String("IF")) return truthy(arg(0)) ? arg(1) : (n.args.size() > 2 ? arg(2) : QVariant(QString()));
    if (fn == QLatin1String("FORMATNUMBER")) return formatValue(arg(0), QStringLiteral("number:") + arg(1).toString());
    if (fn == QLatin1String("FORMATDATE")) return formatValue(arg(0), QStringLiteral("date:") + arg(1).toString());
    if (fn == QLatin1String("FORMATDATETIME")) return formatValue(arg(0), QStringLiteral("datetime:") + arg(1).toString());
    if (fn == QLatin1String("TRIM")) return arg(0).toString().trimmed();
    if (fn == QLatin1String("UPPER")) return arg(0).toString().toUpper();
    // COPY counts from 1: COPY('abcdef', 2, 3) gives "bcd".
    if (fn == QLatin1String("COPY")) return arg(0).toString().mid(int(toNumber(arg(1))) - 1, int(toNumber(arg(2))));
    // std::round rounds halves away from zero: ROUND(2.5) gives 3 and ROUND(-2.5) gives -3.
    if (fn == QLatin1String("ROUND")) return numberResult(std::round(toNumber(arg(0))));
    throw ReportError(QStringLiteral("Unknown function in the report: %1").arg(fn));
}

QVariant eval(const Node& n, const EvalContext& ctx)
{
    switch (n.type) {
    case Node::Type::Literal:
        return n.value;
    case Node::Type::Name:
        return resolveName(n.name, ctx);
    case Node::Type::QualifiedName: {
        const ReportDataSet* ds = nullptr;
        // When the qualifier names the context's own data set (any case), ctx.row is read.
        // Otherwise the dataset callback finds the set and its current row is read. A negative row
        // gives null.
        if (ctx.data && ctx.data->name().compare(n.qualifier, Qt::CaseInsensitive) == 0)
            ds = ctx.data;
        else if (ctx.dataset)
            ds = ctx.dataset(n.qualifier);
        if (!ds)
            throw ReportError(QStringLiteral("Unknown data set in the report: %1").arg(n.qualifier));
        const int f = ds->fieldIndex(n.name);
        if (f < 0)
            throw ReportError(QStringLiteral("Unknown field in the report: %1.\"%2\"").arg(n.qualifier, n.name));
        const int row = ds == ctx.data ? ctx.row : ds->currentRow();
        return row >= 0 ? ds->value(row, f) : QVariant();
    }
    case Node::Type::Unary: {
        const QVariant v = eval(*n.args[0], ctx);
        if (n.name == QLatin1String("NOT")) return !truthy(v);
        return numberResult(-toNumber(v));
    }
    case Node::Type::Binary: {
        const QString& op = n.name;
        // AND and OR evaluate the right side only when needed and return a bool.
        if (op == QLatin1String("AND")) return truthy(eval(*n.args[0], ctx)) && truthy(eval(*n.args[1], ctx));
        if (op == QLatin1String("OR")) return truthy(eval(*n.args[0], ctx)) || truthy(eval(*n.args[1], ctx));
        const QVariant a = eval(*n.args[0], ctx);
        const QVariant b = eval(*n.args[1], ctx);
        if (op == QLatin1String("=")) return compareValues(a, b) == 0;
        if (op == QLatin1String("<>")) return compareValues(a, b) != 0;
        if (op == QLatin1String("<")) return compareValues(a, b) < 0;
        if (op == QLatin1String(">")) return compareValues(a, b) > 0;
        if (op == QLatin1String("<=")) return compareValues(a, b) <= 0;
        if (op == QLatin1String(">=")) return compareValues(a, b) >= 0;
        // + joins text when either side is a string, so 'No ' + 5 gives "No 5". The other
        // operators convert strings with toNumber.
        if (op == QLatin1String("+") && (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString))
            return a.toString() + b.toString();
        const double x = toNumber(a), y = toNumber(b);
        if (op == QLatin1String("+")) return numberResult(x + y);
        if (op == QLatin1String("-")) return numberResult(x - y);
        if (op == QLatin1String("*")) return numberResult(x * y);
        // Division by zero gives null rather than an error, and null formats as empty text.
        if (op == QLatin1String("/")) return y == 0 ? QVariant() : QVariant(x / y);
        break;
    }
    case Node::Type::Call:
        return call(n, ctx);
    }
    return {};
}

} // namespace

// Strings are trimmed and a comma is read as the decimal point, so " 3,5 " gives 3.5. Unparsable
// strings, null and invalid values give 0.
double toNumber(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = value.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok ? d : 0;
    }
    return value.toDouble();
}

Expression Expression::compile(const QString& text)
{
    Parser parser(text);
    Expression e;
    e.m_root = parser.parseAll();
    e.m_aggregate = parser.aggregate;
    e.m_totalPages = parser.totalPages;
    return e;
}

QVariant Expression::evaluate(const EvalContext& ctx) const
{
    return eval(*m_root, ctx);
}

// Example: "Total: [SUM(x)] rub" gives three parts: "Total: ", the expression SUM(x), and " rub".
// Brackets nest, so "[IF(a, [b], c)]" is one expression. A "]" inside quotes does not close it,
// and an unclosed "[" throws.
TemplateText TemplateText::compile(const QString& text)
{
    TemplateText t;
    QString fixed;
    int i = 0;
    while (i < text.size()) {
        if (text[i] != QLatin1Char('[')) {
            fixed += text[i++];
            continue;
        }
        // find the matching ']' (brackets nest, quotes are skipped)
        int depth = 0;
        int j = i;
        QChar quote;
        for (; j < text.size(); ++j) {
            const QChar c = text[j];
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) quote = c;
            else if (c == QLatin1Char('[')) ++depth;
            else if (c == QLatin1Char(']') && --depth == 0) break;
        }
        if (j >= text.size())
            throw ReportError(QStringLiteral("Unclosed '[' in the report text \"%1\"").arg(text));
        if (!fixed.isEmpty()) {
            t.m_parts.push_back({ fixed, nullptr });
            fixed.clear();
        }
        t.m_parts.push_back({ {}, std::make_shared<Expression>(Expression::compile(text.mid(i + 1, j - i - 1))) });
        i = j + 1;
    }
    if (!fixed.isEmpty())
        t.m_parts.push_back({ fixed, nullptr });
    return t;
}

// Every expression part uses the same format; fixed parts are copied as they are.
QString TemplateText::evaluate(const EvalContext& ctx, const QString& format) const
{
    QString out;
    for (const Part& p : m_parts)
        out += p.expr ? formatValue(p.expr->evaluate(ctx), format) : p.text;
    return out;
}

bool TemplateText::usesTotalPages() const
{
    for (const Part& p : m_parts)
        if (p.expr && p.expr->usesTotalPages())
            return true;
    return false;
}

// format is "kind" or "kind:argument"; the kind ignores case. Null and invalid values give empty
// text whatever the format.
QString formatValue(const QVariant& value, const QString& format)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int colon = format.indexOf(QLatin1Char(':'));
    const QString kind = (colon < 0 ? format : format.left(colon)).toLower();
    const QString arg = colon < 0 ? QString() : format.mid(colon + 1);
    if (kind == QLatin1String("number") && (isNumeric(value) || value.typeId() == QMetaType::QString)) {
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return {};
        // The default is 2 decimals, and the digits before the dot are grouped in threes with
        // blanks, a leading minus skipped. 1234567.891 with "number" gives "1 234 567.89"; -1234
        // with "number:0" gives "-1 234".
        const int decimals = arg.isEmpty() ? 2 : arg.toInt();
        QString s = QString::number(toNumber(value), 'f', decimals);
        // thousands separated by a blank
        int dot = s.indexOf(QLatin1Char('.'));
        if (dot < 0) dot = s.size();
        const int start = s.startsWith(QLatin1Char('-')) ? 1 : 0;
        for (int k = dot - 3; k > start; k -= 3)
            s.insert(k, QLatin1Char(' '));
        return s;
    }
    // The date kinds apply only to QDate and QDateTime values. A QTime falls through below, where
    // only the "time" kind with an argument uses that pattern.
    if ((kind == QLatin1String("date") || kind == QLatin1String("datetime") || kind == QLatin1String("time"))
        && isDateTime(value)) {
        const QDateTime d = value.toDateTime();
        const QString fmt = !arg.isEmpty() ? arg
            : kind == QLatin1String("date") ? QStringLiteral("dd.MM.yyyy")
            : kind == QLatin1String("time") ? QStringLiteral("hh:mm")
                                            : QStringLiteral("dd.MM.yyyy hh:mm");
        return d.toString(fmt);
    }
    if (value.typeId() == QMetaType::QTime)
        return value.toTime().toString(kind == QLatin1String("time") && !arg.isEmpty() ? arg : QStringLiteral("hh:mm"));
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime d = value.toDateTime();
        // A date-time at midnight is shown as the date alone.
        return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("dd.MM.yyyy")) : d.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    }
    // An unformatted double gets at most two decimals, with trailing zeros removed: 2.50 gives
    // "2.5" and 100.0 gives "100".
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}
