// A whole session of the application as a user has it: the real executable (engine and window)
// started under a display, a library of 50,000 distinct generated one-shots added through
// POST /api/library/add-path, then twelve quick builds (POST /api/auto/generate-kit, trap with
// the punchy kick, 16 pads, mastered) and twelve 64-zone generations (POST /api/generate, no
// language model listening), then a rest. It prints the process's memory (resident and
// proportional set size, VmRSS and Pss of the application process itself, not of WebKit's helper
// processes) after the scan, after each build, five seconds after the last one and when idle
// (40 seconds after it, once the engine has let its kept pools go), and every build's time.
//
// Goals, as medians over the sessions (at least five):
// - after the second build of each kind, the ten more builds of that kind grow the process by at
//   most 30 MB in total (quick_growth_mb, generate_growth_mb);
// - once idle after the session, the process is within 50 MB of its size after the scan
//   (idle_over_scan_mb);
// - a warm quick build (the third to twelfth) takes under 0.25 s (quick_warm_ms), the first one
//   after the start under 1 s (quick_first_ms).
//
// The application binds 127.0.0.1:8001 and opens a window, so run the benchmark in a network
// namespace of its own under a display, for example
//   unshare --net bash -c 'ip link set lo up; xvfb-run -a build/tessaloom_bench
//       --benchmark_filter=WholeSession'
// The application is the `tessaloom` beside the benchmark binary, or TESSALOOM_BINARY. The
// sessions' number is TESSALOOM_SESSIONS (default 5). Timings depend on the machine's load; the
// memory figures do not.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/distinct_library.h"
#include "support/side_by_side.h"
#include "support/temp_env.h"
#include "support/test_server.h"

extern char** environ;

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int engine_port = 8001;
constexpr std::size_t library_size = 50000;
constexpr int builds_per_kind = 12;
constexpr double mebibyte = 1024.0 * 1024.0;
constexpr std::chrono::seconds rest{5};
// The engine lets its kept pools go after half a minute without a kit.
constexpr std::chrono::seconds idle_after{40};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// VmRSS and Pss of a process, in MB; zeros when it cannot be read.
struct Memory {
    double rss_mb = 0;
    double pss_mb = 0;
};

double kb_field(const fs::path& file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1));
    }
    return 0.0;
}

Memory memory_of(pid_t pid) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    return {kb_field(proc / "status", "VmRSS") * 1024.0 / mebibyte,
            kb_field(proc / "smaps_rollup", "Pss") * 1024.0 / mebibyte};
}

