/*
 * Copies a kit into Music/MPC Expansions under the home folder, tidies and prunes that copy, then
 * repeats the work in MPC 3's own expansions folder if there is one, and finally starts the
 * configured launcher. The source and destination checks run before the first copy, and a failure
 * up to and including that copy ends the install with a message. The second copy and the launch
 * are extras: their failure does not turn the outcome into an error. Pruning is held back where
 * the copy and its source resolve to the same folder.
 */
#include "server/mpc3_install.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "expansion_builder/kit_tidy.h"
#include "mpc_exporter/kit_folder_guard.h"
#include "platform/launchers.h"
#include "server/kit_delivery.h"
#include "server/removable_drives.h"
#include "unicode_text.h"

namespace tessaloom::server {

namespace {

namespace fs = std::filesystem;

// Returns an empty path when HOME is unset or not valid UTF-8; paths built on it are then relative
// to the working folder.
fs::path home_or_working_folder() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || !unicode::is_valid_utf8(home)) return fs::path();
    return fs::path(home);
}

// Resolves links and relative parts, so two spellings of one folder compare equal. canonical()
// fails on a path that does not exist, so a destination not yet created counts as different.
bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code a_error;
    std::error_code b_error;
    const fs::path canonical_a = fs::canonical(a, a_error);
    const fs::path canonical_b = fs::canonical(b, b_error);
    return !a_error && !b_error && canonical_a == canonical_b;
}

// Looks at direct children only and ignores case, so EXPANSION.XML counts. A folder that cannot be
// read gives false, which the caller takes as not a kit.
bool holds_kit_files(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return false;
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) return false;
        const std::string name = unicode::to_lower(it->path().filename().string());
        if (name == "expansion.xml" || name.ends_with(".xtd") || name.ends_with(".xpm")) return true;
    }
    return false;
}

// The copy is pruned to what an MPC loads: a folder of that name that is not a kit (someone's
// own files) must never receive it.
std::optional<std::string> foreign_destination(const fs::path& destination, const std::string& kit_name) {
    // The refusal needs both tests to fail: the guard must object and the folder must hold no kit
    // files. The guard's own message is dropped in favour of the one below.
    if (!mpc::not_a_kit_folder_message(destination, kit_name)) return std::nullopt;
    if (holds_kit_files(destination)) return std::nullopt;
    return "The folder " + unicode::to_valid_utf8(destination.string()) +
           " already exists and is not an MPC kit (no Expansion.xml, .xtd or .xpm); it was left untouched.";
}

}  // namespace

Mpc3InstallOutcome install_kit_for_mpc3(const std::string& kit_path) {
    std::error_code error;
    if (!fs::exists(fs::status(kit_path, error))) return {std::nullopt, "Source kit directory not found"};
    if (std::optional<std::string> refusal = not_a_folder_to_copy(kit_path)) {
        return {std::nullopt, "Failed to copy to MPC Expansions: " + *refusal};
    }
    const fs::path home = home_or_working_folder();
    const fs::path installation = home / "Music" / "MPC Expansions";
    fs::create_directories(installation, error);  // the copy reports a failure here

    Mpc3Install install;
    install.kit_name = final_component(kit_path).value_or("Installed_Kit");
    install.installed = installation / install.kit_name;
    // A kit that already sits at its destination is its own target, so the test for someone else's
    // folder is skipped.
    if (!same_folder(kit_path, install.installed)) {
        if (std::optional<std::string> refusal = foreign_destination(install.installed, install.kit_name)) {
            return {std::nullopt, "Failed to copy to MPC Expansions: " + *refusal};
        }
    }
    // The copy reports trouble in two ways, a returned failure and this list of doubtful paths.
    // Either stops the install before tidying and pruning, and the message names just the first
    // path listed.
    std::vector<fs::path> incomplete;
    if (std::optional<std::string> failure = copy_dir_all(kit_path, install.installed, &incomplete)) {
        return {std::nullopt, "Failed to copy to MPC Expansions: " + *failure};
    }
    if (!incomplete.empty()) {
        return {std::nullopt, "Failed to copy to MPC Expansions: " + unicode::to_valid_utf8(incomplete.front().string()) +
                                  " may be incomplete on destination"};
    }
    expansion_builder::dedup_and_sync_xtd_in_kit_dir(install.installed);
    std::error_code kit_error;
    std::error_code installed_error;
    const fs::path canonical_kit = fs::canonical(kit_path, kit_error);
    const fs::path canonical_installed = fs::canonical(install.installed, installed_error);
    // Compared again after the copy, when the destination exists and can be resolved. If one path
    // resolves and the other does not, they count as different; if neither does, they count as the
    // same, so nothing is pruned. Pruning a kit installed onto itself would remove files from the
    // user's own source.
    const bool same = (kit_error && installed_error) || (!kit_error && !installed_error && canonical_kit == canonical_installed);
    if (!same) expansion_builder::prune_kit_to_mpc_files(install.installed);

    const fs::path mpc3_expansions = home / "Library" / "Application Support" / "Akai" / "MPC 3" / "Expansions";
    // The folder is not created when missing; the second copy is simply left out.
    if (fs::is_directory(mpc3_expansions, error)) {
        const fs::path mpc3_copy = mpc3_expansions / install.kit_name;
        // Both names may lead to one folder, for example through a link, and that is accepted. A
        // folder that is not a kit is passed over without a message.
        if (same_folder(install.installed, mpc3_copy) || !foreign_destination(mpc3_copy, install.kit_name)) {
            (void)copy_dir_all(install.installed, mpc3_copy);
            expansion_builder::dedup_and_sync_xtd_in_kit_dir(mpc3_copy);
            // With one folder behind both names, the pruning decision made for the first copy
            // stands.
            if (!same_folder(install.installed, mpc3_copy)) expansion_builder::prune_kit_to_mpc_files(mpc3_copy);
        }
    }
    // An empty result from start_application means the launch worked, hence the negation.
    if (const std::optional<fs::path> launcher = platform::configured_launcher(platform::launcher_ids::mpc3)) {
        install.application_started = !platform::start_application(*launcher).has_value();
    }
    return {install, ""};
}

}  // namespace tessaloom::server
