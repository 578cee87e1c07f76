// Export to MPC targets: replacing an earlier copy whole, the kit already in place, spellings of
// one folder, destinations that must never be deleted, the three targets and their failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "auto_producer/mpc_export.h"
#include "mpc_exporter/kit_package.h"
#include "support/drum_library.h"
#include "support/kit_files.h"
#include "support/temp_env.h"

namespace tessaloom::auto_producer {
namespace {

namespace fs = std::filesystem;

// Each test starts from a freshly built kit in its own temporary home and root. The export sees
// the outside world through two callbacks, so a test decides which drives are plugged in and can
// count how often MPC 3 is started, without touching real drives or programs.
class MpcExport : public ::testing::Test {
protected:
    void SetUp() override {
        const auto records = test::write_drum_library(env_.root() / "pack", {1, 0.05, 44100});
        kit_ = mpc::build_kit_package("Night Kit", records, (env_.root() / "kits").string(), false, "3.10").value();
        // A file the package builder did not write. It tells the pruned copy from the source,
        // which must keep it.
        std::ofstream(kit_ / "notes.txt") << "mine";
        // The callback reads the member at the moment of the call, so a test can change the
        // volumes after SetUp and between two exports.
        services_.volumes = [this] { return volumes_; };
        services_.start_mpc3 = [this] { ++launches_; };
    }

    Result<MpcExportResult> run(const std::string& kit, const std::string& target,
                                std::optional<std::string> dest = std::nullopt) {
        return export_to_mpc_roundtrip(kit, target, dest, services_);
    }

