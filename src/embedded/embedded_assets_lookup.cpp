/*
 * Turns a request path into the bytes and content type of a page file held in the executable. The
 * path is decoded once and matched by exact, case-sensitive comparison, one candidate after
 * another; the entry found is then decompressed into a new string on each call. The table is
 * passed as a span, and the last overload binds the lookup to the compiled one. Entries travel as
 * pointers into that table, so it must outlive them.
 */
#include "embedded/embedded_assets_lookup.h"

#include <brotli/decode.h>

namespace tessaloom::embedded {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const EmbeddedFile* find_exact(std::span<const EmbeddedFile> table, std::string_view key) {
    for (const EmbeddedFile& file : table) {
        if (file.path != nullptr && key == file.path) return &file;
    }
    return nullptr;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%41" gives 4 × 16 + 1 = 65, the letter "A", while
        // "%4" stays as it is. It is a single pass, so "%2541" ends as "%41".
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

const EmbeddedFile* resolve_embedded_file(std::span<const EmbeddedFile> table, std::string_view request_path) {
    std::string_view trimmed = request_path;
    if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    std::string path = percent_decode(trimmed);
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
        if (const EmbeddedFile* file = find_exact(table, candidate)) return file;
    }
    return nullptr;
}

std::optional<EmbeddedAsset> lookup_embedded_asset(std::span<const EmbeddedFile> table, std::string_view request_path) {
    const EmbeddedFile* file = resolve_embedded_file(table, request_path);
    if (file == nullptr) return std::nullopt;
    EmbeddedAsset asset;
    asset.content_type = file->content_type != nullptr ? file->content_type : "application/octet-stream";
    asset.body.resize(file->original_size);
    std::size_t decoded_size = file->original_size;
    // decoded_size goes in as the buffer's capacity and comes out as the number of bytes written.
    // A stream that ends early also succeeds, hence the size comparison that follows.
    const BrotliDecoderResult result = BrotliDecoderDecompress(
        file->size, file->data, &decoded_size, reinterpret_cast<std::uint8_t*>(asset.body.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != file->original_size) return std::nullopt;
    return asset;
}

std::span<const EmbeddedFile> compiled_embedded_files() {
    const EmbeddedFile* files = embedded_files();
    if (files == nullptr) return {};
    return {files, embedded_file_count()};
}

std::optional<EmbeddedAsset> lookup_embedded_asset(std::string_view request_path) {
    return lookup_embedded_asset(compiled_embedded_files(), request_path);
}

}  // namespace tessaloom::embedded
