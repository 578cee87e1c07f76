#include "server/analysis_routes.h"

#include "audio_engine/detail_analysis.h"
#include "files/readable_file.h"

namespace tessaloom {

HttpReply analyze_detail(const DetailScanRequest& request) {
    // Only a readable regular file with something in it gets a record: a folder, a device, a
    // pipe, an unreadable or an empty file would otherwise be answered with invented values.
    {
        const ReadableFile file = ReadableFile::open(request.filepath);
        if (!file || file.size() == 0) return HttpReply::json(Json{{"error", "File not found"}}, 404);
    }
    const audio_engine::AudioDetail detail = audio_engine::analyze_audio_detail(request.filepath);
    Json body = Json::object();
    body["status"] = "ok";
    body["detail"] = records::encode(detail);
    return HttpReply::json(body);
}

}  // namespace tessaloom
