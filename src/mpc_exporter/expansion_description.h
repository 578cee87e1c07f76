#pragma once
// Expansion.xml: what makes the MPC software list a kit folder as an expansion.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tessaloom::mpc {

// "com.tessaloom.kits." followed by the kit name lower-cased with every space, "-" and "_"
// removed. The kit's cover is this identifier followed by ".jpg".
std::string expansion_identifier(std::string_view kit_name);

// The file text. Title and type are escaped; the identifier is not, so callers pass names
// already cleaned by `safe_export_name`.
std::string expansion_xml_text(std::string_view kit_name, std::string_view title, std::string_view type);

// Writes the file at `path`, replacing it. `type` is "drum" or "keygroup". Does not check that
// the cover exists. Returns the write error, or no error.
std::error_code generate_expansion_xml(std::string_view kit_name, std::string_view title,
                                       const std::filesystem::path& path, std::string_view type);

}  // namespace tessaloom::mpc
