// Writes track files in both program modes, reads them back with an independent reader and
// checks their structure, values and bytes against the MPC track-file format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpc_exporter/track_file.h"
#include "mpc_exporter/pad_colours.h"
#include "mpc_exporter/sample_headers.h"
#include "mpc_exporter/temp_folder.h"
#include "mpc_exporter/track_file_reader.h"

namespace tessaloom::mpc {
namespace {

using test::keys_of;
using test::read_track_file;
using test::TempFolder;
using test::TrackFileContents;
using Keys = std::vector<std::string>;

// ---- The key orders of the format, written out from its record tables. ----

const Keys track_keys = {"version", "name", "volume", "volumeKnown", "pan", "panKnown", "mute", "solo", "cvPort",
                         "gatePort", "length", "velocityScale", "muteGroup", "transposition", "colour",
                         "padsFollowTrackColour", "skipFromRowLaunch", "samples", "program",
                         "lengthFollowsSequenceLength", "midiEventsFilter", "arrangementClipMap", "sharedClipMap",
                         "recordArm", "midiBankAndProgramNumber", "midiInputRoute", "midiOutputRoute",
                         "midiMonitorable"};

// Keys are compared as vectors, so both the set and the order of the names matter.
// expect_common_structure checks this list as it stands in 16-pad mode and extends a copy of it in
// quadrant mode.
const Keys program_keys_16 = {"version", "name", "type", "programPads", "customQLinks", "transpose",
                              "midiKillGroup", "chainID", "midiEventsFilter", "mixable", "customisable",
                              "renderable", "xfaderRoute", "padNoteMap", "drum", "fxRackQLinks",
                              "customMacroSceneData", "fxRackMacroSceneData"};

// These keys follow program_keys_16 without mixing into it, so they can simply be appended. The
// dots belong to the key names: "base.customXYPad1" is one flat key of the program object, not a
// path into a nested one.
const Keys quadrant_program_extra_keys = {
    "base.customXFaders", "base.customXFaderMacroSceneData", "base.fxRackXFaders", "base.fxRackXFaderMacroSceneData",
    "base.customXYPad1", "base.customXYPad1MacroSceneData", "base.fxRackXYPad1", "base.fxRackXYPad1MacroSceneData",
    "base.customXYPad2", "base.customXYPad2MacroSceneData", "base.fxRackXYPad2", "base.fxRackXYPad2MacroSceneData",
    "base.customXYPad3", "base.customXYPad3MacroSceneData", "base.fxRackXYPad3", "base.fxRackXYPad3MacroSceneData",
    "base.customXYPad4", "base.customXYPad4MacroSceneData", "base.fxRackXYPad4", "base.fxRackXYPad4MacroSceneData",
    "base.customPadGrid", "base.customPadGridMacroSceneData", "base.fxRackPadGrid", "base.fxRackPadGridMacroSceneData",
    "base.customEnvFollower", "base.customEnvFollowerMacroSceneData", "base.fxRackEnvFollower",
    "base.fxRackEnvFollowerMacroSceneData", "base.customPhysicalPadsAssignments",
    "base.fxRackPhysicalPadsAssignments", "base.assignablePhysicalPadsTrackModeSelectedPad",
    "base.assignablePhysicalPadsFXModeSelectedPad"};

// The spelling is compared letter for letter: the drum record has "poliphony" while the instrument
// record has "polyphony", so the two must not be brought into line here. Quadrant mode adds one
// key, "drumVersion", at the very end.
const Keys drum_keys_16 = {"version", "pitch", "coarseTune", "fineTune", "monophonic", "poliphony",
                           "portamentoTime", "portamentoLegato", "padGroup", "instruments", "driftSpeed",
                           "portamentoQuantised", "monoRetrigger", "freeRunningLfoData"};

const Keys instrument_keys_16 = {"version", "coarseTune", "fineTune", "monophonic", "polyphony", "lowNote",
                                 "highNote", "ignoreBaseNote", "zonePlayTime", "whichMuteGroup", "muteTargets",
                                 "simultPlayTargets", "synthSection", "triggerMode", "tempo", "bpmLock",
                                 "warpEnable", "stretchPercentage", "layersv", "editAllLayers", "articulationType",
                                 "articulationSpeed", "userSelectableWarpPoolIndex", "mixable", "padEffects"};

// Written out in full because the two modes differ in the middle of the record and not just at its
// end: "articulationUseXY" and "articulations" stand where the 16-pad record has its type and
// speed keys, and five more keys come before "mixable".
const Keys instrument_keys_quadrant = {
    "version", "coarseTune", "fineTune", "monophonic", "polyphony", "lowNote", "highNote", "ignoreBaseNote",
    "zonePlayTime", "whichMuteGroup", "muteTargets", "simultPlayTargets", "synthSection", "triggerMode", "tempo",
    "bpmLock", "warpEnable", "stretchPercentage", "layersv", "editAllLayers", "articulationUseXY", "articulations",
    "userSelectableWarpPoolIndex", "velocityScale", "chopProperties", "layerCrossfade", "layerCrossfadeX",
    "layerCrossfadeY", "mixable", "padEffects", "noteCounters", "modLinks", "randomPlaySeed", "midiOutChannel",
    "midiOutNote", "midiOutBehaviour"};

// Both modes share this list; only the value of "version" inside the record changes, 15 for 16
// pads and 25 for quadrants.
const Keys synth_section_keys = {"version", "filterData", "filterSerialRouting", "filterBlend", "lfoData",
                                 "velocityToStart", "filterEnvelope", "ampEnvelope", "pitchEnvelope",
                                 "pitchEnvelopeAmount", "randomisationScale", "attackRandom", "decayRandom",
                                 "auxEnvelope", "auxEnvelopeAmount", "rampData", "driftSpeed", "velocityToPitch",
                                 "velocitySensitivity", "velocityToPan"};

// Letter case counts as well: "pitchRandom" starts small while "VolumeRandom", "PanRandom" and
// "OffsetRandom" start with capitals. The list has 37 names, the size that the layer record test
// also expects.
const Keys layer_keys_16 = {"active", "volume", "pan", "pitch", "coarseTune", "fineTune", "velocityStart",
                            "velocityEnd", "sampleStart", "sampleEnd", "loop", "loopStart", "loopEnd",
                            "loopCrossfadeLength", "loopFineTune", "mute", "rootNote", "keyTrackEnable",
                            "sampleName", "sampleFile", "sliceIndex", "direction", "offset", "sliceInfo", "version",
                            "pitchRandom", "VolumeRandom", "PanRandom", "OffsetRandom", "sliceIncrement",
                            "sliceCycleLength", "sliceIncrementRngSeed", "oscillatorMode", "oscillatorType",
                            "oscillatorDecay", "oscillatorParams", "oscillatorStartPhase"};

// Derives the quadrant layer keys from the 16-pad ones, so a change to the shared part is made
// once. Three names go into the middle, which takes the record from 37 to 40 keys.
Keys layer_keys_quadrant() {
    Keys keys = layer_keys_16;
    // The insert position is one past the seed key, because vector::insert places new elements
    // before the iterator it gets. This relies on the key being in the list: find would otherwise
    // return end(), which must not be advanced.
    const auto after_seed = std::find(keys.begin(), keys.end(), "sliceIncrementRngSeed") + 1;
    keys.insert(after_seed, {"playbackOffset", "layerLoopModeOverridesSliceLoopMode", "loopMode"});
    return keys;
}

// "version" is the last key but one here, not the first as in the other records. Default links and
// the two quadrant links share this order.
const Keys default_mod_link_keys = {"link.source", "link.target", "link.min", "link.max", "link.amount",
                                    "link.viaSource", "link.viaAmount", "link.shaper", "link.shaperAmount",
                                    "version", "link.bipolar"};

// Colours are compared as plain integers with red in the highest of three bytes: 16719904 is
// 0xFF2020 and hat_yellow, 16776960, is 0xFFFF00. A pad without a sample has colour 0.
constexpr std::uint32_t kick_red = 16719904;
constexpr std::uint32_t snare_orange = 16747520;
constexpr std::uint32_t hat_yellow = 16776960;
constexpr std::uint32_t bass_blue = 2250239;
constexpr std::uint32_t percussion_green = 52292;

// These helpers return references into file.document, so the TrackFileContents must outlive
// whatever they return; the tests keep it in a named local. A missing key or index makes at()
// throw, which ends the test as a failure.
const Json& program_of(const TrackFileContents& file) { return file.document.at("data").at("program"); }
const Json& instruments_of(const TrackFileContents& file) { return program_of(file).at("drum").at("instruments"); }
// Both indices count from zero: pad 0 to 127 and layer 0 to 7.
const Json& layer_of(const TrackFileContents& file, int pad, int layer) {
    return instruments_of(file).at(pad).at("layersv").at(layer);
}

// Builds entries whose file name tells their position, so a test can see from a layer which entry
// landed there. Names count from 1 while indices count from 0: entry 60 is "061_Hit.wav".
std::vector<ProgramSample> numbered_entries(int count, const std::string& category = "perc") {
    std::vector<ProgramSample> entries;
    for (int index = 0; index < count; ++index) {
        // The prefix keeps the number three digits wide up to 99: index 8 gives "009_Hit" and
        // index 9 gives "010_Hit". From the hundredth entry on it would be four digits wide.
        const std::string stem = std::string(index < 9 ? "00" : "0") + std::to_string(index + 1) + "_Hit";
        entries.push_back({stem, stem + ".wav", category});
    }
    return entries;
}

// Writes a track, reads it back and checks the leading gzip bytes on the way, so each test that
// goes through here covers the container too. The quadrant flag is only a request: 64 entries
// select quadrant mode even when it is false.
TrackFileContents write_and_read(const std::filesystem::path& path, const std::vector<ProgramSample>& samples,
                                 bool quadrant, std::string_view kit_name = "Kit") {
    // EXPECT is used throughout because the ASSERT macros return without a value and so can't
    // stand in a function that returns one. After a failed write the function therefore carries on
    // to the read.
    const std::error_code error = generate_xtd(kit_name, samples, path, quadrant, "3.10");
    EXPECT_FALSE(error) << error.message();
    TrackFileContents contents = read_track_file(path);
    // Standard gzip, deflate, no flags, modification time zero.
    const unsigned char expected_start[8] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
    // 18 bytes is the least a gzip file can have around its data: a 10-byte header and an 8-byte
    // trailer with checksum and length.
    EXPECT_GE(contents.raw.size(), 18u);
    // The size expectation above doesn't stop the function, so the loop keeps its own bound
    // against a short file. Bytes 8 and 9 of the header are not compared here.
    for (std::size_t i = 0; i < 8 && i < contents.raw.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned char>(contents.raw[i]), expected_start[i]) << "byte " << i;
    }
    return contents;
}

// Checks what every track file shares, whatever its contents: the gzip header, the text header,
// the record key orders and counts, the pad maps and the per-pad seeds.
void expect_common_structure(const TrackFileContents& file, bool quadrant) {
    // The quadrant parameter is the mode the caller expects to find, not the flag given to the
    // writer. The test with 64 entries writes with false and then checks with true.
    EXPECT_EQ(file.header_lines[0], "ACVS");
    EXPECT_EQ(file.header_lines[1], quadrant ? "3.6.0.129" : "0.1.0.956");
    EXPECT_EQ(file.header_lines[2], "SerialisableTrackData");
    EXPECT_EQ(file.header_lines[3], "json");
    EXPECT_EQ(file.header_lines[4], "Windows");
    // An assertion, because front() and back() on an empty string are undefined. It leaves only
    // this function; the calling test goes on with its own checks.
    ASSERT_FALSE(file.json_text.empty());
    EXPECT_EQ(file.json_text.front(), '{');
    EXPECT_EQ(file.json_text.back(), '}') << "no line feed after the document";
    // Compact, insertion-ordered, shortest floats: exactly what an independent writer makes of
    // the parsed document.
    EXPECT_EQ(file.document.dump(), file.json_text);

    EXPECT_EQ(keys_of(file.document), Keys{"data"});
    const Json& track = file.document.at("data");
    EXPECT_EQ(keys_of(track), track_keys);
    // The track and its program each carry the filter record, and the two must stay equal.
    EXPECT_EQ(track.at("midiEventsFilter"), program_of(file).at("midiEventsFilter"));

    const Json& program = program_of(file);
    Keys program_keys = program_keys_16;
    if (quadrant) program_keys.insert(program_keys.end(), quadrant_program_extra_keys.begin(), quadrant_program_extra_keys.end());
    EXPECT_EQ(keys_of(program), program_keys);
    EXPECT_EQ(program.at("version"), quadrant ? 4 : 2);

    const Json& drum = program.at("drum");
    Keys drum_keys = drum_keys_16;
    if (quadrant) drum_keys.push_back("drumVersion");
    EXPECT_EQ(keys_of(drum), drum_keys);
    if (quadrant) {
        EXPECT_EQ(drum.at("drumVersion"), 12);
    }

    const Json& notes = program.at("padNoteMap").at("noteForPad");
    // The size is asserted first because the loop indexes the key vector with the unchecked
    // operator[].
    ASSERT_EQ(notes.size(), 128u);
    for (int pad = 0; pad < 128; ++pad) {
        const std::string key = "value" + std::to_string(pad);
        // Keys must stand in numeric pad order. Alphabetical sorting would put "value10" right
        // after "value1", so this also catches a JSON type that sorts its keys.
        EXPECT_EQ(keys_of(notes)[pad], key);
        // Pad 0 starts at note 36 and the numbers wrap to stay within 0 to 127: pad 91 gives 127,
        // pad 92 gives 128 % 128 = 0 and pad 127 gives 163 % 128 = 35.
        EXPECT_EQ(notes.at(key), (pad + 36) % 128);
        EXPECT_EQ(drum.at("padGroup").at(key), 0);
    }
    // The corners are repeated as literals so that a mistake in the formula above can't hide the
    // same mistake in the writer.
    EXPECT_EQ(notes.at("value0"), 36);
    EXPECT_EQ(notes.at("value91"), 127);
    EXPECT_EQ(notes.at("value92"), 0);
    EXPECT_EQ(notes.at("value127"), 35);
    EXPECT_EQ(program.at("programPads").at("pads").size(), 128u);

    const Json& instruments = drum.at("instruments");
    ASSERT_EQ(instruments.size(), 128u);
    const Keys layer_keys = quadrant ? layer_keys_quadrant() : layer_keys_16;
    // All 128 instruments and their eight layers are written however few samples there are, so
    // every pad is checked in full, the empty ones included.
    for (int pad = 0; pad < 128; ++pad) {
        const Json& instrument = instruments.at(pad);
        EXPECT_EQ(keys_of(instrument), quadrant ? instrument_keys_quadrant : instrument_keys_16) << "pad " << pad;
        EXPECT_EQ(instrument.at("version"), quadrant ? 25 : 15);
        EXPECT_EQ(keys_of(instrument.at("synthSection")), synth_section_keys);
        EXPECT_EQ(instrument.at("synthSection").at("version"), quadrant ? 25 : 15);
        const Json& layers = instrument.at("layersv");
        ASSERT_EQ(layers.size(), 8u);
        for (int layer = 0; layer < 8; ++layer) {
            EXPECT_EQ(keys_of(layers.at(layer)), layer_keys) << "pad " << pad << " layer " << layer;
            // Empty layers are active as well; what marks a layer as empty is its blank
            // "sampleFile".
            EXPECT_EQ(layers.at(layer).at("active"), true);
            // The step of 10 per pad exceeds the eight layers, so no two layers share a seed: pad
            // 0 layer 7 has 910367367 and pad 1 layer 0 has 910367370. The rule is the same in
            // both modes and for empty layers.
            EXPECT_EQ(layers.at(layer).at("sliceIncrementRngSeed"), 910367360ull + 10ull * pad + layer);
        }
        // These keys exist only in quadrant instruments; asking a 16-pad instrument for them would
        // throw.
        if (quadrant) {
            EXPECT_EQ(instrument.at("randomPlaySeed"), 913481 + pad);
            ASSERT_EQ(instrument.at("modLinks").size(), 32u);
            // The braced list needs its outer parentheses: the preprocessor would otherwise split
            // the macro arguments at the commas inside the braces.
            EXPECT_EQ(keys_of(instrument.at("articulations")), (Keys{"value0", "value1", "value2", "value3"}));
        }
    }
}

// With no entries there is no sample list and no pad colour, yet the full structure is still
// there. The layers here show the values of a wholly empty pad, which differ from the fillers on a
// pad that has a sample.
TEST(TrackFile, EmptyListGivesA16PadProgramWithEmptyPads) {
    TempFolder folder;
    const TrackFileContents file = write_and_read(folder / "Empty.xtd", {}, false);
    expect_common_structure(file, false);
    EXPECT_TRUE(file.document.at("data").at("samples").empty());
    for (const auto& [key, colour] : program_of(file).at("programPads").at("pads").items()) EXPECT_EQ(colour, 0) << key;
    for (int pad = 0; pad < 128; ++pad) {
        const Json& instrument = instruments_of(file).at(pad);
        EXPECT_EQ(instrument.at("whichMuteGroup"), 0);
        for (const Json& layer : instrument.at("layersv")) {
            EXPECT_EQ(layer.at("sampleFile"), "");
            // On a pad without samples the blank layers have slice index 128. Blank layers of a
            // filled 16-pad instrument have 129 instead.
            EXPECT_EQ(layer.at("sliceIndex"), 128);
            EXPECT_EQ(layer.at("sliceInfo").at("End"), 0);
        }
    }
}

// Pins the literal start of the document, down to separators and number forms, which the key and
// value checks elsewhere don't show. The name "My Kit" comes from the output file, as the helper
// passes "Kit" as the kit name.
TEST(TrackFile, SingleKickContinuesExactlyAsTheFormatShows) {
    TempFolder folder;
    const TrackFileContents file =
        write_and_read(folder / "My Kit.xtd", {{"001_Kick", "001_Kick.wav", "kick"}}, false);
    const std::string expected_start =
        R"({"data":{"version":5,"name":"My Kit","volume":1.0,"volumeKnown":false,"pan":0.5,"panKnown":false,)"
        R"("mute":false,"solo":false,"cvPort":0,"gatePort":1,"length":0,"velocityScale":1.0,"muteGroup":0,)"
        R"("transposition":0,"colour":2733428,"padsFollowTrackColour":false,"skipFromRowLaunch":false,)"
        R"("samples":[{"version":1,"name":"001_Kick","path":"001_Kick.wav","loadImpl":0}],"program":{"version":2,)"
        R"("name":"My Kit","type":0,"programPads":{"Universal":{"value0":false},"Type":{"value0":5},)"
        R"("universalPad":65280,"pads":{"value0":16719904,"value1":0,)";
    // The expected text stops after the second pad colour: pad 0 has the kick colour 16719904 and
    // pad 1, which has no sample, has 0. Comparing equal-length prefixes leaves the rest of the
    // document to the other tests.
    EXPECT_EQ(file.json_text.substr(0, expected_start.size()), expected_start);
    // The brace at the end shows that the JSON starts directly after the fifth header line, with
    // no blank line between.
    const std::string header = "ACVS\n0.1.0.956\nSerialisableTrackData\njson\nWindows\n{";
    EXPECT_EQ(file.text.substr(0, header.size()), header);
}

TEST(TrackFile, FloatsKeepAFractionAndTheirOwnDigits) {
    TempFolder folder;
    // 64 entries are needed to reach quadrant mode with the flag off, and the snare category
    // brings the varied tune, pan and gain values. Without both, texts such as "pan":0.56 and
    // "link.amount":-1.0 would not be there to find.
    std::vector<ProgramSample> entries = numbered_entries(64, "snare");
    const TrackFileContents file = write_and_read(folder / "Floats.xtd", entries, false);
    // Two kinds of number appear. Some values are single-precision floats widened to double, so
    // 0.047244f prints as 0.04724400117993355. Others, such as 0.56, are doubles from the start
    // and print with their short digits.
    for (const char* expected : {R"("Decay":{"value0":0.04724400117993355})", R"("Decay":{"value0":1.0})",
                                 R"("volume":0.7079460024833679)", R"("pan":0.56,)", R"("pan":0.44,)",
                                 R"("gainCoefficient":0.95,"controlValue":0.95,"law":1})", R"("tempo":120.0)",
                                 R"("link.amount":-1.0)", R"("AttackCurve":{"value0":0.375})",
                                 R"("fineTune":-2,)", R"("midiKillGroup":-1,)", R"("velocityFilterData":{"min":0.0,"max":1.0})",
                                 R"("oscillatorParams":[0.0,0.0,0.0,0.0,0.0])", R"("sends":[0.0,0.0,0.0,0.0])"}) {
        EXPECT_NE(file.json_text.find(expected), std::string::npos) << expected;
    }
    // 0.56 held as a float and then widened would print as 0.5600000..., so this text shows up if
    // a pan value ever passes through single precision.
    EXPECT_EQ(file.json_text.find("0.5600000"), std::string::npos);
    // No number may fall into the exponent form with a plus sign.
    EXPECT_EQ(file.json_text.find("e+"), std::string::npos);
}

TEST(TrackFile, SixteenPadsOneSampleEachWithColoursMuteGroupsAndFillers) {
    TempFolder folder;
    // The categories exercise the matching: upper case is accepted, and a word counts inside a
    // longer text. "Chat Vocal" contains both "hat" and "vocal" and is treated as a hat, so the
    // hat test takes precedence.
    std::vector<ProgramSample> entries = {
        {"001_Kick", "001_Kick.wav", "Kick"},       {"002_Snare", "002_Snare.wav", "Snare"},
        {"003_Hat", "003_Hat.wav", "HiHat Open"},   {"004_Sub", "004_Sub.wav", "Sub 808"},
        {"005_Vox", "005_Vox.wav", "Vocal Chop"},   {"006_Chat", "006_Chat.wav", "Chat Vocal"},
        {"007_Perc", "007_Perc.wav", ""},           {"008_Blank", "   ", "kick"},
    };
    const TrackFileContents file = write_and_read(folder / "Sixteen.xtd", entries, false);
    expect_common_structure(file, false);

    const Json& colours = program_of(file).at("programPads").at("pads");
    // An empty category gets the percussion colour, since its pad does have a sample. The last
    // entry says "kick" but has a blank file, so its pad gets 0: the colour depends on the file
    // first and the category second.
    const std::vector<std::uint32_t> expected_colours = {kick_red,          snare_orange, hat_yellow,
                                                         bass_blue,         16728319,     hat_yellow,
                                                         percussion_green,  0};
    // Hats share mute group 1, bass sounds use 2 and vocals 3; kick, snare and uncategorised
    // sounds have 0. Pads 2 and 5 are both hats and so land in the same group.
    const std::vector<int> expected_mute_groups = {0, 0, 1, 2, 3, 1, 0, 0};
    for (std::size_t pad = 0; pad < entries.size(); ++pad) {
        EXPECT_EQ(colours.at("value" + std::to_string(pad)), expected_colours[pad]) << "pad " << pad;
        EXPECT_EQ(instruments_of(file).at(pad).at("whichMuteGroup"), expected_mute_groups[pad]) << "pad " << pad;
    }
    // A filled pad: one sample layer with the neutral row, then seven fillers marked as
    // belonging to a pad with samples.
    const Json& first = layer_of(file, 0, 0);
    EXPECT_EQ(first.at("sampleName"), "001_Kick");
    EXPECT_EQ(first.at("sampleFile"), "001_Kick.wav");
    EXPECT_EQ(first.at("pan"), 0.5);
    EXPECT_EQ(first.at("fineTune"), 0);
    EXPECT_EQ(first.at("volume").at("gainCoefficient"), 1.0);
    EXPECT_EQ(first.at("volume").at("law"), 0);
    // In 16-pad mode a real sample has the same slice index, 128, as a layer on an empty pad. Only
    // "sampleFile" tells the two apart.
    EXPECT_EQ(first.at("sliceIndex"), 128);
    EXPECT_EQ(first.at("version"), 5);
    EXPECT_EQ(first.at("sliceInfo").at("End"), 88199) << "a missing file gets the default end";
    for (int layer = 1; layer < 8; ++layer) {
        // The fillers differ from layers on an empty pad in the slice index alone, 129 against
        // 128, so the writer must know whether the pad has a sample before it writes its blank
        // layers.
        EXPECT_EQ(layer_of(file, 0, layer).at("sampleFile"), "");
        EXPECT_EQ(layer_of(file, 0, layer).at("sliceIndex"), 129);
    }
    // An entry whose file is blank leaves its pad empty.
    EXPECT_EQ(layer_of(file, 7, 0).at("sampleFile"), "");
    // The blank entry still uses up pad 7, but it adds nothing to the sample list, which holds 7
    // files for 8 entries.
    EXPECT_EQ(layer_of(file, 7, 0).at("sliceIndex"), 128);
    EXPECT_EQ(file.document.at("data").at("samples").size(), 7u);
}

// The flag is false both times, so the entry count alone makes the switch. Moving that limit
// changes which pad a sample lands on as well as the record versions.
TEST(TrackFile, SixtyThreeEntriesStayInSixteenPadModeAndSixtyFourSwitchToQuadrants) {
    TempFolder folder;
    const TrackFileContents sixty_three = write_and_read(folder / "A.xtd", numbered_entries(63), false);
    expect_common_structure(sixty_three, false);
    // In 16-pad mode each entry takes a pad of its own, so the 63rd is on pad 62, and pads go on
    // past the first sixteen.
    EXPECT_EQ(layer_of(sixty_three, 62, 0).at("sampleFile"), "063_Hit.wav");
    EXPECT_EQ(layer_of(sixty_three, 63, 0).at("sampleFile"), "");

    const TrackFileContents sixty_four = write_and_read(folder / "B.xtd", numbered_entries(64), false);
    expect_common_structure(sixty_four, true);
    for (int layer = 0; layer < 4; ++layer) {
        // Quadrant mode places four entries on a pad, entry 4 * pad + layer. Pad 15 takes entries
        // 60 to 63, which are named 061 to 064, and 64 entries end exactly there.
        EXPECT_EQ(layer_of(sixty_four, 15, layer).at("sampleFile"), "0" + std::to_string(61 + layer) + "_Hit.wav");
    }
    EXPECT_EQ(layer_of(sixty_four, 16, 0).at("sampleFile"), "");
}

// Covers what quadrant mode adds to a filled pad: variation by category, fallback for blank slots,
// and the modulation links. Pads 0 and 1 are set up for the variation, pad 2 for the fallback.
TEST(TrackFile, QuadrantPadsCarryVariationRowsLinksAndSeeds) {
    TempFolder folder;
    std::vector<ProgramSample> entries = numbered_entries(64, "perc");
    // Four neighbouring entries make one pad, so indices 0 to 3 turn pad 0 into a snare and 4 to 7
    // turn pad 1 into a bass.
    for (int layer = 0; layer < 4; ++layer) {
        entries[layer].category = "snare";      // pad 0
        entries[4 + layer].category = "808 bass";  // pad 1
    }
    // Only the second and fourth slots are emptied. The third keeps its own file, which lets the
    // test tell a fallback to the pad's first sample from one to the layer before.
    entries[9].file = "";   // pad 2, layer 2 (entry 4p+1)
    entries[11].file = "";  // pad 2, layer 4 (entry 4p+3)
    const TrackFileContents file = write_and_read(folder / "Quad.xtd", entries, false);
    expect_common_structure(file, true);

    struct Row {
        int fine_tune;
        double pan;
        double gain;
    };
    // One row per layer. The first is neutral, so the first sample plays unchanged; the others
    // shift the tune, the pan or both, and the third also lowers the gain to 0.95.
    const Row snare_rows[4] = {{0, 0.5, 1.0}, {2, 0.56, 1.0}, {-2, 0.44, 0.95}, {3, 0.5, 1.0}};
    for (int layer = 0; layer < 4; ++layer) {
        const Json& snare = layer_of(file, 0, layer);
        EXPECT_EQ(snare.at("fineTune"), snare_rows[layer].fine_tune) << layer;
        EXPECT_EQ(snare.at("pan"), snare_rows[layer].pan) << layer;
        EXPECT_EQ(snare.at("volume").at("gainCoefficient"), snare_rows[layer].gain) << layer;
        // Gain coefficient and control value carry the same number and have to be changed
        // together.
        EXPECT_EQ(snare.at("volume").at("controlValue"), snare_rows[layer].gain) << layer;
        // The bass pad uses the neutral row on all four layers, so the variation depends on the
        // category and not on the layer number alone.
        const Json& bass = layer_of(file, 1, layer);
        EXPECT_EQ(bass.at("fineTune"), 0) << layer;
        EXPECT_EQ(bass.at("pan"), 0.5) << layer;
        EXPECT_EQ(bass.at("volume").at("gainCoefficient"), 1.0) << layer;
    }
    // Entry 8, "009_Hit.wav", is the first of pad 2 and fills both gaps. Layer 3 would show
    // "011_Hit.wav" if it copied its neighbour.
    EXPECT_EQ(layer_of(file, 2, 1).at("sampleFile"), "009_Hit.wav");
    EXPECT_EQ(layer_of(file, 2, 3).at("sampleFile"), "009_Hit.wav");
    EXPECT_EQ(layer_of(file, 2, 2).at("sampleFile"), "011_Hit.wav");
    EXPECT_EQ(instruments_of(file).at(1).at("whichMuteGroup"), 2);

    for (int pad = 0; pad < 128; ++pad) {
        const Json& instrument = instruments_of(file).at(pad);
        // 64 entries at four to a pad fill 64 / 4 = 16 pads; from pad 16 on they are empty.
        const bool filled = pad < 16;
        EXPECT_EQ(instrument.at("zonePlayTime"), filled ? 3 : 1) << pad;
        const Json& links = instrument.at("modLinks");
        for (int index = 0; index < 32; ++index) {
            const Json& link = links.at(index);
            EXPECT_EQ(keys_of(link), default_mod_link_keys);
            // Only the first two links of a filled pad are special: sources 29 and 30 go to
            // targets 153 and 154, with negative amount and shaper 10. The other 30, and all 32 on
            // empty pads, keep the defaults.
            const bool quadrant_link = filled && index < 2;
            EXPECT_EQ(link.at("link.source"), quadrant_link ? 29 + index : 0);
            EXPECT_EQ(link.at("link.target"), quadrant_link ? 153 + index : 0);
            EXPECT_EQ(link.at("link.amount"), quadrant_link ? -1.0 : 1.0);
            EXPECT_EQ(link.at("link.shaper"), quadrant_link ? 10 : 0);
            EXPECT_EQ(link.at("link.bipolar"), quadrant_link);
        }
        for (int layer = 0; layer < 8; ++layer) {
            const Json& object = layer_of(file, pad, layer);
            // Unlike 16-pad mode, the slice index is 129 on every layer, whether it holds a
            // sample, is a filler or sits on an empty pad.
            EXPECT_EQ(object.at("sliceIndex"), 129);
            EXPECT_EQ(object.at("version"), 9);
            EXPECT_EQ(object.at("volume").at("law"), 1);
        }
    }
    EXPECT_EQ(instruments_of(file).at(127).at("randomPlaySeed"), 913481 + 127);
    EXPECT_EQ(program_of(file).at("programPads").at("pads").at("value0"), snare_orange);
    EXPECT_EQ(program_of(file).at("programPads").at("pads").at("value1"), bass_blue);
    // Pad 16 is the first empty pad, so the colours must stop there.
    EXPECT_EQ(program_of(file).at("programPads").at("pads").at("value16"), 0);
}

// Below 64 entries the flag keeps one entry per pad and spreads that sample over the first four
// layers. This differs from the automatic switch, where the four layers take four different
// entries.
TEST(TrackFile, QuadrantFlagWithFewEntriesRepeatsEachEntryOnFourLayers) {
    TempFolder folder;
    const TrackFileContents file = write_and_read(folder / "Forced.xtd", numbered_entries(15, "clap"), true);
    expect_common_structure(file, true);
    for (int pad = 0; pad < 15; ++pad) {
        for (int layer = 0; layer < 4; ++layer) {
            // The default category of this second list doesn't matter, as only its file names are
            // compared.
            EXPECT_EQ(layer_of(file, pad, layer).at("sampleFile"), numbered_entries(15)[pad].file);
            // Seeds follow the slot and not the file, so four layers with the same sample still
            // get four different seeds.
            EXPECT_EQ(layer_of(file, pad, layer).at("sliceIncrementRngSeed"), 910367360 + 10 * pad + layer);
        }
        // Claps get the same variation as snares: the second layer is panned to 0.56 and the third
        // is tuned to -2. Repeated samples therefore still differ from layer to layer.
        EXPECT_EQ(layer_of(file, pad, 1).at("pan"), 0.56);
        EXPECT_EQ(layer_of(file, pad, 2).at("fineTune"), -2);
        EXPECT_EQ(layer_of(file, pad, 4).at("sampleFile"), "");
    }
    EXPECT_EQ(layer_of(file, 15, 0).at("sampleFile"), "");
    EXPECT_EQ(instruments_of(file).at(15).at("zonePlayTime"), 1);
    // Repeating a sample on four layers lists its file once: 15 items, not 60.
    EXPECT_EQ(file.document.at("data").at("samples").size(), 15u);
}

TEST(TrackFile, SampleListHoldsEveryDistinctFileAlsoPastThePads) {
    TempFolder folder;
    std::vector<ProgramSample> entries = numbered_entries(70);
    // The entry at index 5 now points to "003_Hit.wav", which index 2 already uses. The list keeps
    // the first use and skips the second, so everything after it moves up by one.
    entries[5].file = entries[2].file;  // the same file twice
    // An entry beyond the 64th, with spaces around the name and an upper-case extension, to see
    // that late entries are listed and that their names are tidied like the others.
    entries[66].name = "  Extra Take.WAV ";
    const TrackFileContents file = write_and_read(folder / "Seventy.xtd", entries, false);
    const Json& samples = file.document.at("data").at("samples");
    // 70 entries with one repeated file leave 69 items.
    ASSERT_EQ(samples.size(), 69u);
    for (const Json& sample : samples) EXPECT_EQ(keys_of(sample), (Keys{"version", "name", "path", "loadImpl"}));
    // Position 5 would have been the repeated file and now holds entry 6, "007_Hit.wav". For the
    // same reason entry 66 is found at position 65 below.
    EXPECT_EQ(samples.at(5).at("path"), "007_Hit.wav");
    EXPECT_EQ(samples.back().at("path"), "070_Hit.wav");
    EXPECT_EQ(samples.at(65).at("name"), "Extra Take");
    // Dropping the duplicate from the list leaves the pads alone: pad 1 layer 1 is entry 4 + 1 = 5
    // and still names the shared file.
    EXPECT_EQ(layer_of(file, 1, 1).at("sampleFile"), "003_Hit.wav");
}

// Surrounding spaces and folders are removed whichever slash separates them. The first entry has
// no name, so its display name comes from the cleaned file name without the extension.
TEST(TrackFile, FilesAreNormalisedToBareNames) {
    TempFolder folder;
    const TrackFileContents file =
        write_and_read(folder / "Bare.xtd", {{"", "  C:\\Kits\\001_Kick.wav  ", "kick"}, {"Snare", "a/b/002_Snare.wav", "snare"}}, false);
    EXPECT_EQ(layer_of(file, 0, 0).at("sampleFile"), "001_Kick.wav");
    EXPECT_EQ(layer_of(file, 0, 0).at("sampleName"), "001_Kick");
    EXPECT_EQ(layer_of(file, 1, 0).at("sampleFile"), "002_Snare.wav");
}

// The stem of the output path is the first choice, and the track and its program get the same
// name. The kit name counts only when that stem is blank.
TEST(TrackFile, ProgramNameComesFromTheOutputFileElseFromTheKitName) {
    TempFolder folder;
    const TrackFileContents named = write_and_read(folder / "My Kit.xtd", {}, false, "Ignored");
    EXPECT_EQ(named.document.at("data").at("name"), "My Kit");
    EXPECT_EQ(program_of(named).at("name"), "My Kit");

    // The stem here is a single space, which counts as blank. The kit name is cleaned on the way:
    // outer spaces go, inner runs shrink to one and the exclamation marks are dropped.
    const TrackFileContents blank = write_and_read(folder / " .xtd", {}, false, "  Dusty   Drums!! ");
    EXPECT_EQ(blank.document.at("data").at("name"), "Dusty Drums");
    EXPECT_EQ(program_of(blank).at("name"), "Dusty Drums");

    // With a blank stem and an empty kit name a fixed title is left, so the name is not empty.
    const TrackFileContents untitled = write_and_read(folder / "\t.xtd", {}, false, "");
    EXPECT_EQ(untitled.document.at("data").at("name"), "Untitled Kit");
}

TEST(TrackFile, SliceEndsAreMeasuredInTheSampleFolderThenBesideTheTrack) {
    TempFolder folder;
    // The sample folder carries the stem of the track file plus "_[TrackData]", so it has to match
    // "Measured.xtd" below or the files inside would not be found.
    const std::filesystem::path samples = folder / "Measured_[TrackData]";
    // The last argument counts data bytes: 176400 / (2 channels * 2 bytes) = 44100 frames. The
    // slice end is the index of the last frame, hence 44099.
    test::write_bytes(samples / "001_Stereo.wav", test::mpc_samples::pcm_wav(2, 16, 176400));          // 44,100 frames
    test::write_bytes(folder / "002_Beside.wav", test::mpc_samples::pcm_wav(1, 16, 2000));             // 1,000 frames
    // The same name exists in both places with different lengths, so the result shows which one
    // was measured: 99 for the sample folder, 199 for the one beside the track.
    test::write_bytes(samples / "003_Both.wav", test::mpc_samples::pcm_wav(1, 16, 200));               // 100 frames
    test::write_bytes(folder / "003_Both.wav", test::mpc_samples::pcm_wav(1, 16, 400));                // 200 frames
    test::write_bytes(samples / "005_Tiny.wav", test::mpc_samples::pcm_wav(1, 16, 2));                 // 1 frame
    std::filesystem::create_directories(folder / "006_Folder.wav");                       // beside, not a file
    const TrackFileContents file = write_and_read(folder / "Measured.xtd",
                                                  {{"a", "001_Stereo.wav", "kick"},
                                                   {"b", "002_Beside.wav", "snare"},
                                                   {"c", "003_Both.wav", "hat"},
                                                   {"d", "004_Nowhere.wav", "clap"},
                                                   {"e", "005_Tiny.wav", "perc"},
                                                   {"f", "006_Folder.wav", "perc"}},
                                                  false);
    // The end is the frame count minus one wherever a usable file is found. The last three get the
    // default 88199: one is found nowhere, one has a single frame, whose last index would be 0,
    // and one is a directory.
    const std::vector<int> expected_ends = {44099, 999, 99, 88199, 88199, 88199};
    for (std::size_t pad = 0; pad < expected_ends.size(); ++pad) {
        EXPECT_EQ(layer_of(file, static_cast<int>(pad), 0).at("sliceInfo").at("End"), expected_ends[pad]) << pad;
    }
}

// Both runs write to the same path because the program name inside the file comes from it; two
// different names would give different bytes.
TEST(TrackFile, EqualInputsGiveEqualBytes) {
    TempFolder folder;
    const auto entries = numbered_entries(20, "snare");
    // An error_code converts to true when it holds an error, so ASSERT_FALSE means that the write
    // succeeded.
    ASSERT_FALSE(generate_xtd("Kit", entries, folder / "Same.xtd", false, "3.10"));
    const std::string first = test::read_file_bytes(folder / "Same.xtd");
    ASSERT_FALSE(generate_xtd("Kit", entries, folder / "Same.xtd", false, "2.15"));
    EXPECT_EQ(test::read_file_bytes(folder / "Same.xtd"), first) << "no time stamp, target does not matter";
}

TEST(TrackFile, TheFileIsTheWholeTextCompressedInOnePiece) {
    // The writer feeds the compressor record by record; the bytes must be those of compressing
    // the complete text at once.
    TempFolder folder;
    struct Case {
        int entries;
        bool quadrant;
    };
    // The four cases reach both modes in different ways: a plain 16-pad kit, 64 entries, few
    // entries with the flag set, and no entries. The counts all differ, so no case overwrites the
    // file of another.
    for (const Case c : {Case{16, false}, Case{64, true}, Case{5, true}, Case{0, false}}) {
        const auto entries = numbered_entries(c.entries, "hat");
        const std::filesystem::path path = folder / ("Kit" + std::to_string(c.entries) + ".xtd");
        ASSERT_FALSE(generate_xtd("Kit", entries, path, c.quadrant, "3.10"));
        // The path goes in here too, although nothing is written, because the program name is
        // taken from it.
        const std::string text = build_track_text("Kit", entries, path, c.quadrant);
        // Compressed bytes depend on the compressor's settings and on where it is flushed, so this
        // fails even when a file still unpacks to the right text.
        EXPECT_EQ(test::read_file_bytes(path), gzip_compress(text).value()) << c.entries;
        // The five header lines contain no brace, so the first one found is the start of the
        // document.
        EXPECT_EQ(read_track_file(path).json_text, text.substr(text.find('{'))) << c.entries;
    }
}

TEST(TrackFile, WriteFailureIsReportedAndLeavesNoFile) {
    TempFolder folder;
    // The parent folder doesn't exist, and the writer is expected to report that instead of
    // creating it.
    const std::filesystem::path path = folder / "missing" / "Kit.xtd";
    EXPECT_TRUE(generate_xtd("Kit", numbered_entries(4), path, false, "3.10"));
    EXPECT_FALSE(std::filesystem::exists(path));

    // An existing file is replaced whole; a failed write leaves it as it was.
    test::write_bytes(folder / "Kit.xtd", "old");
    // A directory that already has the output name makes the second kind of failure: the folder is
    // there, but the file can't be put in place.
    std::filesystem::create_directories(folder / "Dir.xtd");
    EXPECT_TRUE(generate_xtd("Kit", {}, folder / "Dir.xtd", false, "3.10"));
    ASSERT_FALSE(generate_xtd("Kit", {}, folder / "Kit.xtd", false, "3.10"));
    // The old content, "old", is not a track file, so a clean read shows that it was replaced as a
    // whole.
    EXPECT_NO_THROW(read_track_file(folder / "Kit.xtd"));
    // After one failed and one successful write into this folder, no temporary file may be left in
    // either case.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// Four entries are well below the limit of 64, so the flag alone decides the mode in each round.
// The second round overwrites the first file, which does no harm because its contents are already
// in memory.
TEST(TrackFile, InstrumentsCarryTheSharedPartsOfTheirMode) {
    TempFolder folder;
    for (const bool quadrant : {false, true}) {
        const TrackFileContents file = write_and_read(folder / "Shared.xtd", numbered_entries(4, "snare"), quadrant);
        const int version = quadrant ? 25 : 15;
        // Goes over all 128 instruments, filled and empty, so these parts must not depend on
        // whether a pad has samples.
        for (const Json& instrument : instruments_of(file)) {
            const Json& synth = instrument.at("synthSection");
            EXPECT_EQ(synth.at("filterData").at("value0").at("filterType"), 2);
            EXPECT_EQ(synth.at("filterData").at("value1").at("filterType"), 0);
            EXPECT_EQ(synth.at("filterData").at("value1").at("version"), version);
            EXPECT_EQ(synth.at("lfoData").at("value0").at("version"), version);
            // Only the first LFO resets according to the mode; the second does so in both.
            EXPECT_EQ(synth.at("lfoData").at("value0").at("lfoReset"), quadrant);
            EXPECT_EQ(synth.at("lfoData").at("value1").at("lfoReset"), true);
            // These three envelopes have the short decay, counted from the end. The amplitude
            // envelope below has the opposite pair, decay 1.0 and false, so it can't share their
            // settings.
            for (const char* envelope : {"filterEnvelope", "pitchEnvelope", "auxEnvelope"}) {
                EXPECT_EQ(synth.at(envelope).at("Decay").at("value0"), 0.04724400117993355) << envelope;
                EXPECT_EQ(synth.at(envelope).at("DecayFromEnd").at("value0"), true) << envelope;
            }
            EXPECT_EQ(synth.at("ampEnvelope").at("Decay").at("value0"), 1.0);
            EXPECT_EQ(synth.at("ampEnvelope").at("DecayFromEnd").at("value0"), false);
            EXPECT_EQ(instrument.at("mixable").at("audioRoute").at("destination"), 0);
            const Json& effects = instrument.at("padEffects").at("padEffectsData");
            // The effect types by slot; the order is part of the format and is not ascending.
            const int effect_types[8] = {0, 9, 1, 2, 3, 7, 4, 13};
            ASSERT_EQ(effects.size(), 8u);
            for (int index = 0; index < 8; ++index) {
                EXPECT_EQ(effects.at("value" + std::to_string(index)).at("fxType"), effect_types[index]);
            }
            if (quadrant) {
                const Json& articulation = instrument.at("articulations").at("value3");
                EXPECT_EQ(keys_of(articulation), (Keys{"version", "articulationType", "articulationSpeed",
                                                       "articulationDynamics", "articulationStereo",
                                                       "articulationSpeedScaling"}));
                EXPECT_EQ(instrument.at("chopProperties").at("chopThreshold"), 65);
                EXPECT_EQ(instrument.at("userSelectableWarpPoolIndex"), 14);
            }
        }
        const Json& program = program_of(file);
        // The same mixer record serves both levels and only the destination differs: 2 for the
        // program, 0 for each instrument.
        EXPECT_EQ(program.at("mixable").at("audioRoute").at("destination"), 2);
        const Json& lfo = program.at("drum").at("freeRunningLfoData");
        EXPECT_EQ(lfo.at("value0"), lfo.at("value1"));
        EXPECT_EQ(keys_of(lfo.at("value0")), (Keys{"version", "lfoLevel", "lfoWaveformType", "lfoRate", "lfoSync"}));
        // This version stays at 15 in both modes, although the instrument LFOs move to 25 in
        // quadrant mode.
        EXPECT_EQ(lfo.at("value0").at("version"), 15);
        // The note range is one string with a character per note, 128 of them, and not an array of
        // flags.
        EXPECT_EQ(program.at("midiEventsFilter").at("noteFilterData").at("noteRange").at("data"), std::string(128, '1'));
        EXPECT_EQ(program.at("midiEventsFilter").at("automationFilterData").at("filteredParams"), std::string(17, '0'));
    }
}

TEST(TrackFile, DisplayNames) {
    struct Case {
        ProgramSample entry;
        std::string expected;
    };
    // A known audio extension is cut in any letter case, and only the last one: "Loop.Take.Flac"
    // keeps ".Take", while ".ogg" is left alone. A blank name falls back to the file, folders are
    // removed, and ".wav" stays whole because cutting it would leave nothing.
    const std::vector<Case> cases = {
        {{"Kick 01.WAV", "x.wav", ""}, "Kick 01"},
        {{"Kick 01.ogg", "x.wav", ""}, "Kick 01.ogg"},
        {{"   ", "001_Kick.wav", ""}, "001_Kick"},
        {{" /a/b\\Snare.aiff ", "x.wav", ""}, "Snare"},
        {{"Loop.Take.Flac", "", ""}, "Loop.Take"},
        {{".wav", "", ""}, ".wav"},
        {{"Bass.MP3", "", ""}, "Bass"},
        {{"Pad.aif", "", ""}, "Pad"},
        {{"", "", ""}, ""},
    };
    for (const Case& item : cases) EXPECT_EQ(sample_display_name(item.entry), item.expected) << item.entry.name;
}

}  // namespace
}  // namespace tessaloom::mpc
