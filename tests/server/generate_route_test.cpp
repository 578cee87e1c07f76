// POST /api/generate over HTTP: a generated library on disk, a library database, the real kit
// writer, and a language-model address where nothing listens (the scoring picker chooses).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/database_manager.h"
#include "llm_client/llm_client.h"
#include "pad_presets/pad_preset_manager.h"
#include "records/record_codec.h"
#include "server/app_state.h"
#include "support/drum_library.h"
#include "support/free_port.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"
#include "support/test_server.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// Indexed by quadrant_index, so the order of both arrays is part of what the zone checks compare.
const char* const quadrant_codes[4] = {"LL", "LR", "UL", "UR"};
const char* const quadrant_roles[4] = {"Body / Fundamental", "Open / Sizzle", "Muted / Ghost", "Accent / Rim"};

// SetUp writes drum files to disk and starts a server over an empty library. A test then picks the
// source of sounds: store_library() with use_library, records sent in the body, or folders to
// scan. request() builds the body, post() sends it, and the checks look at the reply, the kit
// folder and the traces of use: kit_history, kit_sounds and the recent-samples queue.
class GenerateRoute : public ::testing::Test {
protected:
    void SetUp() override {
        // The returned records describe the files just written; they are not in the database until
        // a test calls store_library().
        records_ = test::write_drum_library(library_);
        state_.database = std::make_shared<DatabaseManager>(test::make_database(db_file_));
        state_.llm = std::make_shared<LlmClient>();
        state_.pad_preset_manager = std::make_shared<PadPresetManager>();
        // The test keeps its own handle on the queue that the server fills, so it can be inspected
        // after a request.
        state_.recent_samples = std::make_shared<RecentSamples>();
        server_ = std::make_unique<testing::TestServer>(state_);
    }

    // An ASSERT that fails here leaves this helper but not the calling test, which goes on with
    // the failure already recorded.
    void store_library(const std::vector<SampleInfo>& records) {
        ASSERT_TRUE(state_.database->upsert_sounds(records).ok());
    }

