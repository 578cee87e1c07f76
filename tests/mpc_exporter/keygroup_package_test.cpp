/*
 * Builds one-sample keygroup packages and inspects the finished folder: its exact file list, the
 * copied sample, the program text, the description and the cover. The first test covers a fresh
 * package in the default location, and the second a folder already holding leftovers from other
 * exports. The builder returns the package folder on success and an error text on failure.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "mpc_exporter/expansion_description.h"
#include "mpc_exporter/keygroup_package.h"
#include "support/kit_files.h"
#include "support/temp_env.h"

namespace tessaloom::mpc {
namespace {

namespace fs = std::filesystem;

TEST(KeygroupPackage, BuildsTheInstrumentInTheDefaultFolder) {
    test::TempEnv env;
    const fs::path expansions = env.home() / "Music" / "MPC Expansions";
    fs::create_directories(expansions);
    // The ampersand tests name cleaning: the exported copy becomes "001_808 Boom.wav", with the
    // character and its extra space gone.
    const fs::path sample = env.root() / "808 & Boom.wav";
    test::write_one_shot(sample, 0.5, 44100, test::SampleEncoding::pcm16);

    // All three spellings mean the default folder. The second and third rounds also rebuild over
    // the package made by the first.
    for (const char* output : {"", "/", "."}) {
        Result<fs::path> built = build_keygroup_package("Sub Boom", sample, 36, output, 0.05f);
        ASSERT_TRUE(built.ok()) << built.error();
        EXPECT_EQ(built.value(), expansions / "Sub Boom_Keygroup");
    }
    const fs::path folder = expansions / "Sub Boom_Keygroup";
    // The copy is named like every exported sample at list position 0.
    EXPECT_EQ(test::entry_names(folder), (std::set<std::string>{"001_808 Boom.wav", "Expansion.xml", "Sub Boom.xpm",
                                                                "com.tessaloom.kits.subboom.jpg"}));
    EXPECT_EQ(test::read_file(folder / "001_808 Boom.wav"), test::read_file(sample));
    const std::string program = test::read_file(folder / "Sub Boom.xpm");
    EXPECT_NE(program.find("<RootNote>36</RootNote>"), std::string::npos);
    // The 0.05f argument is written out with six decimals.
    EXPECT_NE(program.find("<PortamentoTime>0.050000</PortamentoTime>"), std::string::npos);
    EXPECT_NE(program.find("<SampleFile>001_808 Boom.wav</SampleFile>"), std::string::npos);
    EXPECT_EQ(test::read_file(folder / "Expansion.xml"), expansion_xml_text("Sub Boom", "Sub Boom Keygroup", "keygroup"));
    EXPECT_TRUE(test::read_jpeg_info(test::read_file(folder / "com.tessaloom.kits.subboom.jpg")).baseline);
}

TEST(KeygroupPackage, RerunRemovesWhatOtherExportsLeftAndKeepsTheCover) {
    test::TempDir dir;
    const fs::path sample = dir / "bass.wav";
    test::write_one_shot(sample, 0.2, 44100, test::SampleEncoding::pcm16);
    const fs::path folder = dir / "out" / "Low_Keygroup";
    // These stand for another kind of export under the same name: a sample folder, previews, a
    // track file and old artwork. The last file in the list below carries the package's own cover
    // name.
    fs::create_directories(folder / "Low_[TrackData]");
    fs::create_directories(folder / "[Previews]");
    for (const char* name : {"Low.xtd", "Artwork.jpg", "com.tessaloom.kits.low.jpg"}) test::write_bytes(folder / name, "old");
    Result<fs::path> built = build_keygroup_package("Low", sample, 24, (dir / "out").string(), 0.1f);
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_EQ(test::entry_names(folder), (std::set<std::string>{"001_bass.wav", "Expansion.xml", "Low.xpm",
                                                                "com.tessaloom.kits.low.jpg"}));
    // The old bytes show that an existing cover is not regenerated.
    EXPECT_EQ(test::read_file(folder / "com.tessaloom.kits.low.jpg"), "old");

    Result<fs::path> missing = build_keygroup_package("Low", dir / "gone.wav", 24, (dir / "out").string(), 0.1f);
    ASSERT_FALSE(missing.ok());
    // A sample that cannot be found fails the build, and the system's own wording reaches the
    // caller.
    EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace tessaloom::mpc
