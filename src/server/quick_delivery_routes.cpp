/*
 * Finishes kits and delivers them: covers, keygroup packages, loop-chop kits, exports and whole
 * packs. The handlers share no state and follow one path: check the inputs, fill in defaults, call
 * the auto_producer, exporter or kit_delivery function that does the work, then encode its result.
 * Checks come before the work because several of these jobs write into folders that may already
 * hold the user's files. A failing step ends the request with an error reply, except that a failed
 * cover engine first falls back to the local renderer.
 */
#include "server/quick_delivery_routes.h"

#include <filesystem>

#include "auto_producer/artwork_renderer.h"
#include "auto_producer/batch_pack.h"
#include "auto_producer/custom_cover.h"
#include "auto_producer/image_clients.h"
#include "auto_producer/mpc_export.h"
#include "base/path_text.h"
#include "base/random_source.h"
#include "base/unicode_text.h"
#include "files/output_path.h"
#include "kit_delivery/kit_delivery.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/keygroup_package.h"
#include "mpc_exporter/kit_folder_guard.h"
#include "mpc_exporter/output_folder.h"

namespace tessaloom {

namespace {

namespace fs = std::filesystem;

HttpReply error_reply(const std::string& message) {
    Json reply = Json::object();
    reply["status"] = "error";
    reply["message"] = message;
    return HttpReply::json(reply);
}

// Looks at the entry itself without following a symbolic link, so a dangling link counts as
// existing. The error_code overload keeps a failed lookup from throwing; such a lookup yields
// false.
bool exists_at(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

// Tries the requested engine first and the procedural renderer second, both writing to the same
// cover path. The guard on the folder must stay ahead of both, because either success goes on to
// remove other cover images.
HttpReply auto_generate_image_handler(const AutoGenerateImagePayload& payload) {
    const fs::path kit_folder = path_text::clean_path_string(payload.kit_dir);
    if (!exists_at(kit_folder)) return error_reply("Kit directory not found");
    // The cover replaces pictures in this folder: only a kit folder (or an empty one) is touched.
    if (const Result<Done> allowed = auto_producer::refuse_cover_folder(kit_folder); !allowed) {
        return error_reply(allowed.error());
    }
    const fs::path cover_path = mpc::kit_cover_path(kit_folder);
    const std::string kit_name = payload.kit_name.value_or("MPC_Expansion");

    // Designated initializers must follow the declaration order of the struct's members, so keep
    // this order when adding one. An absent genre_id counts as "afrobeat" here and as "trap" in
    // the fallback below.
    const Result<Done> painted = auto_producer::paint_cover(
        {.engine = payload.engine,
         .server_url = payload.server_url,
         .model_name = payload.model_name,
         .prompt = payload.prompt,
         .negative_prompt = payload.negative_prompt.value_or(auto_producer::default_negative_prompt),
         .name = kit_name,
         .genre = payload.genre_id.value_or("afrobeat")},
        cover_path);

    Json reply = Json::object();
    reply["status"] = "success";
    // Filled in before the outcome is known because both successful paths report the same file; if
    // both attempts fail, this reply is dropped for an error reply.
    reply["image_path"] = path_text::lossy_text(cover_path);
    if (painted) {
        // Runs only once the new cover has been painted, so a failed attempt leaves the folder's
        // earlier pictures for the fallback to deal with.
        mpc::remove_extra_cover_images_except(kit_folder, cover_path);
        reply["engine"] = payload.engine;
        return HttpReply::json(reply);
    }
    if (!auto_producer::render_prompt_reactive_artwork(payload.prompt, kit_name, payload.genre_id.value_or("trap"),
                                                       cover_path)) {
        // The renderer reports only success or failure, so the message carries the first engine's
        // error.
        return error_reply("Generation failed: " + painted.error());
    }
    mpc::remove_extra_cover_images_except(kit_folder, cover_path);
    // The status stays "success" after a fallback. A client tells the two cases apart by this
    // engine value and by the message, which the direct path does not send.
    reply["engine"] = "procedural_fallback";
    reply["message"] =
        "External AI model: " + painted.error() + ". Generated with Studio Prompt-Reactive Graphic Engine.";
    return HttpReply::json(reply);
}

HttpReply auto_apply_custom_image_handler(const AutoApplyCustomImagePayload& payload) {
    // The aggregate is filled by position: image path, kit folder, crop. Swapping the first two
    // would still compile, since both are strings.
    Result<fs::path> cover = auto_producer::apply_custom_image({payload.image_path, payload.kit_dir, payload.crop});
    if (!cover.ok()) return error_reply(cover.error());
    Json reply = Json::object();
    reply["status"] = "success";
    reply["image_path"] = path_text::lossy_text(cover.value());
    return HttpReply::json(reply);
}

// Checks that the sample exists before anything is built, then applies the defaults and reports
// the name, root note and glide that were really used, including defaulted ones.
HttpReply auto_export_keygroup_handler(const AutoExportKeygroupPayload& payload) {
    if (!exists_at(payload.sample_path)) return error_reply("Sample file not found");
    const std::string name = payload.instrument_name.value_or("808_Sub_Glide");
    const std::uint8_t root = payload.root_note.value_or(36);
    // Converts milliseconds to seconds: 120 becomes 0.12, and an absent value gives 0.05. Presence
    // is tested rather than the value, so an explicit 0 stays 0 instead of turning into the
    // default.
    const float glide = payload.glide_ms ? *payload.glide_ms / 1000.0f : 0.05f;
    const std::string output = payload.output_dir ? *payload.output_dir : resolve_default_output_dir().string();
    Result<fs::path> package = mpc::build_keygroup_package(name, payload.sample_path, root, output, glide);
    if (!package.ok()) return error_reply(package.error());
    Json reply = Json::object();
    reply["status"] = "success";
    reply["package_path"] = path_text::lossy_text(package.value());
    reply["instrument_name"] = name;
    reply["root_note"] = root;
    reply["glide_sec"] = records::encode(glide);
    reply["message"] = "Tuned 808 Keygroup program created successfully at " + path_text::lossy_text(package.value());
    return HttpReply::json(reply);
}

HttpReply auto_chop_loop_handler(const AutoChopLoopPayload& payload) {
    if (!exists_at(payload.audio_path)) return error_reply("Source loop audio not found");
    // The name is made fit for export before it becomes a folder name. The reply returns this
    // form, which may differ from the requested one.
    const std::string kit_name = mpc::safe_export_name(payload.kit_name.value_or("MPC_Break_Chops"));
    const std::string vibe = payload.vibe.value_or("Gritty Hip-Hop");
    fs::path output;
    // Only a folder given by the client goes through absolute_output_path, whose refusal ends the
    // request before any slicing. With output /out and export name Breaks, the kit lands in
    // /out/Breaks.
    if (payload.output_dir) {
        Result<fs::path> given = absolute_output_path(*payload.output_dir);
        if (!given.ok()) return error_reply(given.error());
        output = std::move(given.value());
    } else {
        output = resolve_default_output_dir();
    }
    const fs::path kit_folder = output / kit_name;
    // Packaging deletes the folder's other pictures: never slice into a folder that is not a kit.
    if (auto refusal = mpc::not_a_kit_folder_message(kit_folder, kit_name)) return error_reply(*refusal);

    Result<kit_delivery::ChopKit> kit = kit_delivery::chop_loop_into_kit(payload.audio_path, kit_name, kit_folder, vibe);
    if (!kit.ok()) return error_reply(kit.error());
    Json reply = Json::object();
    reply["status"] = "success";
    reply["kit_name"] = kit_name;
    reply["vibe"] = vibe;
    reply["output_dir"] = path_text::lossy_text(kit_folder);
    reply["xtd_path"] = path_text::lossy_text(kit.value().track_file);
    reply["artwork_path"] = path_text::lossy_text(kit.value().cover);
    reply["chops"] = records::encode(kit.value().chops);
    return HttpReply::json(reply);
}

HttpReply auto_export_to_mpc_handler(const AutoExportToMpcPayload& payload) {
    // The target type and destination are passed on unchecked by this handler; a refusal comes
    // back as the exporter's error text.
    Result<auto_producer::MpcExportResult> exported = auto_producer::export_to_mpc_roundtrip(
        payload.kit_path, payload.target_type, payload.custom_dest, auto_producer::engine_export_services());
    if (!exported.ok()) return error_reply(exported.error());
    Json reply = Json::object();
    reply["status"] = "success";
    reply["result"] = records::encode(exported.value());
    return HttpReply::json(reply);
}

// Builds the order from the payload and runs the whole pack within this request. pad_preset_id and
// strict_mono_sub are deliberately absent from the order, and kit_count is passed on exactly as
// received.
HttpReply auto_batch_produce_pack_handler(AppState& state, const BatchProducePackPayload& payload) {
    auto_producer::BatchPackOrder order;
    order.pack_name = payload.pack_name;
    order.genre_id = payload.genre_id;
    order.kick_style_id = payload.kick_style_id;
    order.kit_count = payload.kit_count;
    order.output_dir = payload.output_dir;
    order.custom_image_path = payload.custom_image_path;
    order.artwork_choice = payload.artwork_choice;
    Result<auto_producer::BatchPackResult> pack = auto_producer::batch_produce_pack(
        order, auto_producer::engine_services(state.database.get()), thread_random_engine());
    if (!pack.ok()) return error_reply(pack.error());
    Json reply = Json::object();
    reply["status"] = "success";
    reply["pack_name"] = payload.pack_name;
    reply["pack_folder"] = pack.value().pack_folder;
    // Counts the kits in the result, so it can differ from the number requested; pack_name, by
    // contrast, is echoed as sent.
    reply["kit_count"] = pack.value().kits.size();
    reply["kits"] = records::encode(pack.value().kits);
    return HttpReply::json(reply);
}

}  // namespace tessaloom
