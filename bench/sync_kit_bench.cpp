// Writing a kit through POST /api/sync-kit, the route the page calls after a pad or zone edit, on
// a 16-pad and a 64-zone kit of byte-copyable WAVs (one-second 16-bit 44.1 kHz stereo one-shots,
// each a file of its own), against a fair floor measured in the same run:
//
//   floor: the same sample files copied in this process into a fresh folder, then synced to disk
//   once by the method the kit writer uses (writeback started for every file with
//   sync_file_range, then each waited for with fsync, then the folder).
//
// Goal: the route within three times the floor (ours_per_floor ≤ 3). Each round the route
// rebuilds the kit folder in place, as a sync after an edit does (`rebuild` 1), or writes it anew
// (`rebuild` 0, the first sync of a kit); either way the reply is only sent once the kit is on
// disk. Beside it, for comparison only, the old floor: `cp -r` of the source folder, then `sync`
// naming every copied file (a process that syncs file after file without starting writeback
// first, slower than our own method): old_floor_ms and ours_per_old_floor.
//
// Rounds take turns (seven each, the order alternating), with `sync` of the whole system before
// each, so a machine busy with other work slows all sides alike; the figures are medians. The
// route is served on a loopback port: run the benchmark in a network namespace of its own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/delivery_routes.h"
#include "support/corpus.h"
#include "support/kit_files.h"
#include "support/side_by_side.h"
#include "support/temp_env.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int rounds = 7;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

fs::path bench_root() { return fs::temp_directory_path() / "tessaloom-sync-kit-bench"; }

struct Sources {
    fs::path folder;
    std::vector<SampleInfo> records;
};

// `count` distinct one-second stereo one-shots, written once per run.
const Sources& sources(std::size_t count) {
    static std::mutex mutex;
    static std::map<std::size_t, Sources> sets;
    std::lock_guard guard(mutex);
    auto [it, inserted] = sets.try_emplace(count);
    Sources& set = it->second;
    if (!inserted) return set;
    set.folder = bench_root() / ("sources_" + std::to_string(count));
    fs::remove_all(set.folder);
    fs::create_directories(set.folder);
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path path = set.folder / ("Hit " + std::to_string(i + 1) + ".wav");
        test::write_one_shot(path, 1.0, 44100, test::SampleEncoding::pcm16, 2, 60.0 + 7.0 * static_cast<double>(i));
        set.records.push_back(test::sample_record(path, i % 4 == 0 ? "Kick" : "Snare"));
    }
    return set;
}

// The body the page sends: the pads, and for a 64-zone kit the zones as well.
std::string sync_body(const Sources& set, const fs::path& output_dir) {
    SyncKitRequest request;
    request.kit_name = "Bench Kit";
    request.output_dir = output_dir.string();
    request.is_mpce = set.records.size() == 64;
    request.target_os = "3.10";
    if (request.is_mpce) {
        for (std::size_t pad = 0; pad < 16; ++pad) request.selected_samples.push_back(set.records[pad * 4]);
        std::vector<SampleInfo> zones = set.records;
        for (std::size_t i = 0; i < zones.size(); ++i) {
            zones[i].pad_index = i / 4;
            zones[i].quadrant_index = i % 4;
        }
        request.quadrant_samples = std::move(zones);
    } else {
        request.selected_samples = set.records;
    }
    return records::encode(request).dump();
}

bool fsync_path(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// The floor: the files copied in this process, then one durable sync of them as the kit writer
// makes it (writeback started for all, then waited for, then the folder).
bool copy_and_sync(const Sources& set, const fs::path& copy) {
    std::error_code error;
    fs::create_directories(copy, error);
    if (error) return false;
    std::vector<fs::path> copies;
    for (const SampleInfo& record : set.records) {
        const fs::path target = copy / fs::path(record.filepath).filename();
        if (!fs::copy_file(record.filepath, target, fs::copy_options::overwrite_existing, error)) return false;
        copies.push_back(target);
    }
    std::vector<int> descriptors;
    for (const fs::path& file : copies) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        descriptors.push_back(fd);
    }
    bool synced = true;
    for (const int fd : descriptors) {
        synced = ::fsync(fd) == 0 && synced;
        ::close(fd);
    }
    return synced && fsync_path(copy, O_DIRECTORY) && fsync_path(copy.parent_path(), O_DIRECTORY);
}

