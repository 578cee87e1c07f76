#include "server/delivery_routes.h"

#include "mpc_exporter/kit_package.h"
#include "unicode_text.h"

namespace tessaloom {

namespace {

constexpr std::size_t pads = 16;
constexpr std::size_t zones_per_pad = 4;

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
    const Result<std::filesystem::path> built =
        mpc::build_kit_package(request.kit_name, list, request.output_dir, zones, target);
    if (!built.ok()) {
        return HttpReply::json(Json{{"status", "error"}, {"message", "Failed to sync kit: " + built.error()}});
    }
    return HttpReply::json(
        Json{{"status", "success"}, {"output_folder", unicode::to_valid_utf8(built.value().string())}});
}

}  // namespace tessaloom
