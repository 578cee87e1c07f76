// The expansion build: 10 kits of 16 one-second 24-bit stereo WAVs and a track file each, half
// of them holding a 3000 × 2000 PNG to convert into the cover (the other half get a drawn one).
// Each iteration builds every kit into a fresh target folder with run_build (copy, repair,
// browser naming, cover, Expansion.xml, tidy, count).
//
// In the same run: BM_BuilderCpR copies the same source folder with `cp -r`; BM_CoverStep runs only
// the cover step on copies of the ten kits, for its share of the build. While BM_BuildExpansions
// runs, a second thread asks GET /api/builder/status over loopback HTTP as fast as it can and
// reports the median and worst reply times (the job must never hold the progress lock across
// file work). Argument 0 builds without the poller, 1 with it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "artwork/cover_image.h"
#include "expansion_builder/artwork_selection.h"
#include "expansion_builder/builder_state.h"
#include "mpc_exporter/track_file.h"
#include "server/app_state.h"
#include "support/corpus.h"
#include "support/kit_files.h"
#include "support/test_server.h"

namespace {

namespace fs = std::filesystem;
using tessaloom::test::SampleEncoding;

constexpr std::size_t kit_count = 10;
constexpr std::size_t pads = 16;

fs::path bench_root() { return fs::temp_directory_path() / "tessaloom-builder-bench"; }
fs::path source_folder() { return bench_root() / "source"; }

// A 3000 × 2000 picture with enough detail that neither encoder nor decoder gets it for free.
std::string busy_png() {
    tessaloom::artwork::RgbImage image;
    image.width = 3000;
    image.height = 2000;
    image.pixels.resize(std::size_t{image.width} * image.height * 3);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::uint8_t* pixel = image.pixels.data() + (std::size_t{y} * image.width + x) * 3;
            pixel[0] = static_cast<std::uint8_t>(x * 7 + y);
            pixel[1] = static_cast<std::uint8_t>((x ^ y) * 3);
            pixel[2] = static_cast<std::uint8_t>(y * 5 - x);
        }
    }
    return tessaloom::artwork::encode_png(image).value();
}

void make_source() {
    static std::once_flag once;
    std::call_once(once, [] {
        fs::remove_all(bench_root());
        const std::string png = busy_png();
        for (std::size_t k = 0; k < kit_count; ++k) {
            const std::string name = "Kit " + std::to_string(k + 1);
            const fs::path kit = source_folder() / name;
            const fs::path samples = kit / (name + "_[TrackData]");
            fs::create_directories(samples);
            std::vector<tessaloom::mpc::ProgramSample> program;
            for (std::size_t i = 0; i < pads; ++i) {
                const std::string file = "Hit " + std::to_string(i + 1) + ".wav";
                tessaloom::test::write_one_shot(samples / file, 1.0, 44100, SampleEncoding::pcm24, 2,
                                                60.0 + 11.0 * static_cast<double>(i));
                program.push_back({"Hit " + std::to_string(i + 1), file, i % 4 == 0 ? "Kick" : "Snare"});
            }
            (void)tessaloom::mpc::generate_xtd(name, program, kit / (name + ".xtd"), false, "3.10");
            if (k % 2 == 0) tessaloom::test::write_bytes(kit / "artwork.png", png);
        }
        std::fprintf(stderr, "\nSource: %s\n  cp -r '%s' /tmp/tessaloom-cp-out\n", source_folder().c_str(),
                     source_folder().c_str());
    });
}

tessaloom::BuildOptions options(const fs::path& target) {
    tessaloom::BuildOptions build;
    build.source = source_folder().string();
    build.target = target.string();
    return build;
}

void BM_BuildExpansions(benchmark::State& state) {
    make_source();
    tessaloom::AppState app = tessaloom::make_app_state();
    tessaloom::testing::TestServer server(app);
    const fs::path target = bench_root() / "target";
    std::vector<double> latencies;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        std::atomic<bool> done{false};
        const bool poll = state.range(0) != 0;
        std::thread poller([&] {
            if (!poll) return;
            const std::string request = tessaloom::testing::make_request(
                "GET", "/api/builder/status", {{"Host", "127.0.0.1:8001"}});
            while (!done.load()) {
                const auto start = std::chrono::steady_clock::now();
                (void)tessaloom::testing::raw_request(server.port(), request);
                latencies.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
        });
        auto claim = app.builder_state->try_claim_job();
        state.ResumeTiming();
        const auto result = app.builder_state->run_build(options(target));
        state.PauseTiming();
        done = true;
        poller.join();
        state.ResumeTiming();
        if (!result.ok() || result.value().built_count != kit_count) {
            state.SkipWithError("the build did not convert every kit");
            break;
        }
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["status_median_ms"] = latencies[latencies.size() / 2];
        state.counters["status_max_ms"] = latencies.back();
        state.counters["status_requests"] = static_cast<double>(latencies.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kit_count));
}

void BM_BuilderCpR(benchmark::State& state) {
    make_source();
    const fs::path out = bench_root() / "cp-out";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        if (tessaloom::bench::run_program({"cp", "-r", source_folder().string(), out.string()}) != 0) {
            state.SkipWithError("cp -r failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kit_count));
}

// The cover step alone on the ten kits: five PNG conversions and five drawn covers.
void BM_CoverStep(benchmark::State& state) {
    make_source();
    const fs::path copies = bench_root() / "cover-kits";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(copies);
        fs::copy(source_folder(), copies, fs::copy_options::recursive);
        state.ResumeTiming();
        for (std::size_t k = 0; k < kit_count; ++k) {
            const std::string name = "Kit " + std::to_string(k + 1);
            tessaloom::expansion_builder::ArtworkRequest request{
                copies / name, k % 2 == 0 ? std::vector<std::string>{"artwork.png"} : std::vector<std::string>{}, name,
                "com.custom.mpc.expansion.kit" + std::to_string(k + 1), std::nullopt, std::nullopt, true};
            if (!tessaloom::expansion_builder::ensure_artwork(request).ok()) {
                state.SkipWithError("cover step failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kit_count));
}

BENCHMARK(BM_BuildExpansions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BuilderCpR)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CoverStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
