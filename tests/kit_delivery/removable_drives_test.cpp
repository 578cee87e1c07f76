// Removable drives, the drive sync, the MPC 3.10 tools routes and Send to MPC 3, over real HTTP
// with kits made by /api/generate. The drive tests mount small tmpfs volumes in a private mount
// namespace (root); the rest use TESSALOOM_VOLUME_ROOT.
#include "kit_delivery/removable_drives.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kit_delivery/kit_delivery.h"
#include "server/app_state.h"
#include "support/drum_library.h"
#include "support/free_port.h"
#include "support/kit_files.h"
#include "support/mount_namespace.h"
#include "support/scoped_variable.h"
#include "support/temp_env.h"
#include "support/test_server.h"

namespace tessaloom::kit_delivery {
namespace {

namespace fs = std::filesystem;

TEST(FreeSpaceWords, GigabytesFromOneElseMegabytes) {
    // A unit is 1024 times the one below, and the switch comes at 1073741824 bytes. One byte less
    // stays in megabytes and rounds up to "1024 MB Free"; 786432 bytes, three quarters of a
    // megabyte, becomes "1 MB Free".
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {3221225472ull, "3.0 GB Free"}, {524288000ull, "500 MB Free"}, {1073741824ull, "1.0 GB Free"},
        {1073741823ull, "1024 MB Free"}, {0, "0 MB Free"},            {1610612736ull, "1.5 GB Free"},
        {786432ull, "1 MB Free"},
    };
    for (const auto& [bytes, words] : cases) EXPECT_EQ(free_space_words(bytes), words) << bytes;
}

TEST(FinalComponent, AsTyped) {
    // A trailing separator or "." does not count as the last part, so "/a/b/." gives "b". There is
    // no name for the root or a path ending in "..", nor for "\xFF", which is not valid UTF-8; a
    // caller has to handle the empty optional.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/a/Boom Kit/", "Boom Kit"}, {"/a/Boom Kit", "Boom Kit"}, {"/a/b/.", "b"},    {"/", std::nullopt},
        {"/a/..", std::nullopt},      {"", std::nullopt},          {"Kit", "Kit"},    {"/a/\xFF", std::nullopt},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(final_component(path), name) << path;
}

TEST(DrivesFromVolumes, SkipsTheSystemsOwnAndReadsFlags) {
    test::TempDir root;
    for (const char* name : {"Macintosh HD", "Macintosh HD - Data", ".timemachine", "Tessaloom", "CARD", "Locked",
                             "Programs Only", "macintosh hd"}) {
        fs::create_directories(root / name);
    }
    // The name Startup is not special; it is left out because the link leads to the root of the
    // running system.
    fs::create_directory_symlink("/", root / "Startup");
    fs::create_directories(root / "Programs Only" / "Programs");
    fs::create_directories(root / "CARD" / "Expansions");
    test::write_bytes(root / "A File", "x");
    // Read and execute stay, each write bit goes. is_writable has to follow these bits, not an
    // attempt to write, if the test is to hold for root as well.
    fs::permissions(root / "Locked", fs::perms::owner_read | fs::perms::owner_exec);

    std::vector<platform::Volume> volumes;
    for (const char* name : {"Macintosh HD", "Macintosh HD - Data", ".timemachine", "Tessaloom", "Startup", "CARD",
                             "Locked", "Programs Only", "macintosh hd", "A File"}) {
        platform::Volume volume{name, root / name, "vfat", std::nullopt};
        // Sizes are counted in units of the second number: 2000 × 512 = 1024000 bytes in total and
        // 1000 × 512 = 512000 free. That is under half a megabyte, hence "0 MB Free". The last
        // flag marks a read-only mount.
        if (std::string(name) == "CARD") volume.statistics = platform::VolumeStatistics{0, 512, 2000, 1000, false};
        if (std::string(name) == "Programs Only") volume.statistics = platform::VolumeStatistics{4096, 4096, 10, 5, true};
        volumes.push_back(volume);
    }
    const std::vector<RemovableDriveInfo> drives = drives_from_volumes(volumes);
    std::vector<std::string> names;
    for (const auto& drive : drives) names.push_back(drive.name);
    // The result keeps the order of the input. Names are matched with their case, so "macintosh
    // hd" stays while "Macintosh HD" goes, and "A File" stays although it is not a folder.
    EXPECT_EQ(names, (std::vector<std::string>{"CARD", "Locked", "Programs Only", "macintosh hd", "A File"}));

    // The dumped text is compared, so a missing or extra field fails as well. The volume came in
    // as "vfat", yet fs_type reads "Removable Volume": the real type is not passed on.
    EXPECT_EQ(records::encode(drives[0]).dump(),
              Json({{"name", "CARD"},
                    {"mount_path", (root / "CARD").string()},
                    {"total_bytes", 1024000},
                    {"free_bytes", 512000},
                    {"free_formatted", "0 MB Free"},
                    {"fs_type", "Removable Volume"},
                    {"is_writable", true},
                    {"has_mpc_structure", true},
                    {"has_expansions_folder", true},
                    {"has_programs_folder", false}})
                  .dump());
    EXPECT_FALSE(drives[1].is_writable);  // no write bit
    EXPECT_EQ(drives[1].total_bytes, 0u);  // no statistics
    EXPECT_FALSE(drives[2].is_writable);  // mounted read-only
    // One of the two folders is enough: CARD has just Expansions, this one just Programs, and both
    // count as having the MPC structure.
    EXPECT_TRUE(drives[2].has_mpc_structure);
    EXPECT_TRUE(drives[2].has_programs_folder);
    EXPECT_FALSE(drives[2].has_expansions_folder);
}

// Route tests: an engine with a library of generated drums; kits come from /api/generate.
class DriveRoutesTest : public ::testing::Test {
protected:
    explicit DriveRoutesTest() = default;

