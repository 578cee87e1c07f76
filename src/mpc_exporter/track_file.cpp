/*
 * Turns a list of program samples into an MPC track file: a few header lines and compact JSON,
 * packed with gzip. A plan comes first, which normalises the entries, picks single-pad or quadrant
 * mode and puts samples on pads. The document is then written with a marker in place of the
 * instruments array, and the instrument records are built on several threads and passed on in pad
 * order between the two halves. Those threads share the plan without a lock, so every sample end
 * must be measured before they start. The same pieces end up either in one string or in a gzip
 * stream.
 */
#include "mpc_exporter/track_file.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <map>
#include <optional>

#include <zlib.h>

#include "base/unicode_text.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/file_write.h"
#include "mpc_exporter/pad_colours.h"
#include "mpc_exporter/track_json.h"
#include "mpc_exporter/track_records.h"

namespace tessaloom::mpc {

namespace {

constexpr std::size_t pad_count = 128;
// build_layers tops each pad up to this number with empty layers. Pad seeds lie 10 apart, so with
// more than 10 layers the seeds of neighbouring pads would overlap.
constexpr std::size_t layers_per_instrument = 8;
constexpr std::size_t quadrant_pads = 16;
// One below the quadrant threshold: a list of 64 entries or more is always planned in quadrant
// mode, so this cap drops no entry.
constexpr std::size_t max_single_pads = 63;
// Just what quadrant mode can place: 16 pads with 4 layers each.
constexpr std::size_t quadrant_entry_threshold = 64;
constexpr std::size_t modulation_links_per_instrument = 32;
constexpr std::uint64_t first_slice_seed = 910367360;
constexpr std::int64_t first_random_play_seed = 913481;
// The single-precision 0.047244 widened to 64 bits; the MPC writes it with all its digits.
const double short_envelope_decay = static_cast<double>(0.047244f);

using PadGroup = std::vector<const ProgramSample*>;

// Everything one file needs, worked out before the first record is built.
struct TrackPlan {
    bool quadrant = false;
    std::string program_name;
    std::filesystem::path output_path;
    std::filesystem::path sample_folder;
    // False when the output path is empty or only a root. slice_end_for then looks for no files
    // and answers with the default end.
    bool has_parent = false;
    // Blank entries stay in the list, because the position of an entry decides its pad.
    std::vector<ProgramSample> entries;  // normalised
    // The pointers lead into entries of this same plan. Moving a plan keeps them valid, since the
    // vector's storage moves along; copying one, or adding entries after place_on_pads, would
    // leave them pointing at the wrong storage.
    std::array<PadGroup, pad_count> groups;
    std::map<std::string, std::uint64_t> measured_ends;  // one measurement per file name
};

// The file's own stem wins, so the program, the track and the sample folder carry the name the
// user sees on disk. It is returned untrimmed; a blank or malformed stem falls back to the kit
// name.
std::string program_name_for(std::string_view kit_name, const std::filesystem::path& output_path) {
    const std::string stem = output_path.stem().string();
    if (unicode::is_valid_utf8(stem) && !unicode::trim(stem).empty()) return stem;
    return safe_export_name(kit_name);
}

// Fills the pad groups from the finished entry list. Only entries with a file name get into a
// group, so the later steps can rely on a non-empty file for each member, and an empty group means
// a silent pad.
void place_on_pads(TrackPlan& plan) {
    const auto& entries = plan.entries;
    const auto has_file = [&](std::size_t index) { return index < entries.size() && !entries[index].file.empty(); };
    if (!plan.quadrant) {
        for (std::size_t pad = 0; pad < std::min(entries.size(), max_single_pads); ++pad) {
            if (has_file(pad)) plan.groups[pad] = {&entries[pad]};
        }
    } else if (entries.size() < quadrant_entry_threshold) {
        // Quadrant mode forced by the caller: one entry per pad, on all four layers.
        for (std::size_t pad = 0; pad < quadrant_pads; ++pad) {
            // Repeats one pointer four times, so the variations give the same sample four slightly
            // different layers. Entries from the 17th on get no pad here but still appear in the
            // track's sample list.
            if (has_file(pad)) plan.groups[pad] = PadGroup(4, &entries[pad]);
        }
    } else {
        // Pad-major: pad p takes entries 4p..4p+3; a blank one repeats the first with a file.
        for (std::size_t pad = 0; pad < quadrant_pads; ++pad) {
            // Pad 2 takes entries 8 to 11. If 8 and 10 are blank, the fallback is 9 and the layers
            // become 9, 9, 9, 11. Entries after the 64th reach no pad.
            const std::size_t first = 4 * pad;
            const ProgramSample* fallback = nullptr;
            for (std::size_t index = first; index < first + 4 && !fallback; ++index) {
                if (has_file(index)) fallback = &entries[index];
            }
            // With no file among the four entries the group stays empty, and the pad is written
            // like an unused one.
            if (!fallback) continue;
            for (std::size_t index = first; index < first + 4; ++index) {
                plan.groups[pad].push_back(has_file(index) ? &entries[index] : fallback);
            }
        }
    }
}

// The steps build on each other: the folder needs the program name, the mode needs the number of
// entries, and placing needs both the mode and the complete entry list, whose addresses it keeps.
TrackPlan make_plan(std::string_view kit_name, const std::vector<ProgramSample>& samples,
                    const std::filesystem::path& output_path, bool quadrant) {
    TrackPlan plan;
    plan.output_path = output_path;
    plan.program_name = program_name_for(kit_name, output_path);
    plan.has_parent = output_path.has_relative_path();
    // For out/Kit.xtd this is out/Kit_[TrackData].
    plan.sample_folder = output_path.parent_path() / (plan.program_name + "_[TrackData]");
    plan.entries.reserve(samples.size());
    for (const ProgramSample& sample : samples) {
        plan.entries.push_back({sample.name, bare_sample_file_name(unicode::trim(sample.file)), sample.category});
    }
    // The caller can force quadrant mode but cannot turn it off for 64 entries or more.
    plan.quadrant = quadrant || plan.entries.size() >= quadrant_entry_threshold;
    place_on_pads(plan);
    return plan;
}

// Finds the slice end of a file and remembers it by name, so a sample on several layers is
// measured once. The first call for a name changes the plan; later calls only search the map,
// which is what lets threads call this at the same time once all names are known.
std::uint64_t slice_end_for(TrackPlan& plan, const std::string& file) {
    if (!plan.has_parent) return default_slice_end;
    if (const auto found = plan.measured_ends.find(file); found != plan.measured_ends.end()) return found->second;
    // With an error code these tests answer false instead of throwing, so a folder that cannot be
    // read leads to the default end and does not stop the export.
    std::error_code ignored;
    std::uint64_t end = default_slice_end;
    const std::filesystem::path in_sample_folder = plan.sample_folder / file;
    const std::filesystem::path beside_track = plan.output_path.parent_path() / file;
    // The sample folder has precedence. The place beside the track is tried only when the folder
    // holds nothing of that name.
    if (std::filesystem::exists(in_sample_folder, ignored)) {
        end = wav_end_frame_for_slice_info(in_sample_folder);
    } else if (std::filesystem::is_regular_file(beside_track, ignored)) {
        end = wav_end_frame_for_slice_info(beside_track);
    }
    // The default is stored as well, so a file that was not found is not looked for again.
    plan.measured_ends.emplace(file, end);
    return end;
}

// The first layer speaks for the whole pad: its category decides the mute group even when the
// other layers belong to different categories. An empty pad gives an empty text, which matches no
// mute word.
std::string lower_category(const PadGroup& group) {
    return group.empty() ? std::string() : unicode::to_lower(group.front()->category);
}

// Plain substring search, case included, so callers must lower the text first and write the words
// in lower case.
bool contains_any(const std::string& text, std::initializer_list<std::string_view> words) {
    for (const std::string_view word : words) {
        if (text.find(word) != std::string::npos) return true;
    }
    return false;
}

// Hats choke each other, basses choke each other, vocals and loops choke each other.
int mute_group_for(const std::string& lowered_category) {
    // The first match wins, so the order of these tests is a rule of its own: "hat loop" goes to
    // group 1 and "808 loop" to group 2, and neither gets to the loop test.
    if (contains_any(lowered_category, {"hat"})) return 1;
    if (contains_any(lowered_category, {"bass", "808"})) return 2;
    if (contains_any(lowered_category, {"vocal", "loop", "chop"})) return 3;
    return 0;
}

// Quadrant layers 2-4 are nudged in tune, pan and level so that repeated hits do not sound
// machine-identical; kicks and basses stay centred and in tune.
struct Variation {
    std::int32_t fine_tune;
    double pan;
    double gain;
};
constexpr Variation neutral_variation{0, 0.5, 1.0};
// Indexed by layer position; the neutral entry at index 0 keeps the index equal to the position.
constexpr std::array<Variation, 4> quadrant_variations = {
    {neutral_variation, {2, 0.56, 1.0}, {-2, 0.44, 0.95}, {3, 0.5, 1.0}}};

// Looks at the category of the layer's own sample, not at that of the pad, so a kick layer stays
// neutral next to a varied snare layer. A snare at position 2 gets tune -2, pan 0.44 and gain
// 0.95.
Variation variation_for(const TrackPlan& plan, const ProgramSample& member, std::size_t position) {
    // The upper bound also keeps the index inside the table of four.
    if (!plan.quadrant || position == 0 || position > 3) return neutral_variation;
    if (contains_any(unicode::to_lower(member.category), {"kick", "bass", "808"})) return neutral_variation;
    return quadrant_variations[position];
}

Json build_layers(TrackPlan& plan, std::size_t pad) {
    const PadGroup& group = plan.groups[pad];
    Json layers = Json::array();
    // Pad 1 gets seeds 910367370 to 910367377 for its eight layers and pad 2 starts at 910367380,
    // so no two layers of a file share a seed.
    const std::uint64_t pad_seed = first_slice_seed + 10 * pad;
    for (std::size_t position = 0; position < group.size(); ++position) {
        const ProgramSample& member = *group[position];
        const Variation variation = variation_for(plan, member, position);
        layers.push_back(xtd_layer(sample_display_name(member), member.file, slice_end_for(plan, member.file),
                                   variation.fine_tune, pad_seed + position, variation.pan, variation.gain, true,
                                   plan.quadrant));
    }
    // Filler layers carry on the seed sequence where the samples stopped, so a layer's seed
    // depends only on its pad and position and not on how many samples the pad has.
    for (std::size_t position = group.size(); position < layers_per_instrument; ++position) {
        layers.push_back(xtd_layer({}, {}, 0, 0, pad_seed + position, 0.5, 1.0, !group.empty(), plan.quadrant));
    }
    return layers;
}

Json default_mod_link() {
    return Json{{"link.source", integer(0)},      {"link.target", integer(0)},   {"link.min", real(0.0)},
                {"link.max", real(1.0)},          {"link.amount", real(1.0)},    {"link.viaSource", integer(0)},
                {"link.viaAmount", real(1.0)},    {"link.shaper", integer(0)},   {"link.shaperAmount", real(1.0)},
                {"version", integer(1)},          {"link.bipolar", false}};
}

// ---- Instruments -------------------------------------------------------------------------

// The parts every instrument carries an equal copy of, built and written once per file.
struct SharedParts {
    // The table generators return copies of these three parts and never move them out, because all
    // the records, on all threads, read the same object.
    Json synth_section;
    Json mixer;
    Json pad_effects;
};

Json build_synth_section(bool quadrant) {
    // The number agrees with the version field of the instrument record around the section: 25 in
    // the quadrant table, 15 in the single-pad one. It is also passed on to the filter and LFO
    // builders, so a change has to cover all of them.
    const std::uint32_t version = quadrant ? 25 : 15;
    Json section = Json::object();
    section["version"] = integer(version);
    section["filterData"] = Json{{"value0", xtd_filter_data(2, version)}, {"value1", xtd_filter_data(0, version)}};
    section["filterSerialRouting"] = false;
    section["filterBlend"] = real(0.5);
    // The second LFO gets true in both modes; only the first one follows the quadrant flag.
    section["lfoData"] = Json{{"value0", xtd_lfo(version, quadrant)}, {"value1", xtd_lfo(version, true)}};
    section["velocityToStart"] = real(0.0);
    section["filterEnvelope"] = xtd_envelope(short_envelope_decay, true);
    section["ampEnvelope"] = xtd_envelope(1.0, false);
    section["pitchEnvelope"] = xtd_envelope(short_envelope_decay, true);
    section["pitchEnvelopeAmount"] = real(0.5);
    section["randomisationScale"] = real(1.0);
    section["attackRandom"] = real(0.0);
    section["decayRandom"] = real(0.0);
    section["auxEnvelope"] = xtd_envelope(short_envelope_decay, true);
    section["auxEnvelopeAmount"] = real(1.0);
    section["rampData"] = Json{{"value0", real(0.0)}, {"value1", real(0.0)}};
    section["driftSpeed"] = real(0.0);
    section["velocityToPitch"] = real(0.0);
    section["velocitySensitivity"] = real(1.0);
    section["velocityToPan"] = real(0.0);
    return section;
}

SharedParts build_shared_parts(bool quadrant) {
    // The position in this list becomes the key: the 9 at index 1 is written as "value1".
    // Reordering the numbers therefore changes the record.
    static constexpr std::array<int, 8> effect_types = {0, 9, 1, 2, 3, 7, 4, 13};
    Json effects = Json::object();
    for (std::size_t index = 0; index < effect_types.size(); ++index) {
        effects["value" + std::to_string(index)] =
            Json{{"fxType", integer(effect_types[index])}, {"fxValue", real(0.0)}};
    }
    return {prewritten(build_synth_section(quadrant)), prewritten(xtd_mixable(0)),
            prewritten(Json{{"padEffectsData", std::move(effects)}})};
}

struct InstrumentArgs {
    std::size_t pad;
    bool has_samples;
    int mute_group;
    // Held by reference, so the shared parts must outlive the record being built.
    const SharedParts& shared;
    // Built for this one record: the generators move them into place (hence mutable).
    mutable Json layers;
    // Stays null in single-pad mode, whose table has no field for it.
    mutable Json mod_links;  // quadrant mode only
    Json articulation;       // quadrant mode only
};

Json four_zero_targets() {
    return Json{{"value0", integer(0)}, {"value1", integer(0)}, {"value2", integer(0)}, {"value3", integer(0)}};
}

const RecordTable<InstrumentArgs>& single_pad_instrument_table() {
    // Built on the first call and then read by all threads; the language makes the others wait
    // until that first construction is done. The fixed values are the same for every pad, while
    // the lambdas fetch what differs from the arguments. Those for layers move their value out, so
    // a set of arguments serves one record only.
    static const RecordTable<InstrumentArgs> table = {
        {"version", integer(15)},
        {"coarseTune", integer(0)},
        {"fineTune", integer(0)},
        {"monophonic", true},
        {"polyphony", integer(1)},
        {"lowNote", integer(0)},
        {"highNote", integer(127)},
        {"ignoreBaseNote", false},
        {"zonePlayTime", integer(1)},
        {"whichMuteGroup", [](const InstrumentArgs& a) { return integer(a.mute_group); }},
        {"muteTargets", four_zero_targets()},
        {"simultPlayTargets", four_zero_targets()},
        {"synthSection", [](const InstrumentArgs& a) { return a.shared.synth_section; }},
        {"triggerMode", integer(0)},
        {"tempo", real(120.0)},
        {"bpmLock", true},
        {"warpEnable", false},
        {"stretchPercentage", integer(100)},
        {"layersv", [](const InstrumentArgs& a) { return std::move(a.layers); }},
        {"editAllLayers", false},
        {"articulationType", integer(0)},
        {"articulationSpeed", real(0.5)},
        {"userSelectableWarpPoolIndex", integer(0)},
        {"mixable", [](const InstrumentArgs& a) { return a.shared.mixer; }},
        {"padEffects", [](const InstrumentArgs& a) { return a.shared.pad_effects; }},
    };
    return table;
}

const RecordTable<InstrumentArgs>& quadrant_instrument_table() {
    // Differs from the single-pad table in more than added fields: the version is 25, the warp
    // pool index is 14, zonePlayTime depends on whether the pad has samples, and four numbered
    // articulations replace the two flat articulation fields. The random play seed rises with the
    // pad, so pad 5 gets 913486.
    static const RecordTable<InstrumentArgs> table = {
        {"version", integer(25)},
        {"coarseTune", integer(0)},
        {"fineTune", integer(0)},
        {"monophonic", true},
        {"polyphony", integer(1)},
        {"lowNote", integer(0)},
        {"highNote", integer(127)},
        {"ignoreBaseNote", false},
        {"zonePlayTime", [](const InstrumentArgs& a) { return integer(a.has_samples ? 3 : 1); }},
        {"whichMuteGroup", [](const InstrumentArgs& a) { return integer(a.mute_group); }},
        {"muteTargets", four_zero_targets()},
        {"simultPlayTargets", four_zero_targets()},
        {"synthSection", [](const InstrumentArgs& a) { return a.shared.synth_section; }},
        {"triggerMode", integer(0)},
        {"tempo", real(120.0)},
        {"bpmLock", true},
        {"warpEnable", false},
        {"stretchPercentage", integer(100)},
        {"layersv", [](const InstrumentArgs& a) { return std::move(a.layers); }},
        {"editAllLayers", false},
        {"articulationUseXY", false},
        {"articulations", [](const InstrumentArgs& a) { return numbered_copies(4, a.articulation); }},
        {"userSelectableWarpPoolIndex", integer(14)},
        {"velocityScale", real(1.0)},
        {"chopProperties",
         Json{{"version", integer(1)}, {"chopMode", integer(0)}, {"chopThreshold", integer(65)},
              {"chopMinSliceTime", integer(100)}, {"chopRegions", integer(16)}, {"chopBars", integer(1)},
              {"chopBeats", integer(4)}, {"chopTimeSignature", integer(2)}}},
        {"layerCrossfade", integer(0)},
        {"layerCrossfadeX", real(0.0)},
        {"layerCrossfadeY", real(0.0)},
        {"mixable", [](const InstrumentArgs& a) { return a.shared.mixer; }},
        {"padEffects", [](const InstrumentArgs& a) { return a.shared.pad_effects; }},
        {"noteCounters", Json{{"value0", integer(2)}, {"value1", integer(2)}}},
        {"modLinks", [](const InstrumentArgs& a) { return std::move(a.mod_links); }},
        {"randomPlaySeed",
         [](const InstrumentArgs& a) { return integer(first_random_play_seed + static_cast<std::int64_t>(a.pad)); }},
        {"midiOutChannel", integer(0)},
        {"midiOutNote", integer(0)},
        {"midiOutBehaviour", integer(1)},
    };
    return table;
}

Json articulation_object() {
    return Json{{"version", integer(25)},           {"articulationType", integer(0)},
                {"articulationSpeed", real(0.5)},   {"articulationDynamics", real(0.5)},
                {"articulationStereo", real(1.0)},  {"articulationSpeedScaling", integer(1)}};
}

// Builds one record from the plan and the shared parts. Worker threads run this for different pads
// at once, so it must not change anything they have in common; the arguments and the layers belong
// to this call alone.
Json build_instrument(TrackPlan& plan, const SharedParts& shared, std::size_t pad) {
    const PadGroup& group = plan.groups[pad];
    // The mute group is worked out in both modes, from the category of the pad's first sample.
    InstrumentArgs args{pad, !group.empty(), mute_group_for(lower_category(group)), shared, build_layers(plan, pad),
                        Json(), Json()};
    if (!plan.quadrant) return build_record(single_pad_instrument_table(), args);

    // Written once for the whole process, as neither depends on the kit. Initialising a local
    // static is synchronised by the language, so several threads may arrive here together.
    static const Json default_link = prewritten(default_mod_link());
    static const Json articulation = prewritten(articulation_object());
    args.mod_links = Json::array();
    // A pad with samples gets these two links and 30 default ones, an empty pad 32 default ones,
    // so the list has the same length on all pads.
    if (!group.empty()) {
        args.mod_links.push_back(quadrant_mod_link(29, 153));
        args.mod_links.push_back(quadrant_mod_link(30, 154));
    }
    while (args.mod_links.size() < modulation_links_per_instrument) args.mod_links.push_back(default_link);
    args.articulation = articulation;
    return build_record(quadrant_instrument_table(), args);
}

// ---- Program, drum and track --------------------------------------------------------------

Json midi_events_filter() {
    // Used by both the program and the track record, which therefore carry equal filters.
    return Json{{"channelFilterData", Json{{"channel", integer(255)}}},
                {"velocityFilterData", Json{{"min", real(0.0)}, {"max", real(1.0)}}},
                {"noteFilterData", Json{{"noteRange", Json{{"type", integer(2)}, {"data", std::string(128, '1')}}}}},
                {"automationFilterData", Json{{"filteredParams", std::string(17, '0')}}}};
}

Json free_running_lfo() {
    return Json{{"version", integer(15)}, {"lfoLevel", real(1.0)}, {"lfoWaveformType", integer(0)},
                {"lfoRate", real(0.5)},   {"lfoSync", integer(0)}};
}

// The three 128-entry pad maps, "value0" to "value127".
struct PadMaps {
    // One colour number per pad, with 0 for a pad without samples.
    Json colours = Json::object();
    Json notes = Json::object();
    Json groups = Json::object();
};

// Works out all three maps in one pass. Notes start at 36 and wrap: pad 91 plays note 127, pad 92
// gets (92 + 36) % 128 = 0, and pad 127 gets 35, so each note is used exactly once.
PadMaps build_pad_maps(const TrackPlan& plan) {
    PadMaps maps;
    for (std::size_t pad = 0; pad < pad_count; ++pad) {
        const std::string key = "value" + std::to_string(pad);
        const PadGroup& group = plan.groups[pad];
        std::uint32_t colour = 0;
        if (!group.empty()) {
            colour = get_pad_color(group.front()->category);
            // Zero already stands for an empty pad, so a category without a colour of its own
            // takes the percussion colour and the pad still shows as used.
            if (colour == 0) colour = percussion_pad_color;
        }
        maps.colours[key] = integer(colour);
        // Pad 0 plays note 36 (C1), as on the hardware; the top 36 pads wrap to notes 0-35.
        maps.notes[key] = integer(static_cast<std::int64_t>((pad + 36) % 128));
        maps.groups[key] = integer(0);
    }
    return maps;
}

struct DrumArgs {
    bool quadrant;
    // The generators copy from the maps and do not move them, since the drum and the program
    // record read the same object.
    const PadMaps& maps;
    mutable Json instruments;  // moved into the record by its generator
};

const RecordTable<DrumArgs>& drum_table() {
    // The last field has a condition as a third element: drumVersion belongs to the record only in
    // quadrant mode. The instruments field receives the placeholder and not the real array.
    static const RecordTable<DrumArgs> table = {
        {"version", integer(8)},
        {"pitch", real(0.0)},
        {"coarseTune", integer(0)},
        {"fineTune", integer(0)},
        {"monophonic", false},
        {"poliphony", integer(0)},  // the MPC's own spelling for the drum object
        {"portamentoTime", real(0.0)},
        {"portamentoLegato", false},
        {"padGroup", [](const DrumArgs& a) { return a.maps.groups; }},
        {"instruments", [](const DrumArgs& a) { return std::move(a.instruments); }},
        {"driftSpeed", real(0.0)},
        {"portamentoQuantised", false},
        {"monoRetrigger", false},
        {"freeRunningLfoData", numbered_copies(2, free_running_lfo())},
        {"drumVersion", integer(12), [](const DrumArgs& a) { return a.quadrant; }},
    };
    return table;
}

struct ProgramArgs {
    bool quadrant;
    const std::string& name;
    const PadMaps& maps;
    mutable Json drum;  // moved into the record by its generator
};

// The condition attached to each field that only quadrant programs have. It is asked with the
// arguments of the record being built, so one table can serve both modes.
bool program_in_quadrant_mode(const ProgramArgs& a) { return a.quadrant; }

const RecordTable<ProgramArgs>& program_table() {
    // Filled by a lambda because part of the field names is put together in a loop. The mode must
    // not be tested in there: the table is built once and later serves files of either mode.
    static const RecordTable<ProgramArgs> table = [] {
        RecordTable<ProgramArgs> fields = {
            {"version", [](const ProgramArgs& a) { return integer(a.quadrant ? 4 : 2); }},
            {"name", [](const ProgramArgs& a) { return Json(a.name); }},
            {"type", integer(0)},
            {"programPads",
             [](const ProgramArgs& a) {
                 return Json{{"Universal", wrapped(false)},      {"Type", wrapped(integer(5))},
                             {"universalPad", integer(0xFF00)},  {"pads", a.maps.colours},
                             {"UnusedPads", wrapped(integer(1))}, {"PadsFollowTrackColour", wrapped(false)}};
             }},
            {"customQLinks", Json::array()},
            {"transpose", integer(0)},
            {"midiKillGroup", integer(-1)},
            {"chainID", integer(0)},
            {"midiEventsFilter", midi_events_filter()},
            {"mixable", xtd_mixable(2)},
            {"customisable", Json{{"mapping", Json::array()}}},
            {"renderable", Json{{"sendToCueBus", false}}},
            {"xfaderRoute", integer(0)},
            {"padNoteMap", [](const ProgramArgs& a) { return Json{{"noteForPad", a.maps.notes}}; }},
            {"drum", [](const ProgramArgs& a) { return std::move(a.drum); }},
            {"fxRackQLinks", Json::array()},
            {"customMacroSceneData", empty_macro_scene_data()},
            {"fxRackMacroSceneData", empty_macro_scene_data()},
        };
        // Quadrant mode: per macro control an assignment list and a scene table, for the
        // custom and the FX-rack banks. The crossfader's list alone takes a plural name.
        for (const std::string control : {"XFader", "XYPad1", "XYPad2", "XYPad3", "XYPad4", "PadGrid", "EnvFollower"}) {
            // For the crossfader and the custom bank the two names are base.customXFaders and
            // base.customXFaderMacroSceneData. The plural applies to the list only, so the scene
            // table below uses the plain control name.
            const std::string list_name = control == "XFader" ? "XFaders" : control;
            for (const std::string bank : {"base.custom", "base.fxRack"}) {
                // Seven controls, two banks and two fields each give 28 entries, with a control's
                // list directly before its scene table.
                fields.emplace_back(bank + list_name, Json::array(), program_in_quadrant_mode);
                fields.emplace_back(bank + control + "MacroSceneData", empty_macro_scene_data(),
                                    program_in_quadrant_mode);
            }
        }
        fields.emplace_back("base.customPhysicalPadsAssignments", Json::array(), program_in_quadrant_mode);
        fields.emplace_back("base.fxRackPhysicalPadsAssignments", Json::array(), program_in_quadrant_mode);
        fields.emplace_back("base.assignablePhysicalPadsTrackModeSelectedPad", integer(0), program_in_quadrant_mode);
        fields.emplace_back("base.assignablePhysicalPadsFXModeSelectedPad", integer(0), program_in_quadrant_mode);
        return fields;
    }();
    return table;
}

// The name is a reference into the plan, while the two large values are owned here and handed over
// to the record, which saves copying the whole program subtree.
struct TrackArgs {
    const std::string& name;
    mutable Json samples;  // moved into the record by their generators
    mutable Json program;
};

const RecordTable<TrackArgs>& track_table() {
    static const RecordTable<TrackArgs> table = {
        {"version", integer(5)},
        {"name", [](const TrackArgs& a) { return Json(a.name); }},
        {"volume", real(1.0)},
        {"volumeKnown", false},
        {"pan", real(0.5)},
        {"panKnown", false},
        {"mute", false},
        {"solo", false},
        {"cvPort", integer(0)},
        {"gatePort", integer(1)},
        {"length", integer(0)},
        {"velocityScale", real(1.0)},
        {"muteGroup", integer(0)},
        {"transposition", integer(0)},
        {"colour", integer(0x29B574)},
        {"padsFollowTrackColour", false},
        {"skipFromRowLaunch", false},
        {"samples", [](const TrackArgs& a) { return std::move(a.samples); }},
        {"program", [](const TrackArgs& a) { return std::move(a.program); }},
        {"lengthFollowsSequenceLength", true},
        {"midiEventsFilter", midi_events_filter()},
        {"arrangementClipMap", Json::array()},
        {"sharedClipMap", Json::array()},
        {"recordArm", true},
        {"midiBankAndProgramNumber",
         Json{{"midiBankEnable", false}, {"midiBankMsb", integer(0)}, {"midiBankLsb", integer(0)},
              {"midiProgramNumberEnable", false}, {"midiProgramNumber", integer(0)}}},
        {"midiInputRoute",
         Json{{"inputPort",
               Json{{"type", integer(0)}, {"deviceName", "All Ports"}, {"deviceId", ""}, {"os", "Windows"}}},
              {"inputChannel", integer(0)}}},
        {"midiOutputRoute",
         Json{{"outputPort", Json{{"type", integer(1)}, {"deviceName", "<none>"}, {"deviceId", ""}, {"os", "Windows"}}},
              {"outputChannel", integer(0)}}},
        {"midiMonitorable", Json{{"state", integer(2)}}},
    };
    return table;
}

// Every distinct sample file of the input, in list order, also those no pad uses.
Json track_sample_list(const TrackPlan& plan) {
    // Goes through the entries and not the pads, which is how unplaced samples get in. Names are
    // compared exactly, so "Kick.wav" and "kick.wav" are two files, and the first entry with a
    // file supplies the display name.
    Json list = Json::array();
    // Points into the plan's entries, which do not change while the list is built.
    std::vector<const std::string*> kept;
    for (const ProgramSample& entry : plan.entries) {
        if (entry.file.empty()) continue;
        bool seen = false;
        for (const std::string* file : kept) seen = seen || *file == entry.file;
        if (seen) continue;
        kept.push_back(&entry.file);
        list.push_back(Json{{"version", integer(1)}, {"name", sample_display_name(entry)}, {"path", entry.file},
                            {"loadImpl", integer(0)}});
    }
    return list;
}

// Stands in the document for the instruments array, whose 128 records are most of the file and
// are written one by one (see TrackText). Raw control bytes never occur in compact JSON text
// (they are escaped inside strings), so the marker cannot be mistaken for content.
constexpr std::string_view instruments_marker = "\x01instruments\x01";

Json instruments_placeholder() { return prewritten_text(instruments_marker); }

// Works from the inside out: the drum is moved into the program, the program into the track, and
// the track under "data". The program name serves as the name of both the program and the track.
Json build_document_without_instruments(const TrackPlan& plan, const PadMaps& maps) {
    Json drum = build_record(drum_table(), DrumArgs{plan.quadrant, maps, instruments_placeholder()});
    Json program = build_record(program_table(), ProgramArgs{plan.quadrant, plan.program_name, maps, std::move(drum)});
    Json track = build_record(track_table(), TrackArgs{plan.program_name, track_sample_list(plan), std::move(program)});
    return Json{{"data", std::move(track)}};
}

// The whole text of a track file in three parts: what comes before the instruments array (the
// header lines and the document up to it), the array's records, and what follows it.
struct TrackText {
    // Ends with the opening bracket of the instruments array, so the first record can follow
    // directly.
    std::string before;
    // Starts with the closing bracket of the array and continues with the rest of the document.
    std::string after;
    // Must stay declared ahead of shared: members are initialised in the order of declaration, and
    // shared is built from plan.quadrant.
    TrackPlan plan;
    SharedParts shared;

