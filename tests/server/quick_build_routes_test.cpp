// The quick-build routes over real HTTP: the genre catalog, and one-request kits built from a
// generated library of real WAV files with the real kit writer, mastering and cover renderer;
// every image-server address points at a closed port.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "artwork/cover_image.h"
#include "audio_engine/folder_scan.h"
#include "auto_producer/artwork_renderer.h"
#include "auto_producer/genre_mastering.h"
#include "base/json.h"
#include "db/database_manager.h"
#include "mpc_exporter/kit_cover.h"
#include "server/app_state.h"
#include "support/drum_library.h"
#include "support/free_port.h"
#include "support/library_fixtures.h"
#include "support/scoped_variable.h"
#include "support/temp_env.h"
#include "support/test_server.h"
#include "support/test_wav.h"
#include "wav_io/wav_file.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, which the JPEG comparisons need. A file that
// can't be opened reads as an empty string, so a missing file shows up as a failed comparison.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The result is compared as a vector, so a test that uses it checks the order of the fields in the
// reply as well as their names.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// The image files directly in a folder.
std::vector<std::string> pictures_in(const fs::path& folder) {
    // Extensions are matched in lower case and the folder's own order is kept, which the system
    // leaves open. Callers therefore compare against a single name or just the size.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".jpg" || extension == ".jpeg" || extension == ".png") {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Keyed by full path, so two snapshots are equal only when the same files hold the same bytes.
    // Folders themselves are not recorded, so a new empty folder goes unnoticed.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().string()] = read_file(entry.path());
    }
    return files;
}

// Builds the expected cover through the renderer's own functions, from the kit name and genre id
// that choose the palette. The tests compare it byte for byte with the file in the kit, so the
// drawing must be repeatable and the quality must stay at 75 on both sides.
std::string rendered_cover(const std::string& name, const std::string& genre_id) {
    const auto image = auto_producer::render_artwork_pixels(auto_producer::choose_palette("", name, genre_id));
    return artwork::encode_jpeg(image, 75).value();
}

