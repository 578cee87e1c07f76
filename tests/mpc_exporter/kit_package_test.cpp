/*
 * Builds whole kits from generated WAV files and reads them back from disk: sample bytes and
 * headers, track or program references, cover and description. Most tests take their records from
 * one helper, whose fixed cycle of source kinds determines the expected names and conversions. The
 * plain builder leaves the caller's records alone, while the curated one updates their durations
 * and paths. Many tests build the same kit several times, and each build depends on what the
 * previous one left in the folder, so their steps cannot be reordered.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "mpc_exporter/expansion_description.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/kit_package.h"
#include "mpc_exporter/track_file.h"
#include "mpc_exporter/track_file_reader.h"
#include "support/kit_files.h"
#include "support/temp_env.h"

namespace tessaloom::mpc {
namespace {

namespace fs = std::filesystem;
using test::SampleEncoding;

// The kinds of source a kit meets: MPC formats (copied byte for byte), a format to convert and
// a sample too long for a one-second limit.
struct SourceKind {
    const char* stem;
    const char* category;
    // Just the three-second kind exceeds the one-second limit used by the curated tests.
    double seconds;
    std::uint32_t rate;
    SampleEncoding encoding;
    std::uint16_t channels;
};

// The order is relied on elsewhere: the sweep test switches on the index modulo 4, and literal
// names such as "004_Pad Long 4.wav" follow from it. Adding or moving a row changes both.
constexpr SourceKind source_kinds[] = {
    {"Kick", "Kick", 0.4, 44100, SampleEncoding::pcm16, 1},
    {"Snare", "Snare", 0.3, 48000, SampleEncoding::pcm24, 2},
    {"Hat", "Hihat", 0.2, 96000, SampleEncoding::float32, 1},
    {"Pad Long", "Synth", 3.0, 44100, SampleEncoding::pcm16, 1},
};

// `count` sources in `folder`, cycling through the kinds, each file with its own name.
std::vector<SampleInfo> make_sources(const fs::path& folder, std::size_t count) {
    fs::create_directories(folder);
    std::vector<SampleInfo> records;
    for (std::size_t i = 0; i < count; ++i) {
        const SourceKind& kind = source_kinds[i % 4];
        // The number in the name is the index plus one, so index 5 gives the second kind and
        // "Snare 6.wav".
        const fs::path path = folder / (std::string(kind.stem) + " " + std::to_string(i + 1) + ".wav");
        // The last argument rises by 10 per file, from 110 at index 0 to 150 at index 4, so two
        // files of one kind are not generated from the same settings.
        test::write_one_shot(path, kind.seconds, kind.rate, kind.encoding, kind.channels, 110.0 + 10.0 * i);
        records.push_back(test::sample_record(path, kind.category));
    }
    return records;
}

const Json& instruments(const test::TrackFileContents& track) {
    // The result refers into the given track's document and must not outlive it. A key that is
    // absent throws, which fails the test at once.
    return track.document.at("data").at("program").at("drum").at("instruments");
}

std::string layer_file(const test::TrackFileContents& track, std::size_t pad, std::size_t layer) {
    // Pad and layer count from zero. A pad without a sample yields an empty string.
    return instruments(track).at(pad).at("layersv").at(layer).at("sampleFile").get<std::string>();
}

// Tells whether a dot-named entry is left directly in the folder, the sign of staging work that
// was not cleaned up. Subfolders are not searched.
bool has_hidden_entries(const fs::path& folder) {
    for (const std::string& name : test::entry_names(folder)) {
        if (name.front() == '.') return true;
    }
    return false;
}

struct SweepCase {
    const char* label;
    // True asks for four entries on each of the 16 pads, false for one entry per pad.
    bool quadrant;
    // The target version decides the file layout: a 2.x kit has a program file with samples beside
    // it, a 3.x kit a track file with a sample folder.
    const char* target;
};

TEST(KitPackage, LayoutsAndModesFromEveryKindOfSource) {
    const SweepCase cases[] = {
        {"16 pads, 3.x", false, "3.10"},
        {"64 zones, 3.x", true, "3.10"},
        {"16 pads, 2.x", false, "2.15"},
        {"64 zones, 2.x", true, "2.15"},
    };
    for (const SweepCase& item : cases) {
        SCOPED_TRACE(item.label);
        test::TempDir dir;
        const std::size_t count = item.quadrant ? 64 : 16;
        const std::vector<SampleInfo> sources = make_sources(dir / "library", count);
        // The builder rewrites this copy. The untouched list keeps the original paths to compare
        // against.
        std::vector<SampleInfo> records = sources;
        Result<KitPackageResult> built = build_kit_package_curated("Sweep Kit", records, (dir / "out").string(),
                                                                   item.quadrant, item.target, 1.0f, false);
        ASSERT_TRUE(built.ok()) << built.error();
        const fs::path kit = dir / "out" / "Sweep Kit";
        EXPECT_EQ(built.value().kit_folder, kit);
        // One source in four is the long one, so 4 of 16 or 16 of 64 are cut.
        EXPECT_EQ(built.value().truncated_count, count / 4);

        const bool legacy = std::string(item.target) == "2.15";
        // Where the layout puts its samples: the kit folder itself for 2.x, the track data
        // subfolder for 3.x.
        const fs::path samples_at = legacy ? kit : kit / "Sweep Kit_[TrackData]";
        std::set<std::string> expected_files;
        for (std::size_t i = 0; i < count; ++i) {
            // The name depends on the source's file name and its zero-based list position:
            // position 3 gives "004_Pad Long 4.wav".
            const std::string name = sample_export_name(sources[i].filepath, i);
            expected_files.insert(name);
            const fs::path placed = samples_at / name;
            const auto header = test::read_wav_header(placed);
            ASSERT_TRUE(header) << name;
            // Tag 1 is integer PCM, so the floating-point source cannot have been copied as it
            // was.
            EXPECT_EQ(header->format_tag, 1) << name;
            switch (i % 4) {
                case 0:
                case 1:
                    // Formats the MPC reads are copied unchanged, and their records go on pointing
                    // at the library.
                    EXPECT_EQ(test::read_file(placed), test::read_file(sources[i].filepath)) << name;
                    EXPECT_EQ(records[i].filepath, sources[i].filepath);
                    break;
                case 2:
                    EXPECT_EQ(header->sample_rate, 44100u) << name;
                    EXPECT_EQ(header->bits, 16) << name;
                    // The source has 0.2 s at 96000 Hz, 19200 frames. At 44100 Hz the same time
                    // takes 8820 frames.
                    EXPECT_EQ(header->frames(), 8820u) << name;
                    EXPECT_FLOAT_EQ(records[i].duration, 0.2f);
                    break;
                case 3:
                    // Three seconds would be 132300 frames, and the one-second limit leaves 44100.
                    EXPECT_EQ(header->frames(), 44100u) << name;
                    // The shortened sound exists only inside the kit, so the record must now point
                    // there.
                    EXPECT_EQ(records[i].filepath, placed.string());
                    EXPECT_FLOAT_EQ(records[i].duration, 1.0f);
                    break;
            }
        }
        // Collects the exact top-level listing for the layout, so a stray or forgotten file fails
        // the comparison further down.
        std::set<std::string> top = {"Expansion.xml", "com.tessaloom.kits.sweepkit.jpg"};
        if (legacy) {
            top.insert("Sweep Kit.xpm");
            top.insert(expected_files.begin(), expected_files.end());
            const std::string program = test::read_file(kit / "Sweep Kit.xpm");
            for (const std::string& name : expected_files) {
                // The program is searched as text, so this shows that each sample is referenced
                // but not on which pad.
                EXPECT_NE(program.find("<SampleFile>" + name + "</SampleFile>"), std::string::npos) << name;
            }
        } else {
            top.insert("Sweep Kit.xtd");
            top.insert("Sweep Kit_[TrackData]");
            EXPECT_EQ(test::entry_names(samples_at), expected_files);
            const test::TrackFileContents track = test::read_track_file(kit / "Sweep Kit.xtd");
            EXPECT_EQ(track.document.at("data").at("name"), "Sweep Kit");
            for (std::size_t pad = 0; pad < 16; ++pad) {
                for (std::size_t layer = 0; layer < (item.quadrant ? 4u : 1u); ++layer) {
                    // With four layers, consecutive entries fill one pad before the next: pad 2,
                    // layer 3 is entry 11, file "012_Pad Long 12.wav". With one layer the entry is
                    // the pad number.
                    const std::size_t entry = item.quadrant ? pad * 4 + layer : pad;
                    EXPECT_EQ(layer_file(track, pad, layer), sample_export_name(sources[entry].filepath, entry));
                }
            }
        }
        EXPECT_EQ(test::entry_names(kit), top);

        const test::JpegInfo cover = test::read_jpeg_info(test::read_file(kit / "com.tessaloom.kits.sweepkit.jpg"));
        EXPECT_TRUE(cover.baseline);
        EXPECT_EQ(cover.width, 800u);
        EXPECT_EQ(cover.height, 800u);
        EXPECT_EQ(test::read_file(kit / "Expansion.xml"), expansion_xml_text("Sweep Kit", "Sweep Kit", "drum"));
        // The lookup must find the cover from the kit folder alone.
        EXPECT_EQ(kit_cover_path(kit), kit / "com.tessaloom.kits.sweepkit.jpg");
    }
}

TEST(KitPackage, PlainBuilderWidensSixteenPadsToSixtyFourZones) {
    test::TempDir dir;
    const std::vector<SampleInfo> sources = make_sources(dir / "library", 16);
    const std::vector<SampleInfo> before = sources;
    // Exactly 16 sources with 64 zones requested: each source is repeated on the four layers of
    // its pad, and each repeat gets a file of its own.
    Result<fs::path> built = build_kit_package("Wide", sources, (dir / "out").string(), true, "3.10");
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_EQ(sources, before);  // the caller's records are untouched
    const fs::path folder = built.value() / "Wide_[TrackData]";
    const std::set<std::string> names = test::entry_names(folder);
    ASSERT_EQ(names.size(), 64u);
    // The set sorts by name, and the three-digit prefix makes that the list order, so these are
    // the first and last entries.
    EXPECT_EQ(*names.begin(), "001_Kick 1.wav");
    EXPECT_EQ(*names.rbegin(), "064_Pad Long 16.wav");
    // Source k, from zero, fills files 4k+1 to 4k+4. The first kick becomes 001 to 004, and the
    // fourth source becomes 013 to 016.
    for (const char* copy : {"002_Kick 1.wav", "003_Kick 1.wav", "004_Kick 1.wav"}) {
        EXPECT_EQ(test::read_file(folder / copy), test::read_file(folder / "001_Kick 1.wav"));
    }
    // No limit: the long sample is whole.
    EXPECT_EQ(test::read_file(folder / "016_Pad Long 4.wav"), test::read_file(sources[3].filepath));

    // One record fewer and the list is not widened: 15 files are written, one for each source.
    const std::vector<SampleInfo> fifteen(sources.begin(), sources.begin() + 15);
    built = build_kit_package("Fifteen", fifteen, (dir / "out").string(), true, "3.10");
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(test::entry_names(built.value() / "Fifteen_[TrackData]").size(), 15u);
    const test::TrackFileContents track = test::read_track_file(built.value() / "Fifteen.xtd");
    // Had the list been widened, this layer would hold "008_Snare 2.wav".
    EXPECT_EQ(layer_file(track, 1, 3), "002_Snare 2.wav");  // one entry on all four layers of its pad

    std::vector<SampleInfo> twenty = make_sources(dir / "more", 20);
    built = build_kit_package("Twenty", twenty, (dir / "out").string(), false, "3.10");
    ASSERT_TRUE(built.ok());
    // A 16-pad kit takes 16 of the 20 records and still succeeds.
    EXPECT_EQ(test::entry_names(built.value() / "Twenty_[TrackData]").size(), 16u);
}

TEST(KitPackage, RecordWithoutFileLeavesItsPadEmpty) {
    test::TempDir dir;
    std::vector<SampleInfo> records = make_sources(dir / "library", 16);
    // An empty path marks an empty pad. It is not an error, and the later records do not move up.
    records[3].filepath = "";
    Result<fs::path> built = build_kit_package("Gap", records, (dir / "out").string(), false, "3.10");
    ASSERT_TRUE(built.ok()) << built.error();
    const std::set<std::string> names = test::entry_names(built.value() / "Gap_[TrackData]");
    EXPECT_EQ(names.size(), 15u);
    EXPECT_TRUE(names.count("003_Hat 3.wav"));
    // File numbers follow the list position, so 004 is skipped and the fifth record keeps both 005
    // and pad index 4.
    EXPECT_TRUE(names.count("005_Kick 5.wav"));
    const test::TrackFileContents track = test::read_track_file(built.value() / "Gap.xtd");
    EXPECT_EQ(layer_file(track, 3, 0), "");
    EXPECT_EQ(layer_file(track, 4, 0), "005_Kick 5.wav");
}

TEST(KitPackage, RebuildsReplaceStaleSamplesAndTheOtherLayout) {
    test::TempDir dir;
    std::vector<SampleInfo> records = make_sources(dir / "library", 16);
    const std::string out = (dir / "out").string();
    ASSERT_TRUE(build_kit_package("Swap", records, out, false, "3.10").ok());
    const fs::path kit = dir / "out" / "Swap";
    EXPECT_TRUE(fs::exists(kit / "Swap_[TrackData]" / "005_Kick 5.wav"));

    // Index 1 of the new list is "Snare 2.wav", so pad 5 changes its file name from "005_Kick
    // 5.wav" to "005_Snare 2.wav". A rebuild that merely wrote over equal names would leave the
    // old kick behind.
    records[4] = make_sources(dir / "other", 2)[1];  // a snare on pad 5
    ASSERT_TRUE(build_kit_package("Swap", records, out, false, "3.10").ok());
    EXPECT_FALSE(fs::exists(kit / "Swap_[TrackData]" / "005_Kick 5.wav"));
    EXPECT_TRUE(fs::exists(kit / "Swap_[TrackData]" / "005_Snare 2.wav"));

    // 2.x, then back to 3.x: the top-level samples and every top-level program go.
    test::write_bytes(kit / "Artwork.jpg", "old art");
    // A bare "2" selects the 2.x layout too, which has no use for the track file or its sample
    // folder.
    ASSERT_TRUE(build_kit_package("Swap", records, out, false, "2").ok());
    EXPECT_FALSE(fs::exists(kit / "Swap.xtd"));
    EXPECT_FALSE(fs::exists(kit / "Swap_[TrackData]"));
    EXPECT_FALSE(fs::exists(kit / "Artwork.jpg"));
    EXPECT_TRUE(fs::exists(kit / "001_Kick 1.wav"));
    fs::create_directories(kit / "[Previews]");
    // The upper-case extension and foreign name show that program files are removed by type,
    // without regard to case or to the kit's own name.
    test::write_bytes(kit / "Other.XPM", "x");
    // An empty target selects the 3.x layout.
    ASSERT_TRUE(build_kit_package("Swap", records, out, false, "").ok());
    EXPECT_FALSE(fs::exists(kit / "001_Kick 1.wav"));
    EXPECT_FALSE(fs::exists(kit / "Swap.xpm"));
    EXPECT_FALSE(fs::exists(kit / "Other.XPM"));
    EXPECT_FALSE(fs::exists(kit / "[Previews]"));
    EXPECT_TRUE(fs::exists(kit / "Swap.xtd"));
    EXPECT_EQ(test::entry_names(kit / "Swap_[TrackData]").size(), 16u);
}

TEST(KitPackage, DefaultOutputFolderAndFallback) {
    test::TempEnv env;
    const fs::path expansions = env.home() / "Music" / "MPC Expansions";
    fs::create_directories(expansions);
    const std::vector<SampleInfo> records = make_sources(env.root() / "library", 2);
    for (const char* output : {"", "/", ".", "./"}) {
        // A name made up of asterisks leaves nothing usable, so the kit is called "Untitled Kit".
        // Later rounds rebuild the one made by the first.
        Result<fs::path> built = build_kit_package("***", records, output, false, "3.10");
        ASSERT_TRUE(built.ok()) << output << ": " << built.error();
        EXPECT_EQ(built.value(), expansions / "Untitled Kit") << output;
    }
    // The cover's file name uses the kit name in lower case without its space.
    EXPECT_TRUE(fs::exists(expansions / "Untitled Kit" / "com.tessaloom.kits.untitledkit.jpg"));

    // A file where the output folder should be: the kit goes to the default folder instead.
    test::write_bytes(env.root() / "blocker", "x");
    Result<fs::path> built = build_kit_package("Moved", records, (env.root() / "blocker").string(), false, "3.10");
    // The fallback counts as success, so a caller learns the real location from the returned path,
    // not from the folder it asked for.
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_EQ(built.value(), expansions / "Moved");
}

TEST(KitPackage, CuratedRecordsTakeMeasuredDurationsAndFollowTheirFiles) {
    test::TempDir dir;
    std::vector<SampleInfo> records = make_sources(dir / "library", 4);
    // The kick file lasts 0.4 s. The limit goes by the real audio and not by this number, which is
    // why the count below is 1 and not 2.
    records[0].duration = 9.0f;  // a duration already known is kept
    Result<KitPackageResult> built =
        build_kit_package_curated("Durations", records, (dir / "out").string(), false, "2.15", 1.0f, false);
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_EQ(built.value().truncated_count, 1u);
    EXPECT_FLOAT_EQ(records[0].duration, 9.0f);
    // This record had no duration to keep, so it takes the 0.3 s measured from its file.
    EXPECT_FLOAT_EQ(records[1].duration, 0.3f);
    // Cutting changes the sound, so the record takes the new length of 1 s instead of the file's
    // original 3 s.
    EXPECT_FLOAT_EQ(records[3].duration, 1.0f);
    // The cut copy lived in the sample folder; in the 2.x layout it moved to the kit folder.
    EXPECT_EQ(records[3].filepath, (dir / "out" / "Durations" / "004_Pad Long 4.wav").string());
    // The path must be the final one; a path into the sample folder would point at nothing after
    // the move.
    EXPECT_TRUE(fs::exists(records[3].filepath));
}

// ---- Safety of in-place rebuilds ----

TEST(KitPackageSafety, FolderThatIsNoKitIsRefusedAndUntouched) {
    test::TempDir dir;
    const std::vector<SampleInfo> records = make_sources(dir / "library", 2);
    const fs::path folder = dir / "out" / "Holiday";
    // The previews folder, the foreign program and the artwork are things a rebuild deletes from a
    // real kit. Finding them intact proves that the refusal comes before any cleaning.
    fs::create_directories(folder / "[Previews]");
    test::write_bytes(folder / "notes.txt", "my notes");
    test::write_bytes(folder / "photo.jpg", "a photo");
    test::write_bytes(folder / "Other.xpm", "someone's program");
    test::write_bytes(folder / "Artwork.jpg", "art");

    Result<fs::path> built = build_kit_package("Holiday", records, (dir / "out").string(), false, "3.10");
    ASSERT_FALSE(built.ok());
    EXPECT_NE(built.error().find("is not an MPC kit"), std::string::npos) << built.error();
    EXPECT_EQ(test::entry_names(folder),
              (std::set<std::string>{"Artwork.jpg", "Other.xpm", "[Previews]", "notes.txt", "photo.jpg"}));
    EXPECT_EQ(test::read_file(folder / "Other.xpm"), "someone's program");

    // An empty folder, or one that holds a kit's description, is rebuilt.
    fs::create_directories(dir / "out" / "Empty");
    // With nothing in the folder there is nothing to lose, so no description file is required.
    EXPECT_TRUE(build_kit_package("Empty", records, (dir / "out").string(), false, "3.10").ok());
    // The description file is what marks a folder as a kit, and its name is matched without regard
    // to case. Adding it turns the refusal above into a rebuild of the same folder.
    test::write_bytes(folder / "EXPANSION.XML", "<expansion/>");
    EXPECT_TRUE(build_kit_package("Holiday", records, (dir / "out").string(), false, "3.10").ok());
}

TEST(KitPackageSafety, ExistingCoverIsKept) {
    test::TempDir dir;
    const std::vector<SampleInfo> records = make_sources(dir / "library", 3);
    Result<fs::path> built = build_kit_package("Covered", records, (dir / "out").string(), false, "3.10");
    ASSERT_TRUE(built.ok());
    const fs::path cover = built.value() / "com.tessaloom.kits.covered.jpg";
    // Replaces the generated cover under the same name, as a user would.
    test::write_bytes(cover, "the user's own cover");
    std::vector<SampleInfo> swapped = records;
    // Reordering the pads makes this a real change to the kit, and even then the cover has to
    // stay.
    std::swap(swapped[0], swapped[2]);
    ASSERT_TRUE(build_kit_package("Covered", swapped, (dir / "out").string(), false, "3.10").ok());
    EXPECT_EQ(test::read_file(cover), "the user's own cover");
}

TEST(KitPackageSafety, PadsSwappingSameNamedSamplesKeepTheirSounds) {
    test::TempDir dir;
    const fs::path kit = dir / "out" / "Swapped";
    const fs::path samples = kit / "Swapped_[TrackData]";
    // Two of these share the file name "Kick.wav" but differ in their last argument, so comparing
    // bytes tells which kick ended up on which pad.
    test::write_one_shot(dir / "lib" / "Kick.wav", 0.3, 44100, SampleEncoding::pcm16, 1, 60.0);
    test::write_one_shot(dir / "lib" / "Snare.wav", 0.3, 44100, SampleEncoding::pcm16, 1, 200.0);
    test::write_one_shot(dir / "lib2" / "Kick.wav", 0.3, 44100, SampleEncoding::pcm16, 1, 90.0);
    // The bytes are read before the first build, so later checks compare with the sounds as they
    // were generated.
    const std::string kick = test::read_file(dir / "lib" / "Kick.wav");
    const std::string snare = test::read_file(dir / "lib" / "Snare.wav");
    const std::string new_kick = test::read_file(dir / "lib2" / "Kick.wav");
    const std::string out = (dir / "out").string();
    ASSERT_TRUE(build_kit_package("Swapped",
                                  {test::sample_record(dir / "lib" / "Kick.wav", "Kick"),
                                   test::sample_record(dir / "lib" / "Snare.wav", "Snare")},
                                  out, false, "3.10")
                    .ok());

    // Pad 1 takes another kick whose file name is the old pad 1's; the old kick moves to pad 2.
    Result<fs::path> built = build_kit_package("Swapped",
                                               {test::sample_record(dir / "lib2" / "Kick.wav", "Kick"),
                                                test::sample_record(samples / "001_Kick.wav", "Kick")},
                                               out, false, "3.10");
    ASSERT_TRUE(built.ok()) << built.error();
    // The old "001_Kick.wav" is the source for pad 2 and is also the name pad 1 now needs. Writing
    // pad 1 in place before the old file was read would put the new kick on both pads.
    EXPECT_EQ(test::read_file(samples / "001_Kick.wav"), new_kick);
    // The kit's own number prefix is replaced rather than stacked, so "001_Kick.wav" on the second
    // pad becomes "002_Kick.wav".
    EXPECT_EQ(test::read_file(samples / "002_Kick.wav"), kick);

    // The two pads trade places inside the kit.
    built = build_kit_package("Swapped",
                              {test::sample_record(samples / "002_Kick.wav", "Kick"),
                               test::sample_record(samples / "001_Kick.wav", "Kick")},
                              out, false, "3.10");
    // Each file is now the source of the other. No order of in-place copies can do this, so both
    // have to be secured before either name is written.
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_EQ(test::read_file(samples / "001_Kick.wav"), kick);
    EXPECT_EQ(test::read_file(samples / "002_Kick.wav"), new_kick);
    // The snare of the first build is gone, since no pad uses it.
    EXPECT_EQ(test::entry_names(samples), (std::set<std::string>{"001_Kick.wav", "002_Kick.wav"}));
    EXPECT_FALSE(has_hidden_entries(kit));
    (void)snare;
}

TEST(KitPackageSafety, LinkedSourcesAreNeverTruncated) {
    test::TempDir dir;
    const std::vector<SampleInfo> records = make_sources(dir / "library", 1);
    // Taken before any kit exists, so it stays a true reference even if a later build damaged the
    // library file.
    const std::string original = test::read_file(records[0].filepath);
    Result<fs::path> built = build_kit_package("Linked", records, (dir / "out").string(), false, "3.10");
    ASSERT_TRUE(built.ok());
    const fs::path placed = built.value() / "Linked_[TrackData]" / "001_Kick 1.wav";

    // A source in the user's folder that is a link to the kit's own copy.
    fs::create_directories(dir / "links");
    // The source now resolves to the very file the rebuild is about to replace. Clearing or
    // truncating the kit's copy first would leave nothing to read.
    fs::create_symlink(placed, dir / "links" / "Kick 1.wav");
    built = build_kit_package("Linked", {test::sample_record(dir / "links" / "Kick 1.wav", "Kick")},
                              (dir / "out").string(), false, "3.10");
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_EQ(test::read_file(placed), original);

    // The kit's copy replaced by a link to the user's original.
    fs::remove(placed);
    // This is the reverse case: writing through the destination would change the user's library
    // file.
    fs::create_symlink(records[0].filepath, placed);
    built = build_kit_package("Linked", records, (dir / "out").string(), false, "3.10");
    ASSERT_TRUE(built.ok()) << built.error();
    // Both ends are checked, because a build could fill the kit correctly and still harm the
    // original.
    EXPECT_EQ(test::read_file(records[0].filepath), original);
    EXPECT_EQ(test::read_file(placed), original);
}

TEST(KitPackageSafety, ConcurrentRebuildsOfOneKitLeaveOneWholeKit) {
    test::TempDir dir;
    const std::vector<SampleInfo> first = make_sources(dir / "a", 16);
    const std::vector<SampleInfo> second = make_sources(dir / "b", 16);
    const std::string out = (dir / "out").string();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Two threads for each list and three rounds per thread make twelve rebuilds competing for one
    // folder.
    for (const std::vector<SampleInfo>* list : {&first, &second, &first, &second}) {
        // The list pointer is captured by value, because the loop variable changes while earlier
        // threads are still running.
        threads.emplace_back([&, list] {
            for (int round = 0; round < 3; ++round) {
                // Threads just count failures in an atomic, and the assertion is made after they
                // have finished.
                if (!build_kit_package("Busy", *list, out, false, "3.10").ok()) ++failures;
            }
        });
    }
    // All rebuilds must be over before the folder is read, or the listing could catch one halfway.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    const fs::path kit = dir / "out" / "Busy";
    const test::TrackFileContents track = test::read_track_file(kit / "Busy.xtd");
    std::set<std::string> referenced;
    // The 16-pad layout has one entry per pad, so layer 0 covers every reference.
    for (std::size_t pad = 0; pad < 16; ++pad) referenced.insert(layer_file(track, pad, 0));
    // Equality works both ways: each referenced sample is present, and no sample remains that the
    // track file does not use.
    EXPECT_EQ(test::entry_names(kit / "Busy_[TrackData]"), referenced);
    // Overlapping builds must also clear away their own hidden working entries.
    EXPECT_FALSE(has_hidden_entries(kit));
}

}  // namespace
}  // namespace tessaloom::mpc
