/*
 * Sends raw HTTP requests to the handoff routes and compares the replies with the JSON manifest
 * kept in a temporary home folder. The fixture runs a server around one HandoffManager and keeps a
 * pointer to it, so a test can also call the manager directly and meet the same state. Tests often
 * write the manifest themselves, as another program sharing the folder would, and expect the next
 * request to see it. New records go to the front of the list, and many checks rely on that order.
 */
#include "server/handoff_routes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "files/staged_file.h"
#include "handoff/handoff_manager.h"
#include "handoff/manifest.h"
#include "server/app_state.h"
#include "support/temp_env.h"
#include "support/test_server.h"
#include "support/thread_starvation.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using testing::make_request;
using testing::raw_request;
using testing::RawResponse;
using testing::TestServer;

// Binary mode keeps the bytes as they are, because several tests compare the whole file. A file
// that cannot be opened yields an empty string, not an error.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Overwrites the file in place, so an existing file keeps its permission bits; the half-written
// manifest test depends on that. The stream closes on return, so the bytes can be read right
// after.
void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A record as it would already stand in the manifest, with a fixed timestamp and a title made from
// the id. Fields not set here keep the defaults of HandoffPayload.
HandoffPayload stored_record(const std::string& id, const std::string& target, const std::string& status = "pending") {
    HandoffPayload payload;
    payload.id = id;
    payload.timestamp = 1700000000;
    payload.source_suite = "Quarryline Builder";
    payload.target_suite = target;
    payload.title = "Title " + id;
    payload.status = status;
    return payload;
}

// Keeps the order of the listing, so one comparison checks both which records came back and in
// what sequence.
std::vector<std::string> ids_of(const Json& list) {
    std::vector<std::string> ids;
    for (const auto& item : list) ids.push_back(item["id"]);
    return ids;
}

// The enhancer's notification is a courtesy: with no thread to send it, the handoff is still
// saved and reported as sent. (No test server here: forking while its workers run could copy a
// lock one of them holds.)
TEST(HandoffWithoutSpareThreads, SendingToTheEnhancerStillSucceeds) {
    test::TempEnv env;
    HandoffManager manager;
    // The result comes back as an exit-style number, 0 for a saved handoff, and the optional is
    // empty when the starved state could not be set up. A failed expectation inside the lambda
    // would be lost with the forked process, so the checks stand after it.
    const std::optional<int> outcome = test::run_without_spare_threads([&] {
        const Result<HandoffPayload> sent = manager.send(stored_record("starved", "brightwell_enhancer"));
        return sent.ok() ? 0 : 1;
    });
    if (!outcome) GTEST_SKIP() << "threads could not be starved here";
    EXPECT_EQ(*outcome, 0);
    // Read from disk, since the send ran in the forked process and left the memory of this manager
    // untouched.
    const auto saved = handoff::parse_manifest(read_bytes(env.home() / ".mpc_suite_handoff" / "handoff_manifest.json"));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 1u);
    EXPECT_EQ(saved->at(0).id, "starved");
}

// A fresh HOME per test; the manager is made after it, as start-up makes it.
class HandoffRoutes : public ::testing::Test {
protected:
    // make_state() runs while server_ is being initialised and assigns manager_ on the way. This
    // works only because env_ and manager_ are declared before server_ and so already exist.
    HandoffRoutes() : server_(make_state()) {}

    AppState make_state() {
        AppState state;
        state.handoff_manager = std::make_shared<HandoffManager>();
        manager_ = state.handoff_manager;
        return state;
    }

    // Uses only local values and the server's port, which lets the concurrency test call it from
    // ten threads. The content type is set only when there is a body.
    RawResponse send(const std::string& method, const std::string& target, const std::string& body = "") {
        std::map<std::string, std::string> headers{{"Host", "127.0.0.1:8001"}};
        if (!body.empty()) headers["Content-Type"] = "application/json";
        return raw_request(server_.port(), make_request(method, target, headers, body));
    }

