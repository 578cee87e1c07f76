// Quick build: one automatic kit (16 pads or 64 zones) from libraries of 1,000, 10,000 and
// 50,000 distinct generated sound files, split into its stages as the pipeline runs them: pick
// (the kept library pool, sound groups, avoidance data, pad picking, usage record, 64-zone layers,
// curation), master (genre mastering into the temporary folder), write (the kit folder), cover
// (rendering the prompt-reactive cover into the kit) and detect (image engine detection with
// nothing listening). The first run of each case starts cold (nothing kept: the library is read
// and its pool made, as for the first build after a start); the figures without "cold" are the
// medians of the warm runs after it. Goal: picking costs no more than writing the kit
// (ratio_pick_per_write ≤ 1). The whole request in the running application is timed by
// session_bench.cpp.
//
// The cover renderer against ImageMagick in the same run: BM_RenderCover draws the 1000 × 1000
// picture and encodes it as a baseline JPEG at quality 75; BM_ConvertEncodeCover has `convert`
// encode the same RGB pixels (a raw file) to JPEG at quality 75. Goal: at most 2× convert.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "artwork/cover_image.h"
#include "auto_producer/artwork_renderer.h"
#include "auto_producer/auto_kit.h"
#include "auto_producer/image_engines.h"
#include "auto_producer/pad_picking.h"
#include "db/database_manager.h"
#include "db/library_scan.h"
#include "kit_generation/pool_facts.h"
#include "kit_generation/quadrant_layering.h"
#include "mpc_exporter/export_naming.h"
#include "support/corpus.h"
#include "support/distinct_library.h"
#include "support/drum_library.h"
#include "support/free_port.h"
#include "support/library_fixtures.h"
#include "support/side_by_side.h"
#include "support/temp_env.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// `size` distinct sound files (support/distinct_library.h), scanned into a library of their own.
struct BenchLibrary {
    test::TempDir dir;
    std::unique_ptr<DatabaseManager> database;
};

const BenchLibrary& library_of(std::size_t size) {
    static std::map<std::size_t, std::unique_ptr<BenchLibrary>> libraries;
    auto& slot = libraries[size];
    if (slot) return *slot;
    slot = std::make_unique<BenchLibrary>();
    BenchLibrary& library = *slot;
    library.database = std::make_unique<DatabaseManager>(test::make_database(library.dir / "library.db"));
    (void)add_library_path(*library.database, bench::distinct_drum_library(size).string());
    return library;
}

// Nothing listens on the image servers' addresses.
void close_image_ports() {
    static const bool done = [] {
        for (const char* name : {"SD_WEBUI_URL", "COMFYUI_URL", "LOCAL_IMAGE_API_URL"}) {
            ::setenv(name, ("http://127.0.0.1:" + std::to_string(testing::unused_loopback_port())).c_str(), 1);
        }
        return true;
    }();
    (void)done;
}