    test::TempEnv env_;
    fs::path kit_;
    std::vector<ExportVolume> volumes_;
    int launches_ = 0;
    MpcExportServices services_;
};

TEST_F(MpcExport, CustomTwiceReplacesAndPrunesTheCopyOnly) {
    const fs::path dest = env_.root() / "out";
    auto first = run(kit_.string(), "custom", dest.string());
    ASSERT_TRUE(first.ok()) << first.error();
    const fs::path copy = dest / "Night Kit";
    EXPECT_EQ(first.value().destination_path, copy.string());
    EXPECT_EQ(first.value().kit_name, "Night Kit");
    EXPECT_EQ(first.value().message, "Exported 'Night Kit' to " + copy.string());
    EXPECT_TRUE(fs::exists(copy / "Night Kit.xtd"));
    EXPECT_FALSE(fs::exists(copy / "notes.txt"));  // pruned in the copy
    EXPECT_TRUE(fs::exists(kit_ / "notes.txt"));   // kept in the source
    // Put into the copy only, so a second export that merged into the old folder would leave it
    // there. Its absence afterwards shows that the folder was replaced whole.
    std::ofstream(copy / "Extra.xpm") << "only in the first copy";

    // The trailing slash must not alter the kit name, or the second copy would land beside the
    // first and replace nothing.
    ASSERT_TRUE(run(kit_.string() + "/", "custom", dest.string()).ok());
    EXPECT_FALSE(fs::exists(copy / "Extra.xpm"));
    EXPECT_TRUE(fs::exists(copy / "Night Kit.xtd"));
    for (const auto& entry : fs::directory_iterator(dest)) {
        // rfind with position 0 only tests the start of the name: it gives 0 for a name beginning
        // with a dot and npos for others.
        EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << "staging left: " << entry.path();
    }
    // Only the desktop target starts the program; a custom folder does not.
    EXPECT_EQ(launches_, 0);
}

TEST_F(MpcExport, DesktopTargetAndTheKitAlreadyInPlace) {
    auto installed = run(kit_.string(), "mpc3_desktop");
    ASSERT_TRUE(installed.ok()) << installed.error();
    // The desktop folder is found under the home directory, which here belongs to the test
    // environment.
    const fs::path copy = env_.home() / "Music" / "MPC Expansions" / "Night Kit";
    EXPECT_EQ(installed.value().message, "Installed 'Night Kit' to MPC 3 Desktop at " + copy.string());
    EXPECT_EQ(launches_, 1);

    // The copy exported again, spelled three ways: never deleted, copied onto itself or pruned.
    std::ofstream(copy / "keep.txt") << "x";
    // Source and destination are now the same folder. Replacing it as usual would delete the kit
    // being read, so the export has to recognise the folder under each spelling and still report
    // success.
    for (const std::string& spelling : {copy.string(), copy.string() + "/", (copy.parent_path().string() + "//Night Kit")}) {
        auto again = run(spelling, "mpc3_desktop");
        ASSERT_TRUE(again.ok()) << again.error();
        // The ordinary copy loses stray text files such as notes.txt, so this one surviving shows
        // that no pruning ran on the kit in place.
        EXPECT_TRUE(fs::exists(copy / "keep.txt")) << spelling;
        EXPECT_TRUE(fs::exists(copy / "Night Kit.xtd")) << spelling;
    }
}

TEST_F(MpcExport, DestinationsThatAreNeverDeleted) {
    // A non-kit folder at the destination.
    const fs::path dest = env_.root() / "docs";
    // The folder bears the kit's name, so it stands exactly where the copy would go. A name match
    // alone must not count as an earlier export.
    fs::create_directories(dest / "Night Kit");
    std::ofstream(dest / "Night Kit" / "thesis.odt") << "precious";
    auto refused = run(kit_.string(), "custom", dest.string());
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(fs::exists(dest / "Night Kit" / "thesis.odt"));

    // A kit path ending in "..": named after the folder it normalises to, and a non-kit folder
    // of that name at the destination is left alone.
    EXPECT_EQ(export_kit_name((kit_ / "..").string()), "kits");
    // The source is root/kits/Night Kit/.., which normalises to root/kits, so the destination
    // checked is docs/kits. Using the raw last part would give "..", and the copy would aim at the
    // parent of docs.
    fs::create_directories(dest / "kits");
    std::ofstream(dest / "kits" / "letter.txt") << "x";
    EXPECT_FALSE(run((kit_ / "..").string(), "custom", dest.string()).ok());
    EXPECT_TRUE(fs::exists(dest / "kits" / "letter.txt"));

    // A destination inside the kit folder.
    auto inside = run(kit_.string(), "custom", (kit_ / "exports").string());
    ASSERT_FALSE(inside.ok());
    EXPECT_NE(inside.error().find("its own folder"), std::string::npos) << inside.error();
    // The refusal comes before any copy is made; a copy placed inside its own source could
    // otherwise take itself in.
    EXPECT_FALSE(fs::exists(kit_ / "exports" / "Night Kit"));
}

// What stands at the destination and is no folder (a file, a link to one, a broken link) is the
// user's, not an earlier copy: refused and left as it is.
TEST_F(MpcExport, ADestinationThatIsNoFolderIsNeverReplaced) {
    const fs::path dest = env_.root() / "things";
    fs::create_directories(dest);
    std::ofstream(env_.root() / "letter.txt") << "dear";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"a file", [](const fs::path& at) { std::ofstream(at) << "dear"; }},
        {"a link to a file", [this](const fs::path& at) { fs::create_symlink(env_.root() / "letter.txt", at); }},
        {"a broken link", [this](const fs::path& at) { fs::create_symlink(env_.root() / "gone", at); }},
    };
    for (const Case& c : cases) {
        const fs::path at = dest / "Night Kit";
        // remove_all deletes a link itself and not what it points to, so letter.txt survives from
        // case to case.
        fs::remove_all(at);
        c.make(at);
        // symlink_status describes the entry itself. Following the link would report a regular
        // file for the second case and nothing at all for the broken link, hiding a replaced link.
        const fs::file_status before = fs::symlink_status(at);
        auto refused = run(kit_.string(), "custom", dest.string());
        EXPECT_FALSE(refused.ok()) << c.what;
        EXPECT_EQ(fs::symlink_status(at).type(), before.type()) << c.what;
        if (fs::is_regular_file(fs::symlink_status(at))) {
            EXPECT_EQ(test::read_file(at), "dear") << c.what;
        }
        EXPECT_EQ(test::read_file(env_.root() / "letter.txt"), "dear") << c.what;
        // The kit's name is the only entry allowed, so a refused export may not leave a staging
        // folder behind either.
        for (const auto& entry : fs::directory_iterator(dest)) {
            EXPECT_EQ(entry.path().filename(), "Night Kit") << c.what << ": left " << entry.path();
        }
    }
}

