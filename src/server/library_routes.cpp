/*
 * Serves the sound library: folder scans, browsing, maintenance and the playing of single files.
 * The library handlers that do real work call the database held in the shared state and turn its
 * result into JSON with HTTP 200, so a client must read `status` to see a failure. Scan failures
 * carry their text in `detail`, the other database failures in `message`. play_audio stands apart:
 * it uses no shared state, answers with real HTTP error codes and sends the file's bytes, after
 * checking the extension and then the file itself.
 */
#include "server/library_routes.h"

#include "base/path_text.h"
#include "files/readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/unicode_text.h"
#include "db/database_manager.h"
#include "db/library_scan.h"
#include "records/sample_info.h"

namespace tessaloom {

namespace {

constexpr std::uint64_t default_resume_batch_size = 50;
constexpr std::uint64_t default_folder_limit = 1000;

HttpReply scan_failure(const std::string& detail) {
    return HttpReply::json(Json{{"status", "error"}, {"detail", detail}});
}

// Shared by the operations that have nothing to return but whether they worked.
HttpReply maintenance_reply(const DbStatus& done) {
    if (!done.ok()) return HttpReply::json(Json{{"status", "error"}, {"message", done.error()}});
    return HttpReply::json(Json{{"status", "success"}});
}

std::string trimmed(const std::string& text) { return std::string(unicode::trim(text)); }

// {"status": status, "samples": [...]}, moving the (possibly 50,000-record) list into place: an
// initializer list would copy it.
HttpReply samples_reply(const char* status, const std::vector<SampleInfo>& samples) {
    Json reply = Json::object();
    reply["status"] = status;
    reply["samples"] = records::encode(samples);
    return HttpReply::json(reply);
}

// ---- /api/play ----

// The served extensions and the type sent with each. FLAC and Ogg go out with the generic type.
std::optional<std::string> content_type_for_extension(const std::string& extension) {
    static const std::pair<const char*, const char*> types[] = {
        {"wav", "audio/wav"},   {"mp3", "audio/mpeg"},  {"aif", "audio/aiff"},
        {"aiff", "audio/aiff"}, {"flac", "application/octet-stream"}, {"ogg", "application/octet-stream"},
        {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"}, {"png", "image/png"},
        {"webp", "image/webp"}, {"gif", "image/gif"},   {"bmp", "image/bmp"},
        {"tif", "image/tiff"},  {"tiff", "image/tiff"},
    };
    // The comparison is exact, so the extension must already be lower-case and without its dot. An
    // extension missing from the table gives nothing, which play_audio turns into a refusal;
    // adding a row therefore also opens that type for serving.
    for (const auto& [name, type] : types) {
        if (extension == name) return std::string(type);
    }
    return std::nullopt;
}

// The extension of the path's final component, lower-cased (ASCII): none for a name without a
// dot, a name whose only dot is its first character, a name ending in a dot, or invalid text.
std::optional<std::string> file_extension(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);  // "x.wav/" names x.wav
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The last dot counts: "b.tar.GZ" has it at 5, so the extension is "GZ" and the result "gz".
    // In ".wav" the dot is at 0, and in "kick." it is at 4 with size 5, so both give nothing.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    if (!unicode::is_valid_utf8(extension)) return std::nullopt;
    return unicode::ascii_lower(extension);
}

// Keeps a failed open apart from a failure midway, since play_audio words the two differently.
enum class ReadOutcome { ok, cannot_open, read_error };

ReadOutcome read_whole_file(const std::string& path, std::string& out) {
    ReadableFile file = ReadableFile::open(path);
    if (!file) return ReadOutcome::cannot_open;
    // From here the descriptor is closed by hand, on the read error return and after the loop; a
    // new way out of the loop must close it as well.
    const int fd = file.release();
    // The size only saves reallocations. The loop reads until the end of the file, so a file that
    // has grown since, or reports size 0, is still read whole.
    if (file.size() > 0) out.reserve(static_cast<std::size_t>(file.size()));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            // A signal interrupted the call before any data arrived, so the read is simply tried
            // again.
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadOutcome::read_error;
        }
        // A read may return less than the 65,536 bytes asked for, so only the `got` bytes are
        // appended; the rest of the buffer is left over from earlier reads.
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ReadOutcome::ok;
}

}  // namespace

