/*
 * Runs blocking HTTP GET requests with libcurl, into memory for short replies or into an open
 * descriptor for packages. Both public functions take a handle with the shared limits from
 * new_handle, add their own write callback and error buffer, and perform the transfer on the
 * calling thread. A callback that accepts fewer bytes than it was offered makes curl end the
 * transfer with an error, which is how the memory limit and failed writes reach the caller.
 */
#include "updates/transfer.h"

#include "support/files.h"

#include <cerrno>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <unistd.h>

namespace mirovela::updates {

namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// The static is initialised under the language's own lock, so threads that arrive together wait
// for one set-up. Its result is remembered: after a failure later calls return the same error
// without another try.
Result<CurlHandle> new_handle(const std::string& url, const TransferLimits& limits) {
    // libcurl's global set-up runs once, before the first handle.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised)
        return Error{"libcurl не запустился"};
    CurlHandle handle(curl_easy_init());
    if (!handle)
        return Error{"libcurl не запустился"};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Together with the limit of one byte per second above, this ends a stalled transfer even when
    // `total` is zero, which curl takes as no overall timeout.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
    if (limits.max_bytes > 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    return handle;
}

// The error buffer starts empty, so an empty string means curl wrote no details and the general
// text for the code is used.
Error transfer_error(CURLcode code, const char* details) {
    return Error{*details ? std::string(details) : std::string(curl_easy_strerror(code))};
}

struct BodySink {
    std::string* body;
    std::size_t max_bytes;
};

// Counts the bytes actually received, so a reply that does not announce its size is limited too.
// With a limit of 1048576, a body of 1040000 bytes offered 16384 more would reach 1056384, and the
// chunk is refused whole.
size_t append_to_string(char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<BodySink*>(context);
    if (sink->max_bytes > 0 && sink->body->size() + size * count > sink->max_bytes)
        return 0; // stops the transfer
    sink->body->append(data, size * count);
    return size * count;
}

// write may take part of a chunk, so the loop goes on from `done`, and a call interrupted by a
// signal is repeated.
size_t append_to_descriptor(char* data, size_t size, size_t count, void* context) {
    int fd = *static_cast<int*>(context);
    size_t total = size * count;
    for (size_t done = 0; done < total;) {
        ssize_t written = ::write(fd, data + done, total - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return done; // a short count makes curl fail the transfer
        done += static_cast<size_t>(written);
    }
    return total;
}

} // namespace

Result<HttpReply> http_get(const std::string& url, const std::vector<std::string>& headers,
                           const TransferLimits& limits) {
    auto handle = TRY(new_handle(url, limits));
    std::unique_ptr<curl_slist, HeaderListDeleter> header_list;
    for (const auto& header : headers)
        header_list.reset(curl_slist_append(header_list.release(), header.c_str()));
    HttpReply reply;
    BodySink sink{&reply.body, limits.max_bytes};
    char details[CURL_ERROR_SIZE] = {};
    // curl does not copy the header list, so `header_list` has to stay alive until the transfer is
    // over.
    curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, append_to_string);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, details);
    if (auto code = curl_easy_perform(handle.get()); code != CURLE_OK)
        return transfer_error(code, details);
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

Result<void> download_to_descriptor(const std::string& url, int fd, const TransferLimits& limits) {
    auto handle = TRY(new_handle(url, limits));
    char details[CURL_ERROR_SIZE] = {};
    // Turns statuses of 400 and above into a failed transfer, so a server's error page is not
    // reported as a downloaded package.
    curl_easy_setopt(handle.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, append_to_descriptor);
    // Bytes go to the descriptor's current offset. After a failure, whatever was already written
    // remains in the file.
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &fd);
    curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, details);
    if (auto code = curl_easy_perform(handle.get()); code != CURLE_OK)
        return transfer_error(code, details);
    return {};
}

} // namespace mirovela::updates
