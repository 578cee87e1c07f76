/*
 * Builds the XML text of a 128-pad drum program in memory, then hands it to the file writer in one
 * piece. The sample list is first turned into one PadValues per pad, which settles layers, colour,
 * mute group and zone play. Printing comes second, because the colour map stands before the
 * instruments in the document and needs the values of all pads. Static field tables pair element
 * names with fixed values or with small functions that read a PadValues or LayerValues. The pad
 * values point into the caller's sample list, so that list must stay unchanged until the text is
 * complete.
 */
#include "mpc_exporter/legacy_program.h"

#include <array>
#include <optional>

#include "base/unicode_text.h"
#include "mpc_exporter/file_write.h"
#include "mpc_exporter/pad_colours.h"
#include "mpc_exporter/xml_text.h"

namespace tessaloom::mpc {

namespace {

constexpr int pad_count = 128;
constexpr int layers_per_pad = 4;
constexpr int quadrant_pads = 16;
// Equals 16 pads times 4 layers. A list of 63 entries still gets one entry per pad, while 64
// entries fill the 16 quadrant pads exactly.
constexpr std::size_t quadrant_entry_threshold = 64;

// A case-sensitive substring search, so callers lower the text first and pass lower-case words. An
// empty text matches none of the words used here.
bool contains_any(const std::string& text, std::initializer_list<std::string_view> words) {
    for (const std::string_view word : words) {
        if (text.find(word) != std::string::npos) return true;
    }
    return false;
}

// The defaults describe a layer at full level over the whole velocity range. The volume is a view,
// not a copy, so it must point at text that outlives the layer; here these are string literals.
struct LayerValues {
    const ProgramSample* sample = nullptr;  // null: an empty layer
    std::string_view volume = "1.000000";
    int velocity_start = 0;
    int velocity_end = 127;
};

// Everything the instrument writer needs for one pad, worked out beforehand. The defaults are
// those of an empty pad: no colour, no mute group and four layers without a sample.
struct PadValues {
    int number = 0;  // 1-based
    std::uint32_t colour = 0;
    int mute_group = 0;
    int zone_play = 1;
    std::array<LayerValues, layers_per_pad> layers{};
};

// Quadrant layers without round-robin: four velocity zones with their own levels. The ranges
// overlap on purpose; the MPC plays every layer whose range holds the velocity.
constexpr std::array<LayerValues, layers_per_pad> quadrant_velocity_layers = {{
    {nullptr, "1.000000", 45, 127},
    {nullptr, "0.620000", 75, 127},
    {nullptr, "0.680000", 0, 55},
    {nullptr, "0.580000", 105, 127},
}};

// Returns a pointer into the list, or null both for an index past its end and for a file name that
// is empty or only white space. Short lists therefore need no padding: with 10 entries, pads 11 to
// 128 simply get null.
const ProgramSample* usable(const std::vector<ProgramSample>& samples, std::size_t index) {
    if (index >= samples.size() || unicode::trim(samples[index].file).empty()) return nullptr;
    return &samples[index];
}

// The pad number is 1-based. The first layer speaks for the whole pad: its category gives the
// colour and mute group, and its file name the round-robin choice. When that layer is empty,
// colour and mute group stay 0 even if later layers hold samples.
PadValues pad_values(const std::vector<ProgramSample>& samples, bool quadrant, int pad) {
    PadValues values;
    values.number = pad;
    if (quadrant) {
        if (pad <= quadrant_pads) {
            for (int layer = 0; layer < layers_per_pad; ++layer) {
                // Four consecutive entries form one pad: pad 1 takes entries 0 to 3, pad 2 takes 4
                // to 7 and pad 16 takes 60 to 63. Pads 17 to 128 keep empty layers in this mode.
                values.layers[layer].sample = usable(samples, static_cast<std::size_t>(4 * (pad - 1) + layer));
            }
        }
    } else {
        values.layers[0].sample = usable(samples, static_cast<std::size_t>(pad - 1));
    }
    const ProgramSample* first = values.layers[0].sample;
    const std::string category = first ? unicode::to_lower(first->category) : std::string();
    values.colour = first ? get_pad_color(first->category) : 0;
    // The first match wins, so the order matters: a category "hat loop" joins group 1, not 3, and
    // "bass loop" joins group 2. A category that matches nothing keeps group 0.
    if (contains_any(category, {"hat"})) {
        values.mute_group = 1;
    } else if (contains_any(category, {"bass", "808"})) {
        values.mute_group = 2;
    } else if (contains_any(category, {"vocal", "loop", "chop"})) {
        values.mute_group = 3;
    }
    if (quadrant && pad <= quadrant_pads) {
        const std::string file = first ? unicode::to_lower(first->file) : std::string();
        // A first file such as "Snare_RR1.wav" is lowered to "snare_rr1.wav" and matches "_rr".
        // Its pad gets zone play 2 and its layers keep the full velocity range; other quadrant
        // pads get 0 and the velocity zones. Pads outside quadrant mode keep the default 1.
        const bool round_robin = contains_any(file, {"_rr", "cycle", "roundrobin"});
        values.zone_play = round_robin ? 2 : 0;
        if (!round_robin) {
            for (int layer = 0; layer < layers_per_pad; ++layer) {
                // The pointer is saved first because assigning the table row replaces the whole
                // layer, including its sample, with null.
                const ProgramSample* sample = values.layers[layer].sample;
                values.layers[layer] = quadrant_velocity_layers[layer];
                values.layers[layer].sample = sample;
            }
        }
    }
    return values;
}

// One shared table, built on the first call, serves every layer of every pad. An empty layer still
// gets all its elements, but with neutral values: a quadrant layer with zone 45 to 127 and no
// sample is written as 0 to 127 at volume 1.000000.
const XmlTable<LayerValues>& layer_table() {
    static const XmlTable<LayerValues> table = {
        XmlField<LayerValues>::computed("Active", [](const LayerValues& l) { return std::string(xml_bool(l.sample)); }),
        XmlField<LayerValues>::computed(
            "Volume", [](const LayerValues& l) { return std::string(l.sample ? l.volume : "1.000000"); }),
        XmlField<LayerValues>::fixed("Pan", "0.500000"),
        XmlField<LayerValues>::fixed("Pitch", "0.000000"),
        XmlField<LayerValues>::fixed("TuneCoarse", "0"),
        XmlField<LayerValues>::fixed("TuneFine", "0"),
        XmlField<LayerValues>::computed(
            "VelStart", [](const LayerValues& l) { return std::to_string(l.sample ? l.velocity_start : 0); }),
        XmlField<LayerValues>::computed(
            "VelEnd", [](const LayerValues& l) { return std::to_string(l.sample ? l.velocity_end : 127); }),
        XmlField<LayerValues>::fixed("SampleStart", "0"),
        XmlField<LayerValues>::fixed("SampleEnd", "0"),
        XmlField<LayerValues>::fixed("LoopStart", "0"),
        XmlField<LayerValues>::fixed("LoopEnd", "0"),
        XmlField<LayerValues>::fixed("LoopCrossfadeLength", "0"),
        XmlField<LayerValues>::fixed("LoopTune", "0"),
        XmlField<LayerValues>::fixed("RootNote", "0"),
        XmlField<LayerValues>::fixed("KeyTrack", "False"),
        XmlField<LayerValues>::computed(
            "SampleName", [](const LayerValues& l) { return l.sample ? xml_text(l.sample->name) : std::string(); }),
        XmlField<LayerValues>::computed(
            "SampleFile", [](const LayerValues& l) { return l.sample ? xml_text(l.sample->file) : std::string(); }),
        XmlField<LayerValues>::fixed("SliceIndex", "128"),
        XmlField<LayerValues>::fixed("Direction", "0"),
        XmlField<LayerValues>::fixed("Offset", "0"),
    };
    return table;
}

// Shared by the program and instrument tables, whose fields take different argument types, hence
// the template. An element changed here changes in both places; only the audio route differs, "2"
// for the program and "0" for the instruments.
template <class Args>
void append_mixer_fields(XmlTable<Args>& table, std::string_view route) {
    using Field = XmlField<Args>;
    table.push_back(Field::fixed("CueBusEnable", "False"));
    append_audio_route(table, route);
    for (const char* send : {"Send1", "Send2", "Send3", "Send4"}) table.push_back(Field::fixed(send, "0.000000"));
    table.push_back(Field::fixed("Volume", "0.707946"));
    table.push_back(Field::fixed("Mute", "False"));
    table.push_back(Field::fixed("Solo", "False"));
    table.push_back(Field::fixed("Pan", "0.500000"));
    table.push_back(Field::fixed("AutomationFilter", "1"));
}

// No value here depends on a pad, so the argument type is nullptr_t and the caller passes nullptr.
const XmlTable<std::nullptr_t>& program_settings_table() {
    using Field = XmlField<std::nullptr_t>;
    static const XmlTable<std::nullptr_t> table = [] {
        XmlTable<std::nullptr_t> fields;
        append_mixer_fields(fields, "2");
        for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"Pitch", "0.000000"},
                 {"TuneCoarse", "0"},
                 {"TuneFine", "0"},
                 {"Mono", "False"},
                 {"Program_Polyphony", "0"},
                 {"PortamentoTime", "0.000000"},
                 {"PortamentoLegato", "False"},
                 {"PortamentoQuantized", "False"},
                 {"Program.Xfader.Route", "0"},
             }) {
            fields.push_back(Field::fixed(name, value));
        }
        return fields;
    }();
    return table;
}

