// Local image engine detection against scriptable fake servers on loopback (never the real ports
// 7860, 8188 or 1234), and the checkpoint search over folders made in the test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "auto_producer/image_engines.h"
#include "support/fake_llm_server.h"
#include "support/free_port.h"
#include "support/scoped_variable.h"
#include "support/temp_env.h"

namespace tessaloom::auto_producer {
namespace {

namespace fs = std::filesystem;
using testing::FakeLlmServer;
using testing::FakeReply;

// Points the detection at chosen addresses and folders through environment variables, runs it, and
// checks the resulting summary. The fixture starts with the three engines at unused loopback ports
// and no model folders set, so a test switches on only what it needs by putting a fake server's
// address or a folder into a variable. The variables are read at detection time, so they must be
// set before the call. Checks on the servers' logs show which requests were skipped after a bad
// answer. The checkpoint search works on file names in folders made by the test.
class ImageEngineDetection : public ::testing::Test {
protected:
    void SetUp() override {
    }

    // Nobody accepts connections on such a port, so a probe fails at once and doesn't run into its
    // time-out.
    static std::string nothing_listening() {
        return "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
    }

    // Passes an empty drive list, so that disks mounted on the machine running the tests can't add
    // checkpoints to the result.
    static LocalImageEngines detect() {
        return detect_local_image_engines([] { return std::vector<fs::path>{}; });
    }

    // The content is a single letter, which is enough because the search goes by folder and ending
    // and does not look inside.
    static void touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }

