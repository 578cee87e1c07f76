#include "platform/folders.h"

#include <cstdlib>
#include <string>

namespace tessaloom::platform {
namespace {

// True when the bytes form well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool is_valid_utf8(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned int code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07u;
        } else {
            return false;
        }
        if (i + extra >= n) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0u) != 0x80u) return false;
            code = (code << 6) | (cc & 0x3Fu);
        }
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// A folder named by an environment variable: set, not empty and valid text.
std::optional<std::filesystem::path> env_folder(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    const std::string text(value);
    if (!is_valid_utf8(text)) return std::nullopt;
    return std::filesystem::path(text);
}

std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* home_fallback) {
    // The XDG rules ignore a relative value rather than resolve it against the working folder.
    if (auto base = env_folder(variable); base && base->is_absolute()) return *base / "tessaloom";
    if (auto home = env_folder("HOME")) return *home / home_fallback / "tessaloom";
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> user_data_dir() { return xdg_folder("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> user_cache_dir() { return xdg_folder("XDG_CACHE_HOME", ".cache"); }

}  // namespace tessaloom::platform
