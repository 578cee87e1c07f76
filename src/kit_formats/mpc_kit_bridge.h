#pragma once
// The one place where a portable export asks the MPC kit writer for a complete MPC kit folder
// (program, track-data folder with the samples, cover, Expansion.xml).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/sample_info.h"

namespace tessaloom::kit_formats {

struct MpcKitFolder {
    std::filesystem::path folder;                // the kit folder the writer created
    std::vector<std::string> sample_file_names;  // each sample's file name in "{kit}_[TrackData]", in slot order
};

// Writes the MPC kit named `kit_name` (already cleaned) of `samples` (slot order, 16 at most)
// inside `output_folder`, 16 pads without quadrants, for MPC software 3.10. The failure text is
// the writer's.
Result<MpcKitFolder> write_mpc_kit_into(const std::filesystem::path& output_folder, const std::string& kit_name,
                                        const std::vector<SampleInfo>& samples);

// Test seam: replaces the writer for the calling process until reset with an empty function.
// Not thread-safe; set it before exports run.
using MpcKitWriter = std::function<Result<MpcKitFolder>(const std::filesystem::path&, const std::string&,
                                                        const std::vector<SampleInfo>&)>;
void set_mpc_kit_writer_for_tests(MpcKitWriter writer);

}  // namespace tessaloom::kit_formats