    // A request with the required keys, the model on a closed port and the kit written to out_.
    Json request(Json extra = Json::object()) const {
        Json body = {{"model_name", "any-model"},
                     {"base_url", "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port())},
                     {"output_dir", out_.string()}};
        // Keys in extra add to the defaults or replace them. A key given as nullptr is sent as
        // JSON null, which is not the same as leaving it out.
        for (auto& [key, value] : extra.items()) body[key] = value;
        return body;
    }

    // Takes finished text and not Json, so a test can send bodies that a Json object cannot hold,
    // such as one with a key given twice.
    testing::RawResponse post_raw(const std::string& body) const {
        return testing::raw_request(
            server_->port(), testing::make_request("POST", "/api/generate",
                                                   {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                                   body));
    }

    // Refused kits also come back with 200, so passing this check does not mean a kit was made.
    // Callers have to look at "status" or "error".
    Json post(const Json& body) const {
        const auto reply = post_raw(body.dump());
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body);
    }

    long long kit_rows() const { return test::query_int(db_file_, "SELECT COUNT(*) FROM kit_history"); }
    long long link_rows() const { return test::query_int(db_file_, "SELECT COUNT(*) FROM kit_sounds"); }

    // Keeps the order of the samples, which is pad order for selected_samples. A sample without a
    // filepath makes at() throw and fails the test.
    static std::vector<std::string> paths_of(const Json& samples) {
        std::vector<std::string> paths;
        for (const Json& s : samples) paths.push_back(s.at("filepath").get<std::string>());
        return paths;
    }

    // Declared first because the paths below are derived from its root, and destroyed last, after
    // the server and database that use them.
    test::TempEnv env_;
    fs::path library_ = env_.root() / "pack";
    fs::path db_file_ = env_.root() / "library.db";
    fs::path out_ = env_.root() / "kits";
    std::vector<SampleInfo> records_;
    AppState state_;
    std::unique_ptr<testing::TestServer> server_;
};

TEST_F(GenerateRoute, SixteenPadKitFromTheLibrary) {
    store_library(records_);
    const Json reply = post(request({{"use_library", true}, {"kit_mode", "standard_16"}}));

    std::vector<std::string> keys;
    for (auto& [key, value] : reply.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "kit_name", "kit_id", "output_dir", "selected_samples",
                                              "quadrant_samples", "kit_mode", "target_os", "curation_mode",
                                              "max_duration_sec", "curation_report", "quality_report",
                                              "articulations_enabled"}));
    EXPECT_EQ(reply["status"], "complete");
    // No vibe was sent, so this is the default vibe with the picker's suffix; the history further
    // down stores the vibe without that suffix.
    EXPECT_EQ(reply["kit_name"], "Modern Boom Bap (DSP Matched)");
    EXPECT_TRUE(reply["kit_id"].is_number_integer());
    EXPECT_EQ(reply["kit_mode"], "standard_16");
    EXPECT_EQ(reply["target_os"], "3.10");
    EXPECT_EQ(reply["curation_mode"], "short_one_shots");
    EXPECT_EQ(reply["max_duration_sec"], 2.0);
    EXPECT_EQ(reply["articulations_enabled"], true);
    EXPECT_EQ(reply["quadrant_samples"], Json::array());
    EXPECT_EQ(reply["curation_report"]["auto_truncated_count"], 0);
    EXPECT_EQ(reply["curation_report"]["curated_by_agent"], true);

    const Json& pads = reply["selected_samples"];
    // Stops the test on a wrong count, since the loop below indexes sixteen entries.
    ASSERT_EQ(pads.size(), 16u);
    std::set<std::string> distinct;
    for (std::size_t p = 0; p < 16; ++p) {
        EXPECT_EQ(pads[p]["pad_index"], p);
        distinct.insert(pads[p]["filepath"].get<std::string>());
    }
    // A set drops repeats, so a size of sixteen shows that no sound sits on two pads.
    EXPECT_EQ(distinct.size(), 16u);

    const fs::path kit_dir = reply["output_dir"].get<std::string>();
    // The folder and file names lose the parentheses that kit_name keeps.
    EXPECT_EQ(kit_dir, out_ / "Modern Boom Bap DSP Matched");
    EXPECT_TRUE(fs::exists(kit_dir / "Modern Boom Bap DSP Matched.xtd"));
    EXPECT_TRUE(fs::exists(kit_dir / "Expansion.xml"));

    // The use is recorded: one kit, its sixteen library sounds, and the recent-samples queue.
    EXPECT_EQ(kit_rows(), 1);
    // The kit_id in the reply is the id of the history row, not a separate number.
    EXPECT_EQ(test::query_int(db_file_, "SELECT id FROM kit_history"), reply["kit_id"].get<long long>());
    EXPECT_EQ(test::query_text(db_file_, "SELECT kit_name FROM kit_history"), "Modern Boom Bap (DSP Matched)");
    EXPECT_EQ(test::query_text(db_file_, "SELECT vibe FROM kit_history"), "Modern Boom Bap");
    EXPECT_EQ(link_rows(), 16);
    const auto recent = state_.get_recent_samples();
    for (const std::string& path : paths_of(pads)) EXPECT_TRUE(recent.count(path)) << path;
}

