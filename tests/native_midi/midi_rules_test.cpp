#include "native_midi/midi_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/json_text.h"

namespace tessaloom {
namespace {

struct MessageCase {
    std::vector<unsigned char> bytes;
    std::optional<NativeMidiEvent> expected;  // timestamp 7, device "Pads"
};

NativeMidiEvent event(const char* type, int note, int velocity, int channel) {
    return NativeMidiEvent{type, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity),
                           static_cast<std::uint8_t>(channel), "Pads", 7};
}

TEST(MidiMessages, OnlyNotesAndControllersBecomeEvents) {
    const std::vector<MessageCase> cases{
        {{0x99, 36, 100}, event("note_on", 36, 100, 10)},
        {{0x90, 60, 0}, event("note_off", 60, 0, 1)},
        {{0x80, 60, 64}, event("note_off", 60, 64, 1)},
        {{0x8F, 1, 2}, event("note_off", 1, 2, 16)},
        {{0xB0, 1, 64}, event("cc", 1, 64, 1)},
        {{0xBF, 7, 127}, event("cc", 7, 127, 16)},
        {{0x90, 200, 255}, event("note_on", 200, 255, 1)},  // data bytes pass unmasked
        {{0x90, 60, 10, 99}, event("note_on", 60, 10, 1)},  // longer messages: the first three bytes
        {{0xC0, 5}, std::nullopt},                          // program change
        {{0xE0, 0, 64}, std::nullopt},                      // pitch bend
        {{0xA0, 60, 10}, std::nullopt},                     // polyphonic pressure
        {{0xD0, 10, 0}, std::nullopt},                      // channel pressure
        {{0xF8}, std::nullopt},                             // clock
        {{0xFE}, std::nullopt},                             // active sensing
        {{0xF1, 0x10}, std::nullopt},                       // time-code quarter frame
        {{0xF0, 0x7E, 0xF7}, std::nullopt},                 // system exclusive
        {{0x90, 60}, std::nullopt},                         // too short
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto decoded = midi::decode_message(c.bytes.data(), c.bytes.size(), "Pads", 7);
        EXPECT_EQ(decoded, c.expected) << "status " << (c.bytes.empty() ? -1 : int(c.bytes[0]));
    }
}

TEST(MidiMessages, EventJsonKeepsItsKeyOrder) {
    auto json = records::dump_compact(records::encode(event("note_on", 36, 100, 10)));
    EXPECT_EQ(json, R"({"event_type":"note_on","note":36,"velocity":100,"channel":10,"device_name":"Pads","timestamp_ms":7})");
}

TEST(MidiMessages, WallClockIsMillisecondsSince1970) {
    auto now = midi::wall_clock_ms();
    EXPECT_GT(now, 1'600'000'000'000u);
    EXPECT_LT(now, 10'000'000'000'000u);
}

TEST(MidiPortFilter, SelectsByWordIndexOrNameFragment) {
    const std::vector<std::string> ports{"MiniLab mkII", "Keystation 49", "KEY Pad", "Port 3"};
    struct Case {
        std::string filter;
        std::vector<bool> selected;
    };
    const std::vector<Case> cases{
        {"all", {true, true, true, true}},
        {"All", {false, false, false, false}},  // a name fragment, not the word
        {"", {true, true, true, true}},
        {"1", {false, true, false, false}},
        {"+1", {false, true, false, false}},
        {"01", {false, true, false, false}},
        {"-1", {false, false, false, false}},  // a name fragment
        {"+", {false, false, false, false}},
        {"4", {false, false, false, false}},  // past the last port
        {"18446744073709551615", {false, false, false, false}},
        {"18446744073709551616", {false, false, false, false}},  // beyond 64 bits: a fragment
        {"key", {false, true, true, false}},
        {"MINILAB", {true, false, false, false}},
        {"port 3", {false, false, false, true}},
        {"zzz", {false, false, false, false}},
    };
    for (const auto& c : cases) {
        midi::PortFilter filter(c.filter);
        for (std::size_t i = 0; i < ports.size(); ++i) {
            EXPECT_EQ(filter.selects(i, ports[i]), c.selected[i]) << "filter \"" << c.filter << "\", port " << i;
        }
    }
    EXPECT_TRUE(midi::PortFilter("-1").selects(0, "Pad -1"));
    EXPECT_TRUE(midi::PortFilter("+").selects(0, "A+B"));
    EXPECT_TRUE(midi::PortFilter("All").selects(0, "Alligator"));
}

TEST(MidiPortFilter, NameFragmentsUseUnicodeLowerCasing) {
    EXPECT_TRUE(midi::PortFilter("ÉCLAIR").selects(0, "Pads éclair"));
    EXPECT_TRUE(midi::PortFilter("ΜΙΝΙ").selects(0, "μινι pads"));
    // Lower-casing, not case folding: "ß" stays "ß".
    EXPECT_FALSE(midi::PortFilter("straße").selects(0, "STRASSE"));
}

TEST(MidiLabels, ManufacturerFromTheLowerCasedName) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"MiniLab mkII", "Arturia"},
        {"Arturia KeyStep", "Arturia"},
        {"MPC Studio", "MPC Hardware"},
        {"AKAI APC", "MPC Hardware"},
        {"DSI Prophet", "Dave Smith Instruments"},
        {"Tetra", "Dave Smith Instruments"},
        {"Moog Sub 37", "Moog"},
        {"Network Session 1", "Apple Network MIDI"},
        {"IAC Driver Bus 1", "Hardware MIDI"},
        {"", "Hardware MIDI"},
        {"ΜΙΝΙLAB", "Hardware MIDI"},  // Greek capitals lower-case to Greek, not to "minilab"
        {"MİNİLAB", "Hardware MIDI"},  // dotted capital I lower-cases to i plus a combining dot
        {"arturia MINILAB", "Arturia"},
    };
    for (const auto& [name, label] : cases) EXPECT_EQ(midi::manufacturer_label(name), label) << name;
}

TEST(MidiLabels, UnnamedPortsGetIndexNames) {
    EXPECT_EQ(midi::connection_port_name(3, std::nullopt), "Port 3");
    EXPECT_EQ(midi::device_port_name(3, std::nullopt), "MIDI Port 3");
    EXPECT_EQ(midi::connection_port_name(3, std::string("Pads")), "Pads");
    EXPECT_EQ(midi::device_port_name(3, std::string("Pads")), "Pads");
}

}  // namespace
}  // namespace tessaloom
