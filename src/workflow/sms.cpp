/*
 * Sends the forwarder's SMS through a plug-in library that is loaded, used and unloaded again on
 * each call. SendExpSMS checks the send flag and the phone, loads "SendSMS" from the override
 * folder or the program directory, resolves its export, reads the template's first line, fills it
 * through ComposeExpSMS and passes message and phone encoded in the station's code page.
 * SetSmsPluginDir and SendExpSMS share one function-local static folder. ForwarderPhone reads the
 * number from the station's forwarders dataset.
 */
#include "workflow/sms.h"

#include "core/errors.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/ui.h"
#include "db/tdm.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// A function-local static, created on first use; while it is empty, SendExpSMS looks in
// Shared::ProgramDir.
QString& PluginDirOverride()
{
    static QString dir;
    return dir;
}

using SendSmsFn = int (*)(const char* message, const char* phone);

// An unknown code page name gives an invalid encoder, and the text then goes out in the local
// 8-bit encoding instead.
QByteArray Encode(const QString& text, const QString& codePage)
{
    QStringEncoder encoder(codePage.toLatin1().constData());
    if (!encoder.isValid())
        return text.toLocal8Bit();
    return encoder.encode(text);
}

// The template as written by the site: UTF-8 when it is valid UTF-8, else the station's code page.
QString DecodeTemplate(const QByteArray& bytes, const QString& codePage)
{
    // hasError after decode is what tells whether the bytes were valid UTF-8; only then is the
    // code page decoder tried.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder local(codePage.toLatin1().constData());
    return local.isValid() ? QString(local.decode(bytes)) : QString::fromLocal8Bit(bytes);
}

} // namespace

void SetSmsPluginDir(const QString& dir)
{
    PluginDirOverride() = dir;
}

QString ForwarderPhone(Station& station, qint64 forwarderId)
{
    if (!station.dm)
        return {};
    // The forwarders' table, opened or refreshed first.
    Dataset& personals = station.dm->cdsPersonals;
    // An already open dataset is refreshed so that a phone changed since it was opened is seen.
    if (personals.isOpen())
        personals.refresh();
    else
        personals.open();
    // A negative row means not found; the empty result then fails IsValidSmsPhone, so SendExpSMS
    // reports WrongPhoneFormat.
    const int row = personals.find(QStringLiteral("VX_PERSONAL_ID"), forwarderId);
    return row < 0 ? QString() : personals.value(row, QStringLiteral("PHONE")).toString();
}

bool IsValidSmsPhone(const QString& phone)
{
    if (phone.isEmpty())
        return false;
    // Checked per character: "+79001234567" passes, while "+7 900" stops at the space.
    for (const QChar c : phone)
        if (c != QLatin1Char('+') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return false;
    return true;
}

QString ComposeExpSMS(const QString& templateLine, const QString& orderNum, const QDateTime& applyTime,
    const QDateTime& waitTime)
{
    QString text = templateLine;
    ReplaceText(text, QStringLiteral("@OrderN"), orderNum, false);
    // Both times are formatted as hours and minutes, e.g. 14:05.
    ReplaceText(text, QStringLiteral("@ApplTime"), applyTime.toString(QStringLiteral("hh:mm")), false);
    ReplaceText(text, QStringLiteral("@WaitTime"), waitTime.toString(QStringLiteral("hh:mm")), false);
    return text;
}

void SendExpSMS(Station& station, const QString& orderNum, const QString& phone,
    const QDateTime& waitDeliveryTime, const QDateTime& applyTime)
{
    const Shared& shared = station.shared;
    if (!shared.boSendExpSMS)
        return;
    if (!IsValidSmsPhone(phone)) {
        station.ui.error(QString::fromUtf8(msg::WrongPhoneFormat));
        return;
    }
    const QString dir = PluginDirOverride().isEmpty() ? shared.ProgramDir : PluginDirOverride();
    QLibrary library(QDir(dir).filePath(QStringLiteral("SendSMS")));
    // A library that fails to load ends the send without any message.
    if (!library.load())
        return;
    const auto send = reinterpret_cast<SendSmsFn>(library.resolve("SENDSMSTORECIP"));
    if (!send) {
        library.unload();
        return;
    }
    // A relative path, so it is resolved against the process's current directory, not the plug-in
    // folder.
    QFile file(QStringLiteral("EXP_SMS.TXT"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        library.unload();
        // The library is unloaded before the throw so a failure does not leave it loaded.
        throw StationError(QStringLiteral("Cannot open file EXP_SMS.TXT. ") + file.errorString());
    }
    // Only the first line is used; readLine keeps the line end, which trimmed() removes.
    const QByteArray firstLine = file.readLine();
    const QString line = DecodeTemplate(firstLine, shared.stCodePage).trimmed();
    const QString message = ComposeExpSMS(line, orderNum, applyTime, waitDeliveryTime);
    // The encoded buffers are temporaries that live until the end of this statement, so both
    // pointers stay valid for the call; the plug-in's result is ignored.
    send(Encode(message, shared.stCodePage).constData(), Encode(phone, shared.stCodePage).constData());
    library.unload();
}
