/*
 * Decides what a raw MIDI message means and how ports are chosen and named. No mutable state is
 * kept between calls: a PortFilter parses its text once on construction, and selects then only
 * reads the result. Port names are compared in lower case, as are the fragments they are searched
 * for.
 */
#include "native_midi/midi_rules.h"

#include <array>
#include <chrono>
#include <limits>
#include <utility>

#include "base/unicode_text.h"

namespace tessaloom::midi {

std::optional<NativeMidiEvent> decode_message(const unsigned char* bytes, std::size_t size, const std::string& device_name,
                                              std::uint64_t timestamp_ms) {
    if (bytes == nullptr || size < 3) return std::nullopt;
    const unsigned char status = bytes[0];
    const char* type = nullptr;
    // The high four bits of the status byte give the kind, the low four the channel counted from
    // 0. The bytes 0x93, 60, 0 thus become a note_off for note 60 on channel 4.
    if ((status & 0xF0) == 0x90) {
        type = bytes[2] == 0 ? "note_off" : "note_on";
    } else if ((status & 0xF0) == 0x80) {
        type = "note_off";
    } else if ((status & 0xF0) == 0xB0) {
        type = "cc";
    } else {
        return std::nullopt;
    }
    NativeMidiEvent event;
    event.event_type = type;
    event.note = bytes[1];
    event.velocity = bytes[2];
    event.channel = static_cast<std::uint8_t>((status & 0x0F) + 1);
    event.device_name = device_name;
    event.timestamp_ms = timestamp_ms;
    return event;
}

std::uint64_t wall_clock_ms() {
    auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
}

namespace {

// Digits with one optional leading "+", within 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, because unsigned overflow would wrap silently. After
        // 1844674407370955161 the digit 5 still fits and gives the 64-bit maximum, while 6 is
        // refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

PortFilter::PortFilter(std::string_view text) {
    // The order of the tests settles ambiguous text: "2" is taken as an index even if a port name
    // contains a 2, while "+" alone or a number too large falls through to a name fragment.
    if (text == "all") {
        kind_ = Kind::all;
    } else if (auto number = parse_unsigned(text)) {
        kind_ = Kind::index;
        index_ = *number;
    } else {
        kind_ = Kind::name_fragment;
        fragment_ = unicode::to_lower(text);
    }
}

bool PortFilter::selects(std::size_t index, std::string_view port_name) const {
    switch (kind_) {
        case Kind::all: return true;
        case Kind::index: return static_cast<std::uint64_t>(index) == index_;
        case Kind::name_fragment: return unicode::to_lower(port_name).find(fragment_) != std::string::npos;
    }
    return false;
}

std::string manufacturer_label(std::string_view port_name) {
    // Order matters, since the first fragment found wins: "MPC Network" is labelled MPC Hardware.
    // Fragments must be lower case to match the lower-cased name.
    static const std::array<std::pair<std::string_view, std::string_view>, 8> rules{{
        {"minilab", "Arturia"},
        {"arturia", "Arturia"},
        {"mpc", "MPC Hardware"},
        {"akai", "MPC Hardware"},
        {"dsi", "Dave Smith Instruments"},
        {"tetra", "Dave Smith Instruments"},
        {"moog", "Moog"},
        {"network", "Apple Network MIDI"},
    }};
    const std::string lower = unicode::to_lower(port_name);
    for (const auto& [fragment, label] : rules) {
        if (lower.find(fragment) != std::string::npos) return std::string(label);
    }
    return "Hardware MIDI";
}

std::string connection_port_name(std::size_t index, const std::optional<std::string>& name) {
    // Only a missing name gets the fallback; a name that is present but empty is returned as it
    // is.
    return name ? *name : "Port " + std::to_string(index);
}

std::string device_port_name(std::size_t index, const std::optional<std::string>& name) {
    return name ? *name : "MIDI Port " + std::to_string(index);
}

}  // namespace tessaloom::midi
