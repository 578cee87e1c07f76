/*
 * Drives the kit download route over HTTP against a temporary home folder and checks the reply,
 * the copied folder, the zip archive and the folder shown to the user. Kits come from the sync
 * route of the same server, so the tests run on folders the application itself wrote. A stub
 * xdg-open logs its arguments to a file, and the fixture counts the reveals it expects so that it
 * can wait for those separate processes. Archives are checked twice, by the unzip tool and by
 * reading them with libzip.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "records/record_codec.h"
#include "server/app_state.h"
#include "support/kit_files.h"
#include "support/scoped_variable.h"
#include "support/temp_env.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// The regular files below `folder`, by relative path, with their bytes.
std::map<std::string, std::string> files_below(const fs::path& folder) {
    // Keys use forward slashes, so after a folder prefix is added they can be compared directly
    // with zip entry names. Folders are left out, which means an empty folder does not show up
    // here.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).generic_string()] = test::read_file(entry.path());
    }
    return files;
}

// names holds the entries in archive order, folders included, while files holds only the
// non-folder entries. all_deflated is cleared by the first file stored another way, so it also
// stays true for an archive without files; check names or files along with it.
struct ArchiveContents {
    std::vector<std::string> names;
    std::map<std::string, std::string> files;  // by name
    bool all_deflated = true;
};

ArchiveContents read_archive(const fs::path& path) {
    ArchiveContents contents;
    int error = 0;
    // ZIP_CHECKCONS makes libzip compare the central directory with the local headers and refuse a
    // mismatch. An archive that is refused or absent gives empty contents and no error, so a
    // caller has to assert that something was read.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) return contents;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        const std::string name = stat.name;
        contents.names.push_back(name);
        // Folder entries end in a slash and have no data. Skipping them before the compression
        // check matters, because a folder stored without deflate would otherwise clear
        // all_deflated.
        if (name.back() == '/') continue;
        if (stat.comp_method != ZIP_CM_DEFLATE) contents.all_deflated = false;
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file != nullptr) {
            zip_fread(file, bytes.data(), bytes.size());
            zip_fclose(file);
        }
        contents.files[name] = bytes;
    }
    // Closes the archive without writing anything back, which suits a read-only look.
    zip_discard(archive);
    return contents;
}

bool unzip_tests_clean(const fs::path& archive) {
    // The -t option makes unzip extract in memory and verify the checksums, and it exits with 0
    // only when nothing is wrong. The single quotes keep names such as "Boom Kit.zip" in one
    // argument, so the path itself must not contain a single quote.
    const std::string command = "unzip -tq '" + archive.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class DownloadKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No session bus: the reveal falls back to xdg-open, which is a recording stand-in here.
        fs::create_directories(env_.root() / "bin");
        const fs::path script = env_.root() / "bin" / "xdg-open";
        // Each run appends one line with the argument count, a bar and the arguments, for example
        // "1|/some/folder". The count tells one path with spaces from several arguments. The
        // temporary stream closes at the end of the statement, so the script is complete before it
        // is made executable.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$*\" >> '" << record_.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        // The stub's folder goes first so that it wins over a real xdg-open. The rest of the
        // search path has to stay, since unzip is found through it as well.
        path_.set((env_.root() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
    }
    // A stub may still be writing its line when the test body ends. Waiting here lets it finish
    // before the fixture's members, and the folder it writes to, are destroyed.
    void TearDown() override { wait_for_reveals(reveals_expected_); }

    testing::RawResponse get(const std::string& target, const std::map<std::string, std::string>& extra = {}) {
        std::map<std::string, std::string> headers = {{"Host", "127.0.0.1:8001"}};
        // insert keeps existing keys, so extra can add headers but cannot replace Host.
        headers.insert(extra.begin(), extra.end());
        return testing::raw_request(server_.port(), testing::make_request("GET", target, headers));
    }

    static std::string encoded(const std::string& text) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        // The unsigned type matters: with a negative char, isalnum would be undefined and the
        // shift would give a negative index. A space is 0x20, so its halves 2 and 0 give "%20"; a
        // byte 0xC3 gives "%C3".
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
                out.push_back(static_cast<char>(c));
            } else {
                out += {'%', digits[c >> 4], digits[c & 15]};
            }
        }
        return out;
    }

    // A downloaded kit: answers 200 and expects one more reveal.
    Json download(const fs::path& kit) {
        const testing::RawResponse response = get("/api/download-kit?kit_dir=" + encoded(kit.string()));
        EXPECT_EQ(response.status, 200) << response.body;
        // Counted only on success, so that a failed request does not make this wait and the one in
        // TearDown run to their limit for a reveal that is not coming.
        if (response.status == 200) ++reveals_expected_;
        wait_for_reveals(reveals_expected_);
        // With exceptions turned off, a malformed body yields a discarded value here instead of
        // throwing.
        return Json::parse(response.body, nullptr, false);
    }

    // A kit folder written by the sync route, with a note beside it that an MPC does not load.
    fs::path make_kit(const std::string& name, const fs::path& output_dir) {
        std::vector<SampleInfo> pads;
        for (int i = 0; i < 3; ++i) {
            const fs::path sample = env_.root() / "lib" / ("Hit " + std::to_string(i) + ".wav");
            // The samples live in one shared folder and are reused when a test makes a second kit.
            // The last argument is 90, 110 and 130 for the three pads.
            if (!fs::exists(sample)) test::write_one_shot(sample, 0.1, 44100, test::SampleEncoding::pcm16, 1, 90.0 + 20 * i);
            pads.push_back(test::sample_record(sample, "Perc"));
        }
        const Json body = {{"kit_name", name},
                           {"output_dir", output_dir.string()},
                           {"is_mpce", false},
                           {"selected_samples", records::encode(pads)}};
        const auto response = testing::raw_request(
            server_.port(), testing::make_request("POST", "/api/sync-kit",
                                                  {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                                  body.dump()));
        EXPECT_EQ(Json::parse(response.body).at("status"), "success") << response.body;
        // The sync route is expected to put the kit in a folder named after it inside output_dir.
        // The tests rely on that path for both the copy and the archive names.
        const fs::path kit = output_dir / name;
        test::write_bytes(kit / "notes.txt", "my notes");
        return kit;
    }

    std::vector<std::string> reveals() const {
        std::vector<std::string> lines;
        // Until the first reveal the log does not exist; the stream then fails to open and the
        // list is empty.
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    void wait_for_reveals(std::size_t count) const {
        // Polls every 10 ms for at most 500 rounds, about five seconds. Running out of time is not
        // reported here, so a test that depends on the count must check reveals() itself.
        for (int i = 0; i < 500 && reveals().size() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    fs::path downloads() const { return env_.home() / "Downloads"; }

    // Declaration order matters. record_ is built from env_, and the variables are set before
    // server_ starts. Destruction runs the other way, so the server goes first and env_ last.
    test::TempEnv env_;
    fs::path record_ = env_.root() / "xdg-open.log";
    test::ScopedVariable path_{"PATH", std::nullopt};
    test::ScopedVariable bus_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    test::ScopedVariable runtime_{"XDG_RUNTIME_DIR", std::nullopt};
    testing::TestServer server_{make_app_state()};
    std::size_t reveals_expected_ = 0;
};

TEST_F(DownloadKitTest, RefusalsOfTheQueryAndTheFolder) {
    const fs::path wavs = env_.root() / "Just Sounds";
    test::write_one_shot(wavs / "kick.wav", 0.05, 44100, test::SampleEncoding::pcm16);
    // A kit extension on a plain file: the name alone must not make it pass as a kit folder.
    test::write_bytes(env_.root() / "file.xpm", "a file, not a folder");
    fs::create_directories(env_.root() / "Kit ");

    struct Case {
        std::string target;
        int status;
        std::string message;  // empty: a framework refusal in plain text
    };
    const std::string not_a_kit = "Folder is not an MPC kit (no Expansion.xml, .xtd or .xpm).";
    // "Kit " with the space exists at first and "Kit" does not, so the two requests get different
    // answers, 400 for the empty folder and 404 for the absent one. Trimming the path would make
    // them the same.
    const std::string trailing = (env_.root() / "Kit").string() + " ";
    const std::vector<Case> cases = {
        {"/api/download-kit", 400, "Missing kit_dir parameter"},
        {"/api/download-kit?kit_dir=", 400, "Missing kit_dir parameter"},
        {"/api/download-kit?kit_dir=%20", 400, "Missing kit_dir parameter"},
        {"/api/download-kit?other=1", 400, "Missing kit_dir parameter"},
        {"/api/download-kit?kit_dir=" + encoded((env_.root() / "Kit").string()), 404,
         "Kit directory not found: " + (env_.root() / "Kit").string()},
        {"/api/download-kit?kit_dir=" + encoded((env_.root() / "file.xpm").string()), 400, not_a_kit},
        {"/api/download-kit?kit_dir=" + encoded(wavs.string()), 400, not_a_kit},
        {"/api/download-kit?kit_dir=" + encoded(trailing), 400, not_a_kit},  // exists, with the space: empty folder
        {"/api/download-kit?kit_dir=a&kit_dir=b", 400, ""},
    };
    for (const Case& c : cases) {
        const testing::RawResponse response = get(c.target);
        EXPECT_EQ(response.status, c.status) << c.target;
        // The repeated parameter is turned down in plain text, so only a fragment is searched for;
        // the other bodies are compared as whole JSON texts, where an extra field would fail.
        if (c.message.empty()) {
            EXPECT_NE(response.body.find("duplicate field"), std::string::npos) << response.body;
            continue;
        }
        EXPECT_EQ(response.body, Json({{"status", "error"}, {"message", c.message}}).dump()) << c.target;
    }
    // A trailing space that exists only without it: 404 with the path as received.
    fs::remove(env_.root() / "Kit ");
    // The situation is now reversed: only the name without the space exists, and a route that
    // trimmed its input would find it.
    fs::create_directories(env_.root() / "Kit");
    const testing::RawResponse spaced = get("/api/download-kit?kit_dir=" + encoded(trailing));
    EXPECT_EQ(spaced.status, 404);
    EXPECT_EQ(Json::parse(spaced.body).at("message"), "Kit directory not found: " + trailing);

    // The refused requests must leave the source folder as it was and copy nothing.
    EXPECT_EQ(test::entry_names(wavs), (std::set<std::string>{"kick.wav"}));
    EXPECT_FALSE(fs::exists(downloads() / "Just Sounds"));
}

TEST_F(DownloadKitTest, AnyKitFileNameInAnyCaseMakesAKit) {
    const fs::path upper = env_.root() / "Upper";
    test::write_bytes(upper / "KIT.XPM", "<MPCVObject/>");
    const fs::path nested = env_.root() / "Nested";
    // x.xtd is a folder here, and the test expects it to count, so the entry's name decides and
    // not its type.
    fs::create_directories(nested / "x.xtd");
    EXPECT_EQ(download(upper).at("status"), "success");
    EXPECT_EQ(download(nested).at("status"), "success");
    EXPECT_TRUE(fs::is_regular_file(downloads() / "Upper.zip"));
    EXPECT_TRUE(fs::is_regular_file(downloads() / "Nested.zip"));
}

TEST_F(DownloadKitTest, CopiesPrunesZipsAndReveals) {
    const fs::path kit = make_kit("Boom Kit", env_.root() / "out");
    const Json reply = download(kit);
    const fs::path copy = downloads() / "Boom Kit";
    const fs::path archive = downloads() / "Boom Kit.zip";
    EXPECT_EQ(reply.dump(), Json({{"status", "success"},
                                  {"kit_name", "Boom Kit"},
                                  {"downloads_dir", downloads().string()},
                                  {"kit_folder", copy.string()},
                                  {"zip_path", archive.string()},
                                  {"message", "Saved 'Boom Kit' and 'Boom Kit.zip' directly to your Downloads folder (" +
                                                  downloads().string() + ")"}})
                            .dump());
    // Pruned copy; the source keeps everything.
    EXPECT_TRUE(fs::exists(kit / "notes.txt"));
    EXPECT_FALSE(fs::exists(copy / "notes.txt"));
    EXPECT_TRUE(fs::exists(copy / "Boom Kit.xtd"));

    // The archive: sound, every entry under "Boom Kit/", the same files as the copy, deflated.
    EXPECT_TRUE(unzip_tests_clean(archive));
    const ArchiveContents contents = read_archive(archive);
    // Stops the test here if the archive could not be read, since front() on an empty list is
    // undefined.
    ASSERT_FALSE(contents.names.empty());
    EXPECT_EQ(contents.names.front(), "Boom Kit/");
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    for (const std::string& name : contents.names) EXPECT_EQ(name.rfind("Boom Kit/", 0), 0u) << name;
    EXPECT_TRUE(std::find(contents.names.begin(), contents.names.end(), "Boom Kit/Boom Kit_[TrackData]/") !=
                contents.names.end());
    std::map<std::string, std::string> expected;
    // The expected files come from the copy and not from the source, because the source still
    // holds notes.txt, which was pruned from the copy.
    for (const auto& [relative, bytes] : files_below(copy)) expected["Boom Kit/" + relative] = bytes;
    EXPECT_EQ(contents.files, expected);
    EXPECT_TRUE(contents.all_deflated);

    // The reveal: xdg-open once, with the Downloads folder, never a file.
    EXPECT_EQ(reveals(), (std::vector<std::string>{"1|" + downloads().string()}));

    // A second download merges into the copy and replaces a stale archive.
    test::write_bytes(archive, "not a zip");
    // This file exists only in the copy. It has to survive the second download and also land in
    // the new archive, which shows that the zip is made from the merged folder.
    test::write_bytes(copy / "Extra Loop.wav", "kept by the merge");
    test::write_bytes(kit / "Boom Kit_[TrackData]" / "stray.txt", "pruned from the copy");
    EXPECT_EQ(download(kit).at("status"), "success");
    EXPECT_TRUE(fs::exists(copy / "Extra Loop.wav"));
    EXPECT_FALSE(fs::exists(copy / "Boom Kit_[TrackData]" / "stray.txt"));
    EXPECT_TRUE(unzip_tests_clean(archive));
    EXPECT_EQ(read_archive(archive).files.count("Boom Kit/Extra Loop.wav"), 1u);
    EXPECT_EQ(reveals().size(), 2u);
    for (const std::string& line : reveals()) EXPECT_EQ(line, "1|" + downloads().string());
}

TEST_F(DownloadKitTest, AKitAlreadyInDownloadsIsZippedInPlace) {
    // The kit's parent is the Downloads folder, so source and copy would be the same path. Pruning
    // would then delete the user's own files, which is why notes.txt must remain and appears in
    // the archive too.
    const fs::path kit = make_kit("Home Kit", downloads());
    const Json reply = download(kit);
    EXPECT_EQ(reply.at("kit_folder"), kit.string());
    EXPECT_TRUE(fs::exists(kit / "notes.txt"));  // not pruned
    const ArchiveContents contents = read_archive(downloads() / "Home Kit.zip");
    EXPECT_EQ(contents.files.count("Home Kit/notes.txt"), 1u);
    EXPECT_EQ(contents.files.at("Home Kit/notes.txt"), "my notes");
}

TEST_F(DownloadKitTest, ForeignFoldersAndArchiveNamesAreLeftAlone) {
    // A folder of that name in Downloads that is not a kit: untouched, 500.
    const fs::path kit = make_kit("Holiday", env_.root() / "out");
    test::write_bytes(downloads() / "Holiday" / "photo.jpg", "a photo");
    // Uses get and not download, because download expects status 200 and would count a reveal.
    testing::RawResponse response = get("/api/download-kit?kit_dir=" + encoded(kit.string()));
    EXPECT_EQ(response.status, 500);
    const std::string message = Json::parse(response.body).at("message");
    EXPECT_EQ(message.rfind("Failed to save kit folder to Downloads: The folder " + (downloads() / "Holiday").string(), 0), 0u)
        << message;
    EXPECT_EQ(test::entry_names(downloads() / "Holiday"), (std::set<std::string>{"photo.jpg"}));
    EXPECT_FALSE(fs::exists(downloads() / "Holiday.zip"));

    // The Downloads folder itself (or one holding it) as the kit: no nested copy.
    test::write_bytes(downloads() / "Loose.xpm", "<MPCVObject/>");
    response = get("/api/download-kit?kit_dir=" + encoded(downloads().string()));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(Json::parse(response.body).at("message").get<std::string>().rfind("Failed to save kit folder to Downloads: ", 0), 0u);
    EXPECT_FALSE(fs::exists(downloads() / "Downloads"));
    test::write_bytes(env_.home() / "Home.xpm", "<MPCVObject/>");
    response = get("/api/download-kit?kit_dir=" + encoded(env_.home().string()));
    EXPECT_EQ(response.status, 500);
    EXPECT_FALSE(fs::exists(downloads() / env_.home().filename()));

    // A folder named like the archive is never replaced: the copy is made, the archive is not.
    const fs::path other = make_kit("Other", env_.root() / "out");
    // The inner folder makes Other.zip non-empty, so its survival shows that nothing cleared it. A
    // failed archive still counts as a successful download: status 200, the usual zip_path, and
    // the reason in the message.
    fs::create_directories(downloads() / "Other.zip" / "keep");
    const Json reply = download(other);
    EXPECT_EQ(reply.at("zip_path"), (downloads() / "Other.zip").string());
    EXPECT_EQ(reply.at("message"), "Saved 'Other' to your Downloads folder (" + downloads().string() +
                                       "); the zip archive could not be made: " + (downloads() / "Other.zip").string() +
                                       " exists and is not a regular file");
    EXPECT_TRUE(fs::is_directory(downloads() / "Other.zip" / "keep"));
    EXPECT_TRUE(fs::exists(downloads() / "Other" / "Other.xtd"));
    EXPECT_EQ(reveals().back(), "1|" + downloads().string());  // the folder that holds the copy
}

TEST_F(DownloadKitTest, WithoutHomeTheTemporaryFolderIsUsed) {
    const fs::path kit = make_kit("Temp Kit", env_.root() / "out");
    const fs::path temporary = env_.root() / "tmp";
    fs::create_directories(temporary);
    // Set only after the kit is made. The server is already running by then, so the test passes
    // only if the target folder is looked up for each request. The wording of the reply still says
    // Downloads although the path is the temporary folder.
    test::ScopedVariable tmpdir("TMPDIR", temporary.string());
    test::ScopedVariable home("HOME", std::nullopt);
    const Json reply = download(kit);
    EXPECT_EQ(reply.at("downloads_dir"), temporary.string());
    EXPECT_EQ(reply.at("message"), "Saved 'Temp Kit' and 'Temp Kit.zip' directly to your Downloads folder (" +
                                       temporary.string() + ")");
    EXPECT_TRUE(fs::exists(temporary / "Temp Kit" / "Temp Kit.xtd"));
    EXPECT_TRUE(unzip_tests_clean(temporary / "Temp Kit.zip"));
    EXPECT_EQ(reveals().back(), "1|" + temporary.string());
}

TEST_F(DownloadKitTest, CrossSiteRequestsCopyNothing) {
    const fs::path kit = make_kit("Guarded", env_.root() / "out");
    const std::string target = "/api/download-kit?kit_dir=" + encoded(kit.string());
    // Either header is enough for a refusal, so each is sent alone.
    EXPECT_EQ(get(target, {{"Sec-Fetch-Site", "cross-site"}}).status, 403);
    EXPECT_EQ(get(target, {{"Origin", "https://evil.example"}}).status, 403);
    EXPECT_FALSE(fs::exists(downloads() / "Guarded"));
    EXPECT_FALSE(fs::exists(downloads() / "Guarded.zip"));
    // The app's own page may.
    EXPECT_EQ(get(target, {{"Origin", "tessaloom://localhost"}, {"Sec-Fetch-Site", "cross-site"}}).status, 200);
    // This request bypassed download, which normally does the counting. Without the increment
    // TearDown would not wait for the stub started here.
    ++reveals_expected_;
}

}  // namespace
}  // namespace tessaloom
