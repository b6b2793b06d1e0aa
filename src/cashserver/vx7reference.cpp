/*
 * Reads the reference lists of a `VX7QueryResult/VX7Reference` answer into `OwnedList`s: employees
 * (flat, or by restaurant and role), restaurants, roles, and `Items` as reason entries;
 * `ReadRights` reads `OpRights`. Each list reader collects its entries, a name key with the owned
 * record, and hands them to `list.assign` in one step. When the expected container element is
 * missing, the reader returns before `assign` and leaves the list as it was. Names are decoded by
 * a `TextReader` built from the caller's UTF-8 flag and code page.
 */
#include "cashserver/vx7reference.h"

using namespace vx7;

namespace {

pugi::xml_node reference(const pugi::xml_document& doc)
{
    // pugixml's `child` on a missing node yields a null node, so a document without either element
    // gives a null node rather than failing.
    return doc.child("VX7QueryResult").child("VX7Reference");
}

template <class T>
using Entries = std::vector<typename OwnedList<T>::Entry>;

// Follows `RIChildItems/TRole/RIChildItems/TEmployee` and tags each employee with the `ItemIdent`
// of its role.
void walkRestaurant(const pugi::xml_node& rest, qint32 restaurant, const TextReader& text,
                    Entries<TPersonalItem>& out)
{
    pugi::xml_node items = rest.child("RIChildItems");
    for (pugi::xml_node role = items.child("TRole"); role; role = role.next_sibling("TRole")) {
        qint32 roleIdent = AttrInt(role, "ItemIdent");
        for (pugi::xml_node ri = role.child("RIChildItems"); ri; ri = ri.next_sibling("RIChildItems"))
            for (pugi::xml_node e = ri.child("TEmployee"); e; e = e.next_sibling("TEmployee")) {
                auto item = std::make_unique<TPersonalItem>();
                item->ident = AttrInt64(e, "Ident");
                item->name = text(e, "Name");
                // Stores the caller's `restaurant` argument, not the element's `Ident`, so a walk
                // over all restaurants (argument below 1) leaves that value on every record.
                item->restaurant = restaurant;
                item->role = roleIdent;
                // The key is copied first so that it is not read from `item` in the same
                // expression that moves `item`.
                QString name = item->name;
                out.push_back({name, std::move(item)});
            }
    }
}

}  // namespace

void ReadEmployeesFlat(const pugi::xml_document& doc, bool utf8, const CodePage& cp,
                       OwnedList<TPersonalItem>& list)
{
    pugi::xml_node items = reference(doc).child("Items");
    if (!items)
        return;
    TextReader text(utf8, cp);
    Entries<TPersonalItem> out;
    // The path here is `Items/Item/RIChildItems/TEmployee`; `restaurant` and `role` are not set.
    for (pugi::xml_node item = items.child("Item"); item; item = item.next_sibling("Item"))
        for (pugi::xml_node ri = item.child("RIChildItems"); ri; ri = ri.next_sibling("RIChildItems"))
            for (pugi::xml_node e = ri.child("TEmployee"); e; e = e.next_sibling("TEmployee")) {
                auto rec = std::make_unique<TPersonalItem>();
                rec->ident = AttrInt64(e, "Ident");
                rec->name = text(e, "Name");
                QString name = rec->name;
                out.push_back({name, std::move(rec)});
            }
    list.assign(std::move(out));
}

void ReadEmployeesByRestaurant(const pugi::xml_document& doc, bool utf8, const CodePage& cp,
                               qint32 restaurant, OwnedList<TPersonalItem>& list)
{
    pugi::xml_node items = reference(doc).child("RIChildItems");
    if (!items)
        return;
    TextReader text(utf8, cp);
    Entries<TPersonalItem> out;
    for (pugi::xml_node rest = items.child("TVX7Restaurant"); rest;
         rest = rest.next_sibling("TVX7Restaurant")) {
        // A `restaurant` below 1 takes employees from every restaurant. Otherwise only the first
        // restaurant whose `Ident` matches is read; with no match, the list is assigned empty.
        if (restaurant < 1) {
            walkRestaurant(rest, restaurant, text, out);
        } else if (AttrInt(rest, "Ident") == restaurant) {
            walkRestaurant(rest, restaurant, text, out);
            break;
        }
    }
    list.assign(std::move(out));
}

void ReadRestaurants(const pugi::xml_document& doc, bool utf8, const CodePage& cp,
                     OwnedList<TRestItem>& list)
{
    pugi::xml_node items = reference(doc).child("RIChildItems");
    if (!items)
        return;
    TextReader text(utf8, cp);
    Entries<TRestItem> out;
    for (pugi::xml_node r = items.child("TVX7Restaurant"); r; r = r.next_sibling("TVX7Restaurant")) {
        auto rec = std::make_unique<TRestItem>();
        rec->ident = AttrInt(r, "Ident");
        rec->name = text(r, "Name");
        rec->altName = text(r, "AltName");
        rec->address = text(r, "Address");
        rec->genRestIP = text(r, "genRestIP");
        QString name = rec->name;
        out.push_back({name, std::move(rec)});
    }
    list.assign(std::move(out));
}

void ReadRoles(const pugi::xml_document& doc, bool utf8, const CodePage& cp,
               OwnedList<TRoleItem>& list)
{
    pugi::xml_node items = reference(doc).child("RIChildItems");
    if (!items)
        return;
    TextReader text(utf8, cp);
    Entries<TRoleItem> out;
    // Each role record also carries the `Ident` and `Name` of its enclosing restaurant, read again
    // for every role.
    for (pugi::xml_node r = items.child("TVX7Restaurant"); r; r = r.next_sibling("TVX7Restaurant"))
        for (pugi::xml_node ri = r.child("RIChildItems"); ri; ri = ri.next_sibling("RIChildItems"))
            for (pugi::xml_node role = ri.child("TRole"); role; role = role.next_sibling("TRole")) {
                auto rec = std::make_unique<TRoleItem>();
                rec->roleIdent = AttrInt(role, "ItemIdent");
                rec->roleName = text(role, "Name");
                rec->restIdent = AttrInt(r, "Ident");
                rec->restName = text(r, "Name");
                QString name = rec->roleName;
                out.push_back({name, std::move(rec)});
            }
    list.assign(std::move(out));
}

void ReadItems(const pugi::xml_document& doc, bool utf8, const CodePage& cp,
               OwnedList<TReasonItem>& list)
{
    pugi::xml_node items = reference(doc).child("Items");
    if (!items)
        return;
    TextReader text(utf8, cp);
    Entries<TReasonItem> out;
    for (pugi::xml_node i = items.child("Item"); i; i = i.next_sibling("Item")) {
        auto rec = std::make_unique<TReasonItem>();
        rec->ident = AttrInt(i, "Ident");
        rec->name = text(i, "Name");
        QString name = rec->name;
        out.push_back({name, std::move(rec)});
    }
    list.assign(std::move(out));
}

void ReadRights(const pugi::xml_document& doc, QStringList& rights)
{
    // Cleared first. No container check is needed, because a missing `OpRights` is a null node
    // with no children and yields an empty list.
    rights.clear();
    pugi::xml_node op = doc.child("VX7QueryResult").child("OpRights");
    for (pugi::xml_node o = op.child("oper"); o; o = o.next_sibling("oper")) {
        pugi::xml_attribute id = o.attribute("ID");
        // Each `oper` adds one entry in document order; one without an `ID` adds "0".
        rights << (id ? QString::fromUtf8(id.value()) : QStringLiteral("0"));
    }
}
