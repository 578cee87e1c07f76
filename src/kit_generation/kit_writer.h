#pragma once
// The one place kit generation writes a kit folder: through the MPC package builders, which
// refuse to rebuild a folder that is not a kit and serialise writers per folder. The routes use
// `package_builders()`; tests and benchmarks may pass writers of their own.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/sample_info.h"

namespace tessaloom::kit_generation {

struct KitWriteOrder {
    std::string kit_name;
    std::string output_dir;  // empty or the root: the default kit output folder
    bool quadrant_layers = false;  // the list holds 64 layers, pad-major
    std::string target_os = "3.10";
    std::optional<float> max_duration;  // seconds; none: no limit
    bool truncate = false;  // the curation mode's truncate flag, handed to the writer as is
};

struct WrittenKit {
    std::filesystem::path kit_dir;
    std::size_t truncated_count = 0;
};

struct KitWriters {
    // Writes the given records as they are, updating them: a truncated sample's `filepath`
    // becomes its copy's path and its `duration` the new length; a missing duration takes the
    // measured one; 2.x targets move paths to the kit root.
    std::function<Result<WrittenKit>(const KitWriteOrder&, std::vector<SampleInfo>&)> curated;
    // Writes copies of the records without limit or truncation (a 64-zone list of 16 to 63
    // records is widened to 64 layers first); the records are not changed.
    std::function<Result<std::filesystem::path>(const KitWriteOrder&, const std::vector<SampleInfo>&)> plain;
};

// The MPC package builders.
const KitWriters& package_builders();

}  // namespace tessaloom::kit_generation
