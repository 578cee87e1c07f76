// The loop and round-robin routes over real HTTP, with a real library database.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/database_manager.h"
#include "sample_enhancer/loop_signals.h"
#include "sample_enhancer/pitch_shift.h"
#include "sample_enhancer/round_robin.h"
#include "sample_enhancer/transient_extraction.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"
#include "support/test_server.h"
#include "support/test_wav.h"
#include "wav_io/wav_file.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using enhancer::testing::steady;
using enhancer::testing::ToneWindow;
using enhancer::testing::window_loop;

// Runs a test server for each fixture test, posts JSON to the loop and round-robin routes, and
// checks the reply, the WAV files written and the library rows. SetUp points TMPDIR at a folder of
// the test before the server starts, because extracted hits go there when a request names no
// output folder, and TearDown stops the server before it restores the variable. The loops are
// built from whole windows, so segment borders and lengths can be worked out by hand. The tests at
// the end call the round-robin generator and its filters directly, without a server.
wav_io::PcmAudio read(const fs::path& path) {
    Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(path);
    EXPECT_TRUE(audio.ok()) << (audio.ok() ? "" : audio.error());
    return audio.ok() ? audio.value() : wav_io::PcmAudio{};
}

// Json keeps fields in the order they were added, so comparing this list pins the order of a
// reply's fields too.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

class LoopRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("TMPDIR");
        // Copied at once, because setenv may invalidate the pointer from getenv. When the variable
        // was not set, the optional stays empty, which tells TearDown to unset it instead of
        // setting an empty value.
        if (previous != nullptr) saved_tmpdir_ = previous;
        fs::create_directories(tmp_);
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        state_.database = std::make_shared<DatabaseManager>(test::make_database(db_file_));
        server_ = std::make_unique<testing::TestServer>(state_);
    }
    void TearDown() override {
        server_.reset();
        if (saved_tmpdir_) {
            ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

    // Returns the reply unparsed, for tests that expect a status other than 200 or compare the
    // body to the letter.
    testing::RawResponse post_raw(const std::string& route, const std::string& body) const {
        return testing::raw_request(
            server_->port(),
            testing::make_request("POST", route, {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                  body));
    }

    // For requests the route accepts. An error found later, such as a missing file, also comes
    // with status 200, so callers check the status field themselves.
    Json post(const std::string& route, const Json& body) const {
        const auto reply = post_raw(route, body.dump());
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body);
    }

    // A kick (200 Hz, 100 windows), a hat (a quarter of the window's period, 60 windows) and a
    // snare-like hit (one loud window over a quiet tail, 60 windows). Windows are 5 ms long.
    fs::path drum_loop(const std::string& name, std::uint16_t channels = 1, std::uint32_t rate = 44100) {
        // Integer division: 220 frames at 44.1 kHz, where 5 ms would be 220.5, and 240 at 48 kHz.
        // The expected borders below build on these numbers.
        const std::size_t window = rate / 200;
        // Fills all 220 windows with the quiet tone first; the hits then replace windows 0 to 160,
        // and the rest stays as the snare's tail. At 44.1 kHz the hat starts at frame 100 × 220 =
        // 22,000 and the snare at 160 × 220 = 35,200.
        std::vector<ToneWindow> windows = steady(220, 20, 0.05);
        for (std::size_t w = 0; w < 100; ++w) windows[w] = {window, 0.5};
        for (std::size_t w = 100; w < 160; ++w) windows[w] = {4, 0.6};
        windows[160] = {20, 0.9};
        const fs::path path = dir_ / name;
        test::write_wav(path, window_loop(windows, channels, false, window),
                        {rate, channels, test::SampleEncoding::pcm16});
        return path;
    }

    // The frames a segment keeps under the length limit: its duration clamped to the type's
    // range, times the rate, in single precision, truncated.
    static std::size_t limited_frames(const Json& entry, float shortest, float longest, float rate) {
        const float seconds = std::clamp(entry["duration_sec"].get<float>(), shortest, longest);
        const auto limit = static_cast<std::size_t>(seconds * rate);
        const std::size_t frames = entry["end_sample"].get<std::size_t>() - entry["start_sample"].get<std::size_t>();
        return std::min(frames, limit);
    }

    test::TempDir dir_;
    fs::path tmp_ = dir_ / "tmp";
    fs::path db_file_ = dir_ / "library.db";
    std::optional<std::string> saved_tmpdir_;
    AppState state_;
    std::unique_ptr<testing::TestServer> server_;
};

// ---- analyze-transients ----

TEST_F(LoopRoutes, AnalyzeListsTheSegments) {
    const fs::path loop = drum_loop("Beat.wav", 2);
    const Json reply = post("/api/loop/analyze-transients", {{"loop_path", loop.string()}});
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"status", "loop_path", "transients"}));
    EXPECT_EQ(reply["status"], "ok");
    EXPECT_EQ(reply["loop_path"], loop.string());
    ASSERT_EQ(reply["transients"].size(), 3u);
    EXPECT_EQ(keys_of(reply["transients"][0]),
              (std::vector<std::string>{"slice_index", "start_sample", "end_sample", "start_sec", "duration_sec",
                                        "detected_type", "detected_note", "detected_pitch_hz", "peak_db", "rms_db",
                                        "punch", "centroid_hz"}));
    // Positions count interleaved samples, so in this stereo loop the frame numbers are doubled:
    // the hat starts at frame 22,000, sample 44,000, and the last segment ends with the file at 2
    // × 48,400 = 96,800.
    EXPECT_EQ(reply["transients"][1]["start_sample"], 2 * 22000);
    EXPECT_EQ(reply["transients"][2]["end_sample"], 2 * 220 * 220);
    EXPECT_EQ(reply["transients"][0]["detected_type"], "Kick");
    EXPECT_EQ(reply["transients"][1]["detected_type"], "Hihat");
    EXPECT_EQ(reply["transients"][2]["detected_type"], "Snare");
}

