/*
 * Declares the request bodies and handlers for finishing and delivering quick-build kits. Each
 * body lists its members in a static fields(), which ties a JSON key to a member for the record
 * codec; the route adapters decode with it before calling a handler. Members listed with
 * optional_field are std::optional, so a handler can tell an absent value from an empty one and
 * choose the default itself. A new member therefore needs a line in fields() as well as a
 * declaration.
 */
#pragma once
// Route handlers that finish and deliver quick-build kits: covers from image servers or the
// user's picture, loop-chop kits and 808 keygroups. Every reply is HTTP 200; failures answer
// {"status":"error","message":...}.
//
// Threads: handlers run on whichever engine worker serves the request and keep it for the whole
// job (image requests may wait up to 120 s each).
#include <cstdint>
#include <optional>
#include <string>

#include "artwork/cover_image.h"
#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/http_reply.h"

namespace tessaloom {

// Request for a new cover in an existing kit folder. The server, model and prompt fields go to the
// requested engine; if it fails, the fallback renderer uses only the prompt, kit name and genre.
struct AutoGenerateImagePayload {
    std::string engine;  // "sd_webui", "local_api", anything else: the procedural renderer
    std::string prompt;
    std::optional<std::string> negative_prompt;
    std::optional<std::string> server_url;
    std::optional<std::string> model_name;
    std::string kit_dir;
    std::optional<std::string> genre_id;
    std::optional<std::string> kick_style_name;  // accepted, not used
    // Absent, the handler uses "MPC_Expansion"; the name is passed to whichever painter makes the
    // cover.
    std::optional<std::string> kit_name;

    static auto fields() {
        using Self = AutoGenerateImagePayload;
        // The strings are the JSON keys and are independent of the member names, so renaming a
        // member here leaves the client's format alone, while changing a string breaks it.
        return records::record<Self>(
            "AutoGenerateImagePayload", records::field("engine", &Self::engine),
            records::field("prompt", &Self::prompt), records::optional_field("negative_prompt", &Self::negative_prompt),
            records::optional_field("server_url", &Self::server_url),
            records::optional_field("model_name", &Self::model_name), records::field("kit_dir", &Self::kit_dir),
            records::optional_field("genre_id", &Self::genre_id),
            records::optional_field("kick_style_name", &Self::kick_style_name),
            records::optional_field("kit_name", &Self::kit_name));
    }
};

// Request to use the client's own picture as a kit cover. The kit is identified by its folder
// alone.
struct AutoApplyCustomImagePayload {
    std::string image_path;
    std::string kit_dir;
    std::optional<std::string> kit_name;  // accepted, not used
    // Stays unset when the client sends no crop and is passed on that way, leaving the uncropped
    // case to apply_custom_image.
    std::optional<artwork::CropSquare> crop;

    static auto fields() {
        using Self = AutoApplyCustomImagePayload;
        return records::record<Self>(
            "AutoApplyCustomImagePayload", records::field("image_path", &Self::image_path),
            records::field("kit_dir", &Self::kit_dir), records::optional_field("kit_name", &Self::kit_name),
            records::optional_field("crop", &Self::crop));
    }
};

// Request to turn one sample into a keygroup program. Only the sample path is required; the
// handler supplies the rest.
struct AutoExportKeygroupPayload {
    std::string sample_path;
    std::optional<std::string> instrument_name;  // default "808_Sub_Glide"
    // The eight-bit type limits what can be held to 0 through 255; the handler adds no narrower
    // check.
    std::optional<std::uint8_t> root_note;       // default 36
    std::optional<float> glide_ms;               // default 50 ms; no range check
    // Absent, the package goes to the default output folder; an empty text counts as given and is
    // passed on as it is.
    std::optional<std::string> output_dir;

