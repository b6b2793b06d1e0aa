#pragma once
// Call-centre order marks: the station's role in call-centre work, the marks on an order row
// that hand the order to the transport between the centre and its branches, and the event rows
// the centre writes for the branches (DLV_CCEVENTS). Every command that changes an order calls
// MarkOrderForCentre (at a branch) or AddCCEvent (at the centre) afterwards.
//
// Use:
//     MarkOrderForCentre(st.shared, *st.dm, restaurantId, orderId);
//     AddCCEvent(st.shared, *st.dm, newRestId, CCEventType::OrderRestaurant, std::nullopt, orderId);
//     AddCCEvent(st.shared, *st.dm, oldRestId, CCEventType::OrderRefused,
//                CCRefusalPacket(voidId, st.shared.OperatorID), orderId);
//     AddCCEvent(st.shared, *st.dm, restId, CCEventType::RestaurantWorking, std::nullopt, -1);
//
// Threading: main thread only, on the main connection and the data module's `Query` and
// `CCEventCDS`; every transaction they use is ended (commit, tried a second time when it
// reports failure).

#include <QString>

#include <optional>

class Shared;
class TDM;

// The three roles, fixed by the settings at start-up.
enum class CCRole {
    None, // no call centre (boUseCallCenter off): the marks do nothing
    Centre, // boUseCallCenter and boIsCenter: writes events
    Branch, // boUseCallCenter without boIsCenter: marks orders for the transport
};
CCRole CallCenterRole(const Shared& shared);

// EVENT_TYPE values the station writes.
namespace CCEventType {
constexpr int OrderRestaurant = 0; // the restaurant that now has the order (PACKET empty or "ISVOID")
constexpr int OrderRefused = 3; // the restaurant that loses the order (PACKET CCRefusalPacket)
constexpr int RestaurantWorking = 4; // about a restaurant: ORDER_ID -1, no order reset
} // namespace CCEventType

// The PACKET of a refusal event: "VOID_ID=" reason id, CR LF, "PERSONAL_ID=" operator id.
QString CCRefusalPacket(qint64 voidId, qint64 operatorId);
// The PACKET of an order deleted at the centre because no dish was left.
inline QString CCVoidPacket()
{
    return QStringLiteral("ISVOID");
}

// Both operations return false, after the log line "Call-centre mark of the order N is lost",
// when what they had to write did not reach the database (the statement failed, or the commit
// failed twice and was rolled back); true when it was written or there was nothing to write.

// Branch only: hands the order (id above 0) to the transport again: SEND_TIME becomes the
// database's current time, EMAIL_LOCAL and EMAIL_CENTER are emptied. The restaurant is not
// used by the statement.
bool MarkOrderForCentre(const Shared& shared, TDM& dm, int restaurant, qint64 orderId);

// Centre only: writes one event row (restaurant above 0, a fresh generator value not yet
// used), then resets SEND_TIME to now and GET_TIME to empty for the order (a restaurant event,
// order -1, matches no order row). The packet is written only when given. A rejected event
// row goes through the data module's reconcile error (a message box).
bool AddCCEvent(const Shared& shared, TDM& dm, int restaurant, int eventType,
    const std::optional<QString>& packet, qint64 orderId);

// What AddCCEvent writes (the event row and the order's reset), in the caller's transaction and
// without committing it, so that the event goes with the change it tells of. True when written
// or nothing to write (not the centre, restaurant 0 or below); false when it could not be
// written: the caller rolls its transaction back.
bool WriteCCEvent(const Shared& shared, TDM& dm, int restaurant, int eventType,
    const std::optional<QString>& packet, qint64 orderId);
