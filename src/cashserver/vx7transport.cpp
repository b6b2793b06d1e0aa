/*
 * Sends a request to the cash server by HTTP POST through libcurl, or through an external
 * library's CallVX7XMLRPCToStream, and delivers the answer to the caller's VX7Stream. The HTTP
 * path keeps one easy and one multi handle per thread and collects the body in memory. It writes
 * the body to the stream only when the exchange ends well, or when the body carries the server's
 * ErrorText. cancel() sets a flag and wakes every multi handle in m_running, so a waiting call
 * sees the flag soon after.
 */
#include "cashserver/vx7transport.h"

#include "core/errors.h"

#include <QLibrary>

#include <curl/curl.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    // libcurl's global set-up must run once before any handle is made and must not run twice at
    // the same time, so every transport shares this one call.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* stream = static_cast<VX7Stream*>(user);
    size_t total = size * count;
    size_t done = 0;
    while (done < total) {
        // The stream callback takes an int32 length, so a larger block goes in pieces of at most 1
        // GiB.
        int32_t chunk = int32_t(std::min<size_t>(total - done, 1u << 30));
        int32_t taken = stream->Write(stream->context, data + done, chunk);
        // A stream that takes less than the whole piece, such as a TSEAMemoryStream refusing bytes
        // past its limit, stops the copy.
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
    // A longer reason is cut to errorSize - 1 bytes and is always terminated.
    std::strncpy(error, text, size_t(errorSize - 1));
    error[errorSize - 1] = '\0';
}

}  // namespace

HttpVX7Transport::HttpVX7Transport(int connectTimeoutMs, int answerTimeoutMs)
    : m_connectTimeoutMs(connectTimeoutMs), m_answerTimeoutMs(answerTimeoutMs)
{
    initCurlOnce();
}

namespace {

// The handles of the calling thread, kept for the thread's life: a reused handle keeps its
// connection to the cash server open between requests.
struct ThreadHandles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    ThreadHandles()
    {
        // A failed init leaves a null handle, which each later call on this thread reports.
        easy = curl_easy_init();
        multi = curl_multi_init();
    }
    ~ThreadHandles()
    {
        if (multi)
            curl_multi_cleanup(multi);
        if (easy)
            curl_easy_cleanup(easy);
    }
};

// An answer carrying a result element with a non-empty "ErrorText": the server's own message,
// whatever the HTTP status.
bool carriesErrorText(const std::string& body)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8))
        return false;
    // An absent element or attribute yields an empty value, so only a non-empty ErrorText counts.
    return *doc.child("VX7QueryResult").attribute("ErrorText").value() != '\0';
}

struct Collect {
    std::string body;
    CURL* curl = nullptr;
    VX7Stream* stream = nullptr;
    bool reserved = false;
    bool passedOn = false;   // too large: the rest goes straight to the stream
};

size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    auto* c = static_cast<Collect*>(user);
    const size_t total = size * count;
    if (c->passedOn)
        return writeBody(data, 1, total, c->stream);
    // On the first block the body reserves the announced Content-Length, when it lies within
    // MaxAnswerBytes, so it is not reallocated again and again.
    if (!c->reserved) {
        // Room for the announced body at once (within the limit).
        curl_off_t announced = 0;
        curl_easy_getinfo(c->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0 && announced <= curl_off_t(TSEAMemoryStream::MaxAnswerBytes))
            c->body.reserve(size_t(announced));
        c->reserved = true;
    }
    // Once the collected bytes plus this block would pass MaxAnswerBytes, the collected part goes
    // to the stream, its memory is released, and each later block goes straight through;
    // CallVX7XMLRPCToStream then reports "answer too large".
    if (c->body.size() + total > size_t(TSEAMemoryStream::MaxAnswerBytes)) {
        // The stream refuses what passes its limit, and the transfer ends there.
        c->passedOn = true;
        if (writeBody(c->body.data(), 1, c->body.size(), c->stream) != c->body.size())
            return 0;
        std::string().swap(c->body);
        return writeBody(data, 1, total, c->stream);
    }
    c->body.append(data, total);
    return total;
}

}  // namespace

