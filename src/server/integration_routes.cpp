#include "server/integration_routes.h"

#include <exception>
#include <future>
#include <string>
#include <utility>

#include "records/record_codec.h"

namespace tessaloom {

namespace {

HttpReply error_reply(const std::string& message) {
    Json body = Json::object();
    body["status"] = "error";
    body["message"] = message;
    return HttpReply::json(body);
}

// Runs a blocking kit-format operation on a worker thread of its own and waits for it: the
// file and conversion work stays off the server's request threads' stacks, and a fault inside
// the operation comes back as an error object instead of ending the connection.
template <class Operation>
HttpReply run_blocking(Operation operation) {
    std::future<Result<Json>> task = std::async(std::launch::async, std::move(operation));
    try {
        Result<Json> result = task.get();
        if (!result.ok()) return error_reply(result.error());
        return HttpReply::json(result.value());
    } catch (const std::exception& fault) {
        return error_reply(std::string("Kit format task failed: ") + fault.what());
    } catch (...) {
        return error_reply("Kit format task failed.");
    }
}

}  // namespace

HttpReply kit_formats_handler() {
    Json body = Json::object();
    body["status"] = "success";
    body["formats"] = records::encode(kit_formats::formats());
    return HttpReply::json(body);
}

HttpReply format_export_handler(const ExportRequest& request) {
    return run_blocking([request]() { return export_kit(request); });
}

HttpReply format_import_handler(const ImportRequest& request) {
    return run_blocking([source_dir = request.source_dir]() { return import_folder(source_dir); });
}

}  // namespace tessaloom
