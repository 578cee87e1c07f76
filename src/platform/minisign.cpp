/*
 * Checks a detached Ed25519 signature file against a public key, with libsodium doing the
 * arithmetic. Both entry points first pass their text through undress, so plain and base64-wrapped
 * input take the same path from there on, and then decode the binary lines.
 * parse_minisign_public_key yields the key that verify_minisign needs. Verification goes from
 * structural checks to the signature over the data and last to the one over the comment, which is
 * returned once both hold.
 */
#include "platform/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace tessaloom::platform {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// sodium_init gives 0 on the first start, 1 when the library is already running and -1 on failure.
// The static keeps the first answer, so a failed start stays failed for the life of the process.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::strchr(" \t\r\n", text.front()) != nullptr) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::vector<unsigned char>> decode_base64(std::string_view text) {
    text = trim(text);
    // Four characters give at most three bytes, and three more are added as slack: a 56-character
    // key line gets 45 bytes of room for its 42. The null ignore list and null end pointer make
    // libsodium refuse foreign characters, inner line breaks included, and any undecoded rest.
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    if (text.empty() || sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// The views point into the given text, which must outlive them. Blank lines in the middle count,
// but a final line break adds no extra line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A file in one of two dresses: its own text, or that text base64-encoded.
std::string undress(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.substr(0, untrusted_prefix.size()) == untrusted_prefix) {
        return std::string(trimmed);
    }
    // A bare key line is valid base64 too, but it decodes to key bytes without the comment prefix,
    // so it falls through and is returned as it came.
    if (auto decoded = decode_base64(trimmed)) {
        std::string inner(decoded->begin(), decoded->end());
        if (trim(inner).substr(0, untrusted_prefix.size()) == untrusted_prefix) {
            return inner;
        }
    }
    return std::string(trimmed);
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
    const std::string file = undress(text);
    std::string_view key_line = trim(file);
    if (key_line.substr(0, untrusted_prefix.size()) == untrusted_prefix) {
        const auto lines = split_lines(key_line);
        if (lines.size() < 2) {
            return fail("the public key file has no key line");
        }
        key_line = trim(lines[1]);
    }
    const auto bytes = decode_base64(key_line);
    // The 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which gives the offsets 2 and 10
    // used below.
    if (!bytes || bytes->size() != 42) {
        return fail("the public key is not a minisign public key");
    }
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return fail("the public key uses an unknown algorithm");
    }
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

Result<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                    const MinisignPublicKey& key) {
    if (!sodium_ready()) {
        return fail("the signature library could not start");
    }
    const std::string file = undress(signature_file);
    const auto lines = split_lines(file);
    // The line count is tested first because the other two conditions index into the list.
    if (lines.size() < 4 || lines[0].substr(0, untrusted_prefix.size()) != untrusted_prefix ||
        lines[2].substr(0, trusted_prefix.size()) != trusted_prefix) {
        return fail("the signature is not a minisign signature");
    }
    const auto signature = decode_base64(lines[1]);
    // 2 bytes of algorithm, 8 of key id and 64 of signature make 74, so the signature starts at
    // offset 10.
    if (!signature || signature->size() != 74) {
        return fail("the signature line is malformed");
    }
    const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
    const bool legacy = (*signature)[0] == 'E' && (*signature)[1] == 'd';
    if (!prehashed && !legacy) {
        return fail("the signature uses an unknown algorithm");
    }
    if (std::memcmp(signature->data() + 2, key.key_id.data(), 8) != 0) {
        return fail("the signature was made with another key");
    }
    const unsigned char* signature_bytes = signature->data() + 10;

    int verified = -1;
    if (prehashed) {
        // The digest length goes into BLAKE2b itself, so a shorter digest would be a different
        // hash, not a prefix, and no signature would match.
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(signature_bytes, digest, sizeof digest, key.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature_bytes, reinterpret_cast<const unsigned char*>(data.data()),
                                               data.size(), key.key.data());
    }
    if (verified != 0) {
        return fail("the signature does not match the file");
    }

    // The comment is signed byte for byte without its prefix, so it must not be trimmed here.
    const std::string_view trusted_comment = lines[2].substr(trusted_prefix.size());
    const auto global_signature = decode_base64(lines[3]);
    if (!global_signature || global_signature->size() != crypto_sign_BYTES) {
        return fail("the trusted comment signature is malformed");
    }
    // Putting the 64 signature bytes before the comment ties the two together: a comment taken
    // from another signature file of the same key fails here.
    std::vector<unsigned char> signed_comment(signature_bytes, signature_bytes + crypto_sign_BYTES);
    signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
    if (crypto_sign_verify_detached(global_signature->data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0) {
        return fail("the trusted comment was altered");
    }
    return std::string(trusted_comment);
}

}  // namespace tessaloom::platform