    TrackText(std::string_view kit_name, const std::vector<ProgramSample>& samples,
              const std::filesystem::path& output_path, bool quadrant)
        : plan(make_plan(kit_name, samples, output_path, quadrant)), shared(build_shared_parts(plan.quadrant)) {
        // Every sample end is measured here, so the records can then be built on any thread.
        for (const PadGroup& group : plan.groups) {
            for (const ProgramSample* member : group) (void)slice_end_for(plan, member->file);
        }
        const std::string document = write_compact_json(build_document_without_instruments(plan, build_pad_maps(plan)));
        // The marker occurs once, where the drum record has its instruments field. Cutting there
        // removes it from both halves, and the two brackets added below take its place.
        const std::size_t marker = document.find(instruments_marker);
        before = "ACVS\n";
        before += plan.quadrant ? track_header_version_quadrant : track_header_version_16_pads;
        before += "\nSerialisableTrackData\njson\nWindows\n";
        before.append(document, 0, marker);
        before += '[';
        after = ']';
        after.append(document, marker + instruments_marker.size());
    }

    // The text of instrument `pad` (without the separating comma). Only reads the plan.
    std::string instrument(std::size_t pad) const {
        // The cast is needed because slice_end_for may add to the plan's map. The constructor has
        // already asked for each file that is on a pad, so here the map is only searched. A new
        // call that could add an entry at this point would be a data race.
        return write_compact_json(build_instrument(const_cast<TrackPlan&>(plan), shared, pad));
    }
};

// Feeds text into one gzip stream at level 6 (the header fields fixed as in gzip_compress). The
// compressed bytes do not depend on how the text is cut into pieces.
class GzipStream {
public:
    GzipStream() {
        // 15 window bits plus 16 select the gzip wrapper instead of the zlib one.
        ok_ = deflateInit2(&stream_, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        if (!ok_) return;
        // Kept apart from ok_, which can turn false later: the destructor must release the encoder
        // after a failed write too, but not when it was never set up.
        initialised_ = true;
        header_.time = 0;
        header_.os = 255;
        header_.name = Z_NULL;
        header_.comment = Z_NULL;
        header_.extra = Z_NULL;
        // Has to come before the first deflate call, which may write the header. zlib keeps the
        // pointer, so header_ must live as long as the stream.
        deflateSetHeader(&stream_, &header_);
    }
    ~GzipStream() {
        if (initialised_) deflateEnd(&stream_);
    }
    // The encoder's state points back at stream_ and header_, so a copy would share and then
    // release the same state. Deleting the copy operations also rules out moving.
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    void write(std::string_view text) { run(text, Z_NO_FLUSH); }
    // The whole compressed stream, or nothing when the encoder failed.
    std::optional<std::string> finish() {
        // Flushes what the encoder still holds and writes the gzip trailer. Call it once, after
        // the last write, because the result is moved out.
        run({}, Z_FINISH);
        if (!ok_ || !finished_) return std::nullopt;
        return std::move(compressed_);
    }

private:
    void run(std::string_view text, int flush) {
        // The first failure sticks: later pieces are ignored, and finish reports it, so callers
        // need not check each write.
        if (!ok_) return;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        stream_.avail_in = static_cast<uInt>(text.size());
        char chunk[1 << 14];
        // Each round offers a fresh chunk. A full chunk means that more output may be waiting, so
        // the loop goes on; room left over means that the input is used up, and the caller's text
        // is not needed after the return. When finishing, it also goes on until the stream end is
        // reported.
        do {
            stream_.next_out = reinterpret_cast<Bytef*>(chunk);
            stream_.avail_out = sizeof chunk;
            const int status = deflate(&stream_, flush);
            if (status == Z_STREAM_END) finished_ = true;
            // Z_BUF_ERROR only says that no progress was possible, for instance when the previous
            // round filled its chunk exactly and nothing was left, so it does not count as a
            // failure.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) ok_ = false;
            // Only the part that deflate filled: the chunk size less the room still free.
            compressed_.append(chunk, sizeof chunk - stream_.avail_out);
        } while (ok_ && (stream_.avail_out == 0 || (flush == Z_FINISH && !finished_)));
    }

    z_stream stream_{};
    gz_header header_{};
    std::string compressed_;
    bool ok_ = false;
    bool initialised_ = false;
    bool finished_ = false;
};

// Builds the instrument records on a few threads, in pad order as far as possible, while the
// calling thread feeds them to `sink` strictly in pad order.
template <class Sink>
void stream_instruments(const TrackText& text, Sink sink) {
    constexpr std::size_t most_workers = 8;
    // hardware_concurrency may answer 0, hence the lower bound of 1. With one worker no helper
    // starts and the calling thread builds each record just before passing it on.
    const std::size_t workers =
        std::min<std::size_t>(most_workers, std::max(1u, std::thread::hardware_concurrency()));
    // Sized up front and never resized, so threads can write different elements without a lock.
    std::vector<std::string> records(pad_count);
    std::vector<std::atomic<bool>> ready(pad_count);
    // The next pad nobody has taken. The atomic increment gives each pad to exactly one thread;
    // values from 128 on mean that no work is left.
    std::atomic<std::size_t> next{0};
    auto build = [&] {
        for (std::size_t pad = next++; pad < pad_count; pad = next++) {
            records[pad] = text.instrument(pad);
            // The release store comes after the record is complete and pairs with the acquire load
            // in the loop below, so whoever sees true also sees the finished text.
            ready[pad].store(true, std::memory_order_release);
            ready[pad].notify_one();
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back(build);
    for (std::size_t pad = 0; pad < pad_count; ++pad) {
        // Pads are taken in ascending order. So the number drawn here is either this pad, which is
        // then built on the spot, or a higher one, which shows that another thread already has
        // this pad. Either way the wait below is for a record that someone is building.
        if (!ready[pad].load(std::memory_order_acquire)) {
            // Build the next waiting record here rather than idle; then wait for this one.
            const std::size_t own = next++;
            if (own < pad_count) {
                records[own] = text.instrument(own);
                ready[own].store(true, std::memory_order_release);
                ready[own].notify_one();
            }
            // Returns at once if the flag is already true, for instance when this thread has just
            // built the pad itself.
            ready[pad].wait(false, std::memory_order_acquire);
        }
        // The comma goes before each record but the first, so none is left hanging before the
        // closing bracket.
        if (pad > 0) sink(std::string_view(","));
        sink(std::string_view(records[pad]));
        // Swapping with an empty string gives the memory back right away, while clear() could keep
        // it until all pads are through.
        std::string().swap(records[pad]);
    }
    // The helpers use the local vectors and the counter by reference, so they must have ended
    // before this function returns.
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace

std::string sample_display_name(const ProgramSample& entry) {
    // A blank name falls back to the file name. The reference stays valid because both choices are
    // members of the entry.
    const std::string& source = unicode::trim(entry.name).empty() ? entry.file : entry.name;
    const std::string bare = bare_sample_file_name(unicode::trim(source));
    const std::string lowered = unicode::to_lower(bare);
    static constexpr std::array<std::string_view, 5> audio_extensions = {".wav", ".aif", ".aiff", ".flac", ".mp3"};
    for (const std::string_view extension : audio_extensions) {
        // The lower-cased copy serves for the test only; the cut is made in the original, so "Kick
        // 01.WAV" becomes "Kick 01" with its capitals kept. A name like "my.loop" has no audio
        // extension and stays whole.
        if (lowered.size() >= extension.size() && lowered.ends_with(extension)) {
            const auto dot = bare.rfind('.');
            // A name that is nothing but an extension, such as ".wav", is kept, as cutting it
            // would leave an empty name.
            return dot == std::string::npos || dot == 0 ? bare : bare.substr(0, dot);
        }
    }
    return bare;
}

std::string build_track_text(std::string_view kit_name, const std::vector<ProgramSample>& samples,
                             const std::filesystem::path& output_path, bool quadrant) {
    const TrackText parts(kit_name, samples, output_path, quadrant);
    std::string text = parts.before;
    // The sink runs only on this thread and gets the pieces in order, so it can append without a
    // lock.
    stream_instruments(parts, [&text](std::string_view piece) { text += piece; });
    text += parts.after;
    return text;
}

std::optional<std::string> gzip_compress(std::string_view text) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip wrapper, whose header fields we set ourselves below.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    gz_header header{};
    header.time = 0;  // no modification time: equal kits give equal files
    header.os = 255;  // "unknown", whatever the build platform
    header.name = Z_NULL;
    header.comment = Z_NULL;
    header.extra = Z_NULL;
    // zlib keeps a pointer to the header, which lives in this function until after deflateEnd.
    deflateSetHeader(&stream, &header);

    std::string compressed;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    int status = Z_OK;
    char chunk[1 << 16];
    // The whole input is there from the start, so each call asks to finish. Z_OK means the chunk
    // was filled and more is to come; any other status, success included, ends the loop.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = deflate(&stream, Z_FINISH);
        compressed.append(chunk, sizeof chunk - stream.avail_out);
    }
    deflateEnd(&stream);
    // Only Z_STREAM_END proves that the trailer was written, so any other ending discards the
    // partial output.
    if (status != Z_STREAM_END) return std::nullopt;
    return compressed;
}

std::error_code generate_xtd(std::string_view kit_name, const std::vector<ProgramSample>& samples,
                             const std::filesystem::path& output_path, bool quadrant,
                             [[maybe_unused]] std::string_view target_os) {
    // The text goes into the compressor record by record; the 1.5-2.5 MB document is never
    // held whole.
    const TrackText parts(kit_name, samples, output_path, quadrant);
    // Takes the same three parts in the same order as build_track_text, so the unpacked file is
    // exactly that text. Only the compressed bytes are collected in memory.
    GzipStream gzip;
    gzip.write(parts.before);
    stream_instruments(parts, [&gzip](std::string_view piece) { gzip.write(piece); });
    gzip.write(parts.after);
    const std::optional<std::string> compressed = gzip.finish();
    // Any failure of the encoder is reported under this one code. It returns before the write
    // below, so the output path is not touched.
    if (!compressed) return std::make_error_code(std::errc::not_enough_memory);
    return write_file_replacing(output_path, *compressed);
}

}  // namespace tessaloom::mpc
