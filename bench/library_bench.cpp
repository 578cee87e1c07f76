// Library benchmarks, each beside an outside tool or floor doing comparable work on the same
// files in the same run:
//   - add-path of 10,000 generated one-shots (full scan: walk, inspection with pitch, database)
//     against its durable-commit floor: the same 200 commits of 50 upserts (each with the
//     folder's checkpoint) through one SQLite connection with SQLite's defaults, from records
//     inspected beforehand; goal: ratio_vs_floor ≤ 1.15. soxi reading the same headers is
//     printed beside it;
//   - /api/library/stats and /api/library/samples at 50,000 sounds in 20 folders against the
//     sqlite3 shell running the same reads; goals: under 100 ms and under 0.5 s.
// Figures are printed as benchmark counters (medians of the runs, peak resident memory beside
// the time); nothing is asserted.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_engine/folder_scan.h"
#include "db/database_manager.h"
#include "server/app_state.h"
#include "server/library_routes.h"
#include "support/corpus.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"

extern char** environ;

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

constexpr double mebibyte = 1024.0 * 1024.0;

// Runs an outside program (no shell, output discarded); its wall time, or none when it cannot be
// started or fails.
std::optional<double> time_tool(const std::vector<std::string>& arguments) {
    const auto start = Clock::now();
    if (bench::run_program(arguments) != 0) return std::nullopt;
    return seconds_since(start);
}

struct ToolRun {
    double seconds = 0.0;
    double peak_bytes = 0.0;  // the largest resident size of the program or any program it waited for
};

// As time_tool, with the peak resident size the kernel reports for the program.
std::optional<ToolRun> run_tool(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) < 0) return std::nullopt;
    const double seconds = seconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return ToolRun{seconds, static_cast<double>(usage.ru_maxrss) * 1024.0};  // kB
}

// ---- 10,000 one-shots in nested folders, with category words and pitched sounds ----

struct OneShotCorpus {
    std::unique_ptr<bench::TemporaryCorpus> files;
    test::TempDir dir;
    fs::path file_list;  // NUL-separated paths, for xargs
    std::vector<SampleInfo> records;  // inspected once, for the commit floor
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
        made->records = audio_engine::scan_directory(made->files->corpus().root.string());
        // The gigabyte just written would otherwise be flushed by the kernel in the middle of
        // the timed runs, slowing whichever contender's syncs it meets.
        if (const int root = ::open(made->files->corpus().root.c_str(), O_RDONLY | O_DIRECTORY); root >= 0) {
            ::syncfs(root);
            ::close(root);
        }
        return made;
    }();
    return *corpus;
}

// The floor of a library pass under its rules: a batch of 50 records and the folder's
// checkpoint per transaction, each commit durable, no PRAGMA, all through one connection with
// every statement prepared once. Only SQLite's own work and the disk's syncs are left.
double durable_commit_floor(const fs::path& db_file, const std::vector<SampleInfo>& records,
                            const std::string& folder) {
    constexpr std::size_t batch_size = 50;
    (void)test::make_database(db_file);  // the library's own tables and unique indexes
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* upsert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO sounds (filepath, filename, category_heuristic, perc_type, bpm, note, pitch_hz, "
                       "brightness, duration, peak_db, rms_db, rating, tags, sample_type, folder_path, "
                       "last_scanned_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                       "CURRENT_TIMESTAMP) ON CONFLICT(filepath) DO UPDATE SET filename = excluded.filename, "
                       "category_heuristic = excluded.category_heuristic, perc_type = excluded.perc_type, "
                       "bpm = excluded.bpm, note = excluded.note, pitch_hz = excluded.pitch_hz, "
                       "brightness = excluded.brightness, duration = excluded.duration, peak_db = excluded.peak_db, "
                       "rms_db = excluded.rms_db, tags = excluded.tags, sample_type = excluded.sample_type, "
                       "folder_path = excluded.folder_path, last_scanned_at = CURRENT_TIMESTAMP",
                       -1, &upsert, nullptr);
    sqlite3_stmt* checkpoint = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO scan_paths (path, files_found, total_files, checkpoint_index, "
                       "checkpoint_last_file, status, last_scanned_at) VALUES (?1, ?2, ?3, ?2, ?4, 'in_progress', "
                       "CURRENT_TIMESTAMP) ON CONFLICT(path) DO UPDATE SET files_found = excluded.files_found, "
                       "total_files = excluded.total_files, checkpoint_index = excluded.checkpoint_index, "
                       "checkpoint_last_file = excluded.checkpoint_last_file, status = excluded.status, "
                       "last_scanned_at = CURRENT_TIMESTAMP",
                       -1, &checkpoint, nullptr);
    auto text = [](sqlite3_stmt* statement, int index, const std::string& value) {
        sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    };
    for (std::size_t first = 0; first < records.size(); first += batch_size) {
        const std::size_t end = std::min(records.size(), first + batch_size);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (std::size_t i = first; i < end; ++i) {
            const SampleInfo& r = records[i];
            text(upsert, 1, r.filepath);
            text(upsert, 2, r.filename);
            text(upsert, 3, r.category_heuristic);
            if (r.perc_type) text(upsert, 4, *r.perc_type); else sqlite3_bind_null(upsert, 4);
            sqlite3_bind_int64(upsert, 5, r.bpm);
            text(upsert, 6, r.note);
            sqlite3_bind_double(upsert, 7, r.pitch_hz.value_or(0.0f));
            sqlite3_bind_double(upsert, 8, r.brightness);
            sqlite3_bind_double(upsert, 9, r.duration);
            sqlite3_bind_double(upsert, 10, r.peak_db);
            sqlite3_bind_double(upsert, 11, r.rms_db);
            sqlite3_bind_int(upsert, 12, r.rating);
            std::string tags;
            for (const std::string& tag : r.tags.value_or(std::vector<std::string>{})) {
                tags += (tags.empty() ? "" : ", ") + tag;
            }
            sqlite3_bind_text(upsert, 13, tags.data(), static_cast<int>(tags.size()), SQLITE_TRANSIENT);
            text(upsert, 14, r.sample_type.value_or("one_shot"));
            text(upsert, 15, folder);
            sqlite3_step(upsert);
            sqlite3_reset(upsert);
        }
        text(checkpoint, 1, folder);
        sqlite3_bind_int64(checkpoint, 2, static_cast<sqlite3_int64>(end));
        sqlite3_bind_int64(checkpoint, 3, static_cast<sqlite3_int64>(records.size()));
        text(checkpoint, 4, records[end - 1].filepath);
        sqlite3_step(checkpoint);
        sqlite3_reset(checkpoint);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(upsert);
    sqlite3_finalize(checkpoint);
    sqlite3_close(db);
    return seconds_since(start);
}