void BM_QuickBuild(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const bool zones = state.range(1) != 0;
    const BenchLibrary& library = library_of(size);
    close_image_ports();
    test::TempDir out;
    const auto& writers = kit_generation::package_builders();
    RandomEngine& random = thread_random_engine();
    const kit_generation::CurationParams params = kit_generation::resolve_curation_params({}, {}, {});
    const std::vector<auto_producer::GenreInfo> catalog = auto_producer::get_genre_catalog();

    std::vector<double> pick, master, write, cover, detect, total;
    double cold_pick = 0, cold_total = 0;
    std::size_t run = 0;
    for (auto _ : state) {
        const bool cold = run == 0;
        if (cold) kit_generation::release_kept_pools();
        auto start = Clock::now();
        const auto choice = auto_producer::resolve_genre_and_kick(catalog, "trap", "tight_puncher");
        const auto prepared = auto_producer::kept_auto_kit_pool(library.database.get(), params);
        if (!prepared.ok()) {
            state.SkipWithError(prepared.error().c_str());
            break;
        }
        const std::vector<SampleInfo>& pool = prepared.value()->samples;
        const kit_generation::PoolFacts& facts = prepared.value()->facts;
        const auto groups = auto_producer::kept_sound_groups(*prepared.value());
        const std::string kit_name = auto_producer::auto_kit_name(choice, std::nullopt);
        const auto usage = library.database->get_sound_usage_counts().value();
        const auto recent = library.database->get_recently_used_filepaths(5).value();
        const kit_generation::PoolAvoidance avoidance = kit_generation::look_up_avoidance(facts, usage, recent);
        const auto_producer::KeptPoolLookups lookups{&facts, &avoidance};
        std::vector<SampleInfo> pads =
            auto_producer::pick_auto_pads(pool, *groups, choice.genre.badge, usage, recent, random, &lookups);
        std::vector<std::string> paths;
        for (const SampleInfo& pad : pads) paths.push_back(pad.filepath);
        (void)library.database->record_kit_usage(kit_name, choice.genre.name, paths);
        std::vector<SampleInfo> quadrants;
        if (zones) quadrants = build_mpce_64_selection_with_preset(pads, pool, nullptr, random, &facts);
        kit_generation::curate_kit_before_export(pads, quadrants, pool, nullptr, params.mode, params.max_duration,
                                                 random, &facts);
        std::vector<SampleInfo> kit_samples = zones ? quadrants : pads;
        const double picked = seconds_since(start);

        start = Clock::now();
        const fs::path masters = out / ("polished_" + std::to_string(run++));
        fs::create_directories(masters);
        auto items = auto_producer::master_kit_samples(kit_samples, "trap", "tight_puncher", true, masters);
        const double mastered = seconds_since(start);

        start = Clock::now();
        kit_generation::KitWriteOrder order;
        order.kit_name = kit_name;
        order.output_dir = (out / "kits").string();
        order.quadrant_layers = zones;
        order.max_duration = params.max_duration;
        order.truncate = params.truncate;
        auto written = writers.curated(order, kit_samples);
        const double wrote = seconds_since(start);
        if (!written.ok()) {
            state.SkipWithError(written.error().c_str());
            break;
        }

        start = Clock::now();
        const fs::path kit = written.value().kit_dir;
        auto_producer::place_auto_kit_cover(kit, mpc::kit_cover_path(kit), kit_name, "trap", std::nullopt,
                                            std::nullopt);
        const double covered = seconds_since(start);

        start = Clock::now();
        benchmark::DoNotOptimize(auto_producer::detect_local_image_engines().recommended_engine);
        const double detected = seconds_since(start);
        const double all = picked + mastered + wrote + covered + detected;
        state.SetIterationTime(all);
        benchmark::DoNotOptimize(items.size());
        if (cold) {
            cold_pick = picked;
            cold_total = all;
            continue;
        }
        pick.push_back(picked);
        master.push_back(mastered);
        write.push_back(wrote);
        cover.push_back(covered);
        detect.push_back(detected);
        total.push_back(all);
    }
    state.counters["pick_ms"] = 1000 * bench::median(pick);
    state.counters["master_ms"] = 1000 * bench::median(master);
    state.counters["write_ms"] = 1000 * bench::median(write);
    state.counters["cover_ms"] = 1000 * bench::median(cover);
    state.counters["detect_ms"] = 1000 * bench::median(detect);
    state.counters["total_ms"] = 1000 * bench::median(total);
    state.counters["cold_pick_ms"] = 1000 * cold_pick;
    state.counters["cold_total_ms"] = 1000 * cold_total;
    if (bench::median(write) > 0) state.counters["ratio_pick_per_write"] = bench::median(pick) / bench::median(write);
}
BENCHMARK(BM_QuickBuild)
    ->ArgNames({"sounds", "zones64"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

fs::path cover_bench_root() {
    static const fs::path root = [] {
        const fs::path path = fs::temp_directory_path() / "tessaloom-cover-bench";
        fs::create_directories(path);
        return path;
    }();
    return root;
}

void BM_RenderCover(benchmark::State& state) {
    const fs::path out = cover_bench_root() / "rendered.jpg";
    for (auto _ : state) {
        if (const Result<Done> drawn = auto_producer::render_prompt_reactive_artwork("", "Bench Kit", "trap", out);
            !drawn) {
            state.SkipWithError(drawn.error().c_str());
            break;
        }
    }
}
BENCHMARK(BM_RenderCover)->Unit(benchmark::kMillisecond);

void BM_RenderCoverPixelsOnly(benchmark::State& state) {
    const auto palette = auto_producer::choose_palette("", "Bench Kit", "trap");
    for (auto _ : state) benchmark::DoNotOptimize(auto_producer::render_artwork_pixels(palette).pixels.data());
}
BENCHMARK(BM_RenderCoverPixelsOnly)->Unit(benchmark::kMillisecond);

void BM_ConvertEncodeCover(benchmark::State& state) {
    const fs::path raw = cover_bench_root() / "cover.rgb";
    {
        const auto image = auto_producer::render_artwork_pixels(auto_producer::choose_palette("", "Bench Kit", "trap"));
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    }
    const fs::path out = cover_bench_root() / "convert.jpg";
    for (auto _ : state) {
        if (bench::run_program({"convert", "-size", "1000x1000", "-depth", "8", "rgb:" + raw.string(), "-quality",
                                "75", out.string()}) != 0) {
            state.SkipWithError("convert is not installed or failed");
            break;
        }
    }
}
BENCHMARK(BM_ConvertEncodeCover)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessaloom
