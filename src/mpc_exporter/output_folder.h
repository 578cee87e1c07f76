#pragma once
#include <filesystem>

namespace tessaloom {

// The folder kits are written to when the user chose none: ~/Music/MPC Expansions when it
// exists, else ~/Music/MPC/Expansions (created), else ~/Desktop, else ~/Downloads, else
// MPC_Expansions in the temporary folder. Never fails.
std::filesystem::path resolve_default_output_dir();

}  // namespace tessaloom
