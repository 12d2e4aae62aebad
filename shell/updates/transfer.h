// HTTP transfers of the updater through libcurl: only http and https, redirects followed within
// the same protocols, time limits on every transfer.
#pragma once

#include "support/result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace mirovela::updates {

struct TransferLimits {
    std::chrono::milliseconds connect = std::chrono::seconds(10);
    // Zero: no limit on the whole transfer.
    std::chrono::milliseconds total = std::chrono::milliseconds::zero();
    // A transfer slower than one byte per second for this long is abandoned.
    std::chrono::seconds stall = std::chrono::seconds(60);
    // Zero: no limit on the size of the answer.
    std::size_t max_bytes = 0;
};

struct HttpReply {
    long status = 0;
    std::string body;
};

// GET with the given header lines; any HTTP status is a reply.
Result<HttpReply> http_get(const std::string& url, const std::vector<std::string>& headers,
                           const TransferLimits& limits);
// GET appended to an open file; an HTTP error status or a short transfer fails.
Result<void> download_to_descriptor(const std::string& url, int fd, const TransferLimits& limits);

} // namespace mirovela::updates
