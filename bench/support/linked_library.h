#pragma once
// A large sound library for benchmarks without the disk space of one: 65 generated drum WAVs,
// each sound its own hard link to one of them in one of 20 "Pack N" folders.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "sample_info.h"

namespace tessaloom::bench {

// Writes the originals under `dir`/originals and `size` links under `dir`/"Pack N"; returns the
// records of the links, ready to be stored in a library.
std::vector<SampleInfo> write_linked_drum_library(const std::filesystem::path& dir, std::size_t size);

}  // namespace tessaloom::bench
