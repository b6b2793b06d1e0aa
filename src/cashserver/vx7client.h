#pragma once
// VX7Client: every request the station makes of the cash server. Each request is a template
// "VX7Query/<name>.xml" below the program directory with its placeholders filled, sent through
// the transport, logged in "LogXMLS/" ("Set_<name>.xml" the request, "Get_<name>.Xml" the
// answer), checked for the result element and its "ErrorText", then read by the request's
// reader.
//
// Threading: any thread may call any method; the client keeps no mutable state of its own. The
// requests both the main window and the comparison thread make (DeliveryGetOrderList, GetOrder,
// QRestaurants, QSetStatus, QVoidOrder) hold Shared::CashServerLock from before the template is
// read until their reader has finished. The log files are shared without further locking.
//
// Errors: a failed request throws StationError with "Can not connect to ZA7Dere!", the server's
// "ErrorText", the XML parser's message, or "The cash server's answer is larger than 64 MiB".
// Nothing is retried. The logs never fail a request: a missing "LogXMLS" folder is created and a
// log file that cannot be written is skipped with a line in the station's log. A holder text
// (`@Holder`, `@HolderXML`) that is not well-formed XML is left out with a line in the log.
//
// The built-in HTTP transport takes its time-outs from `inVXConnectTimeout` and
// `inVXAnswerTimeout` (seconds).

#include "cashserver/vx7order.h"
#include "cashserver/vx7stream.h"
#include "cashserver/vx7text.h"
#include "cashserver/vx7transport.h"
#include "core/errors.h"
#include "core/shared.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

// The answer of one request: the stream positioned at its start, the document parsed by the
// check, and (for the marked requests) CashServerLock, held until this object is destroyed.
// The cash server answered and refused the request: the answer's "ErrorText". Any other failure
// of a request (no connection, an answer cut or not XML, no result element) is a plain
// StationError: the request may or may not have been carried out.
class VX7Refusal : public StationError {
public:
    using StationError::StationError;
};

class VX7Answer {
public:
    VX7Answer(VX7Answer&&) noexcept = default;
    VX7Answer& operator=(VX7Answer&&) noexcept = default;
    ~VX7Answer();

    TSEAMemoryStream& stream() { return *m_stream; }
    QByteArray bytes() const { return m_stream->bytes(); }
    const pugi::xml_document& document() const { return *m_doc; }
    // The readers' UTF-8 test: the answer contains "utf-8".
    bool readerUtf8() const { return m_readerUtf8; }
    bool holdsLock() const { return m_lock.owns_lock(); }

private:
    friend class VX7Client;
    VX7Answer() = default;
    std::unique_lock<std::recursive_mutex> m_lock;
    std::unique_ptr<TSEAMemoryStream> m_stream;
    std::unique_ptr<pugi::xml_document> m_doc;
    bool m_readerUtf8 = false;
};

class VX7Client {
public:
    // Without a transport: the site library named by `stVXLibrary` (relative to the program
    // directory) when set, otherwise the built-in HTTP transport.
    explicit VX7Client(Shared& shared, std::unique_ptr<VX7Transport> transport = {});
    ~VX7Client();

    Shared& shared() const { return m_shared; }
    const CodePage& codePage() const { return m_codePage; }
    VX7Transport* transport() const { return m_transport.get(); }

    // The common request. `address` empty means VXServerAddress. When the check fails and
    // `errorOut` is given, the error text is stored there before the error is thrown.
    VX7Answer SendVX7Query(const QString& name, const vx7::Params& params, const QString& address,
                           bool lock, QString* errorOut = nullptr);
    // The answer check: "Unknown error" at first; "Can not connect to ZA7Dere!" without a
    // document-level VX7QueryResult; otherwise its "ErrorText" (empty on success), decoded from
    // UTF-8 when `utf8`, else from the code page. Throws StationError when the answer is not
    // XML. `parsed` (optional) receives the parsed document.
    static QString CheckVX7Answer(TSEAMemoryStream& stream, bool utf8, const CodePage& cp,
                                  pugi::xml_document* parsed = nullptr);

    // ---- orders ----
    // `items` is replaced; `result` set as the request went; `restaurantState` changed only
    // when the answer carries ExtraInfo.
    bool DeliveryGetOrderList(const QString& extSource, const QString& notExtSource,
                              std::vector<TVX7OrderItem>& items, TVx7Res& result,
                              const QString& address, bool& restaurantState);
    std::unique_ptr<TVX7Order> GetOrder(qint32 visit, qint32 orderIdent,
                                        const QString& address = {});
    std::unique_ptr<TVX7Order> DeliveryEditOrder(qint32 visit, qint32 orderIdent, qint32 operatorId,
                                                 qint32 deleteReason, qint32 extVisit,
                                                 qint32 restaurant, qint32 csInterface,
                                                 qint64 address, qint64 client, qint32 orderType,
                                                 const QDateTime& minCookTime,
                                                 const QDateTime& sendExp);
    bool QConfirmOrder(qint32 visit, qint32 orderIdent, qint32 orderType, bool close,
                       qint32 dlvOrder, bool printImmediately, qint32 extVisit,
                       const QString& holder, qint64 address, qint64 client,
                       const QDateTime& minCookTime, const QDateTime& sendExp);
    bool QCancelOrder(qint32 visit, qint32 orderIdent);
    bool IsOrderPrinted(qint32 visit, qint32 orderIdent);
    void BuildOrderLines(TVX7Order& order) const { ::BuildOrderLines(order, m_codePage); }
    QByteArray BuildDLVBlock(const TDLVBlock& block) const;

    // ---- reference data ----
    // QEmployees when `restaurant` is 0, otherwise QEmployeesRest.
    void ReadEmployees(qint32 restaurant, OwnedList<TPersonalItem>& list);
    void QEmployees(OwnedList<TPersonalItem>& list);
    void QEmployeesRest(qint32 restaurant, OwnedList<TPersonalItem>& list);
    void QRestaurants(bool middleServer, OwnedList<TRestItem>& list);
    void QRoles(OwnedList<TRoleItem>& list);
    void QGetOrderType(OwnedList<TReasonItem>& list);
    void QVoids(OwnedList<TReasonItem>& list);

    // ---- station login ----
    bool QStationLogin(qint32 employee, const QString& password, QStringList& rights);

    // ---- order actions ----
    bool QSetStatus(qint32 status, qint32 visit, qint32 ident, const QByteArray& dlvBlock,
                    const QString& address, QString& errorText);
    bool QSetForwarder(qint32 employee, qint32 visit, qint32 ident);
    // The holder lines lose their XML declaration lines; false, and nothing sent, when none is
    // left.
    bool QPrintInvoice(const QString& carInfo, qint32 visit, qint32 ident,
                       const QDateTime& waitDeliveryTime, bool print, bool preview,
                       QStringList& holderLines);
    bool QVoidOrder(qint32 reason, qint32 visit, qint32 ident, const QString& address,
                    qint32 employee);
    // QPayAndBill when `bill`, QPayAndReceipt otherwise.
    bool QPayAndBill(qint32 visit, qint32 ident, qint32 employee, bool bill);
    bool QServPrint(qint32 visit, qint32 ident);
    bool QChangeRestState(qint32 state, const QString& address);

    QString templatePath(const QString& name) const;
    QString logPath(const QString& fileName) const;

private:
    Shared& m_shared;
    CodePage m_codePage;
    std::unique_ptr<VX7Transport> m_transport;
    QString m_transportError;
};
