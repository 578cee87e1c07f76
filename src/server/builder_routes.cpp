/*
 * Answers the expansion builder's requests: scanning a folder for kits, running the build job,
 * preparing cover images and revealing a path. Start claims the single job slot and hands the work
 * to a detached thread, while status and cancel reach that job through the builder state it
 * shares. The cover handlers first claim a file name in the preview cache, then write the finished
 * image over the empty placeholder, and remove it when no image comes out. Failures are reported
 * in the JSON body's status and message fields.
 */
#include "server/builder_routes.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "auto_producer/artwork_renderer.h"
#include "auto_producer/image_clients.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "expansion_builder/artwork_selection.h"
#include "expansion_builder/kit_discovery.h"
#include "expansion_builder/naming_themes.h"
#include "files/output_path.h"
#include "files/staged_file.h"
#include "platform/preview_cache.h"
#include "platform/reveal.h"

namespace tessaloom {

namespace {

namespace fs = std::filesystem;

// The error is told in the body alone; no HTTP status is passed along, so clients must look at
// "status".
HttpReply error_reply(const std::string& message) {
    return HttpReply::json(Json{{"status", "error"}, {"message", message}});
}

// The written file's absolute path with links resolved, or the path as built.
std::string written_path_text(const fs::path& path) {
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    return path_text::lossy_text(error ? path : resolved);
}

// Encodes the cover and writes it into the claimed preview file: the file's path, or "Failed to
// save JPEG: {}". A failed write leaves no result file behind.
Result<fs::path> save_preview_cover(const artwork::RgbImage& cover, std::string_view kind) {
    // The name is claimed before the cover is encoded, so from the claim on a failure has to clean
    // up the placeholder.
    const Result<fs::path> cache = platform::get_preview_cache_dir();
    if (!cache.ok()) return fail("Failed to save JPEG: " + cache.error());
    const fs::path path = claim_preview_file(cache.value(), kind);
    const Result<std::string> encoded = artwork::encode_jpeg(cover, 75);
    // An encoding failure is passed on as if the write had failed, so both kinds share the cleanup
    // below.
    const Result<Done> written = encoded.ok() ? write_file_staged(path, encoded.value()) : fail(encoded.error());
    if (!written) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return fail("Failed to save JPEG: " + written.error());
    }
    return path;
}

// Compares case exactly; callers pass a name already in lower case.
bool ends_with_any(const std::string& name, std::initializer_list<std::string_view> endings) {
    for (std::string_view ending : endings) {
        if (name.ends_with(ending)) return true;
    }
    return false;
}

// The image of a folder that the apply route uses: an expansion cover named after its
// identifier at once, else the last of cover.jpg/.png or artwork.jpg/.png met, else the first
// other image in listing order.
std::optional<fs::path> image_in_folder(const fs::path& folder) {
    std::error_code error;
    // The error_code forms are used throughout, so an unreadable folder or entry ends in "no
    // image" or a skipped entry and not in an exception.
    fs::directory_iterator listing(folder, error);
    if (error) return std::nullopt;
    std::vector<fs::path> candidates;
    for (auto it = fs::begin(listing); it != fs::end(listing); it.increment(error)) {
        if (error) break;
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) continue;
        // Lower case lets "Cover.JPG" match. The conversion to valid UTF-8 comes first because
        // file names may hold arbitrary bytes.
        const std::string name = unicode::to_lower(unicode::to_valid_utf8(it->path().filename().string()));
        if (name.starts_with("com.") && ends_with_any(name, {".jpg", ".jpeg", ".png"})) return it->path();
        if (name == "cover.jpg" || name == "cover.png" || name == "artwork.jpg" || name == "artwork.png") {
            // Preferred names go to the front and others to the back. Met in the order x.png,
            // cover.jpg, artwork.png, the list ends as artwork.png, cover.jpg, x.png, and
            // artwork.png is used.
            candidates.insert(candidates.begin(), it->path());
        } else if (ends_with_any(name, {".jpg", ".jpeg", ".png", ".webp", ".bmp"})) {
            candidates.push_back(it->path());
        }
    }
    if (candidates.empty()) return std::nullopt;
    return candidates.front();
}

}  // namespace

