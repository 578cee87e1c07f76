// The duplicate routes over real HTTP, with a real library database.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/database_manager.h"
#include "duplicate_detector/tweak_morph.h"
#include "json.h"
#include "sample_enhancer/wav_file.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"
#include "support/test_server.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// Collects the keys in iteration order, so comparing the result with a vector checks the order of
// the fields as well as their names. The expected lists in the tests are not alphabetical, which
// relies on Json keeping the order in which fields were written.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// Gives a test its own temporary folder, library file and running server. Calls go out through
// request(); post() and get() wrap it, expect a 200 and parse the body. Tests that look for
// another status, or compare the exact reply text, call request() directly. Rows are seeded
// through state_.database and checked by opening db_file_ separately, so the counts show what was
// really stored.
class DuplicateRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* previous = std::getenv("TMPDIR")) saved_tmpdir_ = previous;
        // The folder has to exist before TMPDIR names it, because
        // std::filesystem::temp_directory_path fails on a path that is not a directory.
        fs::create_directories(tmp_);
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        state_.database = std::make_shared<DatabaseManager>(test::make_database(db_file_));
        // The state is filled in first, since the server is built from it.
        server_ = std::make_unique<testing::TestServer>(state_);
    }
    void TearDown() override {
        // The server goes down before the environment is touched: setenv and unsetenv may not run
        // while another thread reads the environment.
        server_.reset();
        if (saved_tmpdir_) {
            ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

    // Sends one request and returns the reply unjudged. The Host header is fixed text and does not
    // follow the port that is really connected to. Content-Type is added only when there is a
    // body, so GET requests go out without it.
    testing::RawResponse request(const std::string& method, const std::string& route, const std::string& body = "") const {
        std::map<std::string, std::string> headers{{"Host", "127.0.0.1:8001"}};
        if (!body.empty()) headers["Content-Type"] = "application/json";
        return testing::raw_request(server_->port(), testing::make_request(method, route, headers, body));
    }
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. A wrong
    // status is therefore recorded together with the body, and parsing still goes on; a body that
    // is not JSON then throws and ends the test.
    Json post(const std::string& route, const Json& body) const {
        const auto reply = request("POST", route, body.dump());
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body);
    }
    Json get(const std::string& route) const {
        const auto reply = request("GET", route);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body);
    }
    // The condition is pasted into the SQL as it stands, so text values must bring their own
    // quotes. The default "1" is true for every row and counts the whole table.
    long long rows(const std::string& where = "1") const {
        return test::query_int(db_file_, "SELECT COUNT(*) FROM sounds WHERE " + where);
    }

    // Writes a 16-bit WAV that mixes noise with a 110 Hz tone, giving the morphs both a transient
    // and a pitched body to work on. Both buffers are made with the same rate, length and channel
    // count, so one index addresses the same sample in each. Sources go to the "sounds" subfolder,
    // which the output-folder test leaves out of its search.
    fs::path write_sound(const std::string& name, std::uint16_t channels = 1, std::uint32_t rate = 44100,
                         double seconds = 0.25) {
        const fs::path path = dir_ / "sounds" / name;
        std::vector<double> samples = test::noise_burst(rate, seconds, seconds * 0.6, 0.7, channels);
        const std::vector<double> body = test::sine(110, rate, seconds, 0.4, channels);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5 * samples[i] + body[i];
        test::write_wav(path, samples, {rate, channels, test::SampleEncoding::pcm16});
        return path;
    }

    // Must stay the first member: tmp_ and db_file_ are initialised from it in declaration order.
    // Being first also makes it the last to be destroyed, after the server and the database that
    // use files inside it.
    test::TempDir dir_;
    fs::path tmp_ = dir_ / "tmp";
    fs::path db_file_ = dir_ / "library.db";
    // Empty means TMPDIR was not set at all, which TearDown restores differently from a variable
    // set to an empty value.
    std::optional<std::string> saved_tmpdir_;
    AppState state_;
    std::unique_ptr<testing::TestServer> server_;
};

// ---- scans ----

