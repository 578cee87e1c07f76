// The suite list and launch, and the notification of the sibling enhancer. These tests use the
// enhancer's fixed port 8000 and the process list, which belong to the whole machine, so
// everything that depends on them runs in one test, in sequence.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "handoff/handoff_manager.h"
#include "server/app_state.h"
#include "support/temp_env.h"
#include "support/test_server.h"

extern char** environ;

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::make_request;
using testing::raw_request;
using testing::RawResponse;
using testing::TestServer;

// A file that is missing or cannot be opened reads as an empty string, not as an error. The
// process scan and the waits on a log that does not exist yet rely on this.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream closes on return, so the bytes are on file before the next request reads them, and a
// script written here is no longer open for writing when it is started.
void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Polls every 10 ms. The condition is tested once more after the deadline, so it runs at least
// once even with a limit of zero. The limit does not interrupt a condition that is itself slow.
template <class Condition>
bool wait_for(Condition condition, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// Children of this process that have ended and not been collected.
int zombie_children() {
    int zombies = 0;
    const std::string parent = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string stat = read_bytes(entry.path() / "stat");
        // The command name stands in parentheses and may hold spaces or ')' itself, so the fields
        // are counted from the last ')'. In "12 (a) b) Z 7", skipping two characters from there
        // leaves "Z 7": the state, then the parent id. Entries of /proc without such a text, and
        // processes that ended meanwhile, are skipped.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state, ppid;
        fields >> state >> ppid;
        if (ppid == parent && state == "Z") ++zombies;
    }
    return zombies;
}

// Accepts connections into its backlog on 127.0.0.1:8000 and never answers.
class SilentListener {
public:
    // Nothing is accepted here: once listen succeeds, the kernel completes connections into the
    // backlog by itself, which is enough for a port probe to find the port open.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(8000);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 16) == 0;
    }
    // Closing the kept connection is what ends a notification still waiting for its answer.
    ~SilentListener() {
        if (accepted_ >= 0) ::close(accepted_);
        ::close(fd_);
    }
    bool bound() const { return bound_; }
    // Waits for a connection that sends a request starting with `start` and keeps it open,
    // unanswered; connections of the port probes (which send nothing) are closed on the way.
    bool receive_request(const std::string& start, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // Waits in slices of 50 ms so that the deadline is checked again even when nobody
            // connects.
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) != 1) continue;
            const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            pollfd reading{connection, POLLIN, 0};
            char buffer[256] = {};
            ssize_t got = 0;
            // A peer that closes without sending also wakes the poll. recv then returns 0, and the
            // connection is dropped as a probe.
            if (::poll(&reading, 1, 1000) == 1) got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got > 0 && std::string(buffer, static_cast<std::size_t>(got)).rfind(start, 0) == 0) {
                // Ownership passes to the object. The destructor closes this connection, while the
                // others are closed within the loop.
                accepted_ = connection;
                return true;
            }
            ::close(connection);
        }
        return false;
    }

private:
    int fd_ = -1;
    int accepted_ = -1;
    bool bound_ = false;
};

// The sibling enhancer's engine as far as the notification goes: records what it receives.
class EnhancerStandIn {
public:
    struct Received {
        std::string method, path, body, content_type, content_length;
    };
    EnhancerStandIn() {
        // The pattern matches any path, so a POST to a wrong one is recorded and fails the path
        // check instead of vanishing as a 404.
        server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            received_.push_back({request.method, request.path, request.body, request.get_header_value("Content-Type"),
                                 request.get_header_value("Content-Length")});
            response.set_content("{}", "application/json");
        });
        // SO_REUSEADDR: the previous listener's closed connections still hold the port in TIME_WAIT.
        server_.set_socket_options([](socket_t sock) {
            int on = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        });
        bound_ = server_.bind_to_port("127.0.0.1", 8000);
        // The port is bound before the thread starts, so a failure shows in bound() and no thread
        // is made. Waiting for the running state means that the destructor's stop() meets a loop
        // that has begun.
        if (bound_) thread_ = std::thread([this] { server_.listen_after_bind(); });
        if (bound_) wait_for([this] { return server_.is_running(); });
    }
    ~EnhancerStandIn() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    bool bound() const { return bound_; }
    // Returns a copy taken under the lock, because the server's threads may append while the test
    // looks at the result.
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Received> received_;
    bool bound_ = false;
};

