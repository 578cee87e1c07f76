#include "server/delivery_routes.h"

#include <map>
#include <system_error>

#include "base/unicode_text.h"
#include "expansion_builder/delivered_copy.h"
#include "expansion_builder/kit_tidy.h"
#include "kit_delivery/kit_delivery.h"
#include "mpc_exporter/kit_folder_guard.h"
#include "mpc_exporter/kit_package.h"
#include "mpc_tools/hardware_audit.h"
#include "platform/folders.h"
#include "platform/reveal.h"
#include "platform/zip_folder.h"

namespace tessaloom {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t pads = 16;
constexpr std::size_t zones_per_pad = 4;

constexpr const char* not_a_kit_message = "Folder is not an MPC kit (no Expansion.xml, .xtd or .xpm).";

HttpReply download_error(int status, const std::string& message) {
    return HttpReply::json(Json{{"status", "error"}, {"message", message}}, status);
}

// The last component of a path as typed: a trailing separator or "." is ignored; the root and a
// path ending in ".." have none.
std::optional<std::string> last_component(const std::string& text) {
    std::optional<std::string> last;
    for (const fs::path& part : fs::path(text)) {
        const std::string name = part.string();
        if (name.empty() || name == ".") continue;
        last = name;
    }
    if (!last || *last == ".." || *last == "/") return std::nullopt;
    return last;
}

// A folder holding an entry (file or folder) named Expansion.xml or ending in .xtd or .xpm, in
// any letter case. Nothing when it cannot be listed.
}  // namespace

std::vector<SampleInfo> sync_zone_list(const std::vector<SampleInfo>& selected_samples,
                                       const std::optional<std::vector<SampleInfo>>& quadrant_samples) {
    std::vector<SampleInfo> zones;
    zones.reserve(pads * zones_per_pad);
    for (std::size_t pad = 0; pad < pads; ++pad) {
        for (std::size_t quadrant = 0; quadrant < zones_per_pad; ++quadrant) {
            const std::size_t index = pad * zones_per_pad + quadrant;
            if (quadrant_samples && index < quadrant_samples->size() && !(*quadrant_samples)[index].filepath.empty()) {
                zones.push_back((*quadrant_samples)[index]);
                continue;
            }
            SampleInfo zone = pad < selected_samples.size() ? selected_samples[pad] : SampleInfo{};
            zone.pad_index = pad;
            zone.quadrant_index = quadrant;
            zones.push_back(std::move(zone));
        }
    }
    return zones;
}

HttpReply sync_kit_handler(const SyncKitRequest& request) {
    const std::string target = request.target_os.value_or("3.10");
    const bool zones = request.is_mpce || (request.quadrant_samples && !request.quadrant_samples->empty());
    const std::vector<SampleInfo> list =
        zones ? sync_zone_list(request.selected_samples, request.quadrant_samples) : request.selected_samples;
    std::vector<SampleInfo> written;
    const Result<std::filesystem::path> built =
        mpc::build_kit_package(request.kit_name, list, request.output_dir, zones, target, &written);
    if (!built.ok()) {
        return HttpReply::json(Json{{"status", "error"}, {"message", "Failed to sync kit: " + built.error()}});
    }
    // The lists as written: a sample the kit held as its own copy is renamed when its pad moves,
    // and the page names the new file from now on. Looked up by the name sent, so two copies
    // that trade names are not renamed twice; a sound written at several positions (a pad
    // copied into its zones) follows its first one.
    std::map<std::string, std::string> moved;
    for (std::size_t i = 0; i < list.size() && i < written.size(); ++i) {
        if (!written[i].filepath.empty()) moved.emplace(list[i].filepath, written[i].filepath);
    }
    const auto follow = [&moved](std::vector<SampleInfo> records) {
        for (SampleInfo& record : records) {
            if (const auto found = moved.find(record.filepath); found != moved.end()) record.filepath = found->second;
        }
        return records;
    };
    const std::vector<SampleInfo> pads = follow(request.selected_samples);
    const std::vector<SampleInfo> layers =
        zones ? written : follow(request.quadrant_samples.value_or(std::vector<SampleInfo>{}));
    Json reply = Json::object();
    reply["status"] = "success";
    reply["output_folder"] = unicode::to_valid_utf8(built.value().string());
    reply["selected_samples"] = records::encode(pads);
    reply["quadrant_samples"] = records::encode(layers);
    return HttpReply::json(reply);
}

fs::path downloads_folder() {
    if (const std::optional<fs::path> home = platform::home_dir()) return *home / "Downloads";
    std::error_code error;
    fs::path temporary = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : temporary;
}

HttpReply download_kit(const DownloadKitQuery& query) {
    if (!query.kit_dir || unicode::trim(*query.kit_dir).empty()) return download_error(400, "Missing kit_dir parameter");
    const std::string& kit_text = *query.kit_dir;
    const fs::path kit_folder(kit_text);
    std::error_code error;
    if (!fs::exists(fs::status(kit_folder, error))) return download_error(404, "Kit directory not found: " + kit_text);
    // Checked before anything is tidied: tidying deletes files, and this may be any folder.
    if (!kit_delivery::holds_kit_files(kit_folder)) return download_error(400, not_a_kit_message);
    expansion_builder::dedup_and_sync_xtd_in_kit_dir(kit_folder);

    const fs::path downloads = downloads_folder();
    fs::create_directories(downloads, error);
    std::string name = "MPC_Kit";
    if (const std::optional<std::string> last = last_component(kit_text);
        last && unicode::is_valid_utf8(*last) && !unicode::trim(*last).empty()) {
        name = *last;
    }
    const fs::path copy = downloads / name;
    if (const Result<Done> allowed = kit_delivery::check_kit_destination(copy, name); !allowed) {
        return download_error(500, "Failed to save kit folder to Downloads: " + allowed.error());
    }
    // A kit that already lives there is only tidied. Any other copy is made, merged with an earlier
    // copy, tidied and pruned beside its place and moved in whole, then zipped.
    if (kit_delivery::same_folder(kit_folder, copy)) {
        expansion_builder::dedup_and_sync_xtd_in_kit_dir(copy);
    } else {
        expansion_builder::DeliveredCopy how;
        how.copy = [](const fs::path& from, const fs::path& into) { return kit_delivery::copy_dir_all(from, into); };
        how.merge = true;
        how.prune = true;
        if (const Result<Done> delivered = expansion_builder::deliver_kit_copy(kit_folder, copy, how); !delivered) {
            return download_error(500, "Failed to save kit folder to Downloads: " + delivered.error());
        }
    }

    const fs::path archive = downloads / (name + ".zip");
    const Result<Done> zipped = platform::zip_folder(copy, archive);
    platform::reveal_in_file_manager(zipped ? archive : copy);

    const std::string downloads_text = unicode::to_valid_utf8(downloads.string());
    const std::string message =
        zipped ? "Saved '" + name + "' and '" + name + ".zip' directly to your Downloads folder (" +
                     downloads_text + ")"
               : "Saved '" + name + "' to your Downloads folder (" + downloads_text +
                     "); the zip archive could not be made: " + zipped.error();
    return HttpReply::json(Json{{"status", "success"},
                                {"kit_name", name},
                                {"downloads_dir", downloads_text},
                                {"kit_folder", unicode::to_valid_utf8(copy.string())},
                                {"zip_path", unicode::to_valid_utf8(archive.string())},
                                {"message", message}});
}

HttpReply upload_to_mpc(const UploadRequest& request) {
    auto reply = [](const char* status, const char* message) {
        return HttpReply::json(Json{{"status", status}, {"message", message}});
    };
    std::error_code error;
    if (request.kit_dir.empty() || !fs::exists(fs::status(request.kit_dir, error))) {
        return reply("error", "Kit directory not found.");
    }
    const mpc_tools::HardwareAuditResult audit = mpc_tools::audit_system_and_hardware();
    if (!audit.mpc_hardware_detected.empty() || request.target_drive) {
        return reply("success", "Ready to upload to detected MPC drive.");
    }
    return reply("error", "No MPC hardware or SD card detected. Please connect your MPC in USB Storage mode.");
}

}  // namespace tessaloom
