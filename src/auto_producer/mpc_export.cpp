/*
 * Turns a target type into a parent folder, appends the kit name to get the destination, and
 * brings the kit there. The source is tidied first; then either the destination is the source
 * itself and is only tidied, or a series of refusals runs before deliver_kit_copy replaces it,
 * with copy_dir_recursive as its copying step. Volume listing and program start come in through
 * MpcExportServices, so the export itself touches neither directly. Each failure returns early
 * with its text, and the MPC 3 software is started only after delivery has succeeded.
 */
#include "auto_producer/mpc_export.h"

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "expansion_builder/delivered_copy.h"
#include "expansion_builder/kit_tidy.h"
#include "files/output_path.h"
#include "mpc_exporter/kit_folder_guard.h"
#include "mpc_tools/hardware_audit.h"
#include "platform/folders.h"
#include "platform/launchers.h"

namespace tessaloom::auto_producer {

namespace {

namespace fs = std::filesystem;

// Shares its name with the path_text namespace used in lies_inside; a name before "::" is looked
// up among namespaces and types only, so the two do not clash.
std::string path_text(const fs::path& path) { return unicode::to_valid_utf8(path.string()); }

// Compares file identity, not spelling, so links and doubled slashes make no difference. A path
// that does not exist gives false, which sends a first export down the copying branch.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

// True when `inner` lies inside `outer` (both resolved through links where they exist).
bool lies_inside(const fs::path& inner, const fs::path& outer) {
    std::error_code error;
    // weakly_canonical resolves the part of a path that exists and keeps the rest, so a
    // destination not yet created can be compared too.
    const fs::path resolved_outer = fs::weakly_canonical(outer, error);
    if (error) return false;
    const fs::path resolved_inner = fs::weakly_canonical(inner, error);
    if (error) return false;
    // The second test rules out equality: for two identical paths both calls give the same answer,
    // so the result is false.
    return path_text::is_inside(resolved_outer, resolved_inner) && !path_text::is_inside(resolved_inner, resolved_outer);
}

std::string success_message(const std::string& target_type, const std::string& kit_name, const fs::path& destination) {
    if (target_type == "hardware") {
        return "Successfully loaded '" + kit_name + "' onto MPC hardware storage at " + path_text(destination);
    }
    if (target_type == "mpc3_desktop") return "Installed '" + kit_name + "' to MPC 3 Desktop at " + path_text(destination);
    return "Exported '" + kit_name + "' to " + path_text(destination);
}

}  // namespace

// Builds the callbacks without running them: the audit takes place each time volumes is called, so
// it sees the drives mounted at that moment.
MpcExportServices engine_export_services() {
    MpcExportServices services;
    services.volumes = [] {
        std::vector<ExportVolume> volumes;
        for (const mpc_tools::VolumeAudit& volume : mpc_tools::audit_system_and_hardware().volumes_scanned) {
            volumes.push_back({volume.path, volume.is_mpc});
        }
        return volumes;
    };
    services.start_mpc3 = [] {
        // Nothing configured: nothing starts, and the export still counts as done.
        if (const auto launcher = platform::configured_launcher(platform::launcher_ids::mpc3)) {
            (void)platform::start_application(*launcher);
        }
    };
    return services;
}

std::string export_kit_name(const std::string& kit_path) {
    // The end is trimmed twice because normalisation can bring a slash back: "/kits/a/.." becomes
    // "/kits/", then "/kits", and gives "kits". Links are not resolved, so a linked kit is named
    // after the link.
    std::string trimmed = kit_path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    fs::path normal = fs::path(trimmed).lexically_normal();
    std::string text = normal.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const std::string name = fs::path(text).filename().string();
    if (name.empty() || name == "." || name == ".." || name == "/" || !unicode::is_valid_utf8(name)) return "MPC_Kit";
    return name;
}

Result<Done> copy_dir_recursive(const fs::path& source, const fs::path& destination) {
    std::error_code error;
    // An existing folder is no error, so the copy merges into what is there and overwrites files
    // of the same name.
    fs::create_directories(destination, error);
    if (error) return fail(error.message());
    fs::directory_iterator entries(source, error);
    if (error) return fail(error.message());
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) return fail(error.message());
        const fs::path from = entries->path();
        const fs::path to = destination / from.filename();
        // The entry's own type is read first, without following links. A link to a folder
        // therefore skips the recursion and fails the regular-file test below, as does a link that
        // leads nowhere.
        const fs::file_status own = fs::symlink_status(from, error);
        if (error) return fail(error.message());
        if (fs::is_directory(own)) {
            if (Result<Done> copied = copy_dir_recursive(from, to); !copied) return copied;
            continue;
        }
        if (!fs::is_regular_file(fs::status(from, error))) {
            return fail(from.string() + " is not a regular file");
        }
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
        if (error) return fail(error.message());
    }
    // A failed increment makes the iterator equal to the end iterator, so the loop stops as if the
    // listing were complete; this check tells the two apart.
    if (error) return fail(error.message());
    return Done{};
}

