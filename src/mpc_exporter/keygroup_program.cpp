/*
 * Produces the XML of a keygroup program that plays one sample across the whole keyboard. Three
 * tables describe the fields of the program, its single keygroup and its single layer; an entry is
 * either fixed text or computed from the arguments of the call. keygroup_xpm_text writes the
 * surrounding tags by hand and fills each level from its table, and generate_keygroup_xpm puts the
 * finished text on disk.
 */
#include "mpc_exporter/keygroup_program.h"

#include "mpc_exporter/file_write.h"
#include "mpc_exporter/xml_text.h"

namespace tessaloom::mpc {

namespace {

// Carries the values of one call to the shared tables. The texts are views, so the caller's
// strings must outlive the writing.
struct KeygroupArgs {
    std::string_view program_name;
    std::string_view sample_file;
    std::string_view sample_name;
    std::uint8_t root_note;
    float glide_seconds;
};

using Field = XmlField<KeygroupArgs>;

const XmlTable<KeygroupArgs>& program_table() {
    // Built on the first call and shared by later ones, so entries must not capture anything from
    // a call; values that vary reach them through KeygroupArgs.
    static const XmlTable<KeygroupArgs> table = [] {
        XmlTable<KeygroupArgs> fields = {
            Field::computed("ProgramName", [](const KeygroupArgs& a) { return xml_text(a.program_name); }),
            Field::fixed("CueBusEnable", "False"),
        };
        // The route's fields belong between CueBusEnable and Volume, which is why the table is
        // assembled in steps and not as one list.
        append_audio_route(fields, "2");
        // One voice at a time, so that a new note can glide from the one before. The glide time is
        // passed on without a range check here.
        const XmlTable<KeygroupArgs> rest = {
            Field::fixed("Volume", "0.707946"),
            Field::fixed("Pan", "0.500000"),
            Field::fixed("Mono", "True"),
            Field::fixed("Program_Polyphony", "1"),
            Field::computed("PortamentoTime", [](const KeygroupArgs& a) { return six_decimals(a.glide_seconds); }),
            Field::fixed("PortamentoLegato", "True"),
            Field::fixed("PortamentoQuantized", "False"),
        };
        fields.insert(fields.end(), rest.begin(), rest.end());
        return fields;
    }();
    return table;
}

const XmlTable<KeygroupArgs>& keygroup_table() {
    // Notes 0 to 127 are the full MIDI range, so no key is left without the sample.
    static const XmlTable<KeygroupArgs> table = {
        Field::fixed("LowNote", "0"),      Field::fixed("HighNote", "127"), Field::fixed("TuneCoarse", "0"),
        Field::fixed("TuneFine", "0"),     Field::fixed("FilterType", "2"), Field::fixed("Cutoff", "1.000000"),
        Field::fixed("Resonance", "0.000000"),
    };
    return table;
}

const XmlTable<KeygroupArgs>& layer_table() {
    // The velocity range 0 to 127 lets this one layer answer every strike. The root note goes
    // through std::to_string, which prints the byte as a number: 36 gives "36", not a character.
    // Both sample texts come from the caller and are therefore escaped.
    static const XmlTable<KeygroupArgs> table = {
        Field::fixed("Active", "True"),
        Field::fixed("Volume", "1.000000"),
        Field::fixed("Pan", "0.500000"),
        Field::fixed("Pitch", "0.000000"),
        Field::fixed("TuneCoarse", "0"),
        Field::fixed("TuneFine", "0"),
        Field::fixed("VelStart", "0"),
        Field::fixed("VelEnd", "127"),
        Field::computed("RootNote", [](const KeygroupArgs& a) { return std::to_string(a.root_note); }),
        Field::fixed("KeyTrack", "True"),
        Field::computed("SampleName", [](const KeygroupArgs& a) { return xml_text(a.sample_name); }),
        Field::computed("SampleFile", [](const KeygroupArgs& a) { return xml_text(a.sample_file); }),
        Field::fixed("SliceIndex", "128"),
    };
    return table;
}

}  // namespace

std::string keygroup_xpm_text(std::string_view program_name, std::string_view sample_file,
                              std::string_view sample_name, std::uint8_t root_note, float glide_seconds) {
    // The order must follow the struct's fields: the first three are all string views, so a swap
    // would compile and mix up the names.
    const KeygroupArgs args{program_name, sample_file, sample_name, root_note, glide_seconds};
    XmlLines lines(8192);
    write_mpcv_header(lines);
    // Indentation grows by two for each level, and the closing tags further down must mirror the
    // opening ones in reverse.
    lines.line(2, R"(<Program type="Keygroup">)");
    write_xml_fields(lines, 4, program_table(), args);
    lines.line(4, "<Keygroups>");
    lines.line(6, R"(<Keygroup number="1">)");
    write_xml_fields(lines, 8, keygroup_table(), args);
    lines.line(8, "<Layers>");
    lines.line(10, R"(<Layer number="1">)");
    write_xml_fields(lines, 12, layer_table(), args);
    lines.line(10, "</Layer>");
    lines.line(8, "</Layers>");
    lines.line(6, "</Keygroup>");
    lines.line(4, "</Keygroups>");
    lines.line(2, "</Program>");
    // Closes the root element, whose opening tag is left to write_mpcv_header.
    lines.line(0, "</MPCVObject>");
    return lines.text();
}

std::error_code generate_keygroup_xpm(std::string_view program_name, std::string_view sample_file,
                                      std::string_view sample_name, std::uint8_t root_note,
                                      const std::filesystem::path& path, float glide_seconds) {
    // The text is complete before the file is touched, so the error returned can only come from
    // the writing.
    return write_file_replacing(path,
                                keygroup_xpm_text(program_name, sample_file, sample_name, root_note, glide_seconds));
}

}  // namespace tessaloom::mpc
