/*
 * Sends one order as an HTML e-mail. SendByEmailItemClick asks the AddresseeDialog for an address,
 * proposing the restaurant name plus its id. It has the renderer write the order into the report
 * HTML file, reads that file back and wraps it into a MIME message with BuildMailMessage, then
 * hands the bytes to the SmtpMailer. CurlSmtpMailer streams the message to libcurl through
 * readMessage and sorts each failure into the connect or the send stage, which picks the error
 * text the user sees. The addressee helpers work on "restaurant=e-mail" lines.
 */
#include "reports/ordermail.h"

#include "core/errors.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/ui.h"
#include "reports/reportfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QUuid>

#include <curl/curl.h>

#include <cstring>

namespace {

QString text(const char* s)
{
    return QString::fromUtf8(s);
}

// RFC 2047 for a header text that is not plain ASCII.
QByteArray headerText(const QString& t, const QByteArray& charset, QStringEncoder& enc)
{
    // Only printable ASCII (32 to 126) is written as it is; a tab, a line break or any non-ASCII
    // character turns the whole text into one base64 encoded word.
    bool ascii = true;
    for (QChar c : t)
        ascii = ascii && c.unicode() >= 32 && c.unicode() < 127;
    if (ascii)
        return t.toLatin1();
    // The encoder is the one set to the message charset, so the bytes of the encoded word match
    // the charset named inside it.
    const QByteArray bytes = enc(t);
    return "=?" + charset + "?B?" + bytes.toBase64() + "?=";
}

// State of one upload: the message being sent and how many of its bytes libcurl has already taken.
struct Upload {
    const QByteArray* data;
    qsizetype pos = 0;
};

// libcurl's read callback copies up to size*count bytes from the current position and advances it.
// Returning 0 once every byte is taken ends the upload. Example: a 10000-byte message read into a
// 4096-byte buffer gives 4096, 4096, 1808, then 0.
size_t readMessage(char* buffer, size_t size, size_t count, void* user)
{
    auto* u = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = size_t(u->data->size() - u->pos);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, u->data->constData() + u->pos, n);
    u->pos += qsizetype(n);
    return n;
}

