/*
 * Runs the minisign tool through the shell to make a key pair and sign files, keeping the keys and
 * the latest signature in a temporary folder that lives as long as the object. The constructor
 * records failure in error_ instead of throwing, so check ok() before using the keys; sign reports
 * its own failure as an empty string.
 */
#include "support/minisign_cli.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tessaloom::testing {

namespace {
// Within single quotes the shell takes everything literally except the quote itself, which
// therefore closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}
}  // namespace

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

MinisignKeyPair::MinisignKeyPair() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaloom-minisign-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so pattern then holds the real name. On failure
    // folder_ stays empty and the destructor removes nothing.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "could not create a temporary folder";
        return;
    }
    folder_ = pattern;
    const std::string command = "minisign -G -W -p " + quoted((folder_ / "key.pub").string()) + " -s " +
                                quoted((folder_ / "key.sec").string()) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        error_ = "the minisign tool is missing or failed (install the minisign package)";
    }
}

MinisignKeyPair::~MinisignKeyPair() {
    std::error_code ignored;
    if (!folder_.empty()) {
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::string MinisignKeyPair::public_key_file() const {
    return read_file(folder_ / "key.pub");
}

std::string MinisignKeyPair::public_key_line() const {
    std::istringstream lines(public_key_file());
    std::string line;
    std::getline(lines, line);
    // Overwrites the first line, which was read only to skip it.
    std::getline(lines, line);
    return line;
}

std::string MinisignKeyPair::sign(const std::filesystem::path& file, const std::string& trusted_comment, bool legacy) const {
    // Each call uses the same signature path, so earlier signatures survive only in the returned
    // strings.
    const auto signature = folder_ / "last.minisig";
    const std::string command = std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " +
                                quoted((folder_ / "key.sec").string()) + " -x " + quoted(signature.string()) + " -t " +
                                quoted(trusted_comment) + " -m " + quoted(file.string()) + " >/dev/null 2>&1 </dev/null";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    return read_file(signature);
}

}  // namespace tessaloom::testing