// ---- Folder scans ----

HttpReply scan_folders(AppState& state, const ScanRequest& request) {
    auto scanned = scan_and_store(*state.database, request.folder_path);
    if (!scanned.ok()) return scan_failure(scanned.error());
    return samples_reply("success", scanned.value());
}

HttpReply library_add_path(AppState& state, const ScanRequest& request) {
    // The trimmed path is used for the scan and also returned as `path`, so the client sees the
    // name that was really used.
    const std::string folder = trimmed(request.folder_path);
    const auto added = add_library_path(*state.database, folder);
    if (!added.ok()) return scan_failure(added.error());
    const LibraryScanOutcome& outcome = added.value();
    return HttpReply::json(Json{
        {"status", "ok"},
        {"path", folder},
        {"files_found", outcome.newly_processed},
        {"total_files", outcome.total_files},
        {"checkpoint_index", outcome.checkpoint_index},
        {"message", "Indexed " + std::to_string(outcome.newly_processed) + " sounds with acoustic tags and checkpoints"},
    });
}

HttpReply library_resume_scan(AppState& state, const ResumeScanRequest& request) {
    const std::string folder = trimmed(request.folder_path);
    // The default of 50 applies only when no batch size was sent; a given 0 is passed on. With 50
    // sounds processed, checkpoint 150 and 400 files, the message reads "Resumed scan: 50 sounds
    // processed, progress 150/400".
    const auto resumed =
        resume_library_scan(*state.database, folder, request.batch_size.value_or(default_resume_batch_size));
    if (!resumed.ok()) return scan_failure(resumed.error());
    const LibraryScanOutcome& outcome = resumed.value();
    return HttpReply::json(Json{
        {"status", "ok"},
        {"path", folder},
        {"newly_processed", outcome.newly_processed},
        {"checkpoint_index", outcome.checkpoint_index},
        {"total_files", outcome.total_files},
        {"scan_status", outcome.scan_status},
        {"message", "Resumed scan: " + std::to_string(outcome.newly_processed) + " sounds processed, progress " +
                        std::to_string(outcome.checkpoint_index) + "/" + std::to_string(outcome.total_files)},
    });
}

HttpReply library_rescan(AppState& state) {
    const auto rescanned = rescan_library(*state.database);
    if (!rescanned.ok()) return scan_failure(rescanned.error());
    return HttpReply::json(Json{{"status", "success"}, {"total_found", rescanned.value()}, {"pruned", 0}});
}

// ---- Browsing ----

HttpReply library_stats(AppState& state) {
    const auto stats = state.database->get_library_stats();
    if (stats.ok()) return HttpReply::json(records::encode(stats.value()));
    // The figures the page reads stay present (as zeros) beside the failure, so the view still
    // renders while it reports the error.
    return HttpReply::json(Json{{"status", "error"},
                                {"message", stats.error()},
                                {"total_sounds", 0},
                                {"fresh_count", 0},
                                {"recently_used_count", 0},
                                {"kits_generated", 0},
                                {"offline_sound_count", 0},
                                {"offline_paths", Json::array()}});
}

HttpReply library_samples(AppState& state) {
    const auto sounds = state.database->get_all_sounds();
    if (!sounds.ok()) {
        // The empty list keeps `samples` an array on failure too, so a page can loop over it
        // without a check.
        return HttpReply::json(Json{{"status", "error"}, {"message", sounds.error()}, {"samples", Json::array()}});
    }
    return samples_reply("success", sounds.value());
}

