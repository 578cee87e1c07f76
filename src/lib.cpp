#include "lib.h"

#include <cstring>
#include <system_error>
#include <thread>

#include "kit_formats/kit_formats.h"
#include "platform/folders.h"
#include "records/record_codec.h"
#include "server/router.h"
#include "staged_folder.h"
#include "unicode_text.h"

namespace tessaloom {

namespace {

constexpr std::size_t headless_input_limit = 2'097'152;  // 2 MiB

HeadlessOutcome failure_line(const std::string& message) {
    Json failure = Json::object();
    failure["status"] = "error";
    failure["message"] = message;
    return {records::dump_compact(failure), 1};
}

template <class Request, class Operation>
HeadlessOutcome convert(const std::string& text, Operation operation) {
    auto request = records::decode_json_text<Request>(text);
    if (request.status != records::DecodeStatus::ok) return failure_line(request.message);
    Result<Json> result = operation(*request.value);
    if (!result.ok()) return failure_line(result.error());
    return {records::dump_compact(result.value()), 0};
}

}  // namespace

std::optional<HeadlessMode> headless_mode_for(const char* first_argument) {
    if (first_argument == nullptr) return std::nullopt;
    if (std::strcmp(first_argument, "--kit-format-export") == 0) return HeadlessMode::export_kit;
    if (std::strcmp(first_argument, "--kit-format-import") == 0) return HeadlessMode::import_folder;
    return std::nullopt;
}

HeadlessOutcome run_headless(HeadlessMode mode, std::FILE* input) {
    try {
        std::string text(headless_input_limit, '\0');
        std::size_t total = 0;
        while (total < headless_input_limit) {
            std::size_t got = std::fread(text.data() + total, 1, headless_input_limit - total, input);
            if (got == 0) break;
            total += got;
        }
        if (std::ferror(input)) return failure_line(std::string("Could not read standard input: ") + std::strerror(errno));
        text.resize(total);
        if (!unicode::is_valid_utf8(text)) return failure_line("stream did not contain valid UTF-8");

        if (mode == HeadlessMode::export_kit) {
            return convert<ExportRequest>(text, [](const ExportRequest& request) { return export_kit(request); });
        }
        return convert<ImportRequest>(text, [](const ImportRequest& request) { return import_folder(request.source_dir); });
    } catch (const std::exception& error) {
        return failure_line(error.what());
    }
}

void start_engine_thread(AppState state, int port) {
    // Kits replaced by two renames (drives without the atomic exchange) leave notes in the data
    // folder while they are replaced, so this start puts back a kit that a crash left under its
    // hidden name. On a thread of its own: a slow drive must not hold up the window.
    if (const std::optional<std::filesystem::path> data = platform::user_data_dir()) {
        set_replacement_notes_folder(*data / "replacements");
        try {
            std::thread(recover_interrupted_replacements).detach();
        } catch (const std::system_error&) {
            // No thread to spare: the next write into such a folder puts the kit back.
        }
    }
    std::thread engine([state = std::move(state), port]() mutable { serve_engine(std::move(state), port); });
    engine.detach();
}

}  // namespace tessaloom
