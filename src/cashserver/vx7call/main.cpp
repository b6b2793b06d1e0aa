// vx7call: sends one cash-server request through the station's own request path and prints what
// its reader produced, as JSON. Sites use it to check the link to their cash server.
//
//   vx7call [--address HOST:PORT] [--program-dir DIR] REQUEST [NAME=VALUE ...]
//
// NAME is a placeholder name without "@" (case ignored), e.g. `vx7call GetOrder VisitNo=12
// VXIdent=345`. Date-times are written "YYYY-MM-DDTHH:MM:SS", Booleans "True"/"False".
// On an error the error text goes to standard error and the exit code is 1.

#include "cashserver/vx7client.h"
#include "cashserver/vx7json.h"
#include "core/errors.h"
#include "core/shared.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QMap>

#include <cstdio>
#include <functional>

namespace {

class Args {
public:
    // main stores the keys lower-cased, so text() lower-cases the name it is asked for as well. A
    // NAME given twice keeps its later value, because QMap::insert replaces the earlier one.
    QMap<QString, QString> values;   // lower-case names

    QString text(const char* name, const QString& def = {}) const
    {
        return values.value(QString::fromLatin1(name).toLower(), def);
    }
    // An absent or empty value gives def. Text that toLongLong rejects, such as "12a", throws
    // StationError, which main reports on standard error with exit code 1.
    qint64 number(const char* name, qint64 def = 0) const
    {
        QString v = text(name);
        if (v.isEmpty())
            return def;
        bool ok = false;
        qint64 n = v.toLongLong(&ok);
        if (!ok)
            throw StationError(QStringLiteral("%1 is not a number: %2").arg(QLatin1String(name), v));
        return n;
    }
    // The default also passes through number(), so p.i32("restid", 1) gives 1 when restid is not
    // given.
    qint32 i32(const char* name, qint32 def = 0) const { return qint32(number(name, def)); }
    // Only "true" or "1", in any case, count as true. Any other non-empty text, such as "yes",
    // gives false, and an absent value gives def.
    bool flag(const char* name, bool def = false) const
    {
        QString v = text(name).toLower();
        if (v.isEmpty())
            return def;
        return v == QLatin1String("true") || v == QLatin1String("1");
    }
    // Hands the raw text as Latin-1 bytes to vx7::ParseDateTime. An absent name hands it an empty
    // string.
    QDateTime when(const char* name) const
    {
        return vx7::ParseDateTime(text(name).toLatin1().constData());
    }
};

// QJsonDocument holds only an array or an object, so any other value goes through toObject.
void print(const QJsonValue& value)
{
    QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray())
                                        : QJsonDocument(value.toObject());
    std::fputs(doc.toJson(QJsonDocument::Indented).constData(), stdout);
}

// The JSON printed for requests whose client call returns nothing worth showing. A failed request
// throws instead and never reaches this.
QJsonObject ok() { return QJsonObject{{"result", true}}; }

