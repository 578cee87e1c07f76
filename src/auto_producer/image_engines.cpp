/*
 * Fills one LocalImageEngines report in a fixed sequence: server addresses, three server checks
 * through one client, a folder search, then the recommendation. Each check reads its address from
 * the report and writes its findings back into it, so the addresses must be in place first and the
 * recommendation comes last. Failures do not reach the caller as errors: a server that refuses,
 * times out or sends unexpected JSON leaves fields at their defaults.
 */
#include "auto_producer/image_engines.h"

#include <cstdlib>

#include "base/json.h"
#include "base/unicode_text.h"
#include "net/http_client.h"
#include "platform/folders.h"
#include "platform/volumes.h"

namespace tessaloom::auto_producer {

namespace {

namespace fs = std::filesystem;

// The variable's value when it is set and valid UTF-8.
std::optional<std::string> environment_text(const char* name) {
    // A variable that is set but empty still counts as set, so the caller's default is not used
    // for it. The text is copied because a later environment change may overwrite what getenv
    // points to.
    const char* value = std::getenv(name);
    if (value == nullptr || !unicode::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

bool success_status(int status) { return status >= 200 && status <= 299; }

// A reply that arrived, whatever its status; nothing for a refused or timed-out request.
std::optional<HttpResponse> probe(const HttpClient& client, const std::string& url) {
    Result<HttpResponse> reply = client.get(url);
    if (!reply.ok()) return std::nullopt;
    return std::move(reply.value());
}

// The false argument turns exceptions off: malformed JSON becomes a discarded value, which is
// neither array nor object, so the callers' type checks reject it.
Json parse_or_discarded(const std::string& body) { return Json::parse(body, nullptr, false); }

void detect_sd_webui(const HttpClient& client, LocalImageEngines& engines) {
    const auto models = probe(client, engines.sd_webui_url + "/sdapi/v1/sd-models");
    if (!models || !success_status(models->status)) return;
    // Set before the body is read, so a server whose model list cannot be parsed still counts as
    // available, with no names.
    engines.sd_webui_available = true;
    const Json list = parse_or_discarded(models->body);
    if (list.is_array()) {
        for (const Json& element : list) {
            if (!element.is_object()) continue;
            const auto title = element.find("title");
            // model_name is consulted only when title is absent; a title that is present but not a
            // string drops the entry.
            const auto member = title != element.end() ? title : element.find("model_name");
            if (member != element.end() && member->is_string()) engines.sd_models.push_back(member->get<std::string>());
        }
    }
    const auto options = probe(client, engines.sd_webui_url + "/sdapi/v1/options");
    if (!options) return;
    const Json settings = parse_or_discarded(options->body);
    if (!settings.is_object()) return;
    const auto checkpoint = settings.find("sd_model_checkpoint");
    if (checkpoint != settings.end() && checkpoint->is_string()) engines.current_sd_model = checkpoint->get<std::string>();
}

void detect_comfyui(const HttpClient& client, LocalImageEngines& engines) {
    const auto stats = probe(client, engines.comfyui_url + "/system_stats");
    if (!stats || !success_status(stats->status)) return;
    engines.comfyui_available = true;
    const auto checkpoints = probe(client, engines.comfyui_url + "/models/checkpoints");
    if (!checkpoints) return;
    const Json list = parse_or_discarded(checkpoints->body);
    if (!list.is_array()) return;
    // Names gather here first, so that ["a", 3] leaves comfyui_models empty instead of holding
    // just "a".
    std::vector<std::string> names;
    for (const Json& element : list) {
        if (!element.is_string()) return;  // only an array of strings counts
        names.push_back(element.get<std::string>());
    }
    engines.comfyui_models = std::move(names);
}

void detect_local_api(const HttpClient& client, LocalImageEngines& engines) {
    const auto models = probe(client, engines.local_api_url + "/v1/models");
    engines.local_api_available = models && success_status(models->status);
}

// The first available server in this order wins: with ComfyUI and the images service both up, the
// answer is "comfyui".
std::string recommend(const LocalImageEngines& engines) {
    if (engines.sd_webui_available) return "sd_webui";
    if (engines.comfyui_available) return "comfyui";
    if (engines.local_api_available) return "local_api";
    return "procedural";
}

}  // namespace

std::vector<fs::path> mounted_drive_roots() {
    std::vector<fs::path> roots;
    for (const platform::Volume& volume : platform::mounted_volumes()) {
        std::error_code error;
        if (fs::is_directory(volume.path, error)) roots.push_back(volume.path);
    }
    return roots;
}

// Existence is not checked here, as find_disk_checkpoints skips what it cannot open. With a home
// folder, neither variable set and two drives, the list has 5 + 2 × 4 = 13 entries.
std::vector<fs::path> checkpoint_folders(const std::vector<fs::path>& drive_roots) {
    std::vector<fs::path> folders;
    if (const auto home = platform::home_dir()) {
        const fs::path& base = *home;
        folders.push_back(base / "models" / "checkpoints");
        folders.push_back(base / "models" / "Stable-diffusion");
        folders.push_back(base / "stable-diffusion-webui" / "models" / "Stable-diffusion");
        folders.push_back(base / "ComfyUI" / "models" / "checkpoints");
        folders.push_back(base / ".cache" / "models");
    }
    if (const auto extra = environment_text("SD_MODELS_PATH")) folders.emplace_back(*extra);
    if (const auto extra = environment_text("COMFYUI_MODELS_PATH")) folders.emplace_back(*extra);
    for (const fs::path& drive : drive_roots) {
        folders.push_back(drive / "models" / "checkpoints");
        folders.push_back(drive / "models" / "Stable-diffusion");
        folders.push_back(drive / "Stable-Diffusion" / "models" / "Stable-diffusion");
        folders.push_back(drive / "ComfyUI" / "models" / "checkpoints");
    }
    return folders;
}

std::vector<std::string> find_disk_checkpoints(const std::vector<fs::path>& folders) {
    std::vector<std::string> names;
    for (const fs::path& folder : folders) {
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        if (error) continue;
        for (; entries != fs::directory_iterator(); entries.increment(error)) {
            if (error) break;
            // The comparison is case-sensitive, so "a.CKPT" is left out, and a file called just
            // ".ckpt" has no extension by the filesystem library's rules.
            const fs::path name = entries->path().filename();
            const std::string extension = name.extension().string();
            if (extension == ".safetensors" || extension == ".ckpt") {
                names.push_back(unicode::to_valid_utf8(name.string()));
            }
        }
    }
    return names;
}

LocalImageEngines detect_local_image_engines(const DriveRootLister& drives) {
    LocalImageEngines engines;
    engines.sd_webui_url = environment_text("SD_WEBUI_URL").value_or(default_sd_webui_url);
    engines.comfyui_url = environment_text("COMFYUI_URL").value_or(default_comfyui_url);
    engines.local_api_url = environment_text("LOCAL_IMAGE_API_URL").value_or(default_local_image_api_url);

    HttpClientSettings settings;
    // The limit holds per request. At most five requests follow one another, 5 × 1.5 s = 7.5 s in
    // all; when no server answers only three are made, 4.5 s.
    settings.timeout = image_probe_timeout;
    const HttpClient client(settings);
    detect_sd_webui(client, engines);
    detect_comfyui(client, engines);
    detect_local_api(client, engines);

    // An empty lister means no drive roots; the home and environment folders are still searched.
    engines.disk_checkpoints = find_disk_checkpoints(checkpoint_folders(drives ? drives() : std::vector<fs::path>{}));
    engines.recommended_engine = recommend(engines);
    return engines;
}

}  // namespace tessaloom::auto_producer
