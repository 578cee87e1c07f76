#pragma once
// A small drum library on disk for kit-generation tests and benchmarks: real WAV files whose
// names make the scanner file them the way a user's library is filed (claps under "Snare" with
// the percussion type "Clap", crashes and rides under "Hihat", 808s under "Bass"), with notes in
// the tonal names so the kick and the 808 sit apart and the tonal sounds share a key.
// No GoogleTest dependency, so the benchmarks can link this file as well.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "records/sample_info.h"

namespace tessaloom::test {

struct DrumLibrarySpec {
    std::size_t per_kind = 3;       // files of each of the 13 kinds
    double seconds = 0.3;           // length of the short kinds
    std::uint32_t sample_rate = 44100;
};

// The file names of one kind, numbered from 1: "Kick_G1_01.wav", "Clap_01.wav", …
std::vector<std::string> drum_library_kinds();

// Writes the files under `folder` (created) and returns their records as a folder scan makes
// them, in scan order.
std::vector<SampleInfo> write_drum_library(const std::filesystem::path& folder, const DrumLibrarySpec& spec = {});

// One WAV file of `seconds` (a decaying noise burst), for fixtures that need a file of a given
// length.
void write_hit(const std::filesystem::path& path, double seconds, std::uint32_t sample_rate = 44100);

}  // namespace tessaloom::test
