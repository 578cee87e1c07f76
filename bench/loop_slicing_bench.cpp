// Loop slicing: a 21 s stereo 44.1 kHz drum loop cut into 16 faded, polished slices (read, onset
// detection, sixteen chain runs, sixteen staged writes).
//
// Outside reference in the same run: BM_SoxSplitLoop has sox, single-threaded and without
// dither, split the same file into 16 files of equal length through a comparable chain for the
// same vibe (high-pass, mud and harshness cuts, 200 Hz shelf, overdrive, presence, low-pass and
// the 2 ms / 4 ms fades). Compare BM_ChopLoop with BM_SoxSplitLoop, both wall time; the goal is
// to be no slower than sox. For example
//   tessaloom_bench --benchmark_filter='ChopLoop|SoxSplitLoop' --benchmark_repetitions=7
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sample_enhancer/enhancer_params.h"
#include "sample_enhancer/loop_slicing.h"
#include "support/corpus.h"
#include "wav_io/wav_file.h"

namespace {

using tessaloom::enhancer::EnhancerParams;
using tessaloom::enhancer::get_preset_by_vibe;

constexpr std::uint32_t loop_rate = 44100;
constexpr std::uint16_t loop_channels = 2;
constexpr std::size_t loop_frames = 21 * loop_rate;  // 926,100: 16 slices of 57,881.25 frames
constexpr const char* loop_vibe = "Modern Trap";

std::filesystem::path bench_folder() { return std::filesystem::temp_directory_path() / "tessaloom-loop-bench"; }

std::string decimal(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// A drum loop at 84 BPM in sixteenths: a decaying low sine on the beats, noise bursts between.
const std::filesystem::path& loop_file() {
    static const std::filesystem::path path = [] {
        std::vector<float> samples(loop_frames * loop_channels);
        const std::size_t sixteenth = loop_rate * 60 / 84 / 4;
        std::uint64_t state = 84;
        for (std::size_t f = 0; f < loop_frames; ++f) {
            const std::size_t step = f / sixteenth;
            const double t = static_cast<double>(f % sixteenth) / loop_rate;
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const double noise = static_cast<double>(state >> 40) / 16777216.0 * 2.0 - 1.0;
            const double kick = step % 4 == 0 ? 0.8 * std::sin(2.0 * M_PI * 55.0 * t) * std::exp(-8.0 * t) : 0.0;
            const double hat = (0.15 + 0.1 * static_cast<double>(step % 3)) * noise * std::exp(-40.0 * t);
            samples[f * 2] = static_cast<float>(kick + hat);
            samples[f * 2 + 1] = static_cast<float>(kick - 0.7 * hat);
        }
        std::filesystem::create_directories(bench_folder());
        std::filesystem::path input = bench_folder() / "loop_21s_stereo.wav";
        const auto written = tessaloom::wav_io::write_wav_f32(input, samples, loop_rate, 16, loop_channels);
        if (!written) {
            std::fprintf(stderr, "cannot write the benchmark loop: %s\n", written.error().c_str());
        }
        return input;
    }();
    return path;
}

// One sox run: trim a sixteenth of the loop, the chain, the fades, a new file, and again.
std::vector<std::string> sox_arguments(const EnhancerParams& p) {
    const std::filesystem::path out = bench_folder() / "sox" / "slice.wav";
    const std::string slice = std::to_string(loop_frames / 16) + "s";
    return {"sox", "--single-threaded", "-D", loop_file().string(), out.string(),
            "trim", "0", slice,
            "highpass", decimal(p.highpass_freq),
            "equalizer", decimal(p.mud_freq), decimal(p.mud_q) + "q", decimal(-std::fabs(p.mud_cut_db)),
            "equalizer", decimal(p.harshness_freq), "1.8q", decimal(-std::fabs(p.harshness_cut_db)),
            "bass", decimal(p.eq_200hz), "200",
            "overdrive", decimal(p.drive_db * 4.0f),
            "equalizer", decimal(p.presence_boost_hz), "1.2q", decimal(p.presence_boost_db),
            "lowpass", decimal(p.lowpass_freq),
            "fade", "t", "0.002", "-0", "0.004",
            ":", "newfile", ":", "restart"};
}

void BM_ChopLoop(benchmark::State& state) {
    const std::string input = loop_file().string();
    const std::string output = (bench_folder() / "ours").string();
    for (auto _ : state) {
        auto result = tessaloom::enhancer::chop_loop_to_16_slices(input, output, "Bench Loop", loop_vibe);
        if (!result.ok() || result.value().size() != 16) {
            state.SkipWithError(result.ok() ? "fewer than 16 slices" : result.error().c_str());
            break;
        }
    }
    state.counters["x_realtime"] =
        benchmark::Counter(21.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SoxSplitLoop(benchmark::State& state) {
    if (tessaloom::bench::run_program({"sox", "--version"}) != 0) {
        state.SkipWithError("sox is not available");
        return;
    }
    std::filesystem::create_directories(bench_folder() / "sox");
    const std::vector<std::string> arguments = sox_arguments(get_preset_by_vibe(loop_vibe));
    for (auto _ : state) {
        if (tessaloom::bench::run_program(arguments) != 0) {
            state.SkipWithError("sox failed");
            break;
        }
    }
    state.counters["x_realtime"] =
        benchmark::Counter(21.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Wall time for both: sox's work happens in a child process, and ours includes each file's sync.
BENCHMARK(BM_ChopLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoxSplitLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