// A kit that lies inside the folder it would replace (a kit folder holding a kit of its own
// name) would be deleted with that folder after its pruned copy took its place.
TEST_F(MpcExport, AKitInsideTheDestinationIsNeverDeleted) {
    const fs::path outer = env_.root() / "outer";
    const auto records = test::write_drum_library(env_.root() / "pack2", {1, 0.05, 44100});
    // The output folder already ends in the kit's name, so the kit lies in outer/Night Kit/Night
    // Kit. Exporting it to outer makes outer/Night Kit the destination, which is the source's own
    // parent.
    const fs::path nested = mpc::build_kit_package("Night Kit", records, (outer / "Night Kit").string(), false, "3.10").value();
    ASSERT_EQ(nested, outer / "Night Kit" / "Night Kit");
    // Gives the outer folder the look of a kit. The exact error text below then shows that the
    // refusal is about the folder holding the source, not about a folder that is no kit.
    std::ofstream(outer / "Night Kit" / "Expansion.xml") << "<expansion/>";
    std::ofstream(nested / "notes.txt") << "mine";
    auto refused = run(nested.string(), "custom", outer.string());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Cannot export 'Night Kit' over the folder that holds it: " + (outer / "Night Kit").string());
    EXPECT_EQ(test::read_file(nested / "notes.txt"), "mine");
    EXPECT_TRUE(fs::exists(nested / "Night Kit.xtd"));
    EXPECT_EQ(test::entry_names(outer), (std::set<std::string>{"Night Kit"}));
}

// Trailing slashes and dots are dropped before the last part is taken. A path that leaves no name
// of its own gets the fixed fallback, and so does a name that is not valid UTF-8, here the single
// byte FF.
TEST_F(MpcExport, KitNames) {
    EXPECT_EQ(export_kit_name("/a/b/Kit"), "Kit");
    EXPECT_EQ(export_kit_name("/a/b/Kit/"), "Kit");
    EXPECT_EQ(export_kit_name("/a/b/Kit//"), "Kit");
    EXPECT_EQ(export_kit_name("/a/b/Kit/."), "Kit");
    EXPECT_EQ(export_kit_name(""), "MPC_Kit");
    EXPECT_EQ(export_kit_name("."), "MPC_Kit");
    EXPECT_EQ(export_kit_name(".."), "MPC_Kit");
    EXPECT_EQ(export_kit_name("/"), "MPC_Kit");
    EXPECT_EQ(export_kit_name("/a/\xFF"), "MPC_Kit");
}

TEST_F(MpcExport, ErrorTexts) {
    EXPECT_EQ(run((env_.root() / "none").string(), "custom", "x").error(), "Source kit directory does not exist");
    EXPECT_EQ(run(kit_.string(), "custom").error(), "Custom destination path was not provided");
    // Target names are matched with their case, so the upper-case spelling is unknown.
    EXPECT_EQ(run(kit_.string(), "MPC3_DESKTOP").error(), "Unknown target type: MPC3_DESKTOP");
    // No volumes are set in this test, so the search for a drive comes back empty.
    EXPECT_EQ(run(kit_.string(), "hardware").error(),
              "No external MPC hardware USB drive or SD card detected. Connect your MPC drive or export to MPC 3 "
              "Desktop.");
}

TEST_F(MpcExport, HardwareTarget) {
    const fs::path stick = env_.root() / "vol" / "STICK";
    const fs::path mpc = env_.root() / "vol" / "MPC LIVE";
    const fs::path card = env_.root() / "vol" / "CARD";
    fs::create_directories(stick);
    fs::create_directories(mpc);
    fs::create_directories(card / "Expansions");
    // The first volume is neither flagged nor has an Expansions folder, so it is passed over
    // although it is listed first. The flagged one is taken without having that folder yet, and
    // the export creates it.
    volumes_ = {{stick, false}, {mpc, true}, {card, false}};
    auto loaded = run(kit_.string(), "hardware");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.value().destination_path, (mpc / "Expansions" / "Night Kit").string());
    EXPECT_EQ(loaded.value().message, "Successfully loaded 'Night Kit' onto MPC hardware storage at " +
                                          (mpc / "Expansions" / "Night Kit").string());
    // With no flagged volume left, an existing Expansions folder is what qualifies the card.
    volumes_ = {{stick, false}, {card, false}};
    EXPECT_EQ(run(kit_.string(), "hardware").value().destination_path, (card / "Expansions" / "Night Kit").string());
}

}  // namespace
}  // namespace tessaloom::auto_producer
