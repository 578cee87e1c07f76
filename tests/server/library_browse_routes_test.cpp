// The library browsing and maintenance routes against a temporary database.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/database_manager.h"
#include "records/record_codec.h"
#include "server/library_routes.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using test::exec_sql;
using test::make_sample;
using test::query_int;

// The handlers are called as plain functions, with no server in between. They report database
// failures inside a 200 reply as well, so a test has to read status from the body.
Json body_of(const HttpReply& reply) {
    EXPECT_EQ(reply.status, 200);
    return Json::parse(reply.body);
}

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// Keeps the order of the reply, so the comparisons also pin the order in which samples are listed.
std::vector<std::string> paths_of(const Json& samples) {
    std::vector<std::string> paths;
    for (const Json& s : samples) paths.push_back(s["filepath"].get<std::string>());
    return paths;
}

// Gives a test its own database file and an AppState in which the fixture sets nothing else, which
// is enough for the handlers called here. dir is declared before db_file because the path is built
// from it.
class BrowseRoutes : public testing::Test {
protected:
    void SetUp() override { state.database = std::make_shared<DatabaseManager>(test::make_database(db_file)); }
    // A failed ASSERT leaves this helper but not the test that called it, so the test runs on with
    // the failure recorded.
    void store(const std::vector<SampleInfo>& sounds) { ASSERT_TRUE(state.database->upsert_sounds(sounds).ok()); }

    test::TempDir dir;
    fs::path db_file = dir / "lib.db";
    AppState state;
};

TEST_F(BrowseRoutes, EmptyLibrary) {
    const Json stats = body_of(library_stats(state));
    // Comparing the dumped text pins the order of the fields too. An empty library must give zeros
    // and empty containers, not missing fields.
    EXPECT_EQ(stats.dump(), Json({{"total_sounds", 0},
                                  {"categories", Json::object()},
                                  {"scan_paths", Json::array()},
                                  {"kits_generated", 0},
                                  {"recently_used_count", 0},
                                  {"fresh_count", 0},
                                  {"offline_sound_count", 0},
                                  {"offline_paths", Json::array()},
                                  {"recent_kits", Json::array()}})
                                .dump());
    EXPECT_EQ(body_of(library_samples(state)).dump(), Json({{"status", "success"}, {"samples", Json::array()}}).dump());
    // The path is trimmed, and a folder without a scan record is an ordinary answer with status ok
    // and a null folder_info.
    EXPECT_EQ(body_of(library_folder_details(state, {" /x ", std::nullopt})).dump(),
              Json({{"status", "ok"}, {"path", "/x"}, {"folder_info", nullptr}, {"sample_count", 0},
                    {"samples", Json::array()}})
                  .dump());
}

TEST_F(BrowseRoutes, StatsListFoldersWithTheirItemKeys) {
    // The folder has to exist for online to be true. kick.wav itself is not created here, so the
    // flag does not depend on the sound file.
    test::TempDir drums;
    SampleInfo kick = make_sample(drums.path().string() + "/kick.wav", "Kick");
    kick.note = "A";
    store({kick});
    ASSERT_TRUE(state.database->update_checkpoint(drums.path().string(), 1, 1, kick.filepath, "complete").ok());
    ASSERT_TRUE(state.database->record_kit_usage("Kit", "Boom Bap", {kick.filepath}).ok());
    const Json stats = body_of(library_stats(state));
    ASSERT_EQ(stats["scan_paths"].size(), 1u);
    const Json& item = stats["scan_paths"][0];
    EXPECT_EQ(keys_of(item), (std::vector<std::string>{"path", "files_found", "last_scanned_at", "online",
                                                       "total_files", "checkpoint_index", "checkpoint_last_file",
                                                       "status", "key_distribution", "category_counts"}));
    EXPECT_EQ(item["online"], true);
    EXPECT_EQ(item["key_distribution"], Json({{"A", 1}}));
    EXPECT_EQ(keys_of(stats["recent_kits"][0]), (std::vector<std::string>{"id", "kit_name", "vibe", "created_at"}));
    // The one stored sound is part of the recorded kit, so it no longer counts as fresh.
    EXPECT_EQ(stats["fresh_count"], 0);
}

TEST_F(BrowseRoutes, DatabaseFailureIsReportedNotHidden) {
    AppState broken;
    // A folder stands where the database file should be, so it cannot be opened as a database.
    // Constructing the manager still works, and the failure shows up in the calls.
    fs::create_directories(dir / "folder.db");
    broken.database = std::make_shared<DatabaseManager>(dir / "folder.db");

    const Json stats = body_of(library_stats(broken));
    EXPECT_EQ(stats["status"], "error");
    EXPECT_FALSE(stats["message"].get<std::string>().empty());
    // The counters stay in the error reply, but categories, scan_paths and recent_kits are left
    // out.
    EXPECT_EQ(keys_of(stats), (std::vector<std::string>{"status", "message", "total_sounds", "fresh_count",
                                                        "recently_used_count", "kits_generated",
                                                        "offline_sound_count", "offline_paths"}));
    const Json samples = body_of(library_samples(broken));
    EXPECT_EQ(samples["status"], "error");
    EXPECT_EQ(samples["samples"], Json::array());
    const Json details = body_of(library_folder_details(broken, {"/x", std::nullopt}));
    EXPECT_EQ(details["status"], "error");
    EXPECT_EQ(details["sample_count"], 0);
    for (const HttpReply& reply : {library_remove_path(broken, {"/x"}), library_clear_history(broken),
                                   library_wipe(broken), library_rate(broken, {"/x.wav", 1, std::nullopt})}) {
        const Json body = body_of(reply);
        EXPECT_EQ(keys_of(body), (std::vector<std::string>{"status", "message"}));
        EXPECT_EQ(body["status"], "error");
    }
}

