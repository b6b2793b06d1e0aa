#pragma once
// The forwarder's SMS: the phone check, the template "EXP_SMS.TXT" (first line, placeholders
// "@OrderN", "@ApplTime", "@WaitTime") and the SMS plug-in: a shared library "SendSMS" in the
// program directory (libSendSMS.so or SendSMS.so) exporting
//     extern "C" int SENDSMSTORECIP(const char* message, const char* phone);
// both zero-terminated in the station's code page (stCodePage); the result is not used.
//
// Usage (Send, automatic send, Set the forwarder):
//     SendExpSMS(station, orderNum, ForwarderPhone(station, forwarderId), waitDeliveryTime, applyTime);
// It does nothing unless boSendExpSMS is on. A missing plug-in or export sends nothing and says
// nothing; a missing "EXP_SMS.TXT" raises StationError.
//
// Threading: main thread only.

#include <QDateTime>
#include <QString>

struct Station;

// PHONE of the forwarder in DLV_PERSONALS (DELETED=0, IN_DLV=1); empty when he is not there.
QString ForwarderPhone(Station& station, qint64 forwarderId);

// "+" and the digits 0 to 9 only, not empty.
bool IsValidSmsPhone(const QString& phone);

// The template line with the first "@OrderN", "@ApplTime" ("hh:nn"), "@WaitTime" ("hh:nn")
// replaced.
QString ComposeExpSMS(const QString& templateLine, const QString& orderNum, const QDateTime& applyTime,
    const QDateTime& waitTime);

void SendExpSMS(Station& station, const QString& orderNum, const QString& phone,
    const QDateTime& waitDeliveryTime, const QDateTime& applyTime);

// Where the plug-in is looked for (tests point it at a folder of their own); default: the
// program directory (Shared::ProgramDir).
void SetSmsPluginDir(const QString& dir);