// Returns a path even when nothing could be created, so the caller must still check its own write.
// The claim is the empty file left on disk; removing it frees the name.
fs::path claim_preview_file(const fs::path& folder, std::string_view kind) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // A clock set before 1970 counts as zero, which keeps a minus sign out of the name.
    std::uint64_t number = milliseconds > 0 ? static_cast<std::uint64_t>(milliseconds) : 0;
    const std::string prefix = "artwork_" + std::string(kind) + "_";
    for (int attempt = 0; attempt < 100000; ++attempt, ++number) {
        const fs::path path = folder / (prefix + std::to_string(number) + ".jpg");
        // O_EXCL makes the check and the creation one step, so of two requests in the same
        // millisecond one gets the number and the other sees EEXIST and tries the next.
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            ::close(descriptor);
            return path;
        }
        // Any failure but a taken name is the write's to report.
        if (errno != EEXIST) return path;
    }
    return folder / (prefix + std::to_string(number) + ".jpg");
}

HttpReply builder_scan_handler(const BuilderScanRequest& request) {
    const fs::path source(request.source_path);
    std::error_code error;
    if (!fs::is_directory(source, error)) return error_reply("Source path is not a valid folder");
    const std::vector<expansion_builder::KitSource> kits = expansion_builder::resolve_kits(source);
    const std::optional<fs::path> artwork = expansion_builder::find_bundle_artwork(source);
    // Stays a JSON null when no artwork is found, so the key is present either way.
    Json bundle = nullptr;
    if (artwork) bundle = path_text::lossy_text(artwork->filename());
    return HttpReply::json(
        Json{{"status", "success"}, {"kits", records::encode(kits)}, {"total", kits.size()}, {"bundle_artwork", bundle}});
}

HttpReply builder_start_handler(AppState& state, const BuildOptions& requested) {
    // The expansions are written under the target: a relative one would land in the engine's
    // working folder, so it is refused before any job starts.
    Result<fs::path> target = absolute_output_path(requested.target);
    if (!target.ok()) return error_reply(target.error());
    // A copy, because the target is replaced by its absolute form and the job outlives the
    // request.
    BuildOptions options = requested;
    options.target = target.value().string();
    // The thread holds its own shared handle, which keeps the builder state alive after this
    // handler has returned.
    std::shared_ptr<ExpansionBuilderState> builder = state.builder_state;
    // Claimed here and not in the new thread, so a second request is refused at once instead of
    // being told "started".
    std::optional<ExpansionBuilderState::JobClaim> claim = builder->try_claim_job();
    if (!claim) return error_reply("A build is already running.");
    try {
        // The claim moves into the lambda and lives as long as the thread's copy of it, which
        // holds the slot for the whole build. A thread that can't be created throws
        // std::system_error, caught below.
        std::thread([builder, options, claim = std::move(*claim)]() mutable { (void)builder->run_build(options); })
            .detach();
    } catch (const std::system_error& failure) {
        // The claim went with the lambda that never ran; the slot is free again.
        builder->report_start_failure(std::string("The build could not be started: ") + failure.what());
    }
    // Sent without waiting for the build; its progress is read through the status route.
    return HttpReply::json(Json{{"status", "started"}});
}

HttpReply builder_status_handler(AppState& state) {
    // Encodes the progress record returned by the builder state, without a wrapping status object.
    return HttpReply::json(records::encode(state.builder_state->get_progress()));
}

HttpReply builder_cancel_handler(AppState& state) {
    // Asks for the stop and returns; the build thread isn't waited for here.
    state.builder_state->cancel();
    return HttpReply::json(Json{{"status", "cancel_requested"}});
}

HttpReply builder_themes_handler() { return HttpReply::json(records::encode(expansion_builder::get_themes())); }

HttpReply builder_pack_types_handler() { return HttpReply::json(records::encode(expansion_builder::pack_types())); }

HttpReply builder_upload_artwork_handler(const UploadArtworkQuery& query, const std::string& body) {
    if (body.empty()) return error_reply("Uploaded image is empty");
    // Decoded before a name is claimed, so a broken image leaves no placeholder in the cache.
    const Result<artwork::RgbImage> decoded = artwork::decode_bytes(body);
    if (!decoded.ok()) return error_reply("Failed to decode dropped image: " + decoded.error());
    std::optional<artwork::CropSquare> crop;
    // The crop counts when all three values are given. With x and y but no size, the image is
    // treated as if no crop had been sent.
    if (query.x && query.y && query.size) crop = artwork::CropSquare{*query.x, *query.y, *query.size};
    const Result<fs::path> saved = save_preview_cover(artwork::square_cover(decoded.value(), crop), "upload");
    if (!saved.ok()) return error_reply(saved.error());
    return HttpReply::json(Json{{"status", "success"},
                                {"artwork_path", written_path_text(saved.value())},
                                {"width", artwork::square_cover_side},
                                {"height", artwork::square_cover_side},
                                {"original_width", decoded.value().width},
                                {"original_height", decoded.value().height},
                                {"message", "Dropped image cropped and auto-resized to 1000×1000 JPEG (MPC OS standard)"}});
}