HttpReply library_folder_details(AppState& state, const FolderDetailsQuery& query) {
    const std::string folder = trimmed(query.path);
    const DatabaseManager& database = *state.database;
    // Both queries run before either is checked, so when one fails the reply still carries what
    // the other found.
    const auto stats = database.get_library_stats();
    const auto sounds = database.get_sounds_by_folder(folder, query.limit.value_or(default_folder_limit));

    // Stays null when the statistics failed or no scan path equals the trimmed folder exactly; a
    // subfolder of a scan path does not match.
    Json folder_info = nullptr;
    if (stats.ok()) {
        for (const ScanPathItem& item : stats.value().scan_paths) {
            if (item.path == folder) {
                folder_info = records::encode(item);
                break;
            }
        }
    }
    Json samples = sounds.ok() ? records::encode(sounds.value()) : Json::array();
    // Counts the records in this reply, so it is not the folder's total when the limit cuts the
    // list.
    const std::size_t count = sounds.ok() ? sounds.value().size() : 0;
    Json reply = Json::object();
    if (!stats.ok() || !sounds.ok()) {
        reply["status"] = "error";
        // If both queries failed, only the statistics error is reported.
        reply["message"] = !stats.ok() ? stats.error() : sounds.error();
    } else {
        reply["status"] = "ok";
    }
    reply["path"] = folder;
    reply["folder_info"] = std::move(folder_info);
    reply["sample_count"] = count;
    reply["samples"] = std::move(samples);
    return HttpReply::json(reply);
}

// ---- Maintenance ----

HttpReply library_remove_path(AppState& state, const PathRequest& request) {
    return maintenance_reply(state.database->remove_path(request.path));
}

HttpReply library_clear_history(AppState& state) { return maintenance_reply(state.database->clear_history()); }

HttpReply library_wipe(AppState& state) { return maintenance_reply(state.database->wipe()); }

HttpReply library_rate(AppState& state, const RateRequest& request) {
    // An absent vibe reaches the database as an empty string.
    return maintenance_reply(state.database->rate_sound(request.filepath, request.rating, request.vibe.value_or("")));
}

HttpReply library_recatalog() { return HttpReply::json(Json{{"status", "started"}, {"queued", 0}}); }

HttpReply library_recatalog_status() {
    return HttpReply::json(Json{{"running", false}, {"processed", 0}, {"total", 0}, {"reclassified", 0}});
}

HttpReply library_recatalog_cancel() { return HttpReply::json(Json{{"status", "cancelled"}}); }

HttpReply library_rate_kit_prompt() { return HttpReply::json(Json{{"status", "success"}}); }

// ---- File serving ----

HttpReply play_audio(const PlayQuery& query) {
    if (!query.filepath) return HttpReply::text(400, "Missing filepath");
    // Cleaned once, before the checks, so that the path checked is the very one opened below.
    const std::string path = path_text::clean_path_string(*query.filepath);
    const auto extension = file_extension(path);
    const auto content_type = extension ? content_type_for_extension(*extension) : std::nullopt;
    // Decided on the name alone, before the disk is touched: a type that is not served gets 403
    // whether or not the file exists.
    if (!content_type) return HttpReply::text(403, "Only audio and image files can be played");

    // A NUL would cut the name short at the system call and reach another file.
    if (path.find('\0') != std::string::npos) return HttpReply::text(404, "File not found");
    std::error_code error;
    // With an error code passed in, a missing or unreachable path is reported here instead of
    // thrown. Directories and pipes are turned away as well, so a folder named "loops.wav" gives
    // 404.
    const auto status = std::filesystem::status(path, error);  // follows links
    if (error || !std::filesystem::is_regular_file(status)) return HttpReply::text(404, "File not found");

    std::string bytes;
    // The file can still vanish or become unreadable after the check above; that ends in a 500.
    // Bytes gathered before a read error are dropped, so a client gets the whole file or an error
    // text.
    switch (read_whole_file(path, bytes)) {
        case ReadOutcome::cannot_open:
            return HttpReply::text(500, "Cannot open file");
        case ReadOutcome::read_error:
            return HttpReply::text(500, "Read error");
        case ReadOutcome::ok:
            break;
    }
    return HttpReply::bytes(std::move(bytes), *content_type);
}

}  // namespace tessaloom
