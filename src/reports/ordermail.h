#pragma once
// "Send order by E-mail": the current order rendered afresh as HTML into
// "Reports/COrderRep.html" (from the order template "Reports/COrderRep.fr3") and sent to a
// restaurant's address over SMTP (libcurl), with the addressee chosen in TfrmSendByEmail.
//
//     SendOrderByEmail cmd(station, &addresseeDialog, &mailer, renderHtml);
//     cmd.SendByEmailItemClick({orderId, orderNum, restaurantId, restaurantName});
//
// The SMTP password comes from the settings and goes to the server only: it is never logged
// nor shown.
//
// Threading: main thread (the send blocks until the server answers or the time-out).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct Station;

// ---- the addressee ------------------------------------------------------------------------------
// The restaurant name, trimmed, followed by its id, trimmed ("Center12"); empty for no restaurant.
QString ProposedAddressee(const QString& restaurantName, qint64 restaurantId);
// The entries of the list: the restaurant part (before "=") of every "restaurant=e-mail" line.
QStringList AddresseeEntries(const QStringList& restaurantEmails);
// The address for the text of the list: an entry gives its e-mail, any other text is the address.
QString ResolveAddressee(const QStringList& restaurantEmails, const QString& text);
// Why the address cannot be used ("Address of delivery isn't specified.", "Incorrect e-mail
// address!"); empty when it can. An address with a line break or another control character is
// incorrect (it would add header lines to the message).
QString AddresseeProblem(const QString& address);

// TfrmSendByEmail: the chosen address (already checked), or nothing when cancelled.
class AddresseeDialog {
public:
    virtual ~AddresseeDialog() = default;
    virtual std::optional<QString> ChooseAddressee(const QStringList& restaurantEmails, const QString& proposed) = 0;
};

// ---- the message --------------------------------------------------------------------------------
struct MailMessage {
    QString from;     // stSMTPFrom
    QString replyTo;  // stSMTPReplayTo, also the sender entry
    QString to;
    QString subject;
    QString charset;  // stSMTPCharSet; empty: UTF-8
    QString html;
};
// The whole message (headers and a text/html body in base64), lines ended by CR LF.
QByteArray BuildMailMessage(const MailMessage& message, const QDateTime& date);

// ---- SMTP ---------------------------------------------------------------------------------------
struct SmtpSettings {
    QString host;
    int port = 25;
    QString user;
    QString password; // secret
    bool tls = false; // STARTTLS required
    int timeoutSeconds = 30;
};

struct SmtpResult {
    enum class Stage { Sent, Connect, Send };
    Stage stage = Stage::Sent;
    QString text; // the failure's text (the server's answer where it gave one)
};

class SmtpMailer {
public:
    virtual ~SmtpMailer() = default;
    virtual SmtpResult Send(const SmtpSettings& settings, const QString& from, const QString& to, const QByteArray& message) = 0;
};

// The real client over libcurl.
class CurlSmtpMailer final : public SmtpMailer {
public:
    SmtpResult Send(const SmtpSettings& settings, const QString& from, const QString& to, const QByteArray& message) override;
};

// The statements of the order report the e-mail sends (data sets frxData_1: the order, its
// client and address; frxData_2: its dishes), with the parameter :ORDERID.
QStringList OrderMailStatements();

// ---- the command --------------------------------------------------------------------------------
struct MailOrder {
    qint64 orderId = 0;
    QString orderNum;
    qint64 restaurantId = 0;
    QString restaurantName;
};

class SendOrderByEmail {
public:
    // renderHtml writes the order's HTML into the file (throws on failure).
    using HtmlRenderer = std::function<void(qint64 orderId, const QString& file)>;
    SendOrderByEmail(Station& station, AddresseeDialog* dialog, SmtpMailer* mailer, HtmlRenderer renderHtml);

    // The file sent: "Reports/COrderRep.html" under the current directory.
    static QString MessageFile();
    // False when nothing was sent (no order, cancelled, a failure shown to the user).
    bool SendByEmailItemClick(const MailOrder& order);

private:
    Station& m_station;
    AddresseeDialog* m_dialog;
    SmtpMailer* m_mailer;
    HtmlRenderer m_renderHtml;
};
