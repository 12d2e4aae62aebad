// Build tool: compresses every file of the built web interface with Brotli and writes an assembly
// file that includes the compressed bytes plus a C++ table of (path, content type, bytes, size).
#include <algorithm>
#include <brotli/encode.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The lookup takes only the last suffix, so "app.min.js" is found as ".js". It is case-sensitive:
// "LOGO.PNG" gets the general binary type, as does a file with no suffix.
std::string content_type_for(const fs::path& path) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".txt", "text/plain; charset=utf-8"},
        {".map", "application/json"},
        {".wasm", "application/wasm"},
    };
    auto found = types.find(path.extension().string());
    return found == types.end() ? "application/octet-stream" : found->second;
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// The result serves both as a C++ literal in the table and as the .incbin path in the assembly;
// a"b comes out as "a\"b".
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: embed_assets <web dist folder> <output folder>\n";
        return 2;
    }
    fs::path dist = argv[1], out = argv[2];
    // This creates the output folder too, which must exist before the two streams below open files
    // in it.
    fs::create_directories(out / "blobs");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dist))
        if (entry.is_regular_file() && entry.path().extension() != ".map")
            files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting gives the same set of files the same indexes
    // and symbol names in every build.
    std::sort(files.begin(), files.end());

    std::ofstream assembly(out / "assets.S");
    std::ofstream table(out / "assets_table.cpp");
    assembly << "    .section .rodata\n";
    table << "#include \"app/assets.h\"\n\nextern \"C\" {\n";
    // The loop yields a declaration and a table row per file, but the rows must follow all
    // declarations, so they wait here.
    std::ostringstream entries;
    size_t index = 0;
    for (const auto& file : files) {
        std::string bytes = read_file(file);
        size_t compressed_size = BrotliEncoderMaxCompressedSize(bytes.size());
        // The bound is zero when it does not fit size_t.
        if (compressed_size == 0)
            compressed_size = bytes.size() + 1024;
        std::string compressed(compressed_size, '\0');
        // compressed_size goes in as the buffer's capacity and comes back as the length written.
        // The resize below drops the unused tail, which .incbin would otherwise embed.
        if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                   bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                   &compressed_size, reinterpret_cast<uint8_t*>(compressed.data()))) {
            std::cerr << "embed_assets: cannot compress " << file << "\n";
            return 1;
        }
        compressed.resize(compressed_size);
        // The assembler resolves a relative .incbin path from its own working directory, not from
        // the folder of assets.S, so the path is made absolute.
        fs::path blob = fs::absolute(out / "blobs" / (std::to_string(index) + ".br"));
        std::ofstream(blob, std::ios::binary) << compressed;

        std::string symbol = "mirovela_asset_" + std::to_string(index);
        // The alignment comes before the start label, so padding falls between assets: after a
        // 20-byte blob at offset 0, _end is 20 and the next _start is 32.
        assembly << "    .global " << symbol << "_start\n    .balign 16\n"
                 << symbol << "_start:\n    .incbin " << quoted(blob.string()) << "\n    .global " << symbol
                 << "_end\n"
                 << symbol << "_end:\n";
        table << "extern const unsigned char " << symbol << "_start[];\nextern const unsigned char " << symbol
              << "_end[];\n";
        // The path is relative to the dist folder, with forward slashes: js/app.js inside it
        // becomes "/js/app.js".
        std::string web_path = "/" + fs::relative(file, dist).generic_string();
        // The last field is the size before compression; the compressed size is the distance
        // between the two symbols.
        entries << "    {" << quoted(web_path) << ", " << quoted(content_type_for(file)) << ", " << symbol
                << "_start, " << symbol << "_end, " << bytes.size() << "},\n";
        ++index;
    }
    // Without this note, GNU ld may give the whole program an executable stack because of this
    // assembly object.
    assembly << "    .section .note.GNU-stack,\"\",@progbits\n";
    table << "}\n\nnamespace mirovela {\n\nstatic const EmbeddedAsset assets[] = {\n"
          << entries.str() << "};\n\nstd::span<const EmbeddedAsset> embedded_assets() { return {assets, "
          << index << "}; }\n\n} // namespace mirovela\n";
    // The output files are already written here, so only the exit status tells the build that the
    // folder was empty.
    if (index == 0) {
        std::cerr << "embed_assets: no files in " << dist << "\n";
        return 1;
    }
    return 0;
}
