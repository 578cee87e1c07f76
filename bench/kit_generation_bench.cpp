// Kit generation without a language model (its address is a closed port, so the scoring picker
// chooses), on libraries of 1,000, 10,000 and 50,000 distinct generated sound files, for a 16-pad
// and a 64-zone kit. Each run is split into choosing (library read, pool filter, picks, layout,
// layers, curation, audit, usage record) and writing (the kit folder through the package
// builders). The library's pool is kept between generations while the library stays as it is,
// as in the application. Goals, both for a 64-zone kit and checked in one run by
// BM_GenerateKitScaling: choosing from 50,000 sounds with a kept pool costs no more than writing
// that kit (ratio_select_per_write ≤ 1), and at most twice the choosing from 1,000 sounds
// (ratio_select_50000_per_1000 ≤ 2); the cold first kit (nothing kept) is reported beside them.
// Libraries are written once (and kept in the temporary folder between runs), scanned once per
// run and then left alone, as a user's library is between two kits; their folders are dated an
// hour back, as a library's folders are not changed in the seconds before a kit is made.
// Figures are medians of the runs, with the peak resident memory a generation adds; nothing is
// asserted. BM_EngineIdleMemory50000Sounds starts the engine as the application does, in a
// process of its own, on a copy of the 50,000-sound library, makes one 64-zone kit and reports
// the resident memory once the engine is idle again (goal: under 150 MB).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "db/database_manager.h"
#include "kit_generation/generate_kit.h"
#include "kit_generation/pool_facts.h"
#include "kit_generation/sample_sources.h"
#include "lib.h"
#include "llm_client/llm_client.h"
#include "server/library_routes.h"
#include "pad_presets/pad_preset_manager.h"
#include "platform/allocator.h"
#include "server/app_state.h"
#include "support/corpus.h"
#include "db/library_scan.h"
#include "support/distinct_library.h"
#include "support/drum_library.h"
#include "support/free_port.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"

extern char** environ;

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

constexpr double mebibyte = 1024.0 * 1024.0;

// The resident size of this process now, in bytes (VmRSS).
double resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;  // kB
    }
    return 0.0;
}

// A library of `size` distinct generated sound files (support/distinct_library.h), scanned into
// a library of its own as the application scans a folder.
struct BenchLibrary {
    test::TempDir dir;
    AppState app;
};

const BenchLibrary& library_of(std::size_t size) {
    static std::map<std::size_t, std::unique_ptr<BenchLibrary>> libraries;
    auto& slot = libraries[size];
    if (slot) return *slot;
    slot = std::make_unique<BenchLibrary>();
    BenchLibrary& library = *slot;
    const fs::path root = bench::distinct_drum_library(size);
    // Dated an hour back (the change time moves to now, which the folder check does not age).
    const struct timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (std::size_t f = 0; f < 20 && f < size; ++f) {
        ::utimensat(AT_FDCWD, (root / ("Pack " + std::to_string(f))).c_str(), hour_ago, 0);
    }
    library.app.database = std::make_shared<DatabaseManager>(test::make_database(library.dir / "library.db"));
    (void)add_library_path(*library.app.database, root.string());
    library.app.llm = std::make_shared<LlmClient>();
    library.app.pad_preset_manager = std::make_shared<PadPresetManager>();
    library.app.recent_samples = std::make_shared<RecentSamples>();
    return library;
}

GenerateRequest bench_request(const test::TempDir& out, bool zones) {
    GenerateRequest request;
    request.model_name = "none";
    request.base_url = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
    request.output_dir = out.path().string();
    request.use_library = true;
    request.vibe = "Modern Boom Bap";
    request.kit_mode = zones ? "mpce_64" : "standard_16";
    return request;
}

struct GenerationRun {
    double total = 0;
    double writing = 0;
    double peak_rise = 0;  // bytes the generation added at its peak over the size before it
    double choosing() const { return total - writing; }
};

