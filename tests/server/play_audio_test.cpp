// Serving audio and image files to the page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "server/library_routes.h"
#include "support/temp_env.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// a test reads it. Binary mode keeps them as given.
void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Calls the handler directly, without a server.
HttpReply play(const std::string& filepath) { return play_audio(PlayQuery{filepath}); }

TEST(PlayAudio, ServesTheWholeFileWithTheTypeOfItsExtension) {
    test::TempDir dir;
    struct Case {
        const char* name;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"kick.WAV", "audio/wav"},         {"pad.aif", "audio/aiff"},       {"pad.aiff", "audio/aiff"},
        {"vox.mp3", "audio/mpeg"},         {"loop.flac", "application/octet-stream"},
        {"loop.ogg", "application/octet-stream"},                            {"cover.jpg", "image/jpeg"},
        {"cover.JPEG", "image/jpeg"},      {"cover.png", "image/png"},      {"cover.webp", "image/webp"},
        {"cover.gif", "image/gif"},        {"cover.bmp", "image/bmp"},      {"cover.tif", "image/tiff"},
        {"cover.tiff", "image/tiff"},      {"notes-not-audio.wav", "audio/wav"},  // nothing looks inside
    };
    // The ending decides the type whatever its case; .flac and .ogg are served under the generic
    // byte type.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name makes each body different, and the NUL and 0xff at the end show that the
        // content is passed on as raw bytes.
        const std::string bytes = std::string("bytes of ") + c.name + std::string("\0\xff", 2);
        write_file(dir / c.name, bytes);
        const HttpReply reply = play((dir / c.name).string());
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.content_type, c.type);
        EXPECT_EQ(reply.body, bytes);
    }
}

TEST(PlayAudio, Refusals) {
    test::TempDir dir;
    // These files exist, so their 403 comes from the name and not from a missing file. For
    // fs::path, .wav is a name with no extension, and the extension of kick. is a bare dot.
    for (const char* name : {"a.m4a", "notes.txt", "noext", ".wav", "kick."}) write_file(dir / name, "x");
    fs::create_directories(dir / "folder.wav");
    struct Case {
        std::string path;
        int status;
        const char* body;
    };
    // The ending is judged before the file is looked for: an empty path gets 403 and a missing
    // .wav gets 404. With a NUL inside, the ending of the whole text counts, so a.wav, NUL, .txt
    // is refused for its .txt.
    const std::vector<Case> cases = {
        {(dir / "a.m4a").string(), 403, "Only audio and image files can be played"},
        {(dir / "notes.txt").string(), 403, "Only audio and image files can be played"},
        {(dir / "noext").string(), 403, "Only audio and image files can be played"},
        {(dir / ".wav").string(), 403, "Only audio and image files can be played"},
        {(dir / "kick.").string(), 403, "Only audio and image files can be played"},
        {"", 403, "Only audio and image files can be played"},
        {(dir / "folder.wav").string(), 404, "File not found"},
        {(dir / "missing.wav").string(), 404, "File not found"},
        {(dir / "a.wav").string() + std::string("\0.txt", 5), 403, "Only audio and image files can be played"},
        {(dir / "noext").string() + std::string("\0.wav", 5), 404, "File not found"},  // never reaches noext
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpReply reply = play(c.path);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8");
    }
    // No filepath at all gives 400, unlike the empty one above, which gives 403.
    const HttpReply missing = play_audio(PlayQuery{});
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.body, "Missing filepath");
}

TEST(PlayAudio, PastedPathsAreCleanedFirst) {
    test::TempDir dir;
    write_file(dir / "my kick.wav", "RIFF");
    const std::string path = (dir / "my kick.wav").string();
    std::string escaped = path;
    escaped.replace(escaped.find("my kick"), 7, "my\\ kick");
    for (const std::string& pasted : {"  \"" + path + "\" ", "'" + path + "'", "file://" + path, escaped}) {
        SCOPED_TRACE(pasted);
        EXPECT_EQ(play(pasted).status, 200);
    }
    std::string percent = "file://" + path;
    percent.replace(percent.find("my kick"), 7, "my%20kick");
    EXPECT_EQ(play(percent).status, 404);  // escapes beyond the query string's own are not decoded
}

TEST(PlayAudio, LinkIsServedWithTheTypeOfItsOwnName) {
    test::TempDir dir;
    write_file(dir / "art.png", "PNG bytes");
    fs::create_symlink(dir / "art.png", dir / "cover.jpg");
    const HttpReply reply = play((dir / "cover.jpg").string());
    EXPECT_EQ(reply.status, 200);
    // The link's .jpg sets the type, although the bytes come from a target that ends in .png.
    EXPECT_EQ(reply.content_type, "image/jpeg");
    EXPECT_EQ(reply.body, "PNG bytes");
}

TEST(PlayAudio, UnreadableFileCannotBeOpened) {
    // Root is not held back by permission bits, so the open would succeed and the expected 500
    // would not come.
    if (::geteuid() == 0) GTEST_SKIP() << "root opens files without permission";
    test::TempDir dir;
    write_file(dir / "locked.wav", "RIFF");
    // The name and the file pass the earlier checks, so the failure comes at the open. Removing
    // the file later needs rights on the folder, not on the file.
    fs::permissions(dir / "locked.wav", fs::perms::none);
    const HttpReply reply = play((dir / "locked.wav").string());
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "Cannot open file");
}

TEST(PlayAudio, SixteenPadsAtOnceEachGetTheirOwnFile) {
    test::TempDir dir;
    std::vector<std::string> paths;
    for (int pad = 0; pad < 16; ++pad) {
        paths.push_back((dir / ("pad" + std::to_string(pad) + ".wav")).string());
        // Length and letter both differ per pad, from 100000 bytes of a to 100015 bytes of p, so a
        // mixed-up reply shows.
        write_file(paths.back(), std::string(100000 + pad, static_cast<char>('a' + pad)));
    }
    // Sized up front so that each thread writes to its own element, with no reallocation and no
    // lock needed.
    std::vector<HttpReply> replies(16);
    std::vector<std::thread> threads;
    for (int pad = 0; pad < 16; ++pad) threads.emplace_back([&, pad] { replies[pad] = play(paths[pad]); });
    for (auto& thread : threads) thread.join();
    for (int pad = 0; pad < 16; ++pad) {
        EXPECT_EQ(replies[pad].status, 200);
        EXPECT_EQ(replies[pad].body.size(), 100000u + pad);
        EXPECT_EQ(replies[pad].body.front(), static_cast<char>('a' + pad));
    }
}

}  // namespace
}  // namespace tessaloom
