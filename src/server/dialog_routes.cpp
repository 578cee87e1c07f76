/*
 * Opens a native dialog for a request and turns the outcome into JSON. The handlers call the
 * dialog service through ask, so an empty result, whether returned by the service or caused by a
 * thrown std::exception, becomes a "cancelled" reply. Chosen paths are answered as text, and audio
 * files are also inspected, which adds a sample record for each.
 */
#include "server/dialog_routes.h"

#include <exception>
#include <filesystem>
#include <vector>

#include "audio_engine/file_probe.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "platform/dialogs.h"

namespace tessaloom {

namespace {

const std::vector<platform::FileFilter>& audio_filters() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const std::vector<platform::FileFilter> filters = {
        {"Audio Files", {"wav", "mp3", "aif", "aiff", "flac", "ogg", "snd"}}};
    return filters;
}

const std::vector<platform::FileFilter>& image_filters() {
    static const std::vector<platform::FileFilter> filters = {
        {"Images", {"png", "jpg", "jpeg", "webp", "tif", "tiff", "bmp", "gif"}}};
    return filters;
}

// A dialog that fails unexpectedly counts as cancelled; it never reaches the page as an error.
template <class Call>
auto ask(Call call) -> decltype(call()) {
    // The call has to return a std::optional, since the catch branch returns std::nullopt as that
    // same type.
    try {
        return call();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

HttpReply pick_folder() {
    auto folder = ask([] { return platform::dialog_service()->choose_folder(); });
    if (!folder) return HttpReply::json(Json{{"status", "cancelled"}});
    return HttpReply::json(Json{{"status", "success"}, {"folder_path", path_text::lossy_text(*folder)}});
}

HttpReply pick_file(const PickFileQuery& query) {
    // Only the exact text "image" selects artwork; a missing or different kind picks audio.
    bool image = query.kind && *query.kind == "image";
    auto file = ask([image] {
        return image ? platform::dialog_service()->choose_file(std::string("Choose cover artwork"), image_filters())
                     : platform::dialog_service()->choose_file(std::nullopt, audio_filters());
    });
    if (!file) return HttpReply::json(Json{{"status", "cancelled"}});
    Json reply{{"status", "success"}, {"file_path", path_text::lossy_text(*file)}};
    // Artwork gets no sample record. Inspection takes the path itself, not the text answered in
    // file_path.
    if (!image) reply["sample"] = records::encode(audio_engine::inspect_audio_file(*file));
    return HttpReply::json(reply);
}

HttpReply pick_multiple_files() {
    auto files = ask([] { return platform::dialog_service()->choose_files(audio_filters()); });
    if (!files) {
        return HttpReply::json(Json{{"status", "cancelled"}, {"file_paths", Json::array()}, {"samples", Json::array()}});
    }
    // Both loops follow the order of the chosen files, so samples[i] describes file_paths[i].
    Json paths = Json::array();
    for (const auto& file : *files) paths.push_back(path_text::lossy_text(file));
    Json samples = Json::array();
    for (const auto& file : *files) samples.push_back(records::encode(audio_engine::inspect_audio_file(file)));
    return HttpReply::json(Json{{"status", "success"}, {"file_paths", paths}, {"samples", samples}});
}

}  // namespace tessaloom