Result<MpcExportResult> export_to_mpc_roundtrip(const std::string& kit_path, const std::string& target_type,
                                                const std::optional<std::string>& custom_dest,
                                                const MpcExportServices& services) {
    std::error_code error;
    if (!fs::exists(fs::status(kit_path, error))) return fail("Source kit directory does not exist");
    const std::string kit_name = export_kit_name(kit_path);

    fs::path parent;
    std::error_code ignored;
    if (target_type == "custom") {
        if (!custom_dest) return fail("Custom destination path was not provided");
        Result<fs::path> given = absolute_output_path(*custom_dest);
        if (!given.ok()) return fail(given.error());
        parent = std::move(given.value());
        fs::create_directories(parent, ignored);
    } else if (target_type == "hardware") {
        std::optional<fs::path> drive;
        // The first match in listing order wins, whichever condition it meets: an unflagged volume
        // with an "Expansions" entry beats a flagged one listed after it.
        for (const ExportVolume& volume : services.volumes ? services.volumes() : std::vector<ExportVolume>{}) {
            if (volume.is_mpc || fs::exists(volume.path / "Expansions", ignored)) {
                drive = volume.path;
                break;
            }
        }
        if (!drive) {
            return fail("No external MPC hardware USB drive or SD card detected. Connect your MPC drive or export to "
                        "MPC 3 Desktop.");
        }
        parent = *drive / "Expansions";
        fs::create_directories(parent, ignored);
    } else if (target_type == "mpc3_desktop") {
        parent = platform::home_dir().value_or(fs::path()) / "Music" / "MPC Expansions";
        fs::create_directories(parent, ignored);
    } else {
        return fail("Unknown target type: " + target_type);
    }
    const fs::path destination = parent / kit_name;

    // Runs before the refusals below, so a refused export may still have tidied the source.
    expansion_builder::dedup_and_sync_xtd_in_kit_dir(kit_path);
    const bool in_place = same_file(destination, kit_path);
    if (!in_place) {
        if (lies_inside(destination, kit_path)) {
            // For the kit "/kits/Soul" and the custom folder "/kits/Soul", the destination would
            // be "/kits/Soul/Soul", and the copy would land in the tree being read.
            return fail("Cannot export '" + kit_name + "' into its own folder: " + path_text(destination));
        }
        // Replacing that folder would delete the kit itself once its pruned copy took its place.
        if (lies_inside(kit_path, destination)) {
            // Reached, for example, by the kit "/x/Soul/Soul" with the custom folder "/x": the
            // destination "/x/Soul" is the kit's own parent.
            return fail("Cannot export '" + kit_name + "' over the folder that holds it: " + path_text(destination));
        }
        if (auto refusal = mpc::not_a_kit_folder_message(destination, kit_name)) return fail(*refusal);
        // Only an earlier copy (a folder) is replaced; a file or a link that leads to no folder is
        // the user's, and the swap would delete it.
        if (fs::exists(fs::symlink_status(destination, ignored)) && !fs::is_directory(fs::status(destination, ignored))) {
            return fail("Failed to copy kit into " + path_text(destination) + ": " +
                        std::make_error_code(std::errc::not_a_directory).message());
        }
        // The copy replaces an earlier one whole, tidied and pruned before it takes its place.
        expansion_builder::DeliveredCopy how;
        how.copy = copy_dir_recursive;
        how.prune = true;
        if (const Result<Done> delivered = expansion_builder::deliver_kit_copy(kit_path, destination, how); !delivered) {
            return fail("Failed to copy kit into " + path_text(destination) + ": " + delivered.error());
        }
    } else {
        // No pruning here: the destination is the source kit, and only copies are pruned.
        expansion_builder::dedup_and_sync_xtd_in_kit_dir(destination);
    }
    if (target_type == "mpc3_desktop" && services.start_mpc3) services.start_mpc3();

    MpcExportResult result;
    result.target_type = target_type;
    result.destination_path = path_text(destination);
    result.kit_name = kit_name;
    result.message = success_message(target_type, kit_name, destination);
    return result;
}

}  // namespace tessaloom::auto_producer
