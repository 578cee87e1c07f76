// Kit-format export timings: a generated corpus of mixed sources (44.1/48/96 kHz, 16/24-bit and
// float, mono and stereo) converted through the headless export into 44.1 kHz 16-bit packages,
// next to sox converting the same files to 44.1 kHz 16-bit in the same run.
//
// Compare:  ./build/tessaloom_bench --benchmark_filter='KitFormats'
//   BM_KitFormats_HeadlessExport  vs  BM_KitFormats_SoxConvert      (the whole corpus, per file)
//   BM_KitFormats_ExportLongSound vs  BM_KitFormats_SoxLongSound    (one 100-second 48 kHz stereo file,
//                                                                     without sox's start-up per file)
// Read items_per_second (files) and bytes_per_second (source bytes); the goal is at least sox's
// throughput. sox runs with its default (high-quality) rate converter and writes 16-bit files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "base/json.h"
#include "lib.h"
#include "support/corpus.h"
#include "support/test_wav.h"

namespace tessaloom::bench {
namespace {

namespace fs = std::filesystem;

// Owns one temporary folder that holds the sources and also the outputs of the benchmarks below,
// so removing root clears everything.
struct ExportCorpus {
    fs::path root;
    std::vector<fs::path> files;
    // Sums the sizes on disk of the entries in files; long_sound is not counted.
    std::uint64_t total_bytes = 0;
    fs::path long_sound;

    ExportCorpus() {
        // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable string and
        // root is set only after the call.
        std::string pattern = (fs::temp_directory_path() / "tessaloom-kitformats-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
        root = pattern;
        struct Kind {
            const char* name;
            test::WavSpec spec;
            double seconds;
        };
        // Only Kick is already 44.1 kHz 16-bit. Pad needs a change of sample format alone, and the
        // other six need a new rate. One round of the eight kinds lasts 12.7 seconds.
        const Kind kinds[] = {
            {"Kick", {44100, 1, test::SampleEncoding::pcm16}, 0.6},
            {"Snare", {48000, 2, test::SampleEncoding::pcm24}, 0.8},
            {"Hat", {48000, 1, test::SampleEncoding::pcm16}, 0.3},
            {"Pad", {44100, 2, test::SampleEncoding::float32}, 3.0},
            {"Vox", {96000, 2, test::SampleEncoding::pcm24}, 1.5},
            {"Bass", {48000, 1, test::SampleEncoding::float32}, 2.0},
            {"Perc", {22050, 1, test::SampleEncoding::pcm16}, 0.5},
            {"Loop", {48000, 2, test::SampleEncoding::pcm16}, 4.0},
        };
        // 96 files are twelve rounds of the eight kinds, which stays under the 128 sources
        // export_once may be given. File 10, for example, takes kind 10 % 8 = 2 and becomes "Hat
        // 10.wav".
        for (int i = 0; i < 96; ++i) {
            const Kind& kind = kinds[i % std::size(kinds)];
            const fs::path path = root / "sources" / (std::string(kind.name) + " " + std::to_string(i) + ".wav");
            fs::create_directories(path.parent_path());
            // The last argument runs from 1 to 96, so files of the same kind still get different
            // values.
            test::write_wav(path, test::noise_burst(kind.spec.sample_rate, kind.seconds, kind.seconds * 0.7, 0.7,
                                                    kind.spec.channels, static_cast<std::uint32_t>(i + 1)),
                            kind.spec);
            files.push_back(path);
            total_bytes += fs::file_size(path);
        }
        // Kept out of files, so the corpus benchmarks do not convert it. Its sample data is 100 s
        // × 48,000 × 2 channels × 3 bytes = 28.8 MB.
        long_sound = root / "Long Pad.wav";
        test::write_wav(long_sound, test::sine(110, 48000, 100.0, 0.5, 2), {48000, 2, test::SampleEncoding::pcm24});
    }
    ~ExportCorpus() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing a filesystem error, which would
        // end the program if it left a destructor.
        fs::remove_all(root, ignored);
    }
};

const ExportCorpus& corpus() {
    // Built on the first call, so a run whose filter leaves these benchmarks out writes no corpus.
    // It is destroyed at normal program exit, which removes the folder.
    static const auto shared = std::make_unique<ExportCorpus>();
    return *shared;
}

// One headless export of `sources` (at most 128) into `output`; the package is removed after.
void export_once(benchmark::State& state, const std::vector<fs::path>& sources, const fs::path& output) {
    Json request = {{"format_id", "live"}, {"kit_name", "Bench"}, {"output_dir", output.string()}, {"sample_paths", Json::array()}};
    for (const fs::path& source : sources) request["sample_paths"].push_back(source.string());
    const std::string text = request.dump();
    // run_headless takes its request from a stream, so the JSON goes through a temporary file that
    // disappears when closed. Building and writing the request is part of the measured time.
    std::FILE* input = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), input);
    // Without this, reading would start at the end of the text just written.
    std::rewind(input);
    const HeadlessOutcome outcome = run_headless(HeadlessMode::export_kit, input);
    std::fclose(input);
    if (outcome.exit_status != 0) state.SkipWithError(outcome.line.c_str());
    // Deleting the package is not timed, and the next iteration starts without the previous
    // output.
    state.PauseTiming();
    fs::remove_all(output);
    state.ResumeTiming();
}