    // A status of 200 alone does not mean the action worked: accepting an unknown id also answers
    // 200, with "error" in the body. A body that is not JSON throws and fails the test.
    Json send_json(const std::string& method, const std::string& target, const std::string& body = "") {
        auto response = send(method, target, body);
        EXPECT_EQ(response.status, 200) << method << " " << target << ": " << response.body;
        return Json::parse(response.body);
    }

    fs::path folder() const { return env_.home() / ".mpc_suite_handoff"; }
    fs::path manifest() const { return folder() / "handoff_manifest.json"; }
    // Goes around the manager on purpose, so the server learns of the change only by reading the
    // file again.
    void write_manifest(const std::vector<HandoffPayload>& list) { write_bytes(manifest(), handoff::manifest_text(list)); }
    // An unreadable manifest is reported with its text and returned as an empty list, so callers
    // should check the size before indexing.
    std::vector<HandoffPayload> manifest_records() const {
        auto parsed = handoff::parse_manifest(read_bytes(manifest()));
        EXPECT_TRUE(parsed) << read_bytes(manifest());
        return parsed.value_or(std::vector<HandoffPayload>{});
    }

    // Declaration order matters: the temporary home must exist before the manager is made, and
    // manager_ must be constructed before server_ triggers its assignment.
    test::TempEnv env_;
    std::shared_ptr<HandoffManager> manager_;
    TestServer server_;
};

// Start-up and both listings must not create the manifest, which is why its absence is checked
// before and after them.
TEST_F(HandoffRoutes, FirstStartMakesTheFolderAndNoManifest) {
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_FALSE(fs::exists(manifest()));
    EXPECT_EQ(send("GET", "/api/handoff/all").body, R"({"status":"success","handoffs":[]})");
    EXPECT_EQ(send("GET", "/api/handoff/pending").body, R"({"status":"success","pending":[],"count":0})");
    EXPECT_FALSE(fs::exists(manifest()));
}

