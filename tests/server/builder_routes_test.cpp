// The expansion builder over real HTTP: generated and hand-made kits on disk, the build job on
// its own thread, the status polled as the page polls it, and the cover and reveal routes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <sodium.h>

#include "artwork/cover_image.h"
#include "auto_producer/artwork_renderer.h"
#include "expansion_builder/image_fixtures.h"
#include "expansion_builder/track_fixtures.h"
#include "mpc_exporter/kit_package.h"
#include "mpc_exporter/track_file_reader.h"
#include "server/app_state.h"
#include "support/fake_llm_server.h"
#include "support/free_port.h"
#include "support/kit_files.h"
#include "support/result_checks.h"
#include "support/temp_env.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Makes the missing parent folders first, so a test can lay out a tree one line per file. With the
// default single byte, a file named .wav is not real audio; it serves where just names and copying
// matter.
void touch(const fs::path& path, const std::string& bytes = "x") {
    fs::create_directories(path.parent_path());
    test::write_bytes(path, bytes);
}

// Starts a server with fresh state for each test and wraps its requests. source_ and target_ are
// only paths at first: a test or a build has to create the folders, which lets the tests check
// that a refused build made nothing.
class BuilderRoutes : public ::testing::Test {
protected:
    test::TempEnv env_;
    // Declared after env_, so the state is made with the temporary environment in place and the
    // server is gone before that environment is.
    testing::TestServer server_{make_app_state()};
    fs::path source_ = env_.root() / "source";
    fs::path target_ = env_.root() / "target";

    // Sends one request and returns the raw response, whatever its status. A POST carries a
    // Content-Type even with an empty body, while a GET without a body has none. The connection
    // goes to the test server's own port, although the Host header names a fixed one.
    testing::RawResponse send(const std::string& method, const std::string& path, const std::string& body = "",
                              const std::string& type = "application/json") const {
        std::map<std::string, std::string> headers = {{"Host", "127.0.0.1:8001"}};
        if (!body.empty() || method == "POST") headers["Content-Type"] = type;
        return testing::raw_request(server_.port(), testing::make_request(method, path, headers, body));
    }
    // For replies expected to be 200, which includes refusals reported in the JSON status field. A
    // request that should be turned down with 422 or 400 has to go through send, because the check
    // here would fail it.
    Json post(const std::string& path, const Json& body) const {
        const auto response = send("POST", path, body.dump());
        EXPECT_EQ(response.status, 200) << response.body;
        return Json::parse(response.body);
    }
    Json status() const { return Json::parse(send("GET", "/api/builder/status").body); }

    // Polls every 5 ms until is_running turns false and returns the last status read. After 60
    // seconds it records a failure but still returns the unfinished progress, so the caller's own
    // checks may then fail as well.
    Json wait_until_idle() const {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        Json progress = status();
        while (progress.at("is_running").get<bool>() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
            progress = status();
        }
        EXPECT_FALSE(progress.at("is_running").get<bool>());
        return progress;
    }
    // Starts a build and blocks until it ends. A missing source folder also answers started and
    // shows up later in the error field, so tests of builds that cannot run use this helper too.
    Json build(Json options) const {
        const Json started = post("/api/builder/start", options);
        EXPECT_EQ(started, (Json{{"status", "started"}}));
        return wait_until_idle();
    }
    // The extra entries are assigned after the defaults, so a test can replace source or target as
    // well as add new options.
    Json options(Json extra = Json::object()) const {
        Json body = {{"source", source_.string()}, {"target", target_.string()}};
        for (auto& [key, value] : extra.items()) body[key] = value;
        return body;
    }
    // A hand-made kit: loose WAV-named files and a current track file referencing them.
    void hand_kit(const std::string& name, std::size_t samples = 2) const {
        // With the default of two samples, kit A gets Hit 0.wav and Hit 1.wav in A_[TrackData],
        // and A.xtd beside that folder. All samples become layers of one instrument, and the track
        // names them by bare file name.
        std::vector<Json> layers;
        for (std::size_t i = 0; i < samples; ++i) {
            const std::string file = "Hit " + std::to_string(i) + ".wav";
            touch(source_ / name / (name + "_[TrackData]") / file);
            layers.push_back(test::current_layer(file));
        }
        test::write_gzip_track(source_ / name / (name + ".xtd"), test::header_16_pads,
                               test::track_document(name, Json::array({test::current_instrument(layers)})));
    }
};

// Returns the keys in stored order, so comparing the result with a list fixes both which fields a
// reply has and the order they are written in.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST_F(BuilderRoutes, IdleStatusCancelAndTables) {
    Json progress = status();
    // Comparing the whole text fixes the field order and shows that unset values are sent as null
    // instead of being left out.
    EXPECT_EQ(progress.dump(),
              R"({"is_running":false,"cancel_requested":false,"current_kit":"","current_index":0,"total_kits":0,)"
              R"("built_count":0,"skipped_count":0,"renamed_count":0,"logs":[],"kit_summaries":[],"error":null,)"
              R"("message":null,"target_folder":null})");
    EXPECT_EQ(post("/api/builder/cancel", Json::object()), (Json{{"status", "cancel_requested"}}));
    // The same request with no body at all must be accepted too.
    EXPECT_EQ(send("POST", "/api/builder/cancel").body, R"({"status":"cancel_requested"})");
    // The flag stays set although nothing is running. It must not spoil the next build: the cancel
    // test below runs a full build right after a cancelled one.
    EXPECT_TRUE(status().at("cancel_requested").get<bool>());

    const Json themes = Json::parse(send("GET", "/api/builder/themes").body);
    ASSERT_EQ(themes.size(), 8u);
    EXPECT_EQ(keys_of(themes[0]), (std::vector<std::string>{"id", "label", "keywords", "names"}));
    const Json packs = Json::parse(send("GET", "/api/builder/pack-types").body);
    ASSERT_EQ(packs.size(), 5u);
    EXPECT_EQ(keys_of(packs[0]), (std::vector<std::string>{"id", "label", "styles"}));
    EXPECT_EQ(packs[0].at("id"), "small");
}