// The table is filled once by the lambda, and the computed fields read the pad handed over at
// writing time. Mono and Polyphony both derive from the mute group so that they agree: group 0
// gives 16 voices, any other group gives 1.
const XmlTable<PadValues>& instrument_table() {
    using Field = XmlField<PadValues>;
    static const XmlTable<PadValues> table = [] {
        XmlTable<PadValues> fields;
        append_mixer_fields(fields, "0");
        fields.push_back(Field::fixed("FilterKeytrack", "0.000000"));
        fields.push_back(Field::fixed("FilterType", "2"));
        fields.push_back(Field::fixed("Cutoff", "1.000000"));
        fields.push_back(Field::fixed("Resonance", "0.000000"));
        fields.push_back(Field::fixed("FilterEnvAmt", "0.000000"));
        fields.push_back(Field::fixed("TuneCoarse", "0"));
        fields.push_back(Field::fixed("TuneFine", "0"));
        // Choked pads (hats, basses, vocals) play one voice at a time.
        fields.push_back(
            Field::computed("Mono", [](const PadValues& p) { return std::string(xml_bool(p.mute_group != 0)); }));
        fields.push_back(
            Field::computed("Polyphony", [](const PadValues& p) { return std::string(p.mute_group != 0 ? "1" : "16"); }));
        fields.push_back(Field::fixed("LowNote", "0"));
        fields.push_back(Field::fixed("HighNote", "127"));
        fields.push_back(Field::fixed("IgnoreBaseNote", "False"));
        fields.push_back(Field::computed("ZonePlay", [](const PadValues& p) { return std::to_string(p.zone_play); }));
        fields.push_back(Field::computed("MuteGroup", [](const PadValues& p) { return std::to_string(p.mute_group); }));
        for (const char* target : {"MuteTarget1", "MuteTarget2", "MuteTarget3", "MuteTarget4", "SimultTarget1",
                                   "SimultTarget2", "SimultTarget3", "SimultTarget4"}) {
            fields.push_back(Field::fixed(target, "0"));
        }
        fields.push_back(Field::fixed("TriggerMode", "0"));
        fields.push_back(Field::fixed("WarpTempo", "120.000000"));
        fields.push_back(Field::fixed("BpmLock", "True"));
        fields.push_back(Field::fixed("WarpEnable", "False"));
        fields.push_back(Field::fixed("StretchPercentage", "100"));
        fields.push_back(Field::fixed("EditAllLayers", "False"));
        return fields;
    }();
    return table;
}

