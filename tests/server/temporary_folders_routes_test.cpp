// The engine's fixed-name folders in the shared temporary folder (dropped samples, extracted
// transients, morphed samples, the preview cache), over real HTTP with the engine running as an
// ordinary user: when another user made those names first, as folders open to everyone or as
// links to a folder elsewhere, every route still succeeds, writes into a folder of its own
// user's, and nothing reaches the other user's folders or the links' target.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/database_manager.h"
#include "expansion_builder/builder_state.h"
#include "expansion_builder/image_fixtures.h"
#include "json.h"
#include "server/app_state.h"
#include "support/kit_files.h"
#include "support/library_fixtures.h"
#include "support/test_server.h"
#include "support/test_wav.h"
#include "support/unprivileged_user.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// Inside the child's own /tmp (see unprivileged_user.h).
const fs::path temporary = "/tmp/engine-tmp";
const fs::path inputs = "/tmp/inputs";
const fs::path elsewhere = "/tmp/elsewhere";

const std::vector<std::string> fixed_names = {"MPC_Dropped_Samples", "mpc_extracted_transients",
                                              "mpc_morphed_samples", "tessaloom_preview_cache"};

enum class Squatted { folders_open_to_all, links_to_elsewhere };

// Root's part: the temporary folder (sticky, like /tmp), the inputs the engine reads, and the
// four names taken first.
void prepare_as_another_user(Squatted how) {
    fs::create_directories(temporary);
    fs::permissions(temporary, fs::perms::all | fs::perms::sticky_bit);
    fs::create_directories(inputs);
    fs::permissions(inputs, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < 16; ++i) hits.push_back(i * 5512 + 100);
    test::write_wav(inputs / "break.wav", test::clicks(44100, 2.0, hits), test::WavSpec{});
    fs::permissions(inputs / "break.wav", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                              fs::perms::others_read);
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::all);
    for (const std::string& name : fixed_names) {
        if (how == Squatted::folders_open_to_all) {
            fs::create_directories(temporary / name);
            fs::permissions(temporary / name, fs::perms::all);
        } else {
            fs::create_directory_symlink(elsewhere, temporary / name);
        }
    }
}

struct Reply {
    int status = 0;
    Json body;
};

Reply send(int port, const std::string& target, const std::string& body, const std::string& type) {
    const auto raw = testing::raw_request(
        port, testing::make_request("POST", target, {{"Host", "127.0.0.1:8001"}, {"Content-Type", type}}, body));
    Reply reply{raw.status, Json::parse(raw.body, nullptr, false)};
    EXPECT_EQ(raw.status, 200) << target << ": " << raw.body;
    return reply;
}

// The user's part: the engine and its requests, then what landed where.
void run_the_routes_as_the_user() {
    ::setenv("TMPDIR", temporary.c_str(), 1);
    // Without a home the drop folder and the preview cache are the temporary folder's.
    ::unsetenv("HOME");
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(::geteuid(), test::unprivileged_uid);
    const fs::path mine = "/tmp/user";
    fs::create_directories(mine);
    ASSERT_EQ(::chdir(mine.c_str()), 0);

    AppState state;
    state.database = std::make_shared<DatabaseManager>(test::make_database(mine / "library.db"));
    state.builder_state = std::make_shared<ExpansionBuilderState>();
    testing::TestServer server(state);
    const std::string loop = (inputs / "break.wav").string();
    const std::string suffix = "-" + std::to_string(test::unprivileged_uid);

    const Reply hit = send(server.port(), "/api/loop/extract-transient", Json{{"loop_path", loop}}.dump(),
                           "application/json");
    ASSERT_EQ(hit.body["status"], "ok") << hit.body.dump();
    EXPECT_EQ(fs::path(hit.body["output_path"].get<std::string>()).parent_path(),
              temporary / ("mpc_extracted_transients" + suffix));

    const Reply morph = send(server.port(), "/api/duplicates/tweak-morph",
                             Json{{"filepath", loop}, {"tweak_vibe", "max_punch"}}.dump(), "application/json");
    ASSERT_EQ(morph.body["status"], "ok") << morph.body.dump();
    EXPECT_EQ(fs::path(morph.body["output_path"].get<std::string>()).parent_path(),
              temporary / ("mpc_morphed_samples" + suffix));

    const Reply drop = send(server.port(), "/api/enhancer/upload-sample?filename=dropped.wav",
                            test::read_file(inputs / "break.wav"), "application/octet-stream");
    ASSERT_EQ(drop.body["status"], "success") << drop.body.dump();
    EXPECT_EQ(fs::path(drop.body["filepath"].get<std::string>()).parent_path(),
              temporary / ("MPC_Dropped_Samples" + suffix));

    const Reply cover = send(server.port(), "/api/builder/upload-artwork",
                             test::two_colour_png(40, 40, {255, 0, 0}, {0, 0, 255}), "image/png");
    ASSERT_EQ(cover.body["status"], "success") << cover.body.dump();
    EXPECT_EQ(fs::path(cover.body["artwork_path"].get<std::string>()).parent_path(),
              temporary / ("tessaloom_preview_cache" + suffix));

    for (const std::string& name : fixed_names) {
        SCOPED_TRACE(name);
        struct stat info {};
        ASSERT_EQ(::lstat((temporary / (name + suffix)).c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, test::unprivileged_uid);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        // The other user's name is as it was: an empty folder of theirs, or the link.
        ASSERT_EQ(::lstat((temporary / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        if (S_ISDIR(info.st_mode)) {
            EXPECT_TRUE(fs::is_empty(temporary / name));
        }
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(TemporaryFolderRoutes, FoldersAnotherUserMadeFirstAreNotUsed) {
    TESSALOOM_AS_UNPRIVILEGED_USER([] { prepare_as_another_user(Squatted::folders_open_to_all); },
                                   "TemporaryFolderRoutes.DISABLED_AsTheUser");
}

TEST(TemporaryFolderRoutes, LinksInTheirPlaceAreNeverWrittenThrough) {
    TESSALOOM_AS_UNPRIVILEGED_USER([] { prepare_as_another_user(Squatted::links_to_elsewhere); },
                                   "TemporaryFolderRoutes.DISABLED_AsTheUser");
}

// The user part of the two tests above, started by them.
TEST(TemporaryFolderRoutes, DISABLED_AsTheUser) { TESSALOOM_USER_PART([] { run_the_routes_as_the_user(); }); }

}  // namespace
}  // namespace tessaloom
