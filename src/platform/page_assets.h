#pragma once
// The page files served to the window under tessaloom://localhost, looked up in the table that is
// compiled into the executable and decompressed on the way out (the web view does not decode
// Brotli itself).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::platform {

struct PageAsset {
    std::string bytes;
    std::string content_type;
};

// The table keys tried for a request path, in order: a trailing "/" removed and the path
// percent-decoded; empty means "index.html"; then the path, path + ".html", path + "/index.html"
// and "index.html", so every unknown path answers the page skeleton.
std::vector<std::string> page_asset_candidates(std::string_view request_path);

// The first candidate found in the embedded table, decompressed; nothing when none is there or
// the entry does not decompress to its recorded size.
std::optional<PageAsset> find_page_asset(std::string_view request_path);

}  // namespace tessaloom::platform