// The pad colour and note tables are JSON texts inside an element, quotes written as entities.
void write_escaped_json_map(XmlLines& lines, std::string_view element, std::string_view inner_key,
                            const std::array<std::uint32_t, pad_count>& values, bool with_pad_extras) {
    const std::string q = "&quot;";
    // The element name serves twice, as the XML tag and as the key of the JSON object inside it.
    lines.line(4, "<" + std::string(element) + ">{");
    lines.line(4, q + std::string(element) + q + ": {");
    if (with_pad_extras) {
        lines.line(8, q + "Universal" + q + ": {");
        lines.line(12, q + "value0" + q + ": false");
        lines.line(8, "},");
        lines.line(8, q + "Type" + q + ": {");
        lines.line(12, q + "value0" + q + ": 5");
        lines.line(8, "},");
        lines.line(8, q + "universalPad" + q + ": 2268880,");
    }
    lines.line(8, q + std::string(inner_key) + q + ": {");
    for (int pad = 0; pad < pad_count; ++pad) {
        // JSON allows no comma after the last member, so value127 goes without one.
        lines.line(12, q + "value" + std::to_string(pad) + q + ": " + std::to_string(values[pad]) +
                           (pad + 1 < pad_count ? "," : ""));
    }
    // The extra members stand on both sides of the map. Here the map's own brace is closed and
    // UnusedPads is opened, so the shared closing brace below ends UnusedPads; without the extras
    // that same brace ends the map.
    if (with_pad_extras) {
        lines.line(8, "},");
        lines.line(8, q + "UnusedPads" + q + ": {");
        lines.line(12, q + "value0" + q + ": 1");
    }
    lines.line(8, "}");
    lines.line(4, "}");
    lines.line(0, "}</" + std::string(element) + ">");
}

}  // namespace