    testing::RawResponse send(const std::string& method, const std::string& path, const std::string& body = "") {
        std::map<std::string, std::string> headers = {{"Host", "127.0.0.1:8001"}};
        if (method == "POST") headers["Content-Type"] = "application/json";
        return testing::raw_request(server_->port(), testing::make_request(method, path, headers, body));
    }
    // The routes tested through here report their failures inside a 200 reply, as "status":
    // "error", so 200 is required even when a test expects a refusal; a test for another status
    // has to call send. Parsing without exceptions turns a malformed body into a discarded value.
    Json post(const std::string& path, const Json& body) {
        const testing::RawResponse response = send("POST", path, body.dump());
        EXPECT_EQ(response.status, 200) << response.body;
        return Json::parse(response.body, nullptr, false);
    }

    // A 16-pad kit written by the generate route, with a note and a stray legacy program beside
    // its track file.
    fs::path generate_kit(const fs::path& output_dir) {
        // base_url points at a loopback port with no listener, so no model can answer and the
        // generator still has to finish with "complete". That keeps the test independent of a
        // model server.
        const Json request = {{"model_name", "any-model"},
                              {"base_url", "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port())},
                              {"output_dir", output_dir.string()},
                              {"folder_paths", Json::array({library_.string()})},
                              {"kit_mode", "standard_16"}};
        const Json reply = post("/api/generate", request);
        EXPECT_EQ(reply.value("status", ""), "complete") << reply.dump();
        const fs::path kit = reply.value("output_dir", "");
        // The two extra files tell the clean-ups apart. Tidying removes Stray.xpm because it sits
        // beside the track file, and leaves notes.txt; pruning, done for Send to MPC 3, removes
        // the note too. Finding notes.txt in a copy therefore shows that it was not pruned.
        test::write_bytes(kit / "notes.txt", "my notes");
        test::write_bytes(kit / "Stray.xpm", "<MPCVObject/>");
        return kit;
    }

    // Kept apart from SetUp so that a derived test decides when the server comes up;
    // MountedDrivesTest calls it inside the mount namespace, after its variables are set. The drum
    // library is written first, since kits are generated from it.
    void start() {
        test::write_drum_library(library_, {2, 0.5, 44100});
        server_ = std::make_unique<testing::TestServer>(make_app_state());
    }

    // Order matters: library_ is built from env_, so env_ comes first, and members are destroyed
    // in reverse, so the server goes before its temporary folders.
    test::TempEnv env_;
    fs::path library_ = env_.root() / "pack";
    std::unique_ptr<testing::TestServer> server_;
};

class ToolsRoutesTest : public DriveRoutesTest {
protected:
    // The server is already up when a test body runs, so variables and files set there take effect
    // only if the routes look at them at request time.
    void SetUp() override { start(); }
};

TEST_F(ToolsRoutesTest, InfoAndPrepareUsbAreFixedTexts) {
    testing::RawResponse info = send("GET", "/api/mpc-310/info");
    EXPECT_EQ(info.status, 200);
    // The body is compared byte for byte, so key order and spacing count too. The j delimiter is
    // needed because the text itself contains )" after "architecture", which would end a plain raw
    // string.
    EXPECT_EQ(info.body,
              R"j({"version":"3.10","format_specification":"Standalone MPC 3.10 Standard","headline_features":)j"
              R"j(["8x8 Notes and 8x8 Clip Launch modes (64-zone matrix architecture)","Enhanced Arrange Mode and )j"
              R"j(Multi-zone Velocity Layers","MPC 3 Desktop & Standalone Hardware Compatibility","Dynamic Quadrant )j"
              R"j(Articulations & Mute Groups","Studio Hub Hardware & SD Card Preparation"],"emergency_recovery":)j"
              R"j({"models":["Standalone Hardware"],"key_combo":"BANK C + FULL LEVEL + ERASE while powering on"},)j"
              R"j("follow_actions":["None","Go To Row","To Previous","To Previous or Last","To Next","To Next or First",)j"
              R"j("To Previously Playing","To Random (Include This)","To Random (Exclude This)","Back to Arrange","Stop"]})j");
    testing::RawResponse usb = send("POST", "/api/mpc-310/prepare-usb", R"j({"volume_path":"/nowhere/at all"})j");
    EXPECT_EQ(usb.status, 200);
    EXPECT_EQ(usb.body,
              R"j({"status":"success","volume_path":"/nowhere/at all","free_space_gb":16.0,"next_steps":)j"
              R"j(["1. Copy your firmware .img file to the root of this USB drive.","2. Connect directly to your MPC )j"
              R"j((mains power required).","3. On MPC navigate to: Menu > Preferences > Info > UPDATE > USB Drive Update."]})j");
    // Without volume_path the request is rejected with 422, so this goes through send: post would
    // insist on 200.
    EXPECT_EQ(send("POST", "/api/mpc-310/prepare-usb", "{}").status, 422);
    EXPECT_FALSE(fs::exists("/nowhere"));
}

