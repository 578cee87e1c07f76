/*
 * Fills in what a polish request left out, runs polish_kit once over the folder and reports the
 * outcome. The settings are settled first, then the kit name and target version, because
 * polish_kit takes them all together. Samples that could not be polished do not make the reply an
 * error: they are listed in its message.
 */
#include "server/kit_polish_routes.h"

#include "base/unicode_text.h"
#include "mpc_exporter/export_naming.h"
#include "sample_enhancer/kit_polish.h"

namespace tessaloom {

HttpReply enhancer_polish_kit_handler(const PolishKitRequest& request) {
    // When params are sent, the vibe picks no preset and serves only as the label in the reply and
    // its message.
    const std::string vibe = request.vibe.value_or(std::string(enhancer::modern_trap_vibe));
    enhancer::EnhancerParams params = request.params ? *request.params : enhancer::get_preset_by_vibe(vibe);
    // Applied last, so it overrides a preset and sent params alike. The test is for presence, so
    // an explicit false counts too.
    if (request.strict_mono_sub) params.strict_mono_sub = *request.strict_mono_sub;
    const std::filesystem::path kit_dir(request.kit_dir);
    // A folder name may hold bytes that are not UTF-8, so it is made valid before it is used as
    // text.
    const std::string kit_name = request.kit_name ? *request.kit_name
                                                  : unicode::to_valid_utf8(mpc::last_path_component(kit_dir).value_or("Kit"));
    const std::string target = request.target_os.value_or("3.10");

    Result<enhancer::KitPolishResult> polished =
        enhancer::polish_kit(kit_dir, kit_name, request.samples, request.quadrant_samples.value_or(std::vector<SampleInfo>{}),
                             params, target);
    if (!polished.ok()) {
        return HttpReply::json(Json{{"status", "error"}, {"message", records::encode(polished.error())}});
    }
    // Only what was polished is counted, and what was not is named.
    const std::size_t count = polished.value().polished_count;
    std::string message = "Successfully polished " + std::to_string(count) + " samples with " + vibe +
                          " DSP mastering! Program files updated.";
    const std::vector<std::string>& skipped = polished.value().skipped;
    if (!skipped.empty()) {
        message = "Polished " + std::to_string(count) + " of " + std::to_string(request.samples.size()) +
                  " samples with " + vibe + " DSP mastering; program files updated. Not polished: ";
        // Entries are joined with "; " and closed with a full stop: two entries A and B end the
        // message as "A; B.".
        for (std::size_t i = 0; i < skipped.size(); ++i) message += (i == 0 ? "" : "; ") + skipped[i];
        message += ".";
    }
    Json reply = Json::object();
    reply["status"] = "success";
    reply["kit_dir"] = records::encode(request.kit_dir);
    reply["kit_name"] = records::encode(kit_name);
    reply["vibe"] = records::encode(vibe);
    reply["polished_count"] = count;
    reply["selected_samples"] = records::encode(polished.value().samples);
    reply["quadrant_samples"] = records::encode(polished.value().quadrant_samples);
    reply["message"] = records::encode(message);
    return HttpReply::json(reply);
}

}  // namespace tessaloom
