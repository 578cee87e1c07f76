#pragma once
// Helpers of kit delivery: making the kit of a chopped loop, and copying a kit folder to
// another place (Downloads, a drive, the MPC 3 software's folder).
//
// Threads: all run on the caller's thread. copy_dir_all takes no lock and may pause the
// thread for 50 ms between re-copies; package_chops_as_kit and chop_loop_into_kit hold the kit
// folder's lock.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "sample_enhancer/single_file.h"

namespace tessaloom::kit_delivery {

// The category that chooses the pad colour of slice `position` (0-based): "Kick", "Hihat",
// "Snare" or "Percussion".
std::string chop_category(std::size_t position);

// Moves each slice (`output_path`, named `new_filename`) into "{kit_name}_[TrackData]" of the
// kit folder and rewrites its `output_path`; writes "{kit_name}.xtd" (one slice per pad),
// Expansion.xml, the procedural cover when the kit has none at its cover path, and removes the
// kit folder's other top-level images. `kit_name` is already cleaned by safe_export_name.
// Returns (track file, cover), or the first failure with the file system's text.
Result<std::pair<std::filesystem::path, std::filesystem::path>> package_chops_as_kit(
    std::string_view kit_name, const std::filesystem::path& kit_folder,
    std::vector<enhancer::ProcessedSampleResult>& chops);

// The loop-chop kit: `audio_path` sliced (chop_loop_to_16_slices, with the kit name and the
// vibe) straight into the sample folder of a staging folder beside `kit_folder` and packaged
// there as package_chops_as_kit packages it, so that only a whole kit ever appears under its
// name; a failure or a kill leaves the earlier kit (or nothing) there. The failure is the whole
// user message: the slicer's text, or "Chops were written but the kit could not be packaged: {}".
struct ChopKit {
    std::vector<enhancer::ProcessedSampleResult> chops;  // in pad order, in the kit's sample folder
    std::filesystem::path track_file;
    std::filesystem::path cover;
};
Result<ChopKit> chop_loop_into_kit(const std::string& audio_path, std::string_view kit_name,
                                   const std::filesystem::path& kit_folder, const std::string& vibe);

// Copies `source` into `destination` (created with its parents, merged into when it exists),
// skipping names that begin with "._" (macOS resource forks). Files whose copied size differs
// are copied again up to three times, 50 ms apart; a file still wrong after that gives the line
// "[copy_dir_all] Warning: {} may be incomplete on destination" on standard error, is appended
// to `incomplete` when given, and the copy goes on. Callers that hand the copy to the user as
// done (drive sync, Send to MPC 3) must treat a non-empty `incomplete` as a failed copy.
// Copying a folder onto itself does nothing; copying it into one of its own subfolders is
// refused before anything is written. Fails with the first failure's file system text; what
// was copied stays.
Result<Done> copy_dir_all(const std::filesystem::path& source, const std::filesystem::path& destination,
                          std::vector<std::filesystem::path>* incomplete = nullptr);

// copy_dir_all for a copy handed to the user as done (drive sync, Send to MPC 3): a file still
// short after the re-copies fails the copy with "{file} may be incomplete on destination".
Result<Done> copy_dir_completely(const std::filesystem::path& source, const std::filesystem::path& destination);

// True when both paths resolve to the same existing folder (links and spellings followed).
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Fails with the refusal copy_dir_all would give for a source that is not a folder (a file, a
// device), without creating anything: callers check before they make the destination's parents.
Result<Done> check_folder_to_copy(const std::filesystem::path& source);

// True when `folder` directly holds what marks an MPC kit: Expansion.xml, a .xtd or a .xpm
// (any case).
bool holds_kit_files(const std::filesystem::path& folder);

// Done when a kit copy may go into `destination`: a folder that is absent, empty or already a
// kit; otherwise fails with the refusal text. A merged copy is pruned to what an MPC loads, so an
// unrelated folder that happens to share the kit's name (someone's own files) must never
// receive it.
Result<Done> check_kit_destination(const std::filesystem::path& destination, const std::string& kit_name);

// Fault seam for tests: called with the destination after every file copy (retries included),
// so a test can stand in for a drive that cuts files short. nullptr (the default) for none.
using CopiedFileHook = void (*)(const std::filesystem::path& destination);
void set_copied_file_hook_for_testing(CopiedFileHook hook);

}  // namespace tessaloom::kit_delivery
