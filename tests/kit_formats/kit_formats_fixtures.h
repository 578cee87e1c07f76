/*
 * Requests travel as text: `export_request` and `headless_import` build JSON, `run_headless_text`
 * puts the text in a temporary file and hands that to `run_headless`, and the outcome carries a
 * reply line that `message_of` parses again. `read_file` and `entries_of` look at what a run left
 * on disk. `gzip` works in memory and leaves writing the file to its caller. The functions are
 * `inline`, so several test sources can include the header without duplicate definitions.
 */
#pragma once
// Shared by the kit-format tests: the destination table as the catalog must give it, running the
// headless conversion on a request text, and gzip for hand-made track files.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.h"
#include "lib.h"

namespace tessaloom::test {

// One row as plain text plus a limit in seconds, which is 120 except for `op1` (12) and `opxy`
// (20). `kind` is `native` for `mpc`, `aiff` for `op1` and `samples` for the rest; `reference` may
// be empty, as in the two MPC rows.
struct ExpectedFormat {
    std::string id;
    std::string name;
    std::string group;
    std::string kind;
    std::string delivery;
    std::string instructions;
    std::string reference;
    unsigned max_sample_seconds;
};

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. Its rows are literals and not derived from the program's own catalog, so a change of
// wording there has to be made here as well.
inline const std::vector<ExpectedFormat>& expected_formats() {
    static const std::vector<ExpectedFormat> rows = {
        {"mpc", "MPC Standalone", "Hardware", "native", "XTD + XPM expansion",
         "Create the existing XTD / XPM drum program and expansion. MPCe stays in the MPC builder.", "", 120},
        {"mpc-sample", "MPC Sample", "Hardware", "samples", "WAV sample-import package",
         "Copy the WAV files to your microSD sample folder. Load each sample onto a pad and save the kit on MPC "
         "Sample. This is not an .mpcsample project.",
         "", 120},
        {"move", "Ableton Move", "Hardware", "samples", "WAV sample-import package",
         "Upload WAV files through Move Manager. Load the numbered sounds onto Drum Rack pads and save on Move.",
         "https://www.ableton.com/en/move/manual/", 120},
        {"op1", "OP-1", "Hardware", "aiff", "AIFF sample-import package",
         "Load these mono AIFF sounds into teenage engineering\u2019s Drum Utility, arrange the keys, and export a "
         "drum preset. Keep the whole kit within the original OP-1 12-second buffer, then transfer the resulting "
         "preset to drum/user on OP-1. Individual files here do not contain OP-1 slice metadata.",
         "https://teenage.engineering/guides/op-1", 12},
        {"opxy", "OP-XY", "Hardware", "samples", "WAV sample-import package",
         "Copy the WAV files into the sample folder using disk mode / field-kit. Load sounds into a drum sampler and "
         "save the preset on OP-XY. Maximum 20 seconds per sample.",
         "https://teenage.engineering/guides/op-xy", 20},
        {"deluge", "Synthstrom Deluge", "Hardware", "samples", "WAV sample-import package",
         "Copy the WAV folder to SAMPLES on the SD card. Create a kit and assign each numbered sample to a kit row; "
         "save the XML preset on Deluge.",
         "https://synthstrom.com/product/deluge/", 120},
        {"live", "Ableton Live", "DAWs", "samples", "WAV sample-import package",
         "Drag numbered WAV files onto Drum Rack pads, then save the rack in Live. This package does not contain an "
         "ADG preset.",
         "https://www.ableton.com/en/live-manual/", 120},
        {"flstudio", "FL Studio", "DAWs", "samples", "WAV sample-import package",
         "Open FPC and drag each numbered WAV onto its intended pad. Save an FPC preset inside FL Studio.",
         "https://www.image-line.com/fl-studio-learning/fl-studio-online-manual/", 120},
        {"logic", "Logic Pro", "DAWs", "samples", "WAV sample-import package",
         "Drag the WAV files into the tracks area and choose Drum Machine Designer. Save the resulting patch in "
         "Logic Pro.",
         "https://support.apple.com/guide/logicpro/welcome/mac", 120},
        {"bitwig", "Bitwig", "DAWs", "samples", "WAV sample-import package",
         "Create a Drum Machine device and drop each WAV into its intended cell. Save the preset inside Bitwig.",
         "https://www.bitwig.com/userguide/latest/", 120},
        {"impact", "Studio One / Impact", "DAWs", "samples", "WAV sample-import package",
         "Load the numbered WAV files onto Impact XT pads, then save or export the preset from Studio One.",
         "https://s1manual.presonus.com/", 120},
        {"serato", "Serato Studio", "DAWs", "samples", "WAV sample-import package",
         "Import the WAV files into your library and place them in drum deck slots. Save the drum kit in Serato "
         "Studio.",
         "https://support.serato.com/hc/en-us", 120},
        {"zenbeats", "Roland Zenbeats", "DAWs", "samples", "WAV sample-import package",
         "Import the WAV files through Zenbeats sample import and assign them in the sampler. Save the kit in "
         "Zenbeats.",
         "https://www.roland.com/global/support/by_product/rc_zenbeats/owners_manuals/", 120},
        {"note", "Ableton Note", "Phone and tablet", "samples", "WAV sample-import package",
         "Share the WAV files to Note using AirDrop or the system Share menu. Import each into a Drum Rack pad and "
         "save the Set in Note.",
         "https://www.ableton.com/en/note/manual/", 120},
        {"koala", "Koala Sampler", "Phone and tablet", "samples", "WAV sample-import package",
         "Transfer the WAV folder to your device. Import each sound onto a Koala pad and save a project in Koala.",
         "https://www.koalasampler.com/manual", 120},
        {"beatmaker", "BeatMaker 3", "Phone and tablet", "samples", "WAV sample-import package",
         "Transfer the WAV folder into BeatMaker Documents. Use Load Sample on each bank pad and save the bank in "
         "BeatMaker 3.",
         "https://www.intua.net/products/beatmaker3/manual/", 120},
    };
    return rows;
}

// Runs the headless conversion with `input` as standard input.
inline HeadlessOutcome run_headless_text(HeadlessMode mode, const std::string& input) {
    // `tmpfile` opens a file for reading and writing that disappears when it is closed, so a run
    // leaves nothing to clean up.
    std::FILE* file = std::tmpfile();
    if (file == nullptr) throw std::runtime_error("tmpfile");
    std::fwrite(input.data(), 1, input.size(), file);
    // Going back to the start is needed twice over: the read must begin at the first byte, and C
    // requires a repositioning between writing to a stream and reading from it.
    std::rewind(file);
    HeadlessOutcome outcome = run_headless(mode, file);
    std::fclose(file);
    return outcome;
}

inline Json export_request(const std::string& format_id, const std::string& kit_name,
                           const std::filesystem::path& output_dir, const std::vector<std::filesystem::path>& sources) {
    Json request = Json::object();
    request["format_id"] = format_id;
    request["kit_name"] = kit_name;
    request["output_dir"] = output_dir.string();
    // Set to an array before the loop, so an empty `sources` still gives `[]` instead of leaving
    // the field out. The order and any repeats in `sources` are kept.
    request["sample_paths"] = Json::array();
    for (const auto& source : sources) request["sample_paths"].push_back(source.string());
    return request;
}

// Takes the request as JSON, so a test can alter or remove fields of an `export_request` before
// the run.
inline HeadlessOutcome headless_export(const Json& request) {
    return run_headless_text(HeadlessMode::export_kit, request.dump());
}

// The folder goes in as given, without a check that it exists, so failing imports can be run too.
inline HeadlessOutcome headless_import(const std::filesystem::path& folder) {
    Json request = Json::object();
    request["source_dir"] = folder.string();
    return run_headless_text(HeadlessMode::import_folder, request.dump());
}

// Gives an empty string when the reply has no `message`. The line must be valid JSON, or the parse
// throws and the test fails.
inline std::string message_of(const HeadlessOutcome& outcome) {
    const Json line = Json::parse(outcome.line);
    return line.contains("message") ? line.at("message").get<std::string>() : std::string();
}

// Binary mode keeps the bytes unchanged, so two results can be compared exactly. A file that
// cannot be opened gives an empty string, the same as an empty file.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string gzip(const std::string& text) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format; with `MAX_WBITS` at 15 the argument is 31.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // `deflateBound` gives an upper limit on the output size for this input, so a single `deflate`
    // call with `Z_FINISH` can complete. It takes the initialised stream into account, which is
    // why the buffer is made after `deflateInit2`.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    // zlib's input pointer is not const by default, hence the cast; `deflate` does not write to
    // the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // The status is kept until `deflateEnd` has freed the stream's memory, so the throw below
    // leaks nothing. A status other than `Z_STREAM_END` means the output is incomplete.
    const int status = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    // Cuts the buffer from its worst-case size to the bytes really written; otherwise the unused
    // zeros would follow the gzip data.
    out.resize(stream.total_out);
    return out;
}

// The names of the entries of `folder`, sorted.
inline std::vector<std::string> entries_of(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Looks at the folder itself and not below it, and lists subfolders along with files.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no set order, so tests could not compare the list without this.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tessaloom::test
