// Writing kit folders: a 16-pad and a 64-zone kit through build_kit_package, from sources that
// are already MPC formats (16-bit 44.1 kHz, byte copies) and from 32-bit float 96 kHz sources
// (converted to 16-bit 44.1 kHz). Each iteration writes the kit into a fresh folder, cover,
// track file and Expansion.xml included.
//
// Comparison with outside tools on the same files, in the same run: BM_CpR copies the source
// folder with `cp -r`; BM_SoxConvert converts each float source to 44.1 kHz 16-bit with sox (a
// process per file, as a shell loop would). The first use also prints both commands so they can
// be timed by hand in the same session.
//
// BM_WriteKitAgainstCopyAndSync writes kits of byte-copyable samples by turns with `cp -r` of the
// same source folder followed by `sync` of every file and folder of the copy, and prints both
// medians (ours_ms, theirs_ms), the ratio (theirs over ours) and each side's peak resident
// memory. That floor syncs file after file in another process without starting writeback first,
// slower than the writer's own method: the fair floor, and the route the page calls, are in
// sync_kit_bench.cpp (BM_SyncKitAgainstCopyAndSync). For example
//   tessaloom_bench --benchmark_filter='WriteKitAgainstCopyAndSync'
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mpc_exporter/kit_package.h"
#include "support/corpus.h"
#include "support/side_by_side.h"
#include "support/kit_files.h"

namespace {

namespace fs = std::filesystem;
using tessaloom::SampleInfo;
using tessaloom::test::SampleEncoding;

fs::path bench_root() { return fs::temp_directory_path() / "tessaloom-kit-bench"; }

struct SourceSet {
    fs::path folder;
    std::vector<SampleInfo> records;
};

// `count` one-second stereo one-shots in the given encoding, written once per run.
const SourceSet& sources(std::size_t count, bool float_96k) {
    static std::mutex mutex;
    static std::map<std::pair<std::size_t, bool>, SourceSet> sets;
    std::lock_guard guard(mutex);
    auto [it, inserted] = sets.try_emplace({count, float_96k});
    SourceSet& set = it->second;
    if (!inserted) return set;
    set.folder = bench_root() / ((float_96k ? "float96k_" : "pcm16_") + std::to_string(count));
    fs::remove_all(set.folder);
    fs::create_directories(set.folder);
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path path = set.folder / ("Hit " + std::to_string(i + 1) + ".wav");
        tessaloom::test::write_one_shot(path, 1.0, float_96k ? 96000 : 44100,
                                        float_96k ? SampleEncoding::float32 : SampleEncoding::pcm16, 2,
                                        60.0 + 7.0 * static_cast<double>(i));
        set.records.push_back(tessaloom::test::sample_record(path, i % 4 == 0 ? "Kick" : "Snare"));
    }
    std::fprintf(stderr, "\nSources: %s\n  cp -r '%s' /tmp/tessaloom-cp-out\n", set.folder.c_str(), set.folder.c_str());
    if (float_96k) {
        std::fprintf(stderr,
                     "  mkdir -p /tmp/tessaloom-sox-out && for f in '%s'/*.wav; do "
                     "sox \"$f\" -b 16 -r 44100 \"/tmp/tessaloom-sox-out/$(basename \"$f\")\"; done\n",
                     set.folder.c_str());
    }
    return set;
}

void BM_WriteKit(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const bool float_96k = state.range(1) != 0;
    const SourceSet& set = sources(count, float_96k);
    const fs::path out = bench_root() / "kits";
    state.SetLabel(std::string(count == 64 ? "64 zones" : "16 pads") + (float_96k ? ", float 96 kHz" : ", byte copies"));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        auto built = tessaloom::mpc::build_kit_package("Bench Kit", set.records, out.string(),
                                                       count == 64, "3.10");
        if (!built.ok()) {
            state.SkipWithError(built.error().c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void BM_CpR(benchmark::State& state) {
    const SourceSet& set = sources(static_cast<std::size_t>(state.range(0)), false);
    const fs::path out = bench_root() / "cp-out";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        if (tessaloom::bench::run_program({"cp", "-r", set.folder.string(), out.string()}) != 0) {
            state.SkipWithError("cp -r failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}

void BM_SoxConvert(benchmark::State& state) {
    const SourceSet& set = sources(static_cast<std::size_t>(state.range(0)), true);
    const fs::path out = bench_root() / "sox-out";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        for (const SampleInfo& record : set.records) {
            const fs::path source(record.filepath);
            if (tessaloom::bench::run_program({"sox", source.string(), "-b", "16", "-r", "44100",
                                               (out / source.filename()).string()}) != 0) {
                state.SkipWithError("sox is not installed or failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}

void BM_WriteKitAgainstCopyAndSync(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const SourceSet& set = sources(count, false);
    const fs::path out = bench_root() / "kits";
    const fs::path copy = bench_root() / "cp-out";
    state.SetLabel(count == 64 ? "64 zones" : "16 pads");
    tessaloom::bench::SideBySide job;
    job.before_each = [&] {
        fs::remove_all(out);
        fs::remove_all(copy);
        ::sync();  // neither side waits for the other's leftovers
    };
    job.ours = [&] {
        return tessaloom::mpc::build_kit_package("Bench Kit", set.records, out.string(), count == 64, "3.10").ok();
    };
    const std::vector<std::string> copy_arguments{"cp", "-r", set.folder.string(), copy.string()};
    const auto sync_arguments = [&] {
        std::vector<std::string> arguments{"sync", copy.string()};
        for (const fs::directory_entry& entry : fs::directory_iterator(copy)) arguments.push_back(entry.path().string());
        return arguments;
    };
    job.theirs = [&] {
        tessaloom::bench::TimedRun copied = tessaloom::bench::run_program_timed(copy_arguments);
        const tessaloom::bench::TimedRun synced = tessaloom::bench::run_program_timed(sync_arguments());
        copied.seconds += synced.seconds;
        copied.ok = copied.ok && synced.ok;
        return copied;
    };
    job.theirs_memory = [&] {
        const std::uint64_t copying = tessaloom::bench::program_peak_memory(copy_arguments);
        return std::max(copying, tessaloom::bench::program_peak_memory(sync_arguments()));
    };
    tessaloom::bench::run_side_by_side(state, job);
}

// 16 or 64 sources; 0 = byte copies, 1 = float 96 kHz conversions.
BENCHMARK(BM_WriteKit)->Args({16, 0})->Args({64, 0})->Args({16, 1})->Args({64, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpR)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoxConvert)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteKitAgainstCopyAndSync)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
