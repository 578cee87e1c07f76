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

std::string base64(const std::string& text) {
    std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

class MinisignTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(keys.ok()) << keys.error();
        archive = keys.folder() / "Tessaloom-3.11.0.AppImage";
        std::string bytes;
        for (int i = 0; i < 5000; ++i) {
            bytes += static_cast<char>(i * 31 % 251);
        }
        write_file(archive, bytes);
    }

    MinisignKeyPair keys;
    std::filesystem::path archive;
};

}  // namespace

TEST_F(MinisignTest, PublicKeyForms) {
    const auto from_line = parse_minisign_public_key(keys.public_key_line());
    const auto from_file = parse_minisign_public_key(keys.public_key_file());
    const auto from_base64_file = parse_minisign_public_key(base64(keys.public_key_file()));
    ASSERT_TRUE(from_line && from_file && from_base64_file);
    EXPECT_EQ(from_line->key, from_file->key);
    EXPECT_EQ(from_line->key, from_base64_file->key);
    EXPECT_EQ(from_line->key_id, from_base64_file->key_id);
    std::string error;
    EXPECT_FALSE(parse_minisign_public_key("not a key", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(MinisignTest, GoodSignaturesVerifyInBothAlgorithms) {
    const auto key = parse_minisign_public_key(keys.public_key_line());
    ASSERT_TRUE(key);
    const std::string data = read_file(archive);
    for (const bool legacy : {false, true}) {
        const std::string signature = keys.sign(archive, "timestamp:1700000000\tfile:Tessaloom-3.11.0.AppImage", legacy);
        ASSERT_FALSE(signature.empty());
        const auto check = verify_minisign(data, signature, *key);
        EXPECT_TRUE(check.ok) << (legacy ? "legacy: " : "prehashed: ") << check.message;
        EXPECT_EQ(check.trusted_comment, "timestamp:1700000000\tfile:Tessaloom-3.11.0.AppImage");
        EXPECT_TRUE(verify_minisign(data, base64(signature), *key).ok) << "base64-wrapped signature file";
    }
}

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
        changed[changed.size() / 2] ^= 0x01;
        EXPECT_FALSE(verify_minisign(changed, signature, *key).ok) << "one changed byte";

        EXPECT_FALSE(verify_minisign(data, signature, *other_key).ok) << "another key";
        // Another key that happens to carry our key id must still fail on the signature itself.
        auto impostor = *other_key;
        impostor.key_id = key->key_id;
        EXPECT_FALSE(verify_minisign(data, signature, impostor).ok) << "another key with our key id";

        std::string edited = signature;
        const auto at = edited.find("release 3.11.0");
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, 14, "release 9.99.9");
        const auto check = verify_minisign(data, edited, *key);
        EXPECT_FALSE(check.ok) << "edited trusted comment";
        EXPECT_EQ(check.message, "the trusted comment was altered");

        EXPECT_FALSE(verify_minisign(data, "untrusted comment: x\nnot base64\ntrusted comment: y\nAAAA\n", *key).ok);
        EXPECT_FALSE(verify_minisign(data, "", *key).ok);
    }
}

TEST_F(MinisignTest, SignatureFromAnotherKeyNamesTheKeyMismatch) {
    MinisignKeyPair other;
    ASSERT_TRUE(other.ok()) << other.error();
    const auto key = parse_minisign_public_key(keys.public_key_line());
    const auto check = verify_minisign(read_file(archive), other.sign(archive, "x"), *key);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.message, "the signature was made with another key");
}
