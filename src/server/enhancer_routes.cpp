/*
 * Serves the sample enhancer over JSON: presets, measurements, waveforms, single and batch
 * processing, name formatting and uploads. The handlers fill in defaults for missing fields,
 * settle the paths, call the enhancer, and wrap its result or error text in a reply. Those that
 * read one existing file first ask can_stat, which gives a plain message for a missing path before
 * any decoding starts. Output folders and files named by the caller pass through
 * absolute_output_path, while default locations are built here. No state is kept in this code
 * between requests.
 */
#include "server/enhancer_routes.h"

#include <filesystem>
#include <system_error>

#include "base/unicode_text.h"
#include "files/output_path.h"
#include "mpc_exporter/output_folder.h"
#include "sample_enhancer/batch_polish.h"
#include "sample_enhancer/sample_metrics.h"
#include "sample_enhancer/sample_naming.h"
#include "sample_enhancer/sample_upload.h"
#include "sample_enhancer/single_file.h"
#include "wav_io/wav_file.h"

namespace tessaloom {

namespace {

HttpReply error_reply(const std::string& message) {
    return HttpReply::json(Json{{"status", "error"}, {"message", records::encode(message)}});
}

// True when the file system can report on the path (it need not be a file: a folder passes
// here and fails to read later).
bool can_stat(const std::filesystem::path& path) {
    // The error code is set for a missing path too, so the returned file type need not be looked
    // at. Links are followed, which makes a dangling link fail.
    std::error_code error;
    (void)std::filesystem::status(path, error);
    return !error;
}

// "{stem}_enhanced.{ext}" beside the input; "sample_polished" and "wav" stand in for a stem or
// extension that is missing or not valid UTF-8.
std::filesystem::path default_processed_path(const std::filesystem::path& input) {
    // For example, "/a/kick.wav" gives "/a/kick_enhanced.wav", and "/a/kick" gives
    // "/a/kick_enhanced.wav" as well, through the fallback extension.
    std::string stem = input.stem().string();
    if (stem.empty() || !unicode::is_valid_utf8(stem)) {
        stem = "sample_polished";
    }
    std::string extension = input.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);  // the dot
    }
    // Tested after the dot is removed, because a name such as "kick." has the extension "." and
    // becomes empty only then.
    if (extension.empty() || !unicode::is_valid_utf8(extension)) {
        extension = "wav";
    }
    std::filesystem::path folder = input.parent_path();
    // A bare "kick.wav" keeps its empty folder and yields the relative "kick_enhanced.wav"; only a
    // path with neither folder nor file name gets ".".
    if (folder.empty() && !input.has_filename()) {
        folder = ".";
    }
    return folder / (stem + "_enhanced." + extension);
}

}  // namespace

HttpReply enhancer_vibes_handler() {
    Json names = Json::array();
    for (std::string_view name : enhancer::vibe_names()) {
        names.push_back(std::string(name));
    }
    return HttpReply::json(names);
}

HttpReply enhancer_preset_handler(const EnhancerPresetQuery& query) {
    // The default replaces a missing vibe only; a text that was sent, even an empty one, reaches
    // the preset lookup unchanged.
    const std::string vibe = query.vibe.value_or(std::string(enhancer::modern_trap_vibe));
    return HttpReply::json(records::encode(enhancer::get_preset_by_vibe(vibe)));
}

HttpReply enhancer_analyze_handler(const EnhancerAnalyzePayload& payload) {
    const std::filesystem::path path(payload.filepath);
    if (!can_stat(path)) {
        return error_reply("Audio file does not exist");
    }
    Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(path);
    if (!audio.ok()) {
        return error_reply(audio.error());
    }
    // This refers into audio, which has to outlive it.
    const wav_io::PcmAudio& pcm = audio.value();
    const enhancer::SampleMetrics metrics =
        enhancer::analyze_pcm(pcm.samples, pcm.sample_rate, pcm.bit_depth, pcm.channels);
    return HttpReply::json(Json{{"status", "success"}, {"metrics", records::encode(metrics)}});
}

