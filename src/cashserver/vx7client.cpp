/*
 * Builds, sends, logs and checks the station's cash-server requests and hands each answer to its
 * reader. Each request method builds its placeholder list and calls SendVX7Query. That call fills
 * the template and logs the request, then sends it through the transport into a size-limited
 * memory stream. It then logs the answer and checks it with CheckVX7Answer. The result is a
 * VX7Answer that owns the stream, the parsed document and, when asked for, CashServerLock. Answers
 * that get as far as the check mark the cash-server link in Shared::Links as up or down. The
 * transport is fixed in the constructor, and a transport that failed to load makes every request
 * throw its load error.
 */
#include "cashserver/vx7client.h"

#include "cashserver/vx7reference.h"
#include "core/errors.h"
#include "core/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>

using namespace vx7;

namespace {

// A template that cannot be opened gives an empty text instead of an error, and SendVX7Query goes
// on to fill and send it.
QByteArray readTemplate(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Writes the text one line per line with CR LF ends. The log never fails a request: a missing
// folder is created, and a file that cannot be written is skipped with one line in the log.
void writeLogLines(Shared& shared, const QString& path, const QByteArray& text)
{
    // Written over the previous file in place and then cut to length: emptying a file first
    // makes some file systems flush it to disk on close, which costs milliseconds per request.
    QFile file(path);
    // The first open assumes the folder exists; only if it fails is the folder created and the
    // open tried once more. ReadWrite keeps the old content instead of truncating it, which is why
    // the file is resized at the end.
    if (!file.open(QIODevice::ReadWrite)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!file.open(QIODevice::ReadWrite)) {
            shared.WriteLog(QString::fromUtf8(msg::VX7CannotCreateFile)
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
            return;
        }
    }
    // Every line ends in CR LF; a CR already before an LF is kept once. Written through a
    // buffer of its own in pieces.
    constexpr size_t Chunk = 64 * 1024;
    // Two bytes beyond Chunk: after the copy loop, used is always below Chunk, because reaching
    // Chunk flushes. Adding CR LF therefore never overruns; for example, used 65535 becomes 65537
    // and is then flushed.
    std::unique_ptr<char[]> buffer(new char[Chunk + 2]);
    size_t used = 0;
    auto flush = [&] {
        file.write(buffer.get(), qint64(used));
        used = 0;
    };
    const char* p = text.constData();
    const char* end = p + text.size();
    while (p < end) {
        // The last piece has no LF but still gets CR LF, so "a\nb" is written as "a\r\nb\r\n".
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        // Holds back one CR directly before the line end, so "a\r\n" stays "a\r\n" instead of
        // becoming "a\r\r\n". A CR anywhere else in the line is copied as it is.
        const char* copyEnd = (lineEnd > p && lineEnd[-1] == '\r') ? lineEnd - 1 : lineEnd;
        while (p < copyEnd) {
            size_t n = std::min(size_t(copyEnd - p), Chunk - used);
            std::memcpy(buffer.get() + used, p, n);
            used += n;
            p += n;
            // Flushing exactly when the buffer is full keeps used below Chunk between pieces.
            if (used == Chunk)
                flush();
        }
        buffer[used++] = '\r';
        buffer[used++] = '\n';
        if (used >= Chunk)
            flush();
        p = nl ? nl + 1 : end;
    }
    // Writes what is left. After a flush at the exact end, used is 0 and nothing more is written.
    flush();
    // Cuts the file at the write position, so a longer previous log leaves no tail. An empty text
    // gives an empty file.
    file.resize(file.pos());
}

// A holder text that is not well-formed XML is left out of the request (with a line in the
// log) rather than sent: it would break the request's own XML.
QByteArray checkedHolder(Shared& shared, const char* placeholder, const QByteArray& holder)
{
    // An empty or whitespace-only holder is passed on unchanged, without parsing.
    if (holder.trimmed().isEmpty())
        return holder;
    pugi::xml_document doc;
    // parse_fragment allows several top-level nodes or bare text. The check below also requires
    // the first child to be an element, so "abc<a/>" is left out with "no element".
    const pugi::xml_parse_result r = doc.load_buffer(holder.constData(), size_t(holder.size()),
        pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
    if (r && doc.first_child().type() == pugi::node_element)
        return holder;
    // Logs the placeholder and either the parser's description or "no element", then returns empty
    // so the placeholder is filled with nothing.
    shared.WriteLog(QString::fromUtf8(msg::VX7HolderLeftOut)
                        .arg(QString::fromLatin1(placeholder),
                            r ? QStringLiteral("no element") : QString::fromLatin1(r.description())));
    return {};
}

// Removes the first line (through its line break) of a text.
QString withoutFirstLine(const QString& text)
{
    // A text with no line break gives an empty result: all of it counts as the first line.
    qsizetype nl = text.indexOf(QLatin1Char('\n'));
    return nl < 0 ? QString() : text.mid(nl + 1);
}

}  // namespace

VX7Answer::~VX7Answer() = default;

VX7Client::VX7Client(Shared& shared, std::unique_ptr<VX7Transport> transport)
    : m_shared(shared), m_codePage(shared.stCodePage), m_transport(std::move(transport))
{
    // A transport passed in is used as it is, and the transport settings in Shared are ignored.
    if (m_transport)
        return;
    if (shared.stVXLibrary.isEmpty()) {
        // The time-outs in Shared are in seconds; the transport takes milliseconds.
        m_transport = std::make_unique<HttpVX7Transport>(
            shared.inVXConnectTimeout * 1000, shared.inVXAnswerTimeout * 1000);
        return;
    }
    QString path = shared.stVXLibrary;
    if (QFileInfo(path).isRelative())
        path = shared.ProgramDir + path;
    // A library that fails to load does not fail construction. Its message is kept, and
    // SendVX7Query then marks the link down and throws it on each request.
    try {
        m_transport = std::make_unique<LibraryVX7Transport>(path);
    } catch (const StationError& e) {
        m_transportError = e.message();
    }
}

VX7Client::~VX7Client() = default;

// For example, ProgramDir "/opt/station/" and name "GetOrder" give
// "/opt/station/VX7Query/GetOrder.xml". ProgramDir has to end with a slash.
QString VX7Client::templatePath(const QString& name) const
{
    return m_shared.ProgramDir + QStringLiteral("VX7Query/") + name + QStringLiteral(".xml");
}

QString VX7Client::logPath(const QString& fileName) const
{
    return m_shared.ProgramDir + QStringLiteral("LogXMLS/") + fileName;
}

QString VX7Client::CheckVX7Answer(TSEAMemoryStream& stream, bool utf8, const CodePage& cp,
                                  pugi::xml_document* parsed)
{
    QString error = QString::fromUtf8(msg::VX7UnknownError);
    pugi::xml_document local;
    pugi::xml_document& doc = parsed ? *parsed : local;
    // Reads from the start, whatever position the caller left.
    stream.setPosition(0);
    ParseAnswer(doc, stream.data());
    // Only a VX7QueryResult at document level counts; one nested deeper gives the connect error.
    pugi::xml_node result = doc.child("VX7QueryResult");
    if (!result)
        return QString::fromUtf8(msg::VX7CanNotConnect);
    error = TextReader(utf8, cp)(result, "ErrorText");
    return error;
}

VX7Answer VX7Client::SendVX7Query(const QString& name, const Params& params,
                                  const QString& address, bool lock, QString* errorOut)
{
    VX7Answer answer;
    // The lock is taken before anything else and moves out with the answer, so the caller holds it
    // until the VX7Answer is destroyed. It is recursive, so a thread already holding it can make
    // another locked request.
    if (lock)
        answer.m_lock = std::unique_lock<std::recursive_mutex>(m_shared.CashServerLock);
    // Each request without a transport marks the link down again with the stored load error before
    // throwing it.
    if (!m_transport) {
        m_shared.Links.down(Link::CashServer, m_transportError, m_shared.clock().now());
        throw StationError(m_transportError);
    }

    const QByteArray templ = readTemplate(templatePath(name));
    QByteArray request = FillTemplate(templ, params);
    // Secrets (the login password) never reach the log in the clear.
    bool anySecret = std::any_of(params.begin(), params.end(), [](const Param& p) { return p.secret; });
    writeLogLines(m_shared, logPath(QStringLiteral("Set_") + name + QStringLiteral(".xml")),
                  anySecret ? FillTemplate(templ, params, true) : request);

    answer.m_stream = std::make_unique<TSEAMemoryStream>();
    answer.m_stream->setLimit(TSEAMemoryStream::MaxAnswerBytes);
    VX7Stream adapter = answer.m_stream->adapter();
    // 1025 zero-filled bytes for the transport's error text, read later by linkDown.
    std::array<char, 1025> error{};
    QByteArray host = (address.isEmpty() ? m_shared.VXServerAddress : address).toUtf8();
    m_transport->CallVX7XMLRPCToStream(host.constData(), request.constData(),
                                       int32_t(request.size()), &adapter, error.data(),
                                       int32_t(error.size()));

    // Checked before the answer is logged or parsed, so an oversized answer leaves no Get_ log and
    // does not touch the link state. Shifting the byte limit right by 20 gives MiB; for example,
    // 67108864 shows as 64.
    if (answer.m_stream->limitExceeded()) {
        const QString tooLarge = QString::fromUtf8(msg::VX7AnswerTooLarge)
                                     .arg(TSEAMemoryStream::MaxAnswerBytes >> 20);
        if (errorOut)
            *errorOut = tooLarge;
        throw StationError(tooLarge);
    }
    answer.m_stream->setPosition(0);
    QByteArray received = answer.m_stream->data();
    writeLogLines(m_shared, logPath(QStringLiteral("Get_") + name + QStringLiteral(".Xml")), received);

    bool utf8 = ReaderUtf8(received);
    answer.m_doc = std::make_unique<pugi::xml_document>();
    QString errorText;
    // The link is down when nothing readable came back; an error the server answered is its
    // refusal of the request, not a broken link.
    const auto linkDown = [&](const QString& message) {
        // The transport's own text is added in parentheses unless it is empty or the same as the
        // message. For example, "Can not connect to ZA7Dere!" with a transport text of "timeout"
        // becomes "Can not connect to ZA7Dere! (timeout)".
        const QString transport = QString::fromLocal8Bit(error.data()).trimmed();
        m_shared.Links.down(Link::CashServer,
                            transport.isEmpty() || transport == message ? message
                                                                        : message + QStringLiteral(" (") + transport + QLatin1Char(')'),
                            m_shared.clock().now());
    };
    try {
        errorText = CheckVX7Answer(*answer.m_stream, utf8, m_codePage, answer.m_doc.get());
    } catch (const StationError& e) {
        linkDown(e.message());
        if (errorOut)
            *errorOut = e.message();
        throw;
    }
    // Only the connect error means the link is down. Success, or any ErrorText the server sent,
    // marks it up.
    if (errorText == QString::fromUtf8(msg::VX7CanNotConnect))
        linkDown(errorText);
    else
        m_shared.Links.up(Link::CashServer, m_shared.clock().now());
    if (!errorText.isEmpty()) {
        if (errorOut)
            *errorOut = errorText;
        // With a VX7QueryResult present, the server itself refused the request, so the error is a
        // VX7Refusal. Otherwise it is a plain StationError.
        if (answer.m_doc->child("VX7QueryResult"))
            throw VX7Refusal(errorText);
        throw StationError(errorText);
    }
    answer.m_readerUtf8 = ReaderUtf8(received);
    // Rewound so that readers using stream() start at the beginning.
    answer.m_stream->setPosition(0);
    return answer;
}

// ---- orders ----------------------------------------------------------------------------------

bool VX7Client::DeliveryGetOrderList(const QString& extSource, const QString& notExtSource,
                                     std::vector<TVX7OrderItem>& items, TVx7Res& result,
                                     const QString& address, bool& restaurantState)
{
    // Reset first. SendVX7Query writes errorText through errorOut before it throws, and success is
    // set only after it has returned.
    result = TVx7Res{};
    VX7Answer answer = SendVX7Query(QStringLiteral("DeliveryGetOrderList"),
                                    {Text("@ExtSource", extSource, m_codePage),
                                     Text("@NotExtSource", notExtSource, m_codePage)},
                                    address, true, &result.errorText);
    result.success = true;
    ParseOrderList(answer.document(), answer.readerUtf8(), m_codePage, items, restaurantState);
    return true;
}

std::unique_ptr<TVX7Order> VX7Client::GetOrder(qint32 visit, qint32 orderIdent,
                                               const QString& address)
{
    VX7Answer answer = SendVX7Query(QStringLiteral("GetOrder"),
                                    {Int("@VisitNo", visit), Int("@VXIdent", orderIdent)},
                                    address, true);
    // ParseOrder reads the raw answer bytes rather than the document the check parsed.
    return ParseOrder(answer.bytes(), m_codePage);
}

std::unique_ptr<TVX7Order> VX7Client::DeliveryEditOrder(
    qint32 visit, qint32 orderIdent, qint32 operatorId, qint32 deleteReason, qint32 extVisit,
    qint32 restaurant, qint32 csInterface, qint64 address, qint64 client, qint32 orderType,
    const QDateTime& minCookTime, const QDateTime& sendExp)
{
    // Sent without CashServerLock and always to VXServerAddress.
    VX7Answer answer = SendVX7Query(
        QStringLiteral("DeliveryEditOrder"),
        {DateTime("@SendExp", sendExp), DateTime("@MinCookTime", minCookTime),
         Int("@VisitNo", visit), Int("@VXIdent", orderIdent), Int("@ClientID", client),
         Int("@AddressID", address), Int("@dlvorder", m_shared.inDLVExtSource),
         Text("@vx7table", m_shared.stvx7table, m_codePage), Int("@restid", restaurant),
         Int("@vx7category", m_shared.invx7category), Int("@personalid", operatorId),
         Int("@ordertype", orderType), Int("@CSInterface", csInterface),
         Int("@DeleteReason", deleteReason), Int("@ExtVisitNo", extVisit)},
        QString(), false);
    return ParseOrder(answer.bytes(), m_codePage);
}

bool VX7Client::QConfirmOrder(qint32 visit, qint32 orderIdent, qint32 orderType, bool close,
                              qint32 dlvOrder, bool printImmediately, qint32 extVisit,
                              const QString& holder, qint64 address, qint64 client,
                              const QDateTime& minCookTime, const QDateTime& sendExp)
{
    QString holderText = holder;
    // A declaration found anywhere in the text drops its first line, whatever that line holds.
    if (holderText.contains(QLatin1String("<?xml version=")))
        holderText = withoutFirstLine(holderText);
    SendVX7Query(QStringLiteral("QConfirmOrder"),
                 {DateTime("@SendExp", sendExp), DateTime("@MinCookTime", minCookTime),
                  Int("@VisitNo", visit), Int("@VXIdent", orderIdent), Int("@ClientID", client),
                  Int("@AddressID", address), Int("@ordertype", orderType),
                  Bool("@printImmediately", printImmediately), Int("@dlvorder", dlvOrder),
                  Bool("@needClose", close), Int("@ExtVisitNo", extVisit),
                  Fragment("@Holder", checkedHolder(m_shared, "@Holder", holderText.toUtf8()))},
                 QString(), false);
    return true;
}

bool VX7Client::QCancelOrder(qint32 visit, qint32 orderIdent)
{
    SendVX7Query(QStringLiteral("QCancelOrder"),
                 {Int("@VisitNo", visit), Int("@VXIdent", orderIdent)}, QString(), false);
    return true;
}

bool VX7Client::IsOrderPrinted(qint32 visit, qint32 orderIdent)
{
    // Makes a full GetOrder round trip, including CashServerLock.
    return GetOrder(visit, orderIdent, QString())->printed;
}

QByteArray VX7Client::BuildDLVBlock(const TDLVBlock& block) const
{
    return ::BuildDLVBlock(block, templatePath(QStringLiteral("DLVBlock")));
}

// ---- reference data --------------------------------------------------------------------------

void VX7Client::ReadEmployees(qint32 restaurant, OwnedList<TPersonalItem>& list)
{
    // Restaurant 0 asks for the whole employee list.
    if (restaurant == 0)
        QEmployees(list);
    else
        QEmployeesRest(restaurant, list);
}

void VX7Client::QEmployees(OwnedList<TPersonalItem>& list)
{
    VX7Answer a = SendVX7Query(QStringLiteral("QEmployees"), {}, QString(), false);
    ReadEmployeesFlat(a.document(), a.readerUtf8(), m_codePage, list);
}

void VX7Client::QEmployeesRest(qint32 restaurant, OwnedList<TPersonalItem>& list)
{
    // The request carries no parameters; the restaurant is passed only to the reader.
    VX7Answer a = SendVX7Query(QStringLiteral("QEmployeesRest"), {}, QString(), false);
    ReadEmployeesByRestaurant(a.document(), a.readerUtf8(), m_codePage, restaurant, list);
}

void VX7Client::QRestaurants(bool middleServer, OwnedList<TRestItem>& list)
{
    VX7Answer a = SendVX7Query(QStringLiteral("QRestaurants"), {},
                               middleServer ? m_shared.VXMidServerAddress : QString(), true);
    ReadRestaurants(a.document(), a.readerUtf8(), m_codePage, list);
}

void VX7Client::QRoles(OwnedList<TRoleItem>& list)
{
    VX7Answer a = SendVX7Query(QStringLiteral("QRoles"), {}, QString(), false);
    ReadRoles(a.document(), a.readerUtf8(), m_codePage, list);
}

void VX7Client::QGetOrderType(OwnedList<TReasonItem>& list)
{
    VX7Answer a = SendVX7Query(QStringLiteral("QGetOrderType"), {}, QString(), false);
    ReadItems(a.document(), a.readerUtf8(), m_codePage, list);
}

void VX7Client::QVoids(OwnedList<TReasonItem>& list)
{
    VX7Answer a = SendVX7Query(QStringLiteral("QVoids"), {}, QString(), false);
    ReadItems(a.document(), a.readerUtf8(), m_codePage, list);
}

// ---- station login ---------------------------------------------------------------------------

bool VX7Client::QStationLogin(qint32 employee, const QString& password, QStringList& rights)
{
    VX7Answer a = SendVX7Query(QStringLiteral("QStationLogin"),
                               {Secret(Utf8Text("@password", password)), Int("@WaiterID", employee)},
                               QString(), false);
    ReadRights(a.document(), rights);
    return true;
}

// ---- order actions ---------------------------------------------------------------------------

bool VX7Client::QSetStatus(qint32 status, qint32 visit, qint32 ident, const QByteArray& dlvBlock,
                           const QString& address, QString& errorText)
{
    // Cleared first, so text from an earlier call does not stay after a success.
    errorText.clear();
    SendVX7Query(QStringLiteral("QSetStatus"),
                 {Int("@STATUS", status), Int("@visit", visit), Int("@ident", ident),
                  Fragment("@DLVBlock", dlvBlock)},
                 address, true, &errorText);
    return true;
}

bool VX7Client::QSetForwarder(qint32 employee, qint32 visit, qint32 ident)
{
    SendVX7Query(QStringLiteral("QSetForwarder"),
                 {Int("@Employee", employee), Int("@visit", visit), Int("@ident", ident)},
                 QString(), false);
    return true;
}

bool VX7Client::QPrintInvoice(const QString& carInfo, qint32 visit, qint32 ident,
                              const QDateTime& waitDeliveryTime, bool print, bool preview,
                              QStringList& holderLines)
{
    // The lines hold characters, not bytes: whether or not they declare "encoding="utf-8"",
    // they are encoded to UTF-8 exactly once below.
    while (holderLines.join(QLatin1Char('\n')).contains(QLatin1String("<?xml version=\"1.0\""))) {
        holderLines.removeFirst();
        if (holderLines.isEmpty())
            return false;
    }
    QString holder;
    // Every line, the last one included, is ended with CR LF before the whole text is encoded to
    // UTF-8.
    for (const QString& line : holderLines)
        holder += line + QStringLiteral("\r\n");
    SendVX7Query(QStringLiteral("QPrintInvoice"),
                 {Utf8Text("@CarInfo", carInfo), Int("@visit", visit), Int("@ident", ident),
                  DateTime("@waitdeliverytime", waitDeliveryTime), Bool("@print", print),
                  Bool("@preview", preview), Fragment("@HolderXML", checkedHolder(m_shared, "@HolderXML", holder.toUtf8()))},
                 QString(), false);
    return true;
}

bool VX7Client::QVoidOrder(qint32 reason, qint32 visit, qint32 ident, const QString& address,
                           qint32 employee)
{
    SendVX7Query(QStringLiteral("QVoidOrder"),
                 {Int("@Employee", employee), Int("@visit", visit), Int("@ident", ident),
                  Int("@DeleteReason", reason)},
                 address, true);
    return true;
}

bool VX7Client::QPayAndBill(qint32 visit, qint32 ident, qint32 employee, bool bill)
{
    // The bill flag picks the template; the parameters are the same for both requests.
    SendVX7Query(bill ? QStringLiteral("QPayAndBill") : QStringLiteral("QPayAndReceipt"),
                 {Int("@Employee", employee), Int("@visit", visit), Int("@ident", ident)},
                 QString(), false);
    return true;
}

bool VX7Client::QServPrint(qint32 visit, qint32 ident)
{
    SendVX7Query(QStringLiteral("QServPrint"), {Int("@visit", visit), Int("@ident", ident)},
                 QString(), false);
    return true;
}

bool VX7Client::QChangeRestState(qint32 state, const QString& address)
{
    // Sent without CashServerLock; an empty address means VXServerAddress.
    SendVX7Query(QStringLiteral("QChangeRestState"), {Int("@RestState", state)}, address, false);
    return true;
}