    static auto fields() {
        using Self = AutoExportKeygroupPayload;
        return records::record<Self>(
            "AutoExportKeygroupPayload", records::field("sample_path", &Self::sample_path),
            records::optional_field("instrument_name", &Self::instrument_name),
            records::optional_field("root_note", &Self::root_note),
            records::optional_field("glide_ms", &Self::glide_ms),
            records::optional_field("output_dir", &Self::output_dir));
    }
};

// Request to slice one loop into a kit. The kit gets its own folder, named after kit_name, inside
// output_dir or the default output folder.
struct AutoChopLoopPayload {
    std::string audio_path;
    std::optional<std::string> kit_name;  // default "MPC_Break_Chops"
    std::optional<std::string> vibe;      // default "Gritty Hip-Hop"
    std::optional<std::string> output_dir;

    static auto fields() {
        using Self = AutoChopLoopPayload;
        return records::record<Self>(
            "AutoChopLoopPayload", records::field("audio_path", &Self::audio_path),
            records::optional_field("kit_name", &Self::kit_name), records::optional_field("vibe", &Self::vibe),
            records::optional_field("output_dir", &Self::output_dir));
    }
};

// Request to export a finished kit to one of several kinds of target. Both the path and the target
// type are required, while the destination may be left out.
struct AutoExportToMpcPayload {
    std::string kit_path;
    std::string target_type;  // "mpc3_desktop", "hardware" or "custom"
    std::optional<std::string> custom_dest;

    static auto fields() {
        using Self = AutoExportToMpcPayload;
        return records::record<Self>("AutoExportToMpcPayload", records::field("kit_path", &Self::kit_path),
                                     records::field("target_type", &Self::target_type),
                                     records::optional_field("custom_dest", &Self::custom_dest));
    }
};

// Request for several kits built as one pack from a single genre and kick style. Fields marked as
// having no effect are still listed in fields(), so they are decoded like the others.
struct BatchProducePackPayload {
    std::string pack_name;
    std::string genre_id;
    std::string kick_style_id;
    // The initializer only keeps a default-constructed record from holding an indeterminate
    // number; the key itself is listed as a plain field, not an optional one.
    std::uint64_t kit_count = 0;               // 0 counts as 1, above 16 as 16
    std::optional<std::string> pad_preset_id;  // read, no effect
    std::optional<std::string> output_dir;
    std::optional<bool> strict_mono_sub;       // read, no effect
    std::optional<std::string> custom_image_path;
    std::optional<std::string> artwork_choice;

    static auto fields() {
        using Self = BatchProducePackPayload;
        return records::record<Self>(
            "BatchProducePackPayload", records::field("pack_name", &Self::pack_name),
            records::field("genre_id", &Self::genre_id), records::field("kick_style_id", &Self::kick_style_id),
            records::field("kit_count", &Self::kit_count), records::optional_field("pad_preset_id", &Self::pad_preset_id),
            records::optional_field("output_dir", &Self::output_dir),
            records::optional_field("strict_mono_sub", &Self::strict_mono_sub),
            records::optional_field("custom_image_path", &Self::custom_image_path),
            records::optional_field("artwork_choice", &Self::artwork_choice));
    }
};

// POST /api/auto/export-to-mpc.
HttpReply auto_export_to_mpc_handler(const AutoExportToMpcPayload& payload);
// POST /api/auto/batch-produce-pack.
HttpReply auto_batch_produce_pack_handler(AppState& state, const BatchProducePackPayload& payload);

// POST /api/auto/generate-image.
HttpReply auto_generate_image_handler(const AutoGenerateImagePayload& payload);
// POST /api/auto/apply-custom-image.
HttpReply auto_apply_custom_image_handler(const AutoApplyCustomImagePayload& payload);
// POST /api/auto/export-keygroup.
HttpReply auto_export_keygroup_handler(const AutoExportKeygroupPayload& payload);
// POST /api/auto/chop-loop.
HttpReply auto_chop_loop_handler(const AutoChopLoopPayload& payload);

}  // namespace tessaloom