TEST_F(LoopRoutes, AnalyzeFailures) {
    const auto expect_detail = [&](const std::string& path, const std::string& detail) {
        const auto reply = post_raw("/api/loop/analyze-transients", Json{{"loop_path", path}}.dump());
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, Json({{"status", "error"}, {"detail", detail}}).dump());
    };
    expect_detail((dir_ / "gone.wav").string(), "Loop file does not exist");
    test::write_bytes(dir_ / "notes.txt", "text");
    // The expected text is taken from the reader itself, so the test holds that the route passes
    // its message on unchanged, whatever the wording.
    expect_detail((dir_ / "notes.txt").string(), wav_io::read_wav_f32(dir_ / "notes.txt").error());
    // A folder can be inspected, so it reaches the reader and fails there.
    expect_detail(dir_.path().string(), wav_io::read_wav_f32(dir_.path()).error());
    // 100 samples last under 10 ms at any rate above 10 kHz. A file with no samples at all gets
    // its own message and not the one about length.
    test::write_wav(dir_ / "tiny.wav", std::vector<double>(100, 0.1), {});
    expect_detail((dir_ / "tiny.wav").string(), "Audio file is too short (minimum 10ms)");
    test::write_wav(dir_ / "empty.wav", {}, {});
    expect_detail((dir_ / "empty.wav").string(), "Audio file is empty");
}

TEST_F(LoopRoutes, BodiesWithoutThePathAreRefused) {
    for (const char* route : {"/api/loop/analyze-transients", "/api/loop/extract-transient",
                              "/api/enhancer/generate-round-robin"}) {
        // The body is valid JSON without a required field, which gives 422; a text that cannot be
        // parsed gives 400.
        const auto reply = post_raw(route, R"({"output_dir":"/tmp"})");
        EXPECT_EQ(reply.status, 422) << route;
        EXPECT_EQ(post_raw(route, "{").status, 400) << route;
    }
    EXPECT_EQ(post_raw("/api/loop/extract-transient", R"({"loop_path":"/x","slice_index":-1})").status, 422);
    EXPECT_EQ(post_raw("/api/loop/extract-transient", R"({"loop_path":"/x","auto_tune":"yes"})").status, 422);
}