class HandoffSuites : public ::testing::Test {
protected:
    HandoffSuites() : server_(make_state()) {}

    static AppState make_state() {
        AppState state;
        state.handoff_manager = std::make_shared<HandoffManager>();
        return state;
    }

    // A status other than 200 is reported but does not stop the helper; the body is parsed in
    // either case. Refused launches also come with 200 and carry their error in the JSON.
    Json post(const std::string& target, const std::string& body) {
        auto response = raw_request(server_.port(), make_request("POST", target,
                                                                 {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}}, body));
        EXPECT_EQ(response.status, 200) << response.body;
        return Json::parse(response.body);
    }

    Json suites() {
        auto response = raw_request(server_.port(), make_request("GET", "/api/handoff/suites", {{"Host", "127.0.0.1:8001"}}));
        EXPECT_EQ(response.status, 200);
        const Json reply = Json::parse(response.body);
        EXPECT_EQ(reply["status"], "success");
        return reply["suites"];
    }

    // Gives the reply as compact text, so a comparison with a literal also fails on an extra key
    // or a changed key order.
    std::string launch(const std::string& id) {
        return post("/api/handoff/launch", Json({{"suite_id", id}}).dump()).dump();
    }

    void configure_launchers(const Json& table) {
        write_bytes(env_.home() / ".config/tessaloom/launchers.json", table.dump());
    }

    // Declared before the server, so the temporary environment is set up first and outlives it.
    test::TempEnv env_;
    TestServer server_;
};

