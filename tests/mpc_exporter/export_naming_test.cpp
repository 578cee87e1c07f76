#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/expansion_description.h"
#include "support/temp_env.h"

namespace tessaloom::mpc {
namespace {

TEST(ExportNaming, SafeExportName) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"  Dusty   Drums!! ", "Dusty Drums"},
        {"***", "Untitled Kit"},
        {"", "Untitled Kit"},
        {std::string(100, 'a'), std::string(80, 'a')},
        {[] { std::string s; for (int i = 0; i < 41; ++i) s += "é"; return s; }(),
         [] { std::string s; for (int i = 0; i < 40; ++i) s += "é"; return s; }()},
        {"R&B_Silky-Kick", "RB_Silky-Kick"},
        {"Straße ٣ Kit\t🥁", "Straße ٣ Kit"},
        {std::string(79, 'a') + " b", std::string(79, 'a')},
        {"bad\xff name", "bad name"},
    };
    for (const Case& item : cases) EXPECT_EQ(safe_export_name(item.input), item.expected) << item.input;
    EXPECT_EQ(safe_export_name(safe_export_name("  Dusty   Drums!! ")), "Dusty Drums");
}

TEST(ExportNaming, BareSampleFileName) {
    EXPECT_EQ(bare_sample_file_name("C:\\Kits\\kick.wav"), "kick.wav");
    EXPECT_EQ(bare_sample_file_name("kick.wav"), "kick.wav");
    EXPECT_EQ(bare_sample_file_name("dir/"), "");
    EXPECT_EQ(bare_sample_file_name("a/b\\c/d.wav"), "d.wav");
}

TEST(ExportNaming, ExpansionIdentifier) {
    EXPECT_EQ(expansion_identifier("Dark Trap-Kit_01"), "com.tessaloom.kits.darktrapkit01");
    EXPECT_EQ(expansion_identifier("Dark Trap"), expansion_identifier("dark_trap"));
    EXPECT_EQ(expansion_identifier("ÉCLAT Kit"), "com.tessaloom.kits.éclatkit");
}

TEST(ExportNaming, SampleExportName) {
    struct Case {
        std::string path;
        std::size_t position;
        std::string expected;
    };
    const Case cases[] = {
        {"/s/001_Kick.WAV", 0, "001_Kick.wav"},
        {"/s/002_003_Snare Hit.aif", 4, "005_Snare Hit.aif"},
        {"/s/Clap", 2, "003_Clap.wav"},
        {"/s/Tone.some-ext!!", 0, "001_Tone.someext"},
        {"/s/Tone.abcdefghijkl", 0, "001_Tone.abcdefghij"},
        {"/s/12_Kick.wav", 0, "001_12_Kick.wav"},
        {"/s/123_.wav", 0, "001_Untitled Kit.wav"},
        {"/s/ab\xc3\xa9" "cd.wav", 0, "001_ab\xc3\xa9" "cd.wav"},
        {"/s/Hat.!!!", 9, "010_Hat.wav"},
        {"/s/Ride.wav", 999, "1000_Ride.wav"},
        {"", 0, "001_Sample.wav"},
        {"/s/bad\xff.wav", 0, "001_Sample.wav"},
        {"/s/.hidden", 0, "001_hidden.wav"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(sample_export_name(item.path, item.position), item.expected) << item.path;
    }
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ExportNaming, KitCoverPathReadsTheDescriptionThenFallsBackToTheFolderName) {
    test::TempDir root;
    const auto kit = root / "My Kit_2";
    std::filesystem::create_directories(kit);
    EXPECT_EQ(kit_cover_path(kit), kit / "com.tessaloom.kits.mykit2.jpg");

    write_text(kit / "Expansion.xml", "<expansion>\n  <img> art/cover.jpg </img>\n</expansion>\n");
    EXPECT_EQ(kit_cover_path(kit), kit / "cover.jpg");
    write_text(kit / "Expansion.xml", "<img>C:\\Art\\front.png</img>");
    EXPECT_EQ(kit_cover_path(kit), kit / "front.png");

    // Empty, reversed, missing or escaping names fall back to the folder name.
    for (const std::string& text : std::vector<std::string>{"<img></img>", "</img><img>x.jpg", "<img>x.jpg", "<img>..</img>", "<img>dir/</img>",
                                   std::string("<img>\xff.jpg</img>")}) {
        write_text(kit / "Expansion.xml", text);
        EXPECT_EQ(kit_cover_path(kit), kit / "com.tessaloom.kits.mykit2.jpg") << text;
    }
    const auto odd = root / "!!!";
    std::filesystem::create_directories(odd);
    EXPECT_EQ(kit_cover_path(odd), odd / "com.tessaloom.kits.untitledkit.jpg");
}

TEST(ExportNaming, RemoveExtraCoverImagesKeepsTheChosenOnesAndNonImages) {
    test::TempDir root;
    const auto kit = root / "Kit";
    std::filesystem::create_directories(kit / "pics.jpg");
    std::filesystem::create_directories(kit / "sub");
    for (const char* name : {"Cover.JPG", "old.PNG", "x.webp", "notes.txt", "second.tiff"}) write_text(kit / name, "x");
    write_text(kit / "sub" / "inner.png", "x");

    // Doubled and trailing separators do not make the kept paths differ.
    remove_extra_cover_images_except(kit, std::filesystem::path(kit.string() + "//Cover.JPG"),
                                     std::filesystem::path(kit.string() + "/./second.tiff"));
    EXPECT_TRUE(std::filesystem::exists(kit / "Cover.JPG"));
    EXPECT_TRUE(std::filesystem::exists(kit / "second.tiff"));
    EXPECT_FALSE(std::filesystem::exists(kit / "old.PNG"));
    EXPECT_FALSE(std::filesystem::exists(kit / "x.webp"));
    EXPECT_TRUE(std::filesystem::exists(kit / "notes.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(kit / "pics.jpg"));
    EXPECT_TRUE(std::filesystem::exists(kit / "sub" / "inner.png"));
}

TEST(ExportNaming, PathHelpers) {
    EXPECT_TRUE(same_path_components("/a//b/", "/a/b"));
    EXPECT_TRUE(same_path_components("/a/./b", "/a/b"));
    EXPECT_FALSE(same_path_components("/a/../b", "/b"));
    EXPECT_FALSE(same_path_components("a/b", "/a/b"));
    for (const char* text : {"", "/", ".", "./", "//"}) EXPECT_TRUE(means_default_output_folder(text)) << text;
    for (const char* text : {"out", "/tmp", "..", " "}) EXPECT_FALSE(means_default_output_folder(text)) << text;
    EXPECT_EQ(last_path_component("/s/kick.wav"), "kick.wav");
    EXPECT_EQ(last_path_component("/s/"), "s");
    EXPECT_EQ(last_path_component("/"), std::nullopt);
    EXPECT_EQ(last_path_component("a/.."), std::nullopt);
}

}  // namespace
}  // namespace tessaloom::mpc
