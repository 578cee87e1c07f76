/*
 * Checks the steps of a self-update in the order an update takes them: comparing versions, reading
 * the release manifest, checking for and downloading a release, and installing it. The version,
 * manifest and refusal tests need no server. The install tests sign a small file with a real key
 * pair and then look at the target on disk. They hold the installer to one rule: the target
 * changes only when signature, key and bytes belong together.
 */
#include "platform/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/minisign_cli.h"

using namespace tessaloom::platform;
using tessaloom::testing::MinisignKeyPair;
using tessaloom::testing::read_file;
using tessaloom::testing::write_file;

// Comparing neighbours in both directions also catches a comparison that is right one way only.
// The list covers numeric parts compared as numbers (beta.2 before beta.11, 3.9.12 before 3.10.0),
// a pre-release below its release, and a leading "v".
TEST(SemanticVersion, Precedence) {
    // Each version is lower than the next one.
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",  "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",            "1.0.1",       "1.2.0",
                               "3.9.12",        "3.10.0",       "v3.10.1",          "3.11.0",      "10.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto lower = parse_semantic_version(ascending[i]);
        const auto higher = parse_semantic_version(ascending[i + 1]);
        ASSERT_TRUE(lower && higher) << ascending[i] << " / " << ascending[i + 1];
        EXPECT_TRUE(compare_versions(*lower, *higher) < 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_TRUE(compare_versions(*higher, *lower) > 0) << ascending[i + 1] << " > " << ascending[i];
    }
    // Build metadata after "+" takes no part in the order.
    EXPECT_TRUE(compare_versions(*parse_semantic_version("3.10.0+build.7"), *parse_semantic_version("3.10.0")) == 0);
    // Refused are too few or too many parts, a part that is not a number, an empty pre-release or
    // an empty identifier within one, and a leading minus.
    for (const char* invalid : {"", "3.10", "3.10.0.1", "3.x.0", "3.10.0-", "3.10.0-a..b", "-1.0.0"}) {
        EXPECT_FALSE(parse_semantic_version(invalid)) << invalid;
    }
}

TEST(ReleaseManifest, Reading) {
    const std::string good = R"({"version":"3.11.0","notes":"Faster scans","pub_date":"2025-02-01T10:00:00Z",
        "platforms":{"linux-x86_64":{"url":"https://example.invalid/Tessaloom.AppImage","signature":"untrusted comment: x"}}})";
    const auto reading = read_release_manifest(good, "linux-x86_64");
    ASSERT_TRUE(reading) << reading.error();
    EXPECT_EQ(reading.value().version, "3.11.0");
    EXPECT_EQ(reading.value().url, "https://example.invalid/Tessaloom.AppImage");
    EXPECT_EQ(reading.value().notes, "Faster scans");

    struct Case {
        const char* body;
        const char* platform;
    };
    // After the first, each manifest is well-formed JSON with one thing wrong: no entry for the
    // platform asked for, a version that does not parse, a URL without HTTPS, or no signature.
    const Case refused[] = {
        {"not json", "linux-x86_64"},
        {good.c_str(), "linux-aarch64"},
        {R"({"version":"soon","platforms":{"linux-x86_64":{"url":"https://a/b","signature":"s"}}})", "linux-x86_64"},
        {R"({"version":"3.11.0","platforms":{"linux-x86_64":{"url":"http://a/b","signature":"s"}}})", "linux-x86_64"},
        {R"({"version":"3.11.0","platforms":{"linux-x86_64":{"url":"https://a/b"}}})", "linux-x86_64"},
    };
    for (const Case& c : refused) {
        const auto result = read_release_manifest(c.body, c.platform);
        ASSERT_FALSE(result) << c.body;
        EXPECT_FALSE(result.error().empty());
    }
}

TEST(UpdateCheck, NotConfiguredAndPlainHttpAreRefused) {
    const auto unconfigured = check_for_update({}, "3.10.0", 1000);
    EXPECT_EQ(unconfigured.outcome, UpdateCheck::Outcome::failed);
    EXPECT_EQ(unconfigured.message, "Automatic updates are not configured for this release.");

    const auto plain = check_for_update({"http://127.0.0.1:9/manifest.json", "RWQ"}, "3.10.0", 1000);
    EXPECT_EQ(plain.outcome, UpdateCheck::Outcome::failed);
    // The mention of HTTPS shows that the scheme was the reason, not a failed connection to the
    // port.
    EXPECT_NE(plain.message.find("HTTPS"), std::string::npos) << plain.message;

    const auto download = download_update("http://127.0.0.1:9/Tessaloom.AppImage", {});
    EXPECT_FALSE(download);
}

class InstallUpdateTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on usable keys
    // and a signature. The mode 0750 has execute bits, which a file created in the ordinary way
    // does not get, so a lost mode shows.
    void SetUp() override {
        ASSERT_TRUE(keys.ok()) << keys.error();
        target = keys.folder() / "Tessaloom.AppImage";
        write_file(target, "old build");
        ::chmod(target.c_str(), 0750);
        update = keys.folder() / "download";
        write_file(update, "new build \x7F" + std::string(3000, 'x'));
        signature = keys.sign(update, "timestamp:1\tfile:Tessaloom.AppImage");
        ASSERT_FALSE(signature.empty());
    }

    // The empty braces stand for a default directory_iterator, which is the end. Comparing counts
    // from before and after reveals a temporary file left beside the target.
    std::size_t entries_in_folder() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(keys.folder()), {}));
    }

    MinisignKeyPair keys;
    std::filesystem::path target;
    std::filesystem::path update;
    std::string signature;
};