TEST_F(BrowseRoutes, NegativeRatingHidesFromSamplesButNotFromTheFolder) {
    store({make_sample("/lib/a.wav"), make_sample("/lib/b.wav")});
    // A rating of -1 takes a.wav out of the sample list, while the folder view still shows it
    // together with its rating.
    EXPECT_EQ(body_of(library_rate(state, {"/lib/a.wav", -1, std::nullopt})).dump(), R"({"status":"success"})");
    EXPECT_EQ(paths_of(body_of(library_samples(state))["samples"]), (std::vector<std::string>{"/lib/b.wav"}));
    const Json details = body_of(library_folder_details(state, {"/lib", std::nullopt}));
    EXPECT_EQ(paths_of(details["samples"]), (std::vector<std::string>{"/lib/a.wav", "/lib/b.wav"}));
    EXPECT_EQ(details["samples"][0]["rating"], -1);
    // A later rating of 0 brings the sound back, although it is given for a vibe and the first was
    // not. The two calls leave two rows.
    body_of(library_rate(state, {"/lib/a.wav", 0, "Trap"}));
    EXPECT_EQ(body_of(library_samples(state))["samples"].size(), 2u);
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM style_ratings"), 2);
}

TEST_F(BrowseRoutes, FolderDetailsMatchTheStoredScanPathExactly) {
    // All four paths begin with the text /lib/Drums, but just the first two lie in that folder. A
    // plain prefix match would also bring in Drums 2 and DrumsX.
    store({make_sample("/lib/Drums/a.wav"), make_sample("/lib/Drums/sub/b.wav"), make_sample("/lib/Drums 2/c.wav"),
           make_sample("/lib/DrumsX/d.wav")});
    ASSERT_TRUE(state.database->update_checkpoint("/lib/Drums", 2, 2, "", "complete").ok());

    const Json padded = body_of(library_folder_details(state, {"  /lib/Drums\t", std::nullopt}));
    EXPECT_EQ(keys_of(padded), (std::vector<std::string>{"status", "path", "folder_info", "sample_count", "samples"}));
    EXPECT_EQ(padded["path"], "/lib/Drums");
    EXPECT_EQ(padded["folder_info"]["path"], "/lib/Drums");
    EXPECT_EQ(padded["folder_info"]["online"], false);
    EXPECT_EQ(paths_of(padded["samples"]), (std::vector<std::string>{"/lib/Drums/a.wav", "/lib/Drums/sub/b.wav"}));
    EXPECT_EQ(padded["sample_count"], 2);

    // With a trailing slash the sounds are still found, but the folder record is not, because it
    // was stored without the slash and is looked up by its exact path.
    const Json trailing = body_of(library_folder_details(state, {"/lib/Drums/", std::nullopt}));
    EXPECT_EQ(trailing["folder_info"], nullptr);
    EXPECT_EQ(trailing["sample_count"], 2);

    // A limit of 0 means no samples, not an unlimited number. sample_count follows the returned
    // list, so it is 0 although the folder holds two sounds.
    const Json none = body_of(library_folder_details(state, {"/lib/Drums", 0}));
    EXPECT_EQ(none["sample_count"], 0);
    EXPECT_NE(none["folder_info"], nullptr);
}

TEST_F(BrowseRoutes, FloatsAreWrittenAsTheirWidenedValue) {
    SampleInfo sound = make_sample("/lib/a.wav");
    // 1.2345 has no exact float value. The nearest float, widened to double, prints as
    // 1.2345000505447388, and the reply must hold that text.
    sound.duration = 1.2345f;
    sound.pitch_hz = std::nullopt;
    store({sound});
    // Writing NULL straight into the table shows how the two columns differ: a missing brightness
    // is reported as 2000.0, while a missing pitch_hz is left out of the reply.
    exec_sql(db_file, "UPDATE sounds SET pitch_hz = NULL, brightness = NULL");
    const std::string samples = library_samples(state).body;
    const std::string folder = library_folder_details(state, {"/lib", std::nullopt}).body;
    // The raw text is searched because parsing would hide how the numbers are written.
    for (const std::string& body : {samples, folder}) {
        EXPECT_NE(body.find(R"("duration":1.2345000505447388)"), std::string::npos) << body;
        EXPECT_NE(body.find(R"("brightness":2000.0)"), std::string::npos) << body;
        EXPECT_EQ(body.find("pitch_hz"), std::string::npos) << body;
    }
}

