/*
 * Reads cash-server XML answers into the order model and builds the delivery block XML sent back.
 * `ParseOrderList` turns each `VX7QueryResult/Order` element into a list item and takes the
 * restaurant state from `ExtraInfo`. `ParseOrder` reads one order's header fields and keeps the
 * raw answer bytes in `answerText`. `BuildOrderLines` parses those stored bytes again to fill
 * `lines`, so it must run after `ParseOrder`. `BuildDLVBlock` loads a `DeliveryBlock` template and
 * sets or removes its attributes. Text is decoded by a `TextReader` whose UTF-8 flag comes from
 * `ReaderUtf8` on the answer.
 */
#include "cashserver/vx7order.h"

#include "core/messages.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace vx7;

namespace {

// The attributes of an order-list Order, in the order they are read.
enum ListAttr { aVisit, aIdent, aVersion, aStarted, aClient, aAddress, aSum, aPaid, aCreate,
                aState, aReady, aPieces, aName, ListAttrCount };
// Indexed by `ListAttr`, so each name must keep the position of its enumerator. `ListAttrCount`
// sizes both this array and the value arrays the readers fill.
constexpr const char* kListAttrNames[ListAttrCount] = {
    "visit", "orderIdent", "version", "started", "clientID", "addressID", "orderSum", "paid",
    "createTime", "deliveryState", "ready", "totalPieces", "orderName"};

// One pass over the element's attributes; the first of each name counts, absent ones are null.
// Answers usually give the attributes in a fixed order, so the name after the last one found is
// tried first.
template <size_t N>
void ReadAttributes(const pugi::xml_node& e, const char* const (&names)[N], const char* (&values)[N])
{
    // Cleared first so that every name not met stays null; callers treat null as absent.
    std::fill(std::begin(values), std::end(values), nullptr);
    // `next` is the index of the name expected next.
    size_t next = 0;
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
        const char* n = a.name();
        size_t found = N;
        // Fast path: the attribute is the one expected after the last match.
        if (next < N && std::strcmp(n, names[next]) == 0) {
            found = next;
        } else {
            // Full scan; comparing first characters skips most `strcmp` calls.
            for (size_t i = 0; i < N; ++i)
                if (n[0] == names[i][0] && std::strcmp(n, names[i]) == 0) {
                    found = i;
                    break;
                }
        }
        // Unknown attributes are skipped and leave the prediction unchanged.
        if (found == N)
            continue;
        // A duplicate keeps the earlier value, but the prediction still moves past it.
        if (!values[found])
            values[found] = a.value();
        // For example, if `orderIdent` is missing, `version` is found by the scan, `next` becomes
        // 3, and `started` then matches on the fast path again.
        next = found + 1;
    }
}

void ReadListAttributes(const pugi::xml_node& e, const char* (&values)[ListAttrCount])
{
    ReadAttributes(e, kListAttrNames, values);
}

// Indexed like `kBlockAttrNames`, which must keep the same positions.
enum BlockAttr { bSend, bReturn, bReal, bStart, BlockAttrCount };
constexpr const char* kBlockAttrNames[BlockAttrCount] = {
    "forwarderSendTime", "forwarderReturnTime", "realDeliveryTime", "startTime"};

}  // namespace

QStringList TVX7Order::answerLines(const CodePage& cp) const
{
    // Decoded with the same UTF-8 choice and code page the readers use, so the lines match what
    // was parsed.
    QString text = TextReader(ReaderUtf8(answerText), cp).decode(answerText.constData());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CR LF is turned into LF before splitting, so "a\r\nb\r\n" gives "a", "b" and an empty last
    // element, which is dropped next. A lone CR stays in its line.
    QStringList lines = text.split(QLatin1Char('\n'));
    // Without this, an answer ending in a newline would show a spurious empty last line. An empty
    // answer yields an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void ParseOrderList(const QByteArray& answer, const CodePage& cp,
                    std::vector<TVX7OrderItem>& items, bool& restaurantState)
{
    pugi::xml_document doc;
    // On bytes that are not XML the list is emptied but `restaurantState` keeps its value.
    if (!TryParseAnswer(doc, answer)) {
        items.clear();
        return;
    }
    ParseOrderList(doc, ReaderUtf8(answer), cp, items, restaurantState);
}

