#pragma once
// A copy of a finished kit folder handed to the user or to an MPC (Downloads, a removable
// drive, the MPC 3 software's folders, an export target), written all-or-nothing: the kit is
// copied into a staging folder beside the destination (StagedFolder, so on the same drive),
// merged there with what an earlier copy keeps, tidied and pruned, and only then moved or
// exchanged into place. A kill, a crash or a drive pulled out part-way therefore leaves the
// complete earlier copy or the complete new one under the destination's name. On drives
// without the atomic exchange (FAT32, exFAT) the earlier copy waits under a hidden name for the
// moment between two renames; the next writer in that folder, or the next start, puts it back
// should the second rename never happen (see staged_folder.h).
//
// Threads: the caller's; the destination's KitFolderLock is held while the copy is made, so two
// deliveries to one folder take turns.
#include <filesystem>
#include <functional>

#include "base/result.h"

namespace tessaloom::expansion_builder {

struct DeliveredCopy {
    // Fills the empty folder `into` with a copy of the kit `from`, or fails with the reason.
    std::function<Result<Done>(const std::filesystem::path& from, const std::filesystem::path& into)> copy;
    // Entries of an earlier copy at the destination that the kit does not replace stay (the copy
    // is merged into it); otherwise the earlier copy is replaced whole.
    bool merge = false;
    // After tidying (dedup_and_sync_xtd_in_kit_dir), the copy is reduced to what an MPC loads
    // (prune_kit_to_mpc_files).
    bool prune = false;
};

// Delivers `kit_folder` to `destination` (its parent must exist). A destination that is not a
// folder is refused and left alone. A failure's text names the destination, never the staging
// folder; nothing of the new copy is left behind then.
Result<Done> deliver_kit_copy(const std::filesystem::path& kit_folder, const std::filesystem::path& destination,
                              const DeliveredCopy& how);

}  // namespace tessaloom::expansion_builder
