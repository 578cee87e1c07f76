#pragma once
// Route handlers of kit delivery. Each takes its decoded request record, does its file work on
// the request's worker and answers HTTP 200 with a JSON body.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/record_codec.h"
#include "sample_info.h"
#include "server/http_reply.h"

namespace tessaloom {

struct SyncKitRequest {
    std::string kit_name;
    std::string output_dir;  // the folder holding the kit folder; "", "/" and "." mean the default
    bool is_mpce = false;
    std::optional<std::string> target_os;  // nothing: "3.10"
    std::vector<SampleInfo> selected_samples;
    std::optional<std::vector<SampleInfo>> quadrant_samples;  // pad-major, pad × 4 + quadrant

    static auto fields() {
        using Self = SyncKitRequest;
        return records::record<Self>("SyncKitRequest", records::field("kit_name", &Self::kit_name),
                                     records::field("output_dir", &Self::output_dir),
                                     records::field("is_mpce", &Self::is_mpce),
                                     records::optional_field("target_os", &Self::target_os),
                                     records::field("selected_samples", &Self::selected_samples),
                                     records::optional_field("quadrant_samples", &Self::quadrant_samples));
    }
};

// The 64 zone records of a 64-zone sync: the sent zone record where it names a file, otherwise
// a copy of its pad's record (a blank record when the pad has none) with its two indexes.
std::vector<SampleInfo> sync_zone_list(const std::vector<SampleInfo>& selected_samples,
                                       const std::optional<std::vector<SampleInfo>>& quadrant_samples);

// POST /api/sync-kit: rewrites the kit folder from the page's lists.
// {"status":"success","output_folder":...,"selected_samples":[...],"quadrant_samples":[...]} (the
// lists as written: a record naming one of the kit's own sample files names its new file; in a
// 64-zone sync the zone list is the 64 zones written) or
// {"status":"error","message":"Failed to sync kit: {}"}.
HttpReply sync_kit_handler(const SyncKitRequest& request);

struct DownloadKitQuery {
    std::optional<std::string> kit_dir;

    static auto fields() {
        using Self = DownloadKitQuery;
        return records::record<Self>("DownloadKitQuery", records::optional_field("kit_dir", &Self::kit_dir));
    }
};

// The Downloads folder: "Downloads" in HOME, or the temporary folder when HOME is unusable.
std::filesystem::path downloads_folder();

// GET /api/download-kit: copies the kit folder into the Downloads folder (merging into an earlier
// copy, never into a folder of that name that is not a kit), tidies and prunes the copy, zips it
// beside it and shows the result in the file manager (in the background). The one delivery route
// that answers failures with other statuses than 200: 400, 404, 500 (see the handler).
HttpReply download_kit(const DownloadKitQuery& query);

struct UploadRequest {
    std::string kit_dir;
    std::optional<std::string> target_drive;  // only its presence counts; "" is present

    static auto fields() {
        using Self = UploadRequest;
        return records::record<Self>("UploadRequest", records::field("kit_dir", &Self::kit_dir),
                                     records::optional_field("target_drive", &Self::target_drive));
    }
};

// POST /api/upload-to-mpc: the readiness check before a kit goes to an MPC drive: the kit folder
// exists (links followed; a file passes) and an MPC volume is mounted or a target drive was named.
// Copies nothing. {"status":...,"message":...}, always 200.
HttpReply upload_to_mpc(const UploadRequest& request);

}  // namespace tessaloom
