/*
 * Reads files as raw bytes and counts folder entries, so tests can compare contents and notice
 * leftovers.
 */
#pragma once
// File helpers for the enhancer tests.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tessaloom::enhancer::testing {

// Returns an empty string when the file can't be opened.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Counts subfolders too, without descending; throws if the folder is missing.
inline std::size_t entry_count(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

}  // namespace tessaloom::enhancer::testing
