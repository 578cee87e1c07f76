// Sample analysis timings: inspection of a generated library (files per second, one thread and
// all cores) and detail analysis of a 10-minute 48 kHz 24-bit stereo WAV (time and peak memory),
// each next to an outside tool (sox) or a plain read of the same files in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <thread>

#include "audio_engine/detail_analysis.h"
#include "audio_engine/file_probe.h"
#include "support/corpus.h"
#include "support/test_wav.h"

namespace tessaloom::bench {
namespace {

// The corpus is built on the first call, kept for the whole process and torn down at exit. Each
// corpus benchmark calls this before its timing loop, so building the files never counts in a
// measurement, and all three work on the same list.
const Corpus& shared_corpus() {
    static const auto corpus = std::make_unique<TemporaryCorpus>();
    return corpus->corpus();
}

// Ten minutes of a 110 Hz sine with a slow swell, 48 kHz 24-bit stereo (about 173 MB), written
// block by block so that generating it does not itself need the whole file in memory.
const std::filesystem::path& long_file() {
    struct LongFile {
        std::filesystem::path path;
        LongFile() {
            // mkdtemp replaces the six X characters in place, so it needs a writable string, and
            // the real folder name is in pattern only after it succeeds.
            std::string pattern = (std::filesystem::temp_directory_path() / "tessaloom-long-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
            path = std::filesystem::path(pattern) / "Ten Minute Pad.wav";
            constexpr std::uint32_t rate = 48000;
            constexpr std::uint64_t frames = 10ull * 60 * rate;
            // Two channels of three bytes each: 28,800,000 frames give 172,800,000 bytes, which
            // still fits the 32-bit size fields of a WAV header.
            constexpr std::uint64_t data_bytes = frames * 2 * 3;
            // The stream is local to the constructor, so it is flushed and closed before a caller
            // can get the path and read or measure the file.
            std::ofstream out(path, std::ios::binary);
            test::FmtFields fmt = test::fmt_for(test::SampleEncoding::pcm24, 2, rate);
            const std::string body = test::fmt_body(fmt);
            // The RIFF size leaves out its own eight bytes: 4 for WAVE, 8 for each of the two
            // chunk headers, then both bodies. A 16-byte fmt body would give 172,800,036.
            std::string header = "RIFF" + test::le32(static_cast<std::uint32_t>(4 + 8 + body.size() + 8 + data_bytes)) +
                                 "WAVE" + "fmt " + test::le32(static_cast<std::uint32_t>(body.size())) + body + "data" +
                                 test::le32(static_cast<std::uint32_t>(data_bytes));
            out.write(header.data(), static_cast<std::streamsize>(header.size()));
            std::vector<double> block;
            constexpr std::uint64_t block_frames = 65536;
            for (std::uint64_t start = 0; start < frames; start += block_frames) {
                // The length is not a multiple of the block size: 439 full blocks leave a last one
                // of 29,696 frames, and the resize below shrinks the buffer so that no stale
                // samples are written.
                const std::uint64_t count = std::min(block_frames, frames - start);
                block.resize(count * 2);
                for (std::uint64_t f = 0; f < count; ++f) {
                    // Time comes from the absolute frame number, so the sine runs on without a
                    // jump at block borders.
                    const double t = static_cast<double>(start + f) / rate;
                    // The level moves between 0.1 and 0.7 once a minute, which keeps the signal
                    // below full scale.
                    const double swell = 0.4 + 0.3 * std::sin(2 * std::numbers::pi * t / 60.0);
                    const double v = swell * std::sin(2 * std::numbers::pi * 110.0 * t);
                    block[2 * f] = v;
                    block[2 * f + 1] = v;
                }
                const std::string bytes = test::encode_samples(block, test::SampleEncoding::pcm24);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }
        }
        ~LongFile() {
            // The error_code overload keeps a failed removal from throwing out of a destructor at
            // exit.
            std::error_code ignored;
            std::filesystem::remove_all(path.parent_path(), ignored);
        }
    };
    static const LongFile file;
    return file.path;
}

void BM_InspectCorpus_OneThread(benchmark::State& state) {
    const Corpus& corpus = shared_corpus();
    for (auto _ : state) {
        for (const CorpusFile& file : corpus.files) benchmark::DoNotOptimize(audio_engine::inspect_audio_file(file.path));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus.files.size()));
    state.counters["files"] = static_cast<double>(corpus.files.size());
}
BENCHMARK(BM_InspectCorpus_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InspectCorpus_AllCores(benchmark::State& state) {
    const Corpus& corpus = shared_corpus();
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        // The counter starts again at zero in each iteration, so every pass covers the full list.
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w) {
            threads.emplace_back([&] {
                // The atomic increment hands each index to exactly one thread, so fast workers
                // simply take more files. With 3 files and 2 workers, indexes 0 to 2 are
                // inspected, and 3 and 4 end the two loops.
                for (std::size_t i = next++; i < corpus.files.size(); i = next++)
                    benchmark::DoNotOptimize(audio_engine::inspect_audio_file(corpus.files[i].path));
            });
        }
        // All workers must be joined before next and threads leave scope, because the lambdas hold
        // references and destroying a joinable thread ends the program. Starting and joining are
        // part of the measured time.
        for (std::thread& t : threads) t.join();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus.files.size()));
    state.counters["threads"] = workers;
}
// Wall time is needed here, since the main thread spends most of the pass waiting in join and its
// own CPU time would make the rate look far too high.
BENCHMARK(BM_InspectCorpus_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

// Outside reference: sox's header reader over the same readable WAV files, in one process.
void BM_SoxiCorpusHeaders(benchmark::State& state) {
    const Corpus& corpus = shared_corpus();
    std::vector<std::string> arguments = {"soxi", "-D"};
    for (const CorpusFile& file : corpus.files)
        if (file.kind == "one_shot" || file.kind == "loop") arguments.push_back(file.path.string());
    // One untimed run on a single file decides whether to measure at all.
    if (run_program({"soxi", "-D", arguments.back()}) != 0) {
        state.SkipWithError("soxi is not available");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(run_program(arguments));
    // The first two arguments are the program and its option, so they are not counted as files.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (arguments.size() - 2)));
}
BENCHMARK(BM_SoxiCorpusHeaders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DetailAnalysis_TenMinutes(benchmark::State& state) {
    const std::string path = long_file().string();
    std::uint64_t peak = 0;
    for (auto _ : state) {
        reset_peak_memory();
        const std::uint64_t before = peak_memory_bytes();
        benchmark::DoNotOptimize(audio_engine::analyze_audio_detail(path));
        // Taking the smaller of the two readings keeps the unsigned subtraction from wrapping: 200
        // MiB before and 260 after give 60, while 190 after gives 0. The largest growth over the
        // iterations is kept.
        peak = std::max(peak, peak_memory_bytes() - std::min(before, peak_memory_bytes()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
    state.counters["peak_growth_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = static_cast<double>(peak_memory_bytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_DetailAnalysis_TenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Outside reference: sox computing peak and RMS over the same file.
void BM_SoxStat_TenMinutes(benchmark::State& state) {
    const std::string path = long_file().string();
    if (run_program({"sox", "--version"}) != 0) {
        state.SkipWithError("sox is not available");
        return;
    }
    // The -n output makes sox discard the audio, so no output file is written.
    for (auto _ : state) benchmark::DoNotOptimize(run_program({"sox", path, "-n", "stat"}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}
BENCHMARK(BM_SoxStat_TenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Floor: reading the same bytes and nothing else.
void BM_ReadBytes_TenMinutes(benchmark::State& state) {
    const std::string path = long_file().string();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        // The last read comes up short and sets the fail state, but gcount is still above zero, so
        // the partial block counts too. The following read returns nothing and ends the loop.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadBytes_TenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace tessaloom::bench
