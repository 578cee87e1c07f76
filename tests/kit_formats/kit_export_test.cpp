/*
 * Exports kits through the headless entry point and compares what lands on disk with texts, names
 * and sample headers worked out here independently. Most tests write small WAV sources, send a
 * JSON request, then check the one-line result and the package folder; two of them also import the
 * package again and expect the same ordered samples. The fixture gives each test its own temporary
 * folders. The MPC kit writer is a replaceable hook that outlives a single test, so whoever
 * installs one relies on the fixture to reset it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "kit_formats/kit_formats.h"
#include "kit_formats/kit_formats_fixtures.h"
#include "kit_formats/mpc_kit_bridge.h"
#include "records/json_text.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using test::ExpectedFormat;

// ---- What a package must hold, written out from the format's description ----

struct ExpectedPad {
    std::string name;
    std::string category;
    std::string file;
    std::string duration;  // as written in kit.json
};

// Built by hand instead of through a JSON library, so that key order, indentation and the missing
// final newline are all part of the comparison. Values go in unescaped: a quote or backslash in a
// kit, pad or format text would make the expected text invalid JSON.
std::string expected_kit_json(const std::string& kit, const ExpectedFormat& format, const std::vector<ExpectedPad>& pads) {
    std::string text = "{\n  \"schema_version\": 1,\n  \"kit_name\": \"" + kit + "\",\n  \"format_id\": \"" + format.id +
                       "\",\n  \"delivery\": \"" + format.delivery +
                       "\",\n  \"sample_rate\": 44100,\n  \"bit_depth\": 16,\n  \"pads\": [\n";
    for (std::size_t i = 0; i < pads.size(); ++i) {
        // Slots count on without limit while pad and note wrap every 16. Index 4 gives slot 5,
        // bank 1, pad 5, note 40; index 16 gives slot 17, bank 2, pad 1 and note 36 again. The
        // comma is left off after the last pad.
        text += "    {\n      \"slot\": " + std::to_string(i + 1) + ",\n      \"bank\": " + std::to_string(i / 16 + 1) +
                ",\n      \"pad\": " + std::to_string(i % 16 + 1) + ",\n      \"suggested_midi_note\": " +
                std::to_string(36 + i % 16) + ",\n      \"name\": \"" + pads[i].name + "\",\n      \"category\": \"" +
                pads[i].category + "\",\n      \"file\": \"" + pads[i].file + "\",\n      \"duration_seconds\": " +
                pads[i].duration + "\n    }" + (i + 1 < pads.size() ? ",\n" : "\n");
    }
    text += "  ],\n  \"instructions\": \"" + format.instructions + "\",\n  \"reference\": \"" + format.reference +
            "\",\n  \"native_preset\": " + (format.kind == "native" ? "true" : "false") + "\n}";
    return text;
}

// Uses the same slot arithmetic as kit.json, and both are given the same pads, so the two files
// must agree. Only the file column is quoted; the first sweep row reads 1,1,1,36,"Samples/001_Kick
// hard.wav".
std::string expected_pad_map(const std::vector<ExpectedPad>& pads) {
    std::string text = "slot,bank,pad,suggested_midi_note,file\n";
    for (std::size_t i = 0; i < pads.size(); ++i) {
        text += std::to_string(i + 1) + "," + std::to_string(i / 16 + 1) + "," + std::to_string(i % 16 + 1) + "," +
                std::to_string(36 + i % 16) + ",\"" + pads[i].file + "\"\n";
    }
    return text;
}

// The reference stands on its own last line. For a destination with an empty reference that line
// stays blank, so the text then ends in three newlines, and dropping one of them fails the
// comparison.
std::string expected_import_text(const std::string& kit, const ExpectedFormat& format) {
    return kit + " \u2014 " + format.name + "\n" + format.delivery + "\n\n" + format.instructions + "\n\n" +
           "44.1 kHz / 16-bit " + (format.kind == "aiff" ? "mono AIFF" : "WAV") +
           ". Numbered samples preserve selection order. Banks in pad-map.csv are organizational groups of 16, not "
           "automatic device bank assignments. Suggested MIDI notes are a guide; configure the target instrument as "
           "needed.\n\n" +
           format.reference + "\n";
}

// The folder goes in without JSON escaping, which holds only while the temporary path contains no
// quote, backslash or control character. sample_count is a bare number, not a string.
std::string expected_result_line(const fs::path& folder, const ExpectedFormat& format, std::size_t count) {
    return R"({"status":"success","output_folder":")" + folder.string() + R"(","format_id":")" + format.id +
           R"(","delivery":")" + format.delivery + R"(","native_preset":)" + (format.kind == "native" ? "true" : "false") +
           R"(,"sample_count":)" + std::to_string(count) + R"(,"instructions":")" + format.instructions + R"("})";
}

// Returns a reference into the fixture list, so that list has to outlive the call. An unknown id
// throws, which fails the test at once instead of comparing against a wrong row.
const ExpectedFormat& format_row(const std::string& id) {
    for (const auto& row : test::expected_formats())
        if (row.id == id) return row;
    throw std::runtime_error("no format " + id);
}

// Each byte passes through unsigned char first, because plain char may be signed: 0xAC would widen
// to 0xFFFFFFAC and flood the upper bits. The bytes 44 AC 00 00 give 0x0000AC44, which is 44100.
// There is no bounds check, so callers assert the file size before reading.
std::uint32_t le32_at(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}
// Big-endian counterpart for AIFF, whose sizes and counts store the highest byte first.
std::uint32_t be32_at(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// ---- Generated sources: every rate, width and sample form the export meets ----

struct SweepSound {
    std::string file;
    test::WavSpec spec;
    double seconds;
    ExpectedPad pad;  // `file` filled per destination
    // Frames after conversion to 44100 Hz, counted per channel. The 0.25 second snare has 12000
    // frames at 48000 Hz and must come out with 0.25 × 44100 = 11025.
    std::size_t output_frames;
};

// The position in this table is the slot number, so the sources, the pads and the sample checks
// all walk it in the same order. The pad holds the expected outcome of name cleaning and
// categorising: "Kick (hard).wav" becomes "Kick hard" in category Kick. Being static, the list
// stays valid for the references callers keep.
const std::vector<SweepSound>& sweep_sounds() {
    static const std::vector<SweepSound> sounds = {
        {"Kick (hard).wav", {44100, 2, test::SampleEncoding::pcm16}, 0.5, {"Kick hard", "Kick", "", "0.5"}, 22050},
        {"Snare 48k.wav", {48000, 1, test::SampleEncoding::pcm24}, 0.25, {"Snare 48k", "Snare", "", "0.25"}, 11025},
        {"Hat float.wav", {44100, 2, test::SampleEncoding::float32}, 0.1, {"Hat float", "Hihat", "", "0.1"}, 4410},
        {"Wide Pad 48k float.wav", {48000, 1, test::SampleEncoding::float32}, 0.2,
         {"Wide Pad 48k float", "Synth", "", "0.2"}, 8820},
        {"808 Sub.wav", {48000, 2, test::SampleEncoding::pcm16}, 0.3, {"808 Sub", "Bass", "", "0.3"}, 13230},
    };
    return sounds;
}

// Paths are returned in table order, and the request passes them on in that order, which is what
// ties source i to slot i + 1.
std::vector<fs::path> write_sweep_sources(const fs::path& folder) {
    std::vector<fs::path> paths;
    for (const SweepSound& sound : sweep_sounds()) {
        const fs::path path = folder / sound.file;
        test::write_wav(path, test::sine(220, sound.spec.sample_rate, sound.seconds, 0.6, sound.spec.channels), sound.spec);
        paths.push_back(path);
    }
    return paths;
}

// Pads the slot to three digits, so slot 1 with "Kick hard" gives 001_Kick hard.wav. Names
// therefore sort in slot order up to 999, well above the 128 sounds a kit may hold. The buffer has
// room for the 20 digits of the largest 64-bit value and the terminator.
std::string sample_file(std::size_t slot, const std::string& name, bool aiff) {
    char number[24];
    std::snprintf(number, sizeof number, "%03zu", slot);
    return std::string(number) + "_" + name + (aiff ? ".aif" : ".wav");
}

// Checks every converted file of a WAV or AIFF package.
void expect_sample_files(const fs::path& samples_folder, bool aiff) {
    std::vector<std::string> expected_names;
    for (std::size_t i = 0; i < sweep_sounds().size(); ++i) expected_names.push_back(sample_file(i + 1, sweep_sounds()[i].pad.name, aiff));
    std::sort(expected_names.begin(), expected_names.end());
    // Compares the complete listing, so a leftover or additional file fails as surely as a missing
    // one.
    EXPECT_EQ(test::entries_of(samples_folder), expected_names);
    for (std::size_t i = 0; i < sweep_sounds().size(); ++i) {
        const SweepSound& sound = sweep_sounds()[i];
        const std::string bytes = test::read_file(samples_folder / sample_file(i + 1, sound.pad.name, aiff));
        SCOPED_TRACE(sound.file);
        if (aiff) {
            // The header is 54 bytes: 12 for FORM, 26 for the COMM chunk and 16 for the start of
            // SSND. The audio is mono at two bytes a frame, so 22050 frames make 44154 bytes. The
            // FORM size leaves out its own first 8 bytes and must read 44146.
            ASSERT_EQ(bytes.size(), 54 + 2 * sound.output_frames);
            EXPECT_EQ(bytes.substr(0, 4), "FORM");
            EXPECT_EQ(be32_at(bytes, 4), 46 + 2 * sound.output_frames);
            // One channel, whatever the source had. The explicit length is needed because the
            // literal starts with a zero byte, which would otherwise end the string at once.
            EXPECT_EQ(bytes.substr(20, 2), std::string("\0\1", 2));
            EXPECT_EQ(be32_at(bytes, 22), sound.output_frames);
            // The rate is an 80-bit extended float. The exponent field 0x400E is 16398, minus the
            // bias 16383 gives 15, and the mantissa starts with 0xAC44, which is 44100 with its
            // top bit set.
            EXPECT_EQ(bytes.substr(28, 10), std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10));
        } else {
            const std::uint32_t channels = sound.spec.channels;
            // WAV packages keep the channel count of the source, unlike the AIFF ones. The stereo
            // kick has 2 × 2 × 22050 = 88200 data bytes, so the file is 88244 bytes long and its
            // RIFF size field reads 88236.
            const std::uint32_t data = 2 * channels * static_cast<std::uint32_t>(sound.output_frames);
            ASSERT_EQ(bytes.size(), 44 + data);
            EXPECT_EQ(bytes.substr(0, 4), "RIFF");
            EXPECT_EQ(le32_at(bytes, 4), 36 + data);
            EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
            EXPECT_EQ(le32_at(bytes, 16), 16u);
            // Format tag 1 is integer PCM, so float and 24-bit sources must have been converted as
            // well as resampled.
            EXPECT_EQ(bytes.substr(20, 4), test::le16(1) + test::le16(static_cast<std::uint16_t>(channels)));
            EXPECT_EQ(le32_at(bytes, 24), 44100u);
            // Byte rate is rate times frame size: 176400 for stereo, 88200 for mono. The next
            // check covers the frame size itself and the 16 bits per sample.
            EXPECT_EQ(le32_at(bytes, 28), 44100u * 2 * channels);
            EXPECT_EQ(bytes.substr(32, 4), test::le16(static_cast<std::uint16_t>(2 * channels)) + test::le16(16));
            EXPECT_EQ(bytes.substr(36, 4), "data");
            EXPECT_EQ(le32_at(bytes, 40), data);
        }
    }
}

// GoogleTest builds a new object for each test, so every one starts with empty folders. dir_ has
// to stay declared first, because the other two paths are initialised from it. out_ is
// deliberately not created here: the export has to make it.
class KitExport : public ::testing::Test {
protected:
    test::TempDir dir_;
    fs::path sources_ = dir_ / "sources";
    fs::path out_ = dir_ / "out";
    void SetUp() override { fs::create_directories(sources_); }
    // Runs even after a fatal assertion. An empty function removes any writer a test installed, so
    // a later test that wants the default one does not inherit it.
    void TearDown() override { kit_formats::set_mpc_kit_writer_for_tests({}); }
};

TEST_F(KitExport, EveryDestinationGetsItsPackage) {
    const std::vector<fs::path> sources = write_sweep_sources(sources_);
    for (const ExpectedFormat& format : test::expected_formats()) {
        if (format.kind == "native") continue;  // needs the MPC kit writer; see the native tests
        SCOPED_TRACE(format.id);
        const bool aiff = format.kind == "aiff";
        const auto outcome = test::headless_export(test::export_request(format.id, "Sweep Kit", out_, sources));
        const fs::path package = out_ / ("Sweep Kit - " + format.id);
        ASSERT_EQ(outcome.exit_status, 0) << outcome.line;
        EXPECT_EQ(outcome.line, expected_result_line(package, format, sources.size()));

        // The file column depends on the destination's extension, so the pads are copied from the
        // table and completed anew for each format.
        std::vector<ExpectedPad> pads;
        for (std::size_t i = 0; i < sweep_sounds().size(); ++i) {
            ExpectedPad pad = sweep_sounds()[i].pad;
            pad.file = "Samples/" + sample_file(i + 1, pad.name, aiff);
            pads.push_back(pad);
        }
        // The names are in byte order, with capitals ahead of small letters, which is why
        // "Samples" precedes "kit.json".
        EXPECT_EQ(test::entries_of(package), (std::vector<std::string>{"IMPORT.txt", "Samples", "kit.json", "pad-map.csv"}));
        EXPECT_EQ(test::read_file(package / "kit.json"), expected_kit_json("Sweep Kit", format, pads));
        EXPECT_EQ(test::read_file(package / "pad-map.csv"), expected_pad_map(pads));
        EXPECT_EQ(test::read_file(package / "IMPORT.txt"), expected_import_text("Sweep Kit", format));
        expect_sample_files(package / "Samples", aiff);

        // What we write, we read back: the kit name and the ordered sample list.
        const auto imported = test::headless_import(package);
        ASSERT_EQ(imported.exit_status, 0) << imported.line;
        // The line is compared as text, so the keys are assigned in the order in which the import
        // has to print them.
        Json expected = Json::object();
        expected["status"] = "success";
        expected["kit_name"] = "Sweep Kit";
        expected["format_id"] = format.id;
        expected["sample_paths"] = Json::array();
        // fs::canonical resolves symbolic links in the temporary path and throws if the file does
        // not exist.
        for (const ExpectedPad& pad : pads) expected["sample_paths"].push_back(fs::canonical(package / pad.file).string());
        EXPECT_EQ(imported.line, records::dump_compact(expected));
    }
    // Only the packages are left: no staging folder.
    for (const std::string& name : test::entries_of(out_)) EXPECT_EQ(name.rfind("Sweep Kit - ", 0), 0u) << name;
    // Sixteen destinations less the one native format that the loop skipped.
    EXPECT_EQ(test::entries_of(out_).size(), 15u);
}

TEST_F(KitExport, SameRateValuesSurviveExactly) {
    // 16-bit 16384 is 0.5, × 32767 = 16383.5, which rounds away from zero; -32768 becomes -32767.
    const fs::path source = sources_ / "Exact.wav";
    // Two interleaved stereo frames, (0.5, -1.0) and (-0.5, 0.25). The source already runs at
    // 44100 Hz, so no resampling blurs the values and the result can be checked bit by bit.
    test::write_wav(source, {0.5, -1.0, -0.5, 0.25}, {44100, 2, test::SampleEncoding::pcm16});
    const auto outcome = test::headless_export(test::export_request("live", "Exact", out_, {source}));
    ASSERT_EQ(outcome.exit_status, 0) << outcome.line;
    const std::string bytes = test::read_file(out_ / "Exact - live" / "Samples" / "001_Exact.wav");
    // 0x8001 is -32767 and 0xC000 is -16384, from -0.5 × 32767 = -16383.5 rounded away from zero.
    // 0.25 × 32767 = 8191.75 rounds to 8192.
    EXPECT_EQ(bytes.substr(44), test::le16(16384) + test::le16(0x8001) + test::le16(0xC000) + test::le16(8192));

    // The mono AIFF holds the frame means: (0.5 - 1) / 2 and (-0.5 + 0.25) / 2, quantised.
    const auto mono = test::headless_export(test::export_request("op1", "Exact", out_, {source}));
    ASSERT_EQ(mono.exit_status, 0) << mono.line;
    const std::string aiff = test::read_file(out_ / "Exact - op1" / "Samples" / "001_Exact.aif");
    // The means are -0.25 and -0.125. Times 32767 they give -8191.75 and -4095.875, which round to
    // -8192 (E000) and -4096 (F000), high byte first. The length argument keeps the zero bytes in
    // the literal.
    EXPECT_EQ(aiff.substr(54), std::string("\xE0\x00\xF0\x00", 4));
}

TEST_F(KitExport, RefusalsComeBeforeAnyPackage) {
    const fs::path one = sources_ / "One.wav";
    test::write_wav(one, test::sine(100, 44100, 0.05), {});
    const fs::path thirteen = sources_ / "Long pad.wav";
    // Thirteen seconds is one more than OP-1 accepts, and the low rate and 8-bit samples keep the
    // file small.
    test::write_wav(thirteen, test::silence(8000, 13.0), {8000, 1, test::SampleEncoding::pcm8});
    const fs::path broken = sources_ / "Broken.wav";
    test::write_bytes(broken, "just some text");
    const fs::path missing = sources_ / "Missing.wav";

    struct Case {
        std::string format_id;
        std::vector<fs::path> sources;
        std::string message;
    };
    // One path repeated 17 times: duplicates count as separate sounds, so this is one above the 16
    // pads allowed for "mpc".
    const std::vector<fs::path> seventeen(17, one);
    const std::vector<fs::path> too_many(129, missing);  // counted before any file is looked at
    const std::string count_message = "Select 1\u2013" "128 sounds. Split larger collections into kits.";
    // Several rows pin down the order of the checks. An "mpc" request with 129 sounds gets the
    // general count message and not the 16-pad one. In the rows with two sources the first file is
    // valid, so the error has to come from the second.
    const Case cases[] = {
        {"OP1", {one}, "Unknown kit format."},
        {"op1", {}, count_message},
        {"mpc-sample", too_many, count_message},
        {"mpc", too_many, count_message},
        {"mpc", seventeen, "For MPCe quadrants, use the existing MPC builder. This portable kit builder supports up to 16 MPC pads."},
        {"live", {one, missing}, "No such file or directory"},
        {"op1", {one, thirteen},
         thirteen.string() + " exceeds the 12-second limit for OP-1. Trim it before export; source audio was preserved."},
        {"live", {one, broken},
         "Broken.wav: Can't read Broken.wav: this is not a WAV file (it is empty, damaged, or a macOS \"._\" metadata file)"},
    };
    for (const Case& c : cases) {
        const auto outcome = test::headless_export(test::export_request(c.format_id, "Refused", out_, c.sources));
        EXPECT_EQ(outcome.exit_status, 1) << c.format_id;
        // dump() escapes the quotes inside the last message and leaves the en dash as plain UTF-8,
        // so the whole line can be compared as text.
        EXPECT_EQ(outcome.line, R"({"status":"error","message":)" + Json(c.message).dump() + "}");
        // The output folder may have been created; it holds neither a package nor a staging folder.
        if (fs::exists(out_)) {
            EXPECT_TRUE(test::entries_of(out_).empty()) << c.format_id;
        }
    }

    // The same thirteen seconds pass the twenty-second limit.
    const auto accepted = test::headless_export(test::export_request("opxy", "Accepted", out_, {thirteen}));
    EXPECT_EQ(accepted.exit_status, 0) << accepted.line;
}

TEST_F(KitExport, TotalSizeAndDurationLimits) {
    // Sparse stand-ins: the total size is read from the file system before any file is decoded.
    std::vector<fs::path> large;
    for (int i = 0; i < 9; ++i) {
        const fs::path path = sources_ / ("Large " + std::to_string(i) + ".wav");
        std::ofstream(path).close();
        // Nine files of 60 MB make 540 MB, while eight would be 480 and still fit. The file must
        // exist before truncate can extend it. It holds only zeros and is no valid WAV, so
        // decoding first would give a different error.
        ASSERT_EQ(::truncate(path.c_str(), 60 << 20), 0);
        large.push_back(path);
    }
    const auto too_big = test::headless_export(test::export_request("live", "Big", out_, large));
    EXPECT_EQ(test::message_of(too_big), "Selected source audio exceeds the 512 MB kit limit.");

    // Sixty seconds each: ten make exactly ten minutes, eleven are refused at the eleventh.
    const fs::path minute = sources_ / "Minute.wav";
    // At one byte a frame a minute takes about 2.6 MB, so eleven stay far below the size limit and
    // only the duration limit can refuse them.
    test::write_wav(minute, test::silence(44100, 60.0), {44100, 1, test::SampleEncoding::pcm8});
    const auto eleven = test::headless_export(test::export_request("live", "Eleven", out_, std::vector<fs::path>(11, minute)));
    EXPECT_EQ(test::message_of(eleven), "A kit may contain at most 10 minutes of audio. Split this collection into kits.");
    // Has to come before the accepted export, which puts its own package into the same folder.
    EXPECT_TRUE(test::entries_of(out_).empty());
    const auto ten = test::headless_export(test::export_request("live", "Ten", out_, std::vector<fs::path>(10, minute)));
    EXPECT_EQ(ten.exit_status, 0) << ten.line;
}

TEST_F(KitExport, NamesAreCleaned) {
    const fs::path kick = sources_ / "Kick (hard).wav";
    test::write_wav(kick, test::sine(60, 44100, 0.05), {});
    const fs::path punctuation = sources_ / "!!!.wav";
    test::write_wav(punctuation, test::sine(60, 44100, 0.05), {});
    const fs::path numbered = sources_ / "007_Rim.wav";
    test::write_wav(numbered, test::sine(60, 44100, 0.05), {});

    struct Case {
        std::string kit_name;
        std::string format_id;
        std::string folder;
        std::vector<std::string> files;
    };
    // Punctuation is dropped, whitespace runs shrink to one space and the ends are trimmed. A name
    // with nothing left becomes "Untitled Kit", and the sound "!!!" gets that text even inside "My
    // Kit". A number already in the name stays behind the slot prefix, hence 003_007_Rim.
    const Case cases[] = {
        {"My Kit!!", "op1", "My Kit - op1", {"001_Kick hard.aif", "002_Untitled Kit.aif", "003_007_Rim.aif"}},
        {"", "live", "Untitled Kit - live", {"001_Kick hard.wav", "002_Untitled Kit.wav", "003_007_Rim.wav"}},
        {"  Dusty\t  Keys  ", "deluge", "Dusty Keys - deluge", {"001_Kick hard.wav", "002_Untitled Kit.wav", "003_007_Rim.wav"}},
    };
    for (const Case& c : cases) {
        const auto outcome = test::headless_export(test::export_request(c.format_id, c.kit_name, out_, {kick, punctuation, numbered}));
        ASSERT_EQ(outcome.exit_status, 0) << outcome.line;
        EXPECT_EQ(Json::parse(outcome.line).at("output_folder"), (out_ / c.folder).string());
        EXPECT_EQ(test::entries_of(out_ / c.folder / "Samples"), c.files);
    }
    // The manifest carries the cleaned kit name without the " - op1" that the folder name adds.
    const Json manifest = Json::parse(test::read_file(out_ / "My Kit - op1" / "kit.json"));
    EXPECT_EQ(manifest.at("kit_name"), "My Kit");
    EXPECT_EQ(manifest.at("pads")[0].at("name"), "Kick hard");
    EXPECT_EQ(manifest.at("pads")[1].at("name"), "Untitled Kit");
    EXPECT_EQ(manifest.at("pads")[2].at("category"), "Snare");
}

TEST_F(KitExport, SlotsBeyondSixteenStartTheNextBank) {
    const fs::path one = sources_ / "Tom.wav";
    test::write_wav(one, test::sine(100, 44100, 0.02), {});
    // Seventeen sounds are accepted here, although "mpc" refuses the same number.
    const auto outcome = test::headless_export(test::export_request("mpc-sample", "Banks", out_, std::vector<fs::path>(17, one)));
    ASSERT_EQ(outcome.exit_status, 0) << outcome.line;
    const std::string csv = test::read_file(out_ / "Banks - mpc-sample" / "pad-map.csv");
    // Slot 9 has index 8, so its note is 36 + 8 = 44. The leading newline ties the match to the
    // start of a row.
    EXPECT_NE(csv.find("\n9,1,9,44,\"Samples/009_Tom.wav\"\n"), std::string::npos) << csv;
    // Searched as one string, so the wrap from pad 16, note 51 to bank 2, pad 1, note 36 must
    // happen between neighbouring rows.
    EXPECT_NE(csv.find("\n16,1,16,51,\"Samples/016_Tom.wav\"\n17,2,1,36,\"Samples/017_Tom.wav\"\n"), std::string::npos) << csv;
}

TEST_F(KitExport, ASecondExportNeverReplacesTheFirst) {
    const fs::path one = sources_ / "Clap.wav";
    test::write_wav(one, test::sine(100, 44100, 0.02), {});
    const auto request = test::export_request("koala", "Twice", out_, {one});
    const auto first = test::headless_export(request);
    ASSERT_EQ(first.exit_status, 0);
    const std::string first_manifest = test::read_file(out_ / "Twice - koala" / "kit.json");
    // A file the export knows nothing about; replacing or clearing the folder would lose it.
    std::ofstream(out_ / "Twice - koala" / "mine.txt") << "the user's own file";

    const auto second = test::headless_export(request);
    ASSERT_EQ(second.exit_status, 0) << second.line;
    const std::string second_folder = Json::parse(second.line).at("output_folder");
    const std::string prefix = (out_ / "Twice - koala - ").string();
    // Fatal, because substr below cuts the suffix by the length of this prefix and would yield
    // nonsense for any other path.
    ASSERT_EQ(second_folder.rfind(prefix, 0), 0u) << second_folder;
    const std::string suffix = second_folder.substr(prefix.size());
    EXPECT_FALSE(suffix.empty());
    EXPECT_EQ(suffix.find_first_not_of("0123456789abcdef"), std::string::npos) << suffix;
    // Reading index 0 is defined even for an empty string, where it yields the terminator, so the
    // non-fatal check above is enough.
    EXPECT_NE(suffix[0], '0');
    EXPECT_EQ(test::read_file(out_ / "Twice - koala" / "kit.json"), first_manifest);
    EXPECT_TRUE(fs::exists(out_ / "Twice - koala" / "mine.txt"));

    // An empty folder under the final name is not replaced either.
    fs::create_directories(out_ / "Empty - koala");
    const auto third = test::headless_export(test::export_request("koala", "Empty", out_, {one}));
    ASSERT_EQ(third.exit_status, 0) << third.line;
    // The suffix cannot be predicted, so the test only asks that the package went elsewhere and
    // that the user's folder is still empty.
    EXPECT_NE(Json::parse(third.line).at("output_folder"), (out_ / "Empty - koala").string());
    EXPECT_TRUE(fs::is_empty(out_ / "Empty - koala"));
}

TEST(KitExportDefaults, BlankOutputFolderUsesFormatExports) {
    // Supplies the home folder from which the default output path is derived, so the test does not
    // use the KitExport fixture.
    test::TempEnv env;
    const fs::path source = env.work() / "Shaker.wav";
    test::write_wav(source, test::sine(3000, 44100, 0.02), {});
    // An output folder made only of blanks and tabs counts as not given.
    const auto outcome = test::headless_export(test::export_request("note", "Default", "  \t ", {source}));
    ASSERT_EQ(outcome.exit_status, 0) << outcome.line;
    const fs::path expected = env.home() / "Music" / "MPC" / "Expansions" / "Format Exports" / "Default - note";
    EXPECT_EQ(Json::parse(outcome.line).at("output_folder"), expected.string());
    EXPECT_TRUE(fs::exists(expected / "kit.json"));

    // Without output_dir at all, the same folder.
    Json request = test::export_request("note", "Absent", "", {source});
    request.erase("output_dir");
    const auto absent = test::headless_export(request);
    ASSERT_EQ(absent.exit_status, 0) << absent.line;
    EXPECT_TRUE(fs::exists(expected.parent_path() / "Absent - note" / "kit.json"));
}

// ---- The MPC destination, with a stand-in for the MPC kit writer ----

// Writes "{kit}/{kit}.xtd" and copies every sample into "{kit}/{kit}_[TrackData]" the way the
// real writer does; `damage` lets a test break one thing.
kit_formats::MpcKitWriter stand_in_writer(std::string damage = "") {
    // Captures the text by value, because the function object is called long after stand_in_writer
    // has returned.
    return [damage](const fs::path& output, const std::string& kit, const std::vector<SampleInfo>& samples)
               -> Result<kit_formats::MpcKitFolder> {
        // Returns before anything is written, so that case tests only how a reported failure is
        // passed on.
        if (damage == "fail") return fail("Disk full while writing the program.");
        kit_formats::MpcKitFolder folder{output / kit, {}};
        fs::create_directories(folder.folder / (kit + "_[TrackData]"));
        std::ofstream(folder.folder / (kit + ".xtd")) << (damage == "empty program" ? "" : "gzip bytes");
        std::ofstream(folder.folder / "Expansion.xml") << "<expansion/>";
        for (const SampleInfo& sample : samples) {
            const fs::path copy = folder.folder / (kit + "_[TrackData]") / sample.filename;
            // copy_file reports an error if the target exists, so two sounds sharing a filename
            // could not silently overwrite each other.
            fs::copy_file(sample.filepath, copy);
            // Two bytes are one 16-bit value: the smallest cut that still leaves whole samples,
            // noticeable only by comparing sizes.
            if (damage == "short copy") fs::resize_file(copy, fs::file_size(copy) - 2);
            // Pushed in sample order, so that entry i belongs to pad i.
            folder.sample_file_names.push_back(sample.filename);
        }
        return folder;
    };
}

TEST_F(KitExport, MpcPackageIsTheKitFolderWithTheThreeFiles) {
    kit_formats::set_mpc_kit_writer_for_tests(stand_in_writer());
    const std::vector<fs::path> sources = write_sweep_sources(sources_);
    const ExpectedFormat& format = format_row("mpc");
    const auto outcome = test::headless_export(test::export_request("mpc", "Sweep Kit", out_, sources));
    ASSERT_EQ(outcome.exit_status, 0) << outcome.line;
    const fs::path package = out_ / "Sweep Kit - mpc";
    EXPECT_EQ(outcome.line, expected_result_line(package, format, sources.size()));
    // The single entry also shows that no working folder stays beside the package.
    EXPECT_EQ(test::entries_of(out_), std::vector<std::string>{"Sweep Kit - mpc"});
    EXPECT_EQ(test::entries_of(package), (std::vector<std::string>{"Expansion.xml", "IMPORT.txt", "Sweep Kit.xtd",
                                                                   "Sweep Kit_[TrackData]", "kit.json", "pad-map.csv"}));
    std::vector<ExpectedPad> pads;
    for (std::size_t i = 0; i < sweep_sounds().size(); ++i) {
        ExpectedPad pad = sweep_sounds()[i].pad;
        pad.file = "Sweep Kit_[TrackData]/" + sample_file(i + 1, pad.name, false);
        pads.push_back(pad);
    }
    EXPECT_EQ(test::read_file(package / "kit.json"), expected_kit_json("Sweep Kit", format, pads));
    EXPECT_EQ(test::read_file(package / "pad-map.csv"), expected_pad_map(pads));
    EXPECT_EQ(test::read_file(package / "IMPORT.txt"), expected_import_text("Sweep Kit", format));
    // Sounds bound for the MPC have to pass the same header and length checks as those of the
    // portable WAV packages.
    expect_sample_files(package / "Sweep Kit_[TrackData]", false);

    const auto imported = test::headless_import(package);
    ASSERT_EQ(imported.exit_status, 0) << imported.line;
    const Json back = Json::parse(imported.line);
    EXPECT_EQ(back.at("kit_name"), "Sweep Kit");
    EXPECT_EQ(back.at("format_id"), "mpc");
    ASSERT_EQ(back.at("sample_paths").size(), pads.size());
    for (std::size_t i = 0; i < pads.size(); ++i) EXPECT_EQ(back.at("sample_paths")[i], (package / pads[i].file).string());
}

TEST_F(KitExport, MpcKitNamedSamplesKeepsTheConvertedSoundsOut) {
    kit_formats::set_mpc_kit_writer_for_tests(stand_in_writer());
    const fs::path one = sources_ / "Kick.wav";
    test::write_wav(one, test::sine(60, 44100, 0.02), {});
    // With this kit name the writer's own folder is called Samples, just like the folder other
    // destinations use for converted sounds. The listing below would show files such as
    // 001_Kick.wav at the top level if the two were mixed.
    const auto outcome = test::headless_export(test::export_request("mpc", "Samples", out_, {one}));
    ASSERT_EQ(outcome.exit_status, 0) << outcome.line;
    EXPECT_EQ(test::entries_of(out_ / "Samples - mpc"), (std::vector<std::string>{"Expansion.xml", "IMPORT.txt", "Samples.xtd",
                                                                                 "Samples_[TrackData]", "kit.json", "pad-map.csv"}));
}

TEST_F(KitExport, MpcFailuresLeaveNothingBehind) {
    const fs::path one = sources_ / "Kick.wav";
    test::write_wav(one, test::sine(60, 44100, 0.05), {});
    struct Case {
        std::string damage;
        std::string message;
    };
    const Case cases[] = {
        {"fail", "Disk full while writing the program."},
        {"short copy", "MPC sample copy was incomplete."},
        {"empty program", "MPC xtd program is empty."},
    };
    for (const Case& c : cases) {
        kit_formats::set_mpc_kit_writer_for_tests(stand_in_writer(c.damage));
        // The same sound twice still makes two pads. Each case must clean up after itself, since
        // all of them share one output folder that is checked for emptiness every time.
        const auto outcome = test::headless_export(test::export_request("mpc", "Broken", out_, {one, one}));
        EXPECT_EQ(test::message_of(outcome), c.message);
        EXPECT_TRUE(test::entries_of(out_).empty()) << c.damage;
    }
    kit_formats::set_mpc_kit_writer_for_tests({});
}

TEST_F(KitExport, MpcDestinationCarriesARealMpcKit) {
    const fs::path kick = sources_ / "Kick.wav";
    const fs::path snare = sources_ / "Snare.wav";
    test::write_wav(kick, test::sine(60, 44100, 0.05), {});
    test::write_wav(snare, test::sine(200, 48000, 0.05), {48000, 2, test::SampleEncoding::pcm24});
    // No writer has been installed here, so the export runs with its default one.
    const auto outcome = test::headless_export(test::export_request("mpc", "Real Kit", out_, {kick, snare}));
    ASSERT_EQ(outcome.exit_status, 0) << outcome.line;
    std::size_t track_files = 0;
    std::size_t track_data_samples = 0;
    // Walks the whole output folder, so a forgotten working copy would show up as a second .xtd
    // file. WAV files count only when they lie directly in a folder ending in _[TrackData].
    for (const auto& entry : fs::recursive_directory_iterator(out_)) {
        if (entry.path().extension() == ".xtd") ++track_files;
        if (entry.path().parent_path().filename().string().ends_with("_[TrackData]") &&
            entry.path().extension() == ".wav") {
            ++track_data_samples;
        }
    }
    EXPECT_EQ(track_files, 1u);
    EXPECT_EQ(track_data_samples, 2u);
}

TEST_F(KitExport, FailingLastSoundLeavesNoStagingAndNoPackage) {
    std::vector<fs::path> sources = write_sweep_sources(sources_);
    const fs::path bad = sources_ / "Bad.wav";
    // Infinity can only be stored in a float file. The sound goes last, so the error arises after
    // five good sounds.
    test::write_wav(bad, {0.1, std::numeric_limits<double>::infinity()}, {44100, 1, test::SampleEncoding::float32});
    sources.push_back(bad);
    // One WAV and one AIFF destination, so both output forms are covered.
    for (const char* format_id : {"live", "op1"}) {
        const auto outcome = test::headless_export(test::export_request(format_id, "Doomed", out_, sources));
        EXPECT_EQ(outcome.line, R"({"status":"error","message":"Audio is empty, incomplete, or contains invalid values."})");
        EXPECT_EQ(outcome.exit_status, 1);
        // The output folder has been created by this point, and listing it needs it to exist; what
        // matters is that it is empty.
        ASSERT_TRUE(fs::exists(out_));
        EXPECT_TRUE(test::entries_of(out_).empty());
    }
}

}  // namespace
}  // namespace tessaloom