TEST_F(BuilderRoutes, ScanListsKitsAndBundleArtwork) {
    // A missing path and, below, a path to a plain file get an error in a 200 reply; a request
    // without the field at all is a 422, as the last check shows.
    EXPECT_EQ(post("/api/builder/scan", {{"source_path", (env_.root() / "none").string()}}),
              (Json{{"status", "error"}, {"message", "Source path is not a valid folder"}}));
    touch(env_.root() / "file.wav");
    EXPECT_EQ(post("/api/builder/scan", {{"source_path", (env_.root() / "file.wav").string()}}).at("status"), "error");
    fs::create_directories(source_);
    // An empty folder scans successfully with an empty list, whereas a build of a folder without
    // kits ends in an error.
    EXPECT_EQ(send("POST", "/api/builder/scan", Json{{"source_path", source_.string()}}.dump()).body,
              R"({"status":"success","kits":[],"total":0,"bundle_artwork":null})");
    // B is made first and would also come first in byte order, yet the reply must start with a:
    // names are sorted without regard to case.
    hand_kit("B");
    hand_kit("a");
    // An image lying beside the kit folders, not inside one, is reported as the artwork of the
    // whole bundle.
    test::write_png(source_ / "front.png", 4, 4);
    const Json reply = post("/api/builder/scan", {{"source_path", source_.string()}});
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"status", "kits", "total", "bundle_artwork"}));
    EXPECT_EQ(reply.at("total"), 2);
    EXPECT_EQ(reply.at("kits")[0].at("name"), "a");
    EXPECT_EQ(reply.at("kits")[0].at("patch_count"), 1);
    EXPECT_EQ(reply.at("bundle_artwork"), "front.png");
    EXPECT_EQ(send("POST", "/api/builder/scan", "{}").status, 422);
}

TEST_F(BuilderRoutes, BuildsThatCannotStart) {
    // This first build succeeds so that its log lines are there to be compared after the failed
    // start that follows.
    hand_kit("Old");
    const Json first = build(options());
    ASSERT_EQ(first.at("built_count"), 1);

    Json progress = build({{"source", (env_.root() / "missing").string()}, {"target", (env_.root() / "t2").string()}});
    EXPECT_EQ(progress.at("error"), "Source kits folder does not exist.");
    EXPECT_EQ(progress.at("logs"), first.at("logs"));  // the previous build's lines stay
    fs::create_directories(env_.root() / "empty" / "Docs");
    touch(env_.root() / "empty" / "Docs" / "readme.txt");
    // The source exists and has a subfolder, but a folder with just a text file does not count as
    // a kit.
    progress = build({{"source", (env_.root() / "empty").string()}, {"target", (env_.root() / "t2").string()}});
    EXPECT_EQ(progress.at("error"), "No kits found in the specified source folder.");
    // Neither failed build may create its target: the source is checked and the kits are found
    // before anything is made.
    EXPECT_FALSE(fs::exists(env_.root() / "t2"));

    // A missing target and a source of the wrong type are refused while the request is decoded, so
    // no build starts and the status code is 422 instead of 200.
    EXPECT_EQ(send("POST", "/api/builder/start", Json{{"source", source_.string()}}.dump()).status, 422);
    EXPECT_EQ(send("POST", "/api/builder/start", Json{{"source", 1}, {"target", "x"}}.dump()).status, 422);
}

TEST_F(BuilderRoutes, SkipsExistingKitsWhenNotOverwriting) {
    for (const char* name : {"A", "B", "C"}) hand_kit(name);
    // B holds nothing but a text file. With overwrite off, the mere existence of the folder is
    // enough for B to be skipped, and its contents must stay as they are.
    touch(target_ / "B" / "mine.txt");
    touch(target_ / "Instructions.md");
    const Json progress = build(options({{"overwrite", false}}));
    // The skip line follows B's own processing line, so the counter in brackets runs over all
    // three kits, including the one that is not built.
    EXPECT_EQ(progress.at("logs"), Json::array({"Resolved 3 kits in source folder.", "[1/3] Processing kit: A",
                                                "[2/3] Processing kit: B", "Skipping B (already exists)",
                                                "[3/3] Processing kit: C",
                                                "All expansion conversions completed successfully!"}));
    EXPECT_EQ(progress.at("built_count"), 2);
    EXPECT_EQ(progress.at("skipped_count"), 1);
    EXPECT_EQ(progress.at("current_kit"), "C");
    // The index counts the kits reached, 3, not the ones built, 2.
    EXPECT_EQ(progress.at("current_index"), 3);
    EXPECT_EQ(progress.at("target_folder"), target_.string());
    EXPECT_EQ(progress.at("message"), "Successfully converted 2 kits into official MPC Expansions in " + target_.string());
    // A skipped kit gets no summary, so the list has entries for A and C alone.
    ASSERT_EQ(progress.at("kit_summaries").size(), 2u);
    const Json& summary = progress.at("kit_summaries")[0];
    EXPECT_EQ(keys_of(summary), (std::vector<std::string>{"name", "display_name", "programs", "samples", "midi",
                                                          "renamed", "artwork_status"}));
    // The two samples are the ones hand_kit made. display_name is null because themed naming was
    // not asked for, and the artwork is generated because the kit has no image of its own.
    EXPECT_EQ(summary, (Json{{"name", "A"}, {"display_name", nullptr}, {"programs", 1}, {"samples", 2}, {"midi", 0},
                             {"renamed", 1}, {"artwork_status", "generated"}}));
    EXPECT_EQ(test::entry_names(target_ / "B"), (std::set<std::string>{"mine.txt"}));
    // The build removes an Instructions.md from the top of the target folder, unlike mine.txt
    // inside the skipped kit.
    EXPECT_FALSE(fs::exists(target_ / "Instructions.md"));
}

