/*
 * Copies valid UTF-8 through and replaces the rest, in one pass. The lead byte fixes the sequence
 * length and the range allowed for the second byte; the following bytes are then checked one by
 * one, and the scan resumes where checking stopped.
 */
#include "platform/lossy_utf8.h"

namespace tessaloom::platform {

namespace {
constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}
}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char second_low = 0x80;
        unsigned char second_high = 0xBF;
        if (in_range(lead, 0xC2, 0xDF)) {
            length = 2;
        } else if (lead == 0xE0) {
            // After 0xE0 a second byte below 0xA0 would be an overlong form of a shorter sequence;
            // 0x90 after 0xF0 serves the same end.
            length = 3;
            second_low = 0xA0;
        } else if (in_range(lead, 0xE1, 0xEC) || in_range(lead, 0xEE, 0xEF)) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3;
            second_high = 0x9F;  // no UTF-16 surrogates
        } else if (lead == 0xF0) {
            length = 4;
            second_low = 0x90;
        } else if (in_range(lead, 0xF1, 0xF3)) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            second_high = 0x8F;  // nothing above U+10FFFF
        } else {
            out += replacement;
            ++i;
            continue;
        }
        // `j` stops at the first byte that does not fit, leaving it to be read as a new lead: E2
        // 82 41 gives one replacement, then "A".
        std::size_t j = i + 1;
        bool valid = j < n && in_range(static_cast<unsigned char>(bytes[j]), second_low, second_high);
        if (valid) {
            ++j;
            while (j < i + length) {
                if (j >= n || !in_range(static_cast<unsigned char>(bytes[j]), 0x80, 0xBF)) {
                    valid = false;
                    break;
                }
                ++j;
            }
        }
        if (valid) {
            out.append(bytes.substr(i, length));
        } else {
            out += replacement;
        }
        i = j;
    }
    return out;
}

}  // namespace tessaloom::platform