// Asks for an unused port on each call, so a connection attempt finds no server there and the
// tests don't depend on image tools running on the machine.
std::string nothing_listening() { return "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()); }

// Runs a real server against a generated library, with its temporary folder, home, database and
// output under one test root. The environment is set by the member initialisers, SetUp then writes
// the library and starts the server, and a test calls store_library before any build that should
// find sounds.
class QuickBuildRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        // TMPDIR already names this folder through the member initialiser, but the folder itself
        // must exist before a request asks for a temporary place.
        fs::create_directories(temporary_);
        fs::create_directories(env_.root() / "no-drives");

        test::DrumLibrarySpec spec;
        // Two files of each kind leave the kit builder something to choose from, and 0.15 seconds
        // is well below the 2.0 second limit that the curation report states for one-shots.
        spec.per_kind = 2;
        spec.seconds = 0.15;
        records_ = test::write_drum_library(library_, spec);
        // Kicks as 24-bit and snares as 32-bit float files: their masters are 24-bit.
        for (const SampleInfo& record : records_) {
            // The rfind call with position 0 is a "starts with" test. Matching files are
            // overwritten in place, so their paths stay valid while their encoding changes.
            const std::string name = record.filename;
            if (name.rfind("Kick", 0) == 0 || name.rfind("Snare", 0) == 0) {
                test::WavSpec wav;
                wav.encoding = name.rfind("Kick", 0) == 0 ? test::SampleEncoding::pcm24 : test::SampleEncoding::float32;
                test::write_wav(record.filepath, test::noise_burst(44100, 0.15, 0.15), wav);
            }
        }
        // The folder is scanned again so that the records describe the files as they now are,
        // after the kicks and snares were rewritten.
        records_ = audio_engine::scan_directory(library_.string());
        // The database is held by a shared pointer, so sounds stored after the server has started
        // are seen by its routes. The state must be filled before the server is built from it.
        state_.database = std::make_shared<DatabaseManager>(test::make_database(db_file_));
        state_.recent_samples = std::make_shared<RecentSamples>();
        server_ = std::make_unique<testing::TestServer>(state_);
    }

    // Kept out of SetUp so that a test can also run against an empty database while the sound
    // files already lie on disk.
    void store_library() { ASSERT_TRUE(state_.database->upsert_sounds(records_).ok()); }

    // Sends one request and returns the raw reply, so tests can look at the status and at the
    // exact body text. The Host header is a fixed value and does not follow the port the test
    // server listens on; the content type is added just for requests with a body.
    testing::RawResponse send(const std::string& method, const std::string& target, const std::string& body = "") {
        std::map<std::string, std::string> headers{{"Host", "127.0.0.1:8001"}};
        if (!body.empty()) headers["Content-Type"] = "application/json";
        return testing::raw_request(server_->port(), testing::make_request(method, target, headers, body));
    }

    // Takes the body by value because it may add the test's output folder to it. A build that is
    // refused for its content also answers 200, with "error" in its status field, so callers check
    // that field themselves.
    Json build(Json body) {
        if (!body.contains("output_dir")) body["output_dir"] = out_.string();
        const auto reply = send("POST", "/api/auto/generate-kit", body.dump());
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body);
    }

    // Counts in the database file directly rather than through the manager, so it sees what was
    // really written.
    long long kit_rows() const { return test::query_int(db_file_, "SELECT COUNT(*) FROM kit_history"); }

    // Mastering folders made so far in the test's temporary folder.
    std::vector<std::string> mastering_folders() const {
        // Lists whatever lies directly in the temporary folder, so a count of one also proves that
        // a build left no other file or folder there. Sorting makes the result independent of
        // directory order.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temporary_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared first because the initialisers below take their paths from it. Members are
    // destroyed in reverse order, so the server goes first, then the variables are put back, and
    // this environment goes last.
    test::TempEnv env_;
    fs::path temporary_ = env_.root() / "tmp";
    test::ScopedVariable tmpdir_{"TMPDIR", temporary_.string()};
    test::ScopedVariable volume_root_{"TESSALOOM_VOLUME_ROOT", (env_.root() / "no-drives").string()};
    test::ScopedVariable sd_webui_url_{"SD_WEBUI_URL", nothing_listening()};
    test::ScopedVariable comfyui_url_{"COMFYUI_URL", nothing_listening()};
    test::ScopedVariable local_api_url_{"LOCAL_IMAGE_API_URL", nothing_listening()};
    test::ScopedVariable sd_models_{"SD_MODELS_PATH", std::nullopt};
    test::ScopedVariable comfyui_models_{"COMFYUI_MODELS_PATH", std::nullopt};
    fs::path library_ = env_.root() / "pack";
    fs::path db_file_ = env_.root() / "library.db";
    // Not created by the fixture: the test of the empty library relies on its absence to show that
    // a refused build makes no folder.
    fs::path out_ = env_.root() / "kits";
    std::vector<SampleInfo> records_;
    AppState state_;
    std::unique_ptr<testing::TestServer> server_;
};

