#pragma once
// Routes of the expansion builder: the kit scan, the build job's start, status and cancel, the
// naming themes and pack types, the cover preparation (upload, apply, generate) and the reveal
// in the file manager. Each handler runs on the request's worker; only the build job runs on a
// thread of its own, so status and cancel answer while it copies.
#include <cstdint>
#include <optional>
#include <string>

#include "artwork/cover_image.h"
#include "expansion_builder/builder_state.h"
#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/http_reply.h"

namespace tessaloom {

struct BuilderScanRequest {
    std::string source_path;

    static auto fields() {
        using Self = BuilderScanRequest;
        return records::record<Self>("BuilderScanRequest", records::field("source_path", &Self::source_path));
    }
};

struct UploadArtworkQuery {
    std::optional<std::uint32_t> x;
    std::optional<std::uint32_t> y;
    std::optional<std::uint32_t> size;

    static auto fields() {
        using Self = UploadArtworkQuery;
        return records::record<Self>("UploadArtworkQuery", records::optional_field("x", &Self::x),
                                     records::optional_field("y", &Self::y),
                                     records::optional_field("size", &Self::size));
    }
};

struct BuilderApplyArtworkPayload {
    std::string image_path;  // an image file or a folder holding one
    std::optional<std::string> package_name;  // accepted, not used
    std::optional<artwork::CropSquare> crop;

    static auto fields() {
        using Self = BuilderApplyArtworkPayload;
        return records::record<Self>("BuilderApplyArtworkPayload", records::field("image_path", &Self::image_path),
                                     records::optional_field("package_name", &Self::package_name),
                                     records::optional_field("crop", &Self::crop));
    }
};

struct BuilderGenerateArtworkPayload {
    std::string engine;  // "sd_webui", "local_api", anything else: the built-in renderer
    std::string prompt;
    std::optional<std::string> negative_prompt;
    std::optional<std::string> server_url;
    std::optional<std::string> model_name;
    std::optional<std::string> package_name;
    std::optional<std::string> genre_id;

    static auto fields() {
        using Self = BuilderGenerateArtworkPayload;
        return records::record<Self>("BuilderGenerateArtworkPayload", records::field("engine", &Self::engine),
                                     records::field("prompt", &Self::prompt),
                                     records::optional_field("negative_prompt", &Self::negative_prompt),
                                     records::optional_field("server_url", &Self::server_url),
                                     records::optional_field("model_name", &Self::model_name),
                                     records::optional_field("package_name", &Self::package_name),
                                     records::optional_field("genre_id", &Self::genre_id));
    }
};

struct RevealRequest {
    std::string target_path;

    static auto fields() {
        using Self = RevealRequest;
        return records::record<Self>("RevealRequest", records::field("target_path", &Self::target_path));
    }
};

// POST /api/builder/scan: {"status":"success","kits":[…],"total":n,"bundle_artwork":name or null}
// or {"status":"error","message":"Source path is not a valid folder"}.
HttpReply builder_scan_handler(const BuilderScanRequest& request);
// POST /api/builder/start: {"status":"started"} at once, the build running on its own thread;
// {"status":"error","message":"A build is already running."} while one runs; a target that is not
// absolute (or "~/…") is refused with the output path's message and no job starts.
HttpReply builder_start_handler(AppState& state, const BuildOptions& options);
// GET /api/builder/status: the progress record itself.
HttpReply builder_status_handler(AppState& state);
// POST /api/builder/cancel: {"status":"cancel_requested"}, also when nothing runs.
HttpReply builder_cancel_handler(AppState& state);
HttpReply builder_themes_handler();
HttpReply builder_pack_types_handler();

// The cover preparations write a 1000 × 1000 JPEG into the preview cache, under a name of their
// kind and the current milliseconds ("artwork_upload_{}.jpg", …) claimed by exclusive creation
// (the next number when it is taken, so two requests never share a file).
HttpReply builder_upload_artwork_handler(const UploadArtworkQuery& query, const std::string& body);
HttpReply builder_apply_artwork_handler(const BuilderApplyArtworkPayload& payload);
// POST /api/builder/generate-artwork: the chosen local image server paints the cover (waiting for
// it up to its client's limit); when it fails, the built-in renderer draws it instead
// ("procedural_fallback"). Both failing answers the first failure with `can_fallback_procedural`.
HttpReply builder_generate_artwork_handler(const BuilderGenerateArtworkPayload& payload);
// POST /api/builder/reveal: shows the path in the file manager and answers once the desktop has
// (at most about seven seconds); {"status":"success"}, {"status":"error","message":"Folder does
// not exist"}, or {"status":"error","message":"Could not show {path}: {why}"} when nothing opened.
HttpReply builder_reveal_handler(const RevealRequest& request);

// "artwork_{kind}_{milliseconds}.jpg" in `folder`, created empty and exclusively; the number
// grows past names already taken. Exposed for tests.
std::filesystem::path claim_preview_file(const std::filesystem::path& folder, std::string_view kind);

}  // namespace tessaloom
