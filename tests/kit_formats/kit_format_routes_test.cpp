/*
 * Holds the HTTP export and import routes to the same answers as the headless conversion. In the
 * first test a request text goes both through `post`, to the server owned by the fixture, and
 * through a headless run, and the replies are compared as parsed JSON or as exact text. An export
 * writes to disk, so the two runs of one request leave two folders, whose files are compared as
 * well. The second test sends bodies of the wrong shape and checks the HTTP status and a fragment
 * of the error text.
 */
#include <gtest/gtest.h>

#include "kit_formats/kit_formats_fixtures.h"
#include "server/app_state.h"
#include "support/temp_env.h"
#include "support/test_server.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

class KitFormatRoutes : public ::testing::Test {
protected:
    testing::TestServer server_{AppState{}};
    test::TempDir dir_;

    // The connection goes to the port the server reports, while the Host header is a fixed text
    // naming 8001, so the two need not agree.
    testing::RawResponse post(const std::string& path, const std::string& body) {
        return testing::raw_request(
            server_.port(), testing::make_request("POST", path,
                                                  {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}}, body));
    }
};

TEST_F(KitFormatRoutes, HttpAndHeadlessGiveTheSameResults) {
    const fs::path source = dir_ / "Rim Shot.wav";
    test::write_wav(source, test::sine(900, 48000, 0.1, 0.5, 2), {48000, 2, test::SampleEncoding::pcm24});
    // Both runs get this one request, output folder included, which is why the second has to find
    // a new folder name.
    const Json request = test::export_request("flstudio", "Parity", dir_ / "out", {source});

    const auto headless = test::headless_export(request);
    ASSERT_EQ(headless.exit_status, 0) << headless.line;
    const auto http = post("/api/kit-formats/export", request.dump());
    ASSERT_EQ(http.status, 200);
    // The second export of the same kit lands beside the first, under the suffixed name.
    Json from_headless = Json::parse(headless.line);
    Json from_http = Json::parse(http.body);
    const std::string first = from_headless.at("output_folder");
    const std::string second = from_http.at("output_folder");
    // `rfind` with position 0 can match at the start alone, so this is a prefix test: for a first
    // folder `X` the second must begin with `X - `.
    EXPECT_EQ(second.rfind(first + " - ", 0), 0u) << second;
    EXPECT_EQ(test::read_file(fs::path(first) / "kit.json"), test::read_file(fs::path(second) / "kit.json"));
    EXPECT_EQ(test::read_file(fs::path(first) / "Samples" / "001_Rim Shot.wav"),
              test::read_file(fs::path(second) / "Samples" / "001_Rim Shot.wav"));
    // The folder name is the one field allowed to differ, so it is dropped from both before the
    // whole replies are compared.
    from_headless.erase("output_folder");
    from_http.erase("output_folder");
    EXPECT_EQ(from_headless, from_http);

    // Imports and failures answer byte for byte alike.
    for (const std::string& body : {Json{{"source_dir", first}}.dump(), Json{{"source_dir", (dir_ / "none").string()}}.dump(),
                                    Json{{"source_dir", dir_.path().string()}, {"extra", {1, 2}}}.dump()}) {
        EXPECT_EQ(post("/api/kit-formats/import", body).body, test::run_headless_text(HeadlessMode::import_folder, body).line)
            << body;
    }
    // A refused export is still HTTP 200, with the failure in the body. The third body gives the
    // record as an array, its four values standing for the fields by position instead of by name.
    for (const std::string& body : {std::string(R"({"format_id": "op1", "kit_name": "K", "sample_paths": []})"),
                                    std::string(R"({"format_id": "OP1", "kit_name": "K", "sample_paths": ["/x.wav"], "vibe": "dusty"})"),
                                    std::string(R"(["mpc-sample", "K", "", ["/nowhere.wav"]])")}) {
        const auto reply = post("/api/kit-formats/export", body);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, test::run_headless_text(HeadlessMode::export_kit, body).line) << body;
    }
    EXPECT_EQ(post("/api/kit-formats/export", R"({"format_id": "op1", "kit_name": "K", "sample_paths": []})").body,
              R"({"status":"error","message":"Select 1–128 sounds. Split larger collections into kits."})");
}

TEST_F(KitFormatRoutes, BodiesThatDoNotFitTheRecordAreRefusedBeforeTheHandler) {
    struct Case {
        std::string body;
        int status;
        std::string text_part;
    };
    // A missing field, a null where text is expected, a short array and a bare string are valid
    // JSON of the wrong shape and give 422; the cut-off text is not JSON at all and gives 400. An
    // empty `text_part` is found in every string, so the last case checks the status alone.
    const Case cases[] = {
        {R"({"format_id": "op1", "kit_name": "K"})", 422, "sample_paths"},
        {R"({"format_id": "op1", "kit_name": "K", "output_dir": null, "sample_paths": []})", 422, "output_dir"},
        {R"(["op1", "K", ""])", 422, "struct ExportRequest with 4 elements"},
        {R"("op1")", 422, "struct ExportRequest"},
        {R"({"format_id": )", 400, ""},
    };
    for (const Case& c : cases) {
        const auto reply = post("/api/kit-formats/export", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_NE(reply.body.find(c.text_part), std::string::npos) << reply.body;
    }
    EXPECT_EQ(post("/api/kit-formats/import", "{}").status, 422);
    // The trailing space pins the singular: `1 elements` would not match it.
    EXPECT_NE(post("/api/kit-formats/import", "[]").body.find("struct ImportRequest with 1 element "), std::string::npos);
    EXPECT_EQ(post("/api/kit-formats/import", "[]").body.find("1 elements"), std::string::npos);
}

}  // namespace
}  // namespace tessaloom