TEST_F(InstallUpdateTest, VerifiedUpdateReplacesTheTargetKeepingItsMode) {
    const auto outcome = install_update(read_file(update), signature, keys.public_key_line(), target);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(read_file(target), read_file(update));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0750u);
}

TEST_F(InstallUpdateTest, AnythingThatDoesNotVerifyLeavesTheTargetUntouched) {
    // Counted once SetUp has written its files, so the figure includes the target and the
    // download.
    const std::size_t before = entries_in_folder();
    MinisignKeyPair other;
    ASSERT_TRUE(other.ok()) << other.error();
    std::string changed = read_file(update);
    // Flips one bit of the last byte, "x" (0x78) to "X" (0x58). The length stays the same, so only
    // a check of the content can notice.
    changed.back() ^= 0x20;
    struct Case {
        const char* what;
        std::string bytes;
        std::string signature;
        std::string pubkey;
    };
    const Case cases[] = {
        {"changed byte", changed, signature, keys.public_key_line()},
        {"signed by another key", read_file(update), other.sign(update, "x"), keys.public_key_line()},
        {"checked against another key", read_file(update), signature, other.public_key_line()},
        {"no signature", read_file(update), "", keys.public_key_line()},
        {"unusable key", read_file(update), signature, "RWQ-not-a-key"},
    };
    // The cases share one target, so a single wrong installation would also show in the cases
    // after it.
    for (const Case& c : cases) {
        const auto outcome = install_update(c.bytes, c.signature, c.pubkey, target);
        ASSERT_FALSE(outcome) << c.what;
        EXPECT_FALSE(outcome.error().empty()) << c.what;
        EXPECT_EQ(read_file(target), "old build") << c.what;
        EXPECT_EQ(entries_in_folder(), before) << c.what << ": nothing may be left behind";
    }
}

TEST_F(InstallUpdateTest, UnwritableFolderFailsWithoutDamage) {
    // Bytes, signature and key all match here, so the missing folder is what makes it fail.
    const auto outcome = install_update(read_file(update), signature, keys.public_key_line(),
                                        keys.folder() / "missing-folder" / "Tessaloom.AppImage");
    EXPECT_FALSE(outcome);
    EXPECT_EQ(read_file(target), "old build");
}
