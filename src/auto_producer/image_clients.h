#pragma once
// Clients of local image-generation servers: the Stable Diffusion web interface (txt2img, with an
// optional checkpoint switch first) and an OpenAI-style images service (b64_json, or a "url" that
// is fetched through the same http/https-only client, so a server can never make the engine read
// a local file). Either turns the server's picture into the kit's 1000 × 1000 baseline JPEG
// cover: largest centred square, Lanczos-3, quality 75, written through the staged writer.
//
// Threads: any engine worker; each call builds its own HTTP client. A call may wait up to 120 s
// per request.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tessaloom::auto_producer {

inline constexpr const char* default_negative_prompt = "blurry, low quality, distorted, signature";
inline constexpr std::chrono::milliseconds image_request_timeout{120'000};
inline constexpr std::size_t image_reply_cap = 64u * 1024u * 1024u;

// Standard base64: spaces, CR and LF dropped; the first "=" ends the input; any other byte
// outside the alphabet skipped; leftover bits (fewer than 8) dropped. Never fails.
std::string base64_decode(std::string_view text);

// The server's picture bytes made into the cover at `output_path` (its folder created first when
// `create_folder_first`, else after decoding). Fails with "Failed to load image: {}" or "Failed
// to save JPEG: {}".
Result<Done> finish_server_picture(std::string_view bytes, const std::filesystem::path& output_path,
                                   bool create_folder_first);

// The cover painted by the Stable Diffusion web interface at `server_url` (blank: the loopback
// default). Returns the output path as text.
Result<std::string> generate_sd_webui_image(const std::optional<std::string>& server_url,
                                            const std::optional<std::string>& model_name, const std::string& prompt,
                                            const std::string& negative_prompt,
                                            const std::filesystem::path& output_path);

// The cover painted by an OpenAI-style images service at `server_url` (blank: the loopback
// default).
Result<std::string> generate_local_api_image(const std::optional<std::string>& server_url, const std::string& prompt,
                                             const std::filesystem::path& output_path);

// What a route asks to be painted: the engine ("sd_webui", "local_api", anything else the
// prompt-reactive renderer), its server (blank or absent: the loopback default) and the words
// each engine uses.
struct CoverPainting {
    std::string engine;
    std::optional<std::string> server_url;
    std::optional<std::string> model_name;
    std::string prompt;
    std::string negative_prompt;
    std::string name;   // for the renderer
    std::string genre;  // for the renderer
};

// The cover at `output_path`, painted by the chosen engine. Fails with that engine's message;
// the caller decides whether to fall back to the renderer.
Result<Done> paint_cover(const CoverPainting& painting, const std::filesystem::path& output_path);

}  // namespace tessaloom::auto_producer
