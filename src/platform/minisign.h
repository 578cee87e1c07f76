#pragma once
// Verification of minisign signatures, the format in which releases are signed.
//
// A signature file has four lines: an untrusted comment, the signature line (algorithm "Ed" for
// the plain file or "ED" for its BLAKE2b-512 hash, the 8-byte key id, the Ed25519 signature),
// the trusted comment, and the global signature over the signature bytes followed by the trusted
// comment. Both signatures must verify and the key ids must match; nothing else is trusted.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaloom::platform {

struct MinisignPublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

struct MinisignCheck {
    bool ok = false;
    std::string message;         // why verification failed; empty when ok
    std::string trusted_comment;  // the signed comment, when ok
};

// Accepts the key line ("RWQ..."), the whole public key file, or that file base64-encoded (the
// 152-character form of a build setting). Returns nothing with `error` set when it is none of them.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view text, std::string* error = nullptr);

// Checks `signature_file` (the text of a .minisig file, or that text base64-encoded) over `data`.
MinisignCheck verify_minisign(std::string_view data, std::string_view signature_file, const MinisignPublicKey& key);

}  // namespace tessaloom::platform