// Needs no stored sounds, since the catalog does not come from the library.
TEST_F(QuickBuildRoutes, GenreCatalog) {
    const auto reply = send("GET", "/api/auto/genres");
    ASSERT_EQ(reply.status, 200);
    const Json body = Json::parse(reply.body);
    EXPECT_EQ(keys_of(body), (std::vector<std::string>{"status", "genres"}));
    EXPECT_EQ(body["status"], "success");
    const Json& genres = body["genres"];
    // Fatal on purpose, because the loop below indexes eight entries.
    ASSERT_EQ(genres.size(), 8u);
    const std::vector<std::string> ids = {"afrobeat", "trap",         "boombap",     "rnb",
                                          "lofi",     "pop_club",     "latin_dembow", "house_garage"};
    // These add up to 4 + 4 + 3 + 5 × 2 = 21, the number of distinct ids expected after the loop,
    // so a kick id shared by two genres would fail there.
    const std::vector<std::size_t> kick_counts = {4, 4, 3, 2, 2, 2, 2, 2};
    std::set<std::string> kick_ids;
    for (std::size_t g = 0; g < 8; ++g) {
        EXPECT_EQ(genres[g]["id"], ids[g]);
        EXPECT_EQ(keys_of(genres[g]),
                  (std::vector<std::string>{"id", "name", "badge", "description", "bpm_range", "default_bpm",
                                            "kick_styles", "visual_prompt", "color_theme"}));
        ASSERT_EQ(genres[g]["kick_styles"].size(), kick_counts[g]) << ids[g];
        for (const Json& style : genres[g]["kick_styles"]) {
            EXPECT_EQ(keys_of(style),
                      (std::vector<std::string>{"id", "name", "description", "sub_freq_hz", "attack_boost_db",
                                                "mud_cut_hz", "mud_cut_db", "saturation_mode"}));
            kick_ids.insert(style["id"].get<std::string>());
        }
        // The range is a pair of low and high, and the default tempo may lie on either end. For
        // the first genre that is 98 ≤ 104 ≤ 115.
        const auto low = genres[g]["bpm_range"][0].get<unsigned>();
        const auto high = genres[g]["bpm_range"][1].get<unsigned>();
        EXPECT_LE(low, genres[g]["default_bpm"].get<unsigned>());
        EXPECT_GE(high, genres[g]["default_bpm"].get<unsigned>());
        EXPECT_EQ(genres[g]["color_theme"].size(), 3u);
    }
    EXPECT_EQ(kick_ids.size(), 21u);
    EXPECT_EQ(genres[0]["kick_styles"][0]["id"], "punchy_afropop");
    // Numbers as written: the range as an array, kick figures with a decimal point.
    EXPECT_NE(reply.body.find(R"("bpm_range":[98,115],"default_bpm":104,)"), std::string::npos);
    // Searched in the raw text, because once parsed 60 and 60.0 compare as equal and the decimal
    // point would go unchecked.
    EXPECT_NE(reply.body.find(R"("sub_freq_hz":60.0,"attack_boost_db":5.0,"mud_cut_hz":320.0,"mud_cut_db":4.5,)"),
              std::string::npos);
}

