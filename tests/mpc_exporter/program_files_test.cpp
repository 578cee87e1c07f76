// The XML program files written for the MPC, compared whole and byte for byte with fixtures
// written out by hand from the file formats. The legacy drum program repeats blocks 128 times,
// so its fixture holds each distinct block once and the test lays them out pad by pad.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>

#include "mpc_exporter/expansion_description.h"
#include "mpc_exporter/keygroup_program.h"
#include "mpc_exporter/legacy_program.h"
#include "mpc_exporter/temp_folder.h"
#include "mpc_exporter/track_file_reader.h"
#include "mpc_exporter/xml_text.h"

namespace tessaloom::mpc {
namespace {

// Builds the path from the source directory set at compile time, so the tests find their fixtures
// from whatever directory they are run in.
std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(TESSALOOM_SOURCE_DIR) / "tests" / "mpc_exporter" / "fixtures" / name;
}

// Sections start with a line "@@ name"; every other line belongs to the current section.
std::map<std::string, std::string> read_sections(const std::filesystem::path& path) {
    std::map<std::string, std::string> sections;
    std::istringstream in(test::read_file_bytes(path));
    std::string line;
    std::string current;
    while (std::getline(in, line)) {
        if (line.rfind("@@ ", 0) == 0) {
            current = line.substr(3);
            // Naming the key creates an entry even when no lines follow the marker, so a later
            // at() finds an empty section instead of throwing.
            sections[current];
        } else {
            // getline drops the newline, so it is put back here; a last line without one gains it.
            // Lines before the first marker collect under the empty name.
            sections[current] += line + "\n";
        }
    }
    return sections;
}

// Replaces every {KEY} in the text with its value, one key after another in map order. Values go
// in exactly as given, so the caller must already have escaped them for XML.
std::string fill(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [key, value] : values) {
        const std::string placeholder = "{" + key + "}";
        // The search resumes behind the inserted value, so a value that contains its own
        // placeholder is not expanded again and cannot loop forever.
        for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

// The defaults describe an empty layer: inactive, full volume, the whole velocity range and no
// sample. Tests set just the layers that differ.
struct ExpectedLayer {
    bool active = false;
    std::string volume = "1.000000";
    int velocity_start = 0;
    int velocity_end = 127;
    std::string name;  // as written (escaped)
    std::string file;
};

struct ExpectedPad {
    std::uint32_t colour = 0;
    int mute_group = 0;
    // The tests expect 1 for pads with a single sample or none, 0 for pads whose layers are split
    // by velocity and 2 for pads that cycle their layers.
    int zone_play = 1;
    std::array<ExpectedLayer, 4> layers{};
};

// Lays out the whole expected file in the order the sections must appear: header, pad colour
// table, settings, 128 instruments of four layers, note map, footer. The name must arrive already
// escaped.
std::string expected_legacy_program(const std::string& escaped_name, const std::array<ExpectedPad, 128>& pads) {
    // The fixture is parsed once and shared by all calls. Sections are fetched with at(), so a
    // missing or misspelt section name throws instead of silently adding nothing to the expected
    // text.
    static const auto sections = read_sections(fixture("legacy_drum_program.txt"));
    const auto section = [&](const char* name) { return sections.at(name); };
    std::string out = fill(section("header"), {{"NAME", escaped_name}});
    out += section("pad_table_open");
    for (int pad = 0; pad < 128; ++pad) {
        // The table is JSON held inside XML, hence the escaped quotes. Pad 127 is the last entry
        // and takes no comma.
        out += "            &quot;value" + std::to_string(pad) + "&quot;: " + std::to_string(pads[pad].colour) +
               (pad < 127 ? ",\n" : "\n");
    }
    out += section("pad_table_close");
    out += section("settings");
    for (int pad = 0; pad < 128; ++pad) {
        const ExpectedPad& expected = pads[pad];
        // Instruments are numbered from 1 although pads are indexed from 0. A non-zero mute group
        // also makes the pad monophonic: group 1 gives MONO True and polyphony 1, group 0 gives
        // False and 16.
        out += fill(section("instrument_open"), {{"P", std::to_string(pad + 1)},
                                                 {"MONO", expected.mute_group ? "True" : "False"},
                                                 {"POLYPHONY", expected.mute_group ? "1" : "16"},
                                                 {"ZONEPLAY", std::to_string(expected.zone_play)},
                                                 {"MUTEGROUP", std::to_string(expected.mute_group)}});
        for (int layer = 0; layer < 4; ++layer) {
            const ExpectedLayer& l = expected.layers[layer];
            out += fill(section("layer"), {{"L", std::to_string(layer + 1)},
                                           {"ACTIVE", l.active ? "True" : "False"},
                                           {"VOLUME", l.volume},
                                           {"VELSTART", std::to_string(l.velocity_start)},
                                           {"VELEND", std::to_string(l.velocity_end)},
                                           {"SAMPLENAME", l.name},
                                           {"SAMPLEFILE", l.file}});
        }
        out += section("instrument_close");
    }
    out += section("instruments_close");
    out += section("note_map_open");
    for (int pad = 0; pad < 128; ++pad) {
        // Notes start at 36 and wrap to stay within 0 to 127: pad 0 gets 36, pad 91 gets 127 and
        // pad 92 gets 0.
        out += "            &quot;value" + std::to_string(pad) + "&quot;: " + std::to_string((pad + 36) % 128) +
               (pad < 127 ? ",\n" : "\n");
    }
    out += section("note_map_close");
    out += section("footer");
    return out;
}

ExpectedLayer active_layer(const std::string& name, const std::string& file) {
    return {true, "1.000000", 0, 127, name, file};
}

// Reports the first differing line instead of dumping two whole files. The size check comes first
// because the loop indexes both texts with the same i; when it fails, it leaves this helper but
// not the calling test.
void expect_same_text(const std::string& actual, const std::string& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    if (actual == expected) return;
    std::size_t line = 1;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            // If there is no newline at or before i, rfind returns npos and adding 1 wraps to 0,
            // the start of the text. The same start is used for both texts because they are equal
            // up to i.
            const std::size_t start = expected.rfind('\n', i) + 1;
            FAIL() << "first difference on line " << line << ":\n  expected: "
                   << expected.substr(start, expected.find('\n', i) - start) << "\n  actual:   "
                   << actual.substr(start, actual.find('\n', i) - start);
        }
        if (actual[i] == '\n') ++line;
    }
}

