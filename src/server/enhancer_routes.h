#pragma once
// Handlers of the sample enhancer's routes: vibes, preset, analyze, process, waveform data,
// batch polishing, smart names and sample upload. Each takes its decoded request record and
// answers HTTP 200 with a JSON body; failures are {"status":"error","message":<text>}. None of
// them uses AppState or takes a lock; file and signal work runs on the request's worker.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record_codec.h"
#include "sample_enhancer/enhancer_params.h"
#include "server/http_reply.h"

namespace tessaloom {

struct EnhancerPresetQuery {
    std::optional<std::string> vibe;

    static auto fields() {
        using Self = EnhancerPresetQuery;
        return records::record<Self>("EnhancerPresetQuery", records::optional_field("vibe", &Self::vibe));
    }
};

struct EnhancerAnalyzePayload {
    std::string filepath;

    static auto fields() {
        using Self = EnhancerAnalyzePayload;
        return records::record<Self>("EnhancerAnalyzePayload", records::field("filepath", &Self::filepath));
    }
};

struct EnhancerProcessPayload {
    std::string filepath;
    std::optional<std::string> output_path;            // nothing: beside the input
    std::optional<enhancer::EnhancerParams> params;  // nothing: the "Modern Trap" preset

    static auto fields() {
        using Self = EnhancerProcessPayload;
        return records::record<Self>("EnhancerProcessPayload",
                                     records::field("filepath", &Self::filepath),
                                     records::optional_field("output_path", &Self::output_path),
                                     records::optional_field("params", &Self::params));
    }
};

struct WaveformQuery {
    std::string filepath;
    std::uint64_t num_points = 200;

    static auto fields() {
        using Self = WaveformQuery;
        return records::record<Self>("WaveformQuery", records::field("filepath", &Self::filepath),
                                     records::default_field("num_points", &Self::num_points,
                                                            std::uint64_t{200}));
    }
};

struct EnhancerBatchPayload {
    std::vector<std::string> filepaths;
    std::string output_dir;  // empty or blank: the default output folder
    std::optional<std::string> vibe;
    std::optional<enhancer::EnhancerParams> params;
    std::optional<std::string> author;
    std::optional<std::string> kit_name;
    std::optional<std::string> naming_template;

    static auto fields() {
        using Self = EnhancerBatchPayload;
        return records::record<Self>("EnhancerBatchPayload",
                                     records::field("filepaths", &Self::filepaths),
                                     records::field("output_dir", &Self::output_dir),
                                     records::optional_field("vibe", &Self::vibe),
                                     records::optional_field("params", &Self::params),
                                     records::optional_field("author", &Self::author),
                                     records::optional_field("kit_name", &Self::kit_name),
                                     records::optional_field("naming_template", &Self::naming_template));
    }
};

struct EnhancerFormatNamePayload {
    std::string naming_template;
    std::string author;
    std::string kit;
    std::string instrument;
    std::string original_name;
    std::string vibe;
    std::uint64_t index = 0;

    static auto fields() {
        using Self = EnhancerFormatNamePayload;
        return records::record<Self>("EnhancerFormatNamePayload",
                                     records::field("template", &Self::naming_template),
                                     records::field("author", &Self::author),
                                     records::field("kit", &Self::kit),
                                     records::field("instrument", &Self::instrument),
                                     records::field("original_name", &Self::original_name),
                                     records::field("vibe", &Self::vibe),
                                     records::field("index", &Self::index));
    }
};

struct UploadSampleQuery {
    std::optional<std::string> filename;  // nothing: "dropped_sample.wav"

    static auto fields() {
        using Self = UploadSampleQuery;
        return records::record<Self>("UploadSampleQuery", records::optional_field("filename", &Self::filename));
    }
};

// GET /api/enhancer/vibes: the eight vibe names, as a bare array.
HttpReply enhancer_vibes_handler();
// GET /api/enhancer/preset: the bare EnhancerParams of the vibe ("Modern Trap" when absent or
// unknown).
HttpReply enhancer_preset_handler(const EnhancerPresetQuery& query);
// POST /api/enhancer/analyze: {"status":"success","metrics":SampleMetrics}.
HttpReply enhancer_analyze_handler(const EnhancerAnalyzePayload& payload);
// POST /api/enhancer/process: polishes one file; {"status":"success","result":...}.
HttpReply enhancer_process_handler(const EnhancerProcessPayload& payload);
// POST /api/audio/waveform-data: {"status":"success","data":WaveformData}.
HttpReply audio_waveform_handler(const WaveformQuery& payload);
// POST /api/enhancer/batch: always success, with the files that could be polished.
HttpReply enhancer_batch_handler(const EnhancerBatchPayload& payload);
// POST /api/enhancer/format-name: {"formatted_name": ...}.
HttpReply enhancer_format_name_handler(const EnhancerFormatNamePayload& payload);
// POST /api/enhancer/upload-sample?filename=...: stores the raw body in the drop folder.
HttpReply enhancer_upload_sample_handler(const UploadSampleQuery& query, const std::string& body);

}  // namespace tessaloom
