/*
 * Checks how a source folder is turned into a list of kits and how the media in them are counted.
 * The trees are made of one-byte files, since names and places alone decide the results here. A
 * loose sample in the source makes the whole source one kit; otherwise its subfolders are
 * considered one by one. Further cases fix the sort order, the ignored names, the treatment of
 * links and the name given to a single kit.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "expansion_builder/kit_discovery.h"
#include "support/kit_files.h"
#include "support/temp_env.h"

namespace tessaloom::expansion_builder {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    test::write_bytes(path, "x");
}

// Keeps the order of the kits, so that comparing the result also checks the sorting.
std::vector<std::string> names_of(const std::vector<KitSource>& kits) {
    std::vector<std::string> names;
    for (const KitSource& kit : kits) names.push_back(kit.name);
    return names;
}

TEST(KitDiscovery, IgnoredNames) {
    // Matching ignores case, as "thumbs.DB" shows, and "._" counts at the start of a name only, so
    // "x._y" in the second list is an ordinary file.
    for (const char* name : {"__MACOSX", ".Trashes", ".spotlight-V100", ".DS_Store", "thumbs.DB", "._kick.wav", "._"}) {
        EXPECT_TRUE(is_ignored_name(name)) << name;
    }
    for (const char* name : {"kick.wav", "_kick.wav", ".trash", "Thumbs", "x._y"}) EXPECT_FALSE(is_ignored_name(name)) << name;
}

TEST(KitDiscovery, LooseSampleMakesTheSourceOneKit) {
    test::TempDir dir;
    const fs::path source = dir / "Drums Vol 1";
    touch(source / "kick.wav");
    // The ten subfolders do not become kits of their own, but their samples count: one loose file
    // and ten nested ones give the 11 expected below.
    for (int i = 0; i < 10; ++i) touch(source / ("Kit " + std::to_string(i)) / "snare.wav");
    const std::vector<KitSource> kits = resolve_kits(source);
    ASSERT_EQ(kits.size(), 1u);
    EXPECT_EQ(kits[0].name, "Drums Vol 1");
    EXPECT_EQ(kits[0].path, source.string());
    EXPECT_EQ(kits[0].sample_count, 11u);
    EXPECT_EQ(records::encode(kits[0]).dump(),
              Json({{"name", "Drums Vol 1"}, {"path", source.string()}, {"sample_count", 11}, {"patch_count", 0},
                    {"midi_count", 0}})
                  .dump());
    // A trailing separator still names the folder.
    EXPECT_EQ(resolve_kits(source.string() + "/").at(0).name, "Drums Vol 1");
}

TEST(KitDiscovery, IgnoredLooseFilesDoNotMakeASingleKit) {
    test::TempDir dir;
    touch(dir / "src" / "._kick.wav");
    touch(dir / "src" / ".DS_Store");
    touch(dir / "src" / "notes.txt");
    touch(dir / "src" / "beta" / "a.wav");
    touch(dir / "src" / "Alpha" / "a.wav");
    touch(dir / "src" / "alpha 2" / "a" / "b" / "c" / "d" / "a.flac");  // four folders down
    // This folder is still listed as a kit although its one file is left out of the counts, which
    // is why the totals for kits[3] are 0.
    touch(dir / "src" / "Only Resource Fork" / "._snare.wav");
    touch(dir / "src" / "__MACOSX" / "a.wav");
    touch(dir / "src" / "._Stuff" / "a.wav");
    touch(dir / "src" / "Docs" / "readme.txt");
    touch(dir / "src" / "Docs" / "cover.jpg");
    const std::vector<KitSource> kits = resolve_kits(dir / "src");
    // The order compares lower-case names: "alpha" comes before "alpha 2" because it is a prefix
    // of it. Docs is missing because it holds no media.
    EXPECT_EQ(names_of(kits), (std::vector<std::string>{"Alpha", "alpha 2", "beta", "Only Resource Fork"}));
    EXPECT_EQ(kits[3].sample_count + kits[3].patch_count + kits[3].midi_count, 0u);
    EXPECT_EQ(kits[1].sample_count, 1u);
}

TEST(KitDiscovery, SortIsByFullLowerCaseAndStable) {
    test::TempDir dir;
    // Two of the names become the same text in lower case, so neither can be placed first by its
    // name.
    for (const char* name : {"Éclair", "zeta", "ÉCLAIR", "eclair"}) touch(dir / "src" / name / "a.wav");
    const std::vector<std::string> names = names_of(resolve_kits(dir / "src"));
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "eclair");
    EXPECT_EQ(names[1], "zeta");  // "é" sorts after every ASCII letter by its bytes
    // The two spellings of Éclair keep the listing order between them.
    EXPECT_TRUE((names[2] == "Éclair" && names[3] == "ÉCLAIR") || (names[2] == "ÉCLAIR" && names[3] == "Éclair"));
}

TEST(KitDiscovery, CountsByClass) {
    test::TempDir dir;
    for (const char* name : {"Kick.WAV", "Kit.xpm", "Kit.xtd", "Groove.mpcpattern", "cover.jpg", "._Hat.wav"}) {
        touch(dir / "Kit" / name);
    }
    touch(dir / "Kit" / "._Folder" / "Snare.wav");  // only the file's own name is filtered
    const MediaCounts counts = count_dir_media(dir / "Kit");
    // Kick.WAV and the Snare.wav inside "._Folder" are counted, while ._Hat.wav is not.
    EXPECT_EQ(counts.samples, 2u);
    EXPECT_EQ(counts.programs, 2u);
    EXPECT_EQ(counts.midi, 1u);

    // This form takes path strings and needs no files on disk. ".wav" is a name without an
    // extension, so the sample count stays at 1.
    const MediaCounts listed = analyze_kit_files(
        {"Kit.xtd", "Kit_[TrackData]/Kick.WAV", "Groove.mid", "Groove.mpcpattern", "Cover.jpg", "noextension", ".wav"});
    EXPECT_EQ(listed.programs, 1u);
    EXPECT_EQ(listed.samples, 1u);
    EXPECT_EQ(listed.midi, 2u);
}

TEST(KitDiscovery, NoKitsFromFilesMissingPathsAndLinks) {
    test::TempDir dir;
    touch(dir / "file.wav");
    EXPECT_TRUE(resolve_kits(dir / "file.wav").empty());
    EXPECT_TRUE(resolve_kits(dir / "missing").empty());

    // A link inside a kit is not followed; the source itself may be a link.
    touch(dir / "outside" / "a.wav");
    fs::create_directories(dir / "src" / "Linked");
    fs::create_directory_symlink(dir / "outside", dir / "src" / "Linked" / "to-outside");
    // The only entry in Linked is the link, so without following it there is nothing to make a kit
    // of.
    EXPECT_TRUE(resolve_kits(dir / "src").empty());
    fs::create_directory_symlink(dir / "outside", dir / "source-link");
    EXPECT_EQ(resolve_kits(dir / "source-link").size(), 1u);
}

TEST(KitDiscovery, SingleKitNames) {
    // The fallback name is used for the root, for a path ending in ".." and for a name that is not
    // valid UTF-8.
    EXPECT_EQ(source_kit_name("/"), "Expansion");
    EXPECT_EQ(source_kit_name("/music/.."), "Expansion");
    EXPECT_EQ(source_kit_name("/music/Kits/"), "Kits");
    EXPECT_EQ(source_kit_name("/music/\xff"), "Expansion");
}

}  // namespace
}  // namespace tessaloom::expansion_builder