TEST_F(HandoffRoutes, MinimalSendFillsDefaultsAndWritesThePrettyForm) {
    // The accented letter is sent as a JSON escape and the dash as plain UTF-8. Both must end up
    // as plain UTF-8 in the file, as the expected bytes below spell out.
    const Json reply = send_json("POST", "/api/handoff/send",
                                 R"({"source_suite":"Brightwell Enhancer","target_suite":"Tessaloom","title":"Caf\u00e9 — Kit",)"
                                 R"("files":[{"filepath":"/a/b/kick.wav"},{"filepath":""},{"filepath":"/x/y.wav","filename":"Mine"}]})");
    ASSERT_EQ(reply["status"], "success");
    const Json& stored = reply["handoff"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : stored.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "timestamp", "source_suite", "target_suite", "payload_type", "title",
                                              "author", "kit_name", "vibe", "files", "status"}));
    const std::string id = stored["id"];
    // The prefix has 8 characters and at least 13 digits must follow, so the shortest accepted id
    // has 21. The search below starts at offset 8 to skip the prefix.
    ASSERT_GE(id.size(), std::string("handoff-").size() + 13) << id;
    EXPECT_EQ(id.rfind("handoff-", 0), 0u);
    EXPECT_EQ(id.find_first_not_of("0123456789", 8), std::string::npos) << id;
    // The engine stamps the record itself, so only a lower bound can be checked here; the exact
    // value is taken from the reply when the expected file is built.
    EXPECT_GT(stored["timestamp"].get<std::uint64_t>(), 1'700'000'000u);
    EXPECT_EQ(stored["payload_type"], "sample_batch");
    EXPECT_EQ(stored["status"], "pending");
    EXPECT_TRUE(stored["author"].is_null() && stored["kit_name"].is_null() && stored["vibe"].is_null());
    // The three files cover the three ways to a name: the last part of the path, "sample.wav" when
    // the path is empty, and a given name, which wins even though the path ends in y.wav.
    EXPECT_EQ(stored["files"][0]["filename"], "kick.wav");
    EXPECT_EQ(stored["files"][1]["filename"], "sample.wav");
    EXPECT_EQ(stored["files"][2]["filename"], "Mine");

    // Only the id and timestamp come from the reply; everything else is fixed text. It pins the
    // two-space indent, the key order, nulls written out instead of dropped, and no newline at the
    // end.
    const std::string expected = "[\n  {\n    \"id\": \"" + id + "\",\n    \"timestamp\": " +
                                 std::to_string(stored["timestamp"].get<std::uint64_t>()) +
                                 ",\n    \"source_suite\": \"Brightwell Enhancer\",\n    \"target_suite\": \"Tessaloom\",\n"
                                 "    \"payload_type\": \"sample_batch\",\n    \"title\": \"Caf\xc3\xa9 \xe2\x80\x94 Kit\",\n"
                                 "    \"author\": null,\n    \"kit_name\": null,\n    \"vibe\": null,\n    \"files\": [\n"
                                 "      {\n        \"filepath\": \"/a/b/kick.wav\",\n        \"filename\": \"kick.wav\",\n"
                                 "        \"instrument\": null,\n        \"category\": null,\n        \"pad_index\": null\n      },\n"
                                 "      {\n        \"filepath\": \"\",\n        \"filename\": \"sample.wav\",\n"
                                 "        \"instrument\": null,\n        \"category\": null,\n        \"pad_index\": null\n      },\n"
                                 "      {\n        \"filepath\": \"/x/y.wav\",\n        \"filename\": \"Mine\",\n"
                                 "        \"instrument\": null,\n        \"category\": null,\n        \"pad_index\": null\n      }\n"
                                 "    ],\n    \"status\": \"pending\"\n  }\n]";
    EXPECT_EQ(read_bytes(manifest()), expected);

    // A body without a title is refused before the manager runs: the file stays byte for byte.
    const RawResponse refused =
        send("POST", "/api/handoff/send", R"({"source_suite":"a","target_suite":"Tessaloom"})");
    EXPECT_EQ(refused.status, 422);
    EXPECT_NE(refused.body.find("title"), std::string::npos) << refused.body;
    EXPECT_EQ(read_bytes(manifest()), expected);
}

TEST_F(HandoffRoutes, ClientValuesKeptAndSameIdReplaced) {
    send_json("POST", "/api/handoff/send",
              R"({"id":"mine","timestamp":5,"status":"accepted","source_suite":"a","target_suite":"Tessaloom","title":"one"})");
    send_json("POST", "/api/handoff/send", R"({"source_suite":"a","target_suite":"Tessaloom","title":"other","status":""})");
    // Sends the first id again without a timestamp or status, to see what a replacement inherits.
    const Json second = send_json("POST", "/api/handoff/send",
                                  R"({"id":"mine","source_suite":"a","target_suite":"Tessaloom","title":"two"})");
    // The earlier "accepted" is gone: a repeated id replaces the whole record, and missing fields
    // get defaults instead of the old values.
    EXPECT_EQ(second["handoff"]["status"], "pending");
    const auto records = manifest_records();
    // Two records remain from three sends. The replacement moved to the front, ahead of "other",
    // whose empty status was stored as "pending".
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, "mine");
    EXPECT_EQ(records[0].title, "two");
    EXPECT_NE(records[0].timestamp, 5u);
    EXPECT_EQ(records[1].status, "pending");

    send_json("POST", "/api/handoff/send",
              R"({"id":"old","timestamp":5,"status":"accepted","source_suite":"a","target_suite":"Tessaloom","title":"x"})");
    // The newest record is first, and its timestamp of 5 shows that a value given by the client is
    // kept, however old.
    EXPECT_EQ(manifest_records()[0].timestamp, 5u);
    EXPECT_EQ(send_json("GET", "/api/handoff/pending")["count"], 2);  // the accepted one is not pending
}