// ---- extract-transient ----

TEST_F(LoopRoutes, ExtractWithOnlyTheLoopPath) {
    // A stereo loop at 48 kHz shows that the rate and channels carry over to the output, and the
    // space in the name turns into an underscore.
    const fs::path loop = drum_loop("My Loop.wav", 2, 48000);
    const Json reply = post("/api/loop/extract-transient", {{"loop_path", loop.string()}});
    EXPECT_EQ(keys_of(reply),
              (std::vector<std::string>{"status", "output_path", "filename", "transient_type", "detected_note",
                                        "detected_pitch_hz", "target_key", "tuned_note", "tuned_pitch_hz",
                                        "semitones_shifted", "auto_tuned", "target_pad", "duration_sec", "peak_db",
                                        "rms_db", "all_transients"}));
    ASSERT_EQ(reply["status"], "ok") << reply.dump();
    EXPECT_EQ(reply["transient_type"], "Kick");
    EXPECT_EQ(reply["target_key"], "C");
    EXPECT_EQ(reply["auto_tuned"], true);
    EXPECT_EQ(reply["target_pad"], 0);

    // The shift the detected note implies, its name and its length.
    const std::string detected = reply["detected_note"];
    // The shift is worked out from the detected note, which this test does not pin. The ASSERT
    // keeps an empty optional from being dereferenced further down.
    const std::optional<int> shift = enhancer::semitones_to_key(detected, "C");
    ASSERT_TRUE(shift.has_value()) << detected;
    EXPECT_EQ(reply["semitones_shifted"], static_cast<double>(*shift));
    const std::string tuned = *shift == 0 ? detected : "C";
    EXPECT_EQ(reply["tuned_note"], tuned);
    std::string suffix;
    // to_string writes no plus sign, so the sign is added by hand: a shift of 3 gives _+3st and
    // one of -4 gives _-4st.
    if (*shift != 0) suffix = std::string("_") + (*shift > 0 ? "+" : "-") + std::to_string(std::abs(*shift)) + "st";
    const std::string name = "My_Loop_Kick_" + tuned + suffix + ".wav";
    EXPECT_EQ(reply["filename"], name);
    const fs::path written = tmp_ / "mpc_extracted_transients" / name;
    EXPECT_EQ(reply["output_path"], written.string());
    EXPECT_FLOAT_EQ(reply["tuned_pitch_hz"].get<float>(),
                    reply["detected_pitch_hz"].get<float>() * std::pow(2.0f, static_cast<float>(*shift) / 12.0f));

    // The loop's own rate and channels; the kick segment (24,000 frames at 48 kHz, inside the
    // kick's range) shifted by varispeed; levelled to tanh(0.944) at the peak.
    const wav_io::PcmAudio audio = read(written);
    EXPECT_EQ(audio.sample_rate, 48000u);
    EXPECT_EQ(audio.channels, 2u);
    const float ratio = std::pow(2.0f, static_cast<float>(*shift) / 12.0f);
    EXPECT_EQ(reply["all_transients"][1]["start_sample"], 2 * 24000);
    // Raising the pitch by varispeed also shortens the sound by the same ratio: a shift of +5 has
    // ratio 1.3348 and turns 24,000 frames into 17,980. The sample count is twice that for two
    // channels.
    const auto frames = static_cast<std::size_t>(std::round(24000.0f / ratio));
    EXPECT_EQ(audio.samples.size(), 2 * (*shift == 0 ? 24000u : frames));
    float peak = 0.0f;
    for (float x : audio.samples) peak = std::max(peak, std::fabs(x));
    EXPECT_NEAR(peak, 0.737, 0.002);

    // Filed in the library with the fixed record values.
    const std::string where = "FROM sounds WHERE filepath = '" + written.string() + "'";
    EXPECT_EQ(test::query_int(db_file_, "SELECT COUNT(*) " + where), 1);
    EXPECT_EQ(test::query_text(db_file_, "SELECT category_heuristic " + where), "Kick");
    EXPECT_EQ(test::query_text(db_file_, "SELECT note " + where), tuned);
    EXPECT_EQ(test::query_text(db_file_, "SELECT sample_type " + where), "one_shot");
    EXPECT_EQ(test::query_int(db_file_, "SELECT bpm " + where), 120);
    EXPECT_EQ(test::query_int(db_file_, "SELECT rating " + where), 1);
    EXPECT_EQ(test::query_text(db_file_, "SELECT filename " + where), name);
}