    // Declared first, so it is set up before the variables below and torn down after them.
    test::TempEnv env_;
    test::ScopedVariable sd_webui_url_{"SD_WEBUI_URL", nothing_listening()};
    test::ScopedVariable comfyui_url_{"COMFYUI_URL", nothing_listening()};
    test::ScopedVariable local_api_url_{"LOCAL_IMAGE_API_URL", nothing_listening()};
    // No value means the variable is removed, which keeps model folders configured on the test
    // machine out of the search.
    test::ScopedVariable sd_models_{"SD_MODELS_PATH", std::nullopt};
    test::ScopedVariable comfyui_models_{"COMFYUI_MODELS_PATH", std::nullopt};
};

TEST_F(ImageEngineDetection, NothingRunning) {
    const LocalImageEngines engines = detect();
    EXPECT_FALSE(engines.sd_webui_available);
    EXPECT_FALSE(engines.comfyui_available);
    EXPECT_FALSE(engines.local_api_available);
    EXPECT_TRUE(engines.sd_models.empty());
    EXPECT_FALSE(engines.current_sd_model.has_value());
    EXPECT_TRUE(engines.comfyui_models.empty());
    EXPECT_TRUE(engines.disk_checkpoints.empty());
    EXPECT_EQ(engines.recommended_engine, "procedural");
    // The address is reported even though nothing answered there.
    EXPECT_EQ(engines.sd_webui_url, std::getenv("SD_WEBUI_URL"));

    // Unset variables give the loopback defaults (nothing listens on them in the test network).
    for (test::ScopedVariable* url : {&sd_webui_url_, &comfyui_url_, &local_api_url_}) url->set(std::nullopt);
    const LocalImageEngines defaults = detect();
    EXPECT_EQ(defaults.sd_webui_url, "http://127.0.0.1:7860");
    EXPECT_EQ(defaults.comfyui_url, "http://127.0.0.1:8188");
    EXPECT_EQ(defaults.local_api_url, "http://127.0.0.1:1234");
    // A value that is not valid UTF-8 counts as unset.
    comfyui_url_.set("http://127.0.0.1:\xFF");
    // The broken value is replaced by the default as a whole; the readable part in front of the
    // bad byte is not kept.
    EXPECT_EQ(detect().comfyui_url, "http://127.0.0.1:8188");
}

TEST_F(ImageEngineDetection, StableDiffusionModelsAndCheckpoint) {
    FakeLlmServer sd;
    sd.set_reply("GET", "/sdapi/v1/sd-models",
                 FakeReply::json(200, R"([{"title":"dream.safetensors [abc]","model_name":"dream"},)"
                                      R"({"model_name":"only_name"},{"title":7,"model_name":"skipped"},)"
                                      R"("not an object",{"title":"last.ckpt"}])"));
    // The options answer counts whatever its status.
    sd.set_reply("GET", "/sdapi/v1/options", FakeReply::json(500, R"({"sd_model_checkpoint":"dream.safetensors"})"));
    sd_webui_url_.set(sd.base_url());
    const LocalImageEngines engines = detect();
    EXPECT_TRUE(engines.sd_webui_available);
    // Five entries give three names. The title is preferred, and model_name stands in only when
    // there is no title: the entry with title 7 is dropped, not listed as "skipped". The plain
    // string is passed over without spoiling the rest.
    EXPECT_EQ(engines.sd_models, (std::vector<std::string>{"dream.safetensors [abc]", "only_name", "last.ckpt"}));
    EXPECT_EQ(engines.current_sd_model, "dream.safetensors");
    EXPECT_EQ(engines.recommended_engine, "sd_webui");
    EXPECT_EQ(engines.sd_webui_url, sd.base_url());
}

TEST_F(ImageEngineDetection, StableDiffusionAnswersThatDoNotCount) {
    FakeLlmServer sd;
    sd.set_reply("GET", "/sdapi/v1/sd-models", FakeReply::json(500, "[]"));
    sd.set_reply("GET", "/sdapi/v1/options", FakeReply::json(200, R"({"sd_model_checkpoint":"x"})"));
    sd_webui_url_.set(sd.base_url());
    LocalImageEngines engines = detect();
    EXPECT_FALSE(engines.sd_webui_available);
    EXPECT_FALSE(engines.current_sd_model.has_value());
    // The model list decides about availability; once it fails, the options are not asked for,
    // even though a usable answer was waiting.
    EXPECT_TRUE(sd.requests_to("GET", "/sdapi/v1/options").empty());

    // A 2xx list that is no array: available with no models; options not an object: no model.
    sd.set_reply("GET", "/sdapi/v1/sd-models", FakeReply::json(200, R"({"models":[]})"));
    sd.set_reply("GET", "/sdapi/v1/options", FakeReply::json(200, R"({"sd_model_checkpoint":12})"));
    engines = detect();
    EXPECT_TRUE(engines.sd_webui_available);
    EXPECT_TRUE(engines.sd_models.empty());
    // The value 12 is not a string, so it counts as no checkpoint.
    EXPECT_FALSE(engines.current_sd_model.has_value());
}

TEST_F(ImageEngineDetection, AddressUsedUnchanged) {
    FakeLlmServer sd;
    sd_webui_url_.set(sd.base_url() + "/");
    const LocalImageEngines engines = detect();
    EXPECT_EQ(engines.sd_webui_url, sd.base_url() + "/");
    const auto requests = sd.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The path is simply appended, so the slash at the end of the address shows up doubled. The
    // single request also shows that a 404 ends the probing of this engine.
    EXPECT_EQ(requests[0].path, "//sdapi/v1/sd-models");
    EXPECT_FALSE(engines.sd_webui_available);  // the fake answers 404 there
}

TEST_F(ImageEngineDetection, ComfyUiAndTheImagesService) {
    FakeLlmServer comfy;
    comfy.serve_comfyui({"sdxl.safetensors", "v15.ckpt"});
    comfyui_url_.set(comfy.base_url());
    LocalImageEngines engines = detect();
    EXPECT_TRUE(engines.comfyui_available);
    EXPECT_EQ(engines.comfyui_models, (std::vector<std::string>{"sdxl.safetensors", "v15.ckpt"}));
    EXPECT_EQ(engines.recommended_engine, "comfyui");

    // A checkpoint list that is an object, or holds a non-string: available, no models.
    for (const char* body : {R"({"a":1})", R"(["ok",3])"}) {
        // One wrong entry discards the whole list: ["ok",3] gives no models, not "ok". The Stable
        // Diffusion list is more lenient and skips single entries.
        comfy.set_reply("GET", "/models/checkpoints", FakeReply::json(200, body));
        engines = detect();
        EXPECT_TRUE(engines.comfyui_available) << body;
        EXPECT_TRUE(engines.comfyui_models.empty()) << body;
    }
    // Statistics outside 2xx: not available and not asked further.
    comfy.set_reply("GET", "/system_stats", FakeReply::json(503, "{}"));
    // The detections above did ask for the checkpoints, so the log must be emptied for the next
    // check to mean anything.
    comfy.clear_log();
    EXPECT_FALSE(detect().comfyui_available);
    EXPECT_TRUE(comfy.requests_to("GET", "/models/checkpoints").empty());

    // Only the images service answers.
    FakeLlmServer images;
    images.serve_images_service({"flux"});
    local_api_url_.set(images.base_url());
    // ComfyUI still answers 503 from the step before, which leaves the images service as the only
    // candidate.
    engines = detect();
    EXPECT_TRUE(engines.local_api_available);
    EXPECT_EQ(engines.recommended_engine, "local_api");

    // Stable Diffusion and ComfyUI together: Stable Diffusion is recommended.
    FakeLlmServer sd;
    sd.serve_sd_webui({"a.safetensors"}, "a.safetensors");
    // Brings ComfyUI back after the 503. Its empty model list does not make it unavailable.
    comfy.serve_comfyui({});
    sd_webui_url_.set(sd.base_url());
    engines = detect();
    EXPECT_TRUE(engines.sd_webui_available && engines.comfyui_available && engines.local_api_available);
    EXPECT_EQ(engines.recommended_engine, "sd_webui");
}

TEST_F(ImageEngineDetection, AHungServerIsGivenUpAfterTheProbeTimeOut) {
    FakeLlmServer hung;
    hung.set_reply("GET", "/sdapi/v1/sd-models", FakeReply::hanging());
    sd_webui_url_.set(hung.base_url());
    const auto start = std::chrono::steady_clock::now();
    const LocalImageEngines engines = detect();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Lets the held reply go only after the time is taken, so this does not count towards it, and
    // before the fake goes out of scope.
    hung.release_hangs();
    EXPECT_FALSE(engines.sd_webui_available);
    // The lower bound shows that the probe really waited and did not fail early; the upper one
    // shows that it gave up. Both leave room for a slow machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1400));
    EXPECT_LT(elapsed, std::chrono::milliseconds(3500));
}

TEST_F(ImageEngineDetection, CheckpointFilesInSearchOrder) {
    const fs::path home = env_.home();
    touch(home / "models" / "checkpoints" / "a.safetensors");
    touch(home / "models" / "checkpoints" / "UPPER.SAFETENSORS");           // capitals: not counted
    touch(home / "models" / "checkpoints" / "deeper" / "nested.ckpt");      // no descent
    touch(home / "models" / "checkpoints" / "notes.txt");
    touch(home / "stable-diffusion-webui" / "models" / "Stable-diffusion" / "b.ckpt");
    touch(home / ".cache" / "models" / "c.safetensors");
    touch(env_.root() / "extra" / "d.ckpt");
    const fs::path drive = env_.root() / "drive";
    touch(drive / "Stable-Diffusion" / "models" / "Stable-diffusion" / "e.safetensors");
    // Differs from the folder above only in capitals, and the expected list lacks its file. This
    // relies on a case-sensitive file system; elsewhere both paths would be the same folder.
    touch(drive / "stable-diffusion" / "models" / "stable-diffusion" / "wrong_case.safetensors");
    touch(drive / "ComfyUI" / "models" / "checkpoints" / "f.ckpt");
    sd_models_.set((home / "models" / "checkpoints").string());  // listed twice
    comfyui_models_.set((env_.root() / "extra").string());

    // The first drive does not exist, and must be passed over without stopping the search of the
    // second.
    const LocalImageEngines engines =
        detect_local_image_engines([&] { return std::vector<fs::path>{env_.root() / "missing-drive", drive}; });
    // The order is the folders under HOME (a, b, c), SD_MODELS_PATH (a again), COMFYUI_MODELS_PATH
    // (d), then the drives (e, f). Repeats are kept, so the same file appears twice when two
    // settings lead to it.
    EXPECT_EQ(engines.disk_checkpoints, (std::vector<std::string>{"a.safetensors", "b.ckpt", "c.safetensors",
                                                                  "a.safetensors", "d.ckpt", "e.safetensors",
                                                                  "f.ckpt"}));
    EXPECT_EQ(engines.recommended_engine, "procedural");  // files on disk do not count

    // The drives come from the volumes layer by default: every volume that is a folder.
    const fs::path volumes = env_.root() / "volumes";
    touch(volumes / "SAMPLES" / "models" / "checkpoints" / "g.safetensors");
    touch(volumes / "not-a-drive.txt");
    test::ScopedVariable volume_root("TESSALOOM_VOLUME_ROOT", volumes.string());
    // The text file beside the folder is not taken for a drive.
    EXPECT_EQ(mounted_drive_roots(), std::vector<fs::path>{volumes / "SAMPLES"});
    // Drives are searched last, so the file on the volume ends the list whatever the other folders
    // hold.
    EXPECT_EQ(detect_local_image_engines().disk_checkpoints.back(), "g.safetensors");

    // Without HOME the per-user folders are not searched.
    test::ScopedVariable no_home("HOME", std::nullopt);
    // "a.safetensors" is still found, now only once, through SD_MODELS_PATH, which points at the
    // same folder. The drive files are gone because detect() passes no drives.
    EXPECT_EQ(detect().disk_checkpoints, (std::vector<std::string>{"a.safetensors", "d.ckpt"}));
}

}  // namespace
}  // namespace tessaloom::auto_producer