TEST_F(HandoffRoutes, ConcurrentIdlessSendsGetDistinctIds) {
    std::vector<std::thread> senders;
    // Sized before the threads start, so each one writes its own element and no lock is needed.
    std::vector<std::string> ids(10);
    for (int n = 0; n < 10; ++n) {
        senders.emplace_back([&, n] {
            const auto response = send("POST", "/api/handoff/send",
                                       R"({"source_suite":"a","target_suite":"any","title":"t)" + std::to_string(n) + R"("})");
            ids[static_cast<std::size_t>(n)] = Json::parse(response.body)["handoff"]["id"];
        });
    }
    // All senders must be done before ids is read, and the threads must be joined before the
    // vector destroys them.
    for (auto& sender : senders) sender.join();
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 10u);
    std::set<std::string> in_file;
    for (const auto& record : manifest_records()) in_file.insert(record.id);
    // Distinct ids in the replies are not enough: if two sends changed the manifest from the same
    // starting list, one record would be lost. The file must hold the same ten.
    EXPECT_EQ(in_file, std::set<std::string>(ids.begin(), ids.end()));
}

TEST_F(HandoffRoutes, PendingListings) {
    // Twelve records, of which "acc" and "dis" are not pending; the rest vary the target to probe
    // how it is matched.
    write_manifest({stored_record("t1", "Tessaloom"), stored_record("t2", "tessaloom-studio"), stored_record("any", "any"),
                    stored_record("empty", ""), stored_record("q", "Quarryline Builder"),
                    stored_record("acc", "Tessaloom", "accepted"), stored_record("dis", "any", "dismissed"),
                    stored_record("l1", "loop-lab"), stored_record("l2", "LOOP LAB"), stored_record("l3", "loop_lab_pro"),
                    stored_record("l4", "loop"), stored_record("l5", "lab loop")});
    const Json own = send_json("GET", "/api/handoff/pending");
    // Without a target the listing is for Tessaloom. A longer name such as "tessaloom-studio"
    // still matches, and records for "any" or with no target belong to everyone.
    EXPECT_EQ(ids_of(own["pending"]), (std::vector<std::string>{"t1", "t2", "any", "empty"}));
    EXPECT_EQ(own["count"], 4);

    // An empty target and "any" both switch the filter off, which leaves the twelve records less
    // the accepted and the dismissed one.
    const std::vector<std::string> every_pending{"t1", "t2", "any", "empty", "q", "l1", "l2", "l3", "l4", "l5"};
    EXPECT_EQ(ids_of(send_json("GET", "/api/handoff/pending?target_suite=")["pending"]), every_pending);
    EXPECT_EQ(ids_of(send_json("GET", "/api/handoff/pending?target_suite=any")["pending"]), every_pending);
    // Letter case and the kind of separator do not matter, and either name may be the longer one:
    // "loop_lab_pro" and "loop" both match "Loop Lab". Word order does matter, so "lab loop" stays
    // out. Four matches plus "any" and "empty" make six.
    const Json loop_lab = send_json("GET", "/api/handoff/pending?target_suite=Loop%20Lab");
    EXPECT_EQ(ids_of(loop_lab["pending"]), (std::vector<std::string>{"any", "empty", "l1", "l2", "l3", "l4"}));
    EXPECT_EQ(loop_lab["count"], 6);
    EXPECT_EQ(send_json("GET", "/api/handoff/all")["handoffs"].size(), 12u);
}