TEST_F(LoopRoutes, ExtractChoicesAndKeys) {
    const fs::path loop = drum_loop("loop.wav");
    const fs::path out = dir_ / "out";
    const auto extract = [&](Json extra) {
        Json body = {{"loop_path", loop.string()}, {"output_dir", out.string()}};
        // Fields given by a case are added to the base body or replace its own; a nullptr is sent
        // as an explicit null.
        for (auto& [key, value] : extra.items()) body[key] = value;
        return post("/api/loop/extract-transient", body);
    };
    {
        SCOPED_TRACE("auto_tune false keeps the detected note and still reports the key");
        const Json reply = extract({{"auto_tune", false}, {"target_pad", 5}});
        EXPECT_EQ(reply["target_key"], "C");
        EXPECT_EQ(reply["tuned_note"], reply["detected_note"]);
        EXPECT_EQ(reply["semitones_shifted"], 0.0);
        EXPECT_EQ(reply["auto_tuned"], false);
        EXPECT_EQ(reply["target_pad"], 5);
        EXPECT_EQ(reply["filename"], "loop_Kick_" + reply["detected_note"].get<std::string>() + ".wav");
        // 100 windows of 220 frames, neither shifted nor cut.
        EXPECT_EQ(read(reply["output_path"].get<std::string>()).samples.size(), 22000u);
    }
    {
        SCOPED_TRACE("key bb is reported as BB and tunes to A#");
        // The key is trimmed and put in capitals for the reply, while the tuned note uses the
        // sharp spelling, since Bb and A# are the same pitch class.
        const Json reply = extract({{"target_key", " bb "}});
        EXPECT_EQ(reply["target_key"], "BB");
        const std::optional<int> shift = enhancer::semitones_to_key(reply["detected_note"].get<std::string>(), "BB");
        ASSERT_TRUE(shift.has_value());
        EXPECT_EQ(reply["tuned_note"], *shift == 0 ? reply["detected_note"].get<std::string>() : "A#");
    }
    {
        SCOPED_TRACE("key H names no pitch class: no shift");
        const Json reply = extract({{"target_key", "H"}});
        EXPECT_EQ(reply["target_key"], "H");
        EXPECT_EQ(reply["semitones_shifted"], 0.0);
        EXPECT_EQ(reply["tuned_note"], reply["detected_note"]);
    }
    {
        SCOPED_TRACE("hihat takes the bright segment, cut to at most 1 s");
        // The type is matched without regard to case, and the reply spells it Hihat.
        const Json reply = extract({{"transient_type", "HiHat"}, {"auto_tune", false}});
        EXPECT_EQ(reply["transient_type"], "Hihat");
        // 13,200 frames last 0.29931974 s, whose single-precision product with the rate is just
        // under 13,200.
        const Json& hat = reply["all_transients"][1];
        EXPECT_EQ(limited_frames(hat, 0.25f, 1.0f, 44100.0f), 13199u);
        EXPECT_EQ(read(reply["output_path"].get<std::string>()).samples.size(), 13199u);
    }
    {
        SCOPED_TRACE("a slice index chooses the segment; a null type means kick");
        // The index outranks the type: null alone would choose the kick, yet segment 2, the snare,
        // is taken.
        const Json reply = extract({{"slice_index", 2}, {"transient_type", nullptr}, {"auto_tune", false}});
        EXPECT_EQ(reply["transient_type"], "Snare");
        // 59 windows after the hit, under the snare's 0.5 s floor: uncut.
        EXPECT_EQ(read(reply["output_path"].get<std::string>()).samples.size(), 60u * 220u);
        EXPECT_EQ(reply["all_transients"].size(), 3u);
    }
    {
        SCOPED_TRACE("a one-entry loop gives its whole length");
        const fs::path steady_loop = dir_ / "steady.wav";
        // A steady tone has one segment, so the request for a hihat has to take it. At 44.1 kHz
        // its 11,000 frames last 0.2494 s, just under the hihat minimum of 0.25 s, so the limit of
        // 11,025 frames cuts nothing.
        test::write_wav(steady_loop, window_loop(steady(50, 20, 0.4)), {});
        const Json reply = post("/api/loop/extract-transient",
                                {{"loop_path", steady_loop.string()}, {"output_dir", out.string()},
                                 {"transient_type", "hihat"}, {"auto_tune", false}});
        EXPECT_EQ(reply["all_transients"].size(), 1u);
        EXPECT_EQ(read(reply["output_path"].get<std::string>()).samples.size(), 50u * 220u);
    }
}

