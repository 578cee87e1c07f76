#pragma once
// Keys and signatures made at test time with the minisign command-line tool, so that the
// verifier is checked against the real format rather than against itself.
#include <filesystem>
#include <string>

namespace tessaloom::testing {

class MinisignKeyPair {
public:
    // Creates a password-less key pair in a fresh temporary folder. `ok()` is false (with
    // `error()` saying why) when the tool is missing or fails.
    MinisignKeyPair();
    ~MinisignKeyPair();
    MinisignKeyPair(const MinisignKeyPair&) = delete;
    MinisignKeyPair& operator=(const MinisignKeyPair&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::filesystem::path& folder() const { return folder_; }

    std::string public_key_file() const;  // the whole .pub file
    std::string public_key_line() const;  // its second line, "RW..."
    // Signs `file` and returns the text of its .minisig; legacy signs the file itself ("Ed")
    // instead of its hash ("ED").
    std::string sign(const std::filesystem::path& file, const std::string& trusted_comment, bool legacy = false) const;

private:
    std::filesystem::path folder_;
    std::string error_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tessaloom::testing