void BM_AddPath10000OneShots(benchmark::State& state) {
    const OneShotCorpus& corpus = one_shots();
    const std::string root = corpus.files->corpus().root.string();
    test::TempDir db_dir;
    std::vector<double> ours;
    std::vector<double> floor;
    std::vector<double> soxi;
    std::vector<double> inspect;
    double ours_added = 0;
    double floor_peak = 0;
    double soxi_peak = 0;
    bool soxi_ran = true;
    int round = 0;
    for (auto _ : state) {
        // The outside tool first, on the same files, so every contender meets the same warm page
        // cache; then the floor and ours, each into a fresh database file.
        if (const auto tool = run_tool({"xargs", "-0", "-a", corpus.file_list.string(), "soxi", "-D"})) {
            soxi.push_back(tool->seconds);
            soxi_peak = std::max(soxi_peak, tool->peak_bytes);
        } else {
            soxi_ran = false;
        }

        bench::reset_peak_memory();
        const double floor_base = static_cast<double>(bench::peak_memory_bytes());
        floor.push_back(durable_commit_floor(db_dir / ("floor" + std::to_string(round) + ".db"), corpus.records, root));
        floor_peak = std::max(floor_peak, static_cast<double>(bench::peak_memory_bytes()) - floor_base);

        // The pass without the database: walk and inspection alone, for what bounds ours.
        const auto inspect_start = Clock::now();
        benchmark::DoNotOptimize(audio_engine::scan_directory(root).size());
        inspect.push_back(seconds_since(inspect_start));

        AppState app;
        app.database =
            std::make_shared<DatabaseManager>(test::make_database(db_dir / ("lib" + std::to_string(round++) + ".db")));
        bench::reset_peak_memory();
        const double base = static_cast<double>(bench::peak_memory_bytes());
        const auto start = Clock::now();
        const HttpReply reply = library_add_path(app, {root});
        const double elapsed = seconds_since(start);
        const double peak = static_cast<double>(bench::peak_memory_bytes());
        ours_added = std::max(ours_added, peak - base);
        benchmark::DoNotOptimize(reply.body.data());
        ours.push_back(elapsed);
        state.SetIterationTime(elapsed);
    }
    state.counters["files"] = static_cast<double>(corpus.files->corpus().files.size());
    state.counters["ours_ms"] = 1000 * median(ours);
    state.counters["floor_ms"] = 1000 * median(floor);
    state.counters["ratio_vs_floor"] = median(ours) / median(floor);
    state.counters["walk_and_inspect_ms"] = 1000 * median(inspect);
    // Peak resident memory: ours and the floor as the rise over the process's size before the
    // pass (the bench process holds the corpus list too), soxi as the largest soxi process.
    state.counters["ours_peak_rise_mb"] = ours_added / mebibyte;
    state.counters["floor_peak_rise_mb"] = floor_peak / mebibyte;
    if (soxi_ran) {
        state.counters["soxi_ms"] = 1000 * median(soxi);
        state.counters["ratio_vs_soxi"] = median(ours) / median(soxi);
        state.counters["soxi_peak_mb"] = soxi_peak / mebibyte;
    } else {
        state.SetLabel("soxi not available (package sox)");
    }
}
BENCHMARK(BM_AddPath10000OneShots)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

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
