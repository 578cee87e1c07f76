/*
 * Produces a cover picture through one of three engines: two HTTP image servers, or the program's
 * own renderer. paint_cover chooses the engine by name. Each server client sends a JSON request,
 * checks the transport, the status and the reply's shape in that order, and extracts the picture
 * bytes. Both then hand the bytes to finish_server_picture, which decodes them, cuts a square
 * cover and stores it as a JPEG. Failures travel up as text, and a failed server request does not
 * fall back to the renderer.
 */
#include "auto_producer/image_clients.h"

#include <array>

#include "artwork/cover_image.h"
#include "auto_producer/artwork_renderer.h"
#include "auto_producer/image_engines.h"
#include "base/json.h"
#include "base/unicode_text.h"
#include "files/staged_file.h"
#include "net/http_client.h"

namespace tessaloom::auto_producer {

namespace {

namespace fs = std::filesystem;

constexpr int cover_quality = 75;

// False for a missing, empty or blank text, in which case the clients use their default address.
bool has_visible_character(const std::optional<std::string>& text) {
    return text && !unicode::trim(*text).empty();
}

// Gives both server clients the same time-out and reply limit. The limit covers the whole JSON
// reply, where base64 makes a picture about a third larger than its bytes.
HttpClient image_client() {
    HttpClientSettings settings;
    settings.timeout = image_request_timeout;
    settings.max_reply_bytes = image_reply_cap;
    return HttpClient(settings);
}

bool success_status(int status) { return status >= 200 && status <= 299; }

// The reply body as JSON, or the decoding failure's text.
Result<Json> decode_reply(const HttpResponse& reply) {
    // The false turns off exceptions, so malformed text yields a discarded value that can be
    // tested here instead of a throw.
    Json body = Json::parse(reply.body, nullptr, false);
    if (body.is_discarded()) return fail("error decoding response body: the reply is not JSON");
    return body;
}

// Returns null both for a missing name and for a value that is not an object, so callers need no
// type check first. The pointer leads into the given object and is valid only while that object
// lives.
const Json* member(const Json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

// Collects six bits per character and emits a byte whenever eight are held. "TWFu" gives "Man": T
// is 19 and W is 22, so 12 bits make 1238; shifted right by 4 that is 77, or M, and 4 bits wait
// for the next character.
std::string base64_decode(std::string_view text) {
    // Built at compile time with an entry for each byte value; -1 marks the characters outside the
    // alphabet.
    static constexpr auto values = [] {
        std::array<int, 256> table{};
        table.fill(-1);
        for (int i = 0; i < 26; ++i) {
            table['A' + i] = i;
            table['a' + i] = 26 + i;
        }
        for (int i = 0; i < 10; ++i) table['0' + i] = 52 + i;
        table['+'] = 62;
        table['/'] = 63;
        return table;
    }();
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n') continue;
        // Padding ends the data. Bits still held are dropped: "TQ==" gives M and leaves 4 unused
        // bits.
        if (c == '=') break;
        const int value = values[static_cast<unsigned char>(c)];
        if (value < 0) continue;
        // Old bits fall off the top of the 32-bit value without harm, because no more than 12 bits
        // are pending at once.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    return out;
}

// The flag decides what a bad picture leaves behind. When true, the output folder is made before
// decoding and remains even if decoding fails; when false, undecodable bytes leave no new folder.
Result<Done> finish_server_picture(std::string_view bytes, const fs::path& output_path, bool create_folder_first) {
    // The result of creating folders is not checked, so a problem there can only show up in the
    // later steps.
    std::error_code ignored;
    if (create_folder_first && output_path.has_parent_path()) fs::create_directories(output_path.parent_path(), ignored);
    Result<artwork::RgbImage> decoded = artwork::decode_bytes(bytes);
    if (!decoded.ok()) return fail("Failed to load image: " + decoded.error());
    if (!create_folder_first && output_path.has_parent_path()) {
        fs::create_directories(output_path.parent_path(), ignored);
    }
    const Result<std::string> encoded =
        artwork::encode_jpeg(artwork::square_cover(decoded.value(), std::nullopt), cover_quality);
    if (!encoded.ok()) return fail("Failed to save JPEG: " + encoded.error());
    // symlink_status looks at the entry itself, so a link at the output path is refused like a
    // folder, even if it points to a regular file. A path with nothing there passes.
    const fs::file_status status = fs::symlink_status(output_path, ignored);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return fail("Failed to save JPEG: " + output_path.string() + " is not a regular file");
    }
    if (Result<Done> saved = write_file_staged(output_path, encoded.value()); !saved) {
        return fail("Failed to save JPEG: " + saved.error());
    }
    return Done{};
}

// Asks for one 512 by 512 picture and returns the path of the stored cover. Only the first entry
// of the reply's images array is used.
Result<std::string> generate_sd_webui_image(const std::optional<std::string>& server_url,
                                            const std::optional<std::string>& model_name, const std::string& prompt,
                                            const std::string& negative_prompt, const fs::path& output_path) {
    // The address is used untrimmed, and the routes added below begin with their own slash.
    const std::string base = has_visible_character(server_url) ? *server_url : std::string(default_sd_webui_url);
    const HttpClient client = image_client();
    // The model choice is a separate request that finishes before the picture is asked for.
    // Without a name it is skipped and the server keeps its current model.
    if (model_name && !model_name->empty()) {
        Json options = Json::object();
        options["sd_model_checkpoint"] = *model_name;
        (void)client.post_json(base + "/sdapi/v1/options", options.dump());  // its outcome does not matter
    }
    Json request = Json::object();
    request["prompt"] = prompt;
    request["negative_prompt"] = negative_prompt;
    request["steps"] = 25;
    request["width"] = 512;
    request["height"] = 512;
    request["cfg_scale"] = 7.0;
    request["sampler_name"] = "Euler a";
    Result<HttpResponse> reply = client.post_json(base + "/sdapi/v1/txt2img", request.dump());
    if (!reply.ok()) return fail("Failed to reach SD WebUI at " + base + ": " + reply.error());
    if (!success_status(reply.value().status)) {
        return fail("SD WebUI returned status " + http_status_text(reply.value().status));
    }
    Result<Json> body = decode_reply(reply.value());
    if (!body.ok()) return fail(body.error());
    const Json* images = member(body.value(), "images");
    if (images == nullptr || !images->is_array()) return fail("No images returned in response");
    if (images->empty()) return fail("Images array is empty");
    if (!(*images)[0].is_string()) return fail("Image is not a string");
    const std::string bytes = base64_decode((*images)[0].get_ref<const std::string&>());
    if (const Result<Done> finished = finish_server_picture(bytes, output_path, true); !finished) {
        return fail(finished.error());
    }
    // A path's bytes need not be valid UTF-8 on every platform, so the returned text is made valid
    // first.
    return unicode::to_valid_utf8(output_path.string());
}

// Same course as the other server client, but the picture may arrive inside the reply or as an
// address that takes a second request.
Result<std::string> generate_local_api_image(const std::optional<std::string>& server_url, const std::string& prompt,
                                             const fs::path& output_path) {
    const std::string base =
        has_visible_character(server_url) ? *server_url : std::string(default_local_image_api_url);
    const HttpClient client = image_client();
    Json request = Json::object();
    request["prompt"] = prompt;
    request["n"] = 1;
    request["size"] = "1024x1024";
    request["response_format"] = "b64_json";
    Result<HttpResponse> reply = client.post_json(base + "/v1/images/generations", request.dump());
    if (!reply.ok()) return fail("Failed to reach local API at " + base + ": " + reply.error());
    if (!success_status(reply.value().status)) {
        return fail("Local image API returned status " + http_status_text(reply.value().status));
    }
    Result<Json> body = decode_reply(reply.value());
    if (!body.ok()) return fail(body.error());
    const Json* data = member(body.value(), "data");
    if (data == nullptr || !data->is_array()) return fail("No data in response");
    if (data->empty()) return fail("No images in response data");
    const Json& first = (*data)[0];
    std::string bytes;
    // Embedded data wins when both forms are present. A b64_json that is null or otherwise not a
    // string counts as absent, so the address is tried next.
    if (const Json* b64 = member(first, "b64_json"); b64 != nullptr && b64->is_string()) {
        bytes = base64_decode(b64->get_ref<const std::string&>());
    } else if (const Json* url = member(first, "url"); url != nullptr && url->is_string()) {
        // Through the same client: http and https only, capped, with the same time-out.
        Result<HttpResponse> picture = client.get(url->get<std::string>());
        if (!picture.ok()) return fail(picture.error());
        bytes = std::move(picture.value().body);
    } else {
        return fail("Neither b64_json nor url found in response");
    }
    if (const Result<Done> finished = finish_server_picture(bytes, output_path, false); !finished) {
        return fail(finished.error());
    }
    return unicode::to_valid_utf8(output_path.string());
}

// On success the clients' path text is dropped, since the caller supplied output_path; only
// failure text is passed on.
Result<Done> paint_cover(const CoverPainting& painting, const fs::path& output_path) {
    // A blank address becomes nothing, which makes the clients use their defaults.
    const std::optional<std::string> server =
        painting.server_url && !unicode::trim(*painting.server_url).empty() ? painting.server_url : std::nullopt;
    if (painting.engine == "sd_webui") {
        const Result<std::string> picture = generate_sd_webui_image(server, painting.model_name, painting.prompt,
                                                                    painting.negative_prompt, output_path);
        if (!picture.ok()) return fail(picture.error());
        return Done{};
    }
    if (painting.engine == "local_api") {
        const Result<std::string> picture = generate_local_api_image(server, painting.prompt, output_path);
        if (!picture.ok()) return fail(picture.error());
        return Done{};
    }
    // Reached for any other engine name, the empty one included, so an unknown name paints locally
    // instead of failing. The server address, model and negative prompt play no part here.
    return render_prompt_reactive_artwork(painting.prompt, painting.name, painting.genre, output_path);
}

}  // namespace tessaloom::auto_producer
