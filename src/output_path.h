#pragma once
// Where a user-given output path points. Outputs are never written relative to the engine's
// working folder (which the user neither sees nor chose): a leading "~/" means the home folder,
// an absolute path is taken exactly as it is (a trailing space is part of a folder's name), and
// anything else is refused with a message. Nothing is created here.
#include <filesystem>
#include <string_view>

#include "result.h"

namespace tessaloom {

// The path `text` names, or why it names none: a blank text, a NUL byte anywhere, "~" alone,
// "~user/…", "file://…", a text that starts with white space and every other relative text are
// refused. Callers that give a blank text (or an absent one) a default meaning put the default
// in its place before asking.
Result<std::filesystem::path> absolute_output_path(std::string_view text);

}  // namespace tessaloom