TEST_F(BrowseRoutes, RemovePathForgetsTheFolderAndItsSoundsOnly) {
    store({make_sample("/lib/Drums/a.wav"), make_sample("/lib/Drums 2/b.wav")});
    ASSERT_TRUE(state.database->update_checkpoint("/lib/Drums", 1, 1, "", "complete").ok());
    ASSERT_TRUE(state.database->update_checkpoint("/lib/Drums 2", 1, 1, "", "complete").ok());
    EXPECT_EQ(body_of(library_remove_path(state, {"/lib/Drums"})).dump(), R"({"status":"success"})");
    EXPECT_EQ(state.database->get_scan_paths().value(), (std::vector<std::string>{"/lib/Drums 2"}));
    EXPECT_EQ(paths_of(body_of(library_samples(state))["samples"]), (std::vector<std::string>{"/lib/Drums 2/b.wav"}));
    // An empty path reports success and removes nothing. Taken as a prefix it would match every
    // path, so the remaining sound must still be there.
    EXPECT_EQ(body_of(library_remove_path(state, {""})).dump(), R"({"status":"success"})");
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM sounds"), 1);
}

TEST_F(BrowseRoutes, ClearHistoryAndWipe) {
    // The sound is a real file, so the last check can show that a wipe empties the library but
    // leaves audio on disk.
    test::TempDir samples;
    test::write_wav(samples / "kick.wav", test::silence(22050, 0.01), test::WavSpec{22050});
    store({make_sample((samples / "kick.wav").string())});
    ASSERT_TRUE(state.database->record_kit_usage("Kit", "", {(samples / "kick.wav").string()}).ok());

    EXPECT_EQ(body_of(library_clear_history(state)).dump(), R"({"status":"success"})");
    Json stats = body_of(library_stats(state));
    EXPECT_EQ(stats["kits_generated"], 0);
    EXPECT_EQ(stats["recent_kits"], Json::array());
    EXPECT_EQ(stats["total_sounds"], 1);

    EXPECT_EQ(body_of(library_wipe(state)).dump(), R"({"status":"success"})");
    // Wiping an already empty library must succeed too, and the calls after it show that the
    // database is still usable.
    EXPECT_EQ(body_of(library_wipe(state)).dump(), R"({"status":"success"})");
    stats = body_of(library_stats(state));
    EXPECT_EQ(stats["total_sounds"], 0);
    EXPECT_EQ(stats["scan_paths"], Json::array());
    EXPECT_EQ(body_of(library_samples(state))["samples"], Json::array());
    EXPECT_TRUE(fs::exists(samples / "kick.wav"));
}

TEST_F(BrowseRoutes, FixedAnswers) {
    // These handlers are called without the state, so the answers do not depend on the fixture's
    // database.
    EXPECT_EQ(library_recatalog().body, R"({"status":"started","queued":0})");
    EXPECT_EQ(library_recatalog_status().body, R"({"running":false,"processed":0,"total":0,"reclassified":0})");
    EXPECT_EQ(library_recatalog_cancel().body, R"({"status":"cancelled"})");
    EXPECT_EQ(library_rate_kit_prompt().body, R"({"status":"success"})");
}

TEST(LibraryRecords, RateAndPathAndFolderQueries) {
    using records::decode_json_text;
    // A request may also be a positional array of filepath, rating and vibe, with null for no
    // vibe. The rating here is the lowest 32-bit value and must be accepted.
    const auto rate = decode_json_text<RateRequest>(R"(["/a.wav", -2147483648, null])");
    ASSERT_TRUE(rate.ok());
    // Written as a subtraction because 2147483648 does not fit in a 32-bit int, so negating that
    // literal would give a wider type.
    EXPECT_EQ(rate.value->rating, -2147483647 - 1);
    EXPECT_FALSE(rate.value->vibe.has_value());
    // One above the 32-bit maximum, a fraction, a quoted number and an array without a rating are
    // refused as they stand, with no rounding or conversion.
    for (const char* bad : {R"({"filepath":"/a","rating":2147483648})", R"({"filepath":"/a","rating":1.5})",
                            R"({"filepath":"/a","rating":"5"})", R"(["/a"])"}) {
        EXPECT_EQ(decode_json_text<RateRequest>(bad).status, records::DecodeStatus::shape_error) << bad;
    }
    EXPECT_EQ(decode_json_text<PathRequest>(R"(["/x"])").value->path, "/x");

    // %2F and + decode to a slash and a space, and the unknown parameter x is ignored.
    const auto folder = records::decode_query<FolderDetailsQuery>("path=%2Fmy+drums&limit=5&x=1");
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(folder.value->path, "/my drums");
    EXPECT_EQ(folder.value->limit, 5u);
    // path is required and may appear once, and limit must be a whole number of zero or more. The
    // empty query fails for lack of a path.
    for (const char* bad : {"limit=5", "path=a&limit=-1", "path=a&limit=x", "path=a&path=b", ""}) {
        EXPECT_FALSE(records::decode_query<FolderDetailsQuery>(bad).ok()) << bad;
    }
}

}  // namespace
}  // namespace tessaloom