void ParseOrderList(const pugi::xml_document& doc, bool utf8, const CodePage& cp,
                    std::vector<TVX7OrderItem>& items, bool& restaurantState)
{
    TextReader text(utf8, cp);
    // Cleared first, so an answer without `VX7QueryResult` yields an empty list.
    items.clear();
    pugi::xml_node result = doc.child("VX7QueryResult");
    if (!result)
        return;
    // Counts the `Order` elements only to reserve space; entries dropped below make this an upper
    // bound.
    size_t count = 0;
    for (pugi::xml_node o = result.child("Order"); o; o = o.next_sibling("Order"))
        ++count;
    items.reserve(count);
    // All children are walked in document order so that `Order` and `ExtraInfo` are handled in one
    // pass.
    for (pugi::xml_node child = result.first_child(); child; child = child.next_sibling()) {
        // Text, comment and other non-element nodes are skipped.
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "Order") == 0) {
            TVX7OrderItem item;
            const char* v[ListAttrCount];
            ReadListAttributes(child, v);
            // Ids and counts: a decimal form of a whole number is read; one that is absent
            // reads as 0; one that is given but unreadable or out of range makes the entry
            // unusable (said in `invalid`) instead of reading as 0.
            auto whole = [&](int attr, qint64 min, qint64 max) -> qint64 {
                qint64 n = 0;
                // Only the first bad attribute is recorded, with its value cut to 40 characters.
                if (ReadWhole(v[attr], min, max, n) == WholeRead::Bad && item.invalid.isEmpty())
                    item.invalid = QStringLiteral("%1=\"%2\" is not a whole number of its range")
                                       .arg(QLatin1String(kListAttrNames[attr]), QString::fromUtf8(v[attr]).left(40));
                return n;
            };
            // `visit` and `orderIdent` must be non-negative; `version` and `deliveryState` may be
            // negative.
            item.visit = qint32(whole(aVisit, 0, INT32_MAX));
            item.orderIdent = qint32(whole(aIdent, 0, INT32_MAX));
            item.version = qint32(whole(aVersion, INT32_MIN, INT32_MAX));
            // Only a value reading as 1 counts as true; any other value, or none, is false.
            item.started = ToInt(v[aStarted]) == 1;
            item.client = whole(aClient, INT64_MIN, INT64_MAX);
            item.address = whole(aAddress, INT64_MIN, INT64_MAX);
            // In hundredths, truncated towards zero, then divided by 100.
            double sum = std::trunc(ToDecimal(v[aSum]));
            // Limiting the magnitude to 9.0e15 keeps the cast to qint64 in range. A sum read as
            // 12345.9 truncates to 12345 and gives 123.45.
            if (std::fabs(sum) > 9.0e15)
                sum = 0.0;
            item.orderSum = double(qint64(sum)) / 100.0;
            item.paid = ToInt(v[aPaid]) == 1;
            item.createTime = ParseDateTime(v[aCreate]);
            item.deliveryState = qint32(whole(aState, INT32_MIN, INT32_MAX));
            item.ready = ToInt(v[aReady]) == 1;
            qint64 pieces = 0;
            // An absent or unreadable count leaves `piecesKnown` false. `totalPieces` is then 0,
            // yet `empty` stays false.
            item.piecesKnown = ReadWhole(v[aPieces], 0, INT32_MAX, pieces) == WholeRead::Ok;
            item.totalPieces = qint32(pieces);
            item.empty = item.piecesKnown && item.totalPieces == 0;
            // An entry with a zero `visit` or `orderIdent` is dropped before its name and children
            // are read. An entry already marked `invalid` is kept, so the caller can see why.
            if ((item.visit == 0 || item.orderIdent == 0) && item.invalid.isEmpty())
                continue;
            item.orderName = text.decode(v[aName] ? v[aName] : "");
            // The first ExtSource, DeliveryBlock and MainWaiter children, in one walk.
            pugi::xml_node ext, block, waiter;
            // Each of the three nodes stays a null node when its element is absent.
            for (pugi::xml_node c = child.first_child(); c; c = c.next_sibling()) {
                const char* n = c.name();
                if (!ext && std::strcmp(n, "ExtSource") == 0)
                    ext = c;
                else if (!block && std::strcmp(n, "DeliveryBlock") == 0)
                    block = c;
                else if (!waiter && std::strcmp(n, "MainWaiter") == 0)
                    waiter = c;
            }
            item.externalIdent = AttrInt(ext, "extID");
            const char* b[BlockAttrCount];
            // On a null `block` node, pugixml gives no attributes, so all four values stay null.
            ReadAttributes(block, kBlockAttrNames, b);
            item.forwarderSendTime = ParseDateTime(b[bSend]);
            item.forwarderReturnTime = ParseDateTime(b[bReturn]);
            item.realDeliveryTime = ParseDateTime(b[bReal]);
            // `startTime` replaces `createTime` only when it is given and after the zero date.
            if (b[bStart]) {
                QDateTime start = ParseDateTime(b[bStart]);
                if (IsAboveZero(start))
                    item.createTime = start;
            }
            item.mainWaiterIdent = AttrInt(waiter, "id");
            item.mainWaiterName = text(waiter, "name");
            items.push_back(std::move(item));
        } else if (std::strcmp(child.name(), "ExtraInfo") == 0) {
            // A missing `restaurantState` attribute reads as 1, that is, true. With several
            // `ExtraInfo` elements, the last one wins.
            restaurantState = AttrInt(child, "restaurantState", 1) == 1;
        }
    }
}

