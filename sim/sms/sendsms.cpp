// A sample SMS plug-in for tests and the demo: instead of sending, it appends each message to a
// file, one line per message: the phone, a tab, the message (bytes as received). The file is
// named by the environment variable DSP_SMS_OUTBOX, else "SendSMS.out" in the current folder.

#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int SENDSMSTORECIP(const char* message, const char* phone)
{
    const char* name = std::getenv("DSP_SMS_OUTBOX");
    std::FILE* f = std::fopen(name && *name ? name : "SendSMS.out", "ab");
    if (!f)
        return 0;
    std::fprintf(f, "%s\t%s\n", phone ? phone : "", message ? message : "");
    std::fclose(f);
    return 1;
}