// Follows one build from the reply through the mastered files and the kit folder to the history
// row, then builds again to see what a repeat changes.
TEST_F(QuickBuildRoutes, SixteenPadKitWithMasteredSamplesAndRenderedCover) {
    store_library();
    // Taken before the build and compared afterwards, to show that mastering writes copies and
    // leaves the user's library as it was.
    const auto originals = snapshot(library_);

    const Json reply = build({{"genre_id", "afrobeat"}, {"kick_style_id", "punchy_afropop"}});
    ASSERT_EQ(reply["status"], "success") << reply.dump();
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"status", "kit"}));
    const Json& kit = reply["kit"];
    EXPECT_EQ(keys_of(kit), (std::vector<std::string>{"success", "kit_name", "genre_id", "genre_name",
                                                      "kick_style_name", "kit_mode", "output_folder", "xtd_path",
                                                      "xpm_path", "artwork_path", "samples", "local_engines",
                                                      "visual_prompt", "quality_report", "curation_report"}));
    EXPECT_EQ(kit["success"], true);
    // The kick style's part of the name is "Punchy Afro-Pop Kick" with its spaces turned into
    // underscores and its hyphen kept.
    EXPECT_EQ(kit["kit_name"], "AFROBEATS_Punchy_Afro-Pop_Kick");
    EXPECT_EQ(kit["genre_id"], "afrobeat");
    EXPECT_EQ(kit["genre_name"], "Afrobeats / Amapiano");
    EXPECT_EQ(kit["kick_style_name"], "Punchy Afro-Pop Kick");
    EXPECT_EQ(kit["kit_mode"], "standard");
    EXPECT_EQ(kit["curation_report"]["curation_mode"], "short_one_shots");
    EXPECT_EQ(kit["curation_report"]["max_duration_sec"], 2.0);
    // With the image addresses closed, the built-in renderer is what remains to recommend.
    EXPECT_EQ(kit["local_engines"]["recommended_engine"], "procedural");
    EXPECT_EQ(kit["local_engines"]["sd_webui_available"], false);

    // Sixteen items in pad order, each mastered by its pad's class into one polished_ folder.
    const std::vector<std::string> labels = {"Kick",       "Snare",      "Clap",       "Bass",
                                             "Hihat",      "Hihat",      "Percussion", "Percussion",
                                             "Percussion", "Percussion", "Percussion", "Cymbal",
                                             "Cymbal",     "Vocal",      "Synth",      "FX"};
    const Json& items = kit["samples"];
    ASSERT_EQ(items.size(), 16u);
    const std::vector<std::string> folders = mastering_folders();
    // Fatal, since folders[0] is used for each path check in the loop.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].rfind("polished_afrobeat_", 0), 0u) << folders[0];
    for (std::size_t i = 0; i < 16; ++i) {
        const Json& item = items[i];
        EXPECT_EQ(keys_of(item), (std::vector<std::string>{"pad_index", "quadrant_index", "quadrant_code", "name",
                                                           "instrument_category", "filepath", "dsp_notes"}));
        EXPECT_EQ(item["pad_index"], i);
        // Quadrants belong to the 64-zone mode. In standard mode both fields are present but null,
        // so clients see the same set of keys.
        EXPECT_TRUE(item["quadrant_index"].is_null());
        EXPECT_TRUE(item["quadrant_code"].is_null());
        const std::string category = item["instrument_category"];
        EXPECT_EQ(category, labels[i]);
        // The expected text is computed from the request's ids and the pad's own class. A sound
        // placed on a pad of another class is thus mastered for the pad, not for the folder it
        // came from.
        EXPECT_EQ(item["dsp_notes"], auto_producer::mastering_notes(auto_producer::get_mastering_dsp_params(
                                         "afrobeat", "punchy_afropop", category)));
        const fs::path mastered = item["filepath"].get<std::string>();
        EXPECT_EQ(mastered.parent_path(), temporary_ / folders[0]);
        EXPECT_EQ(mastered.filename(), item["name"].get<std::string>());
        // A mastered file carries four characters in front of the source file's name. Dropping
        // them gives back a name that starts with the kind of sound.
        const std::string source_kind = item["name"].get<std::string>().substr(4);
        const auto audio = wav_io::read_wav_f32(mastered);
        ASSERT_TRUE(audio.ok()) << audio.error();
        // The kicks were written as 24-bit and the snares as 32-bit float, and both become 24-bit
        // masters. The other sources give 16-bit masters.
        const bool deep = source_kind.rfind("Kick", 0) == 0 || source_kind.rfind("Snare", 0) == 0;
        EXPECT_EQ(audio.value().bit_depth, deep ? 24 : 16) << source_kind;
    }
    // Spelled out once, because the loop takes its expected text from the mastering functions
    // themselves and would not notice a change in their figures or wording.
    EXPECT_EQ(items[0]["dsp_notes"], "Notched @ 320Hz (-3.5dB), Att +5.0dB, Drive 1.5dB, Ceiling -0.8dBFS");
    // The library files claps under Snare and crashes and rides under Hihat; they still land on
    // the Clap and Cymbal pads.
    EXPECT_EQ(items[2]["name"].get<std::string>().substr(4, 4), "Clap");
    // Pads 11 and 12 are the two Cymbal entries in the label list above.
    for (std::size_t pad : {11u, 12u}) {
        const std::string kind = items[pad]["name"].get<std::string>().substr(4);
        EXPECT_TRUE(kind.rfind("Crash", 0) == 0 || kind.rfind("Ride", 0) == 0) << kind;
    }
    EXPECT_EQ(snapshot(library_), originals);

    // The kit folder: track file, no previews, the rendered cover as its only picture.
    const fs::path folder = kit["output_folder"].get<std::string>();
    EXPECT_EQ(folder, out_ / "AFROBEATS_Punchy_Afro-Pop_Kick");
    EXPECT_EQ(kit["xtd_path"], (folder / "AFROBEATS_Punchy_Afro-Pop_Kick.xtd").string());
    EXPECT_EQ(kit["xpm_path"], (folder / "AFROBEATS_Punchy_Afro-Pop_Kick.xpm").string());
    EXPECT_TRUE(fs::is_regular_file(kit["xtd_path"].get<std::string>()));
    // The reply names an .xpm path although a standard build does not write that file; a client
    // must not take the field as proof that it exists.
    EXPECT_FALSE(fs::exists(kit["xpm_path"].get<std::string>()));
    EXPECT_FALSE(fs::exists(folder / "[Previews]"));
    const fs::path cover = kit["artwork_path"].get<std::string>();
    EXPECT_EQ(cover.parent_path(), folder);
    EXPECT_EQ(pictures_in(folder), std::vector<std::string>{cover.filename().string()});
    const std::string cover_bytes = read_file(cover);
    // Equality of bytes shows that the kit's final name and the genre id chose the palette, and
    // that the file was encoded at the same quality.
    EXPECT_EQ(cover_bytes, rendered_cover("AFROBEATS_Punchy_Afro-Pop_Kick", "afrobeat"));
    const auto decoded = artwork::decode_bytes(cover_bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().width, 1000u);
    EXPECT_EQ(decoded.value().height, 1000u);
    // Baseline: a SOF0 marker, no progressive SOF2.
    EXPECT_NE(cover_bytes.find("\xFF\xC0"), std::string::npos);
    EXPECT_EQ(cover_bytes.find("\xFF\xC2"), std::string::npos);
    EXPECT_EQ(kit_rows(), 1);
    // The history keeps the genre's display name in this column, not its id.
    EXPECT_EQ(test::query_text(db_file_, "SELECT vibe FROM kit_history"), "Afrobeats / Amapiano");

    // A second build rewrites the same folder with the same cover bytes; one more kit recorded.
    const Json again = build({{"genre_id", "afrobeat"}, {"kick_style_id", "punchy_afropop"}});
    // Same ids give the same kit name and so the same folder. The folder is reused while the
    // history grows, from one row to two.
    ASSERT_EQ(again["status"], "success") << again.dump();
    EXPECT_EQ(again["kit"]["output_folder"], kit["output_folder"]);
    EXPECT_EQ(read_file(cover), cover_bytes);
    EXPECT_EQ(pictures_in(folder), std::vector<std::string>{cover.filename().string()});
    EXPECT_EQ(kit_rows(), 2);
}