// Always returns an order. `answerText` is stored before any check, so a failed order still keeps
// its bytes for `answerLines`. The failure checks run in this order: not XML, no result element,
// `ErrorText`, no `Order`.
std::unique_ptr<TVX7Order> ParseOrder(const QByteArray& answer, const CodePage& cp)
{
    auto order = std::make_unique<TVX7Order>();
    order->answerText = answer;
    pugi::xml_document doc;
    if (!TryParseAnswer(doc, answer)) {
        // Not XML: the same outcome as an answer without the result element.
        order->failed = true;
        order->errorText = QString::fromUtf8(msg::VX7NoResultTag);
        return order;
    }
    TextReader text(ReaderUtf8(answer), cp);
    pugi::xml_node result = doc.child("VX7QueryResult");
    if (!result) {
        order->failed = true;
        order->errorText = QString::fromUtf8(msg::VX7NoResultTag);
        return order;
    }
    QString error = text(result, "ErrorText");
    // The server's own error text becomes the reason the order failed.
    if (!error.isEmpty()) {
        order->failed = true;
        order->errorText = error;
        return order;
    }
    pugi::xml_node o = result.child("Order");
    if (!o) {
        order->failed = true;
        order->errorText = QString::fromUtf8(msg::VX7NoOrderTag);
        return order;
    }
    order->cancelled = AttrIsOne(o, "cancelled");
    order->visit = AttrInt(o, "visit");
    order->orderIdent = AttrInt(o, "orderIdent");
    order->orderSum = AttrHundredths(o, "orderSum");
    order->version = AttrInt(o, "version");
    order->discountSum = AttrHundredths(o, "discountSum");
    // The raw attributes are read again only to note bad amounts. An absent or whole value is
    // skipped. A value that is not whole is noted if it reads as 0 as a decimal, or if its
    // magnitude reaches 9.0e15; a fractional value such as 1250.5 is not noted.
    for (const char* name : {"orderSum", "discountSum"}) {
        const char* value = o.attribute(name) ? o.attribute(name).value() : nullptr;
        qint64 n = 0;
        // An amount may carry a fractional part (truncated); what is no number at all, or one
        // too large to be held, is noted (it reads as 0).
        if (!value || ReadWhole(value, INT64_MIN, INT64_MAX, n) == WholeRead::Ok)
            continue;
        const double d = ToDecimal(value);
        if (d == 0.0 || std::fabs(d) >= 9.0e15)
            order->badNumbers << QLatin1String(name);
    }
    order->paid = AttrIsOne(o, "paid");
    // In hundredths: 1500 - 250 gives 1250. The result can be negative when the discount exceeds
    // the sum.
    order->sumToPay = order->orderSum - order->discountSum;
    order->persistentComment = text(o, "persistentComment");
    order->totalPieces = AttrInt(o, "totalPieces");
    order->nonPersistentComment = text(o, "nonPersistentComment");
    order->cookMinutes = AttrInt(o, "cookMins");
    pugi::xml_node firstSession = o.child("Session");
    // `remindTime` and `readyTime` come from the first `Session` only.
    order->remindTime = AttrDateTime(firstSession, "remindTime");
    order->readyTime = AttrDateTime(firstSession, "readyTime");
    order->orderName = text(o, "orderName");
    // `printed` becomes true if any `Session` is printed, and the loop stops there. With no
    // sessions it stays false.
    for (pugi::xml_node s = o.child("Session"); s; s = s.next_sibling("Session")) {
        order->printed = AttrIsOne(s, "printed");
        if (order->printed)
            break;
    }
    pugi::xml_node block = o.child("DeliveryBlock");
    order->zone = AttrInt(block, "zoneID");
    order->zoneName = text(block, "zoneName");
    order->deliveryTime = AttrDateTime(block, "deliveryTime");
    order->travelTime = AttrDateTime(block, "travelTime");
    // The order's own attribute wins whenever it is present, even with a value of 0; otherwise the
    // block's is used.
    order->deliveryState = o.attribute("deliveryState") ? AttrInt(o, "deliveryState") : AttrInt(block, "deliveryState");
    order->orderType = AttrInt(o.child("OrderType"), "id");
    order->orderCategory = AttrInt(o.child("OrderCategory"), "id");
    return order;
}

