#pragma once
// Send to MPC 3: installs a finished kit folder for the MPC 3 desktop software. The kit is
// copied into <home>/Music/MPC Expansions/<kit>, tidied and pruned to what an MPC loads (unless it
// already lives there), copied on into <home>/Library/Application Support/Akai/MPC 3/Expansions
// when that folder exists (a link the user made to where MPC 3 keeps its expansions, say), and
// the MPC 3 application of the launcher table (src/platform/launchers.h) is started, with no
// arguments and not waited for. Without a configured launcher nothing starts. Each copy is
// merged with an earlier one, tidied and pruned beside its place and moved in whole
// (expansion_builder/delivered_copy.h): a stopped install keeps the earlier copy.
//
// <home> is HOME, or "" (the working folder) when it is unset or not valid UTF-8.
//
// Threads: runs on the caller's thread; no state; each copy holds its destination's
// KitFolderLock while it is made.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace tessaloom::kit_delivery {

struct Mpc3Install {
    std::string kit_name;
    std::filesystem::path installed;  // <home>/Music/MPC Expansions/<kit>
    bool application_started = false;
};

// Fails with the whole user message.
Result<Mpc3Install> install_kit_for_mpc3(const std::string& kit_path);

}  // namespace tessaloom::kit_delivery
