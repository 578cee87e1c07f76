// The image-server clients against the scriptable fake server: base64 decoding, the requests
// they send, the pictures they turn into covers, and every failure text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "artwork/cover_image.h"
#include "auto_producer/image_clients.h"
#include "base/json.h"
#include "support/fake_llm_server.h"
#include "support/free_port.h"
#include "support/kit_files.h"
#include "support/temp_env.h"

namespace tessaloom::auto_producer {
namespace {

namespace fs = std::filesystem;
using testing::FakeLlmServer;
using testing::FakeReply;

// Encodes generated pictures as base64, has the fake server hand them out in the JSON shapes of
// two image services, and compares the cover written to disk with one built directly by the
// artwork code. That comparison is byte for byte, so the clients must use the same cropping and
// JPEG quality as the helper. The server also logs what it receives, which lets the tests check
// the order, number and bodies of requests. Replies have to be set before the client call they
// serve, and a later reply for the same method and path replaces the earlier one.
std::string base64_encode(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out.push_back(alphabet[(v >> s) & 63]);
    }
    if (i < bytes.size()) {
        std::uint32_t v = std::uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= std::uint8_t(bytes[i + 1]) << 8;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// A 512 × 768 picture whose rows are coloured by their number, as PNG bytes.
artwork::RgbImage tall_picture() {
    artwork::RgbImage image;
    image.width = 512;
    image.height = 768;
    // Three bytes per pixel, row by row with no padding. The result is raw RGB; the tests encode
    // it themselves.
    image.pixels.resize(std::size_t{512} * 768 * 3);
    for (std::uint32_t y = 0; y < 768; ++y) {
        for (std::uint32_t x = 0; x < 512; ++x) {
            std::uint8_t* p = image.pixels.data() + (std::size_t{y} * 512 + x) * 3;
            // Dividing keeps both gradients inside a byte: 767 / 3 and 511 / 2 both give 255.
            // Since the colour changes along both axes, a crop from the wrong place or a turned
            // picture would give other cover bytes.
            p[0] = static_cast<std::uint8_t>(y / 3);
            p[1] = static_cast<std::uint8_t>(x / 2);
            p[2] = 90;
        }
    }
    return image;
}

// Must stay in step with the clients: another quality than 75, or another second argument to
// square_cover, would break the byte comparison although the picture looks the same.
std::string expected_cover(const artwork::RgbImage& picture) {
    return artwork::encode_jpeg(artwork::square_cover(picture, std::nullopt), 75).value();
}

TEST(Base64, DecodesLeniently) {
    // Two rows traced: "QQ" is 010000 010000, whose first eight bits are 0x41, "A", and the last
    // four are dropped. "/+/+" is 63, 62, 63, 62, which regroups to FF EF FE. In the row with
    // stray bytes, "-" and "_" are skipped like the tab and the colon, so the URL-safe alphabet is
    // not supported.
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"aGVsbG8=", "hello"},
        {"aGVs\r\nbG8=", "hello"},                 // broken over lines
        {"aG Vs bG8", "hello"},                    // no padding, blanks
        {"aGVsbG8=IGlnbm9yZWQ=", "hello"},         // the first "=" ends it
        {"a\tG-V_s:bG8=", "hello"},                // stray bytes skipped
        {"", ""},
        {"QQ", "A"},                               // leftover bits dropped
        {"/+/+", "\xFF\xEF\xFE"},
    };
    for (const auto& c : cases) EXPECT_EQ(base64_decode(c.input), c.expected) << c.input;
}

class ImageClients : public ::testing::Test {
protected:
    test::TempDir dir_;
    FakeLlmServer server_;
    // Has to stay below dir_, because members are initialised in the order of declaration. The
    // "kit" folder is not made here, so the clients must create it.
    fs::path cover_ = dir_ / "kit" / "cover.jpg";
};

TEST_F(ImageClients, StableDiffusionSwitchesModelThenPaints) {
    const artwork::RgbImage picture = tall_picture();
    std::string encoded = base64_encode(artwork::encode_png(picture).value());
    // Breaks the text into lines of 76 characters. The step is 78 because each insertion adds two
    // characters: the second line starts at 78 and ends at 154.
    for (std::size_t at = 76; at < encoded.size(); at += 78) encoded.insert(at, "\r\n");
    // Only the first entry of the list is used; the second would not decode to a picture.
    server_.set_reply("POST", "/sdapi/v1/txt2img",
                      FakeReply::json(200, Json{{"images", Json::array({encoded, "ignored"})}, {"info", "x"}}.dump()));
    const auto painted = generate_sd_webui_image(server_.base_url(), std::string("dream.safetensors"), "neon city",
                                                 default_negative_prompt, cover_);
    ASSERT_TRUE(painted.ok()) << painted.error();
    EXPECT_EQ(painted.value(), cover_.string());
    EXPECT_EQ(test::read_file(cover_), expected_cover(picture));
    const auto requests = server_.requests();
    // Guards the indexing below, and fixes that the model switch is one request of its own, sent
    // before the painting.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/sdapi/v1/options");
    EXPECT_EQ(requests[0].body, R"({"sd_model_checkpoint":"dream.safetensors"})");
    EXPECT_EQ(requests[1].path, "/sdapi/v1/txt2img");
    // Compared as text, so the order of the keys and the spelling 7.0 count as well as the values.
    EXPECT_EQ(requests[1].body,
              R"({"prompt":"neon city","negative_prompt":"blurry, low quality, distorted, signature","steps":25,)"
              R"("width":512,"height":512,"cfg_scale":7.0,"sampler_name":"Euler a"})");

    // No model: no switch; an empty negative prompt is sent as it is.
    server_.clear_log();
    // An empty model name is treated like no name at all: the one request logged is the painting
    // itself.
    ASSERT_TRUE(generate_sd_webui_image(server_.base_url() + "", std::string(""), "p", "", cover_).ok());
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(Json::parse(server_.requests()[0].body)["negative_prompt"], "");
}

TEST_F(ImageClients, StableDiffusionFailures) {
    const struct {
        FakeReply reply;
        std::string expected;
    } cases[] = {
        {FakeReply::json(500, "{}"), "SD WebUI returned status 500 Internal Server Error"},
        {FakeReply::json(200, R"({"nothing":1})"), "No images returned in response"},
        {FakeReply::json(200, R"({"images":[]})"), "Images array is empty"},
        {FakeReply::json(200, R"({"images":[3]})"), "Image is not a string"},
        {FakeReply::json(200, R"({"images":["bm90IGEgcGljdHVyZQ=="]})"), "Failed to load image: "},
    };
    // The rows go from the outside in: status, then the "images" key, its length, the type of its
    // first entry, and last whether the bytes are a picture. The first check that fails gives the
    // text.
    for (const auto& c : cases) {
        server_.set_reply("POST", "/sdapi/v1/txt2img", c.reply);
        const auto painted = generate_sd_webui_image(server_.base_url(), std::nullopt, "p", "", cover_);
        ASSERT_FALSE(painted.ok());
        // A prefix test, because the picture loader adds its own reason after "Failed to load
        // image: ".
        EXPECT_EQ(painted.error().rfind(c.expected, 0), 0u) << painted.error();
        // The fixture is new for this test and no case succeeds, so a cover found here could only
        // come from a failed call.
        EXPECT_FALSE(fs::exists(cover_));
    }
    const std::string closed = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
    const auto unreachable = generate_sd_webui_image(closed, std::nullopt, "p", "", cover_);
    EXPECT_EQ(unreachable.error().rfind("Failed to reach SD WebUI at " + closed + ": ", 0), 0u) << unreachable.error();
}

TEST_F(ImageClients, ImagesServiceInlineAndByAddress) {
    const artwork::RgbImage picture = tall_picture();
    const std::string png = artwork::encode_png(picture).value();
    // b64_json wins over url; nothing is fetched.
    server_.set_reply("POST", "/v1/images/generations",
                      FakeReply::json(200, Json{{"data", Json::array({{{"b64_json", base64_encode(png)},
                                                                        {"url", server_.base_url() + "/pic"}}})}}.dump()));
    ASSERT_TRUE(generate_local_api_image(server_.base_url(), "p", cover_).ok());
    // Parsed before comparing, so unlike the Stable Diffusion test the order of keys is left free.
    EXPECT_EQ(Json::parse(server_.requests()[0].body),
              Json::parse(R"({"prompt":"p","n":1,"size":"1024x1024","response_format":"b64_json"})"));
    // The single request is the proof that the url was left alone; a fetch of "/pic" would be
    // logged as a second one.
    EXPECT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(test::read_file(cover_), expected_cover(picture));

    // A url is fetched.
    fs::remove(cover_);
    FakeReply bytes = FakeReply::text(200, png);
    bytes.content_type = "image/png";
    server_.set_reply("GET", "/pic", bytes);
    server_.set_reply("POST", "/v1/images/generations",
                      FakeReply::json(200, Json{{"data", Json::array({{{"url", server_.base_url() + "/pic"}}})}}.dump()));
    ASSERT_TRUE(generate_local_api_image(server_.base_url(), "p", cover_).ok());
    EXPECT_EQ(test::read_file(cover_), expected_cover(picture));

    // A file:// address is never read.
    const fs::path secret = dir_ / "secret.png";
    // A valid picture is stored there on purpose: if the address were read, a cover would appear,
    // so the failure can't be blamed on bad contents.
    std::ofstream(secret, std::ios::binary) << png;
    // Removes the cover of the call before, which would otherwise make the last check fail.
    fs::remove(cover_);
    server_.set_reply("POST", "/v1/images/generations",
                      FakeReply::json(200, Json{{"data", Json::array({{{"url", "file://" + secret.string()}}})}}.dump()));
    EXPECT_FALSE(generate_local_api_image(server_.base_url(), "p", cover_).ok());
    EXPECT_FALSE(fs::exists(cover_));

    // An object under "data" is reported differently from an empty array, and an entry counts only
    // by the exact keys: "b64" is neither of them.
    const struct {
        std::string body;
        int status;
        std::string expected;
    } failures[] = {
        {"{}", 503, "Local image API returned status 503 Service Unavailable"},
        {R"({"data":{}})", 200, "No data in response"},
        {R"({"data":[]})", 200, "No images in response data"},
        {R"({"data":[{"b64":"x"}]})", 200, "Neither b64_json nor url found in response"},
    };
    for (const auto& c : failures) {
        server_.set_reply("POST", "/v1/images/generations", FakeReply::json(c.status, c.body));
        const auto painted = generate_local_api_image(server_.base_url(), "p", cover_);
        ASSERT_FALSE(painted.ok());
        EXPECT_EQ(painted.error(), c.expected);
    }
}

}  // namespace
}  // namespace tessaloom::auto_producer
