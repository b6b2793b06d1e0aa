#include "cashserver/vx7transport.h"

#include "core/errors.h"

#include <QLibrary>

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* stream = static_cast<VX7Stream*>(user);
    size_t total = size * count;
    size_t done = 0;
    while (done < total) {
        int32_t chunk = int32_t(std::min<size_t>(total - done, 1u << 30));
        int32_t taken = stream->Write(stream->context, data + done, chunk);
        if (taken != chunk)
            return 0;   // aborts the transfer
        done += size_t(chunk);
    }
    return total;
}

// Copies a short reason into the caller's error buffer (the station does not read it, but a
// site's tools may).
void setError(char* error, int32_t errorSize, const char* text)
{
    if (!error || errorSize <= 0)
        return;
    std::strncpy(error, text, size_t(errorSize - 1));
    error[errorSize - 1] = '\0';
}

}  // namespace

HttpVX7Transport::HttpVX7Transport(int connectTimeoutMs, int answerTimeoutMs)
    : m_connectTimeoutMs(connectTimeoutMs), m_answerTimeoutMs(answerTimeoutMs)
{
    initCurlOnce();
}

void HttpVX7Transport::CallVX7XMLRPCToStream(const char* address, const char* request,
                                             int32_t length, VX7Stream* stream, char* error,
                                             int32_t errorSize)
{
    CURL* curl = curl_easy_init();
    if (!curl) {
        setError(error, errorSize, "curl_easy_init failed");
        return;
    }
    // The body is collected first: a failed or cut exchange leaves the stream empty.
    std::string body;
    struct Collect {
        std::string* body;
        CURL* curl;
        bool reserved;
    } state{&body, curl, false};
    VX7Stream collect{&state, [](void* ctx, const void* data, int32_t len) -> int32_t {
                          auto* c = static_cast<Collect*>(ctx);
                          if (!c->reserved) {
                              // Room for the announced body at once (capped at 64 MiB).
                              curl_off_t announced = 0;
                              curl_easy_getinfo(c->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
                              if (announced > 0 && announced < (curl_off_t(64) << 20))
                                  c->body->reserve(size_t(announced));
                              c->reserved = true;
                          }
                          c->body->append(static_cast<const char*>(data), size_t(len));
                          return len;
                      }};
    std::string url = std::string("http://") + (address ? address : "") + "/";
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request ? request : "");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(length > 0 ? length : 0));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_answerTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collect);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        setError(error, errorSize, curl_easy_strerror(rc));
        return;
    }
    if (status != 200) {
        setError(error, errorSize, "HTTP status is not 200");
        return;
    }
    writeBody(body.data(), 1, body.size(), stream);
}

struct LibraryVX7Transport::Impl {
    QLibrary library;
    VX7CallFunction call = nullptr;
};

LibraryVX7Transport::LibraryVX7Transport(const QString& libraryPath) : m_impl(new Impl)
{
    m_impl->library.setFileName(libraryPath);
    if (!m_impl->library.load())
        throw StationError(m_impl->library.errorString());
    m_impl->call =
        reinterpret_cast<VX7CallFunction>(m_impl->library.resolve("CallVX7XMLRPCToStream"));
    if (!m_impl->call)
        throw StationError(m_impl->library.errorString());
}

LibraryVX7Transport::~LibraryVX7Transport() = default;

void LibraryVX7Transport::CallVX7XMLRPCToStream(const char* address, const char* request,
                                                int32_t length, VX7Stream* stream, char* error,
                                                int32_t errorSize)
{
    m_impl->call(address, request, length, stream, error, errorSize);
}