TEST(LegacyProgram, EmptyListWritesEmptyInstruments) {
    // With no samples, all 128 pads keep the defaults: colour 0, no mute group and four empty
    // layers.
    std::array<ExpectedPad, 128> pads{};
    expect_same_text(legacy_xpm_text("Empty", {}), expected_legacy_program("Empty", pads));
}

TEST(LegacyProgram, SixteenPadProgramFileMatchesByteForByte) {
    // Nine samples fill pads 1 to 9 in order, one each, and the remaining pads stay empty. Pad 2
    // carries quotes and angle brackets to exercise escaping, and the last category is empty to
    // get colour 0.
    const std::vector<ProgramSample> samples = {
        {"001_Kick", "001_Kick.wav", "kick"},
        {"002_Snare 'Tight' \"2\"", "002_Snare <A>.wav", "snare"},
        {"003_Hat", "003_Hat.wav", "hihat"},
        {"004_Bass", "004_Bass.wav", "808 Bass"},
        {"005_Vox", "005_Vox.wav", "Vocal Chop"},
        {"006_Loop", "006_Loop.wav", "Loop"},
        {"007_Open", "007_Open.wav", "Open Hat"},
        {"008_Perc", "008_Perc.wav", "perc"},
        {"009_None", "009_None.wav", ""},
    };
    std::array<ExpectedPad, 128> pads{};
    // The file holds colours as decimal numbers: 0xFF2020 for the kick is written 16719904, and
    // 0x00CC44 for the perc is 52292.
    const std::uint32_t colours[] = {16719904, 16747520, 16776960, 2250239, 16728319, 10502399, 16776960, 52292, 0};
    // Both hats share group 1, the 808 bass has group 2, and the vocal and the loop share group 3;
    // kick, snare, perc and the empty category have none.
    const int mute_groups[] = {0, 0, 1, 2, 3, 3, 1, 0, 0};
    for (std::size_t pad = 0; pad < samples.size(); ++pad) {
        pads[pad].colour = colours[pad];
        pads[pad].mute_group = mute_groups[pad];
        pads[pad].layers[0] = active_layer(samples[pad].name, samples[pad].file);
    }
    // The loop above copied the raw strings; this pad needs its escaped form, because fill inserts
    // text unchanged.
    pads[1].layers[0] = active_layer("002_Snare &apos;Tight&apos; &quot;2&quot;", "002_Snare &lt;A&gt;.wav");

    test::TempFolder folder;
    const std::filesystem::path path = folder / "R&B Kit.xpm";
    // The generators return a value that tests true on failure, so success is checked with
    // ASSERT_FALSE.
    ASSERT_FALSE(generate_legacy_xpm("R&B Kit", samples, path));
    expect_same_text(test::read_file_bytes(path), expected_legacy_program("R&amp;B Kit", pads));
}