TEST_F(DuplicateRoutes, ScanKit) {
    EXPECT_EQ(request("POST", "/api/duplicates/scan-kit", R"({"samples":[]})").body,
              R"({"total_scanned":0,"duplicate_groups_count":0,"total_duplicates_found":0,"groups":[]})");
    SampleInfo pad0 = test::make_sample((dir_ / "Kick.wav").string(), "Kick");
    pad0.pad_index = 0;
    // The two pads differ in pad_index alone, so the same file on two pads must form one group,
    // with the first entry as original and pad 3 as the duplicate.
    SampleInfo pad3 = pad0;
    pad3.pad_index = 3;
    const Json report = post("/api/duplicates/scan-kit", {{"samples", records::encode(std::vector<SampleInfo>{pad0, pad3})}});
    ASSERT_EQ(report["groups"].size(), 1u);
    EXPECT_EQ(keys_of(report["groups"][0]),
              (std::vector<std::string>{"group_id", "match_type", "similarity_score", "original", "duplicates"}));
    EXPECT_EQ(report["groups"][0]["group_id"], "dup_grp_1");
    EXPECT_EQ(report["groups"][0]["match_type"], "Exact Binary Match");
    EXPECT_EQ(report["groups"][0]["similarity_score"], 1.0);
    EXPECT_EQ(report["groups"][0]["duplicates"][0]["pad_index"], 3);
    EXPECT_EQ(keys_of(report["groups"][0]["original"]),
              (std::vector<std::string>{"id", "filepath", "filename", "category", "duration", "note", "pitch_hz",
                                        "brightness", "peak_db", "rms_db", "file_size_bytes", "pad_index"}));
    // The misspelt key leaves the required "samples" missing, which is refused with 422 and not
    // read as an empty list.
    EXPECT_EQ(request("POST", "/api/duplicates/scan-kit", R"({"sample":[]})").status, 422);
    // The array form of the record.
    EXPECT_EQ(request("POST", "/api/duplicates/scan-kit", R"([[]])").status, 200);
}

TEST_F(DuplicateRoutes, ScanLibraryTakesTheNewestAsOriginal) {
    EXPECT_EQ(get("/api/duplicates/scan-library").dump(),
              R"({"total_scanned":0,"duplicate_groups_count":0,"total_duplicates_found":0,"groups":[]})");
    SampleInfo older = test::make_sample("/lib/a/Snare 1.wav", "Snare");
    SampleInfo newer = test::make_sample("/lib/b/snare 1.WAV", "Snare");
    newer.filename = "snare 1.WAV";
    older.filename = "Snare 1.wav";
    // Two separate calls fix which record is newer. The paths differ in folder and letter case,
    // yet the two names must still be matched, and the second one stored must come out as the
    // original.
    ASSERT_TRUE(state_.database->upsert_sounds({older}).ok());
    ASSERT_TRUE(state_.database->upsert_sounds({newer}).ok());
    const Json report = get("/api/duplicates/scan-library");
    EXPECT_EQ(report["total_scanned"], 2);
    ASSERT_EQ(report["groups"].size(), 1u);
    EXPECT_EQ(report["groups"][0]["original"]["filepath"], "/lib/b/snare 1.WAV");
    EXPECT_EQ(report["groups"][0]["match_type"], "Identical Filename & Signature");
}

TEST_F(DuplicateRoutes, ScanLibraryReportsAnUnreadableLibrary) {
    // Another connection holds the database exclusively past the busy wait.
    SQLite::Database holder(db_file_.string(), SQLite::OPEN_READWRITE);
    holder.exec("BEGIN EXCLUSIVE");
    const auto reply = request("GET", "/api/duplicates/scan-library");
    // The lock is released before the checks, once the reply has arrived, so the whole request ran
    // against a locked database.
    holder.exec("ROLLBACK");
    // A library failure is told in the body with status "error"; the HTTP status stays 200.
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, Json({{"status", "error"},
                                {"detail", std::string("Could not read the library: ") + library_busy_message}})
                              .dump());
}

// ---- tweak vibes ----