TEST_F(HandoffRoutes, AcceptAndDismissReplies) {
    // The id "a" appears twice, which can happen when the file is edited by others, to show which
    // of the two is changed.
    write_manifest({stored_record("a", "Tessaloom"), stored_record("b", "Tessaloom"), stored_record("a", "dup")});
    const RawResponse accepted = send("POST", "/api/handoff/accept", R"({"id":"a"})");
    EXPECT_EQ(accepted.status, 200);
    // Accepting changes the status and nothing else, so the expected reply is the same record with
    // only that field different.
    Json expected_record = records::encode(stored_record("a", "Tessaloom", "accepted"));
    EXPECT_EQ(accepted.body, Json({{"status", "success"}, {"accepted", expected_record}}).dump());
    EXPECT_EQ(send_json("POST", "/api/handoff/accept", R"({"id":"a"})")["status"], "success");  // twice is fine

    const RawResponse missing = send("POST", "/api/handoff/accept", R"({"id":"nope"})");
    EXPECT_EQ(missing.status, 200);
    // An unknown id is an ordinary answer with status 200, and the error is told in the body.
    EXPECT_EQ(missing.body, R"({"status":"error","message":"Handoff with id 'nope' not found"})");

    EXPECT_EQ(send("POST", "/api/handoff/dismiss", R"({"id":"b"})").body, R"({"status":"success"})");
    // Dismissing an unknown id succeeds, unlike accepting one, since the record is not pending
    // either way.
    EXPECT_EQ(send("POST", "/api/handoff/dismiss", R"({"id":"nope"})").body, R"({"status":"success"})");
    const auto records = manifest_records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].status, "accepted");
    EXPECT_EQ(records[1].status, "dismissed");
    EXPECT_EQ(records[2].status, "pending");  // the second "a" is left alone
    // With the filter off, only the second "a" is still pending; its target "dup" would hide it
    // from the default listing.
    EXPECT_EQ(send_json("GET", "/api/handoff/pending?target_suite=")["count"], 1);
    // A missing id is a malformed request and gets 422, in contrast to the unknown id above.
    EXPECT_EQ(send("POST", "/api/handoff/accept", R"({})").status, 422);
}

TEST_F(HandoffRoutes, TheFileIsTheTruthBetweenRequests) {
    send_json("POST", "/api/handoff/send", R"({"id":"ours","source_suite":"a","target_suite":"Tessaloom","title":"t"})");
    // A sibling adds a record by hand.
    auto records = manifest_records();
    records.insert(records.begin(), stored_record("theirs", "Tessaloom"));
    write_manifest(records);
    EXPECT_EQ(ids_of(send_json("GET", "/api/handoff/pending")["pending"]), (std::vector<std::string>{"theirs", "ours"}));
    send_json("POST", "/api/handoff/send", R"({"id":"next","source_suite":"a","target_suite":"x","title":"t"})");
    std::vector<std::string> in_file;
    for (const auto& record : manifest_records()) in_file.push_back(record.id);
    // The send had to read the file before changing it, otherwise the sibling's record would have
    // been overwritten. Both older records follow the new one in their old order.
    EXPECT_EQ(in_file, (std::vector<std::string>{"next", "theirs", "ours"}));

    // Seventy records stay seventy through accept, dismiss and listings; a send cuts to fifty.
    std::vector<HandoffPayload> seventy;
    for (int n = 0; n < 70; ++n) seventy.push_back(stored_record("r" + std::to_string(n), "Tessaloom"));
    write_manifest(seventy);
    send_json("POST", "/api/handoff/accept", R"({"id":"r3"})");
    send_json("POST", "/api/handoff/dismiss", R"({"id":"r69"})");
    send_json("GET", "/api/handoff/pending");
    EXPECT_EQ(send_json("GET", "/api/handoff/all")["handoffs"].size(), 70u);
    EXPECT_EQ(manifest_records().size(), 70u);
    send_json("POST", "/api/handoff/send", R"({"id":"new","source_suite":"a","target_suite":"x","title":"t"})");
    const auto cut = manifest_records();
    ASSERT_EQ(cut.size(), 50u);
    EXPECT_EQ(cut.front().id, "new");
    // The new record takes one of the fifty places, so r0 to r48 stay and r49 to r69 are dropped.
    // The cut goes by position from the end: the accepted r3 is kept.
    EXPECT_EQ(cut.back().id, "r48");
}