TEST_F(LoopRoutes, ExtractFailures) {
    const auto expect_detail = [&](const Json& body, const std::string& detail) {
        const auto reply = post_raw("/api/loop/extract-transient", body.dump());
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, Json({{"status", "error"}, {"detail", detail}}).dump());
    };
    const fs::path out = dir_ / "out";
    expect_detail({{"loop_path", (dir_ / "gone.wav").string()}}, "Loop file does not exist");
    test::write_bytes(dir_ / "notes.txt", "text");
    expect_detail({{"loop_path", (dir_ / "notes.txt").string()}, {"output_dir", out.string()}},
                  wav_io::read_wav_f32(dir_ / "notes.txt").error());
    expect_detail({{"loop_path", dir_.path().string()}, {"output_dir", out.string()}},
                  wav_io::read_wav_f32(dir_.path()).error());
    test::write_wav(dir_ / "tiny.wav", std::vector<double>(100, 0.1), {});
    expect_detail({{"loop_path", (dir_ / "tiny.wav").string()}, {"output_dir", out.string()}},
                  "Audio file is too short (minimum 10ms)");
    // The path leads through a plain file, so creating the folder fails with ENOTDIR. Building the
    // expected text from the error code keeps it equal to the platform's own wording.
    expect_detail({{"loop_path", drum_loop("l.wav").string()}, {"output_dir", (dir_ / "notes.txt" / "x").string()}},
                  std::error_code(ENOTDIR, std::generic_category()).message());
}

TEST_F(LoopRoutes, ExtractAnswersTheSameWhenTheLibraryRefuses) {
    const fs::path loop = drum_loop("loop.wav");
    const Json body = {{"loop_path", loop.string()}, {"output_dir", (dir_ / "out").string()}};
    const Json first = post("/api/loop/extract-transient", body);
    ASSERT_EQ(first["status"], "ok");
    EXPECT_EQ(test::query_int(db_file_, "SELECT COUNT(*) FROM sounds"), 1);
    test::refuse_sound_writes(db_file_);
    // Removes the first result, so the file that exists at the end must come from the second
    // request. The reply has to be the same to the last field even though the row could not be
    // written.
    fs::remove(first["output_path"].get<std::string>());
    const Json second = post("/api/loop/extract-transient", body);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(fs::exists(second["output_path"].get<std::string>()));
    EXPECT_EQ(test::query_int(db_file_, "SELECT COUNT(*) FROM sounds"), 1);
}

// ---- generate-round-robin ----

TEST_F(LoopRoutes, RoundRobinLayers) {
    const fs::path source = dir_ / "Drums" / "Snare 01.wav";
    // Left a decaying 2,205 Hz hit, right silent.
    std::vector<double> samples;
    // 8,820 frames, 0.2 s, with the level falling to 1/e every 3,000 frames. The silent right
    // channel would reveal any mixing between the channels.
    for (std::size_t i = 0; i < 8820; ++i) {
        samples.push_back(enhancer::testing::tone_value(i, 20, 0.8 * std::exp(-static_cast<double>(i) / 3000.0)));
        samples.push_back(0.0);
    }
    test::write_wav(source, samples, {44100, 2, test::SampleEncoding::pcm16});
    const Json reply = post("/api/enhancer/generate-round-robin", {{"filepath", source.string()}});
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"status", "original_file", "variation_files",
                                                         "variation_names", "variation_descriptions"}));
    EXPECT_EQ(reply["status"], "ok");
    EXPECT_EQ(reply["original_file"], source.string());
    // With no output folder given, the layers go to round_robin next to the source. Unlike an
    // extracted hit, a layer keeps the space of the source name.
    const fs::path folder = dir_ / "Drums" / "round_robin";
    EXPECT_EQ(reply["variation_files"],
              Json::array({(folder / "Snare 01_RR1.wav").string(), (folder / "Snare 01_RR2.wav").string(),
                           (folder / "Snare 01_RR3.wav").string(), (folder / "Snare 01_RR4.wav").string()}));
    EXPECT_EQ(reply["variation_names"], Json::array({"Snare 01_RR1", "Snare 01_RR2", "Snare 01_RR3", "Snare 01_RR4"}));
    EXPECT_EQ(reply["variation_descriptions"],
              Json::array({"Layer 1: Pristine Fundamental Anchor", "Layer 2: Micro-Shift +3¢ & High Sizzle Air",
                           "Layer 3: Micro-Shift -3.5¢ & Low-Mid Warmth",
                           "Layer 4: Soft-Attack Nuance & Dynamic Velocity Take"}));

    // The layers are compared with the source as read back and not with the computed doubles, so
    // the rounding of the first 16-bit write does not count against them.
    const wav_io::PcmAudio original = read(source);
    std::vector<wav_io::PcmAudio> layers;
    for (int i = 1; i <= 4; ++i) layers.push_back(read(folder / ("Snare 01_RR" + std::to_string(i) + ".wav")));
    const std::size_t frames = 8820;
    // The shift is in semitones, so +3 cents is 0.03. It shortens 8,820 frames to 8,805, and -3.5
    // cents lengthens them to 8,838.
    const auto shifted_frames = [&](float shift) {
        return static_cast<std::size_t>(std::round(static_cast<float>(frames) / std::pow(2.0f, shift / 12.0f)));
    };
    EXPECT_EQ(layers[0].samples.size(), 2 * frames);
    EXPECT_EQ(layers[1].samples.size(), 2 * shifted_frames(0.03f));
    EXPECT_LT(layers[1].samples.size(), 2 * frames);
    EXPECT_EQ(layers[2].samples.size(), 2 * shifted_frames(-0.035f));
    EXPECT_GT(layers[2].samples.size(), 2 * frames);
    EXPECT_EQ(layers[3].samples.size(), 2 * frames);
    const double lsb = 1.0 / 32768.0;
    for (std::size_t i = 0; i < original.samples.size(); ++i) {
        // The writer scales by 32,767 and truncates after its dither: at most 2 steps.
        ASSERT_NEAR(layers[0].samples[i], original.samples[i], 2.01 * lsb) << i;
    }
    // Layer 4: silent at frame 0, (i/66)^1.5 × 0.944 during the attack, 0.944 × the source after.
    EXPECT_EQ(layers[3].samples[0], 0.0f);
    for (std::size_t f = 1; f < frames; ++f) {
        // The exponent keeps the start soft: halfway, at frame 33, the curve is at 0.354 and the
        // gain at 0.334.
        const float gain =
            f < 66 ? std::pow(static_cast<float>(f) / 66.0f, 1.5f) * 0.94406086f : 0.94406086f;
        ASSERT_NEAR(layers[3].samples[2 * f], original.samples[2 * f] * gain, 2.5 * lsb) << f;
    }
    for (const wav_io::PcmAudio& layer : layers) {
        EXPECT_EQ(layer.sample_rate, 44100u);
        EXPECT_EQ(layer.channels, 2u);
        // Odd samples are the right channel. They have to be exactly zero in every layer, so
        // neither the filters nor the dither may put anything into silence.
        for (std::size_t i = 1; i < layer.samples.size(); i += 2) ASSERT_EQ(layer.samples[i], 0.0f) << i;
    }
}

TEST_F(LoopRoutes, RoundRobinFoldersAndFailures) {
    const fs::path source = dir_ / "Kick.wav";
    test::write_wav(source, test::sine(60, 44100, 0.1), {});
    const fs::path chosen = dir_ / "chosen" / "deeper";
    const Json reply =
        post("/api/enhancer/generate-round-robin", {{"filepath", source.string()}, {"output_dir", chosen.string()}});
    EXPECT_EQ(reply["variation_files"][3], (chosen / "Kick_RR4.wav").string());
    EXPECT_TRUE(fs::exists(chosen / "Kick_RR4.wav"));

    // This route puts the error text under message, where the loop routes use detail.
    const auto expect_message = [&](const Json& body, const std::string& message) {
        const auto raw = post_raw("/api/enhancer/generate-round-robin", body.dump());
        EXPECT_EQ(raw.status, 200);
        EXPECT_EQ(raw.body, Json({{"status", "error"}, {"message", message}}).dump());
    };
    expect_message({{"filepath", (dir_ / "gone.wav").string()}}, "Source file not found");
    test::write_bytes(dir_ / "notes.txt", "text");
    expect_message({{"filepath", (dir_ / "notes.txt").string()}}, wav_io::read_wav_f32(dir_ / "notes.txt").error());
    expect_message({{"filepath", dir_.path().string()}}, wav_io::read_wav_f32(dir_.path()).error());
    expect_message({{"filepath", source.string()}, {"output_dir", (dir_ / "notes.txt" / "x").string()}},
                   std::error_code(ENOTDIR, std::generic_category()).message());
}

TEST(RoundRobin, SourceNotFoundQuotesThePath) {
    test::TempDir dir;
    const std::string path = (dir / "a \"b\" \\c.wav").string();
    auto result = enhancer::generate_round_robin_variations(path, (dir / "out").string());
    ASSERT_FALSE(result.ok());
    // The literal is escaped twice, once for C++ and once for the quoted form: the result holds a
    // backslash before each inner quote and two in place of the single one.
    EXPECT_EQ(result.error(), "Source sample not found: \"" + dir.path().string() + "/a \\\"b\\\" \\\\c.wav\"");
    // A byte that is not UTF-8 becomes U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(enhancer::quoted_path_text("x\xFFy"), "\"x\xEF\xBF\xBDy\"");
}

TEST(RoundRobin, StemThatIsNotUtf8) {
    test::TempDir dir;
    // 0xFE cannot occur in UTF-8. Such a stem is replaced whole by sample for the output names,
    // while original_file keeps its path with only the bad byte replaced.
    const fs::path source = dir / std::string("sn\xFE.wav");
    test::write_wav(source, test::sine(200, 44100, 0.05), {});
    auto result = enhancer::generate_round_robin_variations(source.string(), (dir / "rr").string());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().variation_names[0], "sample_RR1");
    EXPECT_TRUE(fs::exists(dir / "rr" / "sample_RR2.wav"));
    EXPECT_EQ(result.value().original_file, (dir / "sn\xEF\xBF\xBD.wav").string());
}

