#pragma once
// Detection of local image-generation servers (the Stable Diffusion web interface, ComfyUI and an
// OpenAI-style images service) and of image-model checkpoint files on the disk, with one
// recommended engine ("procedural", the system's own renderer, when no server answers). Read-only:
// GET requests on loopback addresses and folder listings.
//
// Threads: any engine worker; every call builds its own HTTP client and reads the environment
// afresh, so concurrent calls share nothing.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/record_codec.h"

namespace tessaloom::auto_producer {

struct LocalImageEngines {
    bool sd_webui_available = false;
    std::string sd_webui_url;
    std::vector<std::string> sd_models;
    std::optional<std::string> current_sd_model;  // null when the server named none
    bool comfyui_available = false;
    std::string comfyui_url;
    std::vector<std::string> comfyui_models;
    bool local_api_available = false;
    std::string local_api_url;
    std::vector<std::string> disk_checkpoints;  // file names, in search order, duplicates kept
    std::string recommended_engine;             // "sd_webui", "comfyui", "local_api" or "procedural"

    bool operator==(const LocalImageEngines&) const = default;

    static auto fields() {
        using Self = LocalImageEngines;
        return records::record<Self>(
            "LocalImageEngines", records::field("sd_webui_available", &Self::sd_webui_available),
            records::field("sd_webui_url", &Self::sd_webui_url), records::field("sd_models", &Self::sd_models),
            records::optional_field("current_sd_model", &Self::current_sd_model),
            records::field("comfyui_available", &Self::comfyui_available),
            records::field("comfyui_url", &Self::comfyui_url),
            records::field("comfyui_models", &Self::comfyui_models),
            records::field("local_api_available", &Self::local_api_available),
            records::field("local_api_url", &Self::local_api_url),
            records::field("disk_checkpoints", &Self::disk_checkpoints),
            records::field("recommended_engine", &Self::recommended_engine));
    }
};

inline constexpr const char* default_sd_webui_url = "http://127.0.0.1:7860";
inline constexpr const char* default_comfyui_url = "http://127.0.0.1:8188";
inline constexpr const char* default_local_image_api_url = "http://127.0.0.1:1234";
// Each probe (connection, answer and body together).
inline constexpr std::chrono::milliseconds image_probe_timeout{1500};

// The root folders of the mounted drives, in listing order.
using DriveRootLister = std::function<std::vector<std::filesystem::path>()>;

// The mounted drives (the volumes layer's mount points that are folders), in its order.
std::vector<std::filesystem::path> mounted_drive_roots();

// The folders searched for checkpoint files, in search order: five under HOME (when set and
// valid UTF-8), SD_MODELS_PATH, COMFYUI_MODELS_PATH, then four under each drive root.
std::vector<std::filesystem::path> checkpoint_folders(const std::vector<std::filesystem::path>& drive_roots);

// File names directly inside the folders whose extension is exactly "safetensors" or "ckpt";
// folders that are missing or cannot be listed are passed over.
std::vector<std::string> find_disk_checkpoints(const std::vector<std::filesystem::path>& folders);

// The whole detection: SD_WEBUI_URL, COMFYUI_URL and LOCAL_IMAGE_API_URL (used unchanged) or the
// loopback defaults; the probes one after another; the checkpoint search; the recommendation.
LocalImageEngines detect_local_image_engines(const DriveRootLister& drives = mounted_drive_roots);

}  // namespace tessaloom::auto_producer