TEST_F(QuickBuildRoutes, DefaultsOfABareRequest) {
    store_library();
    // Sent directly, because build would fill in an output folder and hide the default one. The
    // unknown kick style falls back to one of the genre's own.
    const auto reply = send("POST", "/api/auto/generate-kit", R"({"genre_id":"lofi","kick_style_id":"nope"})");
    ASSERT_EQ(reply.status, 200);
    // Copied into a value, since the parsed reply is a temporary that is gone after this
    // statement; a reference to its "kit" would dangle.
    const Json kit = Json::parse(reply.body)["kit"];
    EXPECT_EQ(kit["kick_style_name"], "Filtered Mellow Kick");
    EXPECT_EQ(kit["kit_name"], "LO-FI_Filtered_Mellow_Kick");
    EXPECT_EQ(kit["kit_mode"], "standard");
    // The default output folder of a home without ~/Music/MPC Expansions.
    EXPECT_EQ(fs::path(kit["output_folder"].get<std::string>()),
              env_.home() / "Music" / "MPC" / "Expansions" / "LO-FI_Filtered_Mellow_Kick");
}

TEST_F(QuickBuildRoutes, RefusalsAndTheEmptyLibrary) {
    // A request without its kick style is turned away with 422. An unknown style, in contrast, is
    // accepted and replaced.
    const auto missing = send("POST", "/api/auto/generate-kit", R"({"genre_id":"trap"})");
    EXPECT_EQ(missing.status, 422);
    // The sound files exist on disk here but were not stored, so the answer depends on the
    // database and not on the folder.
    const Json empty = build({{"genre_id", "trap"}, {"kick_style_id", "tight_puncher"}});
    EXPECT_EQ(empty, (Json{{"status", "error"},
                           {"message",
                            "Sound database is empty. Please add or scan sample directories first in Library tab."}}));
    EXPECT_EQ(keys_of(empty), (std::vector<std::string>{"status", "message"}));
    // The refusal comes before the build leaves a trace: no history row and no output folder.
    EXPECT_EQ(kit_rows(), 0);
    EXPECT_FALSE(fs::exists(out_));
}

