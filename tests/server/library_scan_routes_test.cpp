// The folder-scan routes against a temporary database and generated WAV folders.
#include <gtest/gtest.h>

#include <cstdio>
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
using test::query_int;
using test::query_text;

// Calls the folder-scan route functions directly, with no HTTP server, and compares their JSON
// replies with what they leave in the database. The fixture opens a fresh database and installs
// triggers that copy the writes of scan_paths into checkpoint_log. A test then writes WAV files,
// calls a route through body_of, and reads back the sequence of writes with checkpoints() or the
// final state with stored_row(). A test that plants a row by hand has to clear the log first if it
// checks the sequence. The last test decodes request records and needs no fixture.
struct Checkpoint {
    long long index;
    long long total;
    std::string last_file;
    std::string status;
    bool operator==(const Checkpoint&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay in the namespace of Checkpoint.
std::ostream& operator<<(std::ostream& out, const Checkpoint& c) {
    return out << "{" << c.index << ", " << c.total << ", " << c.last_file << ", " << c.status << "}";
}

class ScanRoutes : public testing::Test {
protected:
    // The database comes first, because the triggers attach to its scan_paths table. Both triggers
    // are needed: the first write of a path inserts its row and later ones update it. They run
    // inside the writing transaction, so a write that is rolled back leaves no log entry.
    void SetUp() override {
        state.database = std::make_shared<DatabaseManager>(test::make_database(db_file));
        // Every write of a scan-paths row is logged, so the checkpoints of a pass can be read back.
        exec_sql(db_file,
                 "CREATE TABLE checkpoint_log (n INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT, idx INTEGER, "
                 "total INTEGER, last_file TEXT, status TEXT);"
                 "CREATE TRIGGER log_insert AFTER INSERT ON scan_paths BEGIN INSERT INTO checkpoint_log "
                 "(path, idx, total, last_file, status) VALUES (NEW.path, NEW.checkpoint_index, NEW.total_files, "
                 "NEW.checkpoint_last_file, NEW.status); END;"
                 "CREATE TRIGGER log_update AFTER UPDATE ON scan_paths BEGIN INSERT INTO checkpoint_log "
                 "(path, idx, total, last_file, status) VALUES (NEW.path, NEW.checkpoint_index, NEW.total_files, "
                 "NEW.checkpoint_last_file, NEW.status); END;");
    }

    std::string wav(const std::string& name) const { return (folder / name).string(); }
    // Pads to three digits so that name order equals number order from 1 to 999. The resume tests
    // count on this to know which files follow a checkpoint.
    static std::string numbered(int number) {
        char name[32];
        std::snprintf(name, sizeof name, "hit%03d.wav", number);
        return name;
    }
    void write_wav(const std::string& name) const {
        fs::create_directories((folder / name).parent_path());
        test::write_wav(folder / name, test::noise_burst(22050, 0.03, 0.01), test::WavSpec{22050});
    }
    void write_numbered(int from, int to) const {
        for (int i = from; i <= to; ++i) write_wav(numbered(i));
    }
    // Rebuilds the log in the order of writing. Rows are picked by OFFSET and not by their n,
    // since AUTOINCREMENT goes on counting after clear_log() and the first n is then no longer 1.
    // Rows of different paths are not told apart.
    std::vector<Checkpoint> checkpoints() const {
        std::vector<Checkpoint> log;
        const long long rows = query_int(db_file, "SELECT COUNT(*) FROM checkpoint_log");
        for (long long n = 1; n <= rows; ++n) {
            const std::string where = " FROM checkpoint_log ORDER BY n LIMIT 1 OFFSET " + std::to_string(n - 1);
            log.push_back({query_int(db_file, "SELECT idx" + where), query_int(db_file, "SELECT total" + where),
                           query_text(db_file, "SELECT last_file" + where), query_text(db_file, "SELECT status" + where)});
        }
        return log;
    }
    void clear_log() const { exec_sql(db_file, "DELETE FROM checkpoint_log"); }
    // A missing row is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value. The caller then gets zeroes and empty strings, so its own comparison still
    // runs.
    Checkpoint stored_row(const std::string& path) const {
        const auto info = state.database->get_checkpoint_info(path);
        EXPECT_TRUE(info.has_value()) << path;
        if (!info) return {};
        return {info->checkpoint_index, info->total_files, info->checkpoint_last_file, info->status};
    }

    // The order matters: db_file and folder are built from dir, and state, declared last, is
    // destroyed first, so it lets go of the database before dir goes.
    test::TempDir dir;
    fs::path db_file = dir / "lib.db";
    fs::path folder = dir / "Drums";
    AppState state;
};

// The routes answer failures with status 200 too and mark them in the status field of the body, so
// the error tests can use this as well.
Json body_of(const HttpReply& reply) {
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.content_type, "application/json");
    return Json::parse(reply.body);
}

// A checkpoint follows every 50 files: 50, 100, then the remaining 20 at 120. One more write
// repeats index 120 and only turns the status to complete. The total is known from the first batch
// on.
TEST_F(ScanRoutes, AddPathRecordsCheckpointsAt50And100And120) {
    write_numbered(1, 120);
    const Json reply = body_of(library_add_path(state, {folder.string()}));
    EXPECT_EQ(reply.dump(), Json({{"status", "ok"},
                                  {"path", folder.string()},
                                  {"files_found", 120},
                                  {"total_files", 120},
                                  {"checkpoint_index", 120},
                                  {"message", "Indexed 120 sounds with acoustic tags and checkpoints"}})
                                .dump());
    EXPECT_EQ(checkpoints(), (std::vector<Checkpoint>{{50, 120, wav(numbered(50)), "in_progress"},
                                                      {100, 120, wav(numbered(100)), "in_progress"},
                                                      {120, 120, wav(numbered(120)), "in_progress"},
                                                      {120, 120, wav(numbered(120)), "complete"}}));
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM sounds"), 120);
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM sounds WHERE folder_path = '" + folder.string() + "'"), 120);
}

TEST_F(ScanRoutes, ResumeAfterAStopAt100InspectsTheLast20) {
    write_numbered(1, 120);
    // Plants the row of an interrupted scan without storing any sounds, so the count of 20 at the
    // end shows that the first 100 files were not inspected. Clearing the log drops the entry this
    // write made.
    ASSERT_TRUE(state.database->update_checkpoint(folder.string(), 100, 120, wav(numbered(100)), "in_progress").ok());
    clear_log();
    const Json reply = body_of(library_resume_scan(state, {folder.string(), std::nullopt}));
    EXPECT_EQ(reply.dump(), Json({{"status", "ok"},
                                  {"path", folder.string()},
                                  {"newly_processed", 20},
                                  {"checkpoint_index", 120},
                                  {"total_files", 120},
                                  {"scan_status", "complete"},
                                  {"message", "Resumed scan: 20 sounds processed, progress 120/120"}})
                                .dump());
    EXPECT_EQ(checkpoints(), (std::vector<Checkpoint>{{120, 120, wav(numbered(120)), "in_progress"},
                                                      {120, 120, wav(numbered(120)), "complete"}}));
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM sounds"), 20);
}

TEST_F(ScanRoutes, ResumeOfACompleteUnchangedFolderInspectsNothing) {
    write_numbered(1, 120);
    body_of(library_add_path(state, {folder.string()}));
    const Json reply = body_of(library_resume_scan(state, {folder.string(), 100}));
    EXPECT_EQ(reply["newly_processed"], 0);
    EXPECT_EQ(reply["message"], "Resumed scan: 0 sounds processed, progress 120/120");
    // The final write happens even when no file was processed, and it then stores an empty last
    // file in place of hit120. Index and total stay 120.
    EXPECT_EQ(stored_row(folder.string()), (Checkpoint{120, 120, "", "complete"}));
}

TEST_F(ScanRoutes, ResumeDoesNotRepeatFilesWhenNewOnesSortFirst) {
    write_numbered(10, 129);  // 120 files
    body_of(library_add_path(state, {folder.string()}));
    write_numbered(1, 5);     // five new files ahead of all others
    // By index alone, going on at 120 of 125 would inspect hit125 to hit129 a second time. The
    // stored last file, hit129, is the end of the list, so nothing follows it. The five new files
    // count in the progress but are not processed here.
    const Json reply = body_of(library_resume_scan(state, {folder.string(), std::nullopt}));
    EXPECT_EQ(reply["newly_processed"], 0);
    EXPECT_EQ(reply["message"], "Resumed scan: 0 sounds processed, progress 125/125");
}

TEST_F(ScanRoutes, ResumeDoesNotSkipFilesWhenEarlierOnesWereRemoved) {
    write_numbered(1, 120);
    ASSERT_TRUE(state.database->update_checkpoint(folder.string(), 100, 120, wav(numbered(100)), "in_progress").ok());
    // With ten files gone, the 101st of the remaining 110 is hit111, so going by the index of 100
    // would miss hit101 to hit110. The stored last file, hit100, is now number 90 and leaves 20.
    for (int i = 1; i <= 10; ++i) fs::remove(folder / numbered(i));
    const Json reply = body_of(library_resume_scan(state, {folder.string(), std::nullopt}));
    EXPECT_EQ(reply["newly_processed"], 20);  // files 101 to 120, none skipped
    EXPECT_EQ(reply["message"], "Resumed scan: 20 sounds processed, progress 110/110");
}

TEST_F(ScanRoutes, ResumeWithAStoredIndexBeyondTheFolder) {
    write_numbered(1, 5);
    // The stored last file is not in the folder, so it gives no position, and the index of 40 lies
    // past the five files. Nothing is left to inspect, and the row is corrected to 5 of 5.
    ASSERT_TRUE(state.database->update_checkpoint(folder.string(), 40, 40, "/elsewhere.wav", "in_progress").ok());
    const Json reply = body_of(library_resume_scan(state, {folder.string(), std::nullopt}));
    EXPECT_EQ(reply["newly_processed"], 0);
    EXPECT_EQ(stored_row(folder.string()), (Checkpoint{5, 5, "", "complete"}));
}

TEST_F(ScanRoutes, ResumeWithoutARowScansEverythingAndRegisters) {
    write_numbered(1, 3);
    // With no row to go by, the resume starts at the first file and creates one. The path is
    // trimmed first, so the row is found under the plain folder name.
    const Json reply = body_of(library_resume_scan(state, {"  " + folder.string() + " ", 0}));
    EXPECT_EQ(reply["path"], folder.string());
    EXPECT_EQ(reply["newly_processed"], 3);
    EXPECT_EQ(checkpoints().size(), 4u);  // batch size 0: one checkpoint per file, then the final write
    EXPECT_EQ(stored_row(folder.string()), (Checkpoint{3, 3, wav(numbered(3)), "complete"}));
}

TEST_F(ScanRoutes, EmptyFolderIsRegisteredWithZeroes) {
    fs::create_directories(folder);
    EXPECT_EQ(body_of(scan_folders(state, {folder.string()})).dump(),
              Json({{"status", "success"}, {"samples", Json::array()}}).dump());
    const Json reply = body_of(library_add_path(state, {folder.string()}));
    EXPECT_EQ(reply["files_found"], 0);
    EXPECT_EQ(reply["total_files"], 0);
    EXPECT_EQ(reply["checkpoint_index"], 0);
    EXPECT_EQ(reply["message"], "Indexed 0 sounds with acoustic tags and checkpoints");
    EXPECT_EQ(stored_row(folder.string()), (Checkpoint{0, 0, "", "complete"}));
}

TEST_F(ScanRoutes, MissingFoldersAnswerTheirOwnDetail) {
    const std::string missing = (dir / "nowhere").string();
    EXPECT_EQ(body_of(scan_folders(state, {missing})).dump(),
              Json({{"status", "error"}, {"detail", "Path does not exist"}}).dump());
    EXPECT_EQ(body_of(library_add_path(state, {" " + missing + "\t"})).dump(),
              Json({{"status", "error"}, {"detail", "Folder does not exist: " + missing}}).dump());
    EXPECT_EQ(body_of(library_resume_scan(state, {missing, std::nullopt})).dump(),
              Json({{"status", "error"}, {"detail", "Folder does not exist or is offline: " + missing}}).dump());
    // A refused path must not leave a row, or later rescans would treat it as a registered folder.
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM scan_paths"), 0);
}

TEST_F(ScanRoutes, AddPathTrimsButTheOneOffScanDoesNot) {
    write_wav("kick.wav");
    const std::string padded = "  " + folder.string() + "  ";
    EXPECT_EQ(body_of(scan_folders(state, {padded}))["detail"], "Path does not exist");
    const Json reply = body_of(library_add_path(state, {padded}));
    EXPECT_EQ(reply["path"], folder.string());
    EXPECT_EQ(query_text(db_file, "SELECT folder_path FROM sounds"), folder.string());
    EXPECT_EQ(query_text(db_file, "SELECT path FROM scan_paths"), folder.string());
}

TEST_F(ScanRoutes, OneOffScanStoresAndAnswersRecordsInFileOrderWithoutRegistering) {
    write_wav("b.wav");
    write_wav("a/z.wav");
    const Json reply = body_of(scan_folders(state, {folder.string()}));
    EXPECT_EQ(reply["status"], "success");
    ASSERT_EQ(reply["samples"].size(), 2u);
    // a/z.wav comes first although it was written second, so the order is that of the paths and
    // not of creation.
    EXPECT_EQ(reply["samples"][0]["filepath"], wav("a/z.wav"));
    EXPECT_EQ(reply["samples"][1]["folder_path"], folder.string());
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM sounds"), 2);
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM scan_paths"), 0);
}

TEST_F(ScanRoutes, RatingSurvivesARescanWithTheSameRow) {
    write_numbered(1, 3);
    body_of(library_add_path(state, {folder.string()}));
    const std::string target = wav(numbered(2));
    const long long id = query_int(db_file, "SELECT id FROM sounds WHERE filepath = '" + target + "'");
    body_of(library_rate(state, {target, 5, std::nullopt}));
    // Marks every row, so the last check can tell a recomputed category from one left as it was.
    // The id read above shows that the rescan updates the row in place, which is what lets the
    // rating survive.
    exec_sql(db_file, "UPDATE sounds SET category_heuristic = 'Stale'");

    EXPECT_EQ(body_of(library_rescan(state)).dump(),
              Json({{"status", "success"}, {"total_found", 3}, {"pruned", 0}}).dump());
    EXPECT_EQ(query_int(db_file, "SELECT id FROM sounds WHERE filepath = '" + target + "'"), id);
    EXPECT_EQ(query_int(db_file, "SELECT rating FROM sounds WHERE filepath = '" + target + "'"), 5);
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM sounds WHERE category_heuristic = 'Stale'"), 0);
}

TEST_F(ScanRoutes, RescanSkipsOfflineFoldersAndKeepsTheirRowsAndSounds) {
    EXPECT_EQ(body_of(library_rescan(state)).dump(),
              Json({{"status", "success"}, {"total_found", 0}, {"pruned", 0}}).dump());
    write_numbered(1, 2);
    body_of(library_add_path(state, {folder.string()}));
    fs::remove_all(folder);  // the drive was unplugged
    clear_log();
    EXPECT_EQ(body_of(library_rescan(state))["total_found"], 0);
    EXPECT_TRUE(checkpoints().empty());
    EXPECT_EQ(stored_row(folder.string()), (Checkpoint{2, 2, wav(numbered(2)), "complete"}));
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM sounds"), 2);
}

// The two spellings are different text, so scan_paths gets two rows, but both lead to the same
// file path and therefore to one row in sounds. Its folder_path is that of the later scan.
TEST_F(ScanRoutes, SameFolderWithAndWithoutTrailingSeparatorKeepsOneRecordPerFile) {
    write_wav("kick.wav");
    body_of(library_add_path(state, {folder.string()}));
    body_of(library_add_path(state, {folder.string() + "/"}));
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM scan_paths"), 2);
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM sounds"), 1);
    EXPECT_EQ(query_text(db_file, "SELECT folder_path FROM sounds"), folder.string() + "/");
}

TEST_F(ScanRoutes, FailedStoreStopsAtTheLastGoodCheckpointAndSaysSo) {
    write_numbered(1, 120);
    // The condition counts the rows already stored: inserts 1 to 50 see 0 to 49 and pass, insert
    // 51 sees 50 and aborts. The first batch and its checkpoint are committed, and the second
    // fails on its first file.
    exec_sql(db_file,
             "CREATE TRIGGER full_disk BEFORE INSERT ON sounds WHEN (SELECT COUNT(*) FROM sounds) >= 50 "
             "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    const Json reply = body_of(library_add_path(state, {folder.string()}));
    EXPECT_EQ(reply.dump(), Json({{"status", "error"},
                                  {"detail", "Could not store the scanned sounds: database or disk is full"}})
                                .dump());
    EXPECT_EQ(stored_row(folder.string()), (Checkpoint{50, 120, wav(numbered(50)), "in_progress"}));
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM sounds"), 50);

    // The trigger and the 50 rows are still there, so the rescan and the one-off scan run into it
    // as well.
    const Json rescan = body_of(library_rescan(state));
    EXPECT_EQ(rescan["status"], "error");
    EXPECT_EQ(rescan["detail"], "Could not store the scanned sounds: database or disk is full");
    EXPECT_EQ(body_of(scan_folders(state, {folder.string()}))["status"], "error");
}

TEST_F(ScanRoutes, BatchAndItsCheckpointCommitTogether) {
    write_numbered(1, 3);
    test::refuse_scan_path_writes(db_file, "scan paths refused");
    const Json reply = body_of(library_add_path(state, {folder.string()}));
    // Only the checkpoint write is refused, yet the error reads as a failed store, because both
    // belong to one transaction that is undone as a whole.
    EXPECT_EQ(reply["detail"], "Could not store the scanned sounds: scan paths refused");
    EXPECT_EQ(query_int(db_file, "SELECT COUNT(*) FROM sounds"), 0);  // no sound without its checkpoint
}

TEST_F(ScanRoutes, FailedFinalCheckpointIsReported) {
    write_numbered(1, 3);
    // Lets the in_progress writes through and refuses only the change to complete. The detail then
    // starts differently from that of a failed batch, and the row keeps the state of the last
    // batch.
    exec_sql(db_file,
             "CREATE TRIGGER no_completion BEFORE UPDATE ON scan_paths WHEN NEW.status = 'complete' "
             "BEGIN SELECT RAISE(ABORT, 'row locked'); END;");
    const Json reply = body_of(library_add_path(state, {folder.string()}));
    EXPECT_EQ(reply.dump(),
              Json({{"status", "error"}, {"detail", "Could not record the scan checkpoint: row locked"}}).dump());
    EXPECT_EQ(stored_row(folder.string()), (Checkpoint{3, 3, wav(numbered(3)), "in_progress"}));
}

TEST_F(ScanRoutes, ReadOnlyDatabaseMakesAddPathFail) {
    write_numbered(1, 3);
    test::ReadOnlyFile read_only(db_file);
    if (!read_only.active()) GTEST_SKIP() << "this machine cannot make a file read-only for the test user";
    const Json reply = body_of(library_add_path(state, {folder.string()}));
    EXPECT_EQ(reply["status"], "error");
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the database's own text open.
    EXPECT_EQ(reply["detail"].get<std::string>().rfind("Could not store the scanned sounds: ", 0), 0u)
        << reply.dump();
}

// The request records: aliases, refusals and the positional form, as the router reads them.
TEST(ScanRecords, ReadingRules) {
    using records::decode_json_text;
    EXPECT_EQ(decode_json_text<ScanRequest>(R"({"path":"/x"})").value->folder_path, "/x");
    EXPECT_EQ(decode_json_text<ScanRequest>(R"(["/x"])").value->folder_path, "/x");
    // Both names fill the same field, so giving both is a duplicate, reported under folder_path.
    const auto both = decode_json_text<ScanRequest>(R"({"path":"/x","folder_path":"/y"})");
    ASSERT_FALSE(both.ok());
    EXPECT_NE(both.message.find("duplicate field `folder_path`"), std::string::npos);
    const auto alias_only = decode_json_text<ResumeScanRequest>(R"({"path":"/x"})");
    ASSERT_FALSE(alias_only.ok());
    EXPECT_NE(alias_only.message.find("missing field `folder_path`"), std::string::npos);
    EXPECT_FALSE(decode_json_text<ResumeScanRequest>(R"({"folder_path":"/x","batch_size":null})").value->batch_size);
    EXPECT_EQ(*decode_json_text<ResumeScanRequest>(R"(["/x", 7])").value->batch_size, 7u);
    // The batch size has to be a whole number of zero or more. Both texts are valid JSON, so the
    // failure is one of shape and not of syntax.
    for (const char* bad : {R"({"folder_path":"/x","batch_size":-1})", R"({"folder_path":"/x","batch_size":1.5})"}) {
        EXPECT_EQ(decode_json_text<ResumeScanRequest>(bad).status, records::DecodeStatus::shape_error) << bad;
    }
}

}  // namespace
}  // namespace tessaloom