TEST_F(HandoffSuites, ProbesOfTheEnhancerPortAndTheProcessList) {
    const std::string home = env_.home().string();
    // Nothing installed, nothing listening, nothing running.
    const Json nothing = suites();
    std::string expected_text = R"json([
      {"id":"tessaloom","name":"Tessaloom","description":"Generative Beat Kit Studio, 64-Zone MPCe Engine & Clip Matrix",
       "is_available":true,"is_running":true,"port":8001,"app_path":"/Applications/Tessaloom.app"},
      {"id":"brightwell_enhancer","name":"Brightwell Enhancer",
       "description":"Resonance Notching, Mud Removal, Transient Shaping & Vibe Mastering",
       "is_available":false,"is_running":false,"port":8000,"app_path":"HOME/Applications/Brightwell Enhancer.app"},
      {"id":"expansion_builder","name":"Quarryline Builder",
       "description":"Standard MPC Browser Naming, Themed Meanings & Artwork Prompts",
       "is_available":true,"is_running":true,"port":null,"app_path":"HOME/Desktop/Quarryline Builder.app"},
      {"id":"mpc3","name":"MPC 3 Desktop Software (v3.10)","description":"MPC 3 Desktop Sampler & Hardware Host",
       "is_available":false,"is_running":false,"port":null,"app_path":"/Applications/MPC 3.app"},
      {"id":"external_editor","name":"iZotope RX / External Audio Editor",
       "description":"Spectral Repair, De-noise & Surgical Sample Editing",
       "is_available":true,"is_running":false,"port":null,"app_path":null}])json";
    // Steps past each inserted path before searching again. Otherwise a home folder with "HOME" in
    // its own path would be replaced inside itself without end.
    for (auto at = expected_text.find("HOME"); at != std::string::npos; at = expected_text.find("HOME", at)) {
        expected_text.replace(at, 4, home);
        at += home.size();
    }
    const Json expected = Json::parse(expected_text);
    // Comparing the whole array also fixes the row order, on which the later indexes depend: 1 is
    // the enhancer, 3 the MPC software.
    EXPECT_EQ(nothing, expected);

    // The enhancer's bundle in ~/Applications makes it available, not running.
    fs::create_directories(env_.home() / "Applications/Brightwell Enhancer.app");
    EXPECT_TRUE(suites()[1]["is_available"]);
    EXPECT_FALSE(suites()[1]["is_running"]);
    // Removed again so that in the next block only the listener can make the enhancer available.
    fs::remove(env_.home() / "Applications/Brightwell Enhancer.app");

    {
        // A listener that never answers: the enhancer row is up, and a send to it still answers at once.
        SilentListener listener;
        ASSERT_TRUE(listener.bound()) << "port 8000 is taken on this machine";
        const Json rows = suites();
        EXPECT_TRUE(rows[1]["is_available"]);
        EXPECT_TRUE(rows[1]["is_running"]);
        const auto start = std::chrono::steady_clock::now();
        const Json sent = post("/api/handoff/send", R"({"source_suite":"a","target_suite":"brightwell_enhancer","title":"t"})");
        EXPECT_EQ(sent["status"], "success");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        // The notification did go out (and is left hanging until the listener closes).
        EXPECT_TRUE(listener.receive_request("POST /api/handoff/notify HTTP/1.1", 5s));
    }

    {
        EnhancerStandIn enhancer;
        ASSERT_TRUE(enhancer.bound()) << "port 8000 is taken on this machine";
        // All seven sends must succeed, but only two may reach the enhancer: near spellings, other
        // suites and "any" are stored without a notification.
        for (const char* target : {"Brightwell Enhancer", "BRIGHTWELL ENHANCER", "brightwell-enhancer", "Brightwell enhancer",
                                   "Tessaloom", "any", "brightwell_enhancer"}) {
            const Json sent =
                post("/api/handoff/send", Json({{"source_suite", "a"}, {"target_suite", target}, {"title", "t"}}).dump());
            EXPECT_EQ(sent["status"], "success") << target;
        }
        // The replies do not wait for the notifications, so these may arrive after the last send
        // has returned.
        EXPECT_TRUE(wait_for([&] { return enhancer.received().size() >= 2; }));
        std::this_thread::sleep_for(300ms);  // room for a wrong third one to arrive
        const auto received = enhancer.received();
        ASSERT_EQ(received.size(), 2u);
        for (const auto& request : received) {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.path, "/api/handoff/notify");
            EXPECT_EQ(request.body, "");
            EXPECT_EQ(request.content_type, "");
        }
    }

    // A process whose command line holds "MPC 3" counts as the MPC software running.
    std::string name = "MPC 3 stand-in";
    std::string seconds = "30";
    char* arguments[] = {name.data(), seconds.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, "/bin/sleep", nullptr, nullptr, arguments, environ), 0);
    // Kept in a variable and checked only after the child is killed and collected, so a failure
    // leaves no process behind.
    const bool seen = wait_for([&] { return suites()[3]["is_running"].get<bool>(); });
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(seen);
    // A running process alone does not make the suite available; that takes an installed
    // application.
    EXPECT_FALSE(suites()[3]["is_available"]);
    // Waited for, not read once: a test running beside this one may briefly start a program
    // whose arguments name an "MPC 3" folder (a reveal of an installed kit, say).
    EXPECT_TRUE(wait_for([&] { return !suites()[3]["is_running"].get<bool>(); }));
}

TEST_F(HandoffSuites, LaunchMessagesWithoutLaunchers) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"brightwell_enhancer", R"({"status":"success","message":"Brightwell Enhancer is embedded directly in this application"})"},
        {"mpc3", R"({"status":"error","message":"MPC 3.app not found in /Applications"})"},
        {"expansion_builder", R"({"status":"success","message":"Quarryline Builder is embedded directly in this application"})"},
        {"external_editor",
         R"({"status":"error","message":"No dedicated external editor found; can open files directly with system default"})"},
        {"tessaloom", R"({"status":"error","message":"Unknown suite id 'tessaloom'"})"},
        {"", R"({"status":"error","message":"Unknown suite id ''"})"},
        {"MPC3", R"({"status":"error","message":"Unknown suite id 'MPC3'"})"},
        {"Brightwell_Enhancer", R"({"status":"error","message":"Unknown suite id 'Brightwell_Enhancer'"})"},
    };
    // Ids are matched exactly: "MPC3" and an empty id are unknown, and the server's own id cannot
    // be launched either.
    for (const auto& [id, reply] : cases) EXPECT_EQ(launch(id), reply) << id;
    // An unreadable table configures nothing.
    write_bytes(env_.home() / ".config/tessaloom/launchers.json", "{\"mpc3\": ");
    EXPECT_EQ(launch("mpc3"), R"({"status":"error","message":"MPC 3.app not found in /Applications"})");
}

