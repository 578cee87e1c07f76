/*
 * Checks `import_folder` against folders built on disk for each test. The three groups follow the
 * order in which a folder is judged: a `kit.json` manifest comes first, then an `.xtd` track file,
 * then a scan for sound files. The fixture's `touch`, `write_manifest` and `write_track_file` lay
 * out the kit, and `import_message` or `imported_paths` runs the import and gives back its error
 * or its sample paths. The sound files hold just the letter `x`, so success here rests on names,
 * places and counts, not on audio content.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "kit_formats/kit_formats.h"
#include "kit_formats/kit_formats_fixtures.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// Five header lines, each ended by a newline, then the JSON document. The count matters: with four
// lines before the JSON the header is refused.
std::string track_file_text(const Json& document) {
    return "ACVS\n2.1\nSerialisableTrackData\njson\nWindows\n" + document.dump();
}

// Puts the kit name at `data.name` and the instrument list at `data.program.drum.instruments`,
// where the import looks for them.
Json drum_program(const std::string& name, const Json& instruments) {
    return Json{{"data", Json{{"name", name}, {"program", Json{{"drum", Json{{"instruments", instruments}}}}}}}};
}

// `active` is a `Json` and not a `bool`, so tests can also pass the text `true` or null, which
// must not count as active.
Json layer(Json active, std::string file) { return Json{{"active", std::move(active)}, {"sampleFile", std::move(file)}}; }

class KitImport : public ::testing::Test {
protected:
    test::TempDir dir_;
    // Built from `dir_`, so it must stay declared after it: members are initialised in the order
    // of declaration.
    fs::path kit_ = dir_ / "Kit";

    void SetUp() override { fs::create_directories(kit_); }

    // Creates missing parent folders and replaces the content of an existing file, which lets one
    // test rewrite the same manifest or track file many times. The stream is a temporary, so the
    // file is closed before the import reads it.
    static void touch(const fs::path& path, const std::string& content = "x") {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    void write_manifest(const Json& manifest) const { touch(kit_ / "kit.json", manifest.dump(2)); }
    // The default name matters: sounds of `My Beat.xtd` are looked for in the folder `My
    // Beat_[TrackData]` beside it.
    void write_track_file(const std::string& text, const std::string& name = "My Beat.xtd") const {
        touch(kit_ / name, test::gzip(text));
    }

    // The import's message, or "" after a success.
    std::string import_message(const fs::path& folder) const {
        Result<Json> result = import_folder(folder.string());
        return result.ok() ? std::string() : result.error();
    }
    // A failed import is reported and gives an empty list; the early return keeps `value()` from
    // being called on a result that holds an error.
    std::vector<std::string> imported_paths(const fs::path& folder) const {
        Result<Json> result = import_folder(folder.string());
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
        if (!result.ok()) return {};
        return result.value().at("sample_paths").get<std::vector<std::string>>();
    }
    // Resolves links and dots, so the path must exist or the call throws. Expected paths go
    // through this because the temporary folder may itself lie behind a link.
    std::string canonical(const fs::path& path) const { return fs::canonical(path).string(); }
};

// ---- Package manifests ----

TEST_F(KitImport, ManifestGivesNameFormatAndOrderedPaths) {
    touch(kit_ / "Samples" / "001_Kick.wav");
    touch(kit_ / "Samples" / "002_Snare.wav");
    // The pads name 002, 001 and 002 again, and the result must keep both the order and the
    // repeat. The unknown format id is passed on unchanged, and the additional pad key is ignored.
    write_manifest({{"kit_name", "Night Kit"},
                    {"format_id", "no-such-destination"},
                    {"pads", Json::array({Json{{"file", "Samples/002_Snare.wav"}}, Json{{"file", "Samples/001_Kick.wav"}},
                                          Json{{"file", "Samples/002_Snare.wav"}, {"extra", 1}}})}});
    touch(kit_ / "Broken.xtd", "not even gzip");  // the manifest wins; the track file is never read
    const Result<Json> result = import_folder(kit_.string());
    ASSERT_TRUE(result.ok()) << result.error();
    const std::string snare = canonical(kit_ / "Samples" / "002_Snare.wav");
    const Json expected = {{"status", "success"},
                           {"kit_name", "Night Kit"},
                           {"format_id", "no-such-destination"},
                           {"sample_paths", Json::array({snare, canonical(kit_ / "Samples" / "001_Kick.wav"), snare})}};
    EXPECT_EQ(result.value(), expected);
    EXPECT_EQ(result.value().begin().key(), "status");
}

TEST_F(KitImport, ManifestDefaultsAndRefusals) {
    touch(kit_ / "Samples" / "001_Kick.wav");
    touch(dir_ / "outside.wav");
    // `Kit2` begins with the same letters as `Kit`: a containment check on the path text alone
    // would take `Kit2/sibling.wav` for something inside the kit.
    touch(dir_ / "Kit2" / "sibling.wav");
    // A folder with a sound's extension, to show that a reference must lead to a file.
    fs::create_directories(kit_ / "Samples" / "folder.wav");
    const Json kick = Json{{"file", "Samples/001_Kick.wav"}};

    struct Case {
        std::string name;
        Json manifest;
        std::string message;  // "" for success
    };
    // The limit counts pads and not different files: 129 references to one kick are refused and
    // 128 pass. Where `kick` comes first, one bad pad after a good one fails the whole import. The
    // missing-file message repeats the reference as written, with its `..` left in.
    std::vector<Case> cases = {
        {"no kit name, numeric format", Json{{"format_id", 7}, {"pads", {kick}}}, ""},
        {"pads missing", Json{{"kit_name", "K"}}, "Kit manifest has no pad list."},
        {"pads an object", Json{{"pads", Json{{"file", "x"}}}}, "Kit manifest has no pad list."},
        {"manifest an array", Json::array({kick}), "Kit manifest has no pad list."},
        {"no pads", Json{{"pads", Json::array()}}, "A kit must contain 1\u2013" "128 sounds."},
        {"129 pads", Json{{"pads", Json(std::vector<Json>(129, kick))}}, "A kit must contain 1\u2013" "128 sounds."},
        {"128 pads", Json{{"pads", Json(std::vector<Json>(128, kick))}}, ""},
        {"file missing", Json{{"pads", {kick, Json{{"name", "x"}}}}}, "Kit manifest has a missing sample reference."},
        {"file a number", Json{{"pads", {Json{{"file", 3}}}}}, "Kit manifest has a missing sample reference."},
        {"pad a text", Json{{"pads", {"Samples/001_Kick.wav"}}}, "Kit manifest has a missing sample reference."},
        {"climbs out", Json{{"pads", {Json{{"file", "../outside.wav"}}}}}, "Sample reference must stay inside the kit folder."},
        {"absolute outside", Json{{"pads", {Json{{"file", (dir_ / "outside.wav").string()}}}}},
         "Sample reference must stay inside the kit folder."},
        {"sibling with the same prefix", Json{{"pads", {Json{{"file", "../Kit2/sibling.wav"}}}}},
         "Sample reference must stay inside the kit folder."},
        {"a folder", Json{{"pads", {Json{{"file", "Samples/folder.wav"}}}}}, "Sample reference must stay inside the kit folder."},
        {"missing file", Json{{"pads", {kick, Json{{"file", "Samples/../Samples/none.wav"}}}}},
         "Missing sample: Samples/../Samples/none.wav"},
    };
    // Each round replaces the manifest of the one before; the sound files stay the same
    // throughout.
    for (const Case& c : cases) {
        write_manifest(c.manifest);
        EXPECT_EQ(import_message(kit_), c.message) << c.name;
    }
    // The table checks just that this manifest is accepted, so it is imported again for its
    // values: without `kit_name` the folder's name is used, and a `format_id` that is not text
    // becomes `mpc`.
    write_manifest(Json{{"format_id", 7}, {"pads", {kick}}});
    const Json result = import_folder(kit_.string()).value();
    EXPECT_EQ(result.at("kit_name"), "Kit");
    EXPECT_EQ(result.at("format_id"), "mpc");
}

TEST_F(KitImport, ManifestLinksAreJudgedByTheirTargets) {
    touch(kit_ / "Samples" / "real.wav");
    touch(dir_ / "secret.wav");
    // The link lies inside the kit but its target does not, so the manifest that names it is
    // refused.
    fs::create_symlink(dir_ / "secret.wav", kit_ / "Samples" / "out.wav");
    // The relative target is resolved from the link's own folder, so this leads to
    // `Samples/real.wav`, inside the kit. The import returns the target's path and not the link's.
    fs::create_symlink("real.wav", kit_ / "Samples" / "in.wav");
    write_manifest({{"pads", {Json{{"file", "Samples/in.wav"}}}}});
    EXPECT_EQ(imported_paths(kit_), std::vector<std::string>{canonical(kit_ / "Samples" / "real.wav")});
    write_manifest({{"pads", {Json{{"file", "Samples/out.wav"}}}}});
    EXPECT_EQ(import_message(kit_), "Sample reference must stay inside the kit folder.");

    // A kit root reached through a link is judged by its canonical path, and named after it.
    fs::create_symlink(kit_, dir_ / "Shortcut");
    write_manifest({{"pads", {Json{{"file", "Samples/real.wav"}}}}});
    const Json result = import_folder((dir_ / "Shortcut").string()).value();
    EXPECT_EQ(result.at("kit_name"), "Kit");
    EXPECT_EQ(result.at("sample_paths")[0], canonical(kit_ / "Samples" / "real.wav"));
}

TEST_F(KitImport, ManifestSyntaxAndSize) {
    // The missing value is on the third line of this text, and the message must say so.
    touch(kit_ / "kit.json", "{\n  \"pads\": [\n    {\"file\": }\n]}");
    const std::string message = import_message(kit_);
    EXPECT_NE(message.find("line 3"), std::string::npos) << message;

    // A manifest is small; a huge file is refused without being read whole.
    touch(kit_ / "kit.json", "{\"pads\": []}" + std::string(16 * 1024 * 1024, ' '));
    EXPECT_EQ(import_message(kit_), "Kit manifest exceeds the 16 MB import limit.");
    // The JSON part is 12 bytes, so with this padding the file is exactly 16 MiB (16,777,216
    // bytes) and passes the size check; it then fails on its empty pad list. The file before it
    // was 12 bytes over.
    touch(kit_ / "kit.json", "{\"pads\": []}" + std::string(16 * 1024 * 1024 - 12, ' '));
    EXPECT_EQ(import_message(kit_), "A kit must contain 1\u2013" "128 sounds.");
}

TEST_F(KitImport, ManifestFolderFallsThroughToTheScan) {
    // `touch` makes `kit.json` a folder here. A folder of that name is not taken as a manifest but
    // searched for sounds.
    touch(kit_ / "kit.json" / "Kick.wav");
    EXPECT_EQ(imported_paths(kit_), std::vector<std::string>{(kit_ / "kit.json" / "Kick.wav").string()});
}

// ---- MPC track files ----

TEST_F(KitImport, TrackFileLayersInOrder) {
    touch(kit_ / "My Beat_[TrackData]" / "A.wav");
    touch(kit_ / "My Beat_[TrackData]" / "B.wav");
    touch(kit_ / "Other" / "C.wav");
    // A layer counts when `active` is the boolean true and `sampleFile` is a non-empty text. Of
    // the first instrument's six layers that leaves `A.wav`. `B.wav` exists, so its absence from
    // the result comes from the flag. Instruments without a `layersv` list are passed over.
    // `../Other/C.wav` leaves the track's sound folder but stays in the kit, so it is allowed.
    const Json instruments = Json::array({
        Json{{"layersv", Json::array({layer(true, "A.wav"), layer(false, "B.wav"), layer("true", "B.wav"),
                                      layer(true, ""), Json{{"active", true}}, layer(nullptr, "B.wav")})}},
        Json{{"name", "no layers here"}},
        Json{{"layersv", "not a list"}},
        Json{{"layersv", Json::array({layer(true, "A.wav"), layer(true, "../Other/C.wav")})}},
    });
    write_track_file(track_file_text(drum_program("My Beat", instruments)));
    const Result<Json> result = import_folder(kit_.string());
    ASSERT_TRUE(result.ok()) << result.error();
    const std::string a = canonical(kit_ / "My Beat_[TrackData]" / "A.wav");
    const Json expected = {{"status", "success"},
                           {"kit_name", "My Beat"},
                           {"format_id", "mpc"},
                           {"sample_paths", Json::array({a, a, canonical(kit_ / "Other" / "C.wav")})}};
    EXPECT_EQ(result.value(), expected);
}

TEST_F(KitImport, TrackFileRefusals) {
    // The folder follows the name of the track file, not the program name inside it: the accepted
    // case calls its program `K` and still finds `A.wav` here.
    touch(kit_ / "My Beat_[TrackData]" / "A.wav");
    touch(dir_ / "outside.wav");
    const Json one = Json::array({Json{{"layersv", {layer(true, "A.wav")}}}});
    const std::string header = "ACVS\n2.1\nSerialisableTrackData\njson\nWindows\n";
    Json many_layers = Json::array();
    // All 129 layers name one file, so the limit is on active layers and not on different sounds.
    for (int i = 0; i < 129; ++i) many_layers.push_back(layer(true, "A.wav"));

    struct Case {
        std::string name;
        std::string text;
        std::string message;
    };
    const std::string no_layers = "No supported active layers in this XTD. Choose its sample folder instead.";
    // Blank characters after the JSON are accepted, but `{} x` is refused. `../../outside.wav`
    // climbs from the sound folder to the kit and then out of it; the file exists, so it is
    // refused for its place and not as missing.
    const Case cases[] = {
        {"name is a number", track_file_text(Json{{"data", Json{{"name", 5}}}}), "XTD has no kit name."},
        {"no data", track_file_text(Json{{"other", 1}}), "XTD has no kit name."},
        {"no drum program", track_file_text(Json{{"data", Json{{"name", "K"}, {"program", Json{{"keygroup", 1}}}}}}),
         "This XTD is not a supported drum program. Choose its sample folder instead."},
        {"no instruments", track_file_text(drum_program("K", Json::array())), no_layers},
        {"only inactive", track_file_text(drum_program("K", Json::array({Json{{"layersv", {layer(false, "A.wav")}}}}))), no_layers},
        {"four header lines", "ACVS\n2.1\nSerialisableTrackData\njson\n{}", "Unsupported XTD header; choose its sample folder instead."},
        {"bad JSON", header + "{\"data\": ", "Unsupported XTD data; choose its sample folder instead."},
        {"trailing text", header + "{} x", "Unsupported XTD data; choose its sample folder instead."},
        {"climbs out", track_file_text(drum_program("K", Json::array({Json{{"layersv", {layer(true, "../../outside.wav")}}}}))),
         "XTD samples must stay inside the selected kit folder."},
        {"missing sound", track_file_text(drum_program("K", Json::array({Json{{"layersv", {layer(true, "Nope.wav")}}}}))),
         "Missing XTD sound: Nope.wav"},
        {"129 layers", track_file_text(drum_program("K", Json::array({Json{{"layersv", many_layers}}}))),
         "XTD has more than 128 active samples; split it into kits."},
        {"accepted", track_file_text(drum_program("K", one)) + "\n\t ", ""},
    };
    for (const Case& c : cases) {
        write_track_file(c.text);
        EXPECT_EQ(import_message(kit_), c.message) << c.name;
    }

    touch(kit_ / "My Beat.xtd", "plain text, not gzip");
    EXPECT_EQ(import_message(kit_), "Cannot read this XTD. Choose its sample folder for manual arrangement.");
    // A valid gzip beginning that stops after 30 bytes, so unpacking cannot reach the end of the
    // stream.
    touch(kit_ / "My Beat.xtd", test::gzip(track_file_text(drum_program("K", one))).substr(0, 30));
    EXPECT_EQ(import_message(kit_), "Cannot read this XTD. Choose its sample folder for manual arrangement.");
    // The byte FF cannot occur in UTF-8. Such text is reported as an unreadable file and not as
    // bad JSON.
    touch(kit_ / "My Beat.xtd", test::gzip(header + "{\"data\": \"\xFF\"}"));
    EXPECT_EQ(import_message(kit_), "Cannot read this XTD. Choose its sample folder for manual arrangement.");
}

TEST_F(KitImport, TrackFileSizeLimitIsFourMebibytes) {
    // This is 4 × 1024 × 1024 bytes, counted on the unpacked text: the long runs of spaces
    // compress to far less on disk.
    constexpr std::size_t limit = 4'194'304;
    touch(kit_ / "My Beat_[TrackData]" / "A.wav");
    const std::string body = track_file_text(drum_program("K", Json::array({Json{{"layersv", {layer(true, "A.wav")}}}})));
    // Fills the text up to exactly the limit, which is still accepted; the next write has one more
    // space and is refused.
    write_track_file(body + std::string(limit - body.size(), ' '));
    EXPECT_EQ(import_message(kit_), "");
    write_track_file(body + std::string(limit + 1 - body.size(), ' '));
    EXPECT_EQ(import_message(kit_), "XTD program exceeds the 4 MB import limit.");
    // The cut after byte 4,194,305 splits a two-byte character: unreadable rather than too large.
    write_track_file(body + std::string(limit - body.size(), ' ') + "\xC3\xA9");
    EXPECT_EQ(import_message(kit_), "Cannot read this XTD. Choose its sample folder for manual arrangement.");
}

TEST_F(KitImport, TrackFileCountIsCheckedFirst) {
    touch(kit_ / "Sounds" / "Kick.wav");
    // The content is not gzip, so the message about several programs shows that track files are
    // counted before one is unpacked.
    touch(kit_ / "One.xtd", "a");
    fs::create_directories(kit_ / "Two.xtd");  // a folder counts as well
    EXPECT_EQ(import_message(kit_), "Choose a single kit folder; this folder contains multiple XTD programs.");
    fs::remove_all(kit_ / "Two.xtd");
    fs::remove(kit_ / "One.xtd");
    // The track file extension is matched with its case, unlike those of sounds, where `.AIF` and
    // `.Wav` are found too.
    touch(kit_ / "Upper.XTD", "a");  // not a track file: the folder is scanned
    EXPECT_EQ(imported_paths(kit_), std::vector<std::string>{(kit_ / "Sounds" / "Kick.wav").string()});
}

// ---- Sample folders ----

TEST_F(KitImport, ScanFindsSoundsFourFoldersDownInByteOrder) {
    // Sound extensions match in either case, and hidden files count; `.mp3`, `.wave` and
    // `.wav.txt` do not. `1/2/3/4` is four folders below the root and the deepest level searched,
    // so `deep5.wav` is left out.
    for (const char* name : {"a.wav", "B.wav", "x10.wav", "x2.wav", "Sub/c.AIF", "d.AIFF", "e.Wav", ".hidden.wav",
                             "f.mp3", "g.wave", "h.wav.txt", "1/2/3/4/deep4.wav", "1/2/3/4/5/deep5.wav"})
        touch(kit_ / name);
    // The scan passes over links, whether they lead to a file in the kit or to a folder elsewhere,
    // so neither `link.wav` nor `far.wav` is expected.
    fs::create_symlink(kit_ / "a.wav", kit_ / "link.wav");
    fs::create_directories(dir_ / "Elsewhere");
    touch(dir_ / "Elsewhere" / "far.wav");
    fs::create_directory_symlink(dir_ / "Elsewhere", kit_ / "Linked folder");
    std::vector<std::string> expected;
    // Paths are ordered by byte value: the dot before digits, digits before capitals, capitals
    // before small letters. Digits are not read as numbers, so `x10.wav` comes before `x2.wav`.
    for (const char* name : {".hidden.wav", "1/2/3/4/deep4.wav", "B.wav", "Sub/c.AIF", "a.wav", "d.AIFF", "e.Wav", "x10.wav", "x2.wav"})
        expected.push_back((kit_ / name).string());
    const Result<Json> result = import_folder(kit_.string());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().at("sample_paths").get<std::vector<std::string>>(), expected);
    EXPECT_EQ(result.value().at("kit_name"), "Kit");
    EXPECT_EQ(result.value().at("format_id"), "mpc");
}

TEST_F(KitImport, ScanLimits) {
    // With 129 sounds the folder is one over the limit; removing `s0.wav` leaves 128, which is
    // accepted.
    for (int i = 0; i < 129; ++i) touch(kit_ / "Many" / ("s" + std::to_string(i) + ".wav"));
    EXPECT_EQ(import_message(kit_ / "Many"),
              "This folder has more than 128 sounds. Choose a kit subfolder or select individual sounds.");
    fs::remove(kit_ / "Many" / "s0.wav");
    EXPECT_EQ(import_message(kit_ / "Many"), "");

    // The root and 9,999 entries are 10,000 items: looked at in full. One more entry is too many,
    // however few sounds there are.
    const fs::path big = dir_ / "Big";
    fs::create_directories(big);
    for (int i = 0; i < 9'999; ++i) std::ofstream(big / ("n" + std::to_string(i) + ".txt")).close();
    // This message means the search ran to its end and found nothing but text files.
    EXPECT_EQ(import_message(big), "No WAV or PCM AIFF samples found in this folder.");
    touch(big / "one.wav");
    EXPECT_EQ(import_message(big), "Folder is too large. Choose a kit subfolder.");
}

TEST_F(KitImport, FolderChecks) {
    EXPECT_EQ(import_message(kit_), "No WAV or PCM AIFF samples found in this folder.");
    touch(dir_ / "file.wav");
    // The import takes a folder, so even a file with a sound's extension is refused.
    EXPECT_EQ(import_message(dir_ / "file.wav"), "Choose a kit or sample folder.");
    // The wording is the usual system text for a missing path, not one of the import's own
    // sentences.
    EXPECT_EQ(import_message(dir_ / "absent"), "No such file or directory");
    touch(kit_ / "Kick.wav");
    // The path ends in `.`, so a kit name taken from it as written would not be `Kit`; the import
    // has to reduce it to the real path first.
    const Json result = import_folder((kit_ / "." / ".." / "Kit" / ".").string()).value();
    EXPECT_EQ(result.at("kit_name"), "Kit");
    EXPECT_EQ(result.at("sample_paths")[0], canonical(kit_ / "Kick.wav"));
}

}  // namespace
}  // namespace tessaloom
