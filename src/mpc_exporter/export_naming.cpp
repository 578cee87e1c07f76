#include "mpc_exporter/export_naming.h"

#include <unicode/utf8.h>

#include "mpc_exporter/text_rules.h"

namespace tessaloom::mpc {

namespace {

constexpr std::size_t max_name_bytes = 80;

std::string trim_spaces(std::string_view text) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(' ');
    return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

std::string safe_export_name(std::string_view name) {
    // Steps 1 and 2 in one pass: keep the allowed characters and drop a space that would follow
    // another kept space. Malformed UTF-8 bytes are neither letters nor digits and are dropped.
    std::string kept;
    kept.reserve(name.size());
    const auto length = static_cast<int32_t>(name.size());
    for (int32_t offset = 0; offset < length;) {
        const int32_t start = offset;
        UChar32 code_point = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(name.data()), offset, length, code_point);
        if (code_point < 0) continue;
        if (code_point == ' ') {
            if (!kept.empty() && kept.back() == ' ') continue;
            kept.push_back(' ');
        } else if (code_point == '-' || code_point == '_' ||
                   is_letter_or_digit(static_cast<char32_t>(code_point))) {
            kept.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        }
    }
    std::string trimmed = trim_spaces(kept);

    // Whole characters only: stop at the first one that would pass the byte limit.
    std::size_t cut = 0;
    const auto trimmed_length = static_cast<int32_t>(trimmed.size());
    for (int32_t offset = 0; offset < trimmed_length;) {
        U8_FWD_1(reinterpret_cast<const uint8_t*>(trimmed.data()), offset, trimmed_length);
        if (static_cast<std::size_t>(offset) > max_name_bytes) break;
        cut = static_cast<std::size_t>(offset);
    }
    std::string result = trim_spaces(std::string_view(trimmed).substr(0, cut));
    return result.empty() ? std::string("Untitled Kit") : result;
}

std::string bare_sample_file_name(std::string_view reference) {
    return std::string(after_last_separator(reference));
}

}  // namespace tessaloom::mpc
