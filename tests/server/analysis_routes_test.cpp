/*
 * Calls analyze_detail directly, with no server in between, on paths in temporary directories, and
 * checks the JSON decoding of its request record. A path goes in inside a DetailScanRequest and an
 * HttpReply comes back: 200 with a status and a detail object for a readable file, 404 with a
 * fixed error body for what is refused. The decoding test needs no files and shows that a request
 * may be an object or an array.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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
    // The explicit length 7 keeps the embedded NUL and the /x after it; read as a C string the
    // path would end at /tmp, an existing directory.
    EXPECT_EQ(analyze_detail({std::string("/tmp\0/x", 7)}).status, 404);
}

TEST(AnalyzeDetailRoute, ExistingFileAnswersTheRecord) {
    test::TempDir dir;
    const auto path = dir / "Samples" / "Kick.wav";
    test::write_wav(path, test::sine(50, 48000, 0.2), {48000, 1, test::SampleEncoding::pcm16});
    const HttpReply reply = analyze_detail({path.string()});
    EXPECT_EQ(reply.status, 200);
    const Json body = Json::parse(reply.body);
    // Sorted keys would put detail first, so this fixes status as the first field written.
    EXPECT_EQ(body.begin().key(), "status");
    EXPECT_EQ(body.at("status"), "ok");
    EXPECT_EQ(body.at("detail").at("filepath"), path.string());
    // G1 is about 49 Hz and the next semitone about 51.9 Hz, so 50 Hz rounds down to G1.
    EXPECT_EQ(body.at("detail").at("note"), "G1");
    EXPECT_EQ(body.at("detail").at("stereo_width"), 0.0);
    EXPECT_EQ(body.at("detail").at("waveform").size(), 64u);
    // 32-bit floats reach the wire as the decimal of their 64-bit widening.
    EXPECT_NE(reply.body.find(R"("attack_ms":2.4000000953674316)"), std::string::npos);
    EXPECT_NE(reply.body.find(R"("bandwidth_hz":18000.0)"), std::string::npos);
}

// Only a readable, non-empty regular file gets a record; a readable file that is not a WAV
// (an MP3, an AIFF) still gets the fallback record.
TEST(AnalyzeDetailRoute, AnythingButAReadableFileIsNotFound) {
    test::TempDir dir;
    test::write_bytes(dir / "empty.wav", "");
    test::write_bytes(dir / "locked.wav", "RIFF");
    std::filesystem::permissions(dir / "locked.wav", std::filesystem::perms::none);
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0644), 0);
    // The FIFO has no writer and /dev/zero has no end, so code that opened or read them before
    // checking the file type could hang here.
    std::vector<std::string> refused = {dir.path().string(), (dir / "empty.wav").string(),
                                        (dir / "pipe.wav").string(), "/dev/null", "/dev/zero"};
    if (::geteuid() != 0) refused.push_back((dir / "locked.wav").string());  // root reads anything
    for (const std::string& path : refused) {
        const HttpReply reply = analyze_detail({path});
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_EQ(reply.body, R"({"error":"File not found"})") << path;
    }

    test::write_bytes(dir / "song.mp3", std::string("ID3\x03\0\0\0\0\0\0", 10) + std::string(400, '\0'));
    const HttpReply mp3 = analyze_detail({(dir / "song.mp3").string()});
    EXPECT_EQ(mp3.status, 200);
    const Json detail = Json::parse(mp3.body).at("detail");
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
    // The path is required, and an array with an extra element is refused rather than cut short.
    EXPECT_FALSE(records::decode_json_text<DetailScanRequest>(R"({})").ok());
    EXPECT_FALSE(records::decode_json_text<DetailScanRequest>(R"(["/b.wav", 1])").ok());
}

}  // namespace
}  // namespace tessaloom