namespace {

// Appends lines to `order.lines` in document order. `lineNumber` is the 1-based position, and
// `parent` refers to the owner's `lineNumber`, so callers pass numbers rather than references that
// would go stale when the vector grows.
struct LineBuilder {
    TVX7Order& order;
    const TextReader& text;

    // Returns the new `lineNumber` so that components and modifiers can name this line as their
    // parent.
    qint32 addDish(const pugi::xml_node& e, qint32 parent)
    {
        TVX7OD line;
        line.lineNumber = qint32(order.lines.size()) + 1;
        line.name = text(e, "name");
        line.price = AttrInt(e, "price") / 100.0;
        // The price is in hundredths and the quantity in thousandths: a price of 25000 and a
        // quantity of 1500 give 250.0 × 1.5 = 375.0 as `sum`. `amount` is read separately, not
        // derived.
        line.quantity = AttrInt(e, "quantity") / 1000.0;
        line.sum = line.price * line.quantity;
        line.amount = AttrInt(e, "amount") / 100.0;
        line.isModifier = false;
        line.isCombo = std::strcmp(e.name(), "Combo") == 0;
        line.parent = parent;
        // Only combo components are added with a parent, so a non-negative parent marks a
        // component; its name is indented by two spaces.
        line.isComboDish = parent != -1;
        line.displayName = line.isComboDish ? QStringLiteral("  ") + line.name : line.name;
        order.lines.push_back(std::move(line));
        return order.lines.back().lineNumber;
    }

    void addModifier(const pugi::xml_node& e, qint32 parent)
    {
        TVX7OD line;
        line.lineNumber = qint32(order.lines.size()) + 1;
        line.name = text(e, "name");
        line.displayName = QStringLiteral("    ") + line.name;
        line.price = AttrInt(e, "price") / 100.0;
        // A modifier's count is in whole pieces, not thousandths, and its name is indented by four
        // spaces.
        line.quantity = AttrInt(e, "count");
        line.sum = line.price * line.quantity;
        line.amount = AttrInt(e, "amount") / 100.0;
        line.isModifier = true;
        line.isCombo = false;
        line.parent = parent;
        line.isComboDish = false;
        order.lines.push_back(std::move(line));
    }

