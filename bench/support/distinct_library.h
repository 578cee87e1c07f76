#pragma once
// A large sound library of distinct files for benchmarks: `size` short mono WAV one-shots, each
// its own file with its own content, spread over 20 "Pack N" folders and named by the drum
// kinds of support/drum_library.h ("Kick_G1_v17.wav", "Clap_v18.wav", …), so a scan files them
// as it files a user's library. Noise kinds differ by their noise, tonal kinds (kick, 808, vox,
// synth) keep their pitch and differ by length and level. Deterministic for a given size.
//
// Made once per size and kept under the temporary folder as tessaloom-distinct-library-<size> (a
// marker file says it is complete), because 50,000 files take a while to write and the
// benchmarks run many times; 50,000 sounds take about 1.3 GB. Remove the folder to reclaim it.
#include <cstddef>
#include <filesystem>

namespace tessaloom::bench {

// The folder holding the library (its "Pack N" folders are its only entries besides the marker).
std::filesystem::path distinct_drum_library(std::size_t size);

}  // namespace tessaloom::bench
