/*
 * Turns a request path into a list of table keys and answers with the first one present in the
 * embedded table. The path is cleaned and percent-decoded once, find_entry scans the table for
 * each key in turn, and the entry found is decompressed into a fresh PageAsset.
 */
#include "platform/page_assets.h"

#include <brotli/decode.h>

#include <cstring>

#include "embedded_assets.h"
#include "platform/lossy_utf8.h"

namespace tessaloom::platform {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in one pass, so "%2541" becomes "%41" and not "A". A "%" without two hex digits after it
// is kept as it stands.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return lossy_utf8(out);
}

const embedded::EmbeddedFile* find_entry(std::string_view key) {
    const embedded::EmbeddedFile* files = embedded::embedded_files();
    const std::size_t count = embedded::embedded_file_count();
    for (std::size_t i = 0; i < count; ++i) {
        if (key == files[i].path) {
            return &files[i];
        }
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> page_asset_candidates(std::string_view request_path) {
    // The slash goes before decoding, so a final "%2F" is not removed. "/docs/" becomes "docs" and
    // gives docs, docs.html, docs/index.html and index.html.
    if (!request_path.empty() && request_path.back() == '/') {
        request_path.remove_suffix(1);
    }
    std::string path = percent_decode(request_path);
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }
    return {path, path + ".html", path + "/index.html", "index.html"};
}

std::optional<PageAsset> find_page_asset(std::string_view request_path) {
    for (const std::string& key : page_asset_candidates(request_path)) {
        const embedded::EmbeddedFile* entry = find_entry(key);
        if (entry == nullptr) {
            continue;
        }
        PageAsset asset;
        asset.content_type = entry->content_type;
        asset.bytes.resize(entry->original_size);
        // Holds the room available on the way in and the number of bytes written on the way out.
        std::size_t decoded_size = asset.bytes.size();
        // A wholly empty entry skips the decoder, since zero bytes are not a valid Brotli stream.
        if (entry->original_size > 0 || entry->size > 0) {
            const auto result = BrotliDecoderDecompress(entry->size, entry->data, &decoded_size,
                                                        reinterpret_cast<std::uint8_t*>(asset.bytes.data()));
            if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry->original_size) {
                // A damaged entry ends the search, so the page skeleton is not served in its
                // place.
                return std::nullopt;
            }
        }
        return asset;
    }
    return std::nullopt;
}

}  // namespace tessaloom::platform
