#include "support/drum_library.h"

#include <cstdio>

#include "audio_engine/folder_scan.h"
#include "support/test_wav.h"

namespace tessaloom::test {

namespace {

struct Kind {
    const char* stem;  // the file name before the number
    double seconds;    // 0: DrumLibrarySpec::seconds
    double tone_hz;    // 0: a noise burst
};

// Kick at G1 (49 Hz) and 808 at C1 (33 Hz): more than 12 Hz apart and a fourth away, so the
// collision guard finds them decoupled; the tonal kinds sit in C.
constexpr Kind kinds[] = {
    {"Kick_G1", 0, 0},  {"Snare", 0, 0},      {"Clap", 0, 0},     {"808_C1", 1.0, 32.7},
    {"Hat_Closed", 0, 0}, {"Hat_Open", 0.6, 0}, {"Crash", 1.5, 0},  {"Ride", 1.2, 0},
    {"Conga", 0, 0},    {"Shaker", 0, 0},     {"Tom", 0, 0},      {"Vox_G3", 1.0, 196.0},
    {"Synth_C3", 1.0, 130.8},
};

}  // namespace

std::vector<std::string> drum_library_kinds() {
    std::vector<std::string> stems;
    for (const Kind& kind : kinds) stems.emplace_back(kind.stem);
    return stems;
}

void write_hit(const std::filesystem::path& path, double seconds, std::uint32_t sample_rate) {
    write_wav(path, noise_burst(sample_rate, seconds, seconds), WavSpec{sample_rate});
}

std::vector<SampleInfo> write_drum_library(const std::filesystem::path& folder, const DrumLibrarySpec& spec) {
    std::filesystem::create_directories(folder);
    for (const Kind& kind : kinds) {
        const double seconds = kind.seconds > 0 ? kind.seconds : spec.seconds;
        for (std::size_t n = 1; n <= spec.per_kind; ++n) {
            char name[64];
            std::snprintf(name, sizeof name, "%s_%02zu.wav", kind.stem, n);
            if (kind.tone_hz > 0) {
                write_wav(folder / name, sine(kind.tone_hz, spec.sample_rate, seconds, 0.5), WavSpec{spec.sample_rate});
            } else {
                write_hit(folder / name, seconds, spec.sample_rate);
            }
        }
    }
    return audio_engine::scan_directory(folder.string());
}

}  // namespace tessaloom::test
