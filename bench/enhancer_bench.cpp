// Polishing throughput: a 60 s stereo 44.1 kHz file through each vibe preset, as a buffer (the
// chain alone) and as a file (read, measure, chain, measure, write).
//
// Outside reference in the same run: BM_SoxChain runs sox, single-threaded and without dither,
// over the same input file with a comparable chain for each preset (high-pass, three equalizer
// bands, low-pass, overdrive).
//
// BM_PolishFileAgainstSox is the comparison to read: per preset it polishes the file and runs
// sox's chain by turns, seven rounds each, and prints both medians (ours_ms, theirs_ms), the
// ratio (sox's time over ours: the goal is at least 2), and each side's peak resident memory
// (ours is the whole benchmark process, baseline_MB of it held before the run). For example
//   tessaloom_bench --benchmark_filter='PolishFileAgainstSox'
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "sample_enhancer/enhancer_params.h"
#include "sample_enhancer/polishing_chain.h"
#include "sample_enhancer/single_file.h"
#include "support/corpus.h"
#include "support/side_by_side.h"
#include "wav_io/wav_file.h"

namespace {

using tessaloom::enhancer::EnhancerParams;
using tessaloom::enhancer::get_preset_by_vibe;
using tessaloom::enhancer::vibe_names;

constexpr std::uint32_t bench_rate = 44100;
constexpr std::uint16_t bench_channels = 2;
constexpr double bench_seconds = 60.0;

// A drum-loop-like stereo signal: decaying low sines and noise bursts twice a second.
const std::vector<float>& bench_signal() {
    static const std::vector<float> samples = [] {
        const std::size_t frames = static_cast<std::size_t>(bench_seconds * bench_rate);
        std::vector<float> out(frames * bench_channels);
        std::uint64_t state = 42;
        for (std::size_t f = 0; f < frames; ++f) {
            const double t = static_cast<double>(f % (bench_rate / 2)) / bench_rate;
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const double noise = static_cast<double>(state >> 40) / 16777216.0 * 2.0 - 1.0;
            const double body = 0.7 * std::sin(2.0 * M_PI * 55.0 * f / bench_rate) * std::exp(-6.0 * t);
            const double hiss = 0.4 * noise * std::exp(-25.0 * t);
            out[f * 2] = static_cast<float>(body + hiss);
            out[f * 2 + 1] = static_cast<float>(body - 0.5 * hiss);
        }
        return out;
    }();
    return samples;
}

std::filesystem::path bench_folder() {
    return std::filesystem::temp_directory_path() / "tessaloom-enhancer-bench";
}

std::string decimal(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// sox with the filters of the chain that it has, in the chain's order.
std::vector<std::string> sox_arguments(const std::filesystem::path& input, const EnhancerParams& p) {
    return {"sox", "--single-threaded", "-D", input.string(), (bench_folder() / "sox_out.wav").string(),
            "highpass", decimal(p.highpass_freq),
            "equalizer", decimal(p.mud_freq), decimal(p.mud_q) + "q", decimal(-std::fabs(p.mud_cut_db)),
            "equalizer", decimal(p.harshness_freq), "1.8q", decimal(-std::fabs(p.harshness_cut_db)),
            "equalizer", decimal(p.presence_boost_hz), "1.2q", decimal(p.presence_boost_db),
            "lowpass", decimal(p.lowpass_freq),
            "overdrive", decimal(p.drive_db * 4.0f)};
}

std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) text += (text.empty() ? "" : " ") + a;
    return text;
}

// Writes the 16-bit input file once and prints the sox commands for the outside comparison.
const std::filesystem::path& bench_input_file() {
    static const std::filesystem::path path = [] {
        std::filesystem::create_directories(bench_folder());
        std::filesystem::path input = bench_folder() / "input_60s_stereo.wav";
        const auto written = tessaloom::wav_io::write_wav_f32(input, bench_signal(), bench_rate, 16, bench_channels);
        if (!written) {
            std::fprintf(stderr, "cannot write the benchmark input: %s\n", written.error().c_str());
        }
        std::fprintf(stderr,
                     "\nInput for the sox comparison: %s\n"
                     "BM_SoxChain runs these:\n",
                     input.c_str());
        for (std::string_view vibe : vibe_names()) {
            std::fprintf(stderr, "  [%s] %s\n", std::string(vibe).c_str(),
                         joined(sox_arguments(input, get_preset_by_vibe(vibe))).c_str());
        }
        std::fprintf(stderr, "\n");
        return input;
    }();
    return path;
}

void BM_PolishBuffer(benchmark::State& state) {
    const EnhancerParams params = get_preset_by_vibe(vibe_names()[state.range(0)]);
    state.SetLabel(std::string(params.vibe_name));
    const std::vector<float>& input = bench_signal();
    for (auto _ : state) {
        std::vector<float> output = tessaloom::enhancer::process_audio_buffer_multichannel(
            input, bench_rate, bench_channels, params);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size() / bench_channels));
    state.counters["x_realtime"] = benchmark::Counter(
        bench_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PolishFile(benchmark::State& state) {
    const EnhancerParams params = get_preset_by_vibe(vibe_names()[state.range(0)]);
    state.SetLabel(std::string(params.vibe_name));
    const std::filesystem::path& input = bench_input_file();
    const std::filesystem::path output = bench_folder() / "polished.wav";
    for (auto _ : state) {
        auto result = tessaloom::enhancer::enhance_single_file(input, output, params);
        if (!result.ok()) {
            state.SkipWithError(result.error().c_str());
            break;
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(
        bench_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SoxChain(benchmark::State& state) {
    const EnhancerParams params = get_preset_by_vibe(vibe_names()[state.range(0)]);
    state.SetLabel("sox, " + std::string(params.vibe_name));
    const std::vector<std::string> arguments = sox_arguments(bench_input_file(), params);
    if (tessaloom::bench::run_program({"sox", "--version"}) != 0) {
        state.SkipWithError("sox is not available");
        return;
    }
    for (auto _ : state) {
        if (tessaloom::bench::run_program(arguments) != 0) {
            state.SkipWithError("sox failed");
            break;
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(
        bench_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PolishFileAgainstSox(benchmark::State& state) {
    const EnhancerParams params = get_preset_by_vibe(vibe_names()[state.range(0)]);
    state.SetLabel(std::string(params.vibe_name));
    const std::filesystem::path& input = bench_input_file();
    const std::filesystem::path output = bench_folder() / "polished.wav";
    const std::vector<std::string> arguments = sox_arguments(input, params);
    tessaloom::bench::SideBySide job;
    // sox leaves its output for the kernel to write back later, and our sync of our own file
    // would wait for that data too: neither side waits for the other's leftovers.
    job.before_each = [] { ::sync(); };
    job.ours = [&] { return tessaloom::enhancer::enhance_single_file(input, output, params).ok(); };
    job.theirs = [&] { return tessaloom::bench::run_program_timed(arguments); };
    job.theirs_memory = [&] { return tessaloom::bench::program_peak_memory(arguments); };
    tessaloom::bench::run_side_by_side(state, job);
}

BENCHMARK(BM_PolishBuffer)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
// Wall time for both: sox's work happens in a child process, and ours includes the file's sync.
BENCHMARK(BM_PolishFile)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoxChain)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PolishFileAgainstSox)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
