/*
 * Puts a kit folder into the MPC Expansions folder under the home folder, then copies that
 * installed kit on into the MPC 3 expansions folder when one exists, and last starts the
 * configured application. The source is checked before any folder is created, and each destination
 * before it receives a copy. The first copy decides whether the install succeeds; the second copy
 * and the launch are best effort and cannot turn it into a failure. Both copies share one set of
 * delivery options.
 */
#include "kit_delivery/mpc3_install.h"

#include <system_error>
#include <vector>

#include "base/unicode_text.h"
#include "expansion_builder/delivered_copy.h"
#include "expansion_builder/kit_tidy.h"
#include "kit_delivery/kit_delivery.h"
#include "kit_delivery/removable_drives.h"
#include "mpc_exporter/kit_folder_guard.h"
#include "platform/folders.h"
#include "platform/launchers.h"

namespace tessaloom::kit_delivery {

namespace {

namespace fs = std::filesystem;

fs::path home_or_working_folder() { return platform::home_dir().value_or(fs::path()); }

}  // namespace

Result<Mpc3Install> install_kit_for_mpc3(const std::string& kit_path) {
    std::error_code error;
    if (!fs::exists(fs::status(kit_path, error))) return fail("Source kit directory not found");
    if (Result<Done> copyable = check_folder_to_copy(kit_path); !copyable) {
        return fail("Failed to copy to MPC Expansions: " + copyable.error());
    }
    const fs::path home = home_or_working_folder();
    const fs::path installation = home / "Music" / "MPC Expansions";
    fs::create_directories(installation, error);  // the copy reports a failure here

    Mpc3Install install;
    // A path with no usable last component, such as "/" or one ending in "..", installs under the
    // fallback name.
    install.kit_name = final_component(kit_path).value_or("Installed_Kit");
    install.installed = installation / install.kit_name;
    if (!same_folder(kit_path, install.installed)) {
        if (Result<Done> receivable = check_kit_destination(install.installed, install.kit_name); !receivable) {
            return fail("Failed to copy to MPC Expansions: " + receivable.error());
        }
    }
    // Each copy is merged with the earlier one, tidied and pruned beside it, and put in place
    // whole.
    expansion_builder::DeliveredCopy how;
    how.copy = copy_dir_completely;
    how.merge = true;
    how.prune = true;
    // A kit already in its place is source and destination at once, so it is tidied where it
    // stands instead of being delivered onto itself.
    if (same_folder(kit_path, install.installed)) {
        expansion_builder::dedup_and_sync_xtd_in_kit_dir(install.installed);
    } else if (const Result<Done> delivered = expansion_builder::deliver_kit_copy(kit_path, install.installed, how);
               !delivered) {
        return fail("Failed to copy to MPC Expansions: " + delivered.error());
    }

    const fs::path mpc3_expansions = home / "Library" / "Application Support" / "Akai" / "MPC 3" / "Expansions";
    if (fs::is_directory(mpc3_expansions, error)) {
        const fs::path mpc3_copy = mpc3_expansions / install.kit_name;
        // The MPC 3 folder may be a link to the installation folder; both paths then name one kit,
        // and a second delivery would copy it onto itself.
        if (same_folder(install.installed, mpc3_copy)) {
            expansion_builder::dedup_and_sync_xtd_in_kit_dir(mpc3_copy);
        } else if (check_kit_destination(mpc3_copy, install.kit_name)) {
            // A failure here keeps the earlier copy there whole; the install itself is done.
            (void)expansion_builder::deliver_kit_copy(install.installed, mpc3_copy, how);
        }
    }
    if (const std::optional<fs::path> launcher = platform::configured_launcher(platform::launcher_ids::mpc3)) {
        install.application_started = platform::start_application(*launcher).ok();
    }
    return install;
}

}  // namespace tessaloom::kit_delivery
