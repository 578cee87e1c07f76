#include <gtest/gtest.h>

#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/expansion_description.h"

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

}  // namespace
}  // namespace tessaloom::mpc