TEST(RoundRobin, FilterDesigns) {
    // Reference designs from the formulas in single precision.
    const auto shelf = [](float f0, float rate) {
        const float a = 1.020352f;
        const float w0 = 2.0f * std::numbers::pi_v<float> * f0 / rate;
        const float alpha = std::sin(w0) / 2.0f * std::numbers::sqrt2_v<float>;
        const float c = std::cos(w0);
        const float a0 = (a + 1.0f) - (a - 1.0f) * c + 2.0202496f * alpha;
        return std::array<float, 5>{a * ((a + 1.0f) + (a - 1.0f) * c + 2.0202496f * alpha) / a0,
                                    -2.0f * a * ((a - 1.0f) + (a + 1.0f) * c) / a0,
                                    a * ((a + 1.0f) + (a - 1.0f) * c - 2.0202496f * alpha) / a0,
                                    2.0f * ((a - 1.0f) - (a + 1.0f) * c) / a0,
                                    ((a + 1.0f) - (a - 1.0f) * c - 2.0202496f * alpha) / a0};
    };
    const auto coefficients = [](const enhancer::Biquad& b) { return std::array<float, 5>{b.b0, b.b1, b.b2, b.a1, b.a2}; };
    // At 16 kHz the shelf moves to 0.49 × 16,000 = 7,840 Hz.
    EXPECT_EQ(coefficients(enhancer::Biquad::new_high_shelf(16000.0f)), shelf(7840.0f, 16000.0f));
    EXPECT_EQ(coefficients(enhancer::Biquad::new_high_shelf(44100.0f)), shelf(8500.0f, 44100.0f));
    const enhancer::Biquad peak = enhancer::Biquad::new_peak(44100.0f);
    const float w0 = 2.0f * std::numbers::pi_v<float> * 450.0f / 44100.0f;
    const float alpha = std::sin(w0) / 2.0f;
    const float a0 = 1.0f + alpha / 1.023293f;
    EXPECT_EQ(peak.b0, (1.0f + alpha * 1.023293f) / a0);
    EXPECT_EQ(peak.a2, (1.0f - alpha / 1.023293f) / a0);
    EXPECT_EQ(peak.x1 + peak.x2 + peak.y1 + peak.y2, 0.0f);
    // Where 0.49 × rate is under 20 Hz the sections pass the sound through.
    for (float rate : {0.0f, 40.0f}) {
        EXPECT_EQ(coefficients(enhancer::Biquad::new_peak(rate)), (std::array<float, 5>{1, 0, 0, 0, 0}));
        EXPECT_EQ(coefficients(enhancer::Biquad::new_high_shelf(rate)), (std::array<float, 5>{1, 0, 0, 0, 0}));
    }
    // The soft layer at 48 kHz: 72 frames of attack; a source without a whole frame is unchanged.
    const std::vector<float> ones(200, 1.0f);
    const std::vector<float> soft = enhancer::round_robin_layer(4, ones, 48000, 1);
    // Frame 71 is the last on the curve and frame 72 the first at full gain.
    EXPECT_EQ(soft[71], std::pow(71.0f / 72.0f, 1.5f) * 0.94406086f);
    EXPECT_EQ(soft[72], 0.94406086f);
    // One sample of a two-channel sound is half a frame, so it comes back without even the gain.
    EXPECT_EQ(enhancer::round_robin_layer(4, std::vector<float>{0.5f}, 48000, 2), std::vector<float>{0.5f});
    // Shorter than the attack: the curve is spread over the frames there are.
    const std::vector<float> short_soft = enhancer::round_robin_layer(4, std::vector<float>(10, 1.0f), 44100, 1);
    EXPECT_EQ(short_soft[9], std::pow(9.0f / 10.0f, 1.5f) * 0.94406086f);
}

}  // namespace
}  // namespace tessaloom
