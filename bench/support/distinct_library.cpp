/*
 * Builds a large library of short drum sounds once per size and reuses it on later runs.
 * Everything about a sound follows from its index, so several threads can write the files in any
 * order and get the same library. A marker written last tells a finished library from an
 * interrupted one, which is deleted and made again.
 */
#include "support/distinct_library.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_wav.h"

namespace tessaloom::bench {

namespace {

namespace fs = std::filesystem;

struct Kind {
    const char* stem;
    double seconds;
    double tone_hz;  // 0: a noise burst
};

// The kinds of the drum library, shorter, so 50,000 files stay around a gigabyte.
constexpr Kind kinds[] = {
    {"Kick_G1", 0.25, 49.0}, {"Snare", 0.2, 0},      {"Clap", 0.2, 0},   {"808_C1", 0.5, 32.7},
    {"Hat_Closed", 0.1, 0},  {"Hat_Open", 0.3, 0},   {"Crash", 0.5, 0},  {"Ride", 0.4, 0},
    {"Conga", 0.2, 0},       {"Shaker", 0.15, 0},    {"Tom", 0.25, 0},   {"Vox_G3", 0.4, 196.0},
    {"Synth_C3", 0.4, 130.8},
};
constexpr std::size_t kind_count = sizeof kinds / sizeof kinds[0];
constexpr std::size_t folder_count = 20;
constexpr std::uint32_t sample_rate = 44100;

// Index 30 has remainder 4 and quotient 2 by the 13 kinds: Hat_Closed at 0.1 × 0.9 = 0.09 seconds,
// level 0.6, stored as "Pack 10/Hat_Closed_v30.wav". The target folder must already exist.
void write_sound(const fs::path& root, std::size_t i) {
    const Kind& kind = kinds[i % kind_count];
    // Lengths step through eight values around the kind's length; levels through five.
    const double seconds = kind.seconds * (0.8 + 0.05 * static_cast<double>((i / kind_count) % 8));
    const double level = 0.4 + 0.1 * static_cast<double>((i / kind_count) % 5);
    std::vector<double> signal;
    if (kind.tone_hz > 0) {
        signal = test::sine(kind.tone_hz, sample_rate, seconds, level);
        // A short decay keeps each tonal file distinct from its neighbours of the same length.
        for (std::size_t f = 0; f < signal.size(); ++f) {
            // The last sample is scaled to between about 0.5 and 0.005, never below zero. Kind,
            // length and level repeat every 520 indexes, and with the 97 decays the whole
            // combination repeats only after 50,440.
            signal[f] *= 1.0 - 0.5 * static_cast<double>(f) / static_cast<double>(signal.size()) *
                                   (1.0 + static_cast<double>(i % 97) / 97.0);
        }
    } else {
        signal = test::noise_burst(sample_rate, seconds, seconds, level, 1, static_cast<std::uint32_t>(i + 1));
    }
    const fs::path folder = root / ("Pack " + std::to_string(i % folder_count));
    test::write_wav(folder / (std::string(kind.stem) + "_v" + std::to_string(i) + ".wav"), signal,
                    test::WavSpec{sample_rate});
}

}  // namespace

fs::path distinct_drum_library(std::size_t size) {
    const fs::path root = fs::temp_directory_path() / ("tessaloom-distinct-library-" + std::to_string(size));
    const fs::path marker = root / ".complete";
    // Only the marker's existence counts, so changes to the kinds or to write_sound don't reach an
    // existing library until its folder is removed.
    if (fs::exists(marker)) return root;
    std::fprintf(stderr, "Writing %zu distinct sounds under %s ...\n", size, root.c_str());
    fs::remove_all(root);
    for (std::size_t f = 0; f < std::min(size, folder_count); ++f) fs::create_directories(root / ("Pack " + std::to_string(f)));
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> writers;
    // hardware_concurrency may return 0 when unknown; the clamp still leaves one writer.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
    for (unsigned t = 0; t < threads; ++t) {
        writers.emplace_back([&] {
            // The atomic increment hands each index to exactly one thread.
            for (std::size_t i = next++; i < size; i = next++) write_sound(root, i);
        });
    }
    for (std::thread& writer : writers) writer.join();
    // Must stay after the joins, or a half-written library could pass as complete.
    std::ofstream(marker) << size << "\n";
    return root;
}

}  // namespace tessaloom::bench
