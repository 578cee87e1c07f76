#pragma once
// The expansion build's copy of one kit folder into the target folder. Unlike kit delivery's
// kit_delivery::copy_dir_all it stops when the build is cancelled, never follows links (a link inside
// a kit is skipped, so it can never pull in or cost files outside the kit) and skips operating
// system debris by the kit discovery's ignore rule.
//
// Threads: runs on the build job's thread; `cancel` is set from another thread and read before
// every entry, so a cancel takes effect within one file copy.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace tessaloom::expansion_builder {

inline constexpr const char* build_cancelled_text = "Build cancelled";

// Why `destination` may not receive a copy of `source`, or nothing when it may: a destination
// inside the source would copy into itself without end. Decided before anything is created.
std::optional<std::string> destination_inside_kit_refusal(const std::filesystem::path& source,
                                                          const std::filesystem::path& destination);

// Copies the tree of `source` into `destination` (created with its parents; existing files of
// the same name are replaced). Each file is written under a temporary name and renamed, so a
// stopped copy never leaves half a file under a sample's name. A destination inside the source
// is refused (the copy would copy into itself without end). Fails with the first failure's
// text, or "Build cancelled"; what was copied so far stays.
Result<Done> copy_kit_folder(const std::filesystem::path& source, const std::filesystem::path& destination,
                             const std::atomic<bool>& cancel);

}  // namespace tessaloom::expansion_builder