void BM_KitFormats_HeadlessExport(benchmark::State& state) {
    // Fetched before the loop, so generating the files is never timed.
    const ExportCorpus& files = corpus();
    const fs::path output = files.root / "out";
    for (auto _ : state) export_once(state, files.files, output);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.files.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.total_bytes));
    state.SetLabel("compare with BM_KitFormats_SoxConvert");
}
// Wall-clock time is used here and for sox alike, since the work of a child process does not show
// in this process's own CPU time.
BENCHMARK(BM_KitFormats_HeadlessExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KitFormats_SoxConvert(benchmark::State& state) {
    const ExportCorpus& files = corpus();
    // Tried once before the loop, so a missing sox skips the benchmark instead of timing failed
    // starts.
    if (run_program({"sox", "--version"}) != 0) {
        state.SkipWithError("sox is not available");
        return;
    }
    const fs::path output = files.root / "sox-out";
    fs::create_directories(output);
    for (auto _ : state) {
        for (std::size_t i = 0; i < files.files.size(); ++i) {
            // Targets are named by index and reused, so iterations after the first overwrite the
            // same 96 files.
            const fs::path target = output / (std::to_string(i) + ".wav");
            benchmark::DoNotOptimize(
                run_program({"sox", files.files[i].string(), "-b", "16", target.string(), "rate", "44100"}));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.files.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.total_bytes));
}
BENCHMARK(BM_KitFormats_SoxConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KitFormats_ExportLongSound(benchmark::State& state) {
    const ExportCorpus& files = corpus();
    const fs::path output = files.root / "out-long";
    for (auto _ : state) export_once(state, {files.long_sound}, output);
    // The size is read once, after the loop. Five iterations come to about 144 MB of source.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(files.long_sound)));
    state.SetLabel("compare with BM_KitFormats_SoxLongSound");
}
// A fixed count gives this benchmark and its sox counterpart the same amount of work, five passes
// over the file.
BENCHMARK(BM_KitFormats_ExportLongSound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_KitFormats_SoxLongSound(benchmark::State& state) {
    const ExportCorpus& files = corpus();
    if (run_program({"sox", "--version"}) != 0) {
        state.SkipWithError("sox is not available");
        return;
    }
    const fs::path target = files.root / "sox-long.wav";
    // One process per iteration spreads sox's start-up over 100 seconds of sound, where the corpus
    // benchmark pays it for each short file.
    for (auto _ : state)
        benchmark::DoNotOptimize(run_program({"sox", files.long_sound.string(), "-b", "16", target.string(), "rate", "44100"}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(files.long_sound)));
}
BENCHMARK(BM_KitFormats_SoxLongSound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace tessaloom::bench