TEST_F(DuplicateRoutes, TweakVibesInCatalogueOrder) {
    const Json reply = get("/api/duplicates/tweak-vibes");
    EXPECT_EQ(reply["status"], "ok");
    ASSERT_EQ(reply["vibes"].size(), 8u);
    std::vector<std::string> ids;
    for (const Json& vibe : reply["vibes"]) ids.push_back(vibe["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"vintage_12bit", "max_punch", "lofi_cassette", "pitch_drop_sub",
                                             "pitch_lift_snap", "dark_filtered", "air_presence", "tube_drive"}));
    EXPECT_EQ(keys_of(reply["vibes"][0]), (std::vector<std::string>{"id", "name", "description", "badge", "icon", "color"}));
    // Index 7 is tube_drive, the last id in the list above.
    EXPECT_EQ(reply["vibes"][7]["icon"], "Flame");
}

TEST_F(DuplicateRoutes, TweakMorphEveryVibe) {
    // The space in the name matters: the output name must turn "kick 1" into "kick_1". Stereo at
    // 48000 Hz differs from the helper's defaults, so a morph that fell back to mono or 44100 Hz
    // would be noticed.
    const fs::path source = write_sound("kick 1.wav", 2, 48000);
    // 0.25 s at 48000 Hz is 12000 frames.
    const std::size_t frames = static_cast<std::size_t>(0.25 * 48000);
    const fs::path out = dir_ / "morphs";
    for (const duplicate_detector::TweakVibeInfo& vibe : duplicate_detector::all_tweak_vibes()) {
        // Adds the vibe's id to any failure inside the loop, which would otherwise not show which
        // round it came from.
        SCOPED_TRACE(vibe.id);
        const Json reply = post("/api/duplicates/tweak-morph",
                                {{"filepath", source.string()}, {"tweak_vibe", vibe.id}, {"target_pad", 7},
                                 {"output_dir", out.string()}});
        ASSERT_EQ(reply["status"], "ok") << reply.dump();
        EXPECT_EQ(keys_of(reply),
                  (std::vector<std::string>{"status", "original_path", "output_path", "filename", "tweak_vibe",
                                            "applied_notes", "peak_db", "rms_db", "note", "pitch_hz", "duration_sec",
                                            "target_pad"}));
        EXPECT_EQ(reply["filename"], "kick_1_Vibe_" + vibe.id + ".wav");
        EXPECT_EQ(reply["output_path"], (out / ("kick_1_Vibe_" + vibe.id + ".wav")).string());
        EXPECT_EQ(reply["target_pad"], 7);
        Result<enhancer::PcmAudio> audio = enhancer::read_wav_f32(reply["output_path"].get<std::string>());
        ASSERT_TRUE(audio.ok());
        EXPECT_EQ(audio.value().sample_rate, 48000u);
        EXPECT_EQ(audio.value().channels, 2u);
        // Pitch is shifted by resampling, so the length changes by the inverse of the pitch ratio.
        // Two semitones down gives 12000 / 2^(-2/12), about 13469.5, rounded to 13470 frames;
        // three up gives about 10090.8, rounded to 10091. The other vibes keep 12000.
        std::size_t expected = frames;
        if (vibe.id == "pitch_drop_sub") expected = static_cast<std::size_t>(std::round(frames / std::pow(2.0f, -2.0f / 12.0f)));
        if (vibe.id == "pitch_lift_snap") expected = static_cast<std::size_t>(std::round(frames / std::pow(2.0f, 3.0f / 12.0f)));
        // The samples are interleaved, so a stereo file holds two values per frame: 24000 for an
        // unshifted morph.
        EXPECT_EQ(audio.value().samples.size(), 2 * expected);
        // The morph must also be entered in the library under its output path, exactly once.
        EXPECT_EQ(rows("filepath = '" + reply["output_path"].get<std::string>() + "'"), 1);
    }
    const Json drop = post("/api/duplicates/tweak-morph",
                           {{"filepath", source.string()}, {"tweak_vibe", "pitch_drop_sub"}, {"output_dir", out.string()}});
    // The three escaped bytes are a bullet in UTF-8. A hex escape takes in all hex digits that
    // follow it, so the space before "Applied" also keeps its "A" from being read as part of the
    // last byte.
    EXPECT_EQ(drop["applied_notes"],
              "Pitch shifted -2.0 semitones \xE2\x80\xA2 Applied pitch_drop_sub studio mastering DSP");
    EXPECT_EQ(drop["target_pad"], nullptr);
    // A custom shift replaces the vibe's own: the result is -5.0, not the vibe's +3 with -5 added.
    const Json lift = post("/api/duplicates/tweak-morph", {{"filepath", source.string()}, {"tweak_vibe", "pitch_lift_snap"},
                                                           {"custom_semitones", -5}, {"output_dir", out.string()}});
    EXPECT_EQ(lift["applied_notes"], "Pitch shifted -5.0 semitones \xE2\x80\xA2 Applied pitch_lift_snap studio mastering DSP");
    // A shift as small as 0.005 counts as none, so the note has no pitch part and shows just the
    // vibe's own text.
    const Json punch = post("/api/duplicates/tweak-morph", {{"filepath", source.string()}, {"tweak_vibe", "max_punch"},
                                                            {"custom_semitones", 0.005}, {"output_dir", out.string()}});
    EXPECT_EQ(punch["applied_notes"], "Transient attack +5dB, tightened sustain, and 280Hz mud cut");
    // A custom shift also works on a vibe without a pitch change of its own, and a positive value
    // is written with its plus sign.
    const Json tube = post("/api/duplicates/tweak-morph", {{"filepath", source.string()}, {"tweak_vibe", "tube_drive"},
                                                           {"custom_semitones", 1.5}, {"output_dir", out.string()}});
    EXPECT_EQ(tube["applied_notes"],
              "Pitch shifted +1.5 semitones \xE2\x80\xA2 Heavy asymmetric tube saturation with rich 2nd-order harmonics");
    // With a space this is not the catalogue id "air_presence", but it is accepted. The file name
    // gets an underscore while the note repeats the text as sent.
    const Json spaced = post("/api/duplicates/tweak-morph",
                             {{"filepath", source.string()}, {"tweak_vibe", "air presence"}, {"output_dir", out.string()}});
    EXPECT_EQ(spaced["filename"], "kick_1_Vibe_air_presence.wav");
    EXPECT_EQ(spaced["applied_notes"], "Applied air presence studio mastering DSP");
}