// Pins down which parts of a build use the replaced ids and which use the ids as sent: the reply
// and kit name take the former, while mastering, its folder name and the cover's palette take the
// latter.
TEST_F(QuickBuildRoutes, UnknownIdsFallBackButMasteringAndCoverKeepThem) {
    store_library();
    const Json drill = build({{"genre_id", "drill"}, {"kick_style_id", "punchy"}})["kit"];
    EXPECT_EQ(drill["genre_id"], "afrobeat");
    EXPECT_EQ(drill["kit_name"], "AFROBEATS_Punchy_Afro-Pop_Kick");
    // Item 1 is the Snare pad. Its notes must match settings looked up with "drill", even though
    // the reply reports the genre as afrobeat.
    EXPECT_EQ(drill["samples"][1]["dsp_notes"],
              auto_producer::mastering_notes(auto_producer::get_mastering_dsp_params("drill", "punchy", "Snare")));
    // Checked before the trap build below, which adds a mastering folder of its own.
    ASSERT_EQ(mastering_folders().size(), 1u);
    EXPECT_EQ(mastering_folders()[0].rfind("polished_drill_", 0), 0u);
    EXPECT_EQ(read_file(drill["artwork_path"].get<std::string>()),
              rendered_cover("AFROBEATS_Punchy_Afro-Pop_Kick", "drill"));

    // "punchy" is no trap kick style: the first one names the kit, the kick is mastered with the
    // default kick settings (320 Hz, not the style's 280 Hz).
    const Json trap = build({{"genre_id", "trap"}, {"kick_style_id", "punchy"}})["kit"];
    EXPECT_EQ(trap["kick_style_name"], "Hard Tockle 808 Kick");
    EXPECT_EQ(trap["kit_name"], "TRAP_Hard_Tockle_808_Kick");
    EXPECT_EQ(trap["samples"][0]["dsp_notes"], "Notched @ 320Hz (-3.5dB), Att +5.0dB, Drive 1.5dB, Ceiling -0.8dBFS");
}

// In this mode each of the sixteen pads has four zones, and the reply lists one item for each
// zone.
TEST_F(QuickBuildRoutes, SixtyFourZoneKit) {
    store_library();
    const Json kit = build({{"genre_id", "house_garage"}, {"kick_style_id", "classic_909"}, {"kit_mode", "mpce_64"}})["kit"];
    EXPECT_EQ(kit["kit_mode"], "mpce_64");
    const Json& items = kit["samples"];
    ASSERT_EQ(items.size(), 64u);
    const char* const codes[4] = {"LL", "LR", "UL", "UR"};
    std::set<std::string> mastered;
    for (std::size_t i = 0; i < 64; ++i) {
        // Zones run pad by pad. Item 5, for example, is pad 5 / 4 = 1 and quadrant 5 % 4 = 1,
        // which is "LR".
        EXPECT_EQ(items[i]["pad_index"], i / 4);
        EXPECT_EQ(items[i]["quadrant_index"], i % 4);
        EXPECT_EQ(items[i]["quadrant_code"], codes[i % 4]);
        mastered.insert(items[i]["filepath"].get<std::string>());
    }
    EXPECT_TRUE(fs::is_regular_file(kit["xtd_path"].get<std::string>()));
    // The quality report still audits the sixteen pads.
    std::uint64_t counted = 0;
    // Adds up the counts of all categories. A report that counted zones would give 64 here.
    for (auto& [category, count] : kit["quality_report"]["category_counts"].items()) counted += count.get<std::uint64_t>();
    EXPECT_EQ(counted, 16u);
}