void HttpVX7Transport::cancel()
{
    // The flag is set before the wake-up, so a loop woken by it finds the flag on its next check.
    m_cancelled = true;
    std::lock_guard<std::mutex> lock(m_runningMutex);
    for (void* multi : m_running)
        curl_multi_wakeup(static_cast<CURLM*>(multi));
}

void HttpVX7Transport::CallVX7XMLRPCToStream(const char* address, const char* request,
                                             int32_t length, VX7Stream* stream, char* error,
                                             int32_t errorSize)
{
    if (m_cancelled) {
        setError(error, errorSize, "cancelled");
        return;
    }
    thread_local ThreadHandles handles;
    CURL* curl = handles.easy;
    CURLM* multi = handles.multi;
    if (!curl || !multi) {
        setError(error, errorSize, "curl_easy_init failed");
        return;
    }
    // The reset clears the options left by the previous request, while the handle keeps its open
    // connections.
    curl_easy_reset(curl);
    // The body is collected first: a failed or cut exchange leaves the stream empty.
    Collect collect;
    collect.curl = curl;
    collect.stream = stream;
    std::string url = std::string("http://") + (address ? address : "") + "/";
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
    // An empty "Expect:" stops libcurl from sending "Expect: 100-continue" and waiting for the
    // server before sending the body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request ? request : "");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(length > 0 ? length : 0));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_answerTimeoutMs));
    // NOSIGNAL keeps libcurl's timeouts from using signals, which several threads making requests
    // need.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // "*" bypasses any proxy set in the environment, and only plain http is allowed.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collect);

    {
        std::lock_guard<std::mutex> lock(m_runningMutex);
        // The multi handle is registered before the transfer starts, so cancel() can wake it while
        // it waits.
        m_running.push_back(multi);
    }
    curl_multi_add_handle(multi, curl);
    CURLcode rc = CURLE_OK;
    bool done = false;
    while (!done) {
        if (m_cancelled) {
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            rc = CURLE_RECV_ERROR;
            break;
        }
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg == CURLMSG_DONE && m->easy_handle == curl) {
                rc = m->data.result;
                done = true;
            }
        }
        // When no transfer is left running yet no DONE message came for this handle, the call ends
        // as a receive error.
        if (!done && running == 0) {
            rc = CURLE_RECV_ERROR;
            break;
        }
        // The poll waits at most 100 ms, so the cancel flag is checked at least that often even
        // without a wake-up.
        if (!done)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    curl_multi_remove_handle(multi, curl);
    {
        std::lock_guard<std::mutex> lock(m_runningMutex);
        m_running.erase(std::find(m_running.begin(), m_running.end(), multi));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The header list is detached before it is freed, because the easy handle outlives this call.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (collect.passedOn) {
        setError(error, errorSize, "answer too large");
        return;
    }
    if (rc != CURLE_OK) {
        setError(error, errorSize, m_cancelled ? "cancelled" : curl_easy_strerror(rc));
        return;
    }
    // A status other than 200 sets the error, but the body still reaches the stream when it
    // carries the server's ErrorText.
    if (status != 200) {
        setError(error, errorSize, "HTTP status is not 200");
        if (!carriesErrorText(collect.body))
            return;
    }
    writeBody(collect.body.data(), 1, collect.body.size(), stream);
}

struct LibraryVX7Transport::Impl {
    QLibrary library;
    VX7CallFunction call = nullptr;
};

LibraryVX7Transport::LibraryVX7Transport(const QString& libraryPath) : m_impl(new Impl)
{
    m_impl->library.setFileName(libraryPath);
    // A library that does not load, or lacks the CallVX7XMLRPCToStream export, stops construction
    // with the loader's message.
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
    // The call goes unchanged to the library's export.
    m_impl->call(address, request, length, stream, error, errorSize);
}
