#pragma once
// Route handlers of /api/pad-presets: listing, saving and deleting custom pad layouts, and reading
// and choosing the active one. Every reply is a JSON object with HTTP status 200; an operation's
// refusal travels as {"status": "error", "message": text}. Bodies that do not fit their record
// are refused by the router before a handler runs.
//
// Threads: any engine worker; the preset manager takes its own locks.
#include <string>

#include "pad_presets/pad_preset_records.h"
#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/http_reply.h"

namespace tessaloom {

// Body of POST /api/pad-presets/active.
struct SetActivePresetPayload {
    std::string id;

    static auto fields() {
        using Self = SetActivePresetPayload;
        return records::record<Self>("SetActivePresetPayload", records::field("id", &Self::id));
    }
};

// GET /api/pad-presets: {"status", "presets", "active_id", "active_preset"}.
HttpReply pad_presets_list_handler(AppState& state);
// POST /api/pad-presets: {"status", "preset"} with the preset as stored.
HttpReply pad_presets_save_handler(AppState& state, const PadTopographyPreset& preset);
// DELETE /api/pad-presets/:id (the id percent-decoded): {"status", "deleted_id"}.
HttpReply pad_presets_delete_handler(AppState& state, const std::string& id);
// GET /api/pad-presets/active: {"status", "preset"}.
HttpReply pad_presets_get_active_handler(AppState& state);
// POST /api/pad-presets/active: {"status", "preset"} with the preset that became active.
HttpReply pad_presets_set_active_handler(AppState& state, const SetActivePresetPayload& payload);

}  // namespace tessaloom