TEST_F(GenerateRoute, SixtyFourZoneKitByDefault) {
    store_library(records_);
    // No kit_mode is given, which selects the 64-zone form. A null vibe counts as missing and gets
    // the default, unlike an empty string.
    const Json reply = post(request({{"use_library", true}, {"vibe", nullptr}}));
    ASSERT_EQ(reply["status"], "complete") << reply.dump();
    EXPECT_EQ(reply["kit_mode"], "mpce_64");
    const Json& pads = reply["selected_samples"];
    const Json& zones = reply["quadrant_samples"];
    ASSERT_EQ(pads.size(), 16u);
    ASSERT_EQ(zones.size(), 64u);
    for (std::size_t p = 0; p < 16; ++p) {
        for (std::size_t q = 0; q < 4; ++q) {
            // Zones are stored pad by pad, four to a pad: pad 2, quadrant 3 is entry 2 * 4 + 3 =
            // 11.
            const Json& zone = zones[p * 4 + q];
            EXPECT_EQ(zone["pad_index"], p);
            EXPECT_EQ(zone["quadrant_index"], q);
            EXPECT_EQ(zone["quadrant_code"], quadrant_codes[q]);
            EXPECT_EQ(zone["quadrant_role"], quadrant_roles[q]);
        }
        // The pad's own sample is the one in its first zone, LL.
        EXPECT_EQ(pads[p]["filepath"], zones[p * 4]["filepath"]) << p;
    }
    const fs::path kit_dir = reply["output_dir"].get<std::string>();
    EXPECT_TRUE(fs::exists(kit_dir / "Modern Boom Bap DSP Matched.xtd"));
    EXPECT_EQ(test::query_text(db_file_, "SELECT vibe FROM kit_history"), "Modern Boom Bap");
    // Sixteen and not sixty-four: the zones of a pad do not add links of their own.
    EXPECT_EQ(link_rows(), 16);
}

TEST_F(GenerateRoute, PreScannedSamplesAreUsedAsGivenAndFoldersIgnored) {
    // The named folder does not exist. Since the kit is still completed, the list of records was
    // used and the folder left alone.
    Json request_body = request({{"kit_mode", "standard_16"},
                                 {"vibe", "Dusty"},
                                 {"pre_scanned_samples", records::encode(records_)},
                                 {"folder_paths", Json::array({(env_.root() / "nowhere").string()})}});
    const Json reply = post(request_body);
    ASSERT_EQ(reply["status"], "complete") << reply.dump();
    EXPECT_EQ(reply["kit_name"], "Dusty (DSP Matched)");
    EXPECT_TRUE(fs::exists(fs::path(reply["output_dir"].get<std::string>()) / "Dusty DSP Matched.xtd"));
    // The kit is recorded though its sounds are not library sounds: no links.
    EXPECT_EQ(kit_rows(), 1);
    EXPECT_EQ(link_rows(), 0);
}

TEST_F(GenerateRoute, FolderPathsAreScanned) {
    // Neither the library nor a list of records is given here, so the folders are the source.
    const Json reply = post(request({{"folder_paths", Json::array({library_.string()})}, {"vibe", ""}}));
    ASSERT_EQ(reply["status"], "complete") << reply.dump();
    // An empty vibe stays empty: the picker's name for it, and an empty vibe in the history.
    EXPECT_EQ(reply["kit_name"], "Studio (DSP Matched)");
    EXPECT_EQ(reply["quadrant_samples"].size(), 64u);
    EXPECT_EQ(test::query_text(db_file_, "SELECT vibe FROM kit_history"), "");
    // The scan must report files from the given folder itself, which ties the kit to this source
    // and no other.
    for (const std::string& path : paths_of(reply["selected_samples"])) {
        EXPECT_EQ(fs::path(path).parent_path(), library_);
    }
}

TEST_F(GenerateRoute, NoSamplesAnswersTheErrorWithoutAStatus) {
    const Json expected = {{"error", "No audio samples found. Please scan a folder or add sounds to library."}};
    // The library alone counts when use_library is true, even beside other sources.
    EXPECT_EQ(post(request({{"use_library", true},
                            {"pre_scanned_samples", records::encode(records_)},
                            {"folder_paths", Json::array({library_.string()})}})),
              expected);
    // An empty pre-scanned list is a source: the folders are not scanned.
    EXPECT_EQ(post(request({{"pre_scanned_samples", Json::array()}, {"folder_paths", Json::array({library_.string()})}})),
              expected);
    EXPECT_EQ(post(request()), expected);
    EXPECT_EQ(kit_rows(), 0);
    // The check comes before anything is written, so not even the output folder appears.
    EXPECT_FALSE(fs::exists(out_));
}

