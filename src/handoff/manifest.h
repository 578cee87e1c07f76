#pragma once
// The hand-off manifest's text form and the rules that read it, as plain functions.
//
// The file is shared with sibling applications, so its form is fixed: one JSON array of
// `HandoffPayload` objects, two-space indentation, one member per line, keys in record order,
// absent optional values as null, non-ASCII text as raw UTF-8, "[]" when empty, no newline after
// the closing bracket. Reading takes any JSON layout but is strict about the records: one record
// that does not read fails the whole file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handoff/handoff_records.h"

namespace tessaloom::handoff {

inline constexpr const char* folder_name = ".mpc_suite_handoff";
inline constexpr const char* manifest_name = "handoff_manifest.json";
inline constexpr std::size_t max_records_after_send = 50;

std::string manifest_text(const std::vector<HandoffPayload>& handoffs);
// Nothing when the text is not exactly one array of valid records (only white space after it).
std::optional<std::vector<HandoffPayload>> parse_manifest(std::string_view text);

// The manifest's home folder: HOME, else USERPROFILE, else "." (invalid UTF-8 counts as unset).
std::filesystem::path manifest_home_dir();
// The suite list's home folder: HOME, else ".".
std::filesystem::path user_home_dir();

// The display name a send gives a file without one: the last component of `filepath`, trailing
// "/" and "." components ignored; "sample.wav" when there is none or it is "..".
std::string file_name_for(std::string_view filepath);

// Full Unicode lower case, then " " and "-" become "_".
std::string normalise_suite_name(std::string_view name);
// Whether `record` belongs in the pending list for `target`; `normalised_target` is
// normalise_suite_name(target).
bool listed_as_pending(const HandoffPayload& record, std::string_view target, std::string_view normalised_target);

}  // namespace tessaloom::handoff
