#pragma once
// Delivering a finished kit folder to where an MPC loads it: the MPC 3 software's expansions
// folder (then the software is started when a launcher is configured), the "Expansions" folder
// of a connected MPC drive, or a folder of the user's choice. The copy is tidied to the files the
// MPC uses; the source kit is only tidied, never pruned.
//
// The destination is built from request paths and an earlier copy there is replaced, so:
// - only a destination that is absent or looks like a kit (the package builders' guard) is
//   replaced; anything else is refused untouched;
// - the copy is made, tidied and pruned in a hidden staging folder beside the destination and
//   exchanged for the previous one when complete (expansion_builder/delivered_copy.h), so a
//   failed or killed copy keeps the previous one whole; a destination that is a link to a folder
//   keeps the link, and the folder it leads to is replaced;
// - the kit name is the last component of the kit path after lexical normalisation ("", "." and
//   ".." give "MPC_Kit");
// - a destination that is the kit folder itself (also spelled with "//", a trailing "/" or through
//   a link) is not copied onto itself, and a destination inside the kit folder is refused.
//
// Threads: any engine worker; synchronous file work, no lock.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/record_codec.h"

namespace tessaloom::auto_producer {

struct MpcExportResult {
    bool success = true;
    std::string target_type;
    std::string destination_path;
    std::string kit_name;
    std::string message;

    static auto fields() {
        using Self = MpcExportResult;
        return records::record<Self>(
            "MpcExportResult", records::field("success", &Self::success),
            records::field("target_type", &Self::target_type),
            records::field("destination_path", &Self::destination_path), records::field("kit_name", &Self::kit_name),
            records::field("message", &Self::message));
    }
};

// A mounted volume as the hardware target reads the audit.
struct ExportVolume {
    std::filesystem::path path;
    bool is_mpc = false;
};

struct MpcExportServices {
    std::function<std::vector<ExportVolume>()> volumes;  // the hardware audit's volumes, in its order
    std::function<void()> start_mpc3;                    // starts the MPC 3 software, not waited for
};

// The audit of the mounted volumes and the configured "mpc3" launcher.
MpcExportServices engine_export_services();

// The kit name of a kit path (see above).
std::string export_kit_name(const std::string& kit_path);

// Copies the folder tree (folders are not followed through links; files are, with their
// permission bits). Fails with the first failure's text; what was copied stays.
Result<Done> copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

Result<MpcExportResult> export_to_mpc_roundtrip(const std::string& kit_path, const std::string& target_type,
                                                const std::optional<std::string>& custom_dest,
                                                const MpcExportServices& services);

}  // namespace tessaloom::auto_producer
