/*
 * Checks key parsing and signature verification against keys and signatures made by a helper key
 * pair. The fixture prepares one key pair and one archive per test; a test then parses the public
 * key, signs the archive and verifies its bytes. Success returns the trusted comment, failure an
 * error text. Both the legacy and the prehashed algorithm are run through the accepting and the
 * refusing cases.
 */
#include "platform/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "support/minisign_cli.h"

using tessaloom::platform::parse_minisign_public_key;
using tessaloom::platform::verify_minisign;
using tessaloom::testing::MinisignKeyPair;
using tessaloom::testing::read_file;
using tessaloom::testing::write_file;

namespace {

// Wraps a whole key or signature file in one more layer of base64, the second form the parser and
// the verifier must accept.
std::string base64(const std::string& text) {
    // The length from libsodium includes a terminating zero: three input bytes need four
    // characters plus one, so 5 is reserved and cut to 4 at the end.
    std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

class MinisignTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come first, since the archive is placed in the key pair's folder. A fatal failure
        // here keeps the test body from running.
        ASSERT_TRUE(keys.ok()) << keys.error();
        archive = keys.folder() / "Tessaloom-3.11.0.AppImage";
        std::string bytes;
        for (int i = 0; i < 5000; ++i) {
            // Gives the same bytes on each run, starting 0, 31, 62. Values range from 0 to 250, so
            // zero bytes and non-text bytes are covered.
            bytes += static_cast<char>(i * 31 % 251);
        }
        write_file(archive, bytes);
    }

    MinisignKeyPair keys;
    std::filesystem::path archive;
};

}  // namespace

// The bare key line, the full key file and the base64-wrapped file must all lead to the same key.
// Text that is no key must come back with a non-empty error.
TEST_F(MinisignTest, PublicKeyForms) {
    const auto from_line = parse_minisign_public_key(keys.public_key_line());
    const auto from_file = parse_minisign_public_key(keys.public_key_file());
    const auto from_base64_file = parse_minisign_public_key(base64(keys.public_key_file()));
    ASSERT_TRUE(from_line && from_file && from_base64_file);
    EXPECT_EQ(from_line.value().key, from_file.value().key);
    EXPECT_EQ(from_line.value().key, from_base64_file.value().key);
    EXPECT_EQ(from_line.value().key_id, from_base64_file.value().key_id);
    const auto refused = parse_minisign_public_key("not a key");
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
}

TEST_F(MinisignTest, GoodSignaturesVerifyInBothAlgorithms) {
    const auto key = parse_minisign_public_key(keys.public_key_line());
    ASSERT_TRUE(key);
    const std::string data = read_file(archive);
    for (const bool legacy : {false, true}) {
        const std::string signature = keys.sign(archive, "timestamp:1700000000\tfile:Tessaloom-3.11.0.AppImage", legacy);
        ASSERT_FALSE(signature.empty());
        const auto check = verify_minisign(data, signature, key.value());
        ASSERT_TRUE(check) << (legacy ? "legacy: " : "prehashed: ") << check.error();
        // The comment must come back exactly as signed, including the tab between its two parts.
        EXPECT_EQ(check.value(), "timestamp:1700000000\tfile:Tessaloom-3.11.0.AppImage");
        EXPECT_TRUE(verify_minisign(data, base64(signature), key.value()).ok()) << "base64-wrapped signature file";
    }
}

// Changes one input at a time while the others stay valid, so each refusal can be traced to a
// single cause.
TEST_F(MinisignTest, TamperedInputsAreRefused) {
    const auto key = parse_minisign_public_key(keys.public_key_line());
    ASSERT_TRUE(key);
    const std::string data = read_file(archive);
    MinisignKeyPair other;
    ASSERT_TRUE(other.ok()) << other.error();
    const auto other_key = parse_minisign_public_key(other.public_key_line());
    ASSERT_TRUE(other_key);

    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        const std::string signature = keys.sign(archive, "release 3.11.0", legacy);
        ASSERT_FALSE(signature.empty());

        std::string changed = data;
        // Flips the lowest bit of byte 2500, turning 192 into 193, while the length stays the
        // same.
        changed[changed.size() / 2] ^= 0x01;
        EXPECT_FALSE(verify_minisign(changed, signature, key.value()).ok()) << "one changed byte";

        EXPECT_FALSE(verify_minisign(data, signature, other_key.value()).ok()) << "another key";
        // Another key that happens to carry our key id must still fail on the signature itself.
        auto impostor = other_key.value();
        // With matching ids a comparison of key ids no longer tells the keys apart, so the refusal
        // has to come from the signature check.
        impostor.key_id = key.value().key_id;
        EXPECT_FALSE(verify_minisign(data, signature, impostor).ok()) << "another key with our key id";

        std::string edited = signature;
        const auto at = edited.find("release 3.11.0");
        ASSERT_NE(at, std::string::npos);
        // Both texts are 14 characters long, so only the comment's wording changes. The archive
        // and its own signature still match, which is why the error must name the comment.
        edited.replace(at, 14, "release 9.99.9");
        const auto check = verify_minisign(data, edited, key.value());
        ASSERT_FALSE(check) << "edited trusted comment";
        EXPECT_EQ(check.error(), "the trusted comment was altered");

        // Has the four lines of a signature file but no usable content in them, so it must be
        // refused with an error result, as must the empty text below.
        EXPECT_FALSE(
            verify_minisign(data, "untrusted comment: x\nnot base64\ntrusted comment: y\nAAAA\n", key.value()).ok());
        EXPECT_FALSE(verify_minisign(data, "", key.value()).ok());
    }
}

// The archive is intact and the signature is genuine for the other key, so the error must point to
// the key and not suggest a damaged download.
TEST_F(MinisignTest, SignatureFromAnotherKeyNamesTheKeyMismatch) {
    MinisignKeyPair other;
    ASSERT_TRUE(other.ok()) << other.error();
    const auto key = parse_minisign_public_key(keys.public_key_line());
    const auto check = verify_minisign(read_file(archive), other.sign(archive, "x"), key.value());
    ASSERT_FALSE(check);
    EXPECT_EQ(check.error(), "the signature was made with another key");
}