TEST_F(GenerateRoute, LibrarySoundsWhoseFilesAreGoneAreLeftOut) {
    store_library(records_);
    // An unplugged drive: all but sixteen files are gone.
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        // Keeps the files at indexes 0, 2, 4 and so on up to 30 and removes the rest. The database
        // rows of the removed files stay, which is the situation under test.
        if (i % 2 == 0 && kept.size() < 16) {
            kept.push_back(records_[i].filepath);
        } else {
            fs::remove(records_[i].filepath);
        }
    }
    const Json reply = post(request({{"use_library", true}, {"kit_mode", "standard_16"}}));
    ASSERT_EQ(reply["status"], "complete") << reply.dump();
    auto used = paths_of(reply["selected_samples"]);
    std::sort(used.begin(), used.end());
    std::sort(kept.begin(), kept.end());
    // Exactly sixteen usable files remain for sixteen pads, so the picker has no choice and the
    // two sorted lists must be equal.
    EXPECT_EQ(used, kept);
}

TEST_F(GenerateRoute, FewerThanSixteenSoundsIsRefusedWithBothReports) {
    // Ten records are enough to get past the "no samples" check but cannot fill sixteen pads with
    // distinct sounds.
    std::vector<SampleInfo> few(records_.begin(), records_.begin() + 10);
    const Json reply = post(request({{"pre_scanned_samples", records::encode(few)}, {"kit_mode", "standard_16"}}));
    EXPECT_FALSE(reply.contains("status"));
    EXPECT_EQ(reply["error"],
              "The AI did not select 16 distinct available sounds. Try again or add more samples. No kit was exported.");
    // Unlike the "no samples" error, this refusal comes after the picking, so both reports are
    // there to explain it.
    EXPECT_TRUE(reply["quality_report"].is_object());
    EXPECT_TRUE(reply["curation_report"].is_object());
    EXPECT_EQ(kit_rows(), 0);
    // Sounds of a refused kit must not count as recently used.
    EXPECT_TRUE(state_.get_recent_samples().empty());
    EXPECT_FALSE(fs::exists(out_));
}

TEST_F(GenerateRoute, StrictMatchingRefusesAKitWithoutItsCoreSounds) {
    // Percussion only: no kick, snare or hi-hat.
    std::vector<SampleInfo> percussion;
    for (const SampleInfo& s : records_) {
        if (s.category_heuristic == "Percussion" || s.category_heuristic == "Vocal" || s.category_heuristic == "Synth") {
            percussion.push_back(s);
        }
    }
    for (int i = 0; i < 8; ++i) {
        const fs::path extra = library_ / ("Bongo_" + std::to_string(i) + ".wav");
        test::write_hit(extra, 0.3);
        // Copies an existing record, so the category and measurements stay valid, and then changes
        // the path and name to make it a sound of its own.
        SampleInfo s = percussion.front();
        s.filepath = extra.string();
        s.filename = extra.filename().string();
        percussion.push_back(s);
    }
    // With at least sixteen sounds the kit can be filled, so the refusal below must come from the
    // strict check and not from a shortage.
    ASSERT_GE(percussion.size(), 16u);
    const Json pool = records::encode(percussion);

    const Json strict = post(request({{"pre_scanned_samples", pool}, {"strict_mode", true}, {"kit_mode", "standard_16"}}));
    EXPECT_FALSE(strict.contains("status"));
    EXPECT_EQ(strict["error"],
              "These drums did not pass strict kit matching. Try another selection or add more sounds to your library. "
              "No kit was exported.");
    // The report names what was missing, which the error text itself leaves open.
    EXPECT_FALSE(strict["quality_report"]["missing_core_categories"].empty());
    EXPECT_EQ(kit_rows(), 0);
    EXPECT_TRUE(state_.get_recent_samples().empty());
    EXPECT_FALSE(fs::exists(out_));

    // A percussion kit needs no core sounds: the list is emptied and the strict check passes.
    const Json percussion_kit = post(request({{"pre_scanned_samples", pool},
                                              {"strict_mode", true},
                                              {"kit_type", "percussion"},
                                              {"kit_mode", "standard_16"}}));
    ASSERT_EQ(percussion_kit["status"], "complete") << percussion_kit.dump();
    EXPECT_EQ(percussion_kit["quality_report"]["missing_core_categories"], Json::array());
    EXPECT_EQ(percussion_kit["quality_report"]["passes_strict_mode"], true);

    // Letter case counts: "Percussion" keeps the audit's own verdict.
    const Json capital = post(request({{"pre_scanned_samples", pool},
                                       {"strict_mode", true},
                                       {"kit_type", "Percussion"},
                                       {"kit_mode", "standard_16"}}));
    // The same pool and settings passed with "percussion", so the capital letter alone makes the
    // difference.
    EXPECT_FALSE(capital.contains("status"));
}