TEST_F(HandoffRoutes, AHalfWrittenManifestIsKeptAsideBeforeTheNextChange) {
    write_manifest({stored_record("a", "Tessaloom"), stored_record("b", "any")});
    // Gives the file a mode of its own, so that the check further down can tell whether the
    // replacement took it over.
    ASSERT_EQ(::chmod(manifest().c_str(), 0640), 0);
    // This listing also loads both records into the manager's memory. Without it there would be
    // nothing to fall back on once the file is broken.
    EXPECT_EQ(send_json("GET", "/api/handoff/all")["handoffs"].size(), 2u);

    // Stops in the middle of a key, as a write that was cut off would leave it.
    const std::string broken = "[\n  {\n    \"id\": \"c\",\n    \"timest";
    write_bytes(manifest(), broken);
    EXPECT_EQ(ids_of(send_json("GET", "/api/handoff/all")["handoffs"]), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(send_json("GET", "/api/handoff/pending")["count"], 2);
    EXPECT_EQ(read_bytes(manifest()), broken);  // listings never write

    send_json("POST", "/api/handoff/send", R"({"id":"d","source_suite":"a","target_suite":"x","title":"t"})");
    std::vector<std::string> in_file;
    for (const auto& record : manifest_records()) in_file.push_back(record.id);
    // The new record is put before the two remembered ones, so a damaged file costs no records
    // that were read earlier.
    EXPECT_EQ(in_file, (std::vector<std::string>{"d", "a", "b"}));
    struct stat info {};
    ASSERT_EQ(::stat(manifest().c_str(), &info), 0);
    // The mask drops the file-type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0640u);  // the rename keeps the file's mode

    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder())) {
        if (entry.path() != manifest()) others.push_back(entry.path().filename().string());
    }
    // Exactly one other file may exist, the copy set aside. A second one would be a leftover from
    // staging or a needless extra copy.
    ASSERT_EQ(others.size(), 1u) << "temporary files left behind?";
    EXPECT_EQ(others[0].rfind("handoff_manifest.json.unreadable-", 0), 0u) << others[0];
    EXPECT_EQ(others[0].find_first_not_of("0123456789", std::string("handoff_manifest.json.unreadable-").size()),
              std::string::npos);
    // The damaged text is kept byte for byte, so whatever it holds can still be recovered by hand.
    EXPECT_EQ(read_bytes(folder() / others[0]), broken);
}

TEST_F(HandoffRoutes, AFailedWriteIsReportedAndLeavesTheOldFile) {
    write_manifest({stored_record("a", "Tessaloom")});
    const std::string before = read_bytes(manifest());
    // Makes the write fail at each stage in turn: creating the staged file, writing it and syncing
    // it. All three come before the manifest is replaced.
    for (StagedFileStep step : {StagedFileStep::create, StagedFileStep::write, StagedFileStep::sync}) {
        // Set again before every operation, so that send, accept and dismiss each meet the failure
        // themselves.
        inject_staged_file_failure(step, ENOSPC);
        // Called on the manager directly to see the error text in its Result. It is the same
        // object the server uses, so the listing at the end sees any state left in memory.
        auto sent = manager_->send(stored_record("b", "x"));
        ASSERT_FALSE(sent.ok());
        EXPECT_EQ(sent.error(), "No space left on device");
        inject_staged_file_failure(step, ENOSPC);
        auto accepted = manager_->accept("a");
        ASSERT_FALSE(accepted.ok());
        EXPECT_EQ(accepted.error(), "No space left on device");
        inject_staged_file_failure(step, ENOSPC);
        const Result<Done> dismissed = manager_->dismiss("a");
        ASSERT_FALSE(dismissed.ok());
        EXPECT_EQ(dismissed.error(), "No space left on device");
        // Compared after all three operations at this stage, so a partial change by any one of
        // them would show.
        EXPECT_EQ(read_bytes(manifest()), before);
    }
    // The failed change lived only in memory: the next reload answers the file again.
    EXPECT_EQ(ids_of(send_json("GET", "/api/handoff/all")["handoffs"]), (std::vector<std::string>{"a"}));
    // Counts the folder entries. After nine failed writes only the manifest may be there, with no
    // staged file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tessaloom