TEST_F(DuplicateRoutes, TweakMorphDefaultFolderAndRepeat) {
    const fs::path source = write_sound("Snare.wav");
    // Without an output_dir the result goes to a folder under the temporary directory, which SetUp
    // has pointed at tmp_.
    const Json body = {{"filepath", source.string()}, {"tweak_vibe", "Lo-fi"}};
    const Json first = post("/api/duplicates/tweak-morph", body);
    ASSERT_EQ(first["status"], "ok") << first.dump();
    EXPECT_EQ(first["output_path"], (tmp_ / "mpc_morphed_samples" / "Snare_Vibe_Lo-fi.wav").string());
    EXPECT_EQ(first["applied_notes"], "Applied Lo-fi studio mastering DSP");
    EXPECT_EQ(rows(), 1);
    // The repeat produces the same output path, so it must give an equal reply and update the
    // existing row instead of adding a second one.
    const Json second = post("/api/duplicates/tweak-morph", body);
    EXPECT_EQ(second, first);
    EXPECT_EQ(rows(), 1);
    // No WHERE is needed, as the count above has shown that the morph's row is the only one; the
    // source itself was not added.
    EXPECT_EQ(test::query_int(db_file_, "SELECT rating FROM sounds"), 1);
    EXPECT_EQ(test::query_text(db_file_, "SELECT sample_type FROM sounds"), "one_shot");
}

TEST_F(DuplicateRoutes, TweakMorphRefusals) {
    const fs::path source = write_sound("Hat.wav");
    const fs::path out = dir_ / "out";
    // Compares the complete body, so an extra field or a different field order would fail too.
    // Refusals of this kind come with status 200.
    const auto expect_detail = [&](const Json& body, const std::string& detail) {
        const auto reply = request("POST", "/api/duplicates/tweak-morph", body.dump());
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, Json({{"status", "error"}, {"detail", detail}}).dump());
    };
    const std::string missing = (dir_ / "gone.wav").string();
    expect_detail({{"filepath", missing}, {"tweak_vibe", "max_punch"}, {"output_dir", out.string()}},
                  "Audio file does not exist: " + missing);
    // This file exists, so it passes the existence check and fails in the WAV reader. The expected
    // text is taken from the reader itself, which pins that the route passes its error on
    // unchanged.
    test::write_bytes(dir_ / "notes.txt", "text");
    expect_detail({{"filepath", (dir_ / "notes.txt").string()}, {"tweak_vibe", "max_punch"}, {"output_dir", out.string()}},
                  enhancer::read_wav_f32(dir_ / "notes.txt").error());
    // A WAV without samples has its own message, separate from the one for an unreadable file.
    test::write_wav(dir_ / "empty.wav", {}, {});
    expect_detail({{"filepath", (dir_ / "empty.wav").string()}, {"tweak_vibe", "max_punch"}, {"output_dir", out.string()}},
                  "Audio file is empty");
    // Beyond two octaves nothing is written, and the engine keeps answering.
    const fs::path untouched = dir_ / "never";
    // 24.5 and -24.01 lie just outside the range; 1e30 and -1000 lie far beyond it.
    for (double semitones : {1e30, -1000.0, 24.5, -24.01}) {
        expect_detail({{"filepath", source.string()}, {"tweak_vibe", "max_punch"}, {"custom_semitones", semitones},
                       {"output_dir", untouched.string()}},
                      "Custom semitones must be between -24 and 24");
    }
    // The range must be checked before the output folder is created, or the folder would be left
    // behind.
    EXPECT_FALSE(fs::exists(untouched));
    // The limit itself is allowed: -24 is accepted where -24.01 was refused.
    EXPECT_EQ(post("/api/duplicates/tweak-morph", {{"filepath", source.string()}, {"tweak_vibe", "max_punch"},
                                                   {"custom_semitones", -24}, {"output_dir", out.string()}})["status"],
              "ok");
    // The one row belongs to the accepted morph, so the refusals before it stored nothing.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(request("POST", "/api/duplicates/tweak-morph", R"({"filepath":"/x"})").status, 422);
}

TEST_F(DuplicateRoutes, TweakVibeTextStaysInsideTheOutputFolder) {
    const fs::path source = write_sound("Clap.wav");
    const fs::path out = dir_ / "deep" / "out";
    // The texts cover forward slashes, backslashes and an embedded NUL. The explicit length 4
    // keeps "z", NUL, "/" and "w"; without it the string would end at the NUL and hold just "z".
    for (const std::string& vibe : std::vector<std::string>{"a/../../x", "..\\..\\y", std::string("z\0/w", 4)}) {
        const Json reply =
            post("/api/duplicates/tweak-morph", {{"filepath", source.string()}, {"tweak_vibe", vibe}, {"output_dir", out.string()}});
        ASSERT_EQ(reply["status"], "ok") << reply.dump();
        // The reply repeats the text as it was sent; cleaning applies to the file name.
        EXPECT_EQ(reply["tweak_vibe"], vibe);
        // A separator left in the name would change the parent path, so equality shows that the
        // text became a single path component.
        EXPECT_EQ(fs::path(reply["output_path"].get<std::string>()).parent_path(), out);
        EXPECT_TRUE(fs::exists(reply["output_path"].get<std::string>()));
    }
    // The space and the slashes become underscores and the dots stay: "b c" gives "b_c", and
    // "a/../../x" gives "a_.._.._x". Dots do no harm once no separator stands beside them.
    EXPECT_EQ(duplicate_detector::tweak_file_name("/a/b c.wav", "a/../../x"), "b_c_Vibe_a_.._.._x.wav");
    EXPECT_FALSE(fs::exists(dir_ / "x_Vibe"));
    std::size_t outside = 0;
    // Walks the whole temporary tree, including the folder TMPDIR names, and counts WAV files
    // found outside both the requested output folder and the folder of sources.
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
        if (entry.path().extension() == ".wav" && entry.path().parent_path() != out &&
            entry.path().parent_path() != dir_ / "sounds") {
            ++outside;
        }
    }
    EXPECT_EQ(outside, 0u);
}

