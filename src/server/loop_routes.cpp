/*
 * Runs the sample enhancer for decoded loop and round-robin requests and wraps what comes back as
 * JSON. The handlers follow one path: test that the source can be inspected, settle an output
 * folder if files will be written, call the enhancer, and return an error reply at the first step
 * that fails. No state is kept here between requests. The extraction alone goes on to the library,
 * after the enhancer has reported success, because the record is built from the extracted file.
 */
#include "server/loop_routes.h"

#include <filesystem>
#include <system_error>

#include "audio_engine/acoustic_tags.h"
#include "audio_engine/detail_analysis.h"
#include "db/database_manager.h"
#include "output_path.h"
#include "platform/temporary_folders.h"
#include "sample_enhancer/loop_transients.h"
#include "sample_enhancer/round_robin.h"
#include "sample_enhancer/transient_extraction.h"
#include "sample_info.h"

namespace tessaloom {

namespace {

HttpReply loop_error(const std::string& detail) {
    return HttpReply::json(Json{{"status", "error"}, {"detail", records::encode(detail)}});
}

HttpReply round_robin_error(const std::string& message) {
    return HttpReply::json(Json{{"status", "error"}, {"message", records::encode(message)}});
}

// Whether the file system can report on the path: a folder passes here and fails to read later.
bool can_inspect(const std::string& path) {
    // The error_code overload keeps a bad path from throwing. A path that does not exist sets the
    // code too, so one test covers both a missing file and one that may not be looked at.
    std::error_code error;
    (void)std::filesystem::status(path, error);
    return !error;
}

// The library record of an extracted one-shot. Rate, channels, depth and tempo are the fixed
// values the library files extracted and morphed sounds under, whatever the file holds.
SampleInfo extracted_sound_record(const enhancer::ExtractTransientResult& result, std::uint64_t target_pad) {
    // Reads the extracted file back, so the extraction must have succeeded before this runs. Only
    // the brightness is taken from this analysis; the other measured values come from the
    // extraction result.
    const audio_engine::AudioDetail detail = audio_engine::analyze_audio_detail(result.output_path);
    SampleInfo sound;
    sound.filepath = result.output_path;
    sound.filename = result.filename;
    sound.category_heuristic = result.transient_type;
    sound.duration = result.duration_sec;
    sound.sample_rate = 44100;
    sound.channels = 2;
    sound.bit_depth = 16;
    sound.bpm = 120;
    sound.note = result.tuned_note;
    sound.pitch_hz = result.tuned_pitch_hz;
    sound.brightness = detail.brightness_hz;
    sound.peak_db = result.peak_db;
    sound.rms_db = result.rms_db;
    sound.rating = 1;
    sound.pad_index = target_pad;
    // The trailing 120, 44100 and 16 repeat the tempo, rate and depth set above. Change them
    // together, or the tags will describe a different sound from the record.
    sound.tags = audio_engine::generate_acoustic_tags(result.filename, result.transient_type, result.tuned_note,
                                                      result.tuned_pitch_hz, result.duration_sec,
                                                      detail.brightness_hz, 120, 44100, 16);
    sound.sample_type = "one_shot";
    return sound;
}

}  // namespace

HttpReply loop_analyze_transients_handler(const LoopAnalyzeTransientsRequest& request) {
    if (!can_inspect(request.loop_path)) return loop_error("Loop file does not exist");
    Result<std::vector<enhancer::TransientCandidate>> transients = enhancer::analyze_loop_transients(request.loop_path);
    if (!transients.ok()) return loop_error(transients.error());
    return HttpReply::json(Json{{"status", "ok"},
                                {"loop_path", records::encode(request.loop_path)},
                                {"transients", records::encode(transients.value())}});
}

HttpReply loop_extract_transient_handler(AppState& state, const LoopExtractTransientRequest& request) {
    if (!can_inspect(request.loop_path)) return loop_error("Loop file does not exist");
    std::string output_folder;
    // An output_dir that is present but empty still counts as given and takes this branch; only an
    // absent one selects the temporary folder. Either branch can fail, and then nothing has been
    // extracted yet.
    if (request.output_dir) {
        Result<std::filesystem::path> given = absolute_output_path(*request.output_dir);
        if (!given.ok()) return loop_error(given.error());
        output_folder = given.value().string();
    } else {
        Result<std::filesystem::path> temporary = platform::user_temporary_folder("mpc_extracted_transients");
        if (!temporary.ok()) return loop_error(temporary.error());
        output_folder = temporary.value().string();
    }
    // Resolved once because the extraction and the library record must name the same pad.
    const std::uint64_t target_pad = request.target_pad.value_or(0);
    // slice_index and target_key are passed on still optional, leaving their absence to the
    // enhancer, while the other defaults are filled in here. A request holding just a loop_path
    // therefore asks for a tuned "kick" for pad 0.
    Result<enhancer::ExtractTransientResult> result = enhancer::extract_and_tune_transient(
        request.loop_path, request.transient_type.value_or("kick"), request.slice_index, request.target_key,
        request.auto_tune.value_or(true), target_pad, output_folder);
    if (!result.ok()) return loop_error(result.error());
    // Without a database the extraction still succeeds and the filing step is skipped.
    if (state.database) {
        // The file exists either way; a library that refuses it changes nothing in the reply.
        (void)state.database->upsert_sounds({extracted_sound_record(result.value(), target_pad)});
    }
    return HttpReply::json(records::encode(result.value()));
}

HttpReply enhancer_generate_round_robin_handler(const RoundRobinRequest& request) {
    if (!can_inspect(request.filepath)) return round_robin_error("Source file not found");
    std::string output_folder;
    if (request.output_dir) {
        Result<std::filesystem::path> given = absolute_output_path(*request.output_dir);
        if (!given.ok()) return round_robin_error(given.error());
        output_folder = given.value().string();
    } else {
        std::filesystem::path parent = std::filesystem::path(request.filepath).parent_path();
        // A bare name such as snare.wav has an empty parent, so the folder becomes ./round_robin
        // under the working folder; /kits/snare.wav gives /kits/round_robin.
        if (parent.empty()) parent = ".";
        output_folder = (parent / "round_robin").string();
    }
    Result<enhancer::RoundRobinResult> result =
        enhancer::generate_round_robin_variations(request.filepath, output_folder);
    if (!result.ok()) return round_robin_error(result.error());
    return HttpReply::json(records::encode(result.value()));
}

}  // namespace tessaloom
