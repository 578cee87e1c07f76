#pragma once
// The keygroup package: one tuned sample delivered as a playable MPC keygroup instrument in the
// folder "{Name}_Keygroup" (Name = safe_export_name of the instrument name), holding the sample
// copy, "{Name}.xpm", the cover and Expansion.xml (type "keygroup", title "{Name} Keygroup").
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace tessaloom::mpc {

// `output_dir` "", "/" or "." means the default output folder, which also serves when the
// package folder cannot be created in the given one. The sample is copied under
// sample_export_name at position 0 ("001_…"); `glide_seconds` becomes the portamento time.
// A stale "{Name}.xtd", "{Name}_[TrackData]", "[Previews]" and "Artwork.jpg" are removed; the
// procedural cover is written only when the package has no cover yet. Returns the package
// folder, or the first failure with the file system's text (earlier files stay).
Result<std::filesystem::path> build_keygroup_package(std::string_view instrument_name,
                                                     const std::filesystem::path& sample_path, std::uint8_t root_note,
                                                     std::string_view output_dir, float glide_seconds);

}  // namespace tessaloom::mpc
