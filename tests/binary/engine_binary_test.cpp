// Drives the real executable: the desktop start-up (engine line, second instance refused) and the
// headless conversion switches. Needs a display (the test command runs it under xvfb-run) and
// port 8001, so these tests run one at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "platform/midi_input.h"
#include "support/jack_dummy_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Owns one running process and the test's ends of its three pipes. The value -1 marks a member as
// given up: a test that closes `in` or reaps the process itself must set it back to -1, or the
// destructor would act on a number that may by then belong to something else.
struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    int in = -1;

    // Also runs when a failed ASSERT leaves a test early. The kill comes before the wait because
    // the desktop program keeps serving and waitpid would otherwise block.
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (int fd : {out, err, in}) {
            if (fd >= 0) ::close(fd);
        }
    }

    // Reads from `fd` until `needle` shows up or the time is over.
    static std::string read_until(int fd, const std::string& needle, std::chrono::milliseconds limit) {
        std::string text;
        // The deadline is fixed once, so a child that trickles output cannot stretch the wait;
        // each poll gets just the time that is left.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (text.find(needle) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            auto n = ::read(fd, buffer, sizeof(buffer));
            // Zero means the writing end is closed. Time-out, error and end of input all return
            // the text gathered so far, so callers have to check its contents.
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
};

// Starts the program with `args` as its whole argument list, so the first entry is the program
// name. `home` serves both as HOME and as the working folder.
Child spawn(const std::vector<std::string>& args, const fs::path& home) {
    // Close-on-exec, so the child holds only the ends it was given: its standard input must see
    // the end of input when the test closes the writing end.
    int out[2], err[2], in[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made here do not inherit close-on-exec, so descriptors 0, 1 and 2 survive the
    // exec while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, home.c_str());

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // The user's own HOME and XDG_ settings are dropped so the child looks for its files under
        // the test's folder; HOME is added again below.
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0) continue;
        env_strings.push_back(entry);
    }
    env_strings.push_back("HOME=" + home.string());
    std::vector<char*> env;
    // These pointers refer into env_strings, which must be complete before they are taken and must
    // live until the spawn, since growing the vector could move the strings.
    for (auto& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_strings = args;
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, TESSALOOM_BINARY, &actions, nullptr, argv.data(), env.data()), 0);
    // After the spawn the test also closes its copies of the child's ends. While it held the
    // writing ends of out and err, reading them would never meet the end of input.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    child.out = out[0];
    child.err = err[0];
    child.in = in[1];
    return child;
}

class BinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep the folders of parallel runs and of different
        // tests apart.
        home_ = fs::temp_directory_path() / ("tessaloom-binary-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(home_);
    }
    void TearDown() override { fs::remove_all(home_); }
    fs::path home_;
};

// Blocks until the child ends, then clears pid so the destructor does not signal a process already
// reaped. Death by a signal gives -1, which no real exit code (0 to 255) can equal.
int exit_status(Child& child) {
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    child.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BinaryTest, HeadlessExportWritesOneFailureLineForAnIncompleteRequest) {
    auto child = spawn({"tessaloom", "--kit-format-export"}, home_);
    ASSERT_EQ(::write(child.in, "{}", 2), 2);
    ::close(child.in);
    child.in = -1;
    auto out = Child::read_until(child.out, "\n", std::chrono::seconds(10));
    auto err = Child::read_until(child.err, "\n", std::chrono::milliseconds(200));
    EXPECT_EQ(exit_status(child), 1);
    EXPECT_TRUE(out.starts_with(R"({"status":"error","message":)")) << out;
    // One read can bring in more than the first line, so the count also catches a second line that
    // arrived with it.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_EQ(err, "");
}

TEST_F(BinaryTest, EngineAnnouncesItselfAndASecondInstanceGivesUp) {
    // Any HTTP answer, whatever its status, means the port is taken; the result is false when no
    // response came.
    if (httplib::Client("127.0.0.1", 8001).Get("/")) GTEST_SKIP() << "another program already serves port 8001";
    auto first = spawn({"tessaloom"}, home_);
    auto announcement = Child::read_until(first.out, "\n", std::chrono::seconds(20));
    ASSERT_EQ(announcement.rfind("[Tessaloom] Native", 0), 0u) << announcement;
    EXPECT_NE(announcement.find("backend active on http://127.0.0.1:8001"), std::string::npos);

    httplib::Client client("127.0.0.1", 8001);
    auto status = client.Get("/");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 200);

    auto second = spawn({"tessaloom", "--Kit-Format-Export"}, home_);  // case differs: the app starts
    auto refusal = Child::read_until(second.err, "\n", std::chrono::seconds(10));
    EXPECT_NE(refusal.find("[Tessaloom] Port 8001 already in use or bind failed."), std::string::npos) << refusal;

    // The refused start must leave the first instance serving, so it has to answer twenty requests
    // in a row.
    for (int i = 0; i < 20; ++i) {
        auto again = client.Get("/api/session/boot-id");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 200);
    }
}

