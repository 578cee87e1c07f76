/*
 * Checks how program files in a kit folder get browser-friendly names built from their extension,
 * a category and the cleaned old name. One test covers the name alone; the others build a kit on
 * disk, pass its file list to apply_browser_naming, and inspect the folder afterwards. They pin
 * what must move with a program, namely its sample folder, its preview and the kit name stored
 * inside the track. They also pin the returned count, which covers renamed programs but not mere
 * repairs.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "expansion_builder/browser_naming.h"
#include "expansion_builder/track_fixtures.h"
#include "mpc_exporter/track_file_reader.h"
#include "support/kit_files.h"
#include "support/temp_env.h"

namespace tessaloom::expansion_builder {
namespace {

namespace fs = std::filesystem;

// The default byte is not a valid track, which is enough where a test checks only file names.
void touch(const fs::path& path, const std::string& bytes = "x") {
    fs::create_directories(path.parent_path());
    test::write_bytes(path, bytes);
}

// Stores kit_name in the field that kit_name_in reads back, so a test can start with a stale name
// and see whether it was rewritten.
void write_track(const fs::path& path, const std::string& kit_name) {
    fs::create_directories(path.parent_path());
    test::write_gzip_track(path, test::header_16_pads,
                           test::track_document(kit_name, Json::array({test::current_instrument({test::current_layer("Kick.wav")})})));
}

std::string kit_name_in(const fs::path& track) { return test::read_track_file(track).document.at("data").at("name"); }

// Runs of underscores, hyphens and spaces become one space, so "a__b  -c" gives "a b c", but a
// stem made only of separators is kept whole. The extension matters too: "Dusty Vinyl" is Drums as
// .xtd and Texture as .xpm.
TEST(BrowserNaming, Stems) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"boom_bap_kit", "xtd", "Kit-Drums-boom bap kit"},
        {"Deep Sub Bass", "xpm", "Prog-Bass-Deep Sub Bass"},
        {"Lead 808", "xty", "Inst-Lead-Lead 808"},
        {"Session 4", "xtd", "Kit-Drums-Session 4"},
        {"Session 4", "xpm", "Prog-Synth-Session 4"},
        {"Dusty Vinyl", "xtd", "Kit-Drums-Dusty Vinyl"},
        {"Dusty Vinyl", "xpm", "Prog-Texture-Dusty Vinyl"},
        {"Drum Loop Keys", "xpm", "Prog-Drums-Drum Loop Keys"},
        {"Wobble Pad", "xpm", "Prog-Pad-Wobble Pad"},
        {"Boom-Bap", "xtd", "Kit-Drums-Boom Bap"},
        {"  __--  ", "xtd", "Kit-Drums-  __--  "},
        {"a__b  -c", "xpm", "Prog-Synth-a b c"},
    };
    for (const auto& [stem, extension, expected] : cases) EXPECT_EQ(browser_stem(stem, extension), expected) << stem;
}

TEST(BrowserNaming, RenamesProgramsTheirFoldersAndNames) {
    test::TempDir dir;
    const fs::path kit = dir / "Kit";
    write_track(kit / "boom_bap_kit.xtd", "whatever");
    touch(kit / "boom_bap_kit_[TrackData]" / "Kick.wav");
    touch(kit / "Deep Sub Bass.xpm");
    touch(kit / "Lead 808.xty");
    touch(kit / "Sub" / "Session 4.xpm");
    touch(kit / "Loose.wav");
    const std::vector<std::string> files = {"boom_bap_kit.xtd", "boom_bap_kit_[TrackData]/Kick.wav", "Deep Sub Bass.xpm",
                                            "Lead 808.xty", "Sub/Session 4.xpm", "Loose.wav", "gone.xtd"};
    // The three are boom_bap_kit.xtd, Lead 808.xty and Sub/Session 4.xpm. Samples, the missing
    // gone.xtd and the removed top-level .xpm add nothing.
    EXPECT_EQ(apply_browser_naming(kit, files), 3u);
    // With a track file present the folder repair removes legacy .xpm programs at the top.
    EXPECT_EQ(test::entry_names(kit), (std::set<std::string>{"Kit-Drums-boom bap kit.xtd", "Kit-Drums-boom bap kit_[TrackData]",
                                                             "Inst-Lead-Lead 808.xty", "Sub", "Loose.wav"}));
    // The cleanup of .xpm programs does not reach subfolders, so this one survives and is renamed.
    EXPECT_EQ(test::entry_names(kit / "Sub"), (std::set<std::string>{"Prog-Synth-Session 4.xpm"}));
    EXPECT_EQ(kit_name_in(kit / "Kit-Drums-boom bap kit.xtd"), "Kit-Drums-boom bap kit");
    EXPECT_EQ(test::entry_names(kit / "Kit-Drums-boom bap kit_[TrackData]"), (std::set<std::string>{"Kick.wav"}));
}

// A stem that already has the right form keeps its file name, and only the name inside is synced.
// Kit-Texture on an .xtd changes to Kit-Drums, which is the single counted rename. Tracks inside a
// sample folder are left alone.
TEST(BrowserNaming, NamedProgramsAreOnlySyncedAndTexturesRenamed) {
    test::TempDir dir;
    const fs::path kit = dir / "Kit";
    write_track(kit / "Kit-Drums-Boom Bap.xtd", "stale");
    write_track(kit / "Kit-Texture-Dusty Vinyl.xtd", "x");
    write_track(kit / "Kit_[TrackData]" / "Inside.xtd", "x");
    EXPECT_EQ(apply_browser_naming(kit, {"Kit-Drums-Boom Bap.xtd", "Kit-Texture-Dusty Vinyl.xtd", "Kit_[TrackData]/Inside.xtd"}),
              1u);
    EXPECT_EQ(test::entry_names(kit),
              (std::set<std::string>{"Kit-Drums-Boom Bap.xtd", "Kit-Drums-Dusty Vinyl.xtd", "Kit_[TrackData]"}));
    EXPECT_EQ(kit_name_in(kit / "Kit-Drums-Boom Bap.xtd"), "Kit-Drums-Boom Bap");
    EXPECT_TRUE(fs::exists(kit / "Kit_[TrackData]" / "Inside.xtd"));
}

// All three stems clean up to "Boom Bap". In list order the first takes the plain name, the second
// takes 2, and the third skips 3 because of the existing sample folder and takes 4.
TEST(BrowserNaming, TakenNamesGetNumbersAndNothingIsReplaced) {
    test::TempDir dir;
    const fs::path kit = dir / "Kit";
    write_track(kit / "Boom_Bap.xtd", "a");
    write_track(kit / "Boom-Bap.xtd", "b");
    touch(kit / "Boom-Bap_[TrackData]" / "b.wav");
    // A sample folder of the first free name already exists: it is not the program's and stays.
    touch(kit / "Kit-Drums-Boom Bap 3_[TrackData]" / "precious.wav");
    write_track(kit / "Boom__Bap.xtd", "c");
    // The preview is not in the list passed below, yet it must follow its program to number 2.
    touch(kit / "[Previews]" / "Boom-Bap.xtd.wav");
    EXPECT_EQ(apply_browser_naming(kit, {"Boom_Bap.xtd", "Boom-Bap.xtd", "Boom-Bap_[TrackData]/b.wav", "Boom__Bap.xtd"}), 3u);
    for (const char* name : {"Kit-Drums-Boom Bap.xtd", "Kit-Drums-Boom Bap 2.xtd", "Kit-Drums-Boom Bap 4.xtd"}) {
        EXPECT_TRUE(fs::exists(kit / name)) << name;
    }
    EXPECT_EQ(kit_name_in(kit / "Kit-Drums-Boom Bap 2.xtd"), "Kit-Drums-Boom Bap 2");
    EXPECT_EQ(test::entry_names(kit / "Kit-Drums-Boom Bap 2_[TrackData]"), (std::set<std::string>{"b.wav"}));
    EXPECT_EQ(test::entry_names(kit / "Kit-Drums-Boom Bap 3_[TrackData]"), (std::set<std::string>{"precious.wav"}));
    EXPECT_EQ(test::entry_names(kit / "[Previews]"), (std::set<std::string>{"Kit-Drums-Boom Bap 2.xtd.wav"}));
}

// Nothing is listed, so the count is 0. The repair still drops Beat.xpm beside the track and
// changes the stored name from "Old" to the file stem.
TEST(BrowserNaming, EmptyListRenamesNothingButRepairs) {
    test::TempDir dir;
    const fs::path kit = dir / "Kit";
    write_track(kit / "Beat.xtd", "Old");
    touch(kit / "Beat.xpm");
    EXPECT_EQ(apply_browser_naming(kit, {}), 0u);
    EXPECT_EQ(test::entry_names(kit), (std::set<std::string>{"Beat.xtd"}));
    EXPECT_EQ(kit_name_in(kit / "Beat.xtd"), "Beat");
}

}  // namespace
}  // namespace tessaloom::expansion_builder