HttpReply enhancer_process_handler(const EnhancerProcessPayload& payload) {
    const std::filesystem::path input(payload.filepath);
    if (!can_stat(input)) {
        return error_reply("Source audio file does not exist");
    }
    // Sent parameters replace the preset as a whole; the two are not merged field by field.
    const enhancer::EnhancerParams params =
        payload.params.value_or(enhancer::get_preset_by_vibe(enhancer::modern_trap_vibe));
    // The default name carries the "_enhanced" suffix, so it differs from the input's own name. A
    // sent output_path replaces it, and one that absolute_output_path rejects ends the request
    // before any processing.
    std::filesystem::path output = default_processed_path(input);
    if (payload.output_path) {
        Result<std::filesystem::path> given = absolute_output_path(*payload.output_path);
        if (!given.ok()) return error_reply(given.error());
        output = std::move(given.value());
    }
    Result<enhancer::ProcessedSampleResult> result = enhancer::enhance_single_file(input, output, params);
    if (!result.ok()) {
        return error_reply(result.error());
    }
    return HttpReply::json(Json{{"status", "success"}, {"result", records::encode(result.value())}});
}

HttpReply audio_waveform_handler(const WaveformQuery& payload) {
    const std::filesystem::path path(payload.filepath);
    if (!can_stat(path)) {
        return error_reply("Audio file not found");
    }
    // num_points is passed on as sent; this handler sets no limits on it.
    Result<enhancer::WaveformData> data = enhancer::get_waveform_data(path, payload.num_points);
    if (!data.ok()) {
        return error_reply(data.error());
    }
    return HttpReply::json(Json{{"status", "success"}, {"data", records::encode(data.value())}});
}

HttpReply enhancer_batch_handler(const EnhancerBatchPayload& payload) {
    enhancer::BatchSettings settings;
    settings.vibe = payload.vibe.value_or(std::string(enhancer::modern_trap_vibe));
    // The vibe has to be settled first, because it picks the preset when no parameters were sent.
    // With parameters sent, the vibe is still handed to the batch in the settings, but it no
    // longer chooses the processing values here.
    settings.params = payload.params ? *payload.params : enhancer::get_preset_by_vibe(settings.vibe);
    settings.author = payload.author.value_or("");
    settings.kit_name = payload.kit_name.value_or("Kit");
    settings.naming_template =
        payload.naming_template.value_or(std::string(enhancer::default_naming_template));

    // A blank folder text means the default; any other must be absolute or start with "~/".
    std::filesystem::path output_folder = resolve_default_output_dir() / "Enhanced_Samples";
    // Trimming serves this test only; the text goes to absolute_output_path as it was sent.
    if (!unicode::trim(payload.output_dir).empty()) {
        Result<std::filesystem::path> given = absolute_output_path(payload.output_dir);
        if (!given.ok()) return error_reply(given.error());
        output_folder = std::move(given.value());
    }
    const std::vector<enhancer::ProcessedSampleResult> results =
        enhancer::enhance_batch(payload.filepaths, output_folder, settings);

    // processed_count is the number of results the batch returned, not the number of paths sent.
    // output_dir echoes the request's text, not the resolved folder.
    return HttpReply::json(Json{{"status", "success"},
                                {"processed_count", results.size()},
                                {"results", records::encode(results)},
                                {"output_dir", records::encode(payload.output_dir)}});
}

HttpReply enhancer_format_name_handler(const EnhancerFormatNamePayload& payload) {
    // Works on the sent texts and index alone, so there is no path check and no error reply here.
    const std::string name = enhancer::format_sample_name(
        payload.naming_template, payload.author, payload.kit, payload.instrument,
        payload.original_name, payload.vibe, payload.index);
    return HttpReply::json(Json{{"formatted_name", records::encode(name)}});
}

HttpReply enhancer_upload_sample_handler(const UploadSampleQuery& query, const std::string& body) {
    // The body is handed over as the sample's content, with the name coming from the query.
    Result<enhancer::StoredSample> stored = enhancer::store_dropped_sample(query.filename, body);
    if (!stored.ok()) {
        return error_reply(stored.error());
    }
    // The reply takes path, name and size from the stored sample, not from the query, so later
    // requests should use the filepath given here.
    const enhancer::StoredSample& sample = stored.value();
    return HttpReply::json(Json{{"status", "success"},
                                {"filepath", records::encode(sample.filepath)},
                                {"filename", records::encode(sample.filename)},
                                {"bytes_received", sample.bytes_received}});
}

}  // namespace tessaloom
