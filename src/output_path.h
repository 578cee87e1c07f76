#pragma once
// Where a user-given output path points. Outputs are never written relative to the engine's
// working folder (which the user neither sees nor chose): a leading "~/" means the home
// folder, an absolute path is taken as it is, and anything else is refused with a message.
#include <filesystem>
#include <string_view>

#include "result.h"

namespace tessaloom {

// `text` must not be blank (callers put their default in place of a blank text first).
Result<std::filesystem::path> absolute_output_path(std::string_view text);

}  // namespace tessaloom