// The failures before the server accepted the connection and the login.
bool connectStage(CURLcode rc)
{
    // Any code not listed, a time-out for example, is reported as a failure of the send stage.
    switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_LOGIN_DENIED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_AUTH_ERROR:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- the addressee --------------------------------------------------------------------------------

QString ProposedAddressee(const QString& restaurantName, qint64 restaurantId)
{
    // A zero or negative id proposes nothing, whatever the name.
    if (restaurantId <= 0)
        return {};
    return restaurantName.trimmed() + QString::number(restaurantId).trimmed();
}

QStringList AddresseeEntries(const QStringList& restaurantEmails)
{
    QStringList out;
    for (const QString& line : restaurantEmails)
        out << line.section(QLatin1Char('='), 0, 0);
    return out;
}

QString ResolveAddressee(const QStringList& restaurantEmails, const QString& textOfList)
{
    const QString t = textOfList.trimmed();
    for (const QString& line : restaurantEmails)
        if (line.section(QLatin1Char('='), 0, 0) == t)
            return line.section(QLatin1Char('='), 1);
    return textOfList;
}

QString AddresseeProblem(const QString& address)
{
    const QString a = address.trimmed();
    if (a.isEmpty())
        return text(msg::MailNoAddress);
    // The address was trimmed first, so leading and trailing line breaks are already gone; a
    // control character inside it still fails here.
    for (QChar c : a)
        if (c.unicode() < 32 || c.unicode() == 127)
            return text(msg::MailBadAddress);
    // Only a rough shape test: a dot and an at sign anywhere. "a@b" fails, "a.b@c" passes.
    if (!a.contains(QLatin1Char('.')) || !a.contains(QLatin1Char('@')))
        return text(msg::MailBadAddress);
    return {};
}

// ---- the message ------------------------------------------------------------------------------

QByteArray BuildMailMessage(const MailMessage& m, const QDateTime& date)
{
    // A charset name Qt cannot encode, or no name, falls back to UTF-8. The name written into the
    // headers then becomes utf-8 too, so Content-Type and the body bytes agree.
    QByteArray charset = m.charset.trimmed().toLatin1();
    QStringEncoder enc(charset.isEmpty() ? "UTF-8" : charset.constData());
    if (!enc.isValid() || charset.isEmpty()) {
        charset = "utf-8";
        enc = QStringEncoder(QStringEncoder::Utf8);
    }
    const QByteArray body = enc(m.html);
    QByteArray out;
    // Each header ends with CR LF; the blank line written after the last one starts the body.
    auto header = [&out](const char* name, const QByteArray& value) { out += QByteArray(name) + ": " + value + "\r\n"; };
    header("Date", date.toString(Qt::RFC2822Date).toLatin1());
    header("From", m.from.toUtf8());
    // Without a reply address neither Sender nor Reply-To is written.
    if (!m.replyTo.isEmpty()) {
        header("Sender", m.replyTo.toUtf8());
        header("Reply-To", m.replyTo.toUtf8());
    }
    header("To", m.to.toUtf8());
    header("Subject", headerText(m.subject, charset, enc));
    // A fresh UUID on each call, so two sends of the same order get different Message-IDs.
    header("Message-ID", "<" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@dispatcher>");
    header("MIME-Version", "1.0");
    header("Content-Type", "text/html; charset=" + charset);
    header("Content-Transfer-Encoding", "base64");
    out += "\r\n";
    // The body goes as base64 in lines of at most 76 characters, each ended by CR LF. Example: 200
    // bytes of HTML give 268 characters, written as lines of 76, 76, 76 and 40.
    const QByteArray b64 = body.toBase64();
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

// ---- SMTP ---------------------------------------------------------------------------------------

SmtpResult CurlSmtpMailer::Send(const SmtpSettings& s, const QString& from, const QString& to, const QByteArray& message)
{
    // Each Send uses its own easy handle and frees it and the recipient list before returning,
    // whatever the result.
    CURL* c = curl_easy_init();
    if (!c)
        return { SmtpResult::Stage::Connect, QStringLiteral("libcurl could not start") };
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(s.host).arg(s.port).toUtf8();
    const QByteArray mailFrom = ("<" + from.trimmed() + ">").toUtf8();
    const QByteArray rcpt = ("<" + to.trimmed() + ">").toUtf8();
    const QByteArray user = s.user.toUtf8();
    const QByteArray pass = s.password.toUtf8();
    curl_slist* rcpts = curl_slist_append(nullptr, rcpt.constData());
    // upload and rcpts must live until curl_easy_perform returns, because libcurl reads them
    // during the transfer.
    Upload upload { &message };
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpts);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // NOSIGNAL keeps libcurl from using signals for its time-outs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Connecting may take timeoutSeconds and the whole transfer twice that: 30 s and 60 s with the
    // default.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(s.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(s.timeoutSeconds * 2));
    // Login is attempted only when a user name is set; a password alone is never sent.
    if (!s.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    }
    // CURLUSESSL_ALL makes the transfer fail, rather than go on unencrypted, when the server
    // refuses STARTTLS.
    if (s.tls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(rcpts);
    curl_easy_cleanup(c);
    // An empty result means stage Sent with no text.
    if (rc == CURLE_OK)
        return {};
    // The error buffer holds libcurl's detailed text, often with the server's answer; when it is
    // empty, the generic text of the code is used.
    QString why = QString::fromUtf8(error).trimmed();
    if (why.isEmpty())
        why = QString::fromUtf8(curl_easy_strerror(rc));
    return { connectStage(rc) ? SmtpResult::Stage::Connect : SmtpResult::Stage::Send, why };
}

QStringList OrderMailStatements()
{
    // The first statement uses LEFT JOINs, so an order without a client or address still gives its
    // row with those columns empty, and PHONE is one phone of the client. The second lists the
    // dishes not marked deleted in their order, with ITEM_SUMM as count times price.
    return { QStringLiteral("SELECT O.ORDER_ID, O.ORDER_NUM, O.APPLY_TIME, O.WAIT_DELIVERY_TIME, O.ORDER_SUMM, O.DISCOUNT, O.SUMM_WCD, "
                            "O.EXPEDITOR_NAME, O.OPERATOR_NAME, O.ADV_INFO, C.L_NAME, C.F_NAME, C.M_NAME, S.STREET_NAME, "
                            "A.HOUSE, A.BUILDING, A.FLAT, A.ENTRY, A.FLOOR, (SELECT FIRST 1 P.PHONE_NUMBER FROM "
                            "DLV_CLIENT_PHONES P WHERE P.CLIENT_ID = O.GUEST_ID) PHONE FROM DLV_ORDERS O "
                            "LEFT JOIN DLV_CLIENTS C ON C.CLIENT_ID = O.GUEST_ID "
                            "LEFT JOIN DLV_ADDRESSES A ON A.ADDRESS_ID = O.ADDRESS_ID "
                            "LEFT JOIN DLV_STREETS S ON S.STREET_ID = A.STREET_ID WHERE O.ORDER_ID = :ORDERID"),
        QStringLiteral("SELECT D.ORDER_NUM ITEM_NUM, D.ITEM_NAME, D.ITEM_COUNT, D.ITEM_PRICE, D.ITEM_COUNT * D.ITEM_PRICE "
                       "ITEM_SUMM FROM DLV_ORDER_DETAILS D WHERE D.ORDER_ID = :ORDERID AND D.DELETED = 0 ORDER BY D.ORDER_NUM") };
}

// ---- the command --------------------------------------------------------------------------------

SendOrderByEmail::SendOrderByEmail(Station& station, AddresseeDialog* dialog, SmtpMailer* mailer, HtmlRenderer renderHtml)
    : m_station(station)
    , m_dialog(dialog)
    , m_mailer(mailer)
    , m_renderHtml(std::move(renderHtml))
{
}

QString SendOrderByEmail::MessageFile()
{
    return ReportFilePath(ReportFile::Html); // the preview's HTML export writes the same file
}

bool SendOrderByEmail::SendByEmailItemClick(const MailOrder& order)
{
    // Without a positive order id, a dialog and a mailer nothing happens, and false comes back as
    // for a cancel.
    if (order.orderId <= 0 || !m_dialog || !m_mailer)
        return false;
    // The guard lives until the method returns, whichever way it leaves.
    RefreshGuard guard(m_station.shared);
    const Shared& s = m_station.shared;
    const std::optional<QString> address
        = m_dialog->ChooseAddressee(s.RestaurantEmails, ProposedAddressee(order.restaurantName, order.restaurantId));
    // A cancelled dialog or a blank address sends nothing.
    if (!address || address->trimmed().isEmpty())
        return false;
    // the current order, rendered afresh: the file may hold another order from an earlier export
    const QString file = MessageFile();
    // The Reports folder is made first so that the renderer can write into it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (m_renderHtml)
        m_renderHtml(order.orderId, file);
    QFile f(file);
    // A missing or unreadable file stops the command with a StationError before anything is sent.
    if (!f.open(QIODevice::ReadOnly))
        throw StationError(QStringLiteral("%1: %2").arg(file, f.errorString()));
    MailMessage m;
    m.from = s.stSMTPFrom;
    m.replyTo = s.stSMTPReplayTo;
    m.to = address->trimmed();
    m.subject = text(msg::MailSubject) + order.orderNum;
    m.charset = s.stSMTPCharSet;
    // The file is read as UTF-8 and encoded again into the message charset by BuildMailMessage.
    m.html = QString::fromUtf8(f.readAll());
    SmtpSettings smtp;
    smtp.host = s.stSMTPServer;
    // A port of zero or less falls back to 25.
    smtp.port = s.inSMTPPort > 0 ? s.inSMTPPort : 25;
    smtp.user = s.stSMTPUser;
    smtp.password = s.stSMTPPass;
    smtp.tls = s.boSMTPUseTLS;
    // The Date header follows the station clock, not the system time directly.
    const QDateTime now = m_station.clock.now();
    const SmtpResult r = m_mailer->Send(smtp, m.from, m.to, BuildMailMessage(m, now));
    // The failure text is shown in double quotes after the message.
    const QString quoted = QLatin1Char('"') + r.text + QLatin1Char('"');
    switch (r.stage) {
    case SmtpResult::Stage::Sent:
        return true;
    case SmtpResult::Stage::Connect:
        // A connect failure shows the connect message, a CR, the error caption text and the quoted
        // reason; the box offers only Yes.
        m_station.ui.question(text(msg::ErrorCaption), text(msg::MailConnectError) + QLatin1Char('\r') + text(msg::MailErrorText) + quoted,
            Ui::Icon::Error, { Ui::Button::Yes });
        return false;
    case SmtpResult::Stage::Send:
        m_station.ui.question(text(msg::ErrorCaption), text(msg::MailSendError) + quoted, Ui::Icon::Error, { Ui::Button::Yes });
        return false;
    }
    // Reached only for a stage value outside the enum.
    return false;
}
