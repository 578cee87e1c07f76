#include "platform/launchers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_env.h"
#include "support/thread_starvation.h"

namespace tessaloom::platform {
namespace {

namespace fs = std::filesystem;

void write_table(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

TEST(Launchers, TableLookup) {
    test::TempEnv env;
    const fs::path file = env.home() / ".config/tessaloom/launchers.json";
    EXPECT_EQ(launchers_file(), file);
    EXPECT_FALSE(configured_launcher(launcher_ids::mpc3));  // no file

    struct Case {
        std::string text;
        std::optional<fs::path> mpc3;
    };
    const std::vector<Case> cases = {
        {R"({"mpc3":"/opt/MPC 3/mpc3"})", fs::path("/opt/MPC 3/mpc3")},
        {R"({"external_editor":"/usr/bin/x","mpc3":"/a/b"})", fs::path("/a/b")},
        {R"({"mpc3":"mpc3"})", std::nullopt},
        {R"({"mpc3":"./mpc3"})", std::nullopt},
        {R"({"mpc3":null})", std::nullopt},
        {R"({"mpc3":["/a"]})", std::nullopt},
        {R"({"MPC3":"/a"})", std::nullopt},
        {R"(["mpc3","/a"])", std::nullopt},
        {R"({"mpc3":"/a")", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        write_table(file, c.text);
        EXPECT_EQ(configured_launcher(launcher_ids::mpc3), c.mpc3) << c.text;
    }

    // XDG_CONFIG_HOME wins when it is an absolute path.
    const fs::path elsewhere = env.root() / "config";
    write_table(elsewhere / "tessaloom/launchers.json", R"({"mpc3":"/elsewhere"})");
    ::setenv("XDG_CONFIG_HOME", elsewhere.c_str(), 1);
    EXPECT_EQ(configured_launcher(launcher_ids::mpc3), fs::path("/elsewhere"));
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(launchers_file(), file);
    ::unsetenv("XDG_CONFIG_HOME");

    // A folder in the table's place configures nothing (and does not block).
    fs::remove(file);
    fs::create_directories(file);
    EXPECT_FALSE(configured_launcher(launcher_ids::mpc3));
}

TEST(Launchers, StartFailuresCarryTheSystemText) {
    test::TempEnv env;
    EXPECT_EQ(start_application(env.root() / "missing").error(), "No such file or directory");
    EXPECT_EQ(start_application(env.root()).error(), "Permission denied");
}

// With no thread to wait for it, a started program still counts as started, and the next launch
// collects it once it has ended rather than leaving a zombie behind.
TEST(Launchers, AStartWithoutASpareThreadSucceedsAndIsCollectedLater) {
    const std::optional<int> outcome = test::run_without_spare_threads([] {
        if (!start_application("/bin/true")) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the first has ended by now
        if (!start_application("/bin/sleep")) return 2;  // no argument: fails at once, unwaited too
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Exactly one ended child is left uncollected: the second. The first was collected.
        int status = 0;
        if (::waitpid(-1, &status, WNOHANG) <= 0) return 3;
        if (::waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD) return 4;
        return 0;
    });
    if (!outcome) GTEST_SKIP() << "threads could not be starved here";
    EXPECT_EQ(*outcome, 0);
}

}  // namespace
}  // namespace tessaloom::platform
