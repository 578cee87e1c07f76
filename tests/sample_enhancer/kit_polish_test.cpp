/*
 * Checks how a finished kit is polished in place, and how polished samples are named.
 * `PolishFixture` builds a real kit from four generated sounds, and the tests then call
 * `polish_kit` on it and compare the folder before and after. They cover which files are
 * rewritten, removed or left alone, and which failures must be reported. The fixture's `records`
 * point at the source files, not at the copies inside the kit.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "mpc_exporter/kit_package.h"
#include "mpc_exporter/track_file_reader.h"
#include "sample_enhancer/kit_polish.h"
#include "support/kit_files.h"
#include "support/temp_env.h"

namespace tessaloom::enhancer {
namespace {

namespace fs = std::filesystem;

TEST(PolishedKitSampleName, KeepsNumberedStemsAndNumbersTheRest) {
    struct Case {
        const char* path;
        std::size_t position;
        const char* program_name;
    };
    // A stem of three digits, an underscore and some text keeps its number, so position 7 is
    // ignored for 003_Snare. Other stems get position + 1 padded to three digits: "12_Kick" has
    // too few digits and becomes 001_12_Kick, and "123_" has no text after the underscore and
    // becomes 005_123_. Trailing `_polished` marks are removed first, even when repeated, and an
    // empty stem becomes "sample".
    const Case cases[] = {
        {"/k/003_Snare_polished.wav", 7, "003_Snare"},
        {"/k/003_Snare_polished_polished.wav", 0, "003_Snare"},
        {"/k/Clap Big!.wav", 2, "003_Clap Big"},
        {"/k/12_Kick.wav", 0, "001_12_Kick"},
        {"/k/123_.wav", 4, "005_123_"},
        {"/", 0, "001_sample"},
        {"/k/x_polished", 9, "010_x"},
    };
    for (const Case& item : cases) {
        const PolishedSampleName names = polished_kit_sample_name(item.path, item.position);
        EXPECT_EQ(names.program_name, item.program_name) << item.path;
        EXPECT_EQ(names.file_name, std::string(item.program_name) + ".wav") << item.path;
    }
}

struct PolishFixture {
    test::TempDir dir;
    fs::path kit;
    fs::path samples;
    std::vector<SampleInfo> records;

    PolishFixture() {
        fs::create_directories(dir / "lib");
        // Each sound gets its own frequency, from 100 to 400, so the four files differ in content.
        for (int i = 0; i < 4; ++i) {
            const fs::path path = dir / "lib" / ("Hit " + std::to_string(i + 1) + ".wav");
            test::write_one_shot(path, 0.2, 44100, test::SampleEncoding::pcm16, 1, 100.0 * (i + 1));
            records.push_back(test::sample_record(path, i == 0 ? "Kick" : "Snare"));
        }
        // The sources must be on disk before this call, which copies them into the kit under
        // numbered names such as "002_Hit 2.wav".
        kit = mpc::build_kit_package("Kit", records, (dir / "out").string(), false, "3.10").value();
        samples = kit / "Kit_[TrackData]";
    }
};

TEST(KitPolish, PolishesIntoTheSampleFolderAndRewritesTheProgram) {
    PolishFixture fixture;
    fs::create_directories(fixture.kit / "[Previews]");
    // A 3.10 target has no legacy program, so this leftover must be gone after the polish.
    test::write_bytes(fixture.kit / "Kit.xpm", "stale");
    const std::string cover = test::read_file(fixture.kit / "com.tessaloom.kits.kit.jpg");
    const std::string description = test::read_file(fixture.kit / "Expansion.xml");
    // The kit's copy is byte for byte the source, so this one string serves twice: the polished
    // file must differ from it, and the source must still equal it.
    const std::string copied = test::read_file(fixture.samples / "002_Hit 2.wav");

    Result<KitPolishResult> polished = polish_kit(fixture.kit, "Kit", fixture.records, {},
                                                  get_preset_by_vibe("Lo-fi"), "3.10");
    ASSERT_TRUE(polished.ok()) << polished.error();
    ASSERT_EQ(polished.value().samples.size(), 4u);
    const SampleInfo& second = polished.value().samples[1];
    EXPECT_EQ(second.filepath, (fixture.samples / "002_Hit 2.wav").string());
    EXPECT_EQ(second.filename, "002_Hit 2.wav");
    // The pad index counts from zero while the file name counts from one, so pad 1 belongs to 002.
    EXPECT_EQ(second.pad_index, 1u);
    EXPECT_LT(second.peak_db, 0.0f);
    EXPECT_GT(second.brightness, 0.0f);
    EXPECT_NE(test::read_file(fixture.samples / "002_Hit 2.wav"), copied);
    EXPECT_EQ(test::entry_names(fixture.samples),
              (std::set<std::string>{"001_Hit 1.wav", "002_Hit 2.wav", "003_Hit 3.wav", "004_Hit 4.wav"}));
    EXPECT_FALSE(fs::exists(fixture.kit / "[Previews]"));
    EXPECT_FALSE(fs::exists(fixture.kit / "Kit.xpm"));
    EXPECT_EQ(test::read_file(fixture.kit / "com.tessaloom.kits.kit.jpg"), cover);
    EXPECT_EQ(test::read_file(fixture.kit / "Expansion.xml"), description);
    // The sources themselves are never written.
    EXPECT_EQ(test::read_file(fixture.records[1].filepath), copied);

    // Polishing the polished kit again works in place; a 2.x target adds the legacy program.
    polished = polish_kit(fixture.kit, "Kit", polished.value().samples, {}, get_preset_by_vibe("Lo-fi"), "2.15");
    ASSERT_TRUE(polished.ok()) << polished.error();
    EXPECT_TRUE(fs::exists(fixture.kit / "Kit.xpm"));
    EXPECT_TRUE(fs::exists(fixture.kit / "Kit.xtd"));
}

TEST(KitPolish, RefusesMissingFoldersAndFilesAndReportsProgramWriteFailures) {
    PolishFixture fixture;
    Result<KitPolishResult> missing =
        polish_kit(fixture.dir / "nowhere", "Kit", fixture.records, {}, get_preset_by_vibe(""), "3.10");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Kit directory not found: " + (fixture.dir / "nowhere").string());
    EXPECT_FALSE(fs::exists(fixture.dir / "nowhere"));

    Result<KitPolishResult> file =
        polish_kit(fixture.records[0].filepath, "Kit", fixture.records, {}, get_preset_by_vibe(""), "3.10");
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error(), "Kit directory is not a folder: " + fixture.records[0].filepath);

    // Something in the way of the track file: the polish must not answer success.
    fs::remove(fixture.kit / "Kit.xtd");
    // The inner folder keeps Kit.xtd from being empty, so neither a rename over it nor a plain
    // remove can clear the way.
    fs::create_directories(fixture.kit / "Kit.xtd" / "in the way");
    Result<KitPolishResult> blocked =
        polish_kit(fixture.kit, "Kit", fixture.records, {}, get_preset_by_vibe(""), "3.10");
    ASSERT_FALSE(blocked.ok());
    EXPECT_NE(blocked.error().find("track file could not be written"), std::string::npos) << blocked.error();
}

TEST(KitPolish, PrunesUnnamedFilesButNeverASourceOfTheRequest) {
    PolishFixture fixture;
    // The only copy of a layer sample lives in the sample folder under a name no program uses.
    test::write_one_shot(fixture.samples / "Ghost.wav", 0.1, 44100, test::SampleEncoding::pcm16);
    const std::string ghost = test::read_file(fixture.samples / "Ghost.wav");
    std::vector<SampleInfo> zones;
    // Of the 63 zone records, the first three have real files, the fourth points at the ghost, and
    // the other 59 name files that don't exist. The polish must still succeed.
    for (int i = 0; i < 63; ++i) {
        const fs::path path = fixture.dir / "lib" / ("Zone " + std::to_string(i) + ".wav");
        if (i < 3) test::write_one_shot(path, 0.05, 44100, test::SampleEncoding::pcm16);
        zones.push_back(test::sample_record(i == 3 ? fixture.samples / "Ghost.wav" : path, "Perc"));
    }
    // A pad whose file is gone, but whose program file is still in the kit, keeps its entry.
    std::vector<SampleInfo> pads = fixture.records;
    // The kit still holds "003_Hit 3.wav" from the build, so the pad can go on using it. Lost.wav,
    // added next, has neither a source nor a copy in the kit.
    fs::remove(pads[2].filepath);
    pads.push_back(test::sample_record(fixture.dir / "lib" / "Lost.wav", "Perc"));

    Result<KitPolishResult> polished = polish_kit(fixture.kit, "Kit", pads, zones, get_preset_by_vibe(""), "3.10");
    ASSERT_TRUE(polished.ok()) << polished.error();
    // 63 zones: a 16-pad program; the polished zone files are pruned again, the ghost stays.
    EXPECT_EQ(test::entry_names(fixture.samples), (std::set<std::string>{"001_Hit 1.wav", "002_Hit 2.wav",
                                                                         "003_Hit 3.wav", "004_Hit 4.wav",
                                                                         "Ghost.wav"}));
    EXPECT_EQ(test::read_file(fixture.samples / "Ghost.wav"), ghost);
    EXPECT_EQ(polished.value().samples[2].filepath, pads[2].filepath);  // unchanged
    const test::TrackFileContents track = test::read_track_file(fixture.kit / "Kit.xtd");
    const Json& instruments = track.document.at("data").at("program").at("drum").at("instruments");
    // Instruments count from zero: index 2 is the pad whose source was deleted and which keeps its
    // file, and index 4 is the lost one, written with an empty sample name.
    EXPECT_EQ(instruments.at(2).at("layersv").at(0).at("sampleFile"), "003_Hit 3.wav");
    EXPECT_EQ(instruments.at(4).at("layersv").at(0).at("sampleFile"), "");
}

}  // namespace
}  // namespace tessaloom::enhancer
