#pragma once
// Readers of the reference answers (employees, restaurants, roles, order types, reasons of
// refusal) and of the station login (the operator's rights). Each reader starts at the
// document-level VX7QueryResult and its VX7Reference (OpRights for the login); a list is emptied
// only when those top elements were found, so an answer without them leaves it as it was.
//
// Threading: pure functions over local data; the lists are the caller's.

#include "cashserver/vx7text.h"
#include "core/shared.h"

#include <QStringList>

// QEmployees: Items / Item / RIChildItems / TEmployee; restaurant and role 0.
void ReadEmployeesFlat(const pugi::xml_document& doc, bool utf8, const CodePage& cp,
                       OwnedList<TPersonalItem>& list);
// QEmployeesRest: employees below the restaurant whose "Ident" is `restaurant`, or below every
// restaurant when it is below 1; each with restaurant = the value asked for and the role found.
void ReadEmployeesByRestaurant(const pugi::xml_document& doc, bool utf8, const CodePage& cp,
                               qint32 restaurant, OwnedList<TPersonalItem>& list);
void ReadRestaurants(const pugi::xml_document& doc, bool utf8, const CodePage& cp,
                     OwnedList<TRestItem>& list);
void ReadRoles(const pugi::xml_document& doc, bool utf8, const CodePage& cp,
               OwnedList<TRoleItem>& list);
// QGetOrderType and QVoids: Items / Item (Ident, Name).
void ReadItems(const pugi::xml_document& doc, bool utf8, const CodePage& cp,
               OwnedList<TReasonItem>& list);
// QStationLogin: the "ID" of every OpRights/oper ("0" when absent). The list is emptied first.
void ReadRights(const pugi::xml_document& doc, QStringList& rights);
