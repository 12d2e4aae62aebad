/*
 * Finds the embedded file for a request path and returns it decompressed. Each call decompresses
 * into a buffer of its own, so nothing is cached or shared between calls.
 */
#include "app/assets.h"

#include <brotli/decode.h>

namespace mirovela {

namespace {

const EmbeddedAsset* find_embedded(std::string_view path) {
    for (const auto& asset : embedded_assets())
        if (path == asset.path)
            return &asset;
    return nullptr;
}

std::optional<Asset> decompress(const EmbeddedAsset& asset) {
    std::string bytes(asset.size, '\0');
    // Goes in as the buffer's capacity and comes out as the bytes written, so a recorded size that
    // is too small or too large is refused.
    size_t decoded_size = asset.size;
    auto result = BrotliDecoderDecompress(static_cast<size_t>(asset.compressed_end - asset.compressed_begin),
                                          asset.compressed_begin, &decoded_size,
                                          reinterpret_cast<uint8_t*>(bytes.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.size)
        return std::nullopt;
    return Asset{asset.content_type, std::move(bytes)};
}

} // namespace

std::optional<Asset> load_asset(std::string_view request_path) {
    // "/app.js?v=2" becomes "/app.js"; with neither mark present the whole path is kept.
    request_path = request_path.substr(0, request_path.find_first_of("?#"));
    if (request_path.empty() || request_path == "/")
        request_path = "/index.html";
    const EmbeddedAsset* asset = find_embedded(request_path);
    if (!asset)
        asset = find_embedded("/index.html");
    if (!asset)
        return std::nullopt;
    return decompress(*asset);
}

} // namespace mirovela
