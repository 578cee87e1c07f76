#pragma once
// Route handler of the detail scanner: POST /api/analyze-detail.
#include <string>

#include "records/record_codec.h"
#include "server/http_reply.h"

namespace tessaloom {

struct DetailScanRequest {
    std::string filepath;

    static auto fields() {
        using Self = DetailScanRequest;
        return records::record<Self>("DetailScanRequest", records::field("filepath", &Self::filepath));
    }
};

// 200 {"status": "ok", "detail": AudioDetail} when the file system has an entry at the path
// (used exactly as sent); 404 {"error": "File not found"} otherwise. No shared state.
HttpReply analyze_detail(const DetailScanRequest& request);

}  // namespace tessaloom