TEST_F(BuilderRoutes, OverwriteReplacesExpansionsButNoOtherFolder) {
    for (const char* name : {"A", "B"}) hand_kit(name);
    ASSERT_EQ(build(options()).at("built_count"), 2);
    // Markers that are not in the source: one that is gone after the next build shows that its
    // folder was replaced as a whole and not merged into.
    touch(target_ / "A" / "stale.xtd");
    touch(target_ / "B" / "stale.xtd");
    fs::remove(target_ / "B" / "Expansion.xml");  // no longer an expansion: the user's folder now
    // Strips B down to the stale track file, which by itself must not be enough for the folder to
    // count as a kit that may be replaced.
    for (const fs::path& entry : fs::directory_iterator(target_ / "B")) {
        if (entry.filename() != "stale.xtd") fs::remove_all(entry);
    }
    touch(target_ / "B" / "diary.txt");

    // A null overwrite works like leaving it out, which means replacing: A loses its stale file.
    const Json progress = build(options({{"overwrite", nullptr}}));
    EXPECT_FALSE(fs::exists(target_ / "A" / "stale.xtd"));
    EXPECT_TRUE(fs::exists(target_ / "A" / "Expansion.xml"));
    EXPECT_EQ(test::entry_names(target_ / "B"), (std::set<std::string>{"diary.txt", "stale.xtd"}));
    const Json& logs = progress.at("logs");
    // One line for the kits found, one for each of the two kits, the error for B and the closing
    // line. B's failure is counted and does not end the build.
    ASSERT_EQ(logs.size(), 5u);
    EXPECT_TRUE(logs[3].get<std::string>().starts_with("Error copying B: The folder " + (target_ / "B").string() +
                                                       " already exists and is not an MPC kit"))
        << logs[3];
    EXPECT_EQ(logs[4], "Completed with 1 kit(s) that could not be copied.");
    EXPECT_EQ(progress.at("message"), "Converted 1 of 2 kits into official MPC Expansions in " + target_.string() +
                                          "; 1 could not be copied.");

    // A target that holds the kits: the kit folders are converted in place, never deleted.
    const Json in_place = build({{"source", source_.string()}, {"target", source_.string()}});
    // Source and target are the same folder here, so each kit is its own destination. Deleting the
    // old folder before copying would destroy the only copy.
    EXPECT_EQ(in_place.at("built_count"), 2);
    EXPECT_TRUE(fs::exists(source_ / "A" / "Expansion.xml"));
}

// A target inside the kit being copied is refused before anything is made there.
TEST_F(BuilderRoutes, ATargetInsideTheKitIsRefusedBeforeAnythingIsMade) {
    hand_kit("A");
    const Json progress = build(options({{"target", (source_ / "A" / "Out").string()}}));
    EXPECT_EQ(progress.at("built_count"), 0);
    // The path checked is the kit's own destination, target plus kit name, hence the second A at
    // the end. Copying a folder into itself could go on finding the files it has just written.
    EXPECT_EQ(progress.at("logs")[2], "Error copying A: the destination " + (source_ / "A" / "Out" / "A").string() +
                                          " lies inside the kit folder being copied");
    EXPECT_FALSE(fs::exists(source_ / "A" / "Out"));
}

TEST_F(BuilderRoutes, SingleKitSourceKeepsLooseSamples) {
    // A sample lying directly in the source makes the source folder itself the kit, so the result
    // takes that folder's name.
    touch(source_ / "kick.wav");
    touch(source_ / "notes.txt");
    touch(source_ / "Docs" / "manual.pdf");
    const Json progress = build(options());
    ASSERT_EQ(progress.at("built_count"), 1);
    const fs::path kit = target_ / "source";
    EXPECT_TRUE(fs::exists(kit / "kick.wav"));
    // Text files and the manual's folder are left behind; the loose sample goes along although no
    // track file refers to it.
    EXPECT_FALSE(fs::exists(kit / "notes.txt"));
    EXPECT_FALSE(fs::exists(kit / "Docs"));
    EXPECT_TRUE(fs::exists(source_ / "notes.txt"));  // the source is never touched
}