// The old floor: `cp -r` and then `sync` naming every copied file.
bench::TimedRun copy_and_sync_by_programs(const Sources& set, const fs::path& copy) {
    bench::TimedRun copied = bench::run_program_timed({"cp", "-r", set.folder.string(), copy.string()});
    std::vector<std::string> arguments{"sync", copy.string()};
    for (const fs::directory_entry& entry : fs::directory_iterator(copy)) arguments.push_back(entry.path().string());
    const bench::TimedRun synced = bench::run_program_timed(arguments);
    copied.seconds += synced.seconds;
    copied.ok = copied.ok && synced.ok;
    return copied;
}

void BM_SyncKitAgainstCopyAndSync(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const bool rebuild = state.range(1) != 0;
    const Sources& set = sources(count);
    test::TempEnv env;
    testing::TestServer server(make_app_state());
    const fs::path kits = bench_root() / "kits";
    const fs::path kit = kits / "Bench Kit";
    const fs::path copy = bench_root() / "copy";
    const fs::path old_copy = bench_root() / "cp-out";
    const std::string request = testing::make_request(
        "POST", "/api/sync-kit", {{"Host", "127.0.0.1"}, {"Content-Type", "application/json"}}, sync_body(set, kits));
    const auto sync_kit = [&] {
        return testing::raw_request(server.port(), request).body.find("\"status\":\"success\"") != std::string::npos;
    };
    fs::remove_all(kits);
    if (rebuild && !sync_kit()) return state.SkipWithError("the first sync failed");

    const auto prepare = [&] {
        if (!rebuild) fs::remove_all(kit);
        fs::remove_all(copy);
        fs::remove_all(old_copy);
        ::sync();  // no side waits for another's leftovers
    };
    std::vector<double> ours, floor, old_floor;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const std::vector<std::function<bool()>> sides = {
                [&] {
                    const auto start = Clock::now();
                    const bool ok = sync_kit();
                    ours.push_back(seconds_since(start));
                    return ok;
                },
                [&] {
                    const auto start = Clock::now();
                    const bool ok = copy_and_sync(set, copy);
                    floor.push_back(seconds_since(start));
                    return ok;
                },
                [&] {
                    const bench::TimedRun run = copy_and_sync_by_programs(set, old_copy);
                    old_floor.push_back(run.seconds);
                    return run.ok;
                },
            };
            for (std::size_t turn = 0; turn < sides.size(); ++turn) {
                prepare();
                if (!sides[(turn + static_cast<std::size_t>(round)) % sides.size()]()) {
                    return state.SkipWithError("a side failed");
                }
            }
        }
        state.SetIterationTime(bench::median(ours));
    }
    state.SetLabel(std::string(count == 64 ? "64 zones" : "16 pads") + (rebuild ? ", rebuilt in place" : ", new folder"));
    const double ours_ms = 1000 * bench::median(ours);
    const double floor_ms = 1000 * bench::median(floor);
    const double old_floor_ms = 1000 * bench::median(old_floor);
    state.counters["ours_ms"] = ours_ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ours_per_floor"] = floor_ms > 0 ? ours_ms / floor_ms : 0;
    state.counters["goal_per_floor"] = 3;
    state.counters["old_floor_ms"] = old_floor_ms;
    state.counters["ours_per_old_floor"] = old_floor_ms > 0 ? ours_ms / old_floor_ms : 0;
}
BENCHMARK(BM_SyncKitAgainstCopyAndSync)
    ->ArgNames({"samples", "rebuild"})
    ->Args({16, 1})
    ->Args({64, 1})
    ->Args({16, 0})
    ->Args({64, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessaloom
