#pragma once
// Paths on Linux are bytes; the page and the logs want text. Every byte sequence that is not
// valid UTF-8 becomes U+FFFD, one replacement per maximal invalid subpart (the same rule as the
// WHATWG decoder), so a path shown to the user never breaks the JSON or the log line around it.
#include <string>
#include <string_view>

namespace tessaloom::platform {

std::string lossy_utf8(std::string_view bytes);

}  // namespace tessaloom::platform
