#pragma once
/* The C interface of a cash-server transport library, for sites that write their own: the
   library exports
     void CallVX7XMLRPCToStream(const char* address, const char* request, int32_t length,
                                VX7Stream* stream, char* error, int32_t errorSize);
   It returns when the exchange is over. On success it has written the answer XML into `stream`
   (through stream->Write, in as many pieces as it likes); on a failed connection it writes
   nothing. `error` points to errorSize (1025) zero-filled bytes it may fill with a reason. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VX7Stream {
    void* context;
    /* Appends `length` bytes; returns the number of bytes taken (equal to `length`). */
    int32_t (*Write)(void* context, const void* data, int32_t length);
} VX7Stream;

typedef void (*VX7CallFunction)(const char* address, const char* request, int32_t length,
                                VX7Stream* stream, char* error, int32_t errorSize);

#ifdef __cplusplus
}
#endif