// One generation, its writing timed apart through the package builders.
GenerationRun generate_once(const BenchLibrary& library, const GenerateRequest& request, benchmark::State& state) {
    GenerationRun run;
    const kit_generation::KitWriters& builders = kit_generation::package_builders();
    const kit_generation::KitWriters timed{
        [&](const kit_generation::KitWriteOrder& order, std::vector<SampleInfo>& samples) {
            const auto start = Clock::now();
            auto written = builders.curated(order, samples);
            run.writing += seconds_since(start);
            return written;
        },
        builders.plain};
    bench::reset_peak_memory();
    const double before = resident_bytes();
    const auto start = Clock::now();
    const auto outcome =
        kit_generation::generate_kit(library.app, request, kit_generation::thread_random_engine(), timed);
    run.total = seconds_since(start);
    run.peak_rise = std::max(0.0, static_cast<double>(bench::peak_memory_bytes()) - before);
    if (!std::holds_alternative<GeneratedKit>(outcome)) state.SkipWithError("no kit was generated");
    return run;
}

void BM_GenerateKit(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const bool zones = state.range(1) != 0;
    const BenchLibrary& library = library_of(size);
    test::TempDir out;
    const GenerateRequest request = bench_request(out, zones);

    std::vector<double> choosing;
    std::vector<double> writing;
    double peak_rise = 0;
    for (auto _ : state) {
        const GenerationRun run = generate_once(library, request, state);
        choosing.push_back(run.choosing());
        writing.push_back(run.writing);
        peak_rise = std::max(peak_rise, run.peak_rise);
        state.SetIterationTime(run.total);
    }
    state.counters["sounds"] = static_cast<double>(size);
    state.counters["select_ms"] = 1000 * median(choosing);
    state.counters["write_ms"] = 1000 * median(writing);
    state.counters["peak_rise_mb"] = peak_rise / mebibyte;
    if (median(writing) > 0) state.counters["ratio_select_per_write"] = median(choosing) / median(writing);
}
BENCHMARK(BM_GenerateKit)
    ->ArgNames({"sounds", "zones64"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The two goals of a 64-zone kit in one run, the small and the large library taking turns so
// that both meet the same load on the machine: choosing from 50,000 sounds against writing that
// kit and against choosing from 1,000 sounds, with the pools kept as the application keeps them
// between kits (warm). Every third round starts cold instead, as the first kit after a start or
// after the application has been left alone does: the kept pools and file checks are let go
// first (release_kept_pools), so the library is read, its files looked up and its pool made
// again. Cold and warm figures are reported apart (cold_… and the plain names).
void BM_GenerateKitScaling(benchmark::State& state) {
    const BenchLibrary& small = library_of(1000);
    const BenchLibrary& large = library_of(50000);
    test::TempDir out;
    const GenerateRequest request = bench_request(out, true);
    std::vector<double> choosing_small, choosing_large, writing_large;
    std::vector<double> cold_small, cold_large;
    double peak_small = 0;
    double peak_large = 0;
    int round = 0;
    for (auto _ : state) {
        const bool cold = round++ % 3 == 0;
        if (cold) kit_generation::release_kept_pools();
        const GenerationRun a = generate_once(small, request, state);
        const GenerationRun b = generate_once(large, request, state);
        (cold ? cold_small : choosing_small).push_back(a.choosing());
        (cold ? cold_large : choosing_large).push_back(b.choosing());
        if (!cold) writing_large.push_back(b.writing);
        peak_small = std::max(peak_small, a.peak_rise);
        peak_large = std::max(peak_large, b.peak_rise);
        state.SetIterationTime(b.total);
    }
    state.counters["select_1000_ms"] = 1000 * median(choosing_small);
    state.counters["select_50000_ms"] = 1000 * median(choosing_large);
    state.counters["cold_select_1000_ms"] = 1000 * median(cold_small);
    state.counters["cold_select_50000_ms"] = 1000 * median(cold_large);
    state.counters["write_50000_ms"] = 1000 * median(writing_large);
    state.counters["ratio_select_per_write"] = median(choosing_large) / median(writing_large);
    state.counters["ratio_select_50000_per_1000"] = median(choosing_large) / median(choosing_small);
    state.counters["cold_ratio_select_per_write"] = median(cold_large) / median(writing_large);
    state.counters["peak_rise_1000_mb"] = peak_small / mebibyte;
    state.counters["peak_rise_50000_mb"] = peak_large / mebibyte;
}
BENCHMARK(BM_GenerateKitScaling)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The engine's resident memory, idle, with a 50,000-sound library ----

constexpr const char* idle_child_variable = "TESSALOOM_BENCH_IDLE_ENGINE";

double status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size()));
    }
    return 0.0;
}

