#include "server/analysis_routes.h"

#include <sys/stat.h>

#include "audio_engine/detail_analysis.h"

namespace tessaloom {

HttpReply analyze_detail(const DetailScanRequest& request) {
    struct stat info {};
    const bool has_nul = request.filepath.find('\0') != std::string::npos;  // no such file name can exist
    if (has_nul || ::stat(request.filepath.c_str(), &info) != 0) return HttpReply::json(Json{{"error", "File not found"}}, 404);
    const audio_engine::AudioDetail detail = audio_engine::analyze_audio_detail(request.filepath);
    Json body = Json::object();
    body["status"] = "ok";
    body["detail"] = records::encode(detail);
    return HttpReply::json(body);
}

}  // namespace tessaloom