// With polishing off the kit points straight at the library's files, while the notes still
// describe the settings for each pad.
TEST_F(QuickBuildRoutes, PolishOffKeepsLibraryFiles) {
    store_library();
    const Json kit = build({{"genre_id", "rnb"}, {"kick_style_id", "plush_soul"}, {"polish_samples", false}})["kit"];
    std::set<std::string> library_paths;
    for (const SampleInfo& record : records_) library_paths.insert(record.filepath);
    for (const Json& item : kit["samples"]) {
        EXPECT_TRUE(library_paths.count(item["filepath"].get<std::string>())) << item.dump();
        // The name is the library file's own, without the four characters that mastering puts in
        // front.
        EXPECT_EQ(fs::path(item["filepath"].get<std::string>()).filename(), item["name"].get<std::string>());
        EXPECT_FALSE(item["dsp_notes"].get<std::string>().empty());
    }
    // The folder is made, and stays empty.
    ASSERT_EQ(mastering_folders().size(), 1u);
    EXPECT_TRUE(fs::is_empty(temporary_ / mastering_folders()[0]));
}

TEST_F(QuickBuildRoutes, EmptyNameAndCoverChoices) {
    store_library();
    // An empty name is not the same as a missing one. Without the field the kit is named after
    // genre and kick style; with an empty string it becomes "Untitled Kit".
    const Json untitled = build({{"genre_id", "trap"}, {"kick_style_id", "drill_stomp"}, {"kit_name", ""}})["kit"];
    EXPECT_EQ(untitled["kit_name"], "Untitled Kit");
    EXPECT_EQ(fs::path(untitled["output_folder"].get<std::string>()).filename(), "Untitled Kit");

    // "none" and "custom" without a picture keep the writer's procedural cover.
    const fs::path writer_cover = env_.root() / "writer.jpg";
    // Drawn under another name than the kits below and still expected to match them, so the
    // writer's cover must not depend on the kit's name.
    ASSERT_TRUE(mpc::create_procedural_cover("any", writer_cover).ok());
    // The choice also serves as the kit name, which gives each round its own folder and keeps the
    // picture count to one build.
    for (const char* choice : {"none", "custom"}) {
        const Json kit =
            build({{"genre_id", "trap"}, {"kick_style_id", "drill_stomp"}, {"kit_name", choice}, {"artwork_choice", choice}})["kit"];
        const fs::path cover = kit["artwork_path"].get<std::string>();
        EXPECT_EQ(read_file(cover), read_file(writer_cover)) << choice;
        EXPECT_EQ(pictures_in(cover.parent_path()).size(), 1u) << choice;
    }

    // A 1920 × 1080 picture, its path pasted in quotes: the centred square (also with "none").
    artwork::RgbImage wide;
    wide.width = 1920;
    wide.height = 1080;
    wide.pixels.resize(std::size_t{1920} * 1080 * 3);
    // i / 3 is the pixel and % 1920 its column, so column 960 gets 120 in all three channels and
    // the last one 239, within a byte. The brightness changes from left to right, so a square cut
    // anywhere but at column (1920 - 1080) / 2 = 420 would give other bytes.
    for (std::size_t i = 0; i < wide.pixels.size(); ++i) wide.pixels[i] = static_cast<std::uint8_t>((i / 3) % 1920 / 8);
    const fs::path picture = env_.root() / "my photo.png";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the request reads it.
    std::ofstream(picture, std::ios::binary) << artwork::encode_png(wide).value();
    const Json custom = build({{"genre_id", "trap"},
                               {"kick_style_id", "drill_stomp"},
                               {"kit_name", "Custom"},
                               {"artwork_choice", "none"},
                               {"custom_image_path", "\"" + picture.string() + "\""}})["kit"];
    const std::string expected = artwork::encode_jpeg(artwork::square_cover(wide, std::nullopt), 75).value();
    const fs::path cover = custom["artwork_path"].get<std::string>();
    // A given picture path wins over the choice "none", and its surrounding quotes are removed
    // before the file is opened.
    EXPECT_EQ(read_file(cover), expected);
    EXPECT_EQ(pictures_in(cover.parent_path()).size(), 1u);
    // The user's picture is read, not moved into the kit.
    EXPECT_TRUE(fs::exists(picture));
}

