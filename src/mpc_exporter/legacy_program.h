#pragma once
// The legacy drum program (.xpm) for MPC units on OS 2.x: an MPCVObject XML document stamped as
// file version 2.1 of MPC-V 2.15.1.1, with 128 instruments of four layers.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "mpc_exporter/program_sample.h"

namespace tessaloom::mpc {

// The whole program text. Quadrant mode (16 pads of 4 velocity layers) with 64 or more entries;
// otherwise entry p goes on pad p+1. An entry with a blank file leaves its layer empty.
std::string legacy_xpm_text(std::string_view program_name, const std::vector<ProgramSample>& samples);

// Writes `legacy_xpm_text` to `path`, replacing the file. Returns the write error, or no error.
std::error_code generate_legacy_xpm(std::string_view program_name, const std::vector<ProgramSample>& samples,
                                    const std::filesystem::path& path);

}  // namespace tessaloom::mpc