TEST(LegacyProgram, SixtyFourEntriesWriteQuadrantVelocityLayers) {
    std::vector<ProgramSample> samples;
    // At 64 entries the samples are grouped in fours: sample 4 * pad + layer goes to that pad, so
    // 64 samples fill 16 pads and sample 13 lands on pad index 3, layer index 1.
    for (int index = 0; index < 64; ++index) {
        const std::string stem = "Hit_" + std::to_string(index);
        samples.push_back({stem, stem + ".wav", "perc"});
    }
    // One matching file name among the four is enough to switch the whole pad to cycling. The pad
    // takes its colour and mute group from its first sample; the other three here are still
    // "perc".
    samples[0].file = "Kick_RR_1.wav";  // pad 1 cycles its layers
    samples[0].category = "kick";
    samples[4].category = "Open Hat";   // pad 2
    samples[8].file = "Snare_Cycle.wav";
    samples[8].category = "snare";      // pad 3: "cycle" also means round robin
    samples[13].file = "   ";          // pad 4, layer 2: a blank file leaves the layer empty

    // The ranges overlap, so one hit can fall in several layers: velocity 50 lies in layers 1 and
    // 3, velocity 110 in layers 1, 2 and 4.
    const ExpectedLayer velocity_layers[4] = {{true, "1.000000", 45, 127, "", ""},
                                              {true, "0.620000", 75, 127, "", ""},
                                              {true, "0.680000", 0, 55, "", ""},
                                              {true, "0.580000", 105, 127, "", ""}};
    std::array<ExpectedPad, 128> pads{};
    for (int pad = 0; pad < 16; ++pad) {
        ExpectedPad& expected = pads[pad];
        expected.colour = 52292;
        expected.zone_play = 0;
        for (int layer = 0; layer < 4; ++layer) {
            const ProgramSample& sample = samples[4 * pad + layer];
            expected.layers[layer] = velocity_layers[layer];
            expected.layers[layer].name = sample.name;
            expected.layers[layer].file = sample.file;
        }
    }
    // Cycling pads drop the velocity split: all four layers get full volume and the range 0 to
    // 127.
    for (int pad : {0, 2}) {
        pads[pad].zone_play = 2;
        for (int layer = 0; layer < 4; ++layer) {
            const ProgramSample& sample = samples[4 * pad + layer];
            pads[pad].layers[layer] = active_layer(sample.name, sample.file);
        }
    }
    pads[0].colour = 16719904;
    pads[1].colour = 16776960;
    pads[1].mute_group = 1;
    pads[2].colour = 16747520;
    // The blank file clears the sample name too, although "Hit_13" was given. The other three
    // layers keep their places and ranges; nothing moves up to fill the gap.
    pads[3].layers[1] = ExpectedLayer{};

    test::TempFolder folder;
    ASSERT_FALSE(generate_legacy_xpm("Quad", samples, folder / "Quad.xpm"));
    expect_same_text(test::read_file_bytes(folder / "Quad.xpm"), expected_legacy_program("Quad", pads));
}

TEST(LegacyProgram, SixtyThreeEntriesStayOnePerPad) {
    // One entry below the 64 that switch to four layers per pad, so this pins the boundary from
    // the other side.
    std::vector<ProgramSample> samples(63, ProgramSample{"Clap", "Clap.wav", "clap"});
    std::array<ExpectedPad, 128> pads{};
    for (int pad = 0; pad < 63; ++pad) {
        pads[pad].colour = 16753920;
        pads[pad].layers[0] = active_layer("Clap", "Clap.wav");
    }
    expect_same_text(legacy_xpm_text("Claps", samples), expected_legacy_program("Claps", pads));
}

TEST(KeygroupProgram, FileMatchesByteForByte) {
    test::TempFolder folder;
    const std::filesystem::path path = folder / "Sub Boom.xpm";
    ASSERT_FALSE(generate_keygroup_xpm("Sub Boom", "001_Sub & Boom.wav", "001_Sub & Boom", 36, path, 0.05f));
    expect_same_text(test::read_file_bytes(path), test::read_file_bytes(fixture("keygroup_sub_boom.xpm")));
}

TEST(ExpansionDescription, FileMatchesByteForByte) {
    test::TempFolder folder;
    const std::filesystem::path path = folder / "Expansion.xml";
    // The title holds all five characters that XML escapes, so the comparison covers each of them.
    ASSERT_FALSE(generate_expansion_xml("Dark Trap-Kit_01", "Dark & <Trap> \"Kit\" '01'", path, "drum"));
    expect_same_text(test::read_file_bytes(path), test::read_file_bytes(fixture("expansion_dark_trap.xml")));
}

TEST(ProgramFiles, WriteFailuresAreReported) {
    test::TempFolder folder;
    // The parent folder does not exist. The writers must report that and, as the last check shows,
    // must not create the folder themselves.
    const std::filesystem::path missing = folder / "missing";
    EXPECT_TRUE(generate_legacy_xpm("Kit", {}, missing / "Kit.xpm"));
    EXPECT_TRUE(generate_keygroup_xpm("Kit", "a.wav", "a", 36, missing / "Kit.xpm", 0.05f));
    EXPECT_TRUE(generate_expansion_xml("Kit", "Kit", missing / "Expansion.xml", "drum"));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(XmlText, EscapesInOrderAmpersandFirst) {
    // If the ampersand were not replaced first, "<" would become "&lt;" and then "&amp;lt;". Text
    // that already looks escaped is escaped again, and non-ASCII bytes pass through.
    EXPECT_EQ(xml_text(R"(R&B <"Kit"> 'x' &amp; é)"), "R&amp;B &lt;&quot;Kit&quot;&gt; &apos;x&apos; &amp;amp; é");
    EXPECT_EQ(six_decimals(0.707946), "0.707946");
    // As a double, 0.05f is slightly more than 0.05; rounding to six places hides the difference.
    EXPECT_EQ(six_decimals(static_cast<double>(0.05f)), "0.050000");
    EXPECT_EQ(six_decimals(120.0), "120.000000");
}

}  // namespace
}  // namespace tessaloom::mpc
