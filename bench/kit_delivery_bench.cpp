// Delivering a kit folder, on a 16-pad and a 64-zone kit of one-second 16-bit stereo one-shots,
// each next to an outside tool on the same folder in the same run:
// - zipping for the Downloads folder: zip_folder (libzip in process, deflate) and `zip -r -q`;
// - copying to a drive or the MPC 3 folder: copy_dir_all (with its size checks) and `cp -r`.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "kit_delivery/kit_delivery.h"
#include "platform/zip_folder.h"
#include "support/kit_files.h"

namespace {

namespace fs = std::filesystem;

// Kits, archives and copies all go under this one fixed folder, so a later run finds what an
// earlier one left there.
fs::path bench_root() { return fs::temp_directory_path() / "tessaloom-delivery-bench"; }

// A kit-shaped folder of `count` samples, written once per run.
const fs::path& kit_folder(std::size_t count) {
    static std::mutex mutex;
    static std::map<std::size_t, fs::path> folders;
    std::lock_guard guard(mutex);
    // try_emplace adds an empty path on the first request for a count, and the lines below fill it
    // in. Later requests return at once. Map entries do not move on insertion, so the returned
    // reference stays valid after the lock is released.
    auto [it, inserted] = folders.try_emplace(count);
    if (!inserted) return it->second;
    it->second = bench_root() / ("Kit " + std::to_string(count));
    // Files left by an earlier run would otherwise be zipped and copied along with the new ones.
    fs::remove_all(it->second);
    const fs::path samples = it->second / ("Kit " + std::to_string(count) + "_[TrackData]");
    fs::create_directories(samples);
    for (std::size_t i = 0; i < count; ++i) {
        // The last argument differs for each file: 60 to 165 for 16 samples, 60 to 501 for 64.
        tessaloom::test::write_one_shot(samples / ("Hit " + std::to_string(i + 1) + ".wav"), 1.0, 44100,
                                        tessaloom::test::SampleEncoding::pcm16, 2, 60.0 + 7.0 * static_cast<double>(i));
    }
    // 20,000 identical bytes deflate to almost nothing, so the archive sizes reported below come
    // almost wholly from the samples.
    tessaloom::test::write_bytes(it->second / ("Kit " + std::to_string(count) + ".xtd"), std::string(20000, 'x'));
    return it->second;
}

void BM_ZipFolder(benchmark::State& state) {
    const fs::path& folder = kit_folder(static_cast<std::size_t>(state.range(0)));
    const fs::path archive = bench_root() / "ours.zip";
    for (auto _ : state) {
        const auto zipped = tessaloom::platform::zip_folder(folder, archive);
        if (!zipped) state.SkipWithError(zipped.error().c_str());
    }
    // Read once after the loop, outside the timing, so the size can be set beside the other
    // zipper's.
    state.counters["bytes"] = static_cast<double>(fs::file_size(archive));
}

void BM_ZipCommand(benchmark::State& state) {
    const fs::path& folder = kit_folder(static_cast<std::size_t>(state.range(0)));
    const fs::path archive = bench_root() / "zip-r.zip";
    // Changing to the parent folder makes the entries start at "Kit 16/" instead of carrying the
    // full path. The old archive is removed because zip would update an existing one rather than
    // build it afresh. The quotes are needed for the space in the folder name, and && passes a
    // failing step on as the exit status.
    const std::string command = "cd '" + folder.parent_path().string() + "' && rm -f '" + archive.string() +
                                "' && zip -r -q '" + archive.string() + "' '" + folder.filename().string() + "'";
    for (auto _ : state) {
        // The measured time includes starting the shell, the rm and the zip process.
        if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed (is it installed?)");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(archive));
}

void BM_CopyDirAll(benchmark::State& state) {
    const fs::path& folder = kit_folder(static_cast<std::size_t>(state.range(0)));
    const fs::path copy = bench_root() / "copy" / "ours";
    for (auto _ : state) {
        // Removing the previous copy is kept out of the timing, and each iteration then copies to
        // a path that does not exist.
        state.PauseTiming();
        fs::remove_all(copy);
        state.ResumeTiming();
        const auto copied = tessaloom::kit_delivery::copy_dir_all(folder, copy);
        if (!copied) state.SkipWithError(copied.error().c_str());
    }
}

void BM_CpRKitFolder(benchmark::State& state) {
    const fs::path& folder = kit_folder(static_cast<std::size_t>(state.range(0)));
    const fs::path copy = bench_root() / "copy" / "cp-r";
    // cp makes the last folder of the target but not its parents. Only the parent is made here,
    // because cp -r into an existing target would nest the kit inside it, as cp-r/Kit 16.
    fs::create_directories(copy.parent_path());
    const std::string command = "cp -r '" + folder.string() + "' '" + copy.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(copy);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    }
}

}  // namespace

BENCHMARK(BM_CopyDirAll)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpRKitFolder)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipFolder)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipCommand)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
