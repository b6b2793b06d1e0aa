// Seeded mutation run over the answer readers: answers of the simulator (order list, orders with
// sessions, dishes, modifiers and combos, reference lists, the login's rights) and a few
// hand-made ones are mutated and fed to every reader: ParseOrderList, ParseOrder,
// BuildOrderLines, the reference readers, ReadRights, the answer check; BuildDLVBlock and the
// placeholder filling get mutated values. Most mutations keep the answer well-formed XML
// (attribute values, elements removed, duplicated, moved or renamed), so the readers and not only
// the parser see them; the rest mutate bytes and tokens. Built with ASan and UBSan; any report
// aborts the run. The readers' invariants are checked on every input.
//
// usage: fuzz_cashserver_readers ITERATIONS SEED

#include "cashserver/vx7client.h"
#include "cashserver/vx7order.h"
#include "cashserver/vx7reference.h"
#include "core/errors.h"
#include "simstate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

using namespace vx7;

namespace {

// Counts every broken invariant over the whole run; main adds one more when too few inputs parse,
// and any non-zero count makes the exit code 1.
int g_failures = 0;

// A broken invariant is counted and printed instead of aborting, so one run reports all of them;
// only the first 400 bytes of the input are printed.
void check(bool ok, const char* what, const QByteArray& input)
{
    if (ok)
        return;
    ++g_failures;
    std::fprintf(stderr, "invariant broken: %s\ninput: %s\n", what, input.left(400).constData());
}

// Byte-level mutation: 1 to 8 rounds (1 + rng() % 8), each of which picks one of seven operations
// at a random position. Most of its results are no longer well-formed, so they mostly test the
// parser's rejection.
QByteArray mutate(const QByteArray& seed, std::mt19937& rng)
{
    // Fragments that stress the parser and the readers: entity and character references, nested
    // elements with extreme numbers, comment and CDATA openers, encoding names, and one entry that
    // is a single NUL byte.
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
        // On an empty buffer the position is 0, so the modulo never divides by zero.
        qsizetype at = size ? qsizetype(rng() % size) : 0;
        switch (ops(rng)) {
        case 0:
            if (size)
                out[at] = char(rng() & 0xFF);
            break;
        case 1: {
            const char* t = tokens[rng() % (sizeof tokens / sizeof *tokens)];
            // strlen gives 0 for the NUL token, so its length is raised by one to insert the NUL
            // byte itself; other tokens are inserted without a terminator.
            out.insert(at, QByteArray(t, qsizetype(std::strlen(t)) + (t[0] == '\0' ? 1 : 0)));
            break;
        }
        case 2:
            // Removes up to 63 bytes from the position on; a count past the end only cuts the
            // tail.
            out.remove(at, qsizetype(rng() % 64));
            break;
        case 3:
            if (size)
                out.insert(at, out.mid(qsizetype(rng() % size), qsizetype(rng() % 200)));
            break;
        case 4:
            // Cuts everything from the position on, which usually leaves unclosed elements.
            out.truncate(at);
            break;
        case 5:
            if (size)
                out[at] = "<>\"'=/ &;"[rng() % 9];
            break;
        case 6:
            // Every "1000" becomes a number between -2147483647 (rng() gives 0) and 2147483648
            // (rng() gives 2^32 - 1), the top being one past the 32-bit maximum.
            out.replace("1000", QByteArray::number(qint64(rng()) - 0x7FFFFFFF));
            break;
        }
    }
    return out;
}

// Odd but legal and not so legal attribute values.
const char* const kValues[] = {"", " ", "0", "-1", "1", " 12 ", "2147483647", "2147483648", "-2147483649",
    "99999999999999999999", "12.5", "12,5", "1e308", "-0", "NaN", "x", "\xD0\x9F\xD1\x80", "\xFF",
    "2026-12-12T10:00:00", "0000-00-00T00:00:00", "2026-02-30T25:61:61", "utf-8", "UTF-8", "&", "<>"};

// Pre-order walk that collects only element nodes, each parent before its children; text, comments
// and the declaration are skipped.
void collect(pugi::xml_node n, std::vector<pugi::xml_node>& out)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            out.push_back(c);
            collect(c, out);
        }
}

// Mutations that keep the answer well-formed: parse, change the tree, write it again.
QByteArray mutateTree(const QByteArray& seed, std::mt19937& rng)
{
    pugi::xml_document doc;
    // parse_declaration keeps the XML declaration as a node, so the saved text still declares the
    // encoding that ReaderUtf8 checks. A seed that does not parse, such as the empty one, is
    // returned unchanged.
    if (!doc.load_buffer(seed.constData(), size_t(seed.size()), pugi::parse_default | pugi::parse_declaration,
            pugi::encoding_utf8))
        return seed;
    int rounds = 1 + int(rng() % 6);
    for (int r = 0; r < rounds; ++r) {
        // The list is built again each round because the previous round may have removed or moved
        // nodes, and an old handle could refer to a removed node.
        std::vector<pugi::xml_node> nodes;
        collect(doc, nodes);
        if (nodes.empty())
            break;
        pugi::xml_node n = nodes[rng() % nodes.size()];
        switch (rng() % 7) {
        case 0: { // an attribute gets an odd value
            std::vector<pugi::xml_attribute> attrs;
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                attrs.push_back(a);
            if (!attrs.empty())
                attrs[rng() % attrs.size()].set_value(kValues[rng() % (sizeof kValues / sizeof *kValues)]);
            break;
        }
        case 1: { // an attribute is removed
            if (pugi::xml_attribute a = n.first_attribute()) {
                // Skips 0 to 7 attributes but stops at the last one, so an element with fewer
                // attributes loses its last.
                for (unsigned skip = rng() % 8; skip > 0 && a.next_attribute(); --skip)
                    a = a.next_attribute();
                n.remove_attribute(a);
            }
            break;
        }
        case 2: // an element is removed
            if (n.parent())
                n.parent().remove_child(n);
            break;
        case 3: // an element is duplicated
            // Only an element below another element is copied, so the document never gets a second
            // root and stays well-formed.
            if (n.parent() && n.parent().type() == pugi::node_element)
                n.parent().insert_copy_after(n, n);
            break;
        case 4: { // an element moves below another one
            pugi::xml_node to = nodes[rng() % nodes.size()];
            bool inside = false;
            // If the target is n itself or lies below n, moving n there would put n inside itself,
            // so that move is skipped.
            for (pugi::xml_node p = to; p; p = p.parent())
                inside = inside || p == n;
            if (!inside)
                to.append_move(n);
            break;
        }
        case 5: { // an element is renamed to another element's name
            static const char* const names[] = {"Order", "Session", "Dish", "Combo", "Modifier", "DeliveryBlock",
                "ExtraInfo", "VX7Reference", "RIChildItems", "TEmployee", "TRole", "TVX7Restaurant", "Items",
                "Item", "OpRights", "oper", "VX7QueryResult", "X"};
            n.set_name(names[rng() % (sizeof names / sizeof *names)]);
            break;
        }
        case 6: // a duplicate attribute name (the first one counts)
            // An element without attributes gets a "visit" attribute instead.
            n.append_attribute(n.first_attribute() ? n.first_attribute().name() : "visit")
                .set_value(kValues[rng() % (sizeof kValues / sizeof *kValues)]);
            break;
        }
    }
    std::ostringstream out;
    // format_raw writes the tree without added indentation, so no whitespace text appears that the
    // seed did not have.
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

// Points at the temporary directory made in main; runOthers writes the mutated delivery template
// into it.
QTemporaryDir* g_dir = nullptr;

// Runs the readers that do not build orders: employees, restaurants, roles, items, rights, the
// answer check, the delivery block and placeholder filling. A fresh rng value drives each made-up
// input.
void runOthers(const QByteArray& input, const CodePage& cp, std::mt19937& rng)
{
    pugi::xml_document doc;
    if (TryParseAnswer(doc, input)) {
        const bool utf8 = ReaderUtf8(input);
        OwnedList<TPersonalItem> people;
        ReadEmployeesFlat(doc, utf8, cp, people);
        for (qint32 rest : {-1, 0, 1, 2})
            ReadEmployeesByRestaurant(doc, utf8, cp, rest, people);
        OwnedList<TRestItem> rests;
        ReadRestaurants(doc, utf8, cp, rests);
        OwnedList<TRoleItem> roles;
        ReadRoles(doc, utf8, cp, roles);
        OwnedList<TReasonItem> items;
        ReadItems(doc, utf8, cp, items);
        // The list starts with a stale entry, so the check can tell whether ReadRights replaced
        // it: when an OpRights element exists, "old" must be gone.
        QStringList rights{QStringLiteral("old")};
        ReadRights(doc, rights);
        check(!rights.contains(QStringLiteral("old")) || !doc.child("VX7QueryResult").child("OpRights"),
            "rights replaced", input);
        for (const QString& r : rights)
            check(!r.isNull(), "right read", input);
    }
    // The answer check: an error text or a parse error, never anything else.
    TSEAMemoryStream stream;
    // CheckVX7Answer reads from a stream, so the input is copied into one first.
    stream.write(input.constData(), input.size());
    try {
        const QString error = VX7Client::CheckVX7Answer(stream, ReaderUtf8(input), cp);
        pugi::xml_document parsed;
        TryParseAnswer(parsed, input);
        // An answer without a VX7QueryResult element may only yield the connection error text.
        check(parsed.child("VX7QueryResult") || error == QStringLiteral("Can not connect to ZA7Dere!"),
            "no result element is the connection error", input);
    } catch (const StationError&) {
        pugi::xml_document parsed;
        check(!TryParseAnswer(parsed, input), "only a parse error is raised", input);
    }
    // The delivery block from a mutated template, with values from the input.
    QFile t(g_dir->filePath(QStringLiteral("DLVBlock.xml")));
    if (t.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The first 2000 bytes of the input become the template, so BuildDLVBlock reads a mutated
        // template. If the file cannot be opened, the previous iteration's template stays.
        t.write(input.left(2000));
        t.close();
    }
    TDLVBlock block;
    block.deliveryState = qint32(rng());
    // Zones from -1 to 3, so unset and negative zones are covered.
    block.zone = qint32(rng() % 5) - 1;
    // Up to 20 bytes from a random offset, which may cut a UTF-8 sequence; qMax keeps the modulo
    // away from zero on empty input.
    block.zoneName = QString::fromUtf8(input.mid(qsizetype(rng() % qMax<qsizetype>(input.size(), 1)), 20));
    // Up to about 4.3e10 seconds after 1970, far past any real time.
    block.travelTime = QDateTime::fromSecsSinceEpoch(qint64(rng()) * 10);
    const QByteArray dlv = BuildDLVBlock(block, t.fileName());
    // An empty result means no usable template, so only a non-empty block must parse.
    if (!dlv.isEmpty()) {
        pugi::xml_document d;
        check(bool(d.load_buffer(dlv.constData(), size_t(dlv.size()))), "delivery block is XML", dlv);
    }
    // Placeholders filled from the input: no value is searched again.
    const QByteArray value = input.mid(qsizetype(rng() % qMax<qsizetype>(input.size(), 1)), 40);
    const QByteArray filled
        = FillTemplate("<Q a=\"@a\" b=\"@B\" c=\"@a@b\"/>", {Utf8Text("@a", QString::fromUtf8(value)), Int("@b", 7)});
    // Seven appears at least twice, from b and from the end of c, unless the value itself holds a
    // 7.
    check(filled.count("7") >= 2 || value.contains('7'), "every placeholder filled", filled);
    check(!filled.contains("@a") || value.toLower().contains("@a"), "no placeholder left", filled);
}

// Runs the order list reader, the order reader and the line builder on one input and checks their
// invariants.
void run(const QByteArray& input, const CodePage& cp)
{
    // Starts with a stale entry, so the check below also covers ParseOrderList replacing earlier
    // contents.
    std::vector<TVX7OrderItem> items{TVX7OrderItem{}};
    bool restState = false;
    ParseOrderList(input, cp, items, restState);
    for (const TVX7OrderItem& i : items)
        // An entry whose id cannot be read is kept, marked unusable, so that it is refused and logged.
        check((i.visit != 0 && i.orderIdent != 0) || !i.invalid.isEmpty(), "list item without visit or ident", input);

    // The result is dereferenced without a test: even for an unreadable input, ParseOrder is
    // expected to report failure through failed and errorText.
    std::unique_ptr<TVX7Order> order = ParseOrder(input, cp);
    check(order->answerText == input, "answer text kept", input);
    check(!order->failed || !order->errorText.isEmpty(), "failed order has a reason", input);
    BuildOrderLines(*order, cp);
    // Each line number is its position plus one; a parent refers to an earlier line; modifiers
    // always have a parent; a combo dish is exactly a non-modifier with a parent.
    for (size_t i = 0; i < order->lines.size(); ++i) {
        const TVX7OD& l = order->lines[i];
        check(l.lineNumber == qint32(i) + 1, "lines numbered consecutively", input);
        check(l.parent == -1 || (l.parent >= 1 && l.parent < l.lineNumber), "parent comes first", input);
        check(!l.isModifier || l.parent != -1, "modifier has a parent", input);
        check(l.isComboDish == (!l.isModifier && l.parent != -1), "combo dish flag", input);
    }
    const size_t built = order->lines.size();
    BuildOrderLines(*order, cp);   // rebuilding replaces, never appends
    check(order->lines.size() == built, "rebuild", input);
}

}  // namespace

int main(int argc, char** argv)
{
    // Defaults are 2000 iterations and seed 1; a non-numeric count gives 0, and then only the
    // seeds run.
    int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;
    unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1u;
    std::mt19937 rng(seed);
    CodePage cp;

    // A fixed simulator state and a fixed moment make the seeds, and so the whole run, repeat
    // exactly for a given seed.
    vx7sim::State state = vx7sim::DemoState(QDateTime(QDate(2026, 12, 12), QTime(18, 0)));
    // Builds a genuine simulator answer in the given encoding without a server; the parsed request
    // is dereferenced, so each body here has to parse.
    auto answer = [&state](const char* body, vx7sim::Encoding e) {
        return vx7sim::Respond(state, *vx7sim::ParseRequest(body), e);
    };
    QTemporaryDir dir;
    g_dir = &dir;
    // Seeds cover each encoding, the login's rights, a bare delivery block and a hand-made order
    // with an unknown child M, a combo and two sessions. The empty seed reaches the readers only
    // through byte mutation.
    std::vector<QByteArray> seeds = {
        answer("<QEmployees/>", vx7sim::Encoding::Utf8Upper),
        answer("<QEmployeesRest/>", vx7sim::Encoding::Utf8),
        answer("<QRestaurants/>", vx7sim::Encoding::Ansi),
        answer("<QRoles/>", vx7sim::Encoding::Utf8),
        answer("<QVoids/>", vx7sim::Encoding::Utf8),
        answer("<QStationLogin WaiterID=\"1001\" password=\"1\"/>", vx7sim::Encoding::Utf8),
        "<DeliveryBlock deliveryState=\"3\" zoneID=\"2\" keep=\"me\"/>",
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
    // Each seed runs once unmutated before the mutations start.
    for (const QByteArray& s : seeds) {
        run(s, cp);
        runOthers(s, cp, rng);
    }
    int wellFormed = 0;
    for (int i = 0; i < iterations; ++i) {
        // The seeds take turns, so each gets about the same share of iterations.
        const QByteArray& seed = seeds[size_t(i) % seeds.size()];
        // Three in four keep the answer well-formed.
        const QByteArray input = (rng() % 4) ? mutateTree(seed, rng) : mutate(seed, rng);
        pugi::xml_document probe;
        wellFormed += TryParseAnswer(probe, input) ? 1 : 0;
        run(input, cp);
        runOthers(input, cp, rng);
    }
    // With three in four inputs coming from tree mutation, fewer than half well-formed inputs
    // after more than 100 iterations means the readers were mostly fed parser failures, and that
    // counts as a failure.
    if (iterations > 100 && wellFormed * 2 < iterations) {
        std::fprintf(stderr, "only %d of %d inputs were well-formed\n", wellFormed, iterations);
        ++g_failures;
    }
    // The total includes the unmutated seeds.
    std::printf("%d inputs, %d invariant failures\n", iterations + int(seeds.size()), g_failures);
    return g_failures == 0 ? 0 : 1;
}
