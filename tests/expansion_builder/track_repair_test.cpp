/*
 * Checks how sample names are sorted into categories, and how a sync repairs a gzipped track file
 * in place: its internal name, header version, sample references and pad layout. Each sync test
 * builds a JSON document, writes it under a text header into a fresh temporary folder, runs the
 * sync and reads the file back. The sync reports success even for a file that is missing,
 * unreadable or beyond repair, so the real evidence is in the bytes and fields compared
 * afterwards. Samples belonging to a track are looked for next to it, in a folder named after the
 * track plus "_[TrackData]".
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "expansion_builder/kit_tidy.h"
#include "expansion_builder/track_fixtures.h"
#include "mpc_exporter/track_file_reader.h"
#include "support/kit_files.h"
#include "support/result_checks.h"
#include "support/temp_env.h"

namespace tessaloom::expansion_builder {
namespace {

namespace fs = std::filesystem;

// What the sync writes for a document: the header, then the document as compact JSON.
std::string decompressed(const fs::path& path) { return test::gunzip(test::read_file(path)); }

// Returned by value, because the document it is taken from is a temporary that ends with this
// statement. A missing key makes at() throw, so a track of the wrong shape fails the test instead
// of yielding an empty list.
Json instruments_of(const fs::path& track) {
    return test::read_track_file(track).document.at("data").at("program").at("drum").at("instruments");
}

// The field must hold a string: get throws on null. A pad that is expected to be empty therefore
// has to carry "" as its sample file.
std::string layer_file(const Json& instruments, std::size_t pad, std::size_t layer = 0) {
    return instruments.at(pad).at("layersv").at(layer).at("sampleFile").get<std::string>();
}

// Rule order matters for names that share a word: "Sub Kick" and "808 Sub" both contain "Sub", yet
// go to Kick and 808. "Percussion", which an empty name gets, is a different category from "Perc",
// which a shaker gets.
TEST(SampleCategories, FirstMatchingRuleWins) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Percussion"},       {"Rimshot 2", "Snare"}, {"Sub Kick", "Kick"}, {"Vox Chop", "Vocal"},
        {"808 Sub", "808"},       {"Open Hat", "Hat"},    {"Hi Tom", "Tom"},    {"Shaker 1", "Perc"},
        {"BREAK 90bpm", "Loop"},  {"Riser", "FX"},        {"Piano C", "Melodic"}, {"Reese", "Percussion"},
        {"KICK Ä", "Kick"},
    };
    for (const auto& [name, category] : cases) EXPECT_EQ(sample_category(name), category) << name;
    // The keyword is a lower case "ä" and the name below holds a capital one. Lowering ASCII
    // letters alone would miss the match and return the fallback "none".
    const std::vector<KeywordRule> custom = {{"Ä-rule", {"ä"}}};
    EXPECT_EQ(classify_by_rules("GROSSES Ä", custom, "none"), "Ä-rule");  // full Unicode lower case
}

// The modification time is compared as well as the bytes, because rewriting identical content
// would pass a check on the bytes alone.
TEST(TrackSync, FileInOrderKeepsItsBytesAndTime) {
    test::TempDir dir;
    Json document = test::track_document("Beat", Json::array({test::current_instrument({test::current_layer("Kick.wav")})}));
    // The list has to be present: a document without one gets a null "samples" from the sync, and
    // that addition would already change the file.
    document["data"]["samples"] = Json::array({Json{{"name", "Kick"}, {"path", "Kick.wav"}}});
    test::write_gzip_track(dir / "Beat.xtd", test::header_16_pads, document);
    const std::string bytes = test::read_file(dir / "Beat.xtd");
    const auto written = fs::last_write_time(dir / "Beat.xtd");

    EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "Beat.xtd", "Beat")));
    EXPECT_EQ(test::read_file(dir / "Beat.xtd"), bytes);
    EXPECT_EQ(fs::last_write_time(dir / "Beat.xtd"), written);
    // A track that does not exist counts as success, not as an error.
    EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "missing.xtd", "Beat")));
}

// Two fields carry the name, one on the data and one on the program, and both must follow the
// file. The header is spelled out here so that a change to any of its lines shows.
TEST(TrackSync, NameChangeKeepsTheHeaderAndWritesCompactJson) {
    test::TempDir dir;
    const std::string header = "ACVS\n3.6.0.129\nSerialisableTrackData\njson\nWindows\n";
    Json document = test::track_document("Other", Json::array({test::current_instrument({test::current_layer("Kick.wav")})}), 4);
    // 0.25 is an exact binary fraction, so it prints as the same text after being read and written
    // again.
    document["data"]["program"]["pitch"] = 0.25;
    test::write_gzip_track(dir / "Beat.xtd", header, document);

    EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "Beat.xtd", "Beat")));
    // The expectation starts as a copy of the input and changes just three fields. Comparing the
    // whole text then also catches a lost field, a changed number or added white space, since
    // dump() without arguments writes none.
    Json expected = document;
    expected["data"]["name"] = "Beat";
    expected["data"]["program"]["name"] = "Beat";
    expected["data"]["samples"] = nullptr;  // added on the way by the localisation
    EXPECT_EQ(decompressed(dir / "Beat.xtd"), header + expected.dump());
}

// The type of the version counts as well as its value: the string "4" is not taken for the number
// 4 and gets the same header as null. Zero goes with 4, while a negative number goes with 2.
TEST(TrackSync, OldLayoutHeaderFollowsTheProgramVersion) {
    struct Case {
        Json version;
        std::string header_version;
    };
    const std::vector<Case> cases = {
        {2, "0.1.0.956"}, {nullptr, "0.1.0.956"}, {-4, "0.1.0.956"}, {2.0, "0.1.0.956"}, {"4", "0.1.0.956"},
        {4, "3.6.0.129"}, {0, "3.6.0.129"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        Json document = test::track_document("Beat", Json::array({test::current_instrument({test::current_layer("a.wav")})}), c.version);
        // The name already matches and the list is present, so neither of these is a reason to
        // rewrite the file.
        document["data"]["samples"] = Json::array();
        test::write_gzip_track(dir / "Beat.xtd", test::header_quadrant, document);
        EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "Beat.xtd", "Beat")));
        // Index 1 is the second header line, the place of the version number in the header written
        // out in the test above.
        EXPECT_EQ(test::read_track_file(dir / "Beat.xtd").header_lines[1], c.header_version) << c.version.dump();
    }
}

TEST(TrackSync, ReferencesBecomeBareNames) {
    test::TempDir dir;
    std::vector<Json> layers;
    // A Windows path, a Unix path, a name with blanks around it and a path that ends in its
    // separator. Each becomes one layer, in this order.
    for (const char* reference : {"C:\\Samples\\Kick01.wav", "/Users/someone/Kick01.wav", " Kick01.wav ", "Drums/"}) {
        layers.push_back(test::current_layer(reference, reference));
    }
    Json document = test::track_document("Beat", Json::array({test::current_instrument(layers)}));
    // The second entry is null instead of an object, to see that the sync copes with it and does
    // not drop it.
    document["data"]["samples"] = Json::array({Json{{"name", "/x/Clap.wav"}, {"path", "D:\\Clap.wav"}}, nullptr});
    test::write_gzip_track(dir / "Beat.xtd", test::header_16_pads, document);

    EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "Beat.xtd", "Beat")));
    // Copied out of the temporary read result, so that the reference taken from it next stays
    // valid.
    const Json data = test::read_track_file(dir / "Beat.xtd").document.at("data");
    const Json& written = data.at("program").at("drum").at("instruments").at(0).at("layersv");
    // What follows the last separator is kept, whichever slash is used, and blanks at the ends go.
    // "Drums/" has nothing after its slash, so it becomes an empty name. Entry i belongs to layer
    // i.
    const std::vector<std::string> expected = {"Kick01.wav", "Kick01.wav", "Kick01.wav", ""};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(written.at(i).at("sampleFile"), expected[i]);
        EXPECT_EQ(written.at(i).at("sampleName"), expected[i]);
    }
    EXPECT_EQ(data.at("samples").at(0), (Json{{"name", "Clap.wav"}, {"path", "Clap.wav"}}));
    // A null entry becomes an object with both fields null, and keeps its place in the list.
    EXPECT_EQ(data.at("samples").at(1), (Json{{"path", nullptr}, {"name", nullptr}}));
    EXPECT_FALSE(fs::exists(dir / "Beat_[TrackData]"));  // nothing named a file that exists
}

// Five references go in and one file may come out. To be copied, a reference has to be an absolute
// path to an existing audio file: the others fail through a .txt ending, a relative path, a link
// to a file that is not audio, or a name without an audio ending.
TEST(TrackSync, OnlyOutsideAudioFilesAreCopiedIntoTheKit) {
    test::TempEnv env;  // its working folder holds a file that a relative reference names
    const fs::path outside = env.root() / "library";
    fs::create_directories(outside);
    test::write_bytes(outside / "Kick 1.wav", "kick bytes");
    test::write_bytes(outside / "id_key", "secret");
    test::write_bytes(outside / "notes.wav.txt", "secret");
    fs::create_directories(env.work() / "rel");
    test::write_bytes(env.work() / "rel" / "Snare.wav", "relative");
    // The link has an audio name but the file behind it does not. A check of the link's name alone
    // would bring the content of id_key into the kit.
    fs::create_symlink(outside / "id_key", outside / "Disguised.wav");

    const fs::path kit = env.root() / "Kit";
    fs::create_directories(kit);
    Json document = test::track_document(
        "Kit", Json::array({test::current_instrument({test::current_layer((outside / "Kick 1.wav").string()),
                                                      test::current_layer((outside / "notes.wav.txt").string()),
                                                      test::current_layer("rel/Snare.wav"),
                                                      test::current_layer((outside / "Disguised.wav").string())})}));
    // The sample list is a second way for an outside path to get in, so it is tried as well as the
    // layers.
    document["data"]["samples"] = Json::array({Json{{"path", (outside / "id_key").string()}}});
    test::write_gzip_track(kit / "Kit.xtd", test::header_16_pads, document);

    EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(kit / "Kit.xtd", "Kit")));
    EXPECT_EQ(test::entry_names(kit / "Kit_[TrackData]"), (std::set<std::string>{"Kick 1.wav"}));
    EXPECT_EQ(test::read_file(kit / "Kit_[TrackData]" / "Kick 1.wav"), "kick bytes");

    // The references are bare now: a second sync reads nothing outside.
    fs::remove(kit / "Kit_[TrackData]" / "Kick 1.wav");
    // The copy has just been deleted while its source still lies in the library. If the track had
    // kept the old path, the next sync would bring the file back and the folder would not stay
    // empty.
    const std::string bytes = test::read_file(kit / "Kit.xtd");
    EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(kit / "Kit.xtd", "Kit")));
    EXPECT_TRUE(test::entry_names(kit / "Kit_[TrackData]").empty());
    EXPECT_EQ(test::read_file(kit / "Kit.xtd"), bytes);

    // A sample already in the kit under the bare name is not replaced.
    document["data"]["name"] = "Again";
    // The document in memory was never touched by the sync and still holds the absolute paths, so
    // writing it again makes the sync want to copy "Kick 1.wav" once more.
    test::write_gzip_track(kit / "Kit.xtd", test::header_16_pads, document);
    test::write_bytes(kit / "Kit_[TrackData]" / "Kick 1.wav", "kit's own");
    EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(kit / "Kit.xtd", "Kit")));
    // The two files differ in content, so an overwritten sample would read "kick bytes" here.
    EXPECT_EQ(test::read_file(kit / "Kit_[TrackData]" / "Kick 1.wav"), "kit's own");
}

// An inactive layer that names a sample stays off, since that setting is worth keeping. A layer
// with an empty or absent sample file is turned on.
TEST(TrackSync, LayersWithoutASampleAreSwitchedOn) {
    test::TempDir dir;
    Json silent = test::current_layer("Kick.wav");
    silent["active"] = false;
    Json empty = {{"active", false}, {"sampleFile", ""}};
    Json missing = {{"active", false}};
    Json document = test::track_document("Beat", Json::array({test::current_instrument({silent, empty, missing})}));
    test::write_gzip_track(dir / "Beat.xtd", test::header_16_pads, document);
    EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "Beat.xtd", "Beat")));
    const Json layers = instruments_of(dir / "Beat.xtd").at(0).at("layersv");
    EXPECT_EQ(layers.at(0).at("active"), false);
    EXPECT_EQ(layers.at(1).at("active"), true);
    // The layer that had no sample fields gains both of them as null, not as empty strings.
    EXPECT_EQ(layers.at(2), (Json{{"active", true}, {"sampleFile", nullptr}, {"sampleName", nullptr}}));
}

// The variants start from an instrument that passes and then change what the case is about, so the
// last column of the table shows which differences force a rebuild.
TEST(TrackSync, SchemaTestDecidesTheRebuild) {
    struct Case {
        std::string what;
        Json instrument;
        Json program_version;
        bool rebuilt;
    };
    Json current = test::current_instrument({test::current_layer("Kick.wav")});
    Json ends_at_zero = current;
    ends_at_zero["layersv"][0]["sliceInfo"]["End"] = 0;
    Json old_layer = current;
    old_layer["layersv"][0]["version"] = 6;
    Json no_articulation = current;
    no_articulation.erase("articulationType");
    Json no_layers = current;
    no_layers["layersv"] = Json::array();
    Json quadrant = current;
    // This instrument version is judged together with the program version: the same instrument is
    // kept under program version 4 and rebuilt under 2.
    quadrant["version"] = 25;
    quadrant["chopProperties"] = nullptr;  // present, whatever its value
    Json quadrant_without_chops = quadrant;
    quadrant_without_chops.erase("chopProperties");
    Json unknown_version = current;
    unknown_version["version"] = 99;
    // Without an articulation type the current instrument is rebuilt, but one of another version
    // is not. For such a version the synth section decides, as the next variant shows.
    unknown_version.erase("articulationType");
    Json without_synth = unknown_version;
    without_synth.erase("synthSection");
    Json blank_sample = current;
    // Two blanks count as no sample, so the slice information removed below is not missed.
    blank_sample["layersv"][0]["sampleFile"] = "  ";
    blank_sample["layersv"][0].erase("sliceInfo");
    const std::vector<Case> cases = {
        {"current", current, 2, false},
        {"slice end 0", ends_at_zero, 2, true},
        {"layer version 6", old_layer, 2, true},
        {"no articulation type", no_articulation, 2, true},
        {"no layers", no_layers, 2, true},
        {"quadrant with program version 4", quadrant, 4, false},
        {"quadrant with program version 2", quadrant, 2, true},
        {"quadrant without chop properties", quadrant_without_chops, 4, true},
        {"other version with synth section", unknown_version, 2, false},
        {"other version without synth section", without_synth, 2, true},
        {"blank sample needs no slice", blank_sample, 2, false},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        fs::create_directories(dir / "Beat_[TrackData]");
        test::write_bytes(dir / "Beat_[TrackData]" / "Kick.wav", "x");
        // One instrument goes in, so a count of 128 afterwards can come only from a rebuild.
        Json document = test::track_document("Beat", Json::array({c.instrument}), c.program_version);
        document["data"]["samples"] = Json::array({Json{{"name", "Kick"}, {"path", "Kick.wav"}}});
        test::write_gzip_track(dir / "Beat.xtd", test::header_16_pads, document);
        EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "Beat.xtd", "Beat"))) << c.what;
        // Our writer always writes all 128 pads.
        EXPECT_EQ(instruments_of(dir / "Beat.xtd").size() == 128, c.rebuilt) << c.what;
    }
}

// Samples must stay on their own pads. If the empty second pad were skipped, Snare.wav would slide
// from pad 2 to pad 1 and the kit would play differently.
TEST(TrackSync, RebuildKeepsThePadsOfOneLayerPrograms) {
    test::TempDir dir;
    Json old = test::current_instrument({test::current_layer("/far/away/Kick.wav")});
    // One outdated layer on the first pad is enough to have the whole program rebuilt.
    old["layersv"][0]["version"] = 6;
    Json gap = test::current_instrument({Json{{"sampleFile", ""}}});
    Json third = test::current_instrument({test::current_layer("Snare.wav")});
    Json trailing = test::current_instrument({});
    test::write_gzip_track(dir / "Beat.xtd", test::header_16_pads,
                           test::track_document("Old name", Json::array({old, gap, third, trailing})));

    EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "Beat.xtd", "Beat")));
    const test::TrackFileContents track = test::read_track_file(dir / "Beat.xtd");
    EXPECT_EQ(track.document.at("data").at("name"), "Beat");
    const Json& instruments = track.document.at("data").at("program").at("drum").at("instruments");
    EXPECT_EQ(layer_file(instruments, 0), "Kick.wav");
    EXPECT_EQ(layer_file(instruments, 1), "");
    EXPECT_EQ(layer_file(instruments, 2), "Snare.wav");
    EXPECT_EQ(layer_file(instruments, 3), "");
    EXPECT_EQ(track.document.at("data").at("program").at("version"), 2);  // one layer per pad
}

// With one sample on each of 70 pads the rebuild changes layout and packs four samples to a pad.
// Sample n is expected on pad n / 4, layer n % 4: Hit 3 on pad 0, layer 3, and Hit 63 on pad 15,
// layer 3, as 15 * 4 + 3 = 63.
TEST(TrackSync, RebuildOfSeventyPadsUsesTheQuadrantLayout) {
    test::TempDir dir;
    Json instruments = Json::array();
    for (int pad = 0; pad < 70; ++pad) {
        Json instrument = test::current_instrument({test::current_layer("Hit " + std::to_string(pad) + ".wav")});
        instrument.erase("synthSection");
        instruments.push_back(instrument);
    }
    test::write_gzip_track(dir / "Beat.xtd", test::header_16_pads, test::track_document("Beat", instruments));
    EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "Beat.xtd", "Beat")));
    const Json program = test::read_track_file(dir / "Beat.xtd").document.at("data").at("program");
    EXPECT_EQ(program.at("version"), 4);
    const Json& pads = program.at("drum").at("instruments");
    EXPECT_EQ(layer_file(pads, 0, 0), "Hit 0.wav");
    EXPECT_EQ(layer_file(pads, 0, 3), "Hit 3.wav");
    EXPECT_EQ(layer_file(pads, 15, 3), "Hit 63.wav");
}

TEST(TrackSync, RebuildOfFourLayerPadsRepeatsTheFirstLayer) {
    test::TempDir dir;
    Json pad = test::current_instrument({test::current_layer("A.wav"), test::current_layer("B.wav")});
    pad["layersv"][0]["version"] = 6;
    test::write_gzip_track(dir / "Beat.xtd", test::header_16_pads, test::track_document("Beat", Json::array({pad})));
    EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "Beat.xtd", "Beat")));
    const Json pads = instruments_of(dir / "Beat.xtd");
    // Layers 0 and 1 keep their own samples. Layers 2 and 3 had none and take that of layer 0, not
    // that of the layer before them, which would give B.wav.
    const std::vector<std::string> expected = {"A.wav", "B.wav", "A.wav", "A.wav"};
    for (std::size_t layer = 0; layer < 4; ++layer) EXPECT_EQ(layer_file(pads, 0, layer), expected[layer]);
}

TEST(TrackSync, RebuildFallsBackToTheSampleListThenTheSampleFolder) {
    // The old layer version asks for a rebuild, while the blank sample name gives it nothing to
    // work with, so the samples must come from elsewhere.
    Json unusable = test::current_instrument({Json{{"sampleFile", " "}, {"version", 6}}});
    {
        test::TempDir dir;
        Json document = test::track_document("Beat", Json::array({unusable}));
        // There is no sample folder in this case, so the list is the only source. Its path is cut
        // to the bare name.
        document["data"]["samples"] = Json::array({Json{{"name", "Clap"}, {"path", "C:\\x\\Clap.wav"}}, Json{{"path", ""}}});
        test::write_gzip_track(dir / "Beat.xtd", test::header_16_pads, document);
        EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "Beat.xtd", "Beat")));
        EXPECT_EQ(layer_file(instruments_of(dir / "Beat.xtd"), 0), "Clap.wav");
    }
    {
        test::TempDir dir;
        // A folder with an audio ending, which must not be taken for a sample.
        fs::create_directories(dir / "Beat_[TrackData]" / "sub.wav");
        // Written in the order b, a but expected as a, b, so the pads follow the names. The
        // capital ending .WAV counts as audio and .txt does not.
        for (const char* name : {"b.WAV", "a.aif", "notes.txt"}) test::write_bytes(dir / "Beat_[TrackData]" / name, "x");
        test::write_gzip_track(dir / "Beat.xtd", test::header_16_pads, test::track_document("Beat", Json::array({unusable})));
        EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "Beat.xtd", "Beat")));
        const Json pads = instruments_of(dir / "Beat.xtd");
        EXPECT_EQ(layer_file(pads, 0), "a.aif");
        EXPECT_EQ(layer_file(pads, 1), "b.WAV");
        // Pad 2 stays empty, which shows that neither the text file nor the folder was given a
        // pad.
        EXPECT_EQ(layer_file(pads, 2), "");
    }
}

// The internal name "Other" does not match the file, yet even that is left as it is: when the
// rebuild finds no sample, nothing at all is written.
TEST(TrackSync, RebuildThatRecoversNothingLeavesTheFile) {
    Json unusable = test::current_instrument({Json{{"sampleFile", ""}, {"version", 6}}});
    Json four_layer = unusable;
    // This field makes the instrument one of the four-layer layout, and the loop below uses it to
    // tell the two cases apart.
    four_layer["zonePlayTime"] = 3;
    for (const Json& instrument : {unusable, four_layer}) {
        test::TempDir dir;
        test::write_gzip_track(dir / "Beat.xtd", test::header_16_pads,
                               test::track_document("Other", Json::array({instrument})));
        if (instrument.contains("zonePlayTime")) {
            // The four-layer layout never consults the sample folder.
            fs::create_directories(dir / "Beat_[TrackData]");
            test::write_bytes(dir / "Beat_[TrackData]" / "Kick.wav", "x");
        }
        const std::string bytes = test::read_file(dir / "Beat.xtd");
        EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "Beat.xtd", "Beat")));
        EXPECT_EQ(test::read_file(dir / "Beat.xtd"), bytes);
    }
}

TEST(TrackSync, FilesWeCannotReadAreLeftAlone) {
    test::TempDir dir;
    // In turn: no gzip data, no JSON object, text after the object, an array where an object is
    // needed, and bytes that are not valid UTF-8 before the braces.
    const std::vector<std::string> contents = {"not gzip", test::gzip_bytes("no brace at all"),
                                               test::gzip_bytes("ACVS\n{\"data\":1} trailing"),
                                               test::gzip_bytes("ACVS\n[1,2]"), test::gzip_bytes("\xff\xfe{}")};
    for (const std::string& bytes : contents) {
        test::write_bytes(dir / "Beat.xtd", bytes);
        EXPECT_TRUE(test::succeeded(sync_xtd_internal_name_and_schema(dir / "Beat.xtd", "Beat")));
        EXPECT_EQ(test::read_file(dir / "Beat.xtd"), bytes);
    }
}

}  // namespace
}  // namespace tessaloom::expansion_builder