TEST_F(GenerateRoute, UpperCaseKitModeMakesASixteenPadKit) {
    // The mode is compared with letter case. "MPCE_64" is not taken as the 64-zone mode, yet the
    // reply repeats it as sent.
    const Json reply = post(request({{"pre_scanned_samples", records::encode(records_)}, {"kit_mode", "MPCE_64"}}));
    ASSERT_EQ(reply["status"], "complete");
    EXPECT_EQ(reply["kit_mode"], "MPCE_64");
    EXPECT_EQ(reply["quadrant_samples"], Json::array());
}

TEST_F(GenerateRoute, TruncatedSamplesAreCountedAndRecordedByTheirLibraryPaths) {
    // Sixteen sounds, three of them 2.5 s long; loops are kept as they are, so all sixteen make
    // the kit and the writer cuts the three to 2 s.
    std::vector<SampleInfo> sixteen;
    std::set<std::string> long_paths;
    for (const SampleInfo& s : records_) {
        if (sixteen.size() == 16) break;
        sixteen.push_back(s);
    }
    // Rewrites the files and updates the duration in the records, so both agree on 2.5 s. This has
    // to come before store_library(), or the library would still hold the old lengths.
    for (std::size_t i : {1u, 5u, 9u}) {
        test::write_hit(sixteen[i].filepath, 2.5);
        sixteen[i].duration = 2.5f;
        long_paths.insert(sixteen[i].filepath);
    }
    // Storing just these sixteen forces all of them into the kit, so the number of cuts is known
    // in advance.
    store_library(sixteen);
    const Json reply = post(request({{"use_library", true},
                                     {"curation_mode", "loops_and_truncate"},
                                     {"max_duration_sec", 2.0},
                                     {"kit_mode", "standard_16"}}));
    ASSERT_EQ(reply["status"], "complete") << reply.dump();
    const Json& report = reply["curation_report"];
    EXPECT_EQ(report["auto_truncated_count"], 3);
    // The summary of the cuts must be the last action, after the ones noted during selection.
    EXPECT_EQ(report["actions"].back(), "Auto-truncated 3 samples to <= 2.00s one-shots with cosine fade-out");

    // The reply points at the cut copies; the library links every chosen sound by its own path.
    const fs::path kit_dir = reply["output_dir"].get<std::string>();
    std::size_t copies = 0;
    for (const Json& pad : reply["selected_samples"]) {
        const fs::path path = pad["filepath"].get<std::string>();
        // rfind with position 0 can match only at the start, so this asks whether the path begins
        // with the kit folder, which marks a cut copy.
        if (path.string().rfind(kit_dir.string(), 0) == 0) {
            ++copies;
            // Leaves a small margin over the 2 s limit for rounding.
            EXPECT_LE(pad["duration"].get<double>(), 2.01);
        }
    }
    EXPECT_EQ(copies, 3u);
    // All sixteen are linked, including the three whose reply paths point into the kit folder.
    // Looking those up by the copies' paths would have lost three links.
    EXPECT_EQ(link_rows(), 16);
    const auto recent = state_.get_recent_samples();
    // The queue holds the source paths too; with the copies' paths, a later request could not
    // recognise these sounds as used.
    for (const std::string& path : long_paths) EXPECT_TRUE(recent.count(path)) << path;
}

