// Library benchmarks, each beside an outside tool doing comparable work on the same files in the
// same run:
//   - add-path of 10,000 generated one-shots (full scan: walk, inspection with pitch, database)
//     against soxi reading the same headers; goal: a ratio of 1 or less;
//   - /api/library/stats and /api/library/samples at 50,000 sounds in 20 folders against the
//     sqlite3 shell running the same reads; goals: under 100 ms and under 0.5 s.
// Figures are printed as benchmark counters; nothing is asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/database_manager.h"
#include "server/app_state.h"
#include "server/library_routes.h"
#include "support/corpus.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs an outside program (no shell, output discarded); its wall time, or none when it cannot be
// started or fails.
std::optional<double> time_tool(const std::vector<std::string>& arguments) {
    const auto start = Clock::now();
    if (bench::run_program(arguments) != 0) return std::nullopt;
    return seconds_since(start);
}

// ---- 10,000 one-shots in nested folders, with category words and pitched sounds ----

struct OneShotCorpus {
    std::unique_ptr<bench::TemporaryCorpus> files;
    test::TempDir dir;
    fs::path file_list;  // NUL-separated paths, for xargs
};

const OneShotCorpus& one_shots() {
    static const auto corpus = [] {
        auto made = std::make_unique<OneShotCorpus>();
        bench::CorpusSpec spec;
        spec.one_shots = 10000;
        spec.loops = 0;
        spec.damaged = 0;
        spec.not_wav = 0;
        made->files = std::make_unique<bench::TemporaryCorpus>(spec);
        made->file_list = made->dir / "files.list";
        std::ofstream list(made->file_list, std::ios::binary);
        for (const bench::CorpusFile& file : made->files->corpus().files) list << file.path.string() << '\0';
        return made;
    }();
    return *corpus;
}