// ---- resolve ----

TEST_F(DuplicateRoutes, ResolveKeepDeleteSwap) {
    const std::string original = "/lib/Kick A.wav";
    const std::string duplicate = "/lib/Kick B.wav";
    SampleInfo a = test::make_sample(original, "Kick");
    SampleInfo b = test::make_sample(duplicate, "Kick");
    SampleInfo c = test::make_sample("/lib/Kick C.wav", "Kick");
    ASSERT_TRUE(state_.database->upsert_sounds({a, b}).ok());

    // Builds the body for the fixed pair of paths; keys in extra are added or replace the basic
    // ones. It returns the raw text so that callers can compare it exactly.
    const auto resolve = [&](const std::string& action, Json extra = Json::object()) {
        Json body = {{"action", action}, {"original_path", original}, {"duplicate_path", duplicate}};
        for (auto& [key, value] : extra.items()) body[key] = value;
        return request("POST", "/api/duplicates/resolve", body.dump()).body;
    };
    EXPECT_EQ(resolve("keep"), R"({"status":"ok","action":"keep","message":"Duplicate kept as-is"})");
    // Actions are matched with letter case, and one that is not recognised falls back to "keep".
    // The row count further down confirms that nothing was deleted here.
    EXPECT_EQ(resolve("Delete"), R"({"status":"ok","action":"keep","message":"Duplicate kept as-is"})");
    // The library holds just the two sounds of the pair, and neither may replace the duplicate.
    EXPECT_EQ(resolve("swap", {{"target_pad", 4}}),
              R"({"status":"error","detail":"No fresh alternative sound found for category Kick"})");
    // With a third Kick stored there is exactly one candidate, which makes the replacement
    // predictable.
    ASSERT_TRUE(state_.database->upsert_sounds({c}).ok());
    const Json swapped = Json::parse(resolve("swap", {{"target_pad", 4}, {"tweak_vibe", "max_punch"}}));
    EXPECT_EQ(keys_of(swapped), (std::vector<std::string>{"status", "action", "replacement", "target_pad"}));
    EXPECT_EQ(swapped["replacement"]["filepath"], "/lib/Kick C.wav");
    EXPECT_EQ(swapped["target_pad"], 4);
    EXPECT_EQ(Json::parse(resolve("swap"))["target_pad"], nullptr);
    // A swap proposes a replacement but leaves the library rows alone.
    EXPECT_EQ(rows(), 3);

    EXPECT_EQ(resolve("delete"),
              R"({"status":"ok","action":"delete","message":"Removed duplicate /lib/Kick B.wav from library database"})");
    EXPECT_EQ(rows("filepath = '/lib/Kick B.wav'"), 0);
    EXPECT_EQ(rows(), 2);
    // A path without a row still gets the delete message.
    EXPECT_EQ(resolve("delete"),
              R"({"status":"ok","action":"delete","message":"Removed duplicate /lib/Kick B.wav from library database"})");
    // A database that refuses the delete is reported.
    test::refuse_sound_writes(db_file_, "disk refused");
    EXPECT_EQ(Json::parse(request("POST", "/api/duplicates/resolve",
                                  Json{{"action", "delete"}, {"original_path", original}, {"duplicate_path", "/lib/Kick C.wav"}}.dump())
                              .body),
              Json({{"status", "error"}, {"detail", "Could not remove the duplicate from the library: disk refused"}}));
    EXPECT_EQ(rows(), 2);
    // Both paths are required even for "keep", which changes nothing.
    EXPECT_EQ(request("POST", "/api/duplicates/resolve", R"({"action":"keep"})").status, 422);
}

}  // namespace
}  // namespace tessaloom