TEST_F(GenerateRoute, AWriterFailureRecordsNothing) {
    // A folder of the kit's name that is not a kit: the writer refuses to rebuild it.
    fs::create_directories(out_ / "Modern Boom Bap DSP Matched");
    // The file makes the folder one that holds something other than a kit, and it must still be
    // there after the refusal.
    test::write_bytes(out_ / "Modern Boom Bap DSP Matched" / "thesis.docx", "my work");
    const Json reply = post(request({{"pre_scanned_samples", records::encode(records_)}, {"kit_mode", "standard_16"}}));
    EXPECT_FALSE(reply.contains("status"));
    ASSERT_TRUE(reply.contains("error"));
    // Unlike the refusals for too few sounds or strict matching, this reply carries the error
    // alone, without reports.
    EXPECT_EQ(reply.size(), 1u);
    // Checks the start of the message and leaves the writer's own reason after it open.
    EXPECT_EQ(reply["error"].get<std::string>().rfind("Failed to export kit: ", 0), 0u) << reply.dump();
    EXPECT_EQ(kit_rows(), 0);
    EXPECT_TRUE(state_.get_recent_samples().empty());
    EXPECT_TRUE(fs::exists(out_ / "Modern Boom Bap DSP Matched" / "thesis.docx"));
}

TEST_F(GenerateRoute, AFailedUsageRecordStillAnswersTheKit) {
    // The trigger makes inserts into kit_history fail while the rest of the database keeps
    // working, so the failure comes after the kit is on disk.
    test::exec_sql(db_file_,
                   "CREATE TRIGGER refuse_kits BEFORE INSERT ON kit_history BEGIN SELECT RAISE(ABORT, 'disk refused'); END;");
    const Json reply = post(request({{"pre_scanned_samples", records::encode(records_)}, {"kit_mode", "standard_16"}}));
    ASSERT_EQ(reply["status"], "complete") << reply.dump();
    // A null id tells the caller that the kit exists but has no history row.
    EXPECT_TRUE(reply["kit_id"].is_null());
    EXPECT_TRUE(fs::exists(reply["output_dir"].get<std::string>()));
    // The queue is filled even though the database refused, so the two records of use do not
    // depend on each other.
    EXPECT_EQ(state_.get_recent_samples().size(), 16u);
}

TEST_F(GenerateRoute, BodiesThatDoNotFitTheRecordAreRefused) {
    // The bodies are put together as text, with the required keys in place, so that each refusal
    // below has one cause.
    const std::string base = R"("model_name":"m","base_url":"http://127.0.0.1:1","output_dir":"")";
    EXPECT_EQ(post_raw("{" + base + R"(,"vibe":"a","vibe":"b"})").status, 422);     // a key given twice
    EXPECT_EQ(post_raw(R"({"base_url":"http://127.0.0.1:1","output_dir":""})").status, 422);  // model_name missing
    // Values are not converted: a number in quotes is refused here, and 1 is refused for a boolean
    // on the next line.
    EXPECT_EQ(post_raw("{" + base + R"(,"max_duration_sec":"2"})").status, 422);
    EXPECT_EQ(post_raw("{" + base + R"(,"use_library":1})").status, 422);
    // A path alone does not make a sample record; one bad entry refuses the whole request.
    EXPECT_EQ(post_raw("{" + base + R"(,"pre_scanned_samples":[{"filepath":"x"}]})").status, 422);
    EXPECT_EQ(kit_rows(), 0);
}

TEST_F(GenerateRoute, KeysTheRecordDoesNotDefineChangeNothing) {
    const Json reply = post(request({{"pre_scanned_samples", records::encode(records_)},
                                     {"mpc_live3_features", true},
                                     {"n_pitch_mode_sample", {{"x", 1}}},
                                     {"articulations_enabled", false}}));
    ASSERT_EQ(reply["status"], "complete");
    EXPECT_EQ(reply["articulations_enabled"], false);
}

}  // namespace
}  // namespace tessaloom