std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::optional<testing::RawResponse> post(const std::string& target, const std::string& body) {
    try {
        return testing::raw_request(
            engine_port, testing::make_request("POST", target,
                                               {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                               body));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool engine_answers() {
    try {
        return testing::raw_request(engine_port, testing::make_request("GET", "/", {{"Host", "127.0.0.1:8001"}}))
                   .status == 200;
    } catch (const std::exception&) {
        return false;
    }
}

fs::path application_path() {
    if (const char* given = std::getenv("TESSALOOM_BINARY")) return given;
    return fs::read_symlink("/proc/self/exe").parent_path() / "tessaloom";
}

// The application in a process group of its own, with its own home and data folders.
class Application {
public:
    explicit Application(const fs::path& home) {
        std::vector<std::string> env_text{"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                          "XDG_CONFIG_HOME=" + (home / "config").string(),
                                          "XDG_CACHE_HOME=" + (home / "cache").string()};
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0) env_text.push_back(entry);
        }
        std::vector<char*> env;
        for (std::string& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        std::string binary = application_path().string();
        char* argv[] = {binary.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const std::string working = home.string();
        // The working folder holds no "data" entry, so the library lives under XDG_DATA_HOME.
        const int here = ::open(".", O_RDONLY | O_DIRECTORY);
        if (::chdir(working.c_str()) == 0 &&
            ::posix_spawn(&pid_, binary.c_str(), &actions, &attributes, argv, env.data()) != 0) {
            pid_ = 0;
        }
        if (here >= 0) {
            (void)::fchdir(here);
            ::close(here);
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~Application() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGTERM);  // the group this benchmark started: the window and its helpers
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = 0;
};

struct Session {
    double scan_s = 0;
    Memory started;
    Memory after_scan;
    std::vector<double> quick_ms;
    std::vector<Memory> after_quick;
    std::vector<double> generate_ms;
    std::vector<Memory> after_generate;
    Memory resting;  // a few seconds after the last build
    Memory idle;     // once the kept pools have been let go
};

void print_builds(const char* what, const std::vector<double>& times, const std::vector<Memory>& memory) {
    std::printf("  %s:", what);
    for (std::size_t i = 0; i < times.size(); ++i) {
        std::printf(" %.0fms/%.0f/%.0fMB", times[i], memory[i].rss_mb, memory[i].pss_mb);
    }
    std::printf("\n");
}

std::optional<Session> run_session(const fs::path& library, benchmark::State& state) {
    test::TempDir home;
    fs::create_directories(home / "data");
    fs::create_directories(home / "config");
    fs::create_directories(home / "cache");
    const fs::path kits = home / "kits";
    fs::create_directories(kits);
    Application app(home.path());
    const auto ready_by = Clock::now() + std::chrono::seconds(30);
    while (app.running() && !engine_answers() && Clock::now() < ready_by) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!app.running() || !engine_answers()) {
        state.SkipWithError("the application did not start (a display, and port 8001 free in this namespace?)");
        return std::nullopt;
    }
    // Let the page load and make its first requests.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Session session;
    session.started = memory_of(app.pid());

    auto start = Clock::now();
    const auto scanned = post("/api/library/add-path", "{\"folder_path\":" + json_text(library.string()) + "}");
    session.scan_s = seconds_since(start);
    const std::string indexed = "\"files_found\":" + std::to_string(library_size);
    if (!scanned || scanned->body.find(indexed) == std::string::npos) {
        state.SkipWithError("the library scan failed or did not index every file");
        return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    session.after_scan = memory_of(app.pid());

    // builds_per_kind requests to `target`, each timed and followed by a look at the memory.
    const auto build = [&](const char* target, const std::string& body, const char* success,
                           std::vector<double>& times, std::vector<Memory>& memory) {
        for (int i = 0; i < builds_per_kind; ++i) {
            const auto began = Clock::now();
            const auto reply = post(target, body);
            times.push_back(1000 * seconds_since(began));
            if (!reply || reply->body.find(success) == std::string::npos) return false;
            memory.push_back(memory_of(app.pid()));
        }
        return true;
    };
    const std::string quick = "{\"genre_id\":\"trap\",\"kick_style_id\":\"punchy\",\"output_dir\":" +
                              json_text(kits.string()) + "}";
    if (!build("/api/auto/generate-kit", quick, "\"status\":\"success\"", session.quick_ms, session.after_quick)) {
        state.SkipWithError("a quick build failed");
        return std::nullopt;
    }
    const std::string generate = "{\"model_name\":\"none\",\"base_url\":\"http://127.0.0.1:9\",\"output_dir\":" +
                                 json_text(kits.string()) + ",\"use_library\":true,\"kit_mode\":\"mpce_64\"}";
    if (!build("/api/generate", generate, "\"status\":\"complete\"", session.generate_ms, session.after_generate)) {
        state.SkipWithError("a generation failed");
        return std::nullopt;
    }
    std::this_thread::sleep_for(rest);
    session.resting = memory_of(app.pid());
    std::this_thread::sleep_for(idle_after - rest);
    session.idle = memory_of(app.pid());
    return session;
}

double median_of(std::vector<double> values) { return bench::median(std::move(values)); }

void BM_WholeSession(benchmark::State& state) {
    const fs::path library = bench::distinct_drum_library(library_size);
    int sessions = 5;
    if (const char* given = std::getenv("TESSALOOM_SESSIONS")) sessions = std::max(1, std::atoi(given));
    std::vector<double> scan_s, scan_rss, scan_pss, quick_growth, generate_growth, idle_rss, idle_pss, idle_over;
    std::vector<double> quick_first, quick_warm, generate_first, generate_warm;
    for (auto _ : state) {
        for (int s = 0; s < sessions; ++s) {
            const std::optional<Session> session = run_session(library, state);
            if (!session) return;
            const Session& r = *session;
            std::printf("session %d: started %.0f MB (Pss %.0f); scan %.1f s, then %.0f MB (Pss %.0f); %lld s after "
                        "the last build %.0f MB (Pss %.0f); idle (%lld s) %.0f MB (Pss %.0f)\n",
                        s + 1, r.started.rss_mb, r.started.pss_mb, r.scan_s, r.after_scan.rss_mb, r.after_scan.pss_mb,
                        static_cast<long long>(rest.count()), r.resting.rss_mb, r.resting.pss_mb,
                        static_cast<long long>(idle_after.count()), r.idle.rss_mb, r.idle.pss_mb);
            print_builds("quick builds (time/RSS/Pss)", r.quick_ms, r.after_quick);
            print_builds("64-zone generations (time/RSS/Pss)", r.generate_ms, r.after_generate);
            std::fflush(stdout);
            scan_s.push_back(r.scan_s);
            scan_rss.push_back(r.after_scan.rss_mb);
            scan_pss.push_back(r.after_scan.pss_mb);
            quick_growth.push_back(r.after_quick.back().rss_mb - r.after_quick[1].rss_mb);
            generate_growth.push_back(r.after_generate.back().rss_mb - r.after_generate[1].rss_mb);
            idle_rss.push_back(r.idle.rss_mb);
            idle_pss.push_back(r.idle.pss_mb);
            idle_over.push_back(r.idle.rss_mb - r.after_scan.rss_mb);
            quick_first.push_back(r.quick_ms.front());
            quick_warm.insert(quick_warm.end(), r.quick_ms.begin() + 2, r.quick_ms.end());
            generate_first.push_back(r.generate_ms.front());
            generate_warm.insert(generate_warm.end(), r.generate_ms.begin() + 2, r.generate_ms.end());
        }
        state.SetIterationTime(median_of(quick_warm) / 1000);
    }
    state.counters["sessions"] = sessions;
    const std::pair<const char*, const std::vector<double>*> medians[] = {
        {"scan_s", &scan_s},
        {"scan_rss_mb", &scan_rss},
        {"scan_pss_mb", &scan_pss},
        {"quick_growth_mb", &quick_growth},
        {"generate_growth_mb", &generate_growth},
        {"idle_rss_mb", &idle_rss},
        {"idle_pss_mb", &idle_pss},
        {"idle_over_scan_mb", &idle_over},
        {"quick_first_ms", &quick_first},
        {"quick_warm_ms", &quick_warm},
        {"generate_first_ms", &generate_first},
        {"generate_warm_ms", &generate_warm},
    };
    for (const auto& [name, values] : medians) state.counters[name] = median_of(*values);
}
BENCHMARK(BM_WholeSession)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessaloom
