// The fixed-shape records of the track file, the layer record and the JSON number forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mpc_exporter/track_file_reader.h"
#include "mpc_exporter/track_json.h"
#include "mpc_exporter/track_records.h"

namespace tessaloom::mpc {
namespace {

using test::keys_of;
using Keys = std::vector<std::string>;

TEST(TrackRecords, EnvelopeWrapsEveryValueButVersionAndType) {
    // The two arguments set "Decay" and "DecayFromEnd"; the other values are fixed. The amplitude
    // envelope and the remaining ones are therefore the same record with a different pair.
    const Json envelope = xtd_envelope(0.0, false);
    // The list is in parentheses so that the macro doesn't split it at its commas.
    EXPECT_EQ(keys_of(envelope),
              (Keys{"version", "Attack", "VelocityToAttack", "Decay", "Sustain", "Release", "Hold", "DecayFromEnd", "AD",
                    "OneShot", "AttackPhase", "DecayPhase", "DecayStart", "Type", "Delay", "AttackCurve", "DecayCurve",
                    "ReleaseCurve", "tempoSync", "Looped", "TimeScaling"}));
    EXPECT_EQ(write_compact_json(envelope),
              R"({"version":2,"Attack":{"value0":0.0},"VelocityToAttack":{"value0":0.0},"Decay":{"value0":0.0},)"
              R"("Sustain":{"value0":1.0},"Release":{"value0":0.0},"Hold":{"value0":0.0},"DecayFromEnd":{"value0":false},)"
              R"("AD":{"value0":true},"OneShot":{"value0":true},"AttackPhase":{"value0":0.0},"DecayPhase":{"value0":0.0},)"
              R"("DecayStart":{"value0":0},"Type":0,"Delay":{"value0":0.0},"AttackCurve":{"value0":0.375},)"
              R"("DecayCurve":{"value0":0.375},"ReleaseCurve":{"value0":0.375},"tempoSync":{"value0":"None"},)"
              R"("Looped":{"value0":false},"TimeScaling":{"value0":0.5}})");
    // The decay arrives as a widened float, so all the digits of the widened value must survive;
    // passing 0.047244 as a double would print only its short form.
    EXPECT_EQ(xtd_envelope(static_cast<double>(0.047244f), true).at("Decay").at("value0"), 0.04724400117993355);
}

TEST(TrackRecords, LfoFilterMixerAndLinkRecords) {
    // The first argument is the version and the second becomes "lfoReset", the last key of the
    // record.
    EXPECT_EQ(write_compact_json(xtd_lfo(15, true)),
              R"({"version":15,"lfoPitch":0.0,"lfoAmpLevel":0.0,"lfoPan":0.0,"lfoFilterCutOff":{"value0":0.0,"value1":0.0},)"
              R"("lfoDelay":0.0,"lfoLevel":1.0,"lfoFadein":0.0,"lfoWaveformType":0,"lfoRate":0.5,"lfoSync":0,)"
              R"("lfoFreeRunning":false,"lfoDelaySync":0,"lfoFadeinSync":0,"lfoReset":true})");
    // The filter type comes first and the version second, the reverse of xtd_lfo, which takes its
    // version first. Both are numbers, so swapping them would compile without complaint.
    EXPECT_EQ(write_compact_json(xtd_filter_data(2, 25)),
              R"({"version":25,"filterKeytrack":0.0,"filterType":2,"filterCutoff":1.0,"filterResonance":0.0,)"
              R"("filterEnvelopeAmount":0.0,"afterTouchToFilter":0.0,"filterVelocity":0.0,"filterEnvelopeVelocity":0.0,)"
              R"("cutoffRandom":0.0,"resonanceRandom":0.0,"outputLevel":1.0,"pressureToFilter":0.0})");
    // The argument ends up in "destination". The volume is again a widened float, 0.707946f, which
    // explains its long digits.
    EXPECT_EQ(write_compact_json(xtd_mixable(2)),
              R"({"version":1,"audioRoute":{"destination":2,"audioRouteSubIndex":0,"channelBitmap":{"type":0,"data":3}},)"
              R"("volume":0.7079460024833679,"mute":false,"solo":false,"pan":0.5,"automationFilter":1,)"
              R"("sends":[0.0,0.0,0.0,0.0],"inserts":{"insertsEnabled":true,"effects":[]}})");
    // Source and target are the only inputs; the amount -1.0, the shaper 10 and the bipolar flag
    // belong to the quadrant links. "version" stands before the last key here.
    EXPECT_EQ(write_compact_json(quadrant_mod_link(29, 153)),
              R"({"link.source":29,"link.target":153,"link.min":0.0,"link.max":1.0,"link.amount":-1.0,)"
              R"("link.viaSource":0,"link.viaAmount":1.0,"link.shaper":10,"link.shaperAmount":1.0,"version":1,)"
              R"("link.bipolar":true})");
    // Eight numbered slots held in an object and not an array, each with an empty name and an
    // empty list.
    const Json macro = empty_macro_scene_data();
    EXPECT_EQ(keys_of(macro), (Keys{"value0", "value1", "value2", "value3", "value4", "value5", "value6", "value7"}));
    EXPECT_EQ(write_compact_json(macro.at("value7")), R"({"first":"","second":[]})");
}

TEST(TrackRecords, LayerKeysAndModeDependentValues) {
    // Tune, seed, pan and gain all have distinct values, so two arguments in the wrong places
    // would show in the text. The gain fills both volume numbers, and "sampleEnd" stays 0 while
    // the given end goes into "sliceInfo".
    const Json plain = xtd_layer("Kick", "001_Kick.wav", 44099, -12, 910367360, 0.56, 0.95, true, false);
    EXPECT_EQ(plain.size(), 37u);
    EXPECT_EQ(write_compact_json(plain),
              R"({"active":true,"volume":{"gainCoefficient":0.95,"controlValue":0.95,"law":0},"pan":0.56,"pitch":0.0,)"
              R"("coarseTune":0,"fineTune":-12,"velocityStart":0,"velocityEnd":127,"sampleStart":0,"sampleEnd":0,)"
              R"("loop":false,"loopStart":0,"loopEnd":0,"loopCrossfadeLength":0,"loopFineTune":0,"mute":false,)"
              R"("rootNote":0,"keyTrackEnable":false,"sampleName":"Kick","sampleFile":"001_Kick.wav","sliceIndex":128,)"
              R"("direction":0,"offset":0,"sliceInfo":{"Start":0,"End":44099,"LoopStart":0,"LoopMode":0,)"
              R"("PulsePosition":0,"LoopCrossfadeLength":0,"LoopCrossfadeType":0,"TailLength":0.0,)"
              R"("TailLoopPosition":0.5,"NumLoopRepeats":0},"version":5,"pitchRandom":0.0,"VolumeRandom":0.0,)"
              R"("PanRandom":0.0,"OffsetRandom":0.0,"sliceIncrement":0,"sliceCycleLength":1,)"
              R"("sliceIncrementRngSeed":910367360,"oscillatorMode":false,"oscillatorType":0,"oscillatorDecay":1.0,)"
              R"("oscillatorParams":[0.0,0.0,0.0,0.0,0.0],"oscillatorStartPhase":0.0})");

    // The same layer in quadrant mode has 40 keys. Besides the three new ones, only the version,
    // the volume law and the slice index depend on the mode here.
    const Json quadrant = xtd_layer("Kick", "001_Kick.wav", 44099, 0, 7, 0.5, 1.0, true, true);
    EXPECT_EQ(quadrant.size(), 40u);
    const std::string text = write_compact_json(quadrant);
    // The search text spans the neighbours on both sides, so it proves where the three extra keys
    // stand and not just that they exist.
    EXPECT_NE(text.find(R"("sliceIncrementRngSeed":7,"playbackOffset":0.0,"layerLoopModeOverridesSliceLoopMode":false,)"
                        R"("loopMode":0,"oscillatorMode":false)"),
              std::string::npos);
    EXPECT_NE(text.find(R"("law":1})"), std::string::npos);
    EXPECT_EQ(quadrant.at("version"), 9);
    EXPECT_EQ(quadrant.at("sliceIndex"), 129);
}

// Quadrant mode gives slice index 129 whatever the layer holds. With 16 pads, 129 needs both a
// blank file and a pad with samples; everything else is 128.
TEST(TrackRecords, LayerSliceIndexAndEndFollowTheBlankTest) {
    struct Case {
        const char* file;
        std::uint64_t slice_end;
        bool pad_has_samples;
        bool quadrant;
        int slice_index;
        std::uint64_t end;
    };
    // The end follows the file: a blank one forces 0 even when 500 is passed in, and a real one
    // has a lower limit of 1, so 0 becomes 1 while 88199 is left as it is.
    const Case cases[] = {
        {"", 0, true, false, 129, 0},             // empty slot on a pad with samples
        {"", 0, false, false, 128, 0},            // empty pad
        {"", 0, false, true, 129, 0},             // quadrant mode: always 129
        {"   ", 500, true, false, 129, 0},        // spaces only count as blank
        {"\u3000", 500, false, false, 128, 0},    // so does other Unicode white space
        {"a.wav", 0, true, false, 128, 1},        // an end of 0 is raised to 1
        {"a.wav", 88199, true, false, 128, 88199},
    };
    for (const Case& item : cases) {
        // The name is left empty in all cases, so only the file can decide whether the layer
        // counts as blank.
        const Json layer = xtd_layer("", item.file, item.slice_end, 0, 0, 0.5, 1.0, item.pad_has_samples, item.quadrant);
        EXPECT_EQ(layer.at("sliceIndex"), item.slice_index) << '"' << item.file << '"';
        EXPECT_EQ(layer.at("sliceInfo").at("End"), item.end) << '"' << item.file << '"';
        // Blankness is only tested, not repaired: a file of three spaces is still written as three
        // spaces.
        EXPECT_EQ(layer.at("sampleFile"), item.file) << "written unchanged";
    }
}

TEST(TrackJson, NumberAndTextForms) {
    struct Case {
        Json value;
        const char* text;
    };
    // Whole reals keep ".0" so they stay apart from integers, and infinity and NaN, which JSON
    // can't express, become null. The largest 64-bit unsigned value keeps all its digits. Control
    // characters are escaped, the slash and é are not, and each invalid byte turns into one
    // replacement character, U+FFFD.
    const Case cases[] = {
        {real(0.0), "0.0"},
        {real(1.0), "1.0"},
        {real(120.0), "120.0"},
        {real(-1.0), "-1.0"},
        {real(0.56), "0.56"},
        {real(static_cast<double>(0.707946f)), "0.7079460024833679"},
        {real(std::numeric_limits<double>::infinity()), "null"},
        {real(std::nan("")), "null"},
        {integer(-1), "-1"},
        {Json(std::uint64_t{18446744073709551615ull}), "18446744073709551615"},
        {Json("a\"b\\c\n\t\x01/é"), R"("a\"b\\c\n\t\u0001/é")"},
        {Json(std::string("bad\xff\xfe")), "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {Json{{"z", 1}, {"a", Json::array({true, nullptr})}}, R"({"z":1,"a":[true,null]})"},
        {prewritten(Json{{"k", real(0.5)}}), R"({"k":0.5})"},
    };
    // Keys come out in insertion order, "z" before "a". A prewritten value must give the same text
    // as the plain value it was made from, or records built in advance would differ from the rest.
    for (const Case& item : cases) EXPECT_EQ(write_compact_json(item.value), item.text);
}

}  // namespace
}  // namespace tessaloom::mpc
