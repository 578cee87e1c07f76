/*
 * Checks the functions that clean a kit folder in place: pruning to the files in use, purging
 * subfolders, and repairing track files together with their sample folder. Track files are made
 * either by the exporter through write_track or from a chosen header and document through
 * write_raw_track, which allows states the exporter would not be asked for. The tests then compare
 * the exact set of names left in each folder, so a file wrongly kept fails them as surely as one
 * wrongly removed. The last test covers reading the sample names out of a track.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "expansion_builder/kit_tidy.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/track_file.h"
#include "mpc_exporter/track_file_reader.h"
#include "support/kit_files.h"
#include "support/temp_env.h"

namespace tessaloom::expansion_builder {
namespace {

namespace fs = std::filesystem;

// Each sample's name is the file's stem, so "Kick.wav" is entered as "Kick". A failed ASSERT
// leaves only this helper, and the calling test goes on.
void write_track(const fs::path& path, const std::string& kit_name, const std::vector<std::string>& files) {
    std::vector<mpc::ProgramSample> program;
    for (const std::string& file : files) program.push_back({fs::path(file).stem().string(), file, "Kick"});
    ASSERT_FALSE(mpc::generate_xtd(kit_name, program, path, false, "3.10"));
}

// The header is plain text placed directly before the JSON, and both are compressed as one stream.
// The caller's header must therefore end with a newline.
void write_raw_track(const fs::path& path, const std::string& header, const Json& document) {
    test::write_bytes(path, *mpc::gzip_compress(header + document.dump()));
}

TEST(KitPrune, KeepsWhatTheMpcLoads) {
    test::TempDir dir;
    const fs::path kit = dir / "Kit";
    fs::create_directories(kit / "Kit_[TrackData]");
    // The track says "snare.wav" while the disk has "Snare.wav". The file must survive, so names
    // are matched without regard to case.
    write_track(kit / "Kit.xtd", "Kit", {"Kick.wav", "snare.wav"});
    // The picture named in the img element is what saves Cover.png. The upper-case XML extension
    // also has to be recognised for that.
    test::write_bytes(kit / "expansion.XML", "<expansion><img>Cover.png</img></expansion>");
    for (const char* name : {"notes.txt", "Cover.png", "Readme.pdf", "Groove.MID"}) test::write_bytes(kit / name, "x");
    for (const char* name : {"Kick.wav", "Snare.wav", "Unused.wav"}) test::write_bytes(kit / "Kit_[TrackData]" / name, "x");

    prune_kit_to_mpc_files(kit);
    EXPECT_EQ(test::entry_names(kit), (std::set<std::string>{"Cover.png", "Groove.MID", "Kit.xtd", "Kit_[TrackData]",
                                                             "expansion.XML"}));
    EXPECT_EQ(test::entry_names(kit / "Kit_[TrackData]"), (std::set<std::string>{"Kick.wav", "Snare.wav"}));
}

// A copy pruned in its staging folder keeps the cover named after the folder it will become,
// not after the staging folder's hidden name.
TEST(KitPrune, InAStagingFolderTheCoverFollowsTheFinalName) {
    test::TempDir dir;
    const fs::path staging = dir / ".kit-stage-1-abc";
    fs::create_directories(staging);
    write_track(staging / "Night Kit.xtd", "Night Kit", {});
    // The expected name is worked out from the final folder, which does not exist yet; only its
    // path matters here.
    const std::string cover = mpc::kit_cover_path(dir / "Night Kit").filename().string();
    test::write_bytes(staging / cover, "cover");
    test::write_bytes(staging / "other.jpg", "x");
    // The second argument gives the name the folder will have. other.jpg matches neither that
    // cover nor a file the MPC uses, so it goes.
    prune_kit_to_mpc_files(staging, dir / "Night Kit");
    EXPECT_EQ(test::entry_names(staging), (std::set<std::string>{cover, "Night Kit.xtd"}));
}

TEST(KitPrune, UnreadableTrackFilesCostNoSamples) {
    test::TempDir dir;
    const fs::path kit = dir / "Kit";
    fs::create_directories(kit / "Kit_[TrackData]");
    // With a track that cannot be read, nobody knows which samples are in use, so both must stay
    // instead of being taken for unused.
    test::write_bytes(kit / "Kit.xtd", "not gzip");
    for (const char* name : {"a.wav", "b.wav"}) test::write_bytes(kit / "Kit_[TrackData]" / name, "x");
    prune_kit_to_mpc_files(kit);
    EXPECT_EQ(test::entry_names(kit / "Kit_[TrackData]"), (std::set<std::string>{"a.wav", "b.wav"}));
    prune_kit_to_mpc_files(dir / "missing");  // nothing happens
}

TEST(KitPrune, PurgeEmptiesSubfoldersOfNonMpcFiles) {
    test::TempDir dir;
    const fs::path kit = dir / "Kit";
    fs::create_directories(kit / "Sub" / "[Previews]");
    fs::create_directories(kit / "Sub" / "Docs");
    fs::create_directories(kit / "Keep");
    test::write_bytes(kit / "Sub" / "[Previews]" / "a.wav", "x");
    test::write_bytes(kit / "Sub" / "Docs" / "readme.txt", "x");
    test::write_bytes(kit / "Keep" / "Loop.WAV", "x");
    test::write_bytes(kit / "Keep" / "Loop", "x");
    test::write_bytes(kit / "notes.txt", "x");
    // Only subfolders are purged, so notes.txt at the top stays. Sub vanishes completely: the
    // [Previews] folder goes even though it holds a wav file, Docs is left with nothing, and then
    // Sub is empty too.
    purge_non_mpc_files_in_subfolders(kit);
    EXPECT_EQ(test::entry_names(kit), (std::set<std::string>{"Keep", "notes.txt"}));
    EXPECT_EQ(test::entry_names(kit / "Keep"), (std::set<std::string>{"Loop.WAV"}));
}

TEST(KitRepair, RenamesTheSampleFolderRemovesLegacyFilesAndSyncsNames) {
    test::TempDir dir;
    const fs::path kit = dir / "Kit";
    fs::create_directories(kit / "Old_[TrackData]");
    fs::create_directories(kit / "[Previews]");
    // The track file is called Beat but carries the name "Old", as does the sample folder. The
    // file's name wins over both, and the name of the kit folder plays no part.
    write_track(kit / "Beat.xtd", "Old", {"Kick.wav"});
    test::write_bytes(kit / "Beat.xpm", "legacy");
    test::write_bytes(kit / "[Previews]" / "Beat.xpm.wav", "x");

    dedup_and_sync_xtd_in_kit_dir(kit);
    // The [Previews] folder is gone as well, because the old preview was the only thing in it.
    EXPECT_EQ(test::entry_names(kit), (std::set<std::string>{"Beat.xtd", "Beat_[TrackData]"}));
    const test::TrackFileContents track = test::read_track_file(kit / "Beat.xtd");
    EXPECT_EQ(track.document.at("data").at("name"), "Beat");
    EXPECT_EQ(track.document.at("data").at("program").at("name"), "Beat");
    EXPECT_EQ(track.header_lines[1], "0.1.0.956");

    // A file in order is not written again.
    const std::string bytes = test::read_file(kit / "Beat.xtd");
    // The time is taken along with the bytes, since a rewrite with the same content would go
    // unnoticed if only the bytes were compared.
    const auto written = fs::last_write_time(kit / "Beat.xtd");
    dedup_and_sync_xtd_in_kit_dir(kit);
    EXPECT_EQ(test::read_file(kit / "Beat.xtd"), bytes);
    EXPECT_EQ(fs::last_write_time(kit / "Beat.xtd"), written);
}

TEST(KitRepair, HeaderOfOldLayoutProgramsAndSeveralTrackFiles) {
    test::TempDir dir;
    const fs::path kit = dir / "Kit";
    fs::create_directories(kit / "[Previews]");
    fs::create_directories(kit / "A_[TrackData]");
    const std::string new_header = "ACVS\n3.6.0.129\nSerialisableTrackData\njson\nWindows\n";
    // Both files start with the same header and differ in the program version. Version 2 must get
    // the older header line, while version 4 keeps the one it has.
    write_raw_track(kit / "A.xtd", new_header, Json{{"data", {{"name", "A"}, {"program", {{"name", "A"}, {"version", 2}}}}}});
    write_raw_track(kit / "B.xtd", new_header, Json{{"data", {{"name", "B"}, {"program", {{"name", "B"}, {"version", 4}}}}}});
    test::write_bytes(kit / "[Previews]" / "A.xpm.wav", "x");
    test::write_bytes(kit / "[Previews]" / "A.wav", "x");

    dedup_and_sync_xtd_in_kit_dir(kit);
    EXPECT_EQ(test::read_track_file(kit / "A.xtd").header_lines[1], "0.1.0.956");
    EXPECT_EQ(test::read_track_file(kit / "B.xtd").header_lines[1], "3.6.0.129");
    // Only the preview with the double extension is removed. A.wav stays, and so the folder does
    // too.
    EXPECT_EQ(test::entry_names(kit / "[Previews]"), (std::set<std::string>{"A.wav"}));
    EXPECT_TRUE(fs::exists(kit / "A_[TrackData]"));
}

TEST(KitRepair, FolderWithoutTrackFilesIsLeftAlone) {
    test::TempDir dir;
    const fs::path kit = dir / "Kit";
    fs::create_directories(kit / "[Previews]");
    test::write_bytes(kit / "Kit.xpm", "legacy");
    // The same kind of .xpm file is deleted when a track file stands beside it. Here there is none
    // to take its place, so the old program must be kept.
    dedup_and_sync_xtd_in_kit_dir(kit);
    EXPECT_EQ(test::entry_names(kit), (std::set<std::string>{"Kit.xpm", "[Previews]"}));
}

TEST(TrackSampleFiles, ListsBareNamesOrNothing) {
    test::TempDir dir;
    const std::string header = "ACVS\n0.1.0.956\nSerialisableTrackData\njson\nWindows\n";
    // The first layer has blanks around a Windows path, which must shrink to "Kick01.wav". The
    // second ends in a slash and has no file name, so it adds nothing. The third name comes from
    // the separate samples list.
    write_raw_track(dir / "a.xtd", header,
                    Json{{"data",
                          {{"program", {{"drum", {{"instruments", Json::array({Json{{"layersv", Json::array({
                                                                                            Json{{"sampleFile", " C:\\S\\Kick01.wav "}},
                                                                                            Json{{"sampleFile", "Drums/"}},
                                                                                        })}}})}}}}},
                           {"samples", Json::array({Json{{"path", "/u/x/Snare.wav"}}})}}}});
    EXPECT_EQ(xtd_sample_files(dir / "a.xtd"), (std::set<std::string>{"Kick01.wav", "Snare.wav"}));
    // Without a program the answer is nullopt rather than a set holding "x.wav", so a caller can
    // tell an unusable track from one that names no samples.
    write_raw_track(dir / "b.xtd", header, Json{{"data", {{"samples", Json::array({Json{{"path", "x.wav"}}})}}}});
    EXPECT_EQ(xtd_sample_files(dir / "b.xtd"), std::nullopt);
}

}  // namespace
}  // namespace tessaloom::expansion_builder
