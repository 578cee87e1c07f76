#pragma once
// Route handlers of quick build: the genre catalog, the one-request kit build and the local image
// engine detection. Each calls one function of src/auto_producer/ and encodes its answer; every
// reply is HTTP 200.
//
// Threads: handlers run on whichever engine worker serves the request and keep it for the whole
// build (file, database and signal work, and the image-engine probes). Randomness comes from the
// worker thread's own engine.
#include <optional>
#include <string>

#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/http_reply.h"

namespace tessaloom {

// Body of POST /api/auto/generate-kit. Defaults are applied by the handler, so a present empty
// text stays empty.
struct AutoGenerateKitPayload {
    std::string genre_id;
    std::string kick_style_id;
    std::optional<std::string> kit_name;
    std::optional<std::string> kit_mode;     // default "standard"
    std::optional<bool> polish_samples;      // default true
    std::optional<std::string> output_dir;
    std::optional<std::string> curation_mode;
    std::optional<float> max_duration_sec;
    std::optional<std::string> artwork_choice;
    std::optional<std::string> custom_image_path;

    static auto fields() {
        using Self = AutoGenerateKitPayload;
        return records::record<Self>(
            "AutoGenerateKitPayload", records::field("genre_id", &Self::genre_id),
            records::field("kick_style_id", &Self::kick_style_id), records::optional_field("kit_name", &Self::kit_name),
            records::optional_field("kit_mode", &Self::kit_mode),
            records::optional_field("polish_samples", &Self::polish_samples),
            records::optional_field("output_dir", &Self::output_dir),
            records::optional_field("curation_mode", &Self::curation_mode),
            records::optional_field("max_duration_sec", &Self::max_duration_sec),
            records::optional_field("artwork_choice", &Self::artwork_choice),
            records::optional_field("custom_image_path", &Self::custom_image_path));
    }
};

// GET /api/auto/genres: {"status":"success","genres":[...]}.
HttpReply auto_genres_handler();

// POST /api/auto/generate-kit: {"status":"success","kit":{...}} or {"status":"error","message":...}.
HttpReply auto_generate_kit_handler(AppState& state, const AutoGenerateKitPayload& payload);

// GET /api/auto/image-models: {"status":"success","engines":{...}}.
HttpReply auto_image_models_handler();

}  // namespace tessaloom
