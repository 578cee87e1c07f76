// Quick build delivery, each next to an outside tool on the same files in the same run:
// - exporting a 64-zone kit (written by build_kit_package: 64 one-second 16-bit stereo samples,
//   track file, cover, Expansion.xml) to a chosen folder: BM_ExportKit runs the whole export
//   (track file check on both sides, staged copy and swap, pruning), as a first export (arg 0) and
//   as a re-export that replaces the previous copy (arg 1); BM_ExportCopyStep times the folder
//   copy alone; BM_CpRKit copies the same kit folder with `cp -r`. Goal: export ≤ 1.5 × cp -r.
// - finishing a 6000 × 4000 JPEG photo into the 1000 × 1000 cover of a kit (decode, centred
//   square, Lanczos-3, baseline JPEG at quality 75, staged write): BM_PhotoToCover through
//   write_cover_from_picture, BM_ConvertPhotoToCover through ImageMagick's `convert` cropping the
//   same centred square and resizing it with its Lanczos filter. Goal: no slower than convert.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "artwork/cover_image.h"
#include "auto_producer/custom_cover.h"
#include "auto_producer/mpc_export.h"
#include "expansion_builder/kit_tidy.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/kit_package.h"
#include "support/corpus.h"
#include "support/kit_files.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

fs::path bench_root() { return fs::temp_directory_path() / "tessaloom-quick-delivery-bench"; }

// The 64-zone kit folder, written once per run.
const fs::path& kit_64() {
    static std::once_flag once;
    static fs::path kit;
    std::call_once(once, [] {
        const fs::path sources = bench_root() / "sources";
        fs::remove_all(bench_root());
        fs::create_directories(sources);
        std::vector<SampleInfo> records;
        for (std::size_t i = 0; i < 64; ++i) {
            const fs::path path = sources / ("Hit " + std::to_string(i + 1) + ".wav");
            test::write_one_shot(path, 1.0, 44100, test::SampleEncoding::pcm16, 2, 60.0 + 7.0 * static_cast<double>(i));
            records.push_back(test::sample_record(path, i % 4 == 0 ? "Kick" : "Snare"));
        }
        auto built = mpc::build_kit_package("Bench Kit", records, (bench_root() / "kits").string(), true, "3.10");
        if (!built.ok()) {
            std::fprintf(stderr, "kit not written: %s\n", built.error().c_str());
            return;
        }
        kit = built.value();
        std::fprintf(stderr, "\nKit: %s\n  cp -r '%s' /tmp/tessaloom-cp-out\n", kit.c_str(), kit.c_str());
    });
    return kit;
}

void BM_ExportKit(benchmark::State& state) {
    const fs::path& kit = kit_64();
    const fs::path parent = bench_root() / "export";
    const bool replace = state.range(0) != 0;
    state.SetLabel(replace ? "re-export over the previous copy" : "first export");
    const auto export_once = [&] {
        return auto_producer::export_to_mpc_roundtrip(kit.string(), "custom", parent.string(), {});
    };
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(parent);
        if (replace) (void)export_once();
        state.ResumeTiming();
        auto exported = export_once();
        if (!exported.ok()) {
            state.SkipWithError(exported.error().c_str());
            break;
        }
    }
}
BENCHMARK(BM_ExportKit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportCopyStep(benchmark::State& state) {
    const fs::path& kit = kit_64();
    const fs::path copy = bench_root() / "copy-step";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(copy);
        state.ResumeTiming();
        if (const Result<Done> copied = auto_producer::copy_dir_recursive(kit, copy); !copied) {
            state.SkipWithError(copied.error().c_str());
            break;
        }
    }
}
BENCHMARK(BM_ExportCopyStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The track file check that the export runs on the kit and again on its copy.
void BM_ExportTrackFileCheck(benchmark::State& state) {
    const fs::path& kit = kit_64();
    for (auto _ : state) expansion_builder::dedup_and_sync_xtd_in_kit_dir(kit);
}
BENCHMARK(BM_ExportTrackFileCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpRKit(benchmark::State& state) {
    const fs::path& kit = kit_64();
    const fs::path copy = bench_root() / "cp-r";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(copy);
        state.ResumeTiming();
        if (bench::run_program({"cp", "-r", kit.string(), copy.string()}) != 0) {
            state.SkipWithError("cp -r failed");
            break;
        }
    }
}
BENCHMARK(BM_CpRKit)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 6000 × 4000 photo-like JPEG (smooth gradients and fine texture, quality 90), written once.
const fs::path& photo() {
    static std::once_flag once;
    static fs::path path;
    std::call_once(once, [] {
        artwork::RgbImage image;
        image.width = 6000;
        image.height = 4000;
        image.pixels.resize(std::size_t{6000} * 4000 * 3);
        std::uint32_t noise = 12345;
        for (std::uint32_t y = 0; y < image.height; ++y) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                noise = noise * 1664525u + 1013904223u;
                std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 3;
                const std::uint32_t grain = (noise >> 24) & 31;
                p[0] = static_cast<std::uint8_t>((x * 200 / image.width) + grain);
                p[1] = static_cast<std::uint8_t>((y * 200 / image.height) + grain);
                p[2] = static_cast<std::uint8_t>(((x + y) % 512 < 256 ? 60 : 160) + grain);
            }
        }
        fs::create_directories(bench_root() / "photo");
        path = bench_root() / "photo" / "photo.jpg";
        test::write_bytes(path, artwork::encode_jpeg(image, 90).value());
    });
    return path;
}

std::string convert_program() { return fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert"; }

void BM_PhotoToCover(benchmark::State& state) {
    const fs::path& source = photo();
    const fs::path kit = bench_root() / "cover-kit";
    fs::create_directories(kit);
    const fs::path cover = mpc::kit_cover_path(kit);
    for (auto _ : state) {
        if (const Result<Done> written = auto_producer::write_cover_from_picture(source, std::nullopt, kit, cover);
            !written) {
            state.SkipWithError(written.error().c_str());
            break;
        }
    }
}
BENCHMARK(BM_PhotoToCover)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertPhotoToCover(benchmark::State& state) {
    const fs::path& source = photo();
    const fs::path out = bench_root() / "photo" / "convert-cover.jpg";
    for (auto _ : state) {
        if (bench::run_program({convert_program(), source.string(), "-gravity", "center", "-crop", "4000x4000+0+0",
                                "+repage", "-filter", "Lanczos", "-resize", "1000x1000", "-strip", "-quality", "75",
                                out.string()}) != 0) {
            state.SkipWithError("convert is not installed or failed");
            break;
        }
    }
}
BENCHMARK(BM_ConvertPhotoToCover)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tessaloom
