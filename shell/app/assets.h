// The web interface's files, Brotli-compressed at build time and linked into the executable.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirovela {

struct EmbeddedAsset {
    const char* path; // "/index.html"
    const char* content_type;
    const unsigned char* compressed_begin;
    const unsigned char* compressed_end;
    std::size_t size;
};

// Generated at build time.
std::span<const EmbeddedAsset> embedded_assets();

struct Asset {
    std::string content_type;
    std::string bytes;
};

// The file for a request path ("/" and unknown paths answer index.html so client-side routes
// load). Query and fragment are ignored.
std::optional<Asset> load_asset(std::string_view request_path);

} // namespace mirovela