// Send to MPC 3 with HOME a temporary folder and a launcher table of our own.
TEST_F(ToolsRoutesTest, SendToMpc3InstallsPrunesAndStartsOnlyAConfiguredMpc3) {
    // Points the launcher table at the temporary folder, so a table in the real configuration of
    // the user running the test has no effect.
    test::ScopedVariable config("XDG_CONFIG_HOME", (env_.root() / "config").string());
    const fs::path kit = generate_kit(env_.root() / "kits");
    const std::string name = kit.filename().string();
    const fs::path installed = env_.home() / "Music" / "MPC Expansions" / name;

    // A missing kit: the error, and no folder made.
    EXPECT_EQ(post("/api/handoff/send-to-mpc3", {{"kit_path", (env_.root() / "missing").string()}}),
              Json({{"status", "error"}, {"message", "Source kit directory not found"}}));
    EXPECT_FALSE(fs::exists(env_.home() / "Music"));

    // No launcher configured: nothing runs and the message does not claim MPC 3.
    Json reply = post("/api/handoff/send-to-mpc3", {{"kit_path", kit.string()}});
    EXPECT_EQ(reply, Json({{"status", "success"},
                           {"message", "Successfully installed '" + name + "' to " + installed.string()},
                           {"destination", installed.string()}}));
    EXPECT_TRUE(fs::exists(installed / (name + ".xtd")));
    EXPECT_FALSE(fs::exists(installed / "notes.txt"));
    EXPECT_FALSE(fs::exists(installed / "Stray.xpm"));
    EXPECT_TRUE(fs::exists(kit / "notes.txt"));  // the source keeps everything
    EXPECT_TRUE(fs::exists(kit / "Stray.xpm"));

    // The MPC 3 expansions folder and a stand-in MPC 3 at a path with blanks (its command line must
    // not name "MPC 3": the suite probe of a test running beside this one would take it as running).
    const fs::path mpc3_expansions = env_.home() / "Library" / "Application Support" / "Akai" / "MPC 3" / "Expansions";
    // Made after the first send, which had one destination to fill. From here on the kit has to
    // arrive in this folder as well, pruned in the same way.
    fs::create_directories(mpc3_expansions);
    const fs::path record = env_.root() / "mpc3 started";
    const fs::path launcher = env_.root() / "stand-in & co" / "mpc3";
    // Each start appends one line holding the argument count, so the file tells how often and with
    // how many arguments the program ran. The blanks and the & in its folder name would break an
    // unquoted shell command.
    test::write_bytes(launcher, "#!/bin/sh\necho \"$#\" >> '" + record.string() + "'\n");
    fs::permissions(launcher, fs::perms::owner_all);
    // Written while the server runs and after a send without a launcher, so the table has to be
    // read again for the next send. The key "mpc3" maps to the path of the program.
    test::write_bytes(env_.root() / "config" / "tessaloom" / "launchers.json", Json{{"mpc3", launcher.string()}}.dump());
    reply = post("/api/handoff/send-to-mpc3", Json::array({kit.string()}));  // positional form
    EXPECT_EQ(reply.at("message"), "Successfully installed '" + name + "' to " + installed.string() + " and revealed in MPC 3");
    EXPECT_TRUE(fs::exists(mpc3_expansions / name / (name + ".xtd")));
    EXPECT_FALSE(fs::exists(mpc3_expansions / name / "notes.txt"));
    EXPECT_FALSE(fs::exists(mpc3_expansions / name / "Stray.xpm"));
    // The stand-in runs on its own: its line may not be written yet when the file first appears.
    for (int i = 0; i < 500 && test::read_file(record).find('\n') == std::string::npos; ++i) {
        // 500 turns of 10 ms bound the wait at about five seconds; if no line comes, the
        // comparison below fails and the test does not hang.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(test::read_file(record), "0\n");  // once, with no arguments

    // A kit already in place: tidied, neither copied nor pruned.
    test::write_bytes(installed / "notes.txt", "kept");
    test::write_bytes(installed / "Another.xpm", "<MPCVObject/>");
    fs::remove_all(mpc3_expansions);
    reply = post("/api/handoff/send-to-mpc3", {{"kit_path", installed.string()}});
    EXPECT_EQ(reply.at("status"), "success");
    EXPECT_TRUE(fs::exists(installed / "notes.txt"));
    EXPECT_FALSE(fs::exists(installed / "Another.xpm"));  // tidying removes programs beside the track file

    // A kit folder that holds the installation folder: refused before anything is copied.
    reply = post("/api/handoff/send-to-mpc3", {{"kit_path", env_.home().string()}});
    EXPECT_EQ(reply.at("status"), "error");
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // reason open. The copy would have put the home folder into a folder below itself.
    EXPECT_EQ(reply.at("message").get<std::string>().rfind("Failed to copy to MPC Expansions: ", 0), 0u);
    EXPECT_FALSE(fs::exists(env_.home() / "Music" / "MPC Expansions" / env_.home().filename()));
}

TEST_F(ToolsRoutesTest, SendToMpc3RefusesAKitPathThatIsAFileBeforeMakingAnything) {
    const fs::path file = env_.root() / "Loose Kit";
    test::write_bytes(file, "not a kit");
    // A file does exist, so the answer is not the one for a missing kit: it comes from trying to
    // list the path and carries the system's reason.
    EXPECT_EQ(post("/api/handoff/send-to-mpc3", {{"kit_path", file.string()}}),
              Json({{"status", "error"},
                    {"message", "Failed to copy to MPC Expansions: Can't list " + file.string() + ": Not a directory"}}));
    EXPECT_FALSE(fs::exists(env_.home() / "Music"));
}

// The copy is pruned to what an MPC loads: a same-named folder that is not a kit keeps every
// file, in the installation folder and in the MPC 3 expansions folder alike.
TEST_F(ToolsRoutesTest, SendToMpc3LeavesASameNamedFolderThatIsNoKitUntouched) {
    const fs::path kit = generate_kit(env_.root() / "kits");
    const std::string name = kit.filename().string();
    const fs::path installed = env_.home() / "Music" / "MPC Expansions" / name;
    // The folder has the kit's name but no track file. Pruning after a merge would delete both
    // files, so it has to be recognised before the copy starts.
    test::write_bytes(installed / "diary.txt", "mine");
    test::write_bytes(installed / "photos" / "beach.jpg", "jpeg");

    Json reply = post("/api/handoff/send-to-mpc3", {{"kit_path", kit.string()}});
    EXPECT_EQ(reply.at("status"), "error");
    EXPECT_EQ(reply.at("message").get<std::string>().rfind("Failed to copy to MPC Expansions: ", 0), 0u) << reply;
    EXPECT_EQ(test::read_file(installed / "diary.txt"), "mine");
    EXPECT_TRUE(fs::exists(installed / "photos" / "beach.jpg"));
    EXPECT_FALSE(fs::exists(installed / (name + ".xtd")));

    fs::remove_all(installed);
    const fs::path mpc3_copy =
        env_.home() / "Library" / "Application Support" / "Akai" / "MPC 3" / "Expansions" / name;
    test::write_bytes(mpc3_copy / "diary.txt", "mine too");
    reply = post("/api/handoff/send-to-mpc3", {{"kit_path", kit.string()}});
    // The two places differ in outcome: a foreign folder in the installation folder fails the
    // request, while one in the MPC 3 folder is passed over and the send still succeeds.
    EXPECT_EQ(reply.at("status"), "success") << reply;
    EXPECT_TRUE(fs::exists(installed / (name + ".xtd")));
    EXPECT_EQ(test::read_file(mpc3_copy / "diary.txt"), "mine too");
    EXPECT_FALSE(fs::exists(mpc3_copy / (name + ".xtd")));
}

// Given the destination of a copied file, shrinks a track file to 3 bytes so that its size no
// longer matches the source. Other files stay whole, so a message can name exactly one path.
void cut_short(const fs::path& destination) {
    if (destination.extension() == ".xtd") fs::resize_file(destination, 3);
}

TEST_F(ToolsRoutesTest, ACopyLeftShortIsAFailureOfBothRoutes) {
    const fs::path kit = generate_kit(env_.root() / "kits");
    const std::string name = kit.filename().string();
    const fs::path volumes = env_.root() / "volumes";
    fs::create_directories(volumes / "CARD");
    test::ScopedVariable volume_root("TESSALOOM_VOLUME_ROOT", volumes.string());
    // The hook stays set until it is replaced, so it goes in after the kit is generated and is
    // taken out before the replies are checked.
    set_copied_file_hook_for_testing(cut_short);
    const Json drive = post("/api/mpc-310/sync-to-drive", {{"kit_folder", kit.string()}, {"drive_mount", (volumes / "CARD").string()}});
    const Json mpc3 = post("/api/handoff/send-to-mpc3", {{"kit_path", kit.string()}});
    set_copied_file_hook_for_testing(nullptr);
    EXPECT_EQ(drive, Json({{"status", "error"},
                           {"message", "Failed to copy kit files to drive: " +
                                           (volumes / "CARD" / "Expansions" / name / (name + ".xtd")).string() +
                                           " may be incomplete on destination"}}));
    EXPECT_EQ(mpc3, Json({{"status", "error"},
                          {"message", "Failed to copy to MPC Expansions: " +
                                          (env_.home() / "Music" / "MPC Expansions" / name / (name + ".xtd")).string() +
                                          " may be incomplete on destination"}}));
    // copy_dir_all itself: the short file is reported and the copy still completes.
    std::vector<fs::path> incomplete;
    set_copied_file_hook_for_testing(cut_short);
    // The copy returns ok and lists the short file through the third argument, so a caller that
    // must not accept partial files has to look at that list; both routes above answer such a copy
    // with an error.
    EXPECT_TRUE(copy_dir_all(kit, env_.root() / "copy", &incomplete).ok());
    set_copied_file_hook_for_testing(nullptr);
    EXPECT_EQ(incomplete, (std::vector<fs::path>{env_.root() / "copy" / (name + ".xtd")}));
    EXPECT_TRUE(fs::exists(env_.root() / "copy" / "notes.txt"));
}

// Without the right to mount: the volumes are the entries of TESSALOOM_VOLUME_ROOT.
TEST_F(ToolsRoutesTest, ListingAndSyncOverAVolumeRootFolder) {
    const fs::path volumes = env_.root() / "volumes";
    for (const char* name : {"CARD", ".hidden", "Tessaloom", "Macintosh HD"}) fs::create_directories(volumes / name);
    fs::create_directories(volumes / "CARD" / "Programs");
    test::ScopedVariable volume_root("TESSALOOM_VOLUME_ROOT", volumes.string());
    const Json listing = Json::parse(send("GET", "/api/mpc-310/detect-removable-drives").body);
    ASSERT_EQ(listing.at("drives").size(), 1u) << listing.dump();
    EXPECT_EQ(listing.at("drives").at(0).at("name"), "CARD");
    EXPECT_EQ(listing.at("drives").at(0).at("has_mpc_structure"), true);

    const fs::path kit = generate_kit(env_.root() / "kits");
    const std::string name = kit.filename().string();
    const Json sync = post("/api/mpc-310/sync-to-drive", {{"kit_folder", kit.string()}, {"drive_mount", (volumes / "CARD").string()}});
    EXPECT_EQ(sync.at("status"), "success") << sync.dump();
    EXPECT_EQ(sync.at("synced_path"), (volumes / "CARD" / "Expansions" / name).string());
    EXPECT_FALSE(fs::exists(volumes / "CARD" / "Expansions" / name / "Stray.xpm"));
    EXPECT_TRUE(fs::exists(volumes / "CARD" / "Expansions" / name / "notes.txt"));  // the drive copy is tidied, not pruned
    // Absolute, climbing at once, and climbing after a step down: from CARD, "a/../../x" ends at
    // volumes/x, which is why that path is checked for afterwards.
    for (const char* subfolder : {"/tmp", "../x", "a/../../x"}) {
        const Json refused = post("/api/mpc-310/sync-to-drive", {{"kit_folder", kit.string()},
                                                                 {"drive_mount", (volumes / "CARD").string()},
                                                                 {"subfolder", subfolder}});
        EXPECT_EQ(refused.at("message"), "Cannot write to target drive: the subfolder must stay inside the drive") << subfolder;
    }
    EXPECT_EQ(post("/api/mpc-310/sync-to-drive", {{"kit_folder", kit.string()}, {"drive_mount", (volumes / "Tessaloom").string()}})
                  .at("message"),
              "Cannot write to target drive: not a mounted removable drive");
    EXPECT_FALSE(fs::exists(volumes / "x"));
    EXPECT_FALSE(fs::exists(volumes / "Tessaloom" / "Expansions"));
}

// Real volumes where the desktop mounts removable media, in a private mount namespace.
class MountedDrivesTest : public DriveRoutesTest {};

TEST_F(MountedDrivesTest, ListingSyncAndAuditOverRealMounts) {
    // /mnt itself would be a volume if mounted over, so the volume under /mnt needs a mount point
    // on the machine's /mnt: a temporary empty folder, removed afterwards.
    std::string under_mnt_pattern = "/mnt/tessaloom-test-XXXXXX";
    // mkdtemp writes the final name over the X's in the string itself, so the pattern is read
    // again on the next line. When no folder can be made in /mnt, the test goes on without that
    // volume.
    const bool have_mnt = ::mkdtemp(under_mnt_pattern.data()) != nullptr;
    const fs::path under_mnt = have_mnt ? fs::path(under_mnt_pattern) : fs::path();
    const fs::path outside = env_.root() / "outside";
    fs::create_directories(outside);
    const fs::path kit_parent = env_.root() / "kits";

    TESSALOOM_IN_MOUNT_NAMESPACE([&] {
        // The media folder used below is named after the user, so USER has to match it before the
        // drives are looked up.
        test::ScopedVariable user("USER", "beatmaker");
        test::ScopedVariable volume_root("TESSALOOM_VOLUME_ROOT", std::nullopt);
        start();
        const fs::path media = "/media/beatmaker";
        const fs::path card = media / "MPC CARD";
        // An empty optional means mounted. The ull suffix is needed, as 3 << 30 does not fit a
        // 32-bit int; 3 GiB gives the "3.0 GB Free" expected later.
        ASSERT_EQ(test::mount_tmpfs(card, 3ull << 30), std::nullopt);
        ASSERT_EQ(test::mount_tmpfs(media / ".hidden", 1 << 20), std::nullopt);
        ASSERT_EQ(test::mount_tmpfs(media / "Tessaloom", 1 << 20), std::nullopt);
        ASSERT_EQ(test::mount_tmpfs(media / "SMALL", 500ull << 20), std::nullopt);
        fs::create_directories(media / "SMALL" / "Programs");
        test::write_bytes(media / "SMALL" / "FIRMWARE.IMG", "");
        test::write_bytes(media / "SMALL" / "update.img.zip", "");
        // The folder and files go in first, since nothing can be written after the remount.
        ASSERT_EQ(test::remount_read_only(media / "SMALL"), std::nullopt);
        // 256 KiB is too little for the kit, so the sync to TINY runs out of space.
        ASSERT_EQ(test::mount_tmpfs(media / "TINY", 256 << 10), std::nullopt);
        fs::create_directories(media / "Plain Folder");
        if (have_mnt) {
            ASSERT_EQ(test::mount_tmpfs(under_mnt, 1 << 20), std::nullopt);
        }

        // The listing: exactly the four, in mount order.
        const testing::RawResponse listing = send("GET", "/api/mpc-310/detect-removable-drives");
        ASSERT_EQ(listing.status, 200);
        const Json reply = Json::parse(listing.body);
        EXPECT_EQ(reply.at("status"), "success");
        std::vector<std::string> names;
        for (const Json& drive : reply.at("drives")) names.push_back(drive.at("name"));
        std::vector<std::string> expected = {"MPC CARD", "SMALL", "TINY"};
        if (have_mnt) expected.push_back(under_mnt.filename().string());
        EXPECT_EQ(names, expected) << listing.body;
        const Json& card_info = reply.at("drives").at(0);
        EXPECT_EQ(card_info.at("mount_path"), card.string());
        EXPECT_EQ(card_info.at("free_formatted"), "3.0 GB Free");
        EXPECT_EQ(card_info.at("total_bytes"), 3ull << 30);
        EXPECT_EQ(card_info.at("is_writable"), true);
        EXPECT_EQ(card_info.at("has_mpc_structure"), false);
        const Json& small = reply.at("drives").at(1);
        EXPECT_EQ(small.at("free_formatted"), "500 MB Free");
        EXPECT_EQ(small.at("is_writable"), false);
        EXPECT_EQ(small.at("has_mpc_structure"), true);
        EXPECT_EQ(small.at("has_programs_folder"), true);
        EXPECT_EQ(small.at("has_expansions_folder"), false);

        // The audit sees the same mounts with its own rules.
        const Json audit = Json::parse(send("GET", "/api/mpc-310/audit-hardware").body);
        std::vector<std::string> audited;
        for (const Json& volume : audit.at("volumes_scanned")) audited.push_back(volume.at("name"));
        // The audit shows Tessaloom, which the listing drops, and like the listing leaves out
        // .hidden.
        std::vector<std::string> audit_expected = {"MPC CARD", "Tessaloom", "SMALL", "TINY"};
        if (have_mnt) audit_expected.push_back(under_mnt.filename().string());
        EXPECT_EQ(audited, audit_expected);
        // SMALL has a Programs folder and still does not count as MPC hardware here, although the
        // listing sets has_mpc_structure for it.
        EXPECT_EQ(audit.at("mpc_hardware_detected"), Json::array({"MPC CARD"}));
        // The ending is compared without regard to case and must be the last one: FIRMWARE.IMG
        // counts, update.img.zip does not.
        EXPECT_EQ(audit.at("volumes_scanned").at(2).at("firmware_files"), Json::array({"FIRMWARE.IMG"}));

        // Sync with a trailing separator: the kit, tidied; the source untouched.
        const fs::path kit = generate_kit(kit_parent);
        const std::string name = kit.filename().string();
        // The name still has to come out as the kit's own despite the separator. No subfolder is
        // sent, and the reply names "Expansions", the default.
        Json sync = post("/api/mpc-310/sync-to-drive", {{"kit_folder", kit.string() + "/"}, {"drive_mount", card.string()}});
        const fs::path synced = card / "Expansions" / name;
        EXPECT_EQ(sync, Json({{"status", "success"},
                              {"synced_path", synced.string()},
                              {"drive_name", "MPC CARD"},
                              {"subfolder", "Expansions"},
                              {"message", "Successfully synced kit '" + name + "' to " + synced.string() +
                                              " on Standalone SD/USB Card!"}}));
        EXPECT_TRUE(fs::exists(synced / (name + ".xtd")));
        EXPECT_FALSE(fs::exists(synced / "Stray.xpm"));
        EXPECT_TRUE(fs::exists(kit / "Stray.xpm"));
        EXPECT_EQ(test::entry_names(synced / (name + "_[TrackData]")), test::entry_names(kit / (name + "_[TrackData]")));

        // "" puts the kit at the drive's root.
        sync = post("/api/mpc-310/sync-to-drive",
                    {{"kit_folder", kit.string()}, {"drive_mount", card.string()}, {"subfolder", ""}});
        EXPECT_EQ(sync.at("subfolder"), "");
        EXPECT_TRUE(fs::exists(card / name / (name + ".xtd")));

        auto message = [&](const Json& body) {
            const Json answer = post("/api/mpc-310/sync-to-drive", body);
            EXPECT_EQ(answer.at("status"), "error") << answer.dump();
            return answer.value("message", "");
        };
        EXPECT_EQ(message({{"kit_folder", "/no/kit"}, {"drive_mount", card.string()}}), "Kit folder does not exist: /no/kit");
        EXPECT_EQ(message({{"kit_folder", kit.string()}, {"drive_mount", "/media/beatmaker/GONE"}}),
                  "Drive mount does not exist: /media/beatmaker/GONE");
        // SMALL is listed but mounted read-only, and the failure comes before copying, hence
        // "Cannot write". TINY can be written to and fails during the copy, hence "Failed to
        // copy".
        EXPECT_EQ(message({{"kit_folder", kit.string()}, {"drive_mount", (media / "SMALL").string()}}),
                  "Cannot write to target drive: Read-only file system");
        const std::string full = message({{"kit_folder", kit.string()}, {"drive_mount", (media / "TINY").string()}});
        EXPECT_EQ(full.rfind("Failed to copy kit files to drive: ", 0), 0u) << full;
        EXPECT_NE(full.find("No space left on device"), std::string::npos) << full;

        // Requests that would write outside the drive.
        const std::string stay_inside = "Cannot write to target drive: the subfolder must stay inside the drive";
        // Joining an absolute path to the drive with the / operator would drop the drive part
        // altogether, so the kit would land in outside.
        EXPECT_EQ(message({{"kit_folder", kit.string()}, {"drive_mount", card.string()}, {"subfolder", outside.string()}}),
                  stay_inside);
        EXPECT_EQ(message({{"kit_folder", kit.string()}, {"drive_mount", card.string()}, {"subfolder", "Kits/../../x"}}),
                  stay_inside);
        // Escape/Kits has no ".." and is not absolute; only resolving the link on disk shows that
        // it leads off the card.
        fs::create_directory_symlink(outside, card / "Escape");
        EXPECT_EQ(message({{"kit_folder", kit.string()}, {"drive_mount", card.string()}, {"subfolder", "Escape/Kits"}}),
                  stay_inside);
        EXPECT_EQ(message({{"kit_folder", kit.string()}, {"drive_mount", (media / "Plain Folder").string()}}),
                  "Cannot write to target drive: not a mounted removable drive");
        EXPECT_EQ(message({{"kit_folder", kit.string()}, {"drive_mount", (media / "Tessaloom").string()}}),
                  "Cannot write to target drive: not a mounted removable drive");
        fs::create_directory_symlink(card, env_.root() / "card link");  // a link to a listed drive is that drive
        EXPECT_EQ(post("/api/mpc-310/sync-to-drive", {{"kit_folder", kit.string()}, {"drive_mount", (env_.root() / "card link").string()}})
                      .at("status"),
                  "success");
        // The media folder contains the card, so the copy would land inside its own source. The
        // copy's name would have been "beatmaker", the last part of the path.
        const std::string nested = message({{"kit_folder", media.string()}, {"drive_mount", card.string()}});
        EXPECT_EQ(nested.rfind("Failed to copy kit files to drive: ", 0), 0u) << nested;
        EXPECT_FALSE(fs::exists(card / "Expansions" / "beatmaker"));
        // A link at the kit's own place that leads off the drive is refused like such a subfolder.
        const fs::path linked_kit = kit_parent / "Linked Kit";
        // A copy under a new name is needed, since the earlier sync left a real folder at the
        // kit's own name in Expansions and the link could not be made there.
        fs::copy(kit, linked_kit, fs::copy_options::recursive);
        fs::create_directory_symlink(outside, card / "Expansions" / "Linked Kit");
        EXPECT_EQ(message({{"kit_folder", linked_kit.string()}, {"drive_mount", card.string()}}), stay_inside);
        // A kit path that is a file: refused before any folder is made for it.
        test::write_bytes(kit_parent / "Loose File", "not a kit");
        // Fresh is a new name, so its absence afterwards shows that the kit path is examined
        // before the drive is touched.
        EXPECT_EQ(message({{"kit_folder", (kit_parent / "Loose File").string()}, {"drive_mount", card.string()},
                           {"subfolder", "Fresh"}}),
                  "Failed to copy kit files to drive: Can't list " + (kit_parent / "Loose File").string() +
                      ": Not a directory");
        EXPECT_FALSE(fs::exists(card / "Fresh"));
        // Covers the absolute subfolder, the Escape link and the linked kit together: none of them
        // may have left anything here.
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_TRUE(fs::is_empty(media / "Plain Folder"));
    });
    // fs::remove deletes a folder only when it is empty, which this one still is: the volume was
    // mounted over it in the private namespace.
    if (have_mnt) fs::remove(under_mnt);
}

}  // namespace
}  // namespace tessaloom::kit_delivery