void BM_AddPath10000OneShots(benchmark::State& state) {
    const OneShotCorpus& corpus = one_shots();
    const std::string root = corpus.files->corpus().root.string();
    test::TempDir db_dir;
    double ours_total = 0;
    double soxi_total = 0;
    bool soxi_ran = true;
    int round = 0;
    for (auto _ : state) {
        // The outside tool first, on the same files, so both meet the same warm page cache.
        const auto soxi = time_tool({"xargs", "-0", "-a", corpus.file_list.string(), "soxi", "-D"});
        if (soxi) soxi_total += *soxi; else soxi_ran = false;

        AppState app;
        app.database =
            std::make_shared<DatabaseManager>(test::make_database(db_dir / ("lib" + std::to_string(round++) + ".db")));
        const auto start = Clock::now();
        const HttpReply reply = library_add_path(app, {root});
        const double ours = seconds_since(start);
        benchmark::DoNotOptimize(reply.body.data());
        ours_total += ours;
        state.SetIterationTime(ours);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["files"] = static_cast<double>(corpus.files->corpus().files.size());
    state.counters["ours_ms"] = 1000 * ours_total / runs;
    if (soxi_ran) {
        state.counters["soxi_ms"] = 1000 * soxi_total / runs;
        state.counters["ratio_vs_soxi"] = ours_total / soxi_total;
    } else {
        state.SetLabel("soxi not available (package sox)");
    }
}
BENCHMARK(BM_AddPath10000OneShots)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- 50,000 sounds in 20 folders ----

struct LargeLibrary {
    test::TempDir dir;
    fs::path db_file;
    std::vector<std::string> folders;
    AppState app;
};

const LargeLibrary& large_library() {
    static const auto library = [] {
        auto made = std::make_unique<LargeLibrary>();
        made->db_file = made->dir / "lib.db";
        made->app.database = std::make_shared<DatabaseManager>(test::make_database(made->db_file));
        const char* categories[] = {"Kick", "Snare", "Hihat", "Bass", "Vocal", "Synth", "Loop", "Percussion"};
        const char* notes[] = {"C", "C#", "D", "E", "F#", "G", "A", "A#", "B", ""};
        std::vector<SampleInfo> batch;
        for (int f = 0; f < 20; ++f) {
            const fs::path folder = made->dir / ("Folder " + std::to_string(f));
            fs::create_directories(folder);  // online, as a mounted library would be
            made->folders.push_back(folder.string());
            for (int i = 0; i < 2500; ++i) {
                SampleInfo s = test::make_sample((folder / ("sub" + std::to_string(i % 7)) /
                                                  ("sound_" + std::to_string(i) + ".wav")).string(),
                                                 categories[i % 8]);
                s.note = notes[i % 10];
                s.folder_path = folder.string();
                batch.push_back(std::move(s));
            }
            made->app.database->update_checkpoint(folder.string(), 2500, 2500, batch.back().filepath, "complete");
        }
        made->app.database->upsert_sounds(batch);
        for (int k = 0; k < 10; ++k) {
            made->app.database->record_kit_usage("Kit " + std::to_string(k), "Boom Bap",
                                                 {batch[k * 16].filepath, batch[k * 16 + 1].filepath});
        }
        return made;
    }();
    return *library;
}

// The reads of the figures, as the sqlite3 shell runs them.
std::string stats_sql(const LargeLibrary& library) {
    std::string sql =
        "SELECT COUNT(*) FROM sounds; SELECT COUNT(*) FROM kit_history;"
        "SELECT COALESCE(category_heuristic, 'Other'), COUNT(*) FROM sounds GROUP BY category_heuristic;"
        "SELECT path, files_found, last_scanned_at, total_files, checkpoint_index, checkpoint_last_file, status "
        "FROM scan_paths ORDER BY last_scanned_at DESC;";
    for (const std::string& folder : library.folders) {
        const std::string low = folder + "/";
        const std::string high = folder + "0";
        const std::string in_folder =
            "(filepath = '" + folder + "' OR (filepath >= '" + low + "' AND filepath < '" + high + "'))";
        sql += "SELECT note, COUNT(*) FROM sounds WHERE " + in_folder + " AND note != '' GROUP BY note;";
        sql += "SELECT category_heuristic, COUNT(*) FROM sounds WHERE " + in_folder + " GROUP BY category_heuristic;";
    }
    sql += "SELECT id, kit_name, vibe, created_at FROM kit_history ORDER BY id DESC LIMIT 5;"
           "SELECT COUNT(DISTINCT sound_id) FROM kit_sounds WHERE kit_id IN "
           "(SELECT id FROM kit_history ORDER BY id DESC LIMIT 3);";
    return sql;
}

template <typename Handler>
void run_against_sqlite3(benchmark::State& state, Handler handler, const std::vector<std::string>& tool) {
    double ours_total = 0;
    double tool_total = 0;
    bool tool_ran = true;
    for (auto _ : state) {
        const auto outside = time_tool(tool);
        if (outside) tool_total += *outside; else tool_ran = false;
        const auto start = Clock::now();
        const HttpReply reply = handler();
        const double ours = seconds_since(start);
        benchmark::DoNotOptimize(reply.body.data());
        ours_total += ours;
        state.SetIterationTime(ours);
        state.counters["reply_bytes"] = static_cast<double>(reply.body.size());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1000 * ours_total / runs;
    if (tool_ran) {
        state.counters["sqlite3_ms"] = 1000 * tool_total / runs;
        state.counters["ratio_vs_sqlite3"] = ours_total / tool_total;
    } else {
        state.SetLabel("sqlite3 shell not available (package sqlite3)");
    }
}

void BM_LibraryStats50000Sounds20Folders(benchmark::State& state) {
    const LargeLibrary& library = large_library();
    AppState app = library.app;
    run_against_sqlite3(state, [&] { return library_stats(app); },
                        {"sqlite3", library.db_file.string(), stats_sql(library)});
}
BENCHMARK(BM_LibraryStats50000Sounds20Folders)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LibrarySamples50000Sounds(benchmark::State& state) {
    const LargeLibrary& library = large_library();
    AppState app = library.app;
    run_against_sqlite3(state, [&] { return library_samples(app); },
                        {"sqlite3", "-json", library.db_file.string(),
                         "SELECT filepath, filename, category_heuristic, perc_type, duration, bpm, note, pitch_hz, "
                         "brightness, peak_db, rms_db, rating, tags, sample_type, folder_path FROM sounds "
                         "WHERE rating >= 0 ORDER BY id DESC LIMIT 50000"});
}
BENCHMARK(BM_LibrarySamples50000Sounds)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessaloom
