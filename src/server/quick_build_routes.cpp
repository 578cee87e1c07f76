/*
 * Serves quick build by handing each request to the auto_producer functions and wrapping what
 * comes back in a success reply. Only the kit build can answer with an error; the catalog and
 * engine detection handlers have no failure branch.
 */
#include "server/quick_build_routes.h"

#include "auto_producer/auto_kit.h"
#include "auto_producer/genre_catalog.h"
#include "auto_producer/image_engines.h"

namespace tessaloom {

namespace {

HttpReply error_reply(const std::string& message) {
    Json reply = Json::object();
    reply["status"] = "error";
    reply["message"] = message;
    return HttpReply::json(reply);
}

}  // namespace

HttpReply auto_genres_handler() {
    Json reply = Json::object();
    reply["status"] = "success";
    reply["genres"] = records::encode(auto_producer::get_genre_catalog());
    return HttpReply::json(reply);
}

// Copies the payload into an order field by field, so a new payload field has no effect until it
// is copied here as well.
HttpReply auto_generate_kit_handler(AppState& state, const AutoGenerateKitPayload& payload) {
    auto_producer::AutoKitOrder order;
    order.genre_id = payload.genre_id;
    order.kick_style_id = payload.kick_style_id;
    order.kit_name = payload.kit_name;
    order.output_dir = payload.output_dir;
    // value_or replaces only an absent value: an explicit false keeps polishing off, and a
    // kit_mode of "" is passed on as "".
    order.polish = payload.polish_samples.value_or(true);
    order.kit_mode = payload.kit_mode.value_or("standard");
    order.curation_mode = payload.curation_mode;
    order.max_duration_sec = payload.max_duration_sec;
    order.artwork_choice = payload.artwork_choice;
    order.custom_image_path = payload.custom_image_path;

    // get() lends the database without giving up ownership, so AppState must keep it alive until
    // the build returns.
    const auto_producer::AutoKitServices services = auto_producer::engine_services(state.database.get());
    Result<auto_producer::AutoProduceKitResult> built =
        auto_producer::auto_produce_full_kit_with_curation(order, services, thread_random_engine());
    // The error is returned before value() is touched, since a failed result holds no kit to
    // encode.
    if (!built.ok()) return error_reply(built.error());
    Json reply = Json::object();
    reply["status"] = "success";
    reply["kit"] = records::encode(built.value());
    return HttpReply::json(reply);
}

HttpReply auto_image_models_handler() {
    Json reply = Json::object();
    reply["status"] = "success";
    reply["engines"] = records::encode(auto_producer::detect_local_image_engines());
    return HttpReply::json(reply);
}

}  // namespace tessaloom
