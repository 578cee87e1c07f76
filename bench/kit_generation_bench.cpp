// Kit generation without a language model (its address is a closed port, so the scoring picker
// chooses), on libraries of 1,000, 10,000 and 50,000 sounds, for a 16-pad and a 64-zone kit.
// Each run is split into selection (library read, pool filter, picks, layout, layers, curation,
// audit, usage record) and writing (the kit folder through the package builders). Goal:
// selection costs no more than writing the kit (ratio_select_per_write ≤ 1). The library read
// alone is measured beside it. Figures are printed as benchmark counters; nothing is asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/database_manager.h"
#include "kit_generation/generate_kit.h"
#include "kit_generation/sample_sources.h"
#include "llm_client/llm_client.h"
#include "pad_presets/pad_preset_manager.h"
#include "server/app_state.h"
#include "support/drum_library.h"
#include "support/free_port.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A library of `size` sounds: every file a hard link to one of 65 generated WAV files, under
// its own name, so each sound has its own path on disk at the cost of one directory entry.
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
    test::DrumLibrarySpec spec;
    spec.per_kind = 5;
    const std::vector<SampleInfo> originals = test::write_drum_library(library.dir / "originals", spec);
    std::vector<SampleInfo> sounds;
    sounds.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const SampleInfo& original = originals[i % originals.size()];
        const fs::path folder = library.dir / ("Pack " + std::to_string(i % 20));
        fs::create_directories(folder);
        const fs::path link = folder / (fs::path(original.filename).stem().string() + "_v" + std::to_string(i) + ".wav");
        fs::create_hard_link(original.filepath, link);
        SampleInfo sound = original;
        sound.filepath = link.string();
        sound.filename = link.filename().string();
        sound.folder_path = folder.string();
        sounds.push_back(std::move(sound));
    }
    library.app.database = std::make_shared<DatabaseManager>(test::make_database(library.dir / "library.db"));
    library.app.database->upsert_sounds(sounds);
    library.app.llm = std::make_shared<LlmClient>();
    library.app.pad_preset_manager = std::make_shared<PadPresetManager>();
    library.app.recent_samples = std::make_shared<RecentSamples>();
    return library;
}

void BM_GenerateKit(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const bool zones = state.range(1) != 0;
    const BenchLibrary& library = library_of(size);
    test::TempDir out;

    GenerateRequest request;
    request.model_name = "none";
    request.base_url = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
    request.output_dir = out.path().string();
    request.use_library = true;
    request.vibe = "Modern Boom Bap";
    request.kit_mode = zones ? "mpce_64" : "standard_16";

    double writing = 0;
    double total = 0;
    double library_read = 0;
    const kit_generation::KitWriters& builders = kit_generation::package_builders();
    const kit_generation::KitWriters timed{
        [&](const kit_generation::KitWriteOrder& order, std::vector<SampleInfo>& samples) {
            const auto start = Clock::now();
            auto written = builders.curated(order, samples);
            writing += seconds_since(start);
            return written;
        },
        builders.plain};
    for (auto _ : state) {
        const auto read_start = Clock::now();
        benchmark::DoNotOptimize(kit_generation::library_sounds_on_disk(library.app.database.get()).size());
        library_read += seconds_since(read_start);

        const auto start = Clock::now();
        const auto outcome =
            kit_generation::generate_kit(library.app, request, kit_generation::thread_random_engine(), timed);
        const double elapsed = seconds_since(start);
        total += elapsed;
        state.SetIterationTime(elapsed);
        if (!std::holds_alternative<GeneratedKit>(outcome)) state.SkipWithError("no kit was generated");
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["sounds"] = static_cast<double>(size);
    state.counters["select_ms"] = 1000 * (total - writing) / runs;
    state.counters["write_ms"] = 1000 * writing / runs;
    state.counters["library_read_ms"] = 1000 * library_read / runs;
    if (writing > 0) state.counters["ratio_select_per_write"] = (total - writing) / writing;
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

}  // namespace
}  // namespace tessaloom
