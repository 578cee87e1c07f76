/*
 * Translates between HTTP replies and the pad preset manager held in AppState. Each handler makes
 * its manager calls, then wraps the outcome through the two local helpers, so a refusal and a
 * preset have one JSON shape whichever route produced them. Nothing is kept here between requests.
 */
#include "server/pad_preset_routes.h"

#include "pad_presets/pad_preset_manager.h"

namespace tessaloom {

namespace {

HttpReply error_reply(const std::string& message) {
    return HttpReply::json(Json{{"status", "error"}, {"message", message}});
}

HttpReply preset_reply(const PadTopographyPreset& preset) {
    return HttpReply::json(Json{{"status", "success"}, {"preset", records::encode(preset)}});
}

}  // namespace

// The list and the active preset come from two separate manager calls with no lock held across
// them, so another worker's change can fall in between.
HttpReply pad_presets_list_handler(AppState& state) {
    const auto presets = state.pad_preset_manager->list_all();
    // Taken from the preset in force, so the id names a real preset even when the stored active
    // id no longer does.
    const auto active = state.pad_preset_manager->get_active();
    Json reply = Json::object();
    reply["status"] = "success";
    reply["presets"] = records::encode(presets);
    reply["active_id"] = records::encode(active.id);
    reply["active_preset"] = records::encode(active);
    return HttpReply::json(reply);
}

// Replies with the preset the manager returned rather than the one received, so the client sees
// what was actually stored.
HttpReply pad_presets_save_handler(AppState& state, const PadTopographyPreset& preset) {
    auto saved = state.pad_preset_manager->save_custom(preset);
    if (!saved) return error_reply(saved.error());
    return preset_reply(saved.value());
}

HttpReply pad_presets_delete_handler(AppState& state, const std::string& id) {
    auto deleted = state.pad_preset_manager->delete_custom(id);
    if (!deleted) return error_reply(deleted.error());
    // The id is echoed from the request; the manager's result only decides between success and
    // refusal.
    return HttpReply::json(Json{{"status", "success"}, {"deleted_id", records::encode(id)}});
}

HttpReply pad_presets_get_active_handler(AppState& state) {
    return preset_reply(state.pad_preset_manager->get_active());
}

HttpReply pad_presets_set_active_handler(AppState& state, const SetActivePresetPayload& payload) {
    auto active = state.pad_preset_manager->set_active(payload.id);
    if (!active) return error_reply(active.error());
    return preset_reply(active.value());
}

}  // namespace tessaloom