// The genre id becomes part of a folder name, so characters that act as path separators or parent
// steps must not reach the file system.
TEST_F(QuickBuildRoutes, GenreIdCannotLeadOutOfTheTemporaryFolder) {
    store_library();
    // The temporary folder three levels deep, so "../../../x" would land in the test root.
    const fs::path deep = temporary_ / "a" / "b" / "c";
    fs::create_directories(deep);
    // Changed while the server is already running, and still honoured: the temporary folder is
    // looked up when a request is handled, not at start.
    tmpdir_.set(deep.string());
    const auto before = snapshot(env_.root());

    const Json kit = build({{"genre_id", "../../../x"}, {"kick_style_id", "x"}})["kit"];
    // An error reply has no "kit", which would arrive here as null. The unknown genre must still
    // give a kit.
    ASSERT_TRUE(kit.is_object());
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(deep)) made.push_back(entry.path().filename().string());
    ASSERT_EQ(made.size(), 1u);
    // The nine characters of "../../../" become one underscore each, and the "x" stays.
    EXPECT_EQ(made[0].rfind("polished_" + std::string(9, '_') + "x_", 0), 0u) << made[0];
    // Nothing new anywhere else but the kit folder.
    for (const auto& [path, bytes] : snapshot(env_.root())) {
        // Files that were there before are skipped by path alone, since a build may rewrite them,
        // as it does with the database.
        if (before.count(path)) continue;
        // The slash at the end stops a neighbour whose name merely begins the same way from
        // counting as inside.
        const bool in_tmp = path.rfind(deep.string() + "/", 0) == 0;
        const bool in_kit = path.rfind(out_.string() + "/", 0) == 0;
        EXPECT_TRUE(in_tmp || in_kit) << path;
    }
}

// Asks for the available engines while the addresses are closed; the reply must still be a
// complete success.
TEST_F(QuickBuildRoutes, ImageModelsWithNothingRunning) {
    const auto reply = send("GET", "/api/auto/image-models");
    ASSERT_EQ(reply.status, 200);
    const Json body = Json::parse(reply.body);
    EXPECT_EQ(keys_of(body), (std::vector<std::string>{"status", "engines"}));
    EXPECT_EQ(body["status"], "success");
    const Json& engines = body["engines"];
    EXPECT_EQ(keys_of(engines),
              (std::vector<std::string>{"sd_webui_available", "sd_webui_url", "sd_models", "current_sd_model",
                                        "comfyui_available", "comfyui_url", "comfyui_models", "local_api_available",
                                        "local_api_url", "disk_checkpoints", "recommended_engine"}));
    EXPECT_EQ(engines["sd_webui_available"], false);
    EXPECT_EQ(engines["comfyui_available"], false);
    EXPECT_EQ(engines["local_api_available"], false);
    // No current model is reported as null, while the lists without entries are empty arrays, so a
    // client can loop over them unchecked.
    EXPECT_TRUE(engines["current_sd_model"].is_null());
    EXPECT_EQ(engines["sd_models"], Json::array());
    // Depends on the fixture: the model path variables have no value and the volume root is an
    // empty folder.
    EXPECT_EQ(engines["disk_checkpoints"], Json::array());
    EXPECT_EQ(engines["recommended_engine"], "procedural");
}

}  // namespace
}  // namespace tessaloom