TEST_F(BuilderRoutes, CancelDuringALargeCopy) {
    for (const char* name : {"A", "B", "D", "E"}) hand_kit(name);
    // Spreads 20000 files over 40 subfolders, f0 to f39 with 500 in each, so that copying C lasts
    // long enough for a poll to catch the build in the middle of it.
    for (int i = 0; i < 20000; ++i) touch(source_ / "C" / ("f" + std::to_string(i / 500)) / (std::to_string(i) + ".wav"));

    ASSERT_EQ(post("/api/builder/start", options()), (Json{{"status", "started"}}));
    // The loop below yields instead of sleeping, to notice index 3 as early as possible. C is the
    // third kit by name, so A and B are finished once the index gets there.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (status().at("current_index") != 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // A second start is turned down while the first build runs, and the checks below show that the
    // first build goes on undisturbed.
    EXPECT_EQ(post("/api/builder/start", options()),
              (Json{{"status", "error"}, {"message", "A build is already running."}}));
    post("/api/builder/cancel", Json::object());
    const Json progress = wait_until_idle();
    // Kits finished before the cancel are kept. The half-copied C leaves no folder behind, and D
    // is not begun.
    EXPECT_EQ(progress.at("built_count"), 2);
    EXPECT_EQ(progress.at("message"), "Build cancelled after converting 2 kits.");
    EXPECT_EQ(progress.at("logs").back(), "[3/5] Processing kit: C");
    EXPECT_FALSE(fs::exists(target_ / "C"));
    EXPECT_FALSE(fs::exists(target_ / "D"));

    // An expansion that a cancelled build was replacing stays whole, and no staging is left.
    ASSERT_EQ(build(options()).at("built_count"), 5);
    // Remembers the complete C, to be compared after a cancel has interrupted its replacement.
    const std::set<std::string> built_c = test::entry_names(target_ / "C");
    // A new file in the source tells the two copies apart: it would show up in the target only if
    // the unfinished copy had taken the place of the old one.
    touch(source_ / "C" / "f0" / "extra.wav");
    ASSERT_EQ(post("/api/builder/start", options()), (Json{{"status", "started"}}));
    while (status().at("current_index") != 3 && std::chrono::steady_clock::now() < deadline + 30s) std::this_thread::yield();
    post("/api/builder/cancel", Json::object());
    EXPECT_EQ(wait_until_idle().at("message"), "Build cancelled after converting 2 kits.");
    // entry_names lists just the top level, so the marker inside f0 is checked separately.
    EXPECT_EQ(test::entry_names(target_ / "C"), built_c);
    EXPECT_FALSE(fs::exists(target_ / "C" / "f0" / "extra.wav"));
    // The exact set also rules out a staging folder left beside the kits.
    EXPECT_EQ(test::entry_names(target_), (std::set<std::string>{"A", "B", "C", "D", "E"}));

    // A cancel sent right after "started" stops the build before its first kit.
    ASSERT_EQ(post("/api/builder/start", options({{"target", (env_.root() / "t2").string()}})),
              (Json{{"status", "started"}}));
    // The status must say running as soon as the start has been answered. Otherwise
    // wait_until_idle could return before the build had begun.
    EXPECT_TRUE(status().at("is_running").get<bool>());
    post("/api/builder/cancel", Json::object());
    const Json stopped = wait_until_idle();
    EXPECT_EQ(stopped.at("built_count"), 0);
    // The index is still 0, which shows that the build stopped before it reached a kit rather than
    // during the first one.
    EXPECT_EQ(stopped.at("current_index"), 0);
    // The request flag stays up after the build has ended, so a later poll can still see that it
    // was cancelled.
    EXPECT_TRUE(stopped.at("cancel_requested").get<bool>());
    EXPECT_EQ(stopped.at("message"), "Build cancelled after converting 0 kits.");
}

// The track file of a converted kit, checked for agreement of its name, folder and references.
void expect_consistent_track(const fs::path& kit) {
    // Exactly one track file may remain at the top of the kit, so an original .xtd kept beside its
    // renamed copy fails the check.
    std::vector<fs::path> tracks;
    for (const fs::path& entry : fs::directory_iterator(kit)) {
        if (entry.extension() == ".xtd") tracks.push_back(entry);
    }
    // The ASSERT guards tracks[0] but leaves this function alone; the calling test carries on with
    // its other checks.
    ASSERT_EQ(tracks.size(), 1u) << kit;
    const std::string stem = tracks[0].stem().string();
    EXPECT_TRUE(stem.starts_with("Kit-Drums-")) << stem;
    const test::TrackFileContents track = test::read_track_file(tracks[0]);
    EXPECT_EQ(track.header_lines[1], "0.1.0.956");
    // The file name, the track name and the program name must agree, and the sample folder below
    // is built from the same stem. Renaming one without the others would break the kit.
    EXPECT_EQ(track.document.at("data").at("name"), stem);
    EXPECT_EQ(track.document.at("data").at("program").at("name"), stem);
    const fs::path samples = kit / (stem + "_[TrackData]");
    std::size_t referenced = 0;
    for (const Json& instrument : track.document.at("data").at("program").at("drum").at("instruments")) {
        for (const Json& layer : instrument.at("layersv")) {
            const std::string file = layer.at("sampleFile");
            // A layer without a sample has an empty name, which would otherwise be taken for the
            // sample folder itself and pass as existing.
            if (file.empty()) continue;
            ++referenced;
            // A slash would mean that the layer still holds a path, such as the absolute library
            // paths two of the source kits start with.
            EXPECT_EQ(file.find('/'), std::string::npos) << file;
            EXPECT_TRUE(fs::exists(samples / file)) << samples / file;
        }
    }
    // Without this, a track whose layers had all lost their samples would pass, because the loops
    // would have checked nothing.
    EXPECT_GT(referenced, 0u) << kit;
}