TEST_F(HandoffSuites, LaunchThroughConfiguredLaunchers) {
    // The spaces, '&' and ';' would split the command if the path went through a shell, so a
    // successful run shows that it is started as one path.
    const fs::path folder = env_.root() / "stand ins & tools; v2";
    const fs::path script = folder / "mpc stand-in & co; run.sh";
    const fs::path log = env_.root() / "runs.log";
    // Each run appends one line: the argument count, then every argument in brackets. Without
    // arguments that is "run 0". The newline is written last, so finding it means the line is
    // complete.
    write_bytes(script, "#!/bin/sh\nprintf 'run %s' \"$#\" >> '" + log.string() +
                            "'\nfor a in \"$@\"; do printf ' [%s]' \"$a\" >> '" + log.string() +
                            "'; done\nprintf '\\n' >> '" + log.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    // Exists but lacks the execute bit, so it counts as configured and fails only when it is
    // started.
    const fs::path not_executable = folder / "editor";
    write_bytes(not_executable, "#!/bin/sh\n");
    fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
    // One entry for each case: a program that runs, a file that cannot be executed, a relative
    // path and a value that is not a string.
    configure_launchers({{"mpc3", script.string()},
                         {"external_editor", not_executable.string()},
                         {"expansion_builder", "relative/builder"},
                         {"brightwell_enhancer", 42}});

    EXPECT_EQ(launch("mpc3"), R"({"status":"success","message":"Launched MPC 3 Desktop"})");
    ASSERT_TRUE(wait_for([&] { return read_bytes(log).find('\n') != std::string::npos; }));
    // The launched script is a child of this process, since the server runs inside it. It must be
    // collected after it ends, or it would stay as a zombie.
    EXPECT_TRUE(wait_for([] { return zombie_children() == 0; }));
    EXPECT_EQ(read_bytes(log), "run 0\n");  // started once, with no arguments

    EXPECT_EQ(launch("external_editor"), R"({"status":"error","message":"Failed to launch iZotope RX: Permission denied"})");
    // Entries that are not absolute paths configure nothing.
    EXPECT_EQ(launch("expansion_builder"),
              R"({"status":"success","message":"Quarryline Builder is embedded directly in this application"})");
    EXPECT_EQ(launch("brightwell_enhancer"),
              R"({"status":"success","message":"Brightwell Enhancer is embedded directly in this application"})");

    const Json rows = suites();
    EXPECT_EQ(rows[3]["app_path"], script.string());
    EXPECT_TRUE(rows[3]["is_available"]);
    EXPECT_EQ(rows[4]["app_path"], not_executable.string());
    // The rejected relative entry leaves the row with its usual path.
    EXPECT_EQ(rows[2]["app_path"], (env_.home() / "Desktop/Quarryline Builder.app").string());

    // A configured path that does not exist reads as not installed, with the usual messages.
    configure_launchers({{"mpc3", (folder / "gone").string()}, {"external_editor", (folder / "gone").string()}});
    // The new table takes effect without restarting the server.
    EXPECT_EQ(launch("mpc3"), R"({"status":"error","message":"MPC 3.app not found in /Applications"})");
    EXPECT_FALSE(suites()[3]["is_available"]);
    EXPECT_TRUE(suites()[4]["app_path"].is_null());
    // Still a single line: none of the launches after the first one started the script again.
    EXPECT_EQ(read_bytes(log), "run 0\n");
}

}  // namespace
}  // namespace tessaloom
