/*
 * Calls the system handlers, the path helpers and the queue of recent samples directly, with no
 * server in between. Tests that resolve folders create a TempEnv first, so paths under the home
 * folder land in a temporary one and the folders they create stay out of the real home. Handler
 * replies are checked through their body, either parsed as JSON or compared as exact text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <regex>
#include <thread>

#include "json.h"
#include "mpc_exporter/output_folder.h"
#include "server/app_state.h"
#include "server/path_helpers.h"
#include "server/system_routes.h"
#include "support/temp_env.h"

namespace tessaloom {
namespace {

TEST(SystemRoutes, StatusAndBranding) {
    auto status = Json::parse(root_handler().body);
    EXPECT_EQ(status["status"], "ok");
    EXPECT_NE(status["message"].get<std::string>().find("Tessaloom"), std::string::npos);

    // Compared as text, so key order, version and colours are all fixed here, and a change to any
    // of them must be made in this string too.
    auto branding = studio_branding_handler().body;
    EXPECT_EQ(branding,
              R"({"manufacturer":"Corvane","product":"Tessaloom","tagline":"YOUR DRUMS. YOUR DIRECTION.",)"
              R"("version":"3.10.0","updates_url":null,"palette":{"yellow":"#f2cb58","blue":"#69a8f5",)"
              R"("green":"#76c7a2","red":"#ed7b79","copper":"#e6a176"}})");
}

TEST(SystemRoutes, BootIdIsBuiltOnceAndMatchesItsPattern) {
    // Eight threads ask for the id at once. Each writes only to its own slot, so no lock is
    // needed, and the slots are read only after all threads are joined.
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = get_boot_id(); });
    for (auto& thread : threads) thread.join();
    for (const auto& id : seen) EXPECT_EQ(id, seen.front());
    // Two lower-case hex numbers without leading zeros, the second at most eight digits long:
    // boot_1a_0 matches, boot_01_0 does not.
    EXPECT_TRUE(std::regex_match(seen.front(), std::regex("boot_[1-9a-f][0-9a-f]*_(0|[1-9a-f][0-9a-f]{0,7})")))
        << seen.front();
    auto reply = Json::parse(session_boot_id_handler().body);
    EXPECT_EQ(reply.dump(), Json({{"status", "success"}, {"boot_id", seen.front()}}).dump());
}

TEST(SystemRoutes, DefaultOutputFolderOrder) {
    test::TempEnv env;
    auto created = env.home() / "Music" / "MPC" / "Expansions";
    // With neither folder present, the call itself creates Music/MPC/Expansions, as the next check
    // confirms.
    EXPECT_EQ(resolve_default_output_dir(), created);
    EXPECT_TRUE(std::filesystem::is_directory(created));

    // Both folders exist from here on, so the changed answer shows that "MPC Expansions" is
    // preferred.
    std::filesystem::create_directories(env.home() / "Music" / "MPC Expansions");
    EXPECT_EQ(resolve_default_output_dir(), env.home() / "Music" / "MPC Expansions");

    auto reply = Json::parse(default_output_dir_handler().body);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply["path"], (env.home() / "Music" / "MPC Expansions").string());
}

TEST(SystemRoutes, DefaultOutputFolderFallsBackToDesktopWhenMusicCannotBeCreated) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    test::TempEnv env;
    // Desktop must be made before the home folder turns read-only, because after that neither it
    // nor Music can be created.
    std::filesystem::create_directories(env.home() / "Desktop");
    ::chmod(env.home().c_str(), 0555);
    // The mode is put back before the check, so the temporary home is writable again however the
    // comparison turns out.
    auto chosen = resolve_default_output_dir();
    ::chmod(env.home().c_str(), 0755);
    EXPECT_EQ(chosen, env.home() / "Desktop");
}

TEST(PathHelpers, CleanPathString) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"  \"/Users/me/Drums\"  ", "/Users/me/Drums"},
        {"/Users/me/My\\ Drums/Kick\\ 1.wav", "/Users/me/My Drums/Kick 1.wav"},
        {"\"'/a/b'\"", "/a/b"},
        {"\"/a/b", "/a/b"},
        {"/a/b'", "/a/b"},
        {"file:///a/My%20Drums", "/a/My%20Drums"},
        {"FILE:///a", "FILE:///a"},
        {"", ""},
        {"   ", ""},
        {"\"", ""},
        {"\xE2\x80\x83/a/b\xC2\xA0", "/a/b"},  // em space and no-break space are Unicode white space
        {"C:\\Samples\\Kick.wav", "C:\\Samples\\Kick.wav"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_path_string(c.input), c.expected) << c.input;
}

TEST(PathHelpers, PreviewCacheFolder) {
    test::TempEnv env;
    auto folder = get_preview_cache_dir().value();
    EXPECT_EQ(folder, env.home() / ".cache" / "tessaloom" / "preview_cache");
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    ::unsetenv("HOME");
    // Without HOME the function still returns a folder. Only its last component is checked, since
    // the parent depends on the system.
    auto fallback = get_preview_cache_dir().value();
    EXPECT_EQ(fallback.filename(), "tessaloom_preview_cache");
}

TEST(AppStateRecent, QueueKeepsFirstPlaceAndTheNewest128) {
    AppState state;
    state.recent_samples = std::make_shared<RecentSamples>();
    // The second "a" is dropped and the first keeps its place, giving a, b; the next call adds
    // only c.
    state.record_recent_samples({"a", "b", "a"});
    state.record_recent_samples({"b", "c"});
    EXPECT_EQ(std::vector<std::string>(state.recent_samples->paths.begin(), state.recent_samples->paths.end()),
              (std::vector<std::string>{"a", "b", "c"}));

    std::vector<std::string> many;
    // 130 distinct paths are two over the cap of 128, so the oldest, p0 and p1, fall out and p2
    // leads.
    for (int i = 0; i < 130; ++i) many.push_back("p" + std::to_string(i));
    AppState fresh;
    fresh.recent_samples = std::make_shared<RecentSamples>();
    fresh.record_recent_samples(many);
    EXPECT_EQ(fresh.recent_samples->paths.size(), 128u);
    EXPECT_EQ(fresh.recent_samples->paths.front(), "p2");
    fresh.record_recent_samples({"p50"});
    EXPECT_EQ(fresh.recent_samples->paths.front(), "p2") << "a queued path changes nothing";
    // A path not yet queued pushes out the oldest, so p2 goes and p3 moves to the front.
    fresh.record_recent_samples({"new"});
    EXPECT_EQ(fresh.recent_samples->paths.front(), "p3");
    EXPECT_EQ(fresh.recent_samples->paths.back(), "new");
    fresh.record_recent_samples({});
    EXPECT_EQ(fresh.get_recent_samples().size(), 128u);
    // A state whose recent_samples was never assigned must still give an empty list.
    EXPECT_TRUE(AppState{}.get_recent_samples().empty());
}

}  // namespace
}  // namespace tessaloom
