#pragma once
// Verification of minisign signatures, the format in which releases are signed.
//
// A signature file has four lines: an untrusted comment, the signature line (algorithm "Ed" for
// the plain file or "ED" for its BLAKE2b-512 hash, the 8-byte key id, the Ed25519 signature),
// the trusted comment, and the global signature over the signature bytes followed by the trusted
// comment. Both signatures must verify and the key ids must match; nothing else is trusted.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tessaloom::platform {

struct MinisignPublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

// Accepts the key line ("RWQ..."), the whole public key file, or that file base64-encoded (the
// 152-character form of a build setting). Fails with why it is none of them.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Checks `signature_file` (the text of a .minisig file, or that text base64-encoded) over `data`.
// Returns the signed (trusted) comment; fails with why verification failed.
Result<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                    const MinisignPublicKey& key);

}  // namespace tessaloom::platform
