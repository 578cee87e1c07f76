#pragma once
// Names inside a portable kit package. Kit and sound names are cleaned by the MPC kit writer's
// rule (`mpc::safe_export_name`), so a kit keeps the same name in both kinds of package.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaloom::kit_formats {

// The cleaned stem of a source file; a missing or non-UTF-8 stem counts as "Sound".
std::string sound_name(const std::filesystem::path& source);

// "{:03}_{}.{}": the 1-based slot, the sound name and "aif" or "wav".
std::string sample_file_name(std::size_t slot, const std::string& sound, bool aiff);

}  // namespace tessaloom::kit_formats
