#pragma once
// The seam to the cash server: CallVX7XMLRPCToStream(address, request, length, stream, error,
// errorSize). It returns when the exchange is over, successful or not; on success the answer
// XML has been written into the stream from its start, on a failed connection the stream holds
// nothing. The error buffer is the caller's (zero-filled, errorSize bytes); the station does not
// read it.
//
// Two implementations:
//  - HttpVX7Transport: the built-in one. POSTs the request to http://address/ and writes the
//    answer body into the stream. A connect time-out and an answer time-out (whole exchange)
//    end a dead or silent server's request with an empty stream. An answer other than HTTP 200
//    is passed on only when it carries a result element with a non-empty "ErrorText" (the
//    server's own message); otherwise the stream stays empty. An answer larger than
//    TSEAMemoryStream::MaxAnswerBytes is handed to the stream as far as it came, so the stream
//    sees its limit passed; the transfer then ends. cancel() cuts a request in progress short
//    within about 100 ms.
//  - LibraryVX7Transport: a site library loaded at run time that exports the C function
//    `CallVX7XMLRPCToStream` with the signature of VX7CallFunction below.
//
// Threading: both are safe to call from several threads at once. The HTTP transport keeps one
// libcurl handle per thread (reused, so its connection stays open between requests); cancel()
// may be called from any thread.

#include "cashserver/vx7stream.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class VX7Transport {
public:
    virtual ~VX7Transport() = default;
    virtual void CallVX7XMLRPCToStream(const char* address, const char* request, int32_t length,
                                       VX7Stream* stream, char* error, int32_t errorSize) = 0;
    // Cuts short a request in progress on this transport (it ends as a failed connection) and
    // makes later requests fail at once; for a thread that is being stopped. Any thread may call
    // it. A transport that cannot be interrupted keeps the default (nothing happens).
    virtual void cancel() {}
};

class HttpVX7Transport : public VX7Transport {
public:
    static constexpr int DefaultConnectTimeoutMs = 5'000;
    static constexpr int DefaultAnswerTimeoutMs = 30'000;

    explicit HttpVX7Transport(int connectTimeoutMs = DefaultConnectTimeoutMs,
                              int answerTimeoutMs = DefaultAnswerTimeoutMs);
    void CallVX7XMLRPCToStream(const char* address, const char* request, int32_t length,
                               VX7Stream* stream, char* error, int32_t errorSize) override;

    void cancel() override;

    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    int answerTimeoutMs() const { return m_answerTimeoutMs; }
    bool cancelled() const { return m_cancelled.load(); }

private:
    int m_connectTimeoutMs;
    int m_answerTimeoutMs;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_runningMutex;
    std::vector<void*> m_running;   // the multi handles of the requests in progress
};

class LibraryVX7Transport : public VX7Transport {
public:
    // Loads the library; throws StationError when it or its export cannot be found.
    explicit LibraryVX7Transport(const QString& libraryPath);
    ~LibraryVX7Transport() override;
    void CallVX7XMLRPCToStream(const char* address, const char* request, int32_t length,
                               VX7Stream* stream, char* error, int32_t errorSize) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
