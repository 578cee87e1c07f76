// Library duplicate scan: GET /api/duplicates/scan-library over real HTTP on a library of
// 50,000 short WAV files (category folders with a skewed mix, about 2 % byte copies under other
// names, about 1 % same names with other contents), the library's way of storing one brightness
// and level per category. The time covers the database read, the detection (sizes, fingerprints,
// byte comparisons) and writing the JSON reply.
//
// Outside reference in the same run: BM_JdupesTree runs `jdupes -r` over the same folder tree
// (sizes, partial and full hashes, byte confirmation). Both run on a warm cache (each is run once
// before timing). Compare the medians, wall time; the goal is our whole scan at least as fast as
// jdupes. For example
//   tessaloom_bench --benchmark_filter='LibraryDuplicateScan|JdupesTree' --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// The tree is written once under the temporary folder (about 400 MB) and reused by later runs.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/database_manager.h"
#include "server/app_state.h"
#include "support/corpus.h"
#include "support/library_fixtures.h"
#include "support/test_server.h"

namespace {

namespace fs = std::filesystem;
using tessaloom::SampleInfo;

constexpr std::size_t library_size = 50000;
constexpr std::uint32_t rate = 44100;

fs::path bench_root() { return fs::temp_directory_path() / "tessaloom-duplicate-bench"; }

struct Category {
    const char* name;
    double share;
    float brightness;
    float rms_db;
};

// A skewed mix, one brightness and level per category as the library's scan stores them.
constexpr std::array<Category, 7> categories{{{"Kick", 0.30, 180.0f, -14.0f},
                                               {"Snare", 0.24, 2200.0f, -16.0f},
                                               {"Hihat", 0.20, 8000.0f, -20.0f},
                                               {"Percussion", 0.10, 1500.0f, -18.0f},
                                               {"Clap", 0.07, 2600.0f, -17.0f},
                                               {"Bass", 0.05, 120.0f, -12.0f},
                                               {"Synth", 0.04, 900.0f, -15.0f}}};

std::uint64_t next(std::uint64_t& state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
}

void put32(std::string& out, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// A 16-bit mono file of `frames` frames of decaying noise from `seed`.
std::string wav_file(std::size_t frames, std::uint64_t seed) {
    std::string out;
    out.reserve(44 + frames * 2);
    out.append("RIFF");
    put32(out, static_cast<std::uint32_t>(36 + frames * 2));
    out.append("WAVEfmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, rate);
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    out.append("data");
    put32(out, static_cast<std::uint32_t>(frames * 2));
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < frames; ++i) {
        const double envelope = 1.0 - static_cast<double>(i) / static_cast<double>(frames);
        const double noise = static_cast<double>(next(state) % 65536) / 32768.0 - 1.0;
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(noise * envelope * 20000.0)));
    }
    return out;
}

struct BenchLibrary {
    fs::path tree;
    fs::path database;
    tessaloom::AppState state;
    std::unique_ptr<tessaloom::testing::TestServer> server;
};