// Exit code 2 marks a command-line mistake, kept apart from a failed request, which exits with 1.
int usage()
{
    std::fputs("usage: vx7call [--address HOST:PORT] [--program-dir DIR] REQUEST [NAME=VALUE ...]\n"
               "requests: DeliveryGetOrderList GetOrder DeliveryEditOrder QConfirmOrder "
               "QCancelOrder QEmployees QEmployeesRest QRestaurants QRoles QGetOrderType QVoids "
               "QStationLogin QSetStatus QSetForwarder QPrintInvoice QVoidOrder QPayAndBill "
               "QPayAndReceipt QServPrint QChangeRestState IsOrderPrinted\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to exist before applicationDirPath can be asked. Its argument list starts with the
    // program name, which mid(1) drops.
    QCoreApplication app(argc, argv);
    QStringList argList = app.arguments().mid(1);
    Shared shared;
    shared.ProgramDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    shared.VXServerAddress = ServerAddress(QStringLiteral("127.0.0.1"), 2233);
    QString request;
    Args args;
    // The first argument not starting with "--" is the request name, and every later one must be
    // NAME=VALUE. An option given last with no value after it falls through to the "--" branch and
    // prints the usage.
    for (int i = 0; i < argList.size(); ++i) {
        const QString& a = argList[i];
        if (a == QLatin1String("--address") && i + 1 < argList.size()) {
            shared.VXServerAddress = argList[++i];
        } else if (a == QLatin1String("--program-dir") && i + 1 < argList.size()) {
            // Made absolute and ended with a slash, because the client appends "VX7Query/" and
            // "LogXMLS/" directly to ProgramDir.
            shared.ProgramDir = QDir(argList[++i]).absolutePath() + QLatin1Char('/');
        } else if (a == QLatin1String("--code-page") && i + 1 < argList.size()) {
            // Has to be set before the client is built, because VX7Client copies stCodePage in its
            // constructor.
            shared.stCodePage = argList[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage();
        } else if (request.isEmpty()) {
            request = a;
        } else {
            // eq <= 0 rejects both a missing "=" (-1) and an empty name such as "=5" (0). An empty
            // value such as "VisitNo=" is accepted and then acts like the default.
            qsizetype eq = a.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return usage();
            QString name = a.left(eq).toLower();
            if (name.startsWith(QLatin1Char('@')))
                name.remove(0, 1);
            args.values.insert(name, a.mid(eq + 1));
        }
    }
    if (request.isEmpty())
        return usage();
    // QRestaurants with middle=True asks VXMidServerAddress, so it points at the same server as
    // every other request.
    shared.VXMidServerAddress = shared.VXServerAddress;

    try {
        // The transport is chosen here from Shared. A site library that fails to load does not
        // throw yet; its error is thrown at the first request, still inside this try.
        VX7Client client(shared);
        const Args& p = args;
        using Handler = std::function<QJsonValue()>;
        // Each handler captures client and p by reference and runs only after the lookup, so
        // building the map sends nothing. REQUEST must match a key exactly, case included.
        const QMap<QString, Handler> handlers{
            {"DeliveryGetOrderList",
             [&] {
                 std::vector<TVX7OrderItem> items;
                 TVx7Res res;
                 // Starts as true and is changed only when the answer carries ExtraInfo, so the
                 // printed value is true for an answer without it.
                 bool restState = true;
                 // "21" and "31" apply when ExtSource or NotExtSource is not given. The empty
                 // address means VXServerAddress.
                 client.DeliveryGetOrderList(p.text("ExtSource", "21"), p.text("NotExtSource", "31"),
                                             items, res, {}, restState);
                 QJsonArray list;
                 for (const auto& i : items)
                     list.append(vx7json::toJson(i));
                 return QJsonObject{{"result", vx7json::toJson(res)},
                                    {"restaurantState", restState},
                                    {"items", list}};
             }},
            {"GetOrder",
             [&] {
                 auto o = client.GetOrder(p.i32("VisitNo"), p.i32("VXIdent"));
                 // Runs on the parsed order before it is converted, so the JSON includes the lines
                 // the station builds from it.
                 client.BuildOrderLines(*o);
                 return vx7json::toJson(*o);
             }},
            {"IsOrderPrinted",
             [&] {
                 // IsOrderPrinted makes a full GetOrder round trip and reports only that order's
                 // printed field.
                 return QJsonObject{
                     {"printed", client.IsOrderPrinted(p.i32("VisitNo"), p.i32("VXIdent"))}};
             }},
            {"DeliveryEditOrder",
             [&] {
                 // ExtVisitNo defaults to the VisitNo given, restid and CSInterface to 1, and
                 // ordertype to 2. AddressID and ClientID are read as 64-bit numbers.
                 auto o = client.DeliveryEditOrder(
                     p.i32("VisitNo"), p.i32("VXIdent"), p.i32("personalid"), p.i32("DeleteReason"),
                     p.i32("ExtVisitNo", p.i32("VisitNo")), p.i32("restid", 1),
                     p.i32("CSInterface", 1), p.number("AddressID"), p.number("ClientID"),
                     p.i32("ordertype", 2), p.when("MinCookTime"), p.when("SendExp"));
                 client.BuildOrderLines(*o);
                 return vx7json::toJson(*o);
             }},
            {"QConfirmOrder",
             [&] {
                 // needClose and printImmediately default to false and dlvorder to 21. Holder goes
                 // to the client as written; the client drops its first line when it holds an XML
                 // declaration and leaves out text that is not well-formed XML.
                 client.QConfirmOrder(p.i32("VisitNo"), p.i32("VXIdent"), p.i32("ordertype", 2),
                                      p.flag("needClose"), p.i32("dlvorder", 21),
                                      p.flag("printImmediately"),
                                      p.i32("ExtVisitNo", p.i32("VisitNo")), p.text("Holder"),
                                      p.number("AddressID"), p.number("ClientID"),
                                      p.when("MinCookTime"), p.when("SendExp"));
                 return ok();
             }},
            {"QCancelOrder",
             [&] {
                 client.QCancelOrder(p.i32("VisitNo"), p.i32("VXIdent"));
                 return ok();
             }},
            {"QEmployees",
             [&] {
                 OwnedList<TPersonalItem> l;
                 client.QEmployees(l);
                 return vx7json::toJson(l);
             }},
            {"QEmployeesRest",
             [&] {
                 OwnedList<TPersonalItem> l;
                 // Without a restaurant, -1 is passed.
                 client.QEmployeesRest(p.i32("restaurant", -1), l);
                 return vx7json::toJson(l);
             }},
            {"QRestaurants",
             [&] {
                 OwnedList<TRestItem> l;
                 // middle=True sends the request to VXMidServerAddress, which main set to the main
                 // address.
                 client.QRestaurants(p.flag("middle"), l);
                 return vx7json::toJson(l);
             }},
            {"QRoles",
             [&] {
                 OwnedList<TRoleItem> l;
                 client.QRoles(l);
                 return vx7json::toJson(l);
             }},
            {"QGetOrderType",
             [&] {
                 OwnedList<TReasonItem> l;
                 client.QGetOrderType(l);
                 return vx7json::toJson(l);
             }},
            {"QVoids",
             [&] {
                 OwnedList<TReasonItem> l;
                 client.QVoids(l);
                 return vx7json::toJson(l);
             }},
            {"QStationLogin",
             [&] {
                 QStringList rights;
                 // The client marks the password secret, so it is masked in the
                 // Set_QStationLogin.xml log.
                 client.QStationLogin(p.i32("WaiterID"), p.text("password"), rights);
                 return QJsonObject{{"rights", QJsonArray::fromStringList(rights)}};
             }},
            {"QSetStatus",
             [&] {
                 // The text is not printed: a failed request throws and is reported by the catch
                 // below.
                 QString error;
                 // DLVBlock is sent as its UTF-8 bytes, as an XML fragment. The empty address
                 // means VXServerAddress.
                 client.QSetStatus(p.i32("STATUS"), p.i32("visit"), p.i32("ident"),
                                   p.text("DLVBlock").toUtf8(), {}, error);
                 return ok();
             }},
            {"QSetForwarder",
             [&] {
                 client.QSetForwarder(p.i32("Employee"), p.i32("visit"), p.i32("ident"));
                 return ok();
             }},
            {"QPrintInvoice",
             [&] {
                 // Splitting an empty string yields one empty line, so it is cleared and the
                 // request goes out with an empty holder.
                 QStringList holder = p.text("HolderXML").split(QLatin1Char('\n'));
                 if (p.text("HolderXML").isEmpty())
                     holder.clear();
                 bool sent = client.QPrintInvoice(p.text("CarInfo"), p.i32("visit"), p.i32("ident"),
                                                  p.when("waitdeliverytime"), p.flag("print", true),
                                                  p.flag("preview"), holder);
                 // false when the holder lines held only XML declarations; nothing was sent then.
                 return QJsonObject{{"result", sent}};
             }},
            {"QVoidOrder",
             [&] {
                 client.QVoidOrder(p.i32("DeleteReason"), p.i32("visit"), p.i32("ident"), {},
                                   p.i32("Employee"));
                 return ok();
             }},
            {"QPayAndBill",
             [&] {
                 // Both pay requests go through QPayAndBill. Its last argument picks the template:
                 // true for QPayAndBill and false for QPayAndReceipt.
                 client.QPayAndBill(p.i32("visit"), p.i32("ident"), p.i32("Employee"), true);
                 return ok();
             }},
            {"QPayAndReceipt",
             [&] {
                 client.QPayAndBill(p.i32("visit"), p.i32("ident"), p.i32("Employee"), false);
                 return ok();
             }},
            {"QServPrint",
             [&] {
                 client.QServPrint(p.i32("visit"), p.i32("ident"));
                 return ok();
             }},
            {"QChangeRestState",
             [&] {
                 client.QChangeRestState(p.i32("RestState"), {});
                 return ok();
             }},
        };
        // An unknown request name prints the usage only after the client has been built, so a
        // library load error does not show for a mistyped name.
        auto it = handlers.find(request);
        if (it == handlers.end())
            return usage();
        print(it.value()());
        return 0;
    } catch (const StationError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
}
