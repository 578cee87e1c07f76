#pragma once
// Stores the bytes of a file dropped onto the page (one without a local path) in the drop
// folder, so the enhancer can work with it like any other sample. Nothing is decoded or
// registered; stored files stay until the user removes them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tessaloom::enhancer {

inline constexpr std::string_view default_dropped_name = "dropped_sample.wav";

struct StoredSample {
    std::string filepath;
    std::string filename;
    std::uint64_t bytes_received = 0;
};

// Keeps Unicode letters and digits, space, "-", "." and "_"; everything else (path separators
// included) is dropped. An empty result becomes "dropped_sample.wav".
std::string clean_upload_name(std::string_view name);

// ~/Music/MPC/Dropped_Samples when HOME is set and valid UTF-8 (not created here), else
// MPC_Dropped_Samples in the temporary folder as platform::user_temporary_folder gives it
// (created, this user's alone), or why there is none.
Result<std::filesystem::path> dropped_samples_folder();

// Writes `bytes` under the clean name in the drop folder, replacing a file of that name.
// Messages: "Uploaded file is empty", "Cannot create drop directory: {}",
// "Failed to save audio file: {}".
Result<StoredSample> store_dropped_sample(const std::optional<std::string>& filename,
                                           std::string_view bytes);

}  // namespace tessaloom::enhancer
