/*
 * Calls the dialog route handlers directly and compares their JSON bodies with what a scripted
 * dialog service was told to return. The fixture installs that service before each test and
 * removes it afterwards, so a test sets the answer first, calls the handler, then reads back the
 * title and filters the handler passed on. The duplicate query test goes over HTTP instead,
 * because it concerns the raw query string.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "base/json.h"
#include "platform/dialogs.h"
#include "server/dialog_routes.h"
#include "support/temp_env.h"
#include "support/test_server.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

// Answers with scripted choices and remembers what it was asked.
class ScriptedDialogs final : public platform::DialogService {
public:
    // An empty optional stands for a cancelled dialog, and all three answers start that way, so an
    // unscripted test sees a cancel. An engaged but empty files list is a different answer and
    // counts as success.
    std::optional<std::filesystem::path> folder;
    std::optional<std::filesystem::path> file;
    std::optional<std::vector<std::filesystem::path>> files;
    std::optional<std::string> last_title;
    std::vector<platform::FileFilter> last_filters;

    std::optional<std::filesystem::path> choose_folder() override { return folder; }
    std::optional<std::filesystem::path> choose_file(const std::optional<std::string>& title,
                                                     const std::vector<platform::FileFilter>& filters) override {
        last_title = title;
        last_filters = filters;
        return file;
    }
    std::optional<std::vector<std::filesystem::path>> choose_files(const std::vector<platform::FileFilter>& filters) override {
        last_filters = filters;
        return files;
    }
};

class DialogRoutes : public ::testing::Test {
protected:
    // The service is registered through a free function and not held by the fixture alone, so it
    // would stay in place after the test if TearDown did not clear it.
    void SetUp() override { platform::set_dialog_service(dialogs_); }
    void TearDown() override { platform::set_dialog_service(nullptr); }
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    test::TempDir dir_;
};

TEST_F(DialogRoutes, CancelledShapes) {
    EXPECT_EQ(pick_folder().body, R"({"status":"cancelled"})");
    EXPECT_EQ(pick_file({}).body, R"({"status":"cancelled"})");
    EXPECT_EQ(pick_multiple_files().body, R"({"status":"cancelled","file_paths":[],"samples":[]})");
}

TEST_F(DialogRoutes, OnlyTheExactKindImageOpensTheImageDialog) {
    // Only the path is scripted. No such file is written to dir_, so both kinds of request must
    // answer without it existing.
    dialogs_->file = dir_ / "cover.png";
    auto image = Json::parse(pick_file({std::string("image")}).body);
    EXPECT_EQ(image.dump(), Json({{"status", "success"}, {"file_path", (dir_ / "cover.png").string()}}).dump());
    EXPECT_EQ(dialogs_->last_title, "Choose cover artwork");
    EXPECT_EQ(dialogs_->last_filters.at(0).name, "Images");

    for (std::optional<std::string> kind : {std::optional<std::string>(), std::optional<std::string>("Image"),
                                            std::optional<std::string>("audio")}) {
        auto audio = Json::parse(pick_file({kind}).body);
        // The image request above left a title behind, so an empty one here shows that this call
        // passed none.
        EXPECT_FALSE(dialogs_->last_title.has_value());
        EXPECT_EQ(dialogs_->last_filters.at(0).name, "Audio Files");
        ASSERT_EQ(audio.size(), 3u);
        EXPECT_TRUE(audio.contains("sample"));
        EXPECT_EQ(audio["sample"]["filename"], "cover.png");
    }
}

TEST_F(DialogRoutes, SeveralFilesAnswerPathsAndRecordsInDialogOrder) {
    // The order b, a, c is neither ascending nor descending, so a reply that sorted the paths
    // would fail.
    std::vector<std::filesystem::path> chosen = {dir_ / "b_snare.wav", dir_ / "a_kick.wav", dir_ / "c_hat.wav"};
    for (const auto& path : chosen) test::write_wav(path, test::sine(440.0, 44100, 0.1), test::WavSpec{});
    dialogs_->files = chosen;
    auto reply = Json::parse(pick_multiple_files().body);
    ASSERT_EQ(reply["file_paths"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reply["file_paths"][i], chosen[i].string());
        EXPECT_EQ(reply["samples"][i]["filepath"], chosen[i].string());
    }

    dialogs_->files = std::vector<std::filesystem::path>{};
    EXPECT_EQ(pick_multiple_files().body, R"({"status":"success","file_paths":[],"samples":[]})");
}

TEST_F(DialogRoutes, PathsThatAreNotUtf8BecomeReplacementCharacters) {
    // The byte 0xFF cannot occur in UTF-8. The reply carries U+FFFD in its place, the three bytes
    // EF BF BD for the single bad one.
    dialogs_->folder = std::filesystem::path("/tmp/bad\xff" "name");
    EXPECT_EQ(Json::parse(pick_folder().body)["folder_path"], "/tmp/bad\xEF\xBF\xBDname");
}

TEST_F(DialogRoutes, DuplicateKindIsRefusedByTheQueryReader) {
    test::TempEnv env;
    // Declared after env so that the server is destroyed first, while the environment still
    // exists.
    testing::TestServer server(make_app_state());
    auto response = testing::raw_request(
        server.port(), testing::make_request("GET", "/api/pick-file?kind=image&kind=audio", {{"Host", "localhost"}}));
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.body, "Failed to deserialize query string: duplicate field `kind`");
}

}  // namespace
}  // namespace tessaloom