// An empty list is valid and gives a full document with 128 instruments whose layers are all
// empty.
std::string legacy_xpm_text(std::string_view program_name, const std::vector<ProgramSample>& samples) {
    const bool quadrant = samples.size() >= quadrant_entry_threshold;
    std::vector<PadValues> pads;
    pads.reserve(pad_count);
    std::array<std::uint32_t, pad_count> colours{};
    std::array<std::uint32_t, pad_count> notes{};
    for (int pad = 1; pad <= pad_count; ++pad) {
        pads.push_back(pad_values(samples, quadrant, pad));
        colours[pad - 1] = pads.back().colour;
        // Notes start at 36 and wrap after 127: pad 1 gets 36, pad 92 gets 127, pad 93 gets 0 and
        // pad 128 gets 35. Each note from 0 to 127 is used exactly once.
        notes[pad - 1] = static_cast<std::uint32_t>((pad - 1 + 36) % 128);
    }

    XmlLines lines(32768);
    write_mpcv_header(lines);
    lines.line(2, R"(<Program type="Drum">)");
    lines.element(4, "ProgramName", xml_text(program_name));
    write_escaped_json_map(lines, "ProgramPads-v2.10", "pads", colours, true);
    write_xml_fields(lines, 4, program_settings_table(), nullptr);
    lines.line(4, "<Instruments>");
    for (const PadValues& pad : pads) {
        lines.line(6, "<Instrument number=\"" + std::to_string(pad.number) + "\">");
        write_xml_fields(lines, 8, instrument_table(), pad);
        lines.line(8, "<Layers>");
        // All four layers are written, used or not. The array counts from 0, the number attribute
        // from 1.
        for (int layer = 0; layer < layers_per_pad; ++layer) {
            lines.line(10, "<Layer number=\"" + std::to_string(layer + 1) + "\">");
            write_xml_fields(lines, 12, layer_table(), pad.layers[layer]);
            lines.line(10, "</Layer>");
        }
        lines.line(8, "</Layers>");
        lines.line(6, "</Instrument>");
    }
    lines.line(4, "</Instruments>");
    write_escaped_json_map(lines, "PadNoteMap-v2.10", "noteForPad", notes, false);
    lines.line(2, "</Program>");
    lines.line(0, "</MPCVObject>");
    return lines.text();
}

// The text is complete before the writer is called, and the writer's error code goes back to the
// caller unchanged.
std::error_code generate_legacy_xpm(std::string_view program_name, const std::vector<ProgramSample>& samples,
                                    const std::filesystem::path& path) {
    return write_file_replacing(path, legacy_xpm_text(program_name, samples));
}

}  // namespace tessaloom::mpc
