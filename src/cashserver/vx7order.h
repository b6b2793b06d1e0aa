#pragma once
// The order model read from the cash server: the order-list result, the order-list items, one
// order in full with its lines, and the delivery block of a status change; with the readers
// that fill them from an answer.
//
// Amounts on the cash server are integers in hundredths, dish quantities in thousandths,
// modifier counts whole pieces. Date-times default to the zero date (30.12.1899).
//
// Threading: plain values; the readers work on local data only and may run on any thread.
// Ownership: readers return values or std::unique_ptr; the caller owns what it gets.

#include "cashserver/vx7text.h"
#include "core/datetime.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

// Result record of the order-list request.
struct TVx7Res {
    bool success = false;
    qint32 code = 0;
    QString errorText;
};

// One order of the order list.
struct TVX7OrderItem {
    qint32 visit = 0;
    qint32 orderIdent = 0;
    qint32 version = 0;
    bool started = false;
    qint64 client = 0;
    qint64 address = 0;
    double orderSum = 0.0;          // currency units (hundredths truncated, divided by 100)
    bool paid = false;
    QDateTime createTime = vx7::ZeroDate();
    qint32 deliveryState = 0;
    qint32 externalIdent = 0;
    bool ready = false;
    bool empty = false;             // totalPieces read as 0 (never set by an absent or bad count)
    qint32 totalPieces = 0;
    bool piecesKnown = false;       // totalPieces was given as a whole number
    // Why the entry cannot be used (an id or count that is not a whole number of its range);
    // empty when it can.
    QString invalid;
    QDateTime forwarderSendTime = vx7::ZeroDate();
    QDateTime forwarderReturnTime = vx7::ZeroDate();
    QDateTime realDeliveryTime = vx7::ZeroDate();
    qint32 mainWaiterIdent = 0;
    QString mainWaiterName;
    QString orderName;
};

// One line of an order's contents.
struct TVX7OD {
    qint32 lineNumber = 0;
    QString name;
    QString displayName;
    double price = 0.0;
    double quantity = 0.0;
    double sum = 0.0;
    double amount = 0.0;
    bool isModifier = false;
    bool isCombo = false;
    qint32 parent = -1;
    bool isComboDish = false;
};

// One order read in full.
struct TVX7Order {
    qint32 visit = 0;
    qint32 orderIdent = 0;
    qint64 sumToPay = 0;           // hundredths: order sum minus discount sum
    qint64 discountSum = 0;        // hundredths
    bool paid = false;
    qint64 orderSum = 0;           // hundredths
    qint32 cookMinutes = 0;
    bool cancelled = false;
    bool failed = false;
    QByteArray answerText;         // the whole answer as received (bytes as they came)
    QString errorText;
    QString persistentComment;
    QString nonPersistentComment;
    qint32 orderType = 0;
    qint32 orderCategory = 0;
    bool printed = false;
    qint32 totalPieces = 0;
    QString orderName;
    qint32 zone = 0;
    QString zoneName;
    QDateTime deliveryTime = vx7::ZeroDate();
    QDateTime travelTime = vx7::ZeroDate();
    QDateTime remindTime = vx7::ZeroDate();
    QDateTime readyTime = vx7::ZeroDate();
    qint32 version = 0;
    // The order's delivery state (its status on the cash server): `deliveryState` of the order,
    // else of its DeliveryBlock; 0 when neither says.
    qint32 deliveryState = 0;
    std::vector<TVX7OD> lines;     // filled only by BuildOrderLines
    // Numeric attributes given but not readable as numbers ("orderSum", "discountSum", ...).
    QStringList badNumbers;

    // The answer as lines (CR LF or LF ends), decoded as the readers decode it.
    QStringList answerLines(const CodePage& cp) const;
};

// Delivery block of a status change.
struct TDLVBlock {
    qint32 deliveryState = 0;
    QDateTime travelTime = vx7::ZeroDate();
    QDateTime deliveryTime = vx7::ZeroDate();
    qint32 zone = 0;
    QString zoneName;
    QDateTime forwarderSendTime = vx7::ZeroDate();
    QDateTime forwarderReturnTime = vx7::ZeroDate();
    QDateTime realDeliveryTime = vx7::ZeroDate();
};

// Reader of the order list: replaces `items`; sets `restaurantState` from ExtraInfo (left as it
// was without one). Never throws: an answer that is not XML yields an empty list.
void ParseOrderList(const QByteArray& answer, const CodePage& cp,
                    std::vector<TVX7OrderItem>& items, bool& restaurantState);
void ParseOrderList(const pugi::xml_document& doc, bool utf8, const CodePage& cp,
                    std::vector<TVX7OrderItem>& items, bool& restaurantState);

// Reader of one order: never throws for missing elements; a failed order carries the reason.
std::unique_ptr<TVX7Order> ParseOrder(const QByteArray& answer, const CodePage& cp);

// Fills the order's lines from its answer text (the lines it had are replaced).
void BuildOrderLines(TVX7Order& order, const CodePage& cp);

// The delivery block XML from the template `templatePath` ("VX7Query/DLVBlock.xml" below the
// program directory); empty when the file or its DeliveryBlock element is missing.
QByteArray BuildDLVBlock(const TDLVBlock& block, const QString& templatePath);