TEST_F(BuilderRoutes, EndToEndExpansions) {
    // Written by the kit writer that /api/generate uses.
    std::vector<SampleInfo> pads;
    for (int i = 0; i < 4; ++i) {
        const fs::path file = env_.root() / "library" / ("Kick " + std::to_string(i) + ".wav");
        test::write_one_shot(file, 0.05, 44100, test::SampleEncoding::pcm16);
        pads.push_back(test::sample_record(file, "Kick"));
    }
    // The dot in the name does not survive into the folder name, so the kit is looked up below as
    // Boom Bap Vol 2.
    ASSERT_TRUE(mpc::build_kit_package("Boom Bap Vol. 2", pads, source_.string(), false, "3.10").ok());
    // Hand-made, with an outdated program pointing at samples outside the kit.
    Json old_layer = test::current_layer((env_.root() / "library" / "Kick 1.wav").string());
    // The lower layer version is what makes this program outdated; the layer in the next kit keeps
    // the current one and differs in its old header.
    old_layer["version"] = 6;
    fs::create_directories(source_ / "Boom-Bap vol 2");
    test::write_gzip_track(source_ / "Boom-Bap vol 2" / "old beat.xtd", test::header_quadrant,
                           test::track_document("Someone else", Json::array({test::current_instrument({old_layer})})));
    // Hand-made, current layout, old header.
    Json layer = test::current_layer((env_.root() / "library" / "Kick 2.wav").string());
    fs::create_directories(source_ / "Hand Kit");
    test::write_gzip_track(source_ / "Hand Kit" / "hand.xtd", test::header_quadrant,
                           test::track_document("hand", Json::array({test::current_instrument({layer})})));
    touch(source_ / "Hand Kit" / "readme.txt");

    // The manufacturer tries three things at once: outer spaces are trimmed, quotes and the
    // ampersand are escaped in the XML, and in the identifier the name shrinks to tomsbeatsco.
    const Json progress = build(options({{"manufacturer", "  Tom's \"Beats\" & Co "},
                                         {"themed_naming", true},
                                         {"theme", "royal"}}));
    ASSERT_EQ(progress.at("built_count"), 3) << progress.dump(2);
    EXPECT_EQ(progress.at("renamed_count"), 3);
    // Both Boom Bap folders reduce to boombapvol2, so the second gets a 2 appended and becomes
    // boombapvol22. Without that the two expansions would share one identifier. The space sorts
    // before the hyphen, which sets the order of the first two.
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"Boom Bap Vol 2", "Regina", "com.tomsbeatsco.mpc.expansion.boombapvol2"},
        {"Boom-Bap vol 2", "Rex", "com.tomsbeatsco.mpc.expansion.boombapvol22"},
        {"Hand Kit", "Basil", "com.tomsbeatsco.mpc.expansion.handkit"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, title, identifier] = expected[i];
        const fs::path kit = target_ / name;
        // Adds the kit's name to failures reported inside expect_consistent_track, which would
        // otherwise look alike for all three kits.
        SCOPED_TRACE(name);
        EXPECT_EQ(progress.at("kit_summaries")[i].at("display_name"), title);
        expect_consistent_track(kit);
        // The themed title appears in the XML and the summary, while the folder keeps the source
        // name. The img entry must match the cover file name checked next.
        EXPECT_EQ(test::read_file(kit / "Expansion.xml"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<expansion version=\"1.0\">\n"
                  "    <identifier>" + identifier + "</identifier>\n"
                  "    <title>" + title + "</title>\n"
                  "    <manufacturer>Tom&apos;s &quot;Beats&quot; &amp; Co</manufacturer>\n"
                  "    <version>1.0.0.0</version>\n    <type>drum</type>\n"
                  "    <img>" + identifier + ".jpg</img>\n"
                  "    <directory></directory>\n    <separator>-</separator>\n</expansion>\n");
        // The generated kit's own 800 × 800 cover is converted at its size; the others are drawn.
        EXPECT_EQ(test::read_jpeg_info(test::read_file(kit / (identifier + ".jpg"))).width, i == 0 ? 800u : 1000u);
        EXPECT_EQ(progress.at("kit_summaries")[i].at("artwork_status"), i == 0 ? "converted" : "generated");
        std::size_t images = 0;
        // The comparison counts as 0 or 1. One is the right total even for the kit that came with
        // a cover, so the old picture must not stay beside the converted one.
        for (const fs::path& entry : fs::directory_iterator(kit)) images += entry.extension() == ".jpg";
        EXPECT_EQ(images, 1u);
    }
    // The outdated program was rebuilt by our writer (all 128 pads), its sample localised.
    const test::TrackFileContents rebuilt = test::read_track_file(target_ / "Boom-Bap vol 2" / "Kit-Drums-old beat.xtd");
    // The source track had a single instrument, so 128 can come only from a rebuilt program, not
    // from a copied one.
    EXPECT_EQ(rebuilt.document.at("data").at("program").at("drum").at("instruments").size(), 128u);
    // The layer named a file in the library folder by its full path; the build has to copy that
    // sample into the kit for it to work elsewhere.
    EXPECT_TRUE(fs::exists(target_ / "Boom-Bap vol 2" / "Kit-Drums-old beat_[TrackData]" / "Kick 1.wav"));
    EXPECT_FALSE(fs::exists(target_ / "Hand Kit" / "readme.txt"));
}

// ---- Cover preparation ----

fs::path preview_cache(const test::TempEnv& env) { return env.home() / ".cache" / "tessaloom" / "preview_cache"; }

TEST_F(BuilderRoutes, UploadCropsAndResizes) {
    const std::string wide = test::two_colour_png(2000, 1000, {255, 0, 0}, {0, 0, 255});
    // Without a size, x and y have no effect and the largest centred square is taken: columns 500
    // to 1499 of 2000. The colours meet at column 1000, the middle of the result.
    auto response = send("POST", "/api/builder/upload-artwork?x=0&y=0", wide, "image/png");
    Json reply = Json::parse(response.body);
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"status", "artwork_path", "width", "height", "original_width",
                                                        "original_height", "message"}));
    EXPECT_EQ(reply.at("original_width"), 2000);
    EXPECT_EQ(reply.at("original_height"), 1000);
    EXPECT_EQ(reply.at("width"), 1000);
    EXPECT_EQ(reply.at("message"), "Dropped image cropped and auto-resized to 1000×1000 JPEG (MPC OS standard)");
    const fs::path centred = reply.at("artwork_path").get<std::string>();
    // The reply gives a resolved path, so the expected folder is made canonical before comparing;
    // a symbolic link in the temporary path would otherwise fail the test.
    EXPECT_EQ(centred.parent_path(), fs::canonical(preview_cache(env_)));
    EXPECT_TRUE(centred.filename().string().starts_with("artwork_upload_"));
    auto decoded = artwork::decode_path(centred);
    ASSERT_TRUE(decoded.ok());
    EXPECT_GT(decoded.value().at(100, 500)[0], 200);  // centred square: red on the left,
    EXPECT_GT(decoded.value().at(900, 500)[2], 200);  // blue on the right

    // This square covers columns 1500 to 1899, wholly in the blue half, and is enlarged from 400
    // to 1000 pixels. The unknown parameter is ignored.
    reply = Json::parse(send("POST", "/api/builder/upload-artwork?x=1500&y=0&size=400&other=1", wide, "image/png").body);
    decoded = artwork::decode_path(reply.at("artwork_path").get<std::string>());
    ASSERT_TRUE(decoded.ok());
    EXPECT_GT(decoded.value().at(500, 500)[2], 200);
    // The colour limits leave room for JPEG loss; pure blue need not come back as exactly 0 and
    // 255.
    EXPECT_LT(decoded.value().at(500, 500)[0], 60);
    const test::JpegInfo info = test::read_jpeg_info(test::read_file(reply.at("artwork_path").get<std::string>()));
    EXPECT_TRUE(info.baseline);
    EXPECT_EQ(info.width, 1000u);

    // Empty and undecodable uploads are explained in the JSON message, whereas a negative size is
    // refused with 400 before any cover is made.
    EXPECT_EQ(Json::parse(send("POST", "/api/builder/upload-artwork", "", "image/png").body).at("message"),
              "Uploaded image is empty");
    EXPECT_TRUE(Json::parse(send("POST", "/api/builder/upload-artwork", "garbage", "image/png").body)
                    .at("message")
                    .get<std::string>()
                    .starts_with("Failed to decode dropped image: "));
    EXPECT_EQ(send("POST", "/api/builder/upload-artwork?size=-1", wide, "image/png").status, 400);
}

