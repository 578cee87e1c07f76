#pragma once
// Polishing a whole kit: every sample of a kit folder goes through the chain with one set of
// settings into the kit's sample folder under its program name, files the program no longer
// names are pruned from that folder, and the track file (and, for 2.x targets, the legacy drum
// program) is rewritten. The cover, Expansion.xml and other files are kept as they are.
//
// Safety: the polished kit is built in a staging folder beside the kit (StagedFolder) and
// exchanged with it in one step, so a kill or a failure part-way leaves the old kit whole and
// sources are read from the untouched old kit. A sample that the request names as its source is
// never pruned (it may be the only copy), and a program file that cannot be written is a
// failure, not a success. One polish or rebuild of a kit folder runs at a time (the kit folder
// lock of the package builders).
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "records/sample_info.h"
#include "sample_enhancer/enhancer_params.h"

namespace tessaloom::enhancer {

struct PolishedSampleName {
    std::string program_name;  // "007_Snare" style
    std::string file_name;     // program name + ".wav"
};

// The names a polished sample gets at `position` (0-based) in its own list: its stem without
// trailing "_polished" suffixes, kept when it already starts with "NNN_" and is at least 5
// bytes, otherwise numbered from the position and made safe.
PolishedSampleName polished_kit_sample_name(const std::filesystem::path& sample_path, std::size_t position);

struct KitPolishResult {
    std::vector<SampleInfo> samples;           // the pad list, updated
    std::vector<SampleInfo> quadrant_samples;  // the zone list, updated (empty when none)
    std::size_t polished_count = 0;            // pad entries actually polished
    std::vector<std::string> skipped;          // the other pad entries: "{file name} ({reason})"
};

// `kit_name` is the kit's name as the user knows it (the safe form names the files).
// Failures: "Kit directory not found: {}", "Kit directory is not a folder: {}", or the program
// write failure; a sample that is missing or fails to polish never fails the request.
Result<KitPolishResult> polish_kit(const std::filesystem::path& kit_dir, std::string_view kit_name,
                                   std::vector<SampleInfo> samples, std::vector<SampleInfo> quadrant_samples,
                                   const EnhancerParams& params, std::string_view target_os);

}  // namespace tessaloom::enhancer
