/*
 * Checks on real files in a temporary folder that chopped slices become a kit and that folders are
 * copied as trees. Packaging moves the slices, rewrites their recorded paths, and leaves a track
 * file, artwork and Expansion.xml beside them. The copy tests go through the relations of source
 * and destination: new, already present, the same folder under another spelling, and inside the
 * source.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "kit_delivery/kit_delivery.h"
#include "mpc_exporter/track_file_reader.h"
#include "support/kit_files.h"
#include "support/temp_env.h"

namespace tessaloom::kit_delivery {
namespace {

namespace fs = std::filesystem;

TEST(ChopKit, MovesSlicesAndColoursPadsByPosition) {
    test::TempDir dir;
    const fs::path kit = dir / "Loop Kit";
    fs::create_directories(kit);
    test::write_bytes(kit / "cover.png", "an old picture");
    std::vector<enhancer::ProcessedSampleResult> chops;
    // Seventeen slices go one past a bank of 16 pads, so index 16 shows whether the category
    // pattern starts again there; it does not, as the expected entry is "Percussion" and not
    // "Kick".
    for (int i = 0; i < 17; ++i) {
        enhancer::ProcessedSampleResult chop;
        // Adding 100 and dropping the first digit pads to two places: i = 5 gives "105", then
        // "05".
        chop.new_filename = "Loop_Chop_" + std::to_string(100 + i).substr(1) + ".wav";
        chop.output_path = (kit / chop.new_filename).string();
        test::write_one_shot(chop.output_path, 0.05, 44100, test::SampleEncoding::pcm16);
        chops.push_back(chop);
    }
    // One slice already sits in its destination.
    fs::create_directories(kit / "Loop Kit_[TrackData]");
    fs::rename(chops[5].output_path, kit / "Loop Kit_[TrackData]" / chops[5].new_filename);
    // The path has to follow the rename, as packaging finds the slice by it; source and
    // destination are then the same file.
    chops[5].output_path = (kit / "Loop Kit_[TrackData]" / chops[5].new_filename).string();

    auto packaged = package_chops_as_kit("Loop Kit", kit, chops);
    ASSERT_TRUE(packaged.ok()) << packaged.error();
    EXPECT_EQ(packaged.value().first, kit / "Loop Kit.xtd");
    EXPECT_EQ(packaged.value().second, kit / "com.tessaloom.kits.loopkit.jpg");
    for (const auto& chop : chops) {
        EXPECT_EQ(chop.output_path, (kit / "Loop Kit_[TrackData]" / chop.new_filename).string());
        EXPECT_TRUE(fs::exists(chop.output_path));
    }
    EXPECT_EQ(test::entry_names(kit), (std::set<std::string>{"Expansion.xml", "Loop Kit.xtd", "Loop Kit_[TrackData]",
                                                             "com.tessaloom.kits.loopkit.jpg"}));

    const char* expected[] = {"Kick", "Percussion", "Hihat", "Percussion", "Snare", "Percussion", "Hihat",
                              "Percussion", "Percussion", "Percussion", "Percussion", "Percussion", "Snare",
                              "Percussion", "Percussion", "Percussion", "Percussion"};
    for (std::size_t i = 0; i < 17; ++i) EXPECT_EQ(chop_category(i), expected[i]) << i;
    const test::TrackFileContents track = test::read_track_file(kit / "Loop Kit.xtd");
    const Json& pads = track.document.at("data").at("program").at("drum").at("instruments");
    // Pad order is slice order: instrument 16 names the seventeenth slice, by bare file name
    // without its folder.
    EXPECT_EQ(pads.at(16).at("layersv").at(0).at("sampleFile"), "Loop_Chop_16.wav");
}

TEST(CopyDirAll, CopiesTreesAndSkipsResourceForks) {
    test::TempDir dir;
    const fs::path source = dir / "Kit";
    fs::create_directories(source / "Kit_[TrackData]");
    fs::create_directories(source / "._Samples");
    test::write_bytes(source / "Kit.xtd", "track");
    test::write_bytes(source / "._Kick.wav", "fork");
    test::write_bytes(source / "Kit_[TrackData]" / "001_Kick.wav", "kick");
    // x.wav has an ordinary name, so it stays out only if the whole "._Samples" folder is skipped.
    test::write_bytes(source / "._Samples" / "x.wav", "x");

    ASSERT_TRUE(copy_dir_all(source, dir / "Copies" / "Kit"));
    EXPECT_EQ(test::entry_names(dir / "Copies" / "Kit"), (std::set<std::string>{"Kit.xtd", "Kit_[TrackData]"}));
    EXPECT_EQ(test::read_file(dir / "Copies" / "Kit" / "Kit_[TrackData]" / "001_Kick.wav"), "kick");

    // Merging into an existing copy replaces files and keeps the others.
    test::write_bytes(dir / "Copies" / "Kit" / "notes.txt", "mine");
    test::write_bytes(source / "Kit.xtd", "new track");
    ASSERT_TRUE(copy_dir_all(source, dir / "Copies" / "Kit"));
    EXPECT_EQ(test::read_file(dir / "Copies" / "Kit" / "Kit.xtd"), "new track");
    EXPECT_EQ(test::read_file(dir / "Copies" / "Kit" / "notes.txt"), "mine");
}

TEST(CopyDirAll, OntoItselfDoesNothingAndIntoItselfIsRefused) {
    test::TempDir dir;
    const fs::path source = dir / "Kit";
    fs::create_directories(source / "Sub");
    test::write_bytes(source / "Kit.xtd", "track");
    // Alias is another spelling of the same folder, so the equality test has to resolve links and
    // not compare path text.
    fs::create_directory_symlink(source, dir / "Alias");

    EXPECT_TRUE(copy_dir_all(source, source));
    EXPECT_TRUE(copy_dir_all(source, dir / "Kit//"));
    EXPECT_TRUE(copy_dir_all(source, dir / "Alias"));
    EXPECT_EQ(test::entry_names(source), (std::set<std::string>{"Kit.xtd", "Sub"}));

    // A copy placed below its own source could go on meeting the folders it has just made, so it
    // is refused before Backup is created.
    const Result<Done> inside = copy_dir_all(source, source / "Sub" / "Backup");
    ASSERT_FALSE(inside);
    EXPECT_NE(inside.error().find("inside the folder being copied"), std::string::npos);
    EXPECT_FALSE(fs::exists(source / "Sub" / "Backup"));
    EXPECT_FALSE(copy_dir_all(source, dir / "Alias" / "Sub" / "Backup"));

    EXPECT_FALSE(copy_dir_all(dir / "missing", dir / "Elsewhere"));
}

}  // namespace
}  // namespace tessaloom::kit_delivery
