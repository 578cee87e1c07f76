#include <gtest/gtest.h>

#include "server/analysis_routes.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

TEST(AnalyzeDetailRoute, MissingPathIs404) {
    test::TempDir dir;
    const HttpReply reply = analyze_detail({(dir / "gone.wav").string()});
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, R"({"error":"File not found"})");
    EXPECT_EQ(analyze_detail({std::string("/tmp\0/x", 7)}).status, 404);
}

TEST(AnalyzeDetailRoute, ExistingFileAnswersTheRecord) {
    test::TempDir dir;
    const auto path = dir / "Samples" / "Kick.wav";
    test::write_wav(path, test::sine(50, 48000, 0.2), {48000, 1, test::SampleEncoding::pcm16});
    const HttpReply reply = analyze_detail({path.string()});
    EXPECT_EQ(reply.status, 200);
    const Json body = Json::parse(reply.body);
    EXPECT_EQ(body.begin().key(), "status");
    EXPECT_EQ(body.at("status"), "ok");
    EXPECT_EQ(body.at("detail").at("filepath"), path.string());
    EXPECT_EQ(body.at("detail").at("note"), "G1");
    EXPECT_EQ(body.at("detail").at("stereo_width"), 0.0);
    EXPECT_EQ(body.at("detail").at("waveform").size(), 64u);
    // 32-bit floats reach the wire as the decimal of their 64-bit widening.
    EXPECT_NE(reply.body.find(R"("attack_ms":2.4000000953674316)"), std::string::npos);
    EXPECT_NE(reply.body.find(R"("bandwidth_hz":18000.0)"), std::string::npos);
}

TEST(AnalyzeDetailRoute, FolderPathGetsTheNonWavRecord) {
    test::TempDir dir;
    const HttpReply reply = analyze_detail({dir.path().string()});
    EXPECT_EQ(reply.status, 200);
    const Json detail = Json::parse(reply.body).at("detail");
    EXPECT_EQ(detail.at("duration"), 0.5);
    EXPECT_EQ(detail.at("sample_rate"), 44100);
}

TEST(AnalyzeDetailRoute, RequestRecordForms) {
    auto object = records::decode_json_text<DetailScanRequest>(R"({"filepath":"/a.wav","extra":{"x":[1]}})");
    ASSERT_TRUE(object.ok()) << object.message;
    EXPECT_EQ(object.value->filepath, "/a.wav");
    auto array = records::decode_json_text<DetailScanRequest>(R"(["/b.wav"])");
    ASSERT_TRUE(array.ok()) << array.message;
    EXPECT_EQ(array.value->filepath, "/b.wav");
    EXPECT_FALSE(records::decode_json_text<DetailScanRequest>(R"({})").ok());
    EXPECT_FALSE(records::decode_json_text<DetailScanRequest>(R"(["/b.wav", 1])").ok());
}

}  // namespace
}  // namespace tessaloom
