#pragma once
// The MIDI monitor's rules as pure functions: which input messages become events, which ports a
// filter text selects, and how ports are named and labelled. Safe on any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/record_codec.h"

namespace tessaloom {

// One decoded input message. The field order is the JSON key order the page and the event
// stream rely on.
struct NativeMidiEvent {
    std::string event_type;  // "note_on", "note_off" or "cc"
    std::uint8_t note = 0;      // second byte: note number, or controller number for "cc"
    std::uint8_t velocity = 0;  // third byte: velocity, or controller value for "cc"
    std::uint8_t channel = 0;   // 1 to 16
    std::string device_name;    // the input port's name when it was connected
    std::uint64_t timestamp_ms = 0;  // wall-clock milliseconds since 1970 at arrival

    bool operator==(const NativeMidiEvent&) const = default;

    static auto fields() {
        using Self = NativeMidiEvent;
        return records::record<Self>("NativeMidiEvent", records::field("event_type", &Self::event_type),
                                     records::field("note", &Self::note), records::field("velocity", &Self::velocity),
                                     records::field("channel", &Self::channel),
                                     records::field("device_name", &Self::device_name),
                                     records::field("timestamp_ms", &Self::timestamp_ms));
    }
};

// One MIDI input port as listed for the page.
struct NativeMidiDevice {
    std::string id;            // the port's index in the current list, in decimal
    std::string name;          // "MIDI Port {index}" when the system gives no name
    std::string manufacturer;  // see `manufacturer_label`
    bool is_connected = true;  // the port is present

    static auto fields() {
        using Self = NativeMidiDevice;
        return records::record<Self>("NativeMidiDevice", records::field("id", &Self::id),
                                     records::field("name", &Self::name),
                                     records::field("manufacturer", &Self::manufacturer),
                                     records::field("is_connected", &Self::is_connected));
    }
};

namespace midi {

// The event for one complete message, or nothing: messages shorter than three bytes and every
// kind but note on, note off and control change give none. A note on with velocity 0 is a
// note off. Data bytes are passed through unmasked.
std::optional<NativeMidiEvent> decode_message(const unsigned char* bytes, std::size_t size, const std::string& device_name,
                                              std::uint64_t timestamp_ms);

// Milliseconds since 1970-01-01 UTC by the wall clock; 0 when the clock reads earlier.
std::uint64_t wall_clock_ms();

// A parsed port filter: "all" (exactly, lower case) selects every port; an unsigned decimal
// number (digits, one optional leading "+", within 64 bits) selects the port of that index;
// any other text selects the ports whose lower-cased name contains the lower-cased text (so the
// empty text selects every port).
class PortFilter {
public:
    explicit PortFilter(std::string_view text);
    bool selects(std::size_t index, std::string_view port_name) const;

private:
    enum class Kind { all, index, name_fragment };
    Kind kind_ = Kind::all;
    std::uint64_t index_ = 0;
    std::string fragment_;  // lower-cased
};

// The manufacturer label of a port name (first matching fragment of the lower-cased name).
std::string manufacturer_label(std::string_view port_name);

// Names of a port the system gives no name: the connection side and the device list differ.
std::string connection_port_name(std::size_t index, const std::optional<std::string>& name);  // "Port {}"
std::string device_port_name(std::size_t index, const std::optional<std::string>& name);      // "MIDI Port {}"

}  // namespace midi
}  // namespace tessaloom
