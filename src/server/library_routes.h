#pragma once
// Route handlers of the sample library: folder scans, library figures and browsing, maintenance,
// and serving audio and image files to the page. Each takes the decoded request record (and the
// shared state when it needs the database) and returns the reply; the router decodes the records
// declared here and refuses what does not fit them before a handler runs.
//
// Threads: handlers run on whichever engine worker serves the request and block it until their
// file and database work is done; they take no lock of their own. play_audio shares nothing, so
// any number of files are served at once.
#include <cstdint>
#include <optional>
#include <string>

#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/http_reply.h"

namespace tessaloom {

// Body of POST /api/scan and /api/library/add-path.
struct ScanRequest {
    std::string folder_path;

    static auto fields() {
        using Self = ScanRequest;
        return records::record<Self>("ScanRequest", records::field("folder_path", &Self::folder_path).alias("path"));
    }
};

// Body of POST /api/library/resume-scan; no "path" alias here.
struct ResumeScanRequest {
    std::string folder_path;
    std::optional<std::uint64_t> batch_size;  // absent or null: 50

    static auto fields() {
        using Self = ResumeScanRequest;
        return records::record<Self>("ResumeScanRequest", records::field("folder_path", &Self::folder_path),
                                     records::optional_field("batch_size", &Self::batch_size));
    }
};

// Body of POST /api/library/remove-path.
struct PathRequest {
    std::string path;

    static auto fields() {
        using Self = PathRequest;
        return records::record<Self>("PathRequest", records::field("path", &Self::path));
    }
};

// Body of POST /api/library/rate.
struct RateRequest {
    std::string filepath;
    std::int32_t rating = 0;
    std::optional<std::string> vibe;  // absent or null: empty

    static auto fields() {
        using Self = RateRequest;
        return records::record<Self>("RateRequest", records::field("filepath", &Self::filepath),
                                     records::field("rating", &Self::rating),
                                     records::optional_field("vibe", &Self::vibe));
    }
};

// Query of GET /api/library/folder-details.
struct FolderDetailsQuery {
    std::string path;
    std::optional<std::uint64_t> limit;  // absent: 1000

    static auto fields() {
        using Self = FolderDetailsQuery;
        return records::record<Self>("FolderDetailsQuery", records::field("path", &Self::path),
                                     records::optional_field("limit", &Self::limit));
    }
};

// Query of GET /api/play; a missing filepath is answered by the handler (400).
struct PlayQuery {
    std::optional<std::string> filepath;

    static auto fields() {
        using Self = PlayQuery;
        return records::record<Self>("PlayQuery", records::optional_field("filepath", &Self::filepath));
    }
};

// ---- Folder scans (failures: "status" "error" with the text under "detail") ----
HttpReply scan_folders(AppState& state, const ScanRequest& request);
HttpReply library_add_path(AppState& state, const ScanRequest& request);
HttpReply library_resume_scan(AppState& state, const ResumeScanRequest& request);
HttpReply library_rescan(AppState& state);

// ---- Browsing ----
HttpReply library_stats(AppState& state);
HttpReply library_samples(AppState& state);
HttpReply library_folder_details(AppState& state, const FolderDetailsQuery& query);

// ---- Maintenance (failures: "status" "error" with the database's text under "message") ----
HttpReply library_remove_path(AppState& state, const PathRequest& request);
HttpReply library_clear_history(AppState& state);
HttpReply library_wipe(AppState& state);
HttpReply library_rate(AppState& state, const RateRequest& request);
// Fixed answers: the engine keeps no re-cataloguing job and no kit-prompt rating.
HttpReply library_recatalog();
HttpReply library_recatalog_status();
HttpReply library_recatalog_cancel();
HttpReply library_rate_kit_prompt();

// ---- File serving: the whole file with its content type, or a plain-text refusal ----
HttpReply play_audio(const PlayQuery& query);

}  // namespace tessaloom
