#pragma once
// Batch polishing: one set of settings over a list of files, each result named by a template
// and written into one output folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sample_enhancer/enhancer_params.h"
#include "sample_enhancer/single_file.h"

namespace tessaloom::enhancer {

struct BatchSettings {
    EnhancerParams params;
    std::string vibe;
    std::string author;
    std::string kit_name;
    std::string naming_template;
};

// Polishes each file in order into `output_folder` (created with its parents; a failure shows
// up as failed writes). Files that cannot be read or written are left out without a message.
// Each file is numbered within its measured instrument; a number is used up even when the
// polishing then fails. Sources are never changed unless a result name equals a source path.
std::vector<ProcessedSampleResult> enhance_batch(const std::vector<std::string>& filepaths,
                                                 const std::filesystem::path& output_folder,
                                                 const BatchSettings& settings);

// Makes a generated name usable as one file name inside the output folder: "/", "\" and NUL
// become "_". Returns nothing for "." and "..", which name folders, not files.
std::optional<std::string> mend_file_name(std::string_view name);

}  // namespace tessaloom::enhancer