TEST_F(BuilderRoutes, ConcurrentUploadsWriteSeparateFiles) {
    const std::string picture = test::solid_png(64, 64, 1, 2, 3);
    std::vector<std::future<std::string>> uploads;
    for (int i = 0; i < 8; ++i) {
        // The async policy forces a thread for each upload. A deferred task would run inside get()
        // below, one after another, and a clash of file names would go untested.
        uploads.push_back(std::async(std::launch::async, [&] {
            return Json::parse(send("POST", "/api/builder/upload-artwork", picture, "image/png").body)
                .at("artwork_path")
                .get<std::string>();
        }));
    }
    std::set<std::string> paths;
    for (auto& upload : uploads) paths.insert(upload.get());
    EXPECT_EQ(paths.size(), 8u);
    // Eight files for eight uploads: no cover overwrote another and no temporary file stayed
    // behind.
    EXPECT_EQ(test::entry_names(preview_cache(env_)).size(), 8u);
}

TEST_F(BuilderRoutes, ApplyChoosesAnImageFromAFolder) {
    const fs::path art = env_.root() / "art";
    test::write_png(art / "cover.png", 300, 200, 0, 255, 0);
    // The name contains .jpg but does not end in it, so the file must not be picked as an image.
    test::write_png(art / "photo.jpg.bak", 10, 10);
    Json reply = post("/api/builder/apply-artwork", {{"image_path", "\"file://" + art.string() + "\""}});
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"status", "artwork_path", "original_path", "width", "height",
                                                        "original_width", "original_height", "message"}));
    EXPECT_EQ(reply.at("original_path"), (art / "cover.png").string());
    EXPECT_EQ(reply.at("original_width"), 300);
    EXPECT_EQ(reply.at("message"), "Image center-cropped and resized to 1000×1000 JPEG");
    EXPECT_TRUE(fs::path(reply.at("artwork_path").get<std::string>()).filename().string().starts_with("artwork_custom_"));

    // Now two images qualify, and the one with an expansion-style name must win over cover.png.
    // The package name x matches neither, so it does not decide the choice.
    test::write_png(art / "com.tom.mpc.expansion.kit.png", 50, 50);
    // The square of 10 pixels lies within the 50 by 50 picture. Giving a crop also changes the
    // message, which tells the user's square from the default centred one.
    reply = post("/api/builder/apply-artwork",
                 {{"image_path", art.string()}, {"crop", {{"x", 0}, {"y", 0}, {"size", 10}}}, {"package_name", "x"}});
    EXPECT_EQ(reply.at("original_path"), (art / "com.tom.mpc.expansion.kit.png").string());
    EXPECT_EQ(reply.at("message"), "Image cropped to your square and resized to 1000×1000 JPEG");

    const fs::path none = env_.root() / "none";
    touch(none / "notes.txt");
    // The name would suit, but a .tiff file is not among the images looked for in a folder.
    test::write_png(none / "cover.tiff", 4, 4);
    // The message shows the folder after cleaning: the quotes in it belong to the text, not to the
    // path that was sent.
    EXPECT_EQ(post("/api/builder/apply-artwork", {{"image_path", "'" + none.string() + "'"}}).at("message"),
              "No image file found in directory '" + none.string() + "'");
    // The request holds one backslash before the space, as a shell would escape it. The error
    // shows it removed together with the quotes and the prefix.
    EXPECT_EQ(post("/api/builder/apply-artwork", {{"image_path", "'file:///nowhere/My\\ Art.png'"}}).at("message"),
              "Source image not found on disk: /nowhere/My Art.png");
    touch(none / "bad.png", "nope");
    EXPECT_TRUE(post("/api/builder/apply-artwork", {{"image_path", (none / "bad.png").string()}})
                    .at("message")
                    .get<std::string>()
                    .starts_with("Failed to decode image file: "));
    // A crop with x alone is incomplete and is refused while decoding, before the image path is
    // looked at.
    EXPECT_EQ(send("POST", "/api/builder/apply-artwork", Json{{"image_path", "x"}, {"crop", {{"x", 1}}}}.dump()).status,
              422);
}

// The cover the built-in renderer draws for this prompt, name and genre.
std::string drawn_cover(const fs::path& scratch, const std::string& prompt, const std::string& name,
                        const std::string& genre) {
    // Draws into the scratch file afresh and returns its bytes. Comparing them with the route's
    // file works because the same prompt, name and genre give the same picture; anything random in
    // the renderer would break these tests.
    EXPECT_TRUE(test::succeeded(auto_producer::render_prompt_reactive_artwork(prompt, name, genre, scratch)));
    return test::read_file(scratch);
}

TEST_F(BuilderRoutes, GenerateDrawsTheCoverOrFallsBackToTheRenderer) {
    const fs::path scratch = env_.root() / "expected.jpg";
    const std::vector<std::string> success_keys{"status", "artwork_path", "engine", "width", "height", "message"};

    // The built-in renderer; a blank prompt without a name draws the default prompt.
    Json reply = post("/api/builder/generate-artwork", {{"engine", "procedural"}, {"prompt", " \t "}});
    EXPECT_EQ(keys_of(reply), success_keys);
    EXPECT_EQ(reply.at("status"), "success");
    EXPECT_EQ(reply.at("engine"), "procedural");
    EXPECT_EQ(reply.at("width"), 1000);
    EXPECT_EQ(reply.at("height"), 1000);
    EXPECT_EQ(reply.at("message"), "Artwork successfully generated and resized to 1000×1000 JPEG");
    const fs::path drawn = reply.at("artwork_path").get<std::string>();
    EXPECT_EQ(drawn.parent_path(), fs::canonical(preview_cache(env_)));
    EXPECT_TRUE(drawn.filename().string().starts_with("artwork_gen_"));
    // The file must equal a cover drawn with the default prompt, name and genre, so a prompt of
    // spaces and a tab counts as none given.
    EXPECT_EQ(test::read_file(drawn), drawn_cover(scratch, "MPC Expansion Sound Vault", "MPC_Expansion", "trap"));

    // Stable Diffusion with nothing listening: the renderer draws the cover with the request's
    // name and genre, and the reply names the first failure.
    const std::string closed = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
    // The spaces around the prompt are there to be trimmed: the cover expected below is drawn for
    // dusty vinyl without them.
    reply = post("/api/builder/generate-artwork", {{"engine", "sd_webui"},
                                                   {"prompt", " dusty vinyl "},
                                                   {"server_url", closed},
                                                   {"package_name", "Dust Vol 1"},
                                                   {"genre_id", "lofi"}});
    // Falling back is still a success with the same fields; the engine field and the message tell
    // the page that another engine drew the cover.
    EXPECT_EQ(keys_of(reply), success_keys);
    EXPECT_EQ(reply.at("engine"), "procedural_fallback");
    const std::string message = reply.at("message").get<std::string>();
    // Just the two ends are compared, since the text between them is the connection error, whose
    // wording is not fixed here.
    EXPECT_TRUE(message.starts_with("External local model: Failed to reach SD WebUI at " + closed + ": ")) << message;
    EXPECT_TRUE(message.ends_with(". Generated with Studio Prompt-Reactive Graphic Engine.")) << message;
    EXPECT_EQ(test::read_file(reply.at("artwork_path").get<std::string>()),
              drawn_cover(scratch, "dusty vinyl", "Dust Vol 1", "lofi"));
    EXPECT_NE(reply.at("artwork_path"), drawn.string());
    // One file for each of the two covers, so the failed attempt at the service left nothing in
    // the cache.
    EXPECT_EQ(test::entry_names(preview_cache(env_)).size(), 2u);

    // A field missing is the HTTP layer's refusal.
    EXPECT_EQ(send("POST", "/api/builder/generate-artwork", Json{{"engine", "procedural"}}.dump()).status, 422);
}

TEST_F(BuilderRoutes, GenerateThroughAStableDiffusionServer) {
    artwork::RgbImage picture;
    picture.width = 300;
    picture.height = 200;
    picture.pixels.resize(std::size_t{300} * 200 * 3);
    // The values stay below 251 and differ from one byte to the next, so a shifted crop or swapped
    // colour channels would change the encoded result.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
    const std::string png = artwork::encode_png(picture).value();
    // ENCODED_LEN includes the terminating NUL that sodium writes, so the string starts one
    // character too long.
    std::string encoded(sodium_base64_ENCODED_LEN(png.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(png.data()), png.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // Cuts the string back to the text before the NUL, which would otherwise go into the JSON as
    // part of the image data.
    encoded.resize(std::strlen(encoded.c_str()));

    testing::FakeLlmServer sd;
    // A reply is set for txt2img alone. The request to options comes first and has none set here,
    // and the cover must still be made.
    sd.set_reply("POST", "/sdapi/v1/txt2img",
                 testing::FakeReply::json(200, Json{{"images", Json::array({encoded})}}.dump()));
    const Json reply = post("/api/builder/generate-artwork", {{"engine", "sd_webui"},
                                                              {"prompt", "neon skyline"},
                                                              {"server_url", sd.base_url()},
                                                              {"model_name", "dream.safetensors"}});
    EXPECT_EQ(reply.at("status"), "success");
    EXPECT_EQ(reply.at("engine"), "sd_webui");
    EXPECT_EQ(reply.at("message"), "Artwork successfully generated and resized to 1000×1000 JPEG");
    // The server's picture takes the same way as a custom one: centred square, cover size, JPEG at
    // quality 75, compared byte for byte.
    EXPECT_EQ(test::read_file(reply.at("artwork_path").get<std::string>()),
              artwork::encode_jpeg(artwork::square_cover(picture, std::nullopt), 75).value());
    const auto requests = sd.requests();
    // Stops the test before requests[0] and requests[1] are read if one of them was not sent.
    ASSERT_EQ(requests.size(), 2u);
    // The model has to be chosen before the picture is asked for, or the server would draw with
    // whichever one was loaded.
    EXPECT_EQ(requests[0].path, "/sdapi/v1/options");
    EXPECT_EQ(Json::parse(requests[0].body), (Json{{"sd_model_checkpoint", "dream.safetensors"}}));
    EXPECT_EQ(requests[1].path, "/sdapi/v1/txt2img");
    const Json body = Json::parse(requests[1].body);
    EXPECT_EQ(body.at("prompt"), "neon skyline");
    // The request gave no negative prompt, so this is the default text that the route adds.
    EXPECT_EQ(body.at("negative_prompt"), "blurry, low quality, distorted, signature, watermark");
}

TEST_F(BuilderRoutes, GenerateFailsWhenNoCoverCanBeWritten) {
    // The preview cache cannot be made: the images service is not reached either, and both it
    // and the renderer fail.
    touch(preview_cache(env_), "not a folder");
    const std::string closed = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
    const Json reply = post("/api/builder/generate-artwork",
                            {{"engine", "local_api"}, {"prompt", "p"}, {"server_url", closed}});
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"status", "message", "can_fallback_procedural"}));
    EXPECT_EQ(reply.at("status"), "error");
    // The message must still name the service's address, so the first failure is not hidden by the
    // renderer's.
    EXPECT_TRUE(reply.at("message").get<std::string>().find(closed) != std::string::npos) << reply.dump();
    EXPECT_EQ(reply.at("can_fallback_procedural"), true);
    // The file standing in the folder's place must survive; the route may not clear it away to
    // make room for the cache.
    EXPECT_EQ(test::read_file(preview_cache(env_)), "not a folder");
}

// ---- Reveal ----

// A recording stand-in for xdg-open first on PATH, and a session bus address where nothing
// listens, so the file manager is never asked over the bus (the bus itself is the reveal
// layer's own test).
class RevealRoute : public BuilderRoutes {
protected:
    // The server is a member of the base class and already exists at this point, so these settings
    // take effect only because the route looks them up when a reveal is asked for.
    void SetUp() override {
        bin_ = env_.root() / "bin";
        fs::create_directories(bin_);
        record_ = env_.root() / "opened.txt";
        // The script adds one line with its arguments for each call and succeeds without opening
        // anything, so the tests can see what would have been opened.
        test::write_bytes(bin_ / "xdg-open",
                          "#!/bin/sh\nprintf '%s\\n' \"xdg-open $*\" >> '" + record_.string() + "'\nexit 0\n");
        fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
        save("PATH", bin_.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
        save("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (env_.root() / "no-bus").string());
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void save(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before setenv, which may change the storage that old points
        // into. An absent variable is recorded as nullopt, apart from one that is set but empty.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    // The lines the stand-in recorded once `count` have arrived.
    std::vector<std::string> recorded(std::size_t count) const {
        // The script can still be writing when the reply arrives, so the file is read again every
        // 10 ms until enough lines are there. After 10 seconds whatever was found is returned, and
        // the caller's comparison fails.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::vector<std::string> lines;
        while (std::chrono::steady_clock::now() < deadline) {
            lines.clear();
            std::istringstream in(fs::exists(record_) ? test::read_file(record_) : "");
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= count) break;
            std::this_thread::sleep_for(10ms);
        }
        return lines;
    }

    fs::path bin_;
    fs::path record_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(RevealRoute, FoldersOpenAndEverythingElseIsShownInItsFolder) {
    const fs::path kits = env_.root() / "My Kits";
    // A folder whose name looks as if it had an extension. It is treated like a file: the reveal
    // opens its parent, not the folder itself.
    const fs::path old = env_.root() / "Kits.old";
    fs::create_directories(kits);
    fs::create_directories(old);
    touch(kits / "kit.zip");

    EXPECT_EQ(post("/api/builder/reveal", {{"target_path", kits.string()}}), (Json{{"status", "success"}}));
    // The number passed to recorded is the total of calls so far, so it rises by one with each
    // reveal and back() is the newest.
    EXPECT_EQ(recorded(1), (std::vector<std::string>{"xdg-open " + kits.string()}));
    post("/api/builder/reveal", {{"target_path", (kits / "kit.zip").string()}});
    EXPECT_EQ(recorded(2).back(), "xdg-open " + kits.string());  // the folder, never the file
    post("/api/builder/reveal", {{"target_path", old.string()}});
    EXPECT_EQ(recorded(3).back(), "xdg-open " + env_.root().string());
    // Builds a path with a dot, a double dot and a trailing slash that leads back to My Kits;
    // xdg-open must get the plain form.
    post("/api/builder/reveal", {{"target_path", (env_.root() / "My Kits" / "." / "..").string() + "/My Kits/"}});
    EXPECT_EQ(recorded(4).back(), "xdg-open " + kits.string());  // canonical

    EXPECT_EQ(post("/api/builder/reveal", {{"target_path", (env_.root() / "gone").string()}}),
              (Json{{"status", "error"}, {"message", "Folder does not exist"}}));
    EXPECT_EQ(send("POST", "/api/builder/reveal", Json{{"path", kits.string()}}.dump()).status, 422);
    // The two refused requests must start nothing, and there is no event to wait for. The pause
    // gives a wrong call time to write its line before the total is checked to be still four.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(recorded(4).size(), 4u);
}

// With no file manager to show anything (xdg-open answers "no method available", status 3, as
// on a machine without a desktop), or no xdg-open at all, the reveal says so.
TEST_F(RevealRoute, NothingOpenedIsAnError) {
    const fs::path kits = env_.root() / "My Kits";
    fs::create_directories(kits);
    touch(kits / "kit.zip");
    // Replaces the recording script with one that fails, so both reveals below reach an xdg-open
    // that starts and then reports an error.
    test::write_bytes(bin_ / "xdg-open", "#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
    fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
    EXPECT_EQ(post("/api/builder/reveal", {{"target_path", kits.string()}}),
              (Json{{"status", "error"},
                    {"message", "Could not show " + kits.string() +
                                    ": xdg-open ended with status 3 (no program was found to open it)"}}));
    // A file is first offered to a file manager over the session bus, where nothing listens, and
    // then to xdg-open. The error has to report both attempts, while the folder above names
    // xdg-open alone.
    const Json file = post("/api/builder/reveal", {{"target_path", (kits / "kit.zip").string()}});
    EXPECT_EQ(file["status"], "error");
    const std::string message = file["message"];
    // rfind with position 0 is a prefix test. The bus error inside the brackets is not compared,
    // and the check below picks up after it.
    EXPECT_EQ(message.rfind("Could not show " + (kits / "kit.zip").string() + ": no file manager showed it (", 0), 0u)
        << message;
    EXPECT_NE(message.find("), and xdg-open ended with status 3 (no program was found to open it)"), std::string::npos)
        << message;

    fs::remove(bin_ / "xdg-open");
    save("PATH", bin_.string());
    EXPECT_EQ(post("/api/builder/reveal", {{"target_path", kits.string()}}),
              (Json{{"status", "error"}, {"message", "Could not show " + kits.string() + ": xdg-open is not installed"}}));
}

}  // namespace
}  // namespace tessaloom