HttpReply builder_apply_artwork_handler(const BuilderApplyArtworkPayload& payload) {
    // Checks and messages below use the cleaned text, so an error shows the path that was really
    // looked up.
    const std::string cleaned = path_text::clean_path_string(payload.image_path);
    fs::path image(cleaned);
    std::error_code error;
    if (cleaned.empty() || !fs::exists(image, error)) return error_reply("Source image not found on disk: " + cleaned);
    // A folder is swapped for the image chosen inside it, and original_path in the reply then
    // names that image.
    if (fs::is_directory(image, error)) {
        const std::optional<fs::path> found = image_in_folder(image);
        if (!found) return error_reply("No image file found in directory '" + cleaned + "'");
        image = *found;
    }
    const Result<artwork::RgbImage> decoded = artwork::decode_path(image);
    if (!decoded.ok()) return error_reply("Failed to decode image file: " + decoded.error());
    const Result<fs::path> saved = save_preview_cover(artwork::square_cover(decoded.value(), payload.crop), "custom");
    if (!saved.ok()) return error_reply(saved.error());
    return HttpReply::json(Json{{"status", "success"},
                                {"artwork_path", written_path_text(saved.value())},
                                {"original_path", path_text::lossy_text(image)},
                                {"width", artwork::square_cover_side},
                                {"height", artwork::square_cover_side},
                                {"original_width", decoded.value().width},
                                {"original_height", decoded.value().height},
                                {"message", payload.crop ? "Image cropped to your square and resized to 1000×1000 JPEG"
                                                         : "Image center-cropped and resized to 1000×1000 JPEG"}});
}

HttpReply builder_generate_artwork_handler(const BuilderGenerateArtworkPayload& payload) {
    const Result<fs::path> cache = platform::get_preview_cache_dir();
    if (!cache.ok()) return error_reply("Failed to save JPEG: " + cache.error());
    // Claimed before painting because the painter and the fallback renderer both write to this
    // path.
    const fs::path output = claim_preview_file(cache.value(), "gen");
    std::string prompt(unicode::trim(payload.prompt));
    // A prompt of blanks is empty after the trim; the package name then serves as the prompt, or
    // the fixed text when there is none.
    if (prompt.empty()) prompt = payload.package_name.value_or("MPC Expansion Sound Vault");
    const std::string name = payload.package_name.value_or("MPC_Expansion");
    const std::string genre = payload.genre_id.value_or("trap");

    const Result<Done> painted = auto_producer::paint_cover(
        {.engine = payload.engine,
         .server_url = payload.server_url,
         .model_name = payload.model_name,
         .prompt = prompt,
         .negative_prompt = payload.negative_prompt.value_or("blurry, low quality, distorted, signature, watermark"),
         .name = name,
         .genre = genre},
        output);

    // Shared by both successful outcomes, and called after the image has been written, so the path
    // can be resolved with its links.
    const auto generated = [&](const std::string& engine, const std::string& message) {
        return HttpReply::json(Json{{"status", "success"},
                                    {"artwork_path", written_path_text(output)},
                                    {"engine", engine},
                                    {"width", artwork::square_cover_side},
                                    {"height", artwork::square_cover_side},
                                    {"message", message}});
    };
    if (painted) return generated(payload.engine, "Artwork successfully generated and resized to 1000×1000 JPEG");
    // Reached when painting failed. The renderer fills the same claimed file, and the reply keeps
    // the first error in its message so the user learns why the chosen engine wasn't used.
    if (auto_producer::render_prompt_reactive_artwork(prompt, name, genre, output)) {
        return generated("procedural_fallback", "External local model: " + painted.error() +
                                                    ". Generated with Studio Prompt-Reactive Graphic Engine.");
    }
    // Covers are written whole or not at all, so what is left at the claimed name is its empty
    // placeholder.
    std::error_code ignored;
    fs::remove(output, ignored);
    return HttpReply::json(Json{{"status", "error"}, {"message", painted.error()}, {"can_fallback_procedural", true}});
}

HttpReply builder_reveal_handler(const RevealRequest& request) {
    const fs::path target(request.target_path);
    std::error_code error;
    // The empty path is tested first, and a file passes as well as a folder since existence is all
    // that is asked.
    if (request.target_path.empty() || !fs::exists(target, error)) return error_reply("Folder does not exist");
    // Answered once the desktop has answered: a reveal that opened nothing is no success.
    const Result<std::string> shown = platform::reveal_path_now(target);
    if (!shown.ok()) return error_reply("Could not show " + path_text::lossy_text(target) + ": " + shown.error());
    return HttpReply::json(Json{{"status", "success"}});
}

}  // namespace tessaloom