    void addModifiers(const pugi::xml_node& owner, qint32 parent)
    {
        // Every element child counts as a modifier, whatever its name.
        for (pugi::xml_node m = owner.first_child(); m; m = m.next_sibling())
            if (m.type() == pugi::node_element)
                addModifier(m, parent);
    }
};

}  // namespace

void BuildOrderLines(TVX7Order& order, const CodePage& cp)
{
    // Cleared first, so any failure below leaves no lines.
    order.lines.clear();
    pugi::xml_document doc;
    if (!TryParseAnswer(doc, order.answerText))
        return;
    TextReader text(ReaderUtf8(order.answerText), cp);
    pugi::xml_node result = doc.child("VX7QueryResult");
    // An answer carrying `ErrorText` gets no lines, matching a failed `ParseOrder`.
    if (!result || !text(result, "ErrorText").isEmpty())
        return;
    pugi::xml_node o = result.child("Order");
    if (!o)
        return;
    LineBuilder b{order, text};
    for (pugi::xml_node s = o.child("Session"); s; s = s.next_sibling("Session")) {
        for (pugi::xml_node e = s.first_child(); e; e = e.next_sibling()) {
            if (e.type() != pugi::node_element)
                continue;
            if (std::strcmp(e.name(), "Dish") == 0) {
                qint32 dish = b.addDish(e, -1);
                b.addModifiers(e, dish);
            } else if (std::strcmp(e.name(), "Combo") == 0) {
                qint32 combo = b.addDish(e, -1);
                // Every element child of a combo is a component, so the combo itself gets no
                // modifier lines.
                for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
                    if (c.type() != pugi::node_element)
                        continue;
                    qint32 component = b.addDish(c, combo);
                    b.addModifiers(c, component);
                }
            }
        }
    }
}

QByteArray BuildDLVBlock(const TDLVBlock& block, const QString& templatePath)
{
    QFile file(templatePath);
    // An unreadable template, one that does not parse as UTF-8 XML, or one without a root
    // `DeliveryBlock` all give an empty result.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default,
                         pugi::encoding_utf8))
        return {};
    pugi::xml_node e = doc.child("DeliveryBlock");
    if (!e)
        return {};
    // Overwrites an existing attribute in place or appends a new one. A field without a meaningful
    // value removes the attribute, so the template's own value never survives for it.
    auto setOrRemove = [&e](const char* name, bool meaningful, const QByteArray& value) {
        if (meaningful) {
            pugi::xml_attribute a = e.attribute(name);
            if (!a)
                a = e.append_attribute(name);
            a.set_value(value.constData());
        } else {
            e.remove_attribute(name);
        }
    };
    auto dateAttr = [&setOrRemove](const char* name, const QDateTime& v) {
        // Only a date after the zero date is written; the zero date removes the attribute.
        bool above = IsAboveZero(v);
        setOrRemove(name, above, above ? FormatDateTime(v) : QByteArray());
    };
    // A state or zone below 1 counts as unset and removes the attribute.
    setOrRemove("deliveryState", block.deliveryState >= 1, QByteArray::number(block.deliveryState));
    setOrRemove("zoneID", block.zone >= 1, QByteArray::number(block.zone));
    dateAttr("travelTime", block.travelTime);
    dateAttr("deliveryTime", block.deliveryTime);
    dateAttr("forwarderSendTime", block.forwarderSendTime);
    dateAttr("forwarderReturnTime", block.forwarderReturnTime);
    dateAttr("realDeliveryTime", block.realDeliveryTime);
    setOrRemove("zoneName", !block.zoneName.isEmpty(), block.zoneName.toUtf8());
    std::ostringstream out;
    // Prints only the `DeliveryBlock` element, without declaration, indentation or newlines.
    e.print(out, "", pugi::format_raw);
    return QByteArray::fromStdString(out.str());
}
