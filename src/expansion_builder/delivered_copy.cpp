/*
 * Builds a copy of a kit in a staging folder and puts it in place with one commit at the end. A
 * step that reports a failure ends the delivery at once, with the staging path in its text
 * replaced by the destination.
 */
#include "expansion_builder/delivered_copy.h"

#include "expansion_builder/kit_tidy.h"
#include "files/staged_folder.h"
#include "mpc_exporter/kit_folder_guard.h"

namespace tessaloom::expansion_builder {

namespace {

namespace fs = std::filesystem;

// The user knows the destination, not our staging folder beside it.
std::string named_for_the_user(std::string text, const fs::path& staging, const fs::path& destination) {
    const std::string hidden = staging.string();
    const std::string shown = destination.string();
    // An empty text is found at every position, so the loop below would never end.
    if (hidden.empty()) return text;
    // Goes on behind the inserted text, so a destination that contains the staging path isn't
    // replaced again.
    for (std::size_t at = text.find(hidden); at != std::string::npos; at = text.find(hidden, at + shown.size())) {
        text.replace(at, hidden.size(), shown);
    }
    return text;
}

}  // namespace

Result<Done> deliver_kit_copy(const fs::path& kit_folder, const fs::path& destination, const DeliveredCopy& how) {
    // Declared first and so released last, after the staging folder object is gone.
    const mpc::KitFolderLock lock(destination);
    Result<StagedFolder> staged = StagedFolder::create_for(destination);
    if (!staged.ok()) return fail("Can't create " + destination.string() + ": " + staged.error());
    StagedFolder& staging = staged.value();
    const auto failed = [&](const std::string& text) {
        return fail(named_for_the_user(text, staging.path(), destination));
    };
    if (how.copy) {
        if (const Result<Done> copied = how.copy(kit_folder, staging.path()); !copied) return failed(copied.error());
    }
    if (how.merge) {
        if (Result<Done> carried = staging.carry_over_existing([](const fs::path&) { return true; }); !carried) {
            return failed(carried.error());
        }
    }
    // Follows the merge, so entries carried over are tidied and pruned too.
    dedup_and_sync_xtd_in_kit_dir(staging.path());
    if (how.prune) prune_kit_to_mpc_files(staging.path(), destination);
    if (Result<Done> committed = staging.commit_replacing(nullptr); !committed) return failed(committed.error());
    return Done{};
}

}  // namespace tessaloom::expansion_builder
