/*
 * Answers the requests that look for duplicate sounds and act on them. The two scans feed records,
 * sent by the caller or read from the library, to the same detector and return its report. A morph
 * settles the output folder first, renders the variation, then builds a library record from the
 * result plus a fresh analysis of the new file. Resolving branches on the action text: it looks up
 * a replacement, removes a library row, or changes nothing. Failures of the database, the output
 * folder or the rendering come back through error_reply, except a failed filing of a morphed
 * sound, which is ignored.
 */
#include "server/duplicate_routes.h"

#include <filesystem>
#include <system_error>

#include "audio_engine/acoustic_tags.h"
#include "audio_engine/classification.h"
#include "audio_engine/detail_analysis.h"
#include "db/database_manager.h"
#include "duplicate_detector/duplicate_detector.h"
#include "duplicate_detector/tweak_morph.h"
#include "kit_formats/path_text.h"
#include "output_path.h"
#include "platform/temporary_folders.h"
#include "unicode_text.h"

namespace tessaloom {

namespace {

HttpReply error_reply(const std::string& detail) {
    return HttpReply::json(Json{{"status", "error"}, {"detail", records::encode(detail)}});
}

// report_json already yields the finished body, so it is stored as it is instead of passing
// through HttpReply::json.
HttpReply report_reply(const duplicate_detector::DuplicateScanReport& report) {
    HttpReply reply;
    reply.body = duplicate_detector::report_json(report);
    return reply;
}

// The library record of a variation. Rate, channels and depth are the fixed values the library
// files extracted and morphed sounds under, whatever the file holds.
SampleInfo morphed_sound_record(const duplicate_detector::TweakDuplicateResult& result) {
    // The file must already be written, because category and brightness are measured from it here.
    // Name, duration, note, pitch and levels come from the render result instead.
    const audio_engine::AudioDetail detail = audio_engine::analyze_audio_detail(result.output_path);
    SampleInfo sound;
    sound.filepath = result.output_path;
    sound.filename = result.filename;
    sound.category_heuristic = detail.category_heuristic;
    sound.duration = result.duration_sec;
    sound.sample_rate = 44100;
    sound.channels = 2;
    sound.bit_depth = 16;
    sound.bpm = 120;
    sound.note = result.note;
    sound.pitch_hz = result.pitch_hz;
    sound.brightness = detail.brightness_hz;
    sound.peak_db = result.peak_db;
    sound.rms_db = result.rms_db;
    sound.rating = 1;
    sound.pad_index = result.target_pad;
    // The literals 120, 44100 and 16 repeat the bpm, sample_rate and bit_depth set above. Change
    // them together, or the tags will be generated from other values than the record holds.
    sound.tags = audio_engine::generate_acoustic_tags(result.filename, detail.category_heuristic, result.note,
                                                      result.pitch_hz, result.duration_sec, detail.brightness_hz, 120,
                                                      44100, 16);
    sound.sample_type = "one_shot";
    return sound;
}

}  // namespace

HttpReply duplicates_scan_kit_handler(const ScanKitDuplicatesRequest& request) {
    // The samples are compared as sent; the library is not consulted.
    return report_reply(duplicate_detector::detect_duplicates(request.samples));
}

HttpReply duplicates_scan_library_handler(AppState& state) {
    Result<std::vector<SampleInfo>> sounds = state.database->get_all_sounds();
    // An empty report here would read as "no duplicates" in a library that was never looked at.
    if (!sounds.ok()) return error_reply("Could not read the library: " + sounds.error());
    return report_reply(duplicate_detector::detect_duplicates(sounds.value()));
}

HttpReply duplicates_tweak_vibes_handler() {
    return HttpReply::json(Json{{"status", "ok"}, {"vibes", records::encode(duplicate_detector::all_tweak_vibes())}});
}

HttpReply duplicates_tweak_morph_handler(AppState& state, const TweakDuplicateRequest& request) {
    std::string output_folder;
    // Presence decides, not content: an empty output_dir still goes through absolute_output_path
    // and does not select the temporary folder.
    if (request.output_dir) {
        Result<std::filesystem::path> given = absolute_output_path(*request.output_dir);
        if (!given.ok()) return error_reply(given.error());
        output_folder = given.value().string();
    } else {
        Result<std::filesystem::path> temporary = platform::user_temporary_folder("mpc_morphed_samples");
        if (!temporary.ok()) return error_reply(temporary.error());
        output_folder = temporary.value().string();
    }
    Result<duplicate_detector::TweakDuplicateResult> result = duplicate_detector::tweak_and_morph_sound(
        request.filepath, request.tweak_vibe, request.custom_semitones, request.target_pad, output_folder);
    // Returning here keeps a failed render out of the library, since the record below is built
    // from the result's output path.
    if (!result.ok()) return error_reply(result.error());
    // The file exists either way; a library that refuses it changes nothing in the reply.
    (void)state.database->upsert_sounds({morphed_sound_record(result.value())});
    return HttpReply::json(records::encode(result.value()));
}

HttpReply duplicates_resolve_handler(AppState& state, const ResolveDuplicateRequest& request) {
    // Actions are matched exactly, so "Swap" or an empty text ends in the keep reply at the
    // bottom.
    if (request.action == "swap") {
        std::string name;
        // The category is inferred from the file name alone. A path without a usable UTF-8 name
        // leaves the name empty, and the lookup goes ahead with whatever category that gives.
        if (const auto raw = kit_formats::file_name(request.original_path); raw && unicode::is_valid_utf8(*raw)) {
            name = *raw;
        }
        const std::string category = audio_engine::infer_category(name, "");
        // Both paths of the pair are handed to the lookup along with the category. The handler
        // performs no swap itself: it returns the candidate and echoes target_pad, leaving the
        // caller to apply it.
        const Result<std::optional<SampleInfo>> replacement =
            state.database->get_alternative_sound(category, {request.original_path, request.duplicate_path});
        if (!replacement.ok()) return error_reply(replacement.error());
        // The lookup has two ways to come back without a sound: the query failed, handled above,
        // or it succeeded with an empty optional, handled here.
        if (!replacement.value()) return error_reply("No fresh alternative sound found for category " + category);
        return HttpReply::json(Json{{"status", "ok"},
                                    {"action", "swap"},
                                    {"replacement", records::encode(*replacement.value())},
                                    {"target_pad", records::encode(request.target_pad)}});
    }
    if (request.action == "delete") {
        // A path without a row is no failure; a database that refuses the delete is.
        if (DbStatus removed = state.database->remove_sound(request.duplicate_path); !removed.ok()) {
            return error_reply("Could not remove the duplicate from the library: " + removed.error());
        }
        return HttpReply::json(Json{{"status", "ok"},
                                    {"action", "delete"},
                                    {"message", records::encode("Removed duplicate " + request.duplicate_path +
                                                                " from library database")}});
    }
    return HttpReply::json(Json{{"status", "ok"}, {"action", "keep"}, {"message", "Duplicate kept as-is"}});
}

}  // namespace tessaloom
