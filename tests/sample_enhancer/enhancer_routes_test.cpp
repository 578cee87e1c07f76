/*
 * Calls the enhancer's HTTP handlers directly, without a server, and checks both the JSON reply
 * and what is left on disk. The tests that need sounds generate them in temporary folders, pass
 * their paths to a handler and then compare names, bytes and entry counts. Failures arrive as a
 * JSON body with status "error" rather than as an HTTP error code, so the helpers below look at
 * the body. The request records are also decoded from JSON text to fix which keys are required and
 * which have defaults.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "records/record_codec.h"
#include "sample_enhancer/file_helpers.h"
#include "sample_enhancer/signals.h"
#include "server/enhancer_routes.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using enhancer::testing::read_bytes;

// Expects HTTP 200 for error bodies too, since `expect_error_prefix` goes through here. The checks
// are EXPECT because gtest's ASSERT macros return without a value and can't be used in a function
// that returns one.
Json body_of(const HttpReply& reply) {
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.content_type, "application/json");
    return Json::parse(reply.body);
}

// Compares the whole body text, so the key order and the absence of further keys are checked along
// with the message. The HTTP status and content type are not looked at here.
void expect_error(const HttpReply& reply, const std::string& message) {
    EXPECT_EQ(reply.body, Json({{"status", "error"}, {"message", message}}).dump()) << reply.body;
}

// For messages that end in detail from a lower layer, where only the start is fixed.
// `rfind(prefix, 0)` can match only at position 0, so a prefix found later in the message fails.
void expect_error_prefix(const HttpReply& reply, const std::string& prefix) {
    const Json body = body_of(reply);
    EXPECT_EQ(body.at("status"), "error");
    EXPECT_EQ(body.at("message").get<std::string>().rfind(prefix, 0), 0u) << reply.body;
}

// The generators return `float` samples, while `write_sound` takes `double`.
std::vector<double> widen(const std::vector<float>& samples) {
    return std::vector<double>(samples.begin(), samples.end());
}

// A kick-like, an 808-like and a hi-hat-like sound for the measurement's instrument labels.
std::vector<double> kick_sound() { return widen(enhancer::testing::sine(45.0f, 0.15f, 44100, 0.9f)); }
std::vector<double> hihat_sound() { return widen(enhancer::testing::noise(6000, 0.5f, 3)); }

void write_sound(const fs::path& path, const std::vector<double>& samples,
                 test::SampleEncoding encoding = test::SampleEncoding::pcm16, std::uint16_t channels = 1) {
    test::WavSpec spec;
    spec.channels = channels;
    spec.encoding = encoding;
    // 24-bit files get the extensible header and the other encodings the plain one, so the 24-bit
    // tests also cover reading the longer `fmt` form.
    spec.form = encoding == test::SampleEncoding::pcm24 ? test::FmtForm::extensible40 : test::FmtForm::plain16;
    test::write_wav(path, samples, spec);
}

// In a WAV file whose first chunk is `fmt `, the bits per sample start at 12 (RIFF header) + 8
// (chunk header) + 14 = byte 34. The field is little-endian, so its low byte is enough for 16 or
// 24. `at` throws if the file is shorter than that.
int header_bits(const fs::path& wav) { return static_cast<unsigned char>(read_bytes(wav).at(34)); }

// ---- vibes and preset ----

TEST(EnhancerVibesRoute, ListsTheEightVibesInOrder) {
    // Compares the raw text, so both the order and the compact form without spaces are part of the
    // expected reply.
    EXPECT_EQ(enhancer_vibes_handler().body,
              R"(["Modern Trap","Lo-fi","Warm R&B","Gritty Hip-Hop","Afrobeat","Dark","Pop","Club"])");
}

TEST(EnhancerPresetRoute, AbsentAndUnknownVibesAnswerModernTrap) {
    // The reply to an absent vibe serves as the reference, and unknown, wrongly cased and empty
    // texts must match it byte for byte. The last check then ties that reference to Modern Trap.
    const std::string absent = enhancer_preset_handler(EnhancerPresetQuery{}).body;
    EXPECT_EQ(enhancer_preset_handler(EnhancerPresetQuery{"Trap"}).body, absent);
    EXPECT_EQ(enhancer_preset_handler(EnhancerPresetQuery{"club"}).body, absent);
    EXPECT_EQ(enhancer_preset_handler(EnhancerPresetQuery{""}).body, absent);
    EXPECT_EQ(body_of(enhancer_preset_handler(EnhancerPresetQuery{})).at("vibe_name"), "Modern Trap");
}

TEST(EnhancerPresetRoute, WritesTheTwentyFourKeysWithWidenedFloats) {
    const std::string body = enhancer_preset_handler(EnhancerPresetQuery{}).body;
    // Floats are written as the `double` they widen to: 0.2f appears as 0.20000000298023224, while
    // 1.5 is exact and stays short. The full text also fixes the key order, so a reordered,
    // renamed or added field fails here.
    EXPECT_EQ(body,
              R"({"vibe_name":"Modern Trap","eq_200hz":-1.5,"highpass_freq":30.0,)"
              R"("lowpass_freq":19000.0,"drive_db":1.5,"comp_threshold":-12.0,"comp_ratio":3.5,)"
              R"("comp_attack_ms":10.0,"comp_release_ms":80.0,"clipper_threshold":-0.5,)"
              R"("transient_attack_boost":2.5,"transient_sustain_db":0.0,)"
              R"("saturation_drive":0.20000000298023224,"saturation_mix":0.30000001192092896,)"
              R"("harmonic_odd_even":-0.20000000298023224,"presence_boost_hz":9500.0,)"
              R"("presence_boost_db":2.0,"mud_freq":300.0,"mud_cut_db":3.0,)"
              R"("mud_q":1.2000000476837158,"harshness_freq":3800.0,"harshness_cut_db":1.5,)"
              R"("wow_flutter":0.0,"strict_mono_sub":false})");
    for (std::string_view vibe : enhancer::vibe_names()) {
        const Json preset = body_of(enhancer_preset_handler(EnhancerPresetQuery{std::string(vibe)}));
        // ASSERT stops at the first preset with a wrong key count, since the lookups after it
        // would only add noise.
        ASSERT_EQ(preset.size(), 24u);
        EXPECT_EQ(preset.begin().key(), "vibe_name");
        EXPECT_EQ(preset.at("vibe_name"), vibe);
        EXPECT_EQ(preset.at("strict_mono_sub"), vibe == "Club");
    }
}

TEST(EnhancerParamsRecord, DefaultsForTheThreeOptionalKeysAndRefusalOfMissingOnes) {
    // Starts from Dark so that a decoded value can be told from a default: `presence_boost_hz`
    // must still be Dark's 3500, while the erased harshness keys come back as 3800 and 1.5. The
    // unknown key must be ignored, not refused.
    Json preset = records::encode(enhancer::get_preset_by_vibe("Dark"));
    preset.erase("harshness_freq");
    preset.erase("harshness_cut_db");
    preset.erase("strict_mono_sub");
    preset["unknown_key"] = 5;
    const auto decoded = records::decode_json_text<enhancer::EnhancerParams>(preset.dump());
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    EXPECT_EQ(decoded.value->harshness_freq, 3800.0f);
    EXPECT_EQ(decoded.value->harshness_cut_db, 1.5f);
    EXPECT_FALSE(decoded.value->strict_mono_sub);
    EXPECT_EQ(decoded.value->presence_boost_hz, 3500.0f);

    // `mud_q` has no default, so leaving it out refuses the whole record, and the message must
    // name the field.
    preset.erase("mud_q");
    const auto refused = records::decode_json_text<enhancer::EnhancerParams>(preset.dump());
    EXPECT_EQ(refused.status, records::DecodeStatus::shape_error);
    EXPECT_NE(refused.message.find("missing field `mud_q`"), std::string::npos) << refused.message;
}

// ---- analyze ----

TEST(EnhancerAnalyzeRoute, RepliesAndErrors) {
    test::TempDir dir;
    expect_error(enhancer_analyze_handler({(dir / "missing.wav").string()}), "Audio file does not exist");
    test::write_bytes(dir / "notes.txt", "not audio");
    // The file exists, so the failure comes from reading it. The message gives the file name
    // without its folder.
    expect_error_prefix(enhancer_analyze_handler({(dir / "notes.txt").string()}), "Can't read notes.txt: ");
    // A folder passes the existence check and then fails to read.
    expect_error_prefix(enhancer_analyze_handler({dir.path().string()}), "Can't read ");

    write_sound(dir / "kick24.wav", kick_sound(), test::SampleEncoding::pcm24);
    const Json body = body_of(enhancer_analyze_handler({(dir / "kick24.wav").string()}));
    EXPECT_EQ(body.at("status"), "success");
    const Json& metrics = body.at("metrics");
    // The reported depth must be that of the file on disk, 24, not that of the samples after
    // decoding.
    EXPECT_EQ(metrics.at("bit_depth"), 24);
    EXPECT_EQ(metrics.at("sample_rate"), 44100);
    EXPECT_EQ(metrics.at("channels"), 1);
    EXPECT_EQ(metrics.at("instrument"), "Kick");
    EXPECT_EQ(metrics.at("spectrum_8bands").size(), 8u);
    std::vector<std::string> keys;
    // Collects the keys in reply order, so the comparison fails on a moved key as well as on a
    // missing or extra one.
    for (auto it = metrics.begin(); it != metrics.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"peak_db", "true_peak_db", "rms_db", "centroid_hz",
                                              "dc_offset", "sample_rate", "bit_depth", "channels",
                                              "duration_sec", "spectrum_8bands", "detected_mud_hz",
                                              "instrument"}));
}

// ---- process ----

TEST(EnhancerProcessRoute, OnlyAFilepathWritesTheEnhancedFileBesideTheInput) {
    test::TempDir dir;
    const fs::path input = dir / "kick.WAV";
    write_sound(input, kick_sound());
    const std::string source_bytes = read_bytes(input);

    // With neither output nor settings, the name is built from the input: `_enhanced` goes between
    // stem and extension, and the extension keeps its case, so kick.WAV gives kick_enhanced.WAV.
    // The settings fall back to Modern Trap.
    const Json body = body_of(enhancer_process_handler({input.string(), std::nullopt, std::nullopt}));
    ASSERT_EQ(body.at("status"), "success") << body.dump();
    const Json& result = body.at("result");
    const fs::path expected = dir / "kick_enhanced.WAV";
    EXPECT_EQ(result.at("original_path"), input.string());
    EXPECT_EQ(result.at("output_path"), expected.string());
    EXPECT_EQ(result.at("original_filename"), "kick.WAV");
    EXPECT_EQ(result.at("new_filename"), "kick_enhanced.WAV");
    EXPECT_EQ(result.at("applied_params"), records::encode(enhancer::get_preset_by_vibe("Modern Trap")));
    EXPECT_EQ(result.at("status"), "success");
    EXPECT_TRUE(fs::is_regular_file(expected));
    EXPECT_EQ(header_bits(expected), 16);
    EXPECT_EQ(read_bytes(input), source_bytes);  // the source is never touched
    EXPECT_EQ(enhancer::testing::entry_count(dir.path()), 2u);  // no staging file left
}

TEST(EnhancerProcessRoute, AnInputWithoutExtensionGetsWav) {
    test::TempDir dir;
    write_sound(dir / "kick", kick_sound());
    const Json body = body_of(enhancer_process_handler({(dir / "kick").string(), std::nullopt, std::nullopt}));
    // With no extension to carry over, a lower-case `.wav` is added.
    EXPECT_EQ(body.at("result").at("new_filename"), "kick_enhanced.wav");
    EXPECT_TRUE(fs::is_regular_file(dir / "kick_enhanced.wav"));
}

TEST(EnhancerProcessRoute, TwentyFourBitInStaysTwentyFourBitAndGivenSettingsAreEchoed) {
    test::TempDir dir;
    write_sound(dir / "in.wav", kick_sound(), test::SampleEncoding::pcm24);
    enhancer::EnhancerParams params = enhancer::get_preset_by_vibe("Lo-fi");
    params.comp_ratio = 9.0f;  // carried only, echoed back unchanged
    // The folder `sub` does not exist yet, so the handler has to create it before writing.
    const fs::path output = dir / "sub/out.wav";
    const Json body = body_of(enhancer_process_handler({(dir / "in.wav").string(), output.string(), params}));
    ASSERT_EQ(body.at("status"), "success") << body.dump();
    // No setting holds a bit depth, so the output depth has to follow the input.
    EXPECT_EQ(header_bits(output), 24);
    EXPECT_EQ(body.at("result").at("applied_params"), records::encode(params));
    EXPECT_EQ(body.at("result").at("pre_metrics").at("bit_depth"), 24);
}

TEST(EnhancerProcessRoute, OutputEqualToTheInputReplacesIt) {
    test::TempDir dir;
    const fs::path input = dir / "loop.wav";
    write_sound(input, kick_sound());
    // Read before the call, because the handler overwrites this very file. Changed bytes and a
    // single folder entry together show that the result replaced the source and left nothing
    // beside it.
    const std::string before = read_bytes(input);
    const Json body = body_of(enhancer_process_handler({input.string(), input.string(), std::nullopt}));
    ASSERT_EQ(body.at("status"), "success");
    EXPECT_NE(read_bytes(input), before);
    EXPECT_EQ(enhancer::testing::entry_count(dir.path()), 1u);
}

TEST(EnhancerProcessRoute, Errors) {
    test::TempDir dir;
    expect_error(enhancer_process_handler({(dir / "none.wav").string(), std::nullopt, std::nullopt}),
                 "Source audio file does not exist");
    // The file is there but can't be read as audio, so the reply must be the read error and not
    // the missing-file message used above.
    test::write_bytes(dir / "text.wav", "RIFX....");
    expect_error_prefix(enhancer_process_handler({(dir / "text.wav").string(), std::nullopt, std::nullopt}),
                        "Can't read text.wav: ");
    // The output names a folder: the writer's message, and the folder is left as it was.
    write_sound(dir / "in.wav", kick_sound());
    // A folder at the output path makes the final write fail after the input was read
    // successfully, which reaches the third kind of error.
    fs::create_directories(dir / "taken.wav");
    expect_error_prefix(enhancer_process_handler({(dir / "in.wav").string(), (dir / "taken.wav").string(),
                                                  std::nullopt}),
                        "Can't write taken.wav: ");
    EXPECT_TRUE(fs::is_directory(dir / "taken.wav"));
}

// ---- waveform data ----

TEST(AudioWaveformRoute, PointCountsAndErrors) {
    test::TempDir dir;
    write_sound(dir / "kick.wav", kick_sound(), test::SampleEncoding::pcm16, 1);
    // The request is held between 50 and 1000 points: 0 gives 50, 200 passes through, and 100000
    // gives 1000. An out-of-range count is therefore adjusted, not refused.
    const struct {
        std::uint64_t wanted;
        std::size_t points;
    } cases[] = {{0, 50}, {200, 200}, {100000, 1000}};
    for (const auto& c : cases) {
        const Json body = body_of(audio_waveform_handler({(dir / "kick.wav").string(), c.wanted}));
        ASSERT_EQ(body.at("status"), "success");
        EXPECT_EQ(body.at("data").at("points").size(), c.points);
    }
    // Leaving out `num_points` gives 200. This is the record's default and is separate from the
    // lower bound of 50 that applies to an explicit 0.
    const auto defaulted = records::decode_json_text<WaveformQuery>(R"({"filepath":"x"})");
    ASSERT_TRUE(defaulted.ok());
    EXPECT_EQ(defaulted.value->num_points, 200u);

    expect_error(audio_waveform_handler({(dir / "none.wav").string(), 200}), "Audio file not found");
    // A well-formed WAV header with no samples gets its own message, apart from the read error for
    // junk bytes.
    test::write_bytes(dir / "empty.wav", test::wav_bytes({}, test::WavSpec{}));
    expect_error(audio_waveform_handler({(dir / "empty.wav").string(), 200}), "Audio file is empty");
    test::write_bytes(dir / "junk.wav", "junk");
    expect_error_prefix(audio_waveform_handler({(dir / "junk.wav").string(), 200}), "Can't read junk.wav: ");
}

// ---- batch ----

std::vector<std::string> output_names(const Json& body) {
    std::vector<std::string> names;
    for (const Json& result : body.at("results")) names.push_back(result.at("new_filename"));
    return names;
}

TEST(EnhancerBatchRoute, NumbersFilesPerInstrumentAndSkipsUnreadableOnesSilently) {
    test::TempDir dir;
    write_sound(dir / "a.wav", kick_sound());
    write_sound(dir / "b.wav", kick_sound());
    write_sound(dir / "c.wav", hihat_sound());
    test::write_bytes(dir / "d.wav", "not a wav");
    EnhancerBatchPayload payload;
    // The missing and the unreadable file sit between the two kicks, so the test shows that
    // skipped files use up no number. b.wav is fourth in the list but the second kick, hence
    // Kit_Kick_02, while the hi-hat starts its own count at 01. The reply still says success and
    // mentions the skipped files only through the count of 3.
    payload.filepaths = {(dir / "a.wav").string(), (dir / "missing.wav").string(),
                         (dir / "d.wav").string(), (dir / "b.wav").string(), (dir / "c.wav").string()};
    payload.output_dir = (dir / "out").string();
    const Json body = body_of(enhancer_batch_handler(payload));
    EXPECT_EQ(body.at("status"), "success");
    EXPECT_EQ(body.at("processed_count"), 3);
    EXPECT_EQ(output_names(body), (std::vector<std::string>{"Kit_Kick_01.wav", "Kit_Kick_02.wav", "Kit_Hihat_01.wav"}));
    EXPECT_EQ(body.at("output_dir"), payload.output_dir);
    EXPECT_EQ(body.at("results")[0].at("applied_params"),
              records::encode(enhancer::get_preset_by_vibe("Modern Trap")));
    EXPECT_EQ(enhancer::testing::entry_count(dir / "out"), 3u);
}

TEST(EnhancerBatchRoute, VibeTemplateAuthorAndKitFillTheName) {
    test::TempDir dir;
    write_sound(dir / "snap.wav", hihat_sound());
    EnhancerBatchPayload payload;
    payload.filepaths = {(dir / "snap.wav").string()};
    payload.output_dir = dir.path().string();
    payload.vibe = "Club";
    payload.author = "Ana";
    payload.kit_name = "Night";
    // Each placeholder is filled from a different source: author, kit and vibe from the payload,
    // `{name}` from the input's stem "snap", and `{n}` from the counter, padded to two digits.
    payload.naming_template = "{author}-{kit}-{name}-{vibe}-{n}";
    const Json body = body_of(enhancer_batch_handler(payload));
    EXPECT_EQ(output_names(body), std::vector<std::string>{"Ana-Night-snap-Club-01.wav"});
    EXPECT_EQ(body.at("results")[0].at("applied_params").at("vibe_name"), "Club");
}

TEST(EnhancerBatchRoute, NamesFromRequestTextsStayInsideTheOutputFolder) {
    test::TempDir dir;
    write_sound(dir / "a.wav", kick_sound());
    EnhancerBatchPayload payload;
    payload.filepaths = {(dir / "a.wav").string()};
    payload.output_dir = (dir / "out").string();
    // The zero byte is appended as a `char`, because inside a plain literal it would end the
    // string. Both slashes, the backslash and the zero byte each become an underscore, while the
    // dots stay. What remains is one file name with no separators, so it can't lead out of `out`.
    payload.kit_name = std::string("../../evil\\x") + '\0' + "y";
    const Json body = body_of(enhancer_batch_handler(payload));
    ASSERT_EQ(body.at("processed_count"), 1);
    EXPECT_EQ(output_names(body), std::vector<std::string>{".._.._evil_x_y_Kick_01.wav"});
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / ".._.._evil_x_y_Kick_01.wav"));
    EXPECT_EQ(enhancer::testing::entry_count(dir.path()), 2u);  // a.wav and out
}

TEST(EnhancerBatchRoute, SameNameTwiceOverwritesAndAnOutputOnTheSourceReplacesIt) {
    test::TempDir dir;
    write_sound(dir / "a.wav", kick_sound());
    write_sound(dir / "b.wav", kick_sound());
    EnhancerBatchPayload payload;
    payload.filepaths = {(dir / "a.wav").string(), (dir / "b.wav").string()};
    payload.output_dir = dir.path().string();
    // Without `{n}` both kicks get the same name. The second write replaces the first, yet the
    // reply lists both results.
    payload.naming_template = "{instrument}";
    Json body = body_of(enhancer_batch_handler(payload));
    EXPECT_EQ(output_names(body), (std::vector<std::string>{"Kick.wav", "Kick.wav"}));

    const std::string before = read_bytes(dir / "a.wav");
    payload.filepaths = {(dir / "a.wav").string()};
    // With the source's folder as output and `{name}` as template, the target path is a.wav
    // itself, so the batch replaces its own input.
    payload.naming_template = "{name}";
    body = body_of(enhancer_batch_handler(payload));
    EXPECT_EQ(body.at("results")[0].at("output_path"), (dir / "a.wav").string());
    EXPECT_NE(read_bytes(dir / "a.wav"), before);
}

TEST(EnhancerBatchRoute, BlankOutputFolderUsesTheDefaultAndEchoesTheText) {
    // Supplies a temporary home folder, under which the default output folder is expected to be
    // created.
    test::TempEnv env;
    write_sound(env.work() / "a.wav", kick_sound());
    EnhancerBatchPayload payload;
    payload.filepaths = {(env.work() / "a.wav").string()};
    payload.output_dir = "  ";
    const Json body = body_of(enhancer_batch_handler(payload));
    // The reply repeats the two spaces as they were sent. The folder really used shows only in
    // each result's `output_path`.
    EXPECT_EQ(body.at("output_dir"), "  ");
    ASSERT_EQ(body.at("processed_count"), 1);
    const fs::path written = body.at("results")[0].at("output_path").get<std::string>();
    EXPECT_EQ(written.parent_path().filename(), "Enhanced_Samples");
    EXPECT_EQ(written.string().rfind(env.home().string(), 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(written));
}

TEST(EnhancerBatchRoute, EmptyListStillCreatesTheFolderAndTrailingSpacesAreKept) {
    test::TempDir dir;
    EnhancerBatchPayload payload;
    // Only a wholly blank folder text selects the default. A name that merely ends in a space is
    // used as it is, so trimming the path would break this test.
    payload.output_dir = (dir / "new folder ").string();
    const Json body = body_of(enhancer_batch_handler(payload));
    EXPECT_EQ(body.at("processed_count"), 0);
    EXPECT_EQ(body.at("results"), Json::array());
    EXPECT_TRUE(fs::is_directory(dir / "new folder "));
}

TEST(EnhancerBatchRoute, RecordShape) {
    // `output_dir` has no default: blank text is accepted by the handler, but a missing key is
    // refused while decoding.
    EXPECT_EQ(records::decode_json_text<EnhancerBatchPayload>(R"({"filepaths":[]})").status,
              records::DecodeStatus::shape_error);
    // Records can also be sent as arrays, matched by position. The fifth value is the author and
    // the sixth the kit name, so reordering the record's fields would break such requests. A null
    // leaves an optional field unset.
    const auto positional = records::decode_json_text<EnhancerBatchPayload>(
        R"([["a.wav"],"out",null,null,"Ana",null,"{n}"])");
    ASSERT_TRUE(positional.ok()) << positional.message;
    EXPECT_EQ(positional.value->author, "Ana");
    EXPECT_FALSE(positional.value->kit_name.has_value());
}

// ---- smart names ----

TEST(EnhancerFormatNameRoute, RepliesWithTheFilledTemplate) {
    // The empty author leaves no leading underscore behind: the result is Night_Snare_01, not
    // _Night_Snare_01. The index counts from zero while `{n}` counts from one, so 0 gives 01 and 9
    // gives 10.
    EnhancerFormatNamePayload payload{"{author}_{kit}_{instrument}_{n}", "", "Night", "Snare", "x", "Pop", 0};
    EXPECT_EQ(enhancer_format_name_handler(payload).body, R"({"formatted_name":"Night_Snare_01"})");
    payload.index = 9;
    EXPECT_EQ(body_of(enhancer_format_name_handler(payload)).at("formatted_name"), "Night_Snare_10");
    // An empty template falls back to instrument and number, leaving out the kit even though one
    // is given.
    payload.naming_template = "";
    payload.index = 0;
    EXPECT_EQ(body_of(enhancer_format_name_handler(payload)).at("formatted_name"), "Snare_01");
}

TEST(EnhancerFormatNameRoute, EveryFieldIsRequired) {
    const char* complete =
        R"({"template":"{n}","author":"","kit":"","instrument":"Kick","original_name":"","vibe":"","index":0})";
    EXPECT_TRUE(records::decode_json_text<EnhancerFormatNamePayload>(complete).ok());
    // Empty texts are accepted above, but a missing key is not: here only `vibe` is left out, and
    // the message must name it.
    const auto missing = records::decode_json_text<EnhancerFormatNamePayload>(
        R"({"template":"{n}","author":"","kit":"","instrument":"Kick","original_name":"","index":0})");
    EXPECT_NE(missing.message.find("missing field `vibe`"), std::string::npos) << missing.message;
    // The index must be a non-negative whole number. A number in quotes is refused and not
    // converted.
    for (const char* index : {"-1", "1.5", "\"2\""}) {
        const std::string body = std::string(R"({"template":"","author":"","kit":"","instrument":"",)") +
                                 R"("original_name":"","vibe":"","index":)" + index + "}";
        EXPECT_FALSE(records::decode_json_text<EnhancerFormatNamePayload>(body).ok()) << index;
    }
    const auto positional =
        records::decode_json_text<EnhancerFormatNamePayload>(R"(["{kit}","","K","","","",3])");
    ASSERT_TRUE(positional.ok());
    EXPECT_EQ(positional.value->index, 3u);
}

// ---- upload ----

TEST(EnhancerUploadRoute, CleansTheNameAndStoresTheBytesInTheDropFolder) {
    test::TempEnv env;
    const fs::path drop = env.home() / "Music/MPC/Dropped_Samples";
    // The explicit length keeps the zero bytes: 17 written characters plus the literal's own
    // terminator make 18. Without it the string would end after "RIFF" and the test would no
    // longer cover binary data.
    const std::string bytes("RIFF\0\x01\x02 any bytes", 18);
    // Disallowed characters are dropped without a placeholder, so "../etc/x.wav" becomes
    // "..etcx.wav" and the two spaces in the fifth case end up side by side. A name with nothing
    // left, or none at all, becomes dropped_sample.wav.
    const struct {
        std::optional<std::string> filename;
        std::string stored;
    } cases[] = {
        {"../etc/x.wav", "..etcx.wav"},
        {"///", "dropped_sample.wav"},
        {std::nullopt, "dropped_sample.wav"},
        {"caf\xC3\xA9 beat-1_v2.wav", "caf\xC3\xA9 beat-1_v2.wav"},
        {"\xD9\xA3 \xE2\x98\x85 \xF0\x9F\x8E\xB5.wav", "\xD9\xA3  .wav"},
        {"a\\b:c?.wav", "abc.wav"},
    };
    for (const auto& c : cases) {
        const Json body = body_of(enhancer_upload_sample_handler(UploadSampleQuery{c.filename}, bytes));
        ASSERT_EQ(body.at("status"), "success") << body.dump();
        EXPECT_EQ(body.at("filename"), c.stored);
        EXPECT_EQ(body.at("filepath"), (drop / c.stored).string());
        EXPECT_EQ(body.at("bytes_received"), bytes.size());
        EXPECT_EQ(read_bytes(drop / c.stored), bytes);
    }
    std::vector<std::string> keys;
    const Json body = body_of(enhancer_upload_sample_handler(UploadSampleQuery{"k.wav"}, "x"));
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "filepath", "filename", "bytes_received"}));
    // A second upload of the same name replaces the first; nothing else is left in the folder.
    body_of(enhancer_upload_sample_handler(UploadSampleQuery{"k.wav"}, "second"));
    EXPECT_EQ(read_bytes(drop / "k.wav"), "second");
    // The six cases store five different names, as two of them share dropped_sample.wav; k.wav
    // makes six. A leftover temporary file would raise the count.
    EXPECT_EQ(enhancer::testing::entry_count(drop), 6u);
}

TEST(EnhancerUploadRoute, Errors) {
    test::TempEnv env;
    expect_error(enhancer_upload_sample_handler(UploadSampleQuery{"kick.wav"}, ""), "Uploaded file is empty");
    // The empty body must be refused before the drop folder is created.
    EXPECT_FALSE(fs::exists(env.home() / "Music"));
    // Both names consist of allowed characters and so survive the cleaning, but they name folders,
    // which makes the save itself fail.
    for (const char* name : {".", ".."}) {
        expect_error_prefix(enhancer_upload_sample_handler(UploadSampleQuery{name}, "x"),
                            "Failed to save audio file: ");
    }
    // Clears the path so that a plain file can take the place of the parent folder, which makes
    // creating the drop folder fail.
    fs::remove_all(env.home() / "Music");
    test::write_bytes(env.home() / "Music", "a file where the folder should be");
    expect_error_prefix(enhancer_upload_sample_handler(UploadSampleQuery{"k.wav"}, "x"),
                        "Cannot create drop directory: ");
}

TEST(EnhancerUploadRoute, WithoutHomeTheTemporaryFolderIsUsed) {
    test::TempEnv env;
    ::unsetenv("HOME");
    const Json body = body_of(enhancer_upload_sample_handler(UploadSampleQuery{"tessaloom-upload-test.wav"}, "x"));
    ASSERT_EQ(body.at("status"), "success");
    const fs::path stored = body.at("filepath").get<std::string>();
    EXPECT_EQ(stored, fs::temp_directory_path() / "MPC_Dropped_Samples" / "tessaloom-upload-test.wav");
    // Removes just this test's file from the temporary folder; the MPC_Dropped_Samples folder
    // stays.
    fs::remove(stored);
}

}  // namespace
}  // namespace tessaloom
