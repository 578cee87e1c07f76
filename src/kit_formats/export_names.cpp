/*
 * Builds sample file names for a kit package from a source file's cleaned stem and its slot,
 * padded to three digits: slot 7 with the sound name "Kick" gives "007_Kick.wav".
 */
#include "kit_formats/export_names.h"

#include <cstdio>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "mpc_exporter/export_naming.h"

namespace tessaloom::kit_formats {

std::string sound_name(const std::filesystem::path& source) {
    const auto stem = path_text::file_stem(source);
    if (!stem || !unicode::is_valid_utf8(*stem)) return mpc::safe_export_name("Sound");
    return mpc::safe_export_name(*stem);
}

std::string sample_file_name(std::size_t slot, const std::string& sound, bool aiff) {
    char number[24];
    std::snprintf(number, sizeof number, "%03zu", slot);
    return std::string(number) + "_" + sound + (aiff ? ".aif" : ".wav");
}

}  // namespace tessaloom::kit_formats
