/*
 * Builds the fixed-shape objects of a track from static field tables. Apart from the empty macro
 * scene data, a builder packs its parameters into a small argument struct and passes it with the
 * matching table to `build_record`, which copies constants, calls generators and skips fields
 * whose presence test fails. The layer record nests a second table, run over the same arguments,
 * for its slice details. Row order is key order in the output, so moving a row changes the file.
 * Tables are only read once built, so calls share no changing state.
 */
#include "mpc_exporter/track_records.h"

#include "base/unicode_text.h"
#include "mpc_exporter/track_json.h"

namespace tessaloom::mpc {

namespace {

struct EnvelopeArgs {
    double decay;
    bool decay_from_end;
};

// Most settings sit inside a value0 object, but version and Type are bare integers, so a new row
// has to pick the right form.
const RecordTable<EnvelopeArgs>& envelope_table() {
    // Built on the first call and reused afterwards; the language guarantees a single
    // initialization even when threads arrive together. Generators are stored as plain function
    // pointers, so their lambdas cannot capture and everything variable must come through the
    // argument struct.
    static const RecordTable<EnvelopeArgs> table = {
        {"version", integer(2)},
        {"Attack", wrapped(real(0.0))},
        {"VelocityToAttack", wrapped(real(0.0))},
        {"Decay", [](const EnvelopeArgs& a) { return wrapped(real(a.decay)); }},
        {"Sustain", wrapped(real(1.0))},
        {"Release", wrapped(real(0.0))},
        {"Hold", wrapped(real(0.0))},
        {"DecayFromEnd", [](const EnvelopeArgs& a) { return wrapped(a.decay_from_end); }},
        {"AD", wrapped(true)},
        {"OneShot", wrapped(true)},
        {"AttackPhase", wrapped(real(0.0))},
        {"DecayPhase", wrapped(real(0.0))},
        {"DecayStart", wrapped(integer(0))},
        {"Type", integer(0)},
        {"Delay", wrapped(real(0.0))},
        {"AttackCurve", wrapped(real(0.375))},
        {"DecayCurve", wrapped(real(0.375))},
        {"ReleaseCurve", wrapped(real(0.375))},
        {"tempoSync", wrapped("None")},
        {"Looped", wrapped(false)},
        {"TimeScaling", wrapped(real(0.5))},
    };
    return table;
}

struct LfoArgs {
    std::uint32_t version;
    bool reset;
};

// Unlike the envelope, values stand directly under their keys; only lfoFilterCutOff holds a
// numbered pair.
const RecordTable<LfoArgs>& lfo_table() {
    static const RecordTable<LfoArgs> table = {
        {"version", [](const LfoArgs& a) { return integer(a.version); }},
        {"lfoPitch", real(0.0)},
        {"lfoAmpLevel", real(0.0)},
        {"lfoPan", real(0.0)},
        {"lfoFilterCutOff", Json{{"value0", real(0.0)}, {"value1", real(0.0)}}},
        {"lfoDelay", real(0.0)},
        {"lfoLevel", real(1.0)},
        {"lfoFadein", real(0.0)},
        {"lfoWaveformType", integer(0)},
        {"lfoRate", real(0.5)},
        {"lfoSync", integer(0)},
        {"lfoFreeRunning", false},
        {"lfoDelaySync", integer(0)},
        {"lfoFadeinSync", integer(0)},
        {"lfoReset", [](const LfoArgs& a) { return Json(a.reset); }},
    };
    return table;
}

struct FilterArgs {
    std::uint32_t filter_type;
    std::uint32_t version;
};

// Type and version are 32-bit unsigned, so widening them to the signed 64-bit integer node loses
// nothing.
const RecordTable<FilterArgs>& filter_table() {
    static const RecordTable<FilterArgs> table = {
        {"version", [](const FilterArgs& a) { return integer(a.version); }},
        {"filterKeytrack", real(0.0)},
        {"filterType", [](const FilterArgs& a) { return integer(a.filter_type); }},
        {"filterCutoff", real(1.0)},
        {"filterResonance", real(0.0)},
        {"filterEnvelopeAmount", real(0.0)},
        {"afterTouchToFilter", real(0.0)},
        {"filterVelocity", real(0.0)},
        {"filterEnvelopeVelocity", real(0.0)},
        {"cutoffRandom", real(0.0)},
        {"resonanceRandom", real(0.0)},
        {"outputLevel", real(1.0)},
        {"pressureToFilter", real(0.0)},
    };
    return table;
}

struct MixableArgs {
    std::uint32_t destination;
};

const RecordTable<MixableArgs>& mixable_table() {
    static const RecordTable<MixableArgs> table = {
        {"version", integer(1)},
        {"audioRoute",
         [](const MixableArgs& a) {
             // The JSON library reads a braced list of pairs that each begin with a string as an
             // object. Lists meant as arrays, such as the sends, therefore use `Json::array`
             // explicitly.
             return Json{{"destination", integer(a.destination)},
                         {"audioRouteSubIndex", integer(0)},
                         {"channelBitmap", Json{{"type", integer(0)}, {"data", integer(3)}}}};
         }},
        // The 32-bit float 0.707946 (about -3 dB) widened to 64 bits, digits and all.
        {"volume", real(static_cast<double>(0.707946f))},
        {"mute", false},
        {"solo", false},
        {"pan", real(0.5)},
        {"automationFilter", integer(1)},
        {"sends", Json::array({real(0.0), real(0.0), real(0.0), real(0.0)})},
        {"inserts", Json{{"insertsEnabled", true}, {"effects", Json::array()}}},
    };
    return table;
}

struct ModLinkArgs {
    std::uint32_t source;
    std::uint32_t target;
};

// The dots are part of the key text. `build_record` uses each key whole, so "link.source" stays
// one flat key and does not create a nested link object.
const RecordTable<ModLinkArgs>& quadrant_mod_link_table() {
    static const RecordTable<ModLinkArgs> table = {
        {"link.source", [](const ModLinkArgs& a) { return integer(a.source); }},
        {"link.target", [](const ModLinkArgs& a) { return integer(a.target); }},
        {"link.min", real(0.0)},
        {"link.max", real(1.0)},
        {"link.amount", real(-1.0)},
        {"link.viaSource", integer(0)},
        {"link.viaAmount", real(1.0)},
        {"link.shaper", integer(10)},
        {"link.shaperAmount", real(1.0)},
        {"version", integer(1)},
        {"link.bipolar", true},
    };
    return table;
}

// The two names are references, so an instance must not outlive the strings given to `xtd_layer`;
// it is used only during that call.
struct LayerArgs {
    const std::string& sample_name;
    const std::string& sample_file;
    std::uint64_t slice_end;
    std::int32_t fine_tune;
    // Written as an unsigned node instead of through `integer`, which takes a signed value and
    // would turn seeds of 2^63 and above negative.
    std::uint64_t slice_seed;
    double pan;
    double gain;
    bool pad_has_samples;
    bool quadrant_mode;
    // Derived from the trimmed sample file, not supplied by the caller. The sample name plays no
    // part in it.
    bool file_is_blank;
};

// Presence test for the three rows that exist only in quadrant mode. They fall between
// sliceIncrementRngSeed and oscillatorMode, and outside that mode the keys are absent, not null.
bool quadrant_only(const LayerArgs& a) { return a.quadrant_mode; }

const RecordTable<LayerArgs>& slice_info_table() {
    static const RecordTable<LayerArgs> table = {
        {"Start", integer(0)},
        {"End",
         [](const LayerArgs& a) {
             // A blank file forces the end to 0 whatever `slice_end` says. For a named file, 0 is
             // raised to 1, so a one-frame sample, whose last frame is 0, still gets a nonzero
             // end; 88199 passes through unchanged.
             if (a.file_is_blank) return Json(std::uint64_t{0});
             return Json(a.slice_end == 0 ? std::uint64_t{1} : a.slice_end);
         }},
        {"LoopStart", integer(0)},
        {"LoopMode", integer(0)},
        {"PulsePosition", integer(0)},
        {"LoopCrossfadeLength", integer(0)},
        {"LoopCrossfadeType", integer(0)},
        {"TailLength", real(0.0)},
        {"TailLoopPosition", real(0.5)},
        {"NumLoopRepeats", integer(0)},
    };
    return table;
}

const RecordTable<LayerArgs>& layer_table() {
    static const RecordTable<LayerArgs> table = {
        {"active", true},
        {"volume",
         [](const LayerArgs& a) {
             // The same gain goes into both the coefficient and the control value, with no
             // conversion between them; only the law number depends on the mode.
             return Json{{"gainCoefficient", real(a.gain)},
                         {"controlValue", real(a.gain)},
                         {"law", integer(a.quadrant_mode ? 1 : 0)}};
         }},
        {"pan", [](const LayerArgs& a) { return real(a.pan); }},
        {"pitch", real(0.0)},
        {"coarseTune", integer(0)},
        {"fineTune", [](const LayerArgs& a) { return integer(a.fine_tune); }},
        {"velocityStart", integer(0)},
        {"velocityEnd", integer(127)},
        {"sampleStart", integer(0)},
        {"sampleEnd", integer(0)},
        {"loop", false},
        {"loopStart", integer(0)},
        {"loopEnd", integer(0)},
        {"loopCrossfadeLength", integer(0)},
        {"loopFineTune", integer(0)},
        {"mute", false},
        {"rootNote", integer(0)},
        {"keyTrackEnable", false},
        {"sampleName", [](const LayerArgs& a) { return Json(a.sample_name); }},
        {"sampleFile", [](const LayerArgs& a) { return Json(a.sample_file); }},
        {"sliceIndex",
         [](const LayerArgs& a) {
             // The `||` binds tighter than the `?:`, so either condition gives 129. Outside
             // quadrant mode, a layer with a file gets 128, a blank layer on a pad that has
             // samples gets 129, and a blank layer on a pad without samples gets 128. In quadrant
             // mode it is 129 in all of these cases.
             const bool empty_slot_on_filled_pad = a.pad_has_samples && a.file_is_blank;
             return integer(a.quadrant_mode || empty_slot_on_filled_pad ? 129 : 128);
         }},
        {"direction", integer(0)},
        {"offset", integer(0)},
        {"sliceInfo", [](const LayerArgs& a) { return build_record(slice_info_table(), a); }},
        {"version", [](const LayerArgs& a) { return integer(a.quadrant_mode ? 9 : 5); }},
        {"pitchRandom", real(0.0)},
        {"VolumeRandom", real(0.0)},
        {"PanRandom", real(0.0)},
        {"OffsetRandom", real(0.0)},
        {"sliceIncrement", integer(0)},
        {"sliceCycleLength", integer(1)},
        {"sliceIncrementRngSeed", [](const LayerArgs& a) { return Json(a.slice_seed); }},
        {"playbackOffset", real(0.0), quadrant_only},
        {"layerLoopModeOverridesSliceLoopMode", false, quadrant_only},
        {"loopMode", integer(0), quadrant_only},
        {"oscillatorMode", false},
        {"oscillatorType", integer(0)},
        {"oscillatorDecay", real(1.0)},
        {"oscillatorParams", Json::array({real(0.0), real(0.0), real(0.0), real(0.0), real(0.0)})},
        {"oscillatorStartPhase", real(0.0)},
    };
    return table;
}

}  // namespace

// With 0.5 and true, Decay becomes {"value0":0.5} and DecayFromEnd becomes {"value0":true}; the
// other rows are constant.
Json xtd_envelope(double decay, bool decay_from_end) {
    return build_record(envelope_table(), EnvelopeArgs{decay, decay_from_end});
}

Json xtd_lfo(std::uint32_t version, bool reset) { return build_record(lfo_table(), LfoArgs{version, reset}); }

// The parameters run type first, version second, while the table writes version first. Both have
// the same type, so swapped arguments would compile unnoticed.
Json xtd_filter_data(std::uint32_t filter_type, std::uint32_t version) {
    return build_record(filter_table(), FilterArgs{filter_type, version});
}

Json xtd_mixable(std::uint32_t destination) { return build_record(mixable_table(), MixableArgs{destination}); }

// Links differ only in source and target; the amount of -1.0 and the other settings are the same
// for each.
Json quadrant_mod_link(std::uint32_t source, std::uint32_t target) {
    return build_record(quadrant_mod_link_table(), ModLinkArgs{source, target});
}

// Gives the keys value0 to value7, each with its own copy of an empty text and an empty list.
Json empty_macro_scene_data() {
    return numbered_copies(8, Json{{"first", ""}, {"second", Json::array()}});
}

Json xtd_layer(const std::string& sample_name, const std::string& sample_file, std::uint64_t slice_end,
               std::int32_t fine_tune, std::uint64_t slice_seed, double pan, double gain,
               bool pad_has_samples, bool quadrant_mode) {
    // Filled by position, so this order must match the members of `LayerArgs`; swapping neighbours
    // of one type, such as pan and gain, would still compile. A file of only white space counts as
    // blank here, yet sampleFile is still written untrimmed.
    const LayerArgs args{sample_name, sample_file, slice_end,       fine_tune,     slice_seed,
                         pan,         gain,        pad_has_samples, quadrant_mode,
                         unicode::trim(sample_file).empty()};
    return build_record(layer_table(), args);
}

}  // namespace tessaloom::mpc
