// A site transport library: answers every request itself, echoing the address it was given and
// the request's length, so a test can tell that the station called it instead of HTTP.

#include "cashserver/vx7xml.h"

#include <cstdio>
#include <cstring>

extern "C" __attribute__((visibility("default"))) void CallVX7XMLRPCToStream(
    const char* address, const char* request, int32_t length, VX7Stream* stream, char* error,
    int32_t errorSize)
{
    char answer[512];
    int n = std::snprintf(answer, sizeof answer,
                          "<VX7QueryResult ErrorText=\"\"><Echo address=\"%s\" length=\"%d\" "
                          "errorSize=\"%d\" errorZero=\"%d\"/></VX7QueryResult>",
                          address, int(length), int(errorSize), error && error[0] == 0 ? 1 : 0);
    (void)request;
    stream->Write(stream->context, answer, n);
}
