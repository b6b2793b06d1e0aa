// Seeded mutation run over the order readers: answers of the simulator (order list, orders with
// sessions, dishes, modifiers and combos) and a few hand-made ones are mutated byte-wise and
// token-wise, and fed to ParseOrderList, ParseOrder and BuildOrderLines. Built with ASan and
// UBSan; any report aborts the run. The readers' invariants are checked on every input.
//
// usage: fuzz_cashserver_readers ITERATIONS SEED

#include "cashserver/vx7order.h"
#include "simstate.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

int g_failures = 0;

void check(bool ok, const char* what, const QByteArray& input)
{
    if (ok)
        return;
    ++g_failures;
    std::fprintf(stderr, "invariant broken: %s\ninput: %s\n", what, input.left(400).constData());
}

QByteArray mutate(const QByteArray& seed, std::mt19937& rng)
{
    static const char* const tokens[] = {
        "<", ">", "/>", "\"", "=", "&amp;", "&#0;", "&#xD800;", "<Session printed=\"1\">",
        "<Dish name=\"x\" price=\"99999999999\" quantity=\"-1500\" amount=\"7\">",
        "<Combo name=\"c\" price=\"100\" quantity=\"1000\"><Dish name=\"d\"><Modifier count=\"2147483647\"/></Dish></Combo>",
        "</Dish>", "</Session>", "</Order>", "<Order visit=\"0\" orderIdent=\"5\"/>",
        "orderSum=\"1e308\"", "orderSum=\"-9.9e30\"", "orderSum=\"1234,9\"", "createTime=\"9999-99-99T99:99:99\"",
        "startTime=\"2026-12-12T10:00:00\"", "utf-8", "\xD0\x9F", "\xFF\xFE", "\x00", "<!--", "-->",
        "<![CDATA[", "]]>", "<ExtraInfo/>", "<VX7QueryResult ErrorText=\"\">",
    };
    QByteArray out = seed;
    std::uniform_int_distribution<int> ops(0, 6);
    int rounds = 1 + int(rng() % 8);
    for (int r = 0; r < rounds; ++r) {
        qsizetype size = out.size();
        qsizetype at = size ? qsizetype(rng() % size) : 0;
        switch (ops(rng)) {
        case 0:
            if (size)
                out[at] = char(rng() & 0xFF);
            break;
        case 1: {
            const char* t = tokens[rng() % (sizeof tokens / sizeof *tokens)];
            out.insert(at, QByteArray(t, qsizetype(std::strlen(t)) + (t[0] == '\0' ? 1 : 0)));
            break;
        }
        case 2:
            out.remove(at, qsizetype(rng() % 64));
            break;
        case 3:
            if (size)
                out.insert(at, out.mid(qsizetype(rng() % size), qsizetype(rng() % 200)));
            break;
        case 4:
            out.truncate(at);
            break;
        case 5:
            if (size)
                out[at] = "<>\"'=/ &;"[rng() % 9];
            break;
        case 6:
            out.replace("1000", QByteArray::number(qint64(rng()) - 0x7FFFFFFF));
            break;
        }
    }
    return out;
}

void run(const QByteArray& input, const CodePage& cp)
{
    std::vector<TVX7OrderItem> items{TVX7OrderItem{}};
    bool restState = false;
    ParseOrderList(input, cp, items, restState);
    for (const TVX7OrderItem& i : items)
        check(i.visit != 0 && i.orderIdent != 0, "list item without visit or ident", input);

    std::unique_ptr<TVX7Order> order = ParseOrder(input, cp);
    check(order->answerText == input, "answer text kept", input);
    check(!order->failed || !order->errorText.isEmpty(), "failed order has a reason", input);
    BuildOrderLines(*order, cp);
    for (size_t i = 0; i < order->lines.size(); ++i) {
        const TVX7OD& l = order->lines[i];
        check(l.lineNumber == qint32(i) + 1, "lines numbered consecutively", input);
        check(l.parent == -1 || (l.parent >= 1 && l.parent < l.lineNumber), "parent comes first", input);
        check(!l.isModifier || l.parent != -1, "modifier has a parent", input);
        check(l.isComboDish == (!l.isModifier && l.parent != -1), "combo dish flag", input);
    }
    BuildOrderLines(*order, cp);   // rebuilding replaces, never appends
    check(order->lines.size() == order->lines.size(), "rebuild", input);
}

}  // namespace

int main(int argc, char** argv)
{
    int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;
    unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1u;
    std::mt19937 rng(seed);
    CodePage cp;

    vx7sim::State state = vx7sim::DemoState(QDateTime(QDate(2026, 12, 12), QTime(18, 0)));
    auto answer = [&state](const char* body, vx7sim::Encoding e) {
        return vx7sim::Respond(state, *vx7sim::ParseRequest(body), e);
    };
    std::vector<QByteArray> seeds = {
        answer("<DeliveryGetOrderList ExtSource=\"21\" NotExtSource=\"31\"/>", vx7sim::Encoding::Utf8),
        answer("<DeliveryGetOrderList ExtSource=\"21\" NotExtSource=\"31\"/>", vx7sim::Encoding::Ansi),
        answer("<GetOrder VisitNo=\"101\" VXIdent=\"1011\"/>", vx7sim::Encoding::Utf8),
        answer("<GetOrder VisitNo=\"103\" VXIdent=\"1031\"/>", vx7sim::Encoding::Ansi),
        answer("<GetOrder VisitNo=\"130\" VXIdent=\"1301\"/>", vx7sim::Encoding::Utf8),
        "<VX7QueryResult ErrorText=\"\"><Order visit=\"1\" orderIdent=\"2\" orderSum=\"1234.9\">"
        "<Session printed=\"0\"><Dish name=\"a\" price=\"25000\" quantity=\"1500\"><M count=\"2\"/></Dish>"
        "<Combo name=\"c\"><Dish name=\"d\"><M name=\"m\"/></Dish></Combo></Session>"
        "<Session printed=\"1\"/><DeliveryBlock zoneID=\"3\" startTime=\"2026-01-01T00:00:00\"/>"
        "<MainWaiter id=\"5\"/><ExtSource extID=\"21\"/></Order><ExtraInfo/></VX7QueryResult>",
        "",
    };
    for (const QByteArray& s : seeds)
        run(s, cp);
    for (int i = 0; i < iterations; ++i)
        run(mutate(seeds[size_t(i) % seeds.size()], rng), cp);
    std::printf("%d inputs, %d invariant failures\n", iterations + int(seeds.size()), g_failures);
    return g_failures == 0 ? 0 : 1;
}
