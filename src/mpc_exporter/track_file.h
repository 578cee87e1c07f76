#pragma once
// The MPC track file (.xtd): one track holding one drum program, read by the MPC 3 software and
// by MPC OS 3.10. The file is a gzip stream of five header lines and one compact JSON document.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "mpc_exporter/program_sample.h"

namespace tessaloom::mpc {

inline constexpr std::string_view track_header_version_16_pads = "0.1.0.956";
inline constexpr std::string_view track_header_version_quadrant = "3.6.0.129";

// Writes the track file. Quadrant mode (16 pads of 4 layers) when `quadrant` is set or the list
// holds 64 or more entries; otherwise one pad per entry (at most 63). The program is named after
// the output file's stem, or after `safe_export_name(kit_name)` when the stem is blank. Sample
// ends are measured in the folder "<program name>_[TrackData]" beside the output, else beside
// the output itself. `target_os` does not change the file.
//
// Returns the I/O error of writing the file, or no error. Missing or blank samples never fail
// the write. The file is replaced atomically; callers must not write one path from two threads.
std::error_code generate_xtd(std::string_view kit_name, const std::vector<ProgramSample>& samples,
                             const std::filesystem::path& output_path, bool quadrant,
                             std::string_view target_os);

// The name a track file shows for an entry: its name (else its file) without folders and
// without an audio extension (.wav, .aif, .aiff, .flac, .mp3 in any case).
std::string sample_display_name(const ProgramSample& entry);

// The complete text before compression: header lines and JSON document.
std::string build_track_text(std::string_view kit_name, const std::vector<ProgramSample>& samples,
                             const std::filesystem::path& output_path, bool quadrant);

// Gzip at level 6 with no file name, no comment, no extra field and a zero modification time,
// so equal inputs give equal bytes. Nothing only when the encoder cannot get memory.
std::optional<std::string> gzip_compress(std::string_view text);

}  // namespace tessaloom::mpc
