#pragma once
// Names inside a portable kit package. The cleaning rule is the MPC kit writer's, so a kit keeps
// the same name in both kinds of package.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaloom::kit_formats {

// Keeps letters and digits of any script, the space, "-" and "_"; collapses runs of spaces,
// trims, cuts to at most 80 bytes at a character boundary, trims again; "Untitled Kit" when
// nothing is left. Applying it to its own result changes nothing.
std::string safe_export_name(std::string_view name);

// The cleaned stem of a source file; a missing or non-UTF-8 stem counts as "Sound".
std::string sound_name(const std::filesystem::path& source);

// "{:03}_{}.{}": the 1-based slot, the sound name and "aif" or "wav".
std::string sample_file_name(std::size_t slot, const std::string& sound, bool aiff);

}  // namespace tessaloom::kit_formats