// The child: the application's start-up on the library under XDG_DATA_HOME (its working folder,
// which holds no "data" entry), the engine serving on a free port, the library figures and one
// 64-zone kit from the library, then a moment of idleness. Prints the resident sizes in kB.
int run_idle_engine(const std::string& output_dir) {
    platform::return_large_buffers_to_the_system();
    AppState state = make_app_state();
    start_engine_thread(state, testing::unused_loopback_port());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double started = status_kb("VmRSS");
    benchmark::DoNotOptimize(library_stats(state).body.size());
    GenerateRequest request;
    request.model_name = "none";
    request.base_url = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
    request.output_dir = output_dir;
    request.use_library = true;
    request.kit_mode = "mpce_64";
    const auto outcome = kit_generation::generate_kit(state, request, kit_generation::thread_random_engine(),
                                                      kit_generation::package_builders());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("%.0f %.0f %.0f %d\n", started, status_kb("VmRSS"), status_kb("VmHWM"),
                std::holds_alternative<GeneratedKit>(outcome) ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

// Started as the child, the benchmark binary runs the engine and nothing else.
[[maybe_unused]] const bool idle_child_done = [] {
    if (const char* output = std::getenv(idle_child_variable)) {
        if (const char* data = std::getenv("XDG_DATA_HOME"); !data || ::chdir(data) != 0) std::_Exit(2);
        std::_Exit(run_idle_engine(output));
    }
    return false;
}();

void BM_EngineIdleMemory50000Sounds(benchmark::State& state) {
    const BenchLibrary& library = library_of(50000);
    std::vector<double> started;
    std::vector<double> idle;
    std::vector<double> peak;
    for (auto _ : state) {
        test::TempDir data;
        test::TempDir out;
        fs::create_directories(data / "tessaloom");
        fs::copy_file(library.dir / "library.db", data / "tessaloom" / "sound_library.db");
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) return state.SkipWithError("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> env_text{std::string(idle_child_variable) + "=" + out.path().string(),
                                          "XDG_DATA_HOME=" + data.path().string()};
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind(idle_child_variable, 0) != 0) env_text.push_back(entry);
        }
        std::vector<char*> env;
        for (std::string& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        char* argv[] = {self.data(), nullptr};
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n; spawned == 0 && (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        ::close(pipe_ends[0]);
        int status = 0;
        if (spawned == 0) ::waitpid(pid, &status, 0);
        std::istringstream values(text.substr(text.rfind('\n', text.size() - 2) + 1));
        double a = 0, b = 0, c = 0;
        int made = 0;
        if (spawned != 0 || !(values >> a >> b >> c >> made) || made != 1) {
            return state.SkipWithError("the engine process did not make its kit");
        }
        started.push_back(a * 1024.0);
        idle.push_back(b * 1024.0);
        peak.push_back(c * 1024.0);
    }
    state.counters["engine_started_mb"] = median(started) / mebibyte;
    state.counters["engine_idle_after_kit_mb"] = median(idle) / mebibyte;
    state.counters["engine_peak_mb"] = median(peak) / mebibyte;
    state.counters["goal_mb"] = 150;
}
BENCHMARK(BM_EngineIdleMemory50000Sounds)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessaloom
