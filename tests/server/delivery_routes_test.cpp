/*
 * Exercises the kit sync and polish routes over HTTP, then checks two things together: the JSON
 * reply and the files left in a temporary folder. Each test writes small sound files, encodes
 * their records into a request body, posts it to the fixture's server and compares reply paths
 * with the kit on disk. Failed work is expected as a 200 with an error status in the body, while a
 * malformed body gets a 4xx. Later steps in a test often reuse the kit written by earlier ones, so
 * their order matters. One test calls the zone-filling function directly, without a server.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/delivery_routes.h"
#include "mpc_exporter/track_file_reader.h"
#include "support/kit_files.h"
#include "support/temp_env.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so no kit carries over from one to another. The
// environment is declared before the server and is therefore built first and destroyed last; keep
// that order so the server never outlives it.
class KitRoutesTest : public ::testing::Test {
protected:
    test::TempEnv env_;
    testing::TestServer server_{make_app_state()};

    // Takes the body as plain text rather than Json, so that a test can also send something that
    // does not parse. The status is returned unchecked, because refused bodies are part of what is
    // tested.
    testing::RawResponse post(const std::string& path, const std::string& body) {
        return testing::raw_request(server_.port(),
                                    testing::make_request("POST", path,
                                                          {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                                          body));
    }

    // File names count from 1 while the index counts from 0: sources(30)[29] is "Hit 30.wav". The
    // last generator argument grows with the index, 80 for the first file and 370 for the
    // thirtieth, so that the files are not all made alike.
    std::vector<SampleInfo> sources(std::size_t count) {
        std::vector<SampleInfo> records;
        for (std::size_t i = 0; i < count; ++i) {
            const fs::path path = env_.root() / "lib" / ("Hit " + std::to_string(i + 1) + ".wav");
            // Repeated calls within a test share the same files: one already written is kept, and
            // a larger count only adds the missing ones.
            if (!fs::exists(path)) test::write_one_shot(path, 0.1, 44100, test::SampleEncoding::pcm16, 1, 80.0 + 10.0 * i);
            records.push_back(test::sample_record(path, "Perc"));
        }
        return records;
    }

    std::string sync_body(const std::string& kit_name, bool is_mpce, const std::vector<SampleInfo>& selected,
                          const Json& extra = Json::object()) {
        Json body = {{"kit_name", kit_name},
                     {"output_dir", (env_.root() / "out").string()},
                     {"is_mpce", is_mpce},
                     {"selected_samples", records::encode(selected)}};
        // Applied after the defaults, so an extra key that matches one of them replaces it and any
        // other is added.
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
        return body.dump();
    }
};

TEST_F(KitRoutesTest, SyncWritesTheKitAndAnswersItsFolder) {
    // Twenty pads are more than a kit takes. The reply still repeats all twenty records, while
    // only sixteen sample files are written.
    const std::vector<SampleInfo> pads = sources(20);
    auto response = post("/api/sync-kit", sync_body("Synced", false, pads));
    ASSERT_EQ(response.status, 200);
    const fs::path kit = env_.root() / "out" / "Synced";
    const Json reply = Json::parse(response.body);
    // Sorted keys would put output_folder first, so this holds only while the reply keeps its keys
    // in the order they were written.
    EXPECT_EQ(reply.begin().key(), "status");
    EXPECT_EQ(reply.at("status"), "success");
    EXPECT_EQ(reply.at("output_folder"), kit.string());
    // None of the samples was one of the kit's own files: the lists come back as sent.
    EXPECT_EQ(reply.at("selected_samples"), records::encode(pads));
    EXPECT_EQ(reply.at("quadrant_samples"), Json::array());
    EXPECT_TRUE(fs::exists(kit / "Synced.xtd"));
    EXPECT_EQ(test::entry_names(kit / "Synced_[TrackData]").size(), 16u);  // the first 16 of 20

    // The target version chooses the program format: 2.15 gives an .xpm file and no .xtd, where
    // the default above gives the .xtd.
    response = post("/api/sync-kit", sync_body("Legacy", false, pads, {{"target_os", "2.15"}}));
    ASSERT_EQ(response.status, 200);
    EXPECT_TRUE(fs::exists(env_.root() / "out" / "Legacy" / "Legacy.xpm"));
    EXPECT_FALSE(fs::exists(env_.root() / "out" / "Legacy" / "Legacy.xtd"));

    // The positional form of the record, with null for the absent optional values.
    const Json positional = Json::array({"Array", (env_.root() / "out").string(), false, nullptr,
                                         records::encode(sources(2)), nullptr});
    // An array has no keys, so order alone gives the values their meaning. The nulls must hold
    // their places: dropping the first would move the sample list from index 4 to index 3.
    response = post("/api/sync-kit", positional.dump());
    EXPECT_EQ(Json::parse(response.body).at("status"), "success") << response.body;
}

TEST_F(KitRoutesTest, SyncBuildsSixtyFourZonesFromWhatItIsGiven) {
    // No zone list: four copies of each pad.
    auto response = post("/api/sync-kit", sync_body("Zones", true, sources(16)));
    ASSERT_EQ(Json::parse(response.body).at("status"), "success") << response.body;
    const std::set<std::string> names = test::entry_names(env_.root() / "out" / "Zones" / "Zones_[TrackData]");
    ASSERT_EQ(names.size(), 64u);
    // Files are numbered by zone, four to a pad: zero-based pad p and zone q give 4p + q + 1.
    // Numbers 001 to 004 are the first pad's copies, and 005 is the first zone of the second pad.
    for (const char* name : {"001_Hit 1.wav", "002_Hit 1.wav", "003_Hit 1.wav", "004_Hit 1.wav", "005_Hit 2.wav"}) {
        EXPECT_TRUE(names.count(name)) << name;
    }

    // A zone list makes a 64-zone kit even when is_mpce is false; twelve pads leave four empty.
    std::vector<SampleInfo> zones(64);
    // Index 1 is the second zone of the first pad, so this sound should become file 002 in place
    // of that pad's own copy. It is a sound none of the twelve pads uses.
    zones[1] = sources(30)[29];
    response = post("/api/sync-kit", sync_body("Twelve", false, sources(12), {{"quadrant_samples", records::encode(zones)}}));
    ASSERT_EQ(Json::parse(response.body).at("status"), "success") << response.body;
    const std::set<std::string> twelve = test::entry_names(env_.root() / "out" / "Twelve" / "Twelve_[TrackData]");
    // Twelve pads of four zones make 48 files: the sent zone replaces a copy and does not add one.
    EXPECT_EQ(twelve.size(), 48u);
    EXPECT_TRUE(twelve.count("002_Hit 30.wav"));
    EXPECT_TRUE(twelve.count("001_Hit 1.wav"));
    // Number 049 would be the first zone of the thirteenth pad. "Hit 13.wav" does exist in the
    // source folder by now, but it was not sent, so it must not turn up in the kit.
    EXPECT_FALSE(twelve.count("049_Hit 13.wav"));
}

// A kit's own copies (cut ones from generation, say) are renamed by position when their pads
// move, and the old names are cleared away: the answer names the new files, so the next sync,
// swap or preview still finds every sound.
TEST_F(KitRoutesTest, SyncNamesTheNewFilesOfTheKitsOwnCopiesThatMoved) {
    const fs::path lib = env_.root() / "lib";
    std::vector<SampleInfo> pads;
    for (const char* folder : {"a", "b", "c"}) {
        const fs::path path = lib / folder / "Kick.wav";  // one name, three sounds
        // The three files share a name but get different values, 60, 90 and 120. Later checks can
        // then tell them apart by content where the name says nothing.
        test::write_one_shot(path, 0.1, 44100, test::SampleEncoding::pcm16, 1, folder[0] == 'a' ? 60.0 : folder[0] == 'b' ? 90.0 : 120.0);
        pads.push_back(test::sample_record(path, "Kick"));
    }
    // A sound from outside the kit, used below to show that only the kit's own copies get new
    // paths in the reply.
    pads.push_back(sources(1)[0]);
    ASSERT_EQ(Json::parse(post("/api/sync-kit", sync_body("Moves", false, pads)).body).at("status"), "success");
    const fs::path samples = env_.root() / "out" / "Moves" / "Moves_[TrackData]";
    const auto own = [&](const char* name) { return test::sample_record(samples / name, "Kick"); };
    const std::string a = test::read_file_bytes(lib / "a" / "Kick.wav");
    const std::string b = test::read_file_bytes(lib / "b" / "Kick.wav");
    const std::string c = test::read_file_bytes(lib / "c" / "Kick.wav");
    // The kit's copy matches its source byte for byte, which lets a, b and c identify the sounds
    // after the files have been renamed.
    ASSERT_EQ(test::read_file_bytes(samples / "001_Kick.wav"), a);

    // The page now holds the kit's own files; pads 1 and 2 trade places, pad 3 moves to pad 4.
    const std::vector<SampleInfo> moved = {own("002_Kick.wav"), own("001_Kick.wav"), pads[3], own("003_Kick.wav")};
    // The first two pads are each other's source and destination: 001 must receive what 002 holds
    // and the reverse. Copying them in order, straight into place, would overwrite 001 before it
    // was read, and both files would end up with sound b.
    const Json reply = Json::parse(post("/api/sync-kit", sync_body("Moves", false, moved)).body);
    ASSERT_EQ(reply.at("status"), "success") << reply.dump();
    std::vector<std::string> named;
    for (const Json& record : reply.at("selected_samples")) named.push_back(record.at("filepath"));
    ASSERT_EQ(named.size(), 4u);
    EXPECT_EQ(named[0], (samples / "001_Kick.wav").string());
    EXPECT_EQ(named[1], (samples / "002_Kick.wav").string());
    EXPECT_EQ(named[2], pads[3].filepath);  // a library file keeps its own path
    EXPECT_EQ(named[3], (samples / "004_Kick.wav").string());
    EXPECT_EQ(test::read_file_bytes(named[0]), b);
    EXPECT_EQ(test::read_file_bytes(named[1]), a);
    EXPECT_EQ(test::read_file_bytes(named[3]), c);
    // The third position now holds the library sound, and c has moved to 004, so the old name must
    // be gone.
    EXPECT_FALSE(fs::exists(samples / "003_Kick.wav"));

    // The lists of the answer write the kit again.
    const std::vector<SampleInfo> answered =
        records::decode_json_value<std::vector<SampleInfo>>(reply.at("selected_samples")).value.value();
    // Every kit file named here is already in its right place, so it is source and destination at
    // once. The 64-zone step below still reads 001 and 004 after this sync.
    EXPECT_EQ(Json::parse(post("/api/sync-kit", sync_body("Moves", false, answered)).body).at("status"), "success");

    // A 64-zone sync answers the 64 zones written, its pads following their zones.
    std::vector<SampleInfo> zones(64);
    // At this point 004 holds c and 001 holds b. Zone index 0 becomes file 001 and index 5 becomes
    // file 006, so c lands on the very name that b is being read from.
    zones[0] = own("004_Kick.wav");
    zones[5] = own("001_Kick.wav");
    const Json zoned = Json::parse(post("/api/sync-kit", sync_body("Moves", true, answered, {{"quadrant_samples", records::encode(zones)}})).body);
    ASSERT_EQ(zoned.at("status"), "success") << zoned.dump();
    ASSERT_EQ(zoned.at("quadrant_samples").size(), 64u);
    EXPECT_EQ(zoned.at("quadrant_samples")[0].at("filepath"), (samples / "001_Kick.wav").string());
    EXPECT_EQ(zoned.at("quadrant_samples")[5].at("filepath"), (samples / "006_Kick.wav").string());
    EXPECT_EQ(test::read_file_bytes(samples / "001_Kick.wav"), c);
    EXPECT_EQ(test::read_file_bytes(samples / "006_Kick.wav"), b);
    // Only four pads have a sound, so zones beyond the first sixteen have nothing to name. Empty
    // paths are skipped, and every other path must lead to a real file.
    for (const Json& record : zoned.at("quadrant_samples")) {
        const std::string path = record.at("filepath");
        if (!path.empty()) {
            EXPECT_TRUE(fs::is_regular_file(path)) << path;
        }
    }
    // No empty path is let through here, as all four pads have a sound. Their file numbers shift
    // in a 64-zone kit: the second pad now starts at 005, so a reply still giving the old 16-pad
    // names would fail.
    for (const Json& record : zoned.at("selected_samples")) EXPECT_TRUE(fs::is_regular_file(record.at("filepath").get<std::string>()));

    // The 2.x layout keeps the samples beside the program; its own copies follow the same way.
    const Json legacy = {{"target_os", "2.15"}};
    ASSERT_EQ(Json::parse(post("/api/sync-kit", sync_body("Old", false, {pads[0], pads[1]}, legacy)).body).at("status"), "success");
    const fs::path old_kit = env_.root() / "out" / "Old";
    const std::vector<SampleInfo> traded = {test::sample_record(old_kit / "002_Kick.wav", "Kick"), test::sample_record(old_kit / "001_Kick.wav", "Kick")};
    const Json old_reply = Json::parse(post("/api/sync-kit", sync_body("Old", false, traded, legacy)).body);
    ASSERT_EQ(old_reply.at("status"), "success") << old_reply.dump();
    EXPECT_EQ(old_reply.at("selected_samples")[0].at("filepath"), (old_kit / "001_Kick.wav").string());
    EXPECT_EQ(test::read_file_bytes(old_kit / "001_Kick.wav"), b);
    EXPECT_EQ(test::read_file_bytes(old_kit / "002_Kick.wav"), a);
}

// Zone i belongs to pad i / 4 and quadrant i % 4: index 4 is pad 1, quadrant 0, and index 63 is
// pad 15, quadrant 3. Index 5 shows that a sent zone wins over its pad's sound.
TEST(SyncZoneList, FillsEachZoneFromItsPad) {
    std::vector<SampleInfo> pads(2);
    pads[0].filepath = "/a.wav";
    pads[1].filepath = "/b.wav";
    std::vector<SampleInfo> zones(64);
    zones[5].filepath = "/z.wav";
    const std::vector<SampleInfo> list = sync_zone_list(pads, zones);
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(list[4].filepath, "/b.wav");
    EXPECT_EQ(list[4].pad_index, 1u);
    EXPECT_EQ(list[4].quadrant_index, 0u);
    EXPECT_EQ(list[5].filepath, "/z.wav");
    EXPECT_EQ(list[5].pad_index, std::nullopt);  // a sent zone record stays as it was
    // Only two pads are given, so this zone has no sound, yet its record still carries its
    // position.
    EXPECT_EQ(list[63].filepath, "");
    EXPECT_EQ(list[63].pad_index, 15u);
    EXPECT_EQ(list[63].quadrant_index, 3u);
}

TEST_F(KitRoutesTest, SyncFailuresAndRefusedBodies) {
    const fs::path holiday = env_.root() / "out" / "Holiday";
    // The folder already exists under the kit's name and holds a file that is not part of a kit.
    // The sync has to refuse it and leave its contents exactly as they were.
    fs::create_directories(holiday);
    test::write_bytes(holiday / "photo.jpg", "a photo");
    auto response = post("/api/sync-kit", sync_body("Holiday", false, sources(2)));
    ASSERT_EQ(response.status, 200);
    const Json body = Json::parse(response.body);
    EXPECT_EQ(body.at("status"), "error");
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this text.
    EXPECT_EQ(body.at("message").get<std::string>().rfind("Failed to sync kit: The folder ", 0), 0u) << response.body;
    EXPECT_EQ(test::entry_names(holiday), (std::set<std::string>{"photo.jpg"}));

    // The first body lacks selected_samples and the second lacks is_mpce: valid JSON with a
    // required field missing is a 422, while text that does not parse is a 400.
    EXPECT_EQ(post("/api/sync-kit", R"({"kit_name":"x","output_dir":"","is_mpce":false})").status, 422);
    EXPECT_EQ(post("/api/sync-kit", R"({"kit_name":"x","output_dir":"","selected_samples":[]})").status, 422);
    EXPECT_EQ(post("/api/sync-kit", "{not json").status, 400);
}

TEST_F(KitRoutesTest, PolishKitAnswersTheUpdatedLists) {
    const std::vector<SampleInfo> pads = sources(3);
    ASSERT_EQ(Json::parse(post("/api/sync-kit", sync_body("Polish Me", false, pads)).body).at("status"), "success");
    const fs::path kit = env_.root() / "out" / "Polish Me";

    // The samples are sent with their library paths, but the reply must name the kit's copies, as
    // the third pad's path shows below.
    const Json request = {{"kit_dir", kit.string()}, {"vibe", "Dark"}, {"samples", records::encode(pads)}};
    auto response = post("/api/enhancer/polish-kit", request.dump());
    ASSERT_EQ(response.status, 200);
    const Json body = Json::parse(response.body);
    // Collected in iteration order, so the comparison fixes the order of the keys as well as which
    // ones are present.
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "kit_dir", "kit_name", "vibe", "polished_count",
                                              "selected_samples", "quadrant_samples", "message"}));
    EXPECT_EQ(body.at("status"), "success");
    EXPECT_EQ(body.at("kit_name"), "Polish Me");
    EXPECT_EQ(body.at("polished_count"), 3);
    EXPECT_EQ(body.at("quadrant_samples"), Json::array());
    EXPECT_EQ(body.at("selected_samples").at(2).at("filepath"), (kit / "Polish Me_[TrackData]" / "003_Hit 3.wav").string());
    EXPECT_EQ(body.at("message"), "Successfully polished 3 samples with Dark DSP mastering! Program files updated.");

    const Json missing = {{"kit_dir", (env_.root() / "nowhere").string()}, {"samples", Json::array()}};
    // Compares the serialized text, so key order counts here too.
    EXPECT_EQ(post("/api/enhancer/polish-kit", missing.dump()).body,
              Json({{"status", "error"}, {"message", "Kit directory not found: " + (env_.root() / "nowhere").string()}})
                  .dump());

    // Puts a non-empty directory where the program file belongs, so the file cannot be written
    // whatever the permissions are. The reply must then be an error and not a success for the
    // samples alone.
    fs::remove(kit / "Polish Me.xtd");
    fs::create_directories(kit / "Polish Me.xtd" / "blocked");
    response = post("/api/enhancer/polish-kit", request.dump());
    EXPECT_EQ(Json::parse(response.body).at("status"), "error") << response.body;
    EXPECT_EQ(post("/api/enhancer/polish-kit", R"({"kit_dir":"/x"})").status, 422);
}

}  // namespace
}  // namespace tessaloom

namespace tessaloom {
namespace {

// Replies that used to claim work that did not happen: each is now an error or an honest count.
TEST_F(KitRoutesTest, RepliesCountOnlyWhatWasDone) {
    // Polishing: a missing sample and an AIFF are not counted and are named; the AIFF goes into
    // the kit unchanged under its own extension, and the track file names that file.
    std::vector<SampleInfo> pads = sources(2);
    const fs::path aiff = env_.root() / "lib" / "Ride.aif";
    // Needs the sox command on the PATH. The test stops here if it fails, since every later check
    // on the AIFF depends on this file.
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 1 '" + aiff.string() + "' synth 0.2 sine 300 2>/dev/null").c_str()), 0);
    pads.push_back(test::sample_record(aiff, "Perc"));
    // This file is never created; the record alone stands for a sample that has disappeared.
    pads.push_back(test::sample_record(env_.root() / "lib" / "Gone.wav", "Perc"));
    ASSERT_EQ(Json::parse(post("/api/sync-kit", sync_body("Honest", false, sources(2))).body).at("status"), "success");
    const fs::path kit = env_.root() / "out" / "Honest";
    const Json request = {{"kit_dir", kit.string()}, {"vibe", "Dark"}, {"samples", records::encode(pads)}};
    const Json polished = Json::parse(post("/api/enhancer/polish-kit", request.dump()).body);
    EXPECT_EQ(polished.at("status"), "success");
    // Only the two WAV files count. The status is still success, so the count and the message are
    // what reveal the partial result.
    EXPECT_EQ(polished.at("polished_count"), 2);
    const std::string message = polished.at("message");
    EXPECT_EQ(message.rfind("Polished 2 of 4 samples with Dark DSP mastering; program files updated. Not polished: "
                            "Ride.aif (Can't read Ride.aif: FLAC/AIFF files can't be polished yet: convert to WAV); "
                            "Gone.wav (file not found).",
                            0),
              0u)
        << message;
    EXPECT_TRUE(fs::exists(kit / "Honest_[TrackData]" / "003_Ride.aif"));
    EXPECT_FALSE(fs::exists(kit / "Honest_[TrackData]" / "003_Ride.wav"));
    const test::TrackFileContents track = test::read_track_file(kit / "Honest.xtd");
    // Searches the whole serialized document, so the check does not depend on where in it the file
    // name is stored.
    EXPECT_NE(track.document.dump().find("003_Ride.aif"), std::string::npos);

    // Sync: a source that is not a sound is refused by its content and named; the kit stays.
    const fs::path text = env_.root() / "lib" / "notes";
    // The name has no extension, so nothing but the content can show that this is not a sound.
    test::write_bytes(text, "remember the milk");
    std::vector<SampleInfo> with_text = sources(2);
    with_text.push_back(test::sample_record(text, "Perc"));
    const Json refused = Json::parse(post("/api/sync-kit", sync_body("Honest", false, with_text)).body);
    EXPECT_EQ(refused.at("status"), "error");
    EXPECT_EQ(refused.at("message"),
              "Failed to sync kit: " + text.string() + " is not an audio file (WAV, AIFF, FLAC or MP3)");
    EXPECT_FALSE(fs::exists(kit / "Honest_[TrackData]" / "003_notes.wav"));
    // Left by the polish above. It is still there, so the refused sync did not clear the kit
    // before checking its sources.
    EXPECT_TRUE(fs::exists(kit / "Honest_[TrackData]" / "003_Ride.aif"));

    // Output folders: "~/" is the home folder; other relative texts are refused, never written
    // beside the engine.
    Json home_body = Json::parse(sync_body("Home Kit", false, sources(1)));
    home_body["output_dir"] = "~/Kits";
    const Json home = Json::parse(post("/api/sync-kit", home_body.dump()).body);
    ASSERT_EQ(home.at("status"), "success") << home.dump();
    EXPECT_EQ(home.at("output_folder"), (fs::path(std::getenv("HOME")) / "Kits" / "Home Kit").string());
    for (const std::string relative : {"file:///tmp/x", "Kits", "./out", "~user/x"}) {
        Json body = Json::parse(sync_body("Nowhere", false, sources(1)));
        body["output_dir"] = relative;
        const Json reply = Json::parse(post("/api/sync-kit", body.dump()).body);
        EXPECT_EQ(reply.at("status"), "error") << relative;
        EXPECT_EQ(reply.at("message"), "Failed to sync kit: Output path must be absolute (or start with ~/): " + relative);
    }
    // The input file exists, so a missing source cannot be what causes the error; the relative
    // output path is the part under test.
    const Json process = Json::parse(post("/api/enhancer/process", Json({{"filepath", pads[0].filepath},
                                                                        {"output_path", "out.wav"}})
                                                                      .dump())
                                         .body);
    EXPECT_EQ(process.at("status"), "error");
    // A relative path resolves against the working directory, so that is where a stray file would
    // appear.
    EXPECT_FALSE(fs::exists(fs::current_path() / "out.wav"));
}

}  // namespace
}  // namespace tessaloom
