#pragma once
// Handlers of the duplicate detective: the kit and library scans, the tweak-vibe catalogue, the
// rendering of a tweaked variation (also filed in the library) and the resolution of one
// duplicate. Every reply is HTTP 200 with a JSON object; failures are
// {"status":"error","detail":<text>}. File, signal and database work runs on the request's
// worker; the library database opens its own connection per operation.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record_codec.h"
#include "sample_info.h"
#include "server/app_state.h"
#include "server/http_reply.h"

namespace tessaloom {

struct ScanKitDuplicatesRequest {
    std::vector<SampleInfo> samples;

    static auto fields() {
        using Self = ScanKitDuplicatesRequest;
        return records::record<Self>("ScanKitDuplicatesRequest", records::field("samples", &Self::samples));
    }
};

struct TweakDuplicateRequest {
    std::string filepath;
    std::string tweak_vibe;
    std::optional<float> custom_semitones;
    std::optional<std::uint64_t> target_pad;
    std::optional<std::string> output_dir;  // nothing: "mpc_morphed_samples", user_temporary_folder

    static auto fields() {
        using Self = TweakDuplicateRequest;
        return records::record<Self>("TweakDuplicateRequest", records::field("filepath", &Self::filepath),
                                     records::field("tweak_vibe", &Self::tweak_vibe),
                                     records::optional_field("custom_semitones", &Self::custom_semitones),
                                     records::optional_field("target_pad", &Self::target_pad),
                                     records::optional_field("output_dir", &Self::output_dir));
    }
};

struct ResolveDuplicateRequest {
    std::string action;  // "swap", "delete", anything else keeps
    std::string original_path;
    std::string duplicate_path;
    std::optional<std::string> tweak_vibe;  // accepted, used by no action
    std::optional<std::uint64_t> target_pad;

    static auto fields() {
        using Self = ResolveDuplicateRequest;
        return records::record<Self>("ResolveDuplicateRequest", records::field("action", &Self::action),
                                     records::field("original_path", &Self::original_path),
                                     records::field("duplicate_path", &Self::duplicate_path),
                                     records::optional_field("tweak_vibe", &Self::tweak_vibe),
                                     records::optional_field("target_pad", &Self::target_pad));
    }
};

// POST /api/duplicates/scan-kit: the scan report of the given records.
HttpReply duplicates_scan_kit_handler(const ScanKitDuplicatesRequest& request);
// GET /api/duplicates/scan-library: the scan report of the library (newest sound first, so the
// newest of a group is its original); an unreadable library is an error, not an empty report.
HttpReply duplicates_scan_library_handler(AppState& state);
// GET /api/duplicates/tweak-vibes: {"status":"ok","vibes":[…]}.
HttpReply duplicates_tweak_vibes_handler();
// POST /api/duplicates/tweak-morph: the variation's result; the new file is filed in the
// library (a database failure leaves the reply unchanged).
HttpReply duplicates_tweak_morph_handler(AppState& state, const TweakDuplicateRequest& request);
// POST /api/duplicates/resolve: swap, delete (the library row only) or keep.
HttpReply duplicates_resolve_handler(AppState& state, const ResolveDuplicateRequest& request);

}  // namespace tessaloom