// Everything the child wrote on `fd` until it is closed or `limit` passes.
std::string read_all(int fd, std::chrono::milliseconds limit) {
    // The needle is one NUL byte, which text output does not contain, so reading goes on to the
    // end or the limit. A plain "\0" would make an empty needle, found at once.
    return Child::read_until(fd, std::string(1, '\0'), limit);
}

TEST_F(BinaryTest, WithoutAnyMidiServiceTheEngineStartsAndSaysNothingAboutMidi) {
    if (httplib::Client("127.0.0.1", 8001).Get("/")) GTEST_SKIP() << "another program already serves port 8001";
    if (tessaloom::platform::alsa_sequencer_available()) GTEST_SKIP() << "this machine has an ALSA sequencer";
    ::setenv("JACK_DEFAULT_SERVER", ("tessaloom-absent-" + std::to_string(::getpid())).c_str(), 1);
    // spawn copies the test's environment, so the variable is set before this call and can be
    // unset right after it.
    auto engine = spawn({"tessaloom"}, home_);
    ::unsetenv("JACK_DEFAULT_SERVER");
    auto announcement = Child::read_until(engine.out, "\n", std::chrono::seconds(20));
    ASSERT_NE(announcement.find("backend active"), std::string::npos) << announcement;

    httplib::Client client("127.0.0.1", 8001);
    auto devices = client.Get("/api/midi/devices");
    ASSERT_TRUE(devices);
    EXPECT_EQ(devices->body, R"({"status":"success","devices":[],"active_filter":"all"})");
    auto select = client.Post("/api/midi/select", R"({"device_id":"1"})", "application/json");
    ASSERT_TRUE(select);
    EXPECT_EQ(select->body,
              R"({"status":"error","message":"Failed to create MIDI input: no ALSA sequencer and no JACK server"})");

    ::kill(engine.pid, SIGTERM);
    // The SIGTERM ends the engine and so closes its standard error, which lets this return before
    // the five seconds are over.
    auto errors = read_all(engine.err, std::chrono::seconds(5));
    for (const char* word : {"ALSA", "alsa", "JACK", "jack", "Midi", "MIDI", "snd_seq"}) {
        EXPECT_EQ(errors.find(word), std::string::npos) << word << " in standard error:\n" << errors;
    }
}

TEST_F(BinaryTest, TheEngineListsAndHearsThePortsOfARunningJackServer) {
    if (httplib::Client("127.0.0.1", 8001).Get("/")) GTEST_SKIP() << "another program already serves port 8001";
    if (tessaloom::platform::alsa_sequencer_available()) GTEST_SKIP() << "this machine has an ALSA sequencer";
    tessaloom::testing::JackDummyServer jack;  // JACK_DEFAULT_SERVER names it for the engine too
    tessaloom::testing::VirtualMidiOutput pads("Test Pads", "MiniLab mkII");
    tessaloom::testing::VirtualMidiOutput keys("Test Keys", "Keystation 49");
    // Declared last, so the engine is killed first on leaving the test, then the ports go and the
    // server last.
    auto engine = spawn({"tessaloom"}, home_);
    auto announcement = Child::read_until(engine.out, "\n", std::chrono::seconds(20));
    ASSERT_NE(announcement.find("backend active"), std::string::npos) << announcement;

    httplib::Client client("127.0.0.1", 8001);
    auto devices = client.Get("/api/midi/devices");
    ASSERT_TRUE(devices);
    auto listed = tessaloom::Json::parse(devices->body)["devices"];
    ASSERT_EQ(listed.size(), 2u) << devices->body;
    EXPECT_EQ(listed[0]["name"], "Test Pads:MiniLab mkII");
    EXPECT_EQ(listed[0]["manufacturer"], "Arturia");
    EXPECT_EQ(listed[1]["name"], "Test Keys:Keystation 49");

    // 0x99 is a note-on with channel nibble 9, reported below as channel 10 because channels are
    // counted from one; 36 is the note and 100 the velocity.
    keys.send({0x99, 36, 100});
    std::string body;
    // The note arrives asynchronously, so the test polls up to 100 times at 20 ms, about two
    // seconds, and stops at the first body that holds it.
    for (int i = 0; i < 100 && body.find("note_on") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto poll = client.Get("/api/midi/poll");
        ASSERT_TRUE(poll);
        body = poll->body;
    }
    auto events = tessaloom::Json::parse(body)["events"];
    ASSERT_EQ(events.size(), 1u) << body;
    EXPECT_EQ(events[0]["device_name"], "Test Keys:Keystation 49");
    EXPECT_EQ(events[0]["channel"], 10);
}

}  // namespace