// Writes the tree and the library once (reused when a previous run left them complete).
BenchLibrary& library() {
    static BenchLibrary lib = [] {
        BenchLibrary made;
        made.tree = bench_root() / "tree";
        made.database = bench_root() / "library.db";
        const fs::path done_marker = bench_root() / "complete";
        std::vector<SampleInfo> records;
        std::uint64_t state = 2024;
        std::vector<std::pair<fs::path, std::string>> originals;  // path, category
        const bool reuse = fs::exists(done_marker);
        if (!reuse) {
            fs::remove_all(bench_root());
            fs::create_directories(made.tree);
        }
        for (std::size_t i = 0; i < library_size; ++i) {
            const double roll = static_cast<double>(next(state) % 1000000) / 1000000.0;
            double sum = 0.0;
            std::size_t c = 0;
            while (c + 1 < categories.size() && roll >= sum + categories[c].share) sum += categories[c++].share;
            const Category& category = categories[c];
            const std::size_t kind = next(state) % 100;
            const std::size_t folder_number = i / 100;
            fs::path path;
            std::string bytes;
            std::size_t frames = 0;
            if (kind < 2 && !originals.empty()) {
                // A byte copy of an earlier file under another name.
                const auto& [source, source_category] = originals[next(state) % originals.size()];
                path = made.tree / source_category / ("Pack " + std::to_string(folder_number)) /
                       ("copy " + std::to_string(i) + ".wav");
                if (!reuse) {
                    fs::create_directories(path.parent_path());
                    fs::copy_file(source, path, fs::copy_options::overwrite_existing);
                }
                frames = (fs::file_size(source) - 44) / 2;
                SampleInfo r;
                r.category_heuristic = source_category;
                r.filepath = path.string();
                r.filename = path.filename().string();
                r.duration = static_cast<float>(frames) / static_cast<float>(rate);
                const Category* own = &categories[0];
                for (const Category& k : categories) {
                    if (source_category == k.name) own = &k;
                }
                r.brightness = own->brightness;
                r.rms_db = own->rms_db;
                r.peak_db = -1.0f;
                r.sample_type = "one_shot";
                records.push_back(r);
                continue;
            }
            // Whole milliseconds from 30 to 150: many files share a size.
            frames = (30 + next(state) % 121) * rate / 1000;
            std::string name = std::string(category.name) + " " + std::to_string(i) + ".wav";
            if (kind == 2 && !originals.empty()) {
                // The name of an earlier file, other contents.
                name = originals[next(state) % originals.size()].first.filename().string();
            }
            path = made.tree / category.name / ("Pack " + std::to_string(folder_number)) / name;
            const std::uint64_t seed = next(state) * 7919 + i;  // drawn either way: a reused tree is the same tree
            if (!reuse) {
                fs::create_directories(path.parent_path());
                std::ofstream(path, std::ios::binary) << wav_file(frames, seed);
            }
            originals.push_back({path, category.name});
            SampleInfo r;
            r.filepath = path.string();
            r.filename = name;
            r.category_heuristic = category.name;
            r.duration = static_cast<float>(frames) / static_cast<float>(rate);
            r.brightness = category.brightness;
            r.rms_db = category.rms_db;
            r.peak_db = -1.0f;
            r.sample_type = "one_shot";
            records.push_back(r);
        }
        if (!reuse) {
            tessaloom::DatabaseManager database = tessaloom::test::make_database(made.database);
            for (std::size_t first = 0; first < records.size(); first += 5000) {
                const std::vector<SampleInfo> batch(records.begin() + static_cast<std::ptrdiff_t>(first),
                                                    records.begin() + static_cast<std::ptrdiff_t>(std::min(first + 5000, records.size())));
                if (!database.upsert_sounds(batch).ok()) std::fprintf(stderr, "cannot store the benchmark library\n");
            }
            std::ofstream(done_marker) << "ok";
        }
        made.state.database = std::make_shared<tessaloom::DatabaseManager>(made.database);
        made.server = std::make_unique<tessaloom::testing::TestServer>(made.state);
        std::fprintf(stderr, "\nDuplicate benchmark library: %zu sounds under %s\n", records.size(), made.tree.c_str());
        return made;
    }();
    return lib;
}

std::string scan_once(BenchLibrary& lib) {
    const auto reply = tessaloom::testing::raw_request(
        lib.server->port(), tessaloom::testing::make_request("GET", "/api/duplicates/scan-library",
                                                             {{"Host", "127.0.0.1:8001"}}));
    return reply.status == 200 ? reply.body : std::string();
}

void BM_LibraryDuplicateScan(benchmark::State& state) {
    BenchLibrary& lib = library();
    const std::string warm = scan_once(lib);
    if (warm.empty()) {
        state.SkipWithError("the scan failed");
        return;
    }
    for (auto _ : state) {
        const std::string body = scan_once(lib);
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["reply_MB"] = static_cast<double>(warm.size()) / 1e6;
    const tessaloom::Json report = tessaloom::Json::parse(warm);
    state.counters["groups"] = report["duplicate_groups_count"].get<double>();
    state.counters["duplicates"] = report["total_duplicates_found"].get<double>();
    double exact = 0;
    for (const tessaloom::Json& group : report["groups"]) exact += group["match_type"] == "Exact Binary Match";
    state.counters["exact_groups"] = exact;
}

void BM_JdupesTree(benchmark::State& state) {
    BenchLibrary& lib = library();
    const std::vector<std::string> arguments{"jdupes", "-r", "-q", lib.tree.string()};
    if (tessaloom::bench::run_program({"jdupes", "--version"}) != 0) {
        state.SkipWithError("jdupes is not available");
        return;
    }
    // jdupes exits 0 with or without duplicates; anything else is a failure.
    if (tessaloom::bench::run_program(arguments) != 0) {
        state.SkipWithError("jdupes failed");
        return;
    }
    for (auto _ : state) {
        if (tessaloom::bench::run_program(arguments) != 0) {
            state.SkipWithError("jdupes failed");
            break;
        }
    }
}

// Wall time for both: jdupes works in a child process, our scan on the server's worker.
BENCHMARK(BM_LibraryDuplicateScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_JdupesTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
