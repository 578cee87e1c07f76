#pragma once
// Finding a page file for a request on the window's app origin. The shell's custom scheme handler
// calls this for every request of the web view; it is plain data in, plain data out, so it is
// tested without a window.
//
// Lookup chain: a trailing "/" is removed and the path percent-decoded; an empty path means
// "index.html", otherwise the leading "/" is dropped; then the path, the path with ".html", the
// path with "/index.html" and finally "index.html" are tried, so any unknown path answers the page
// skeleton (the page does its own routing).
//
// Thread safety: the table is immutable; every function may be called from any thread.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "embedded/embedded_assets.h"

namespace tessaloom::embedded {

struct EmbeddedAsset {
    std::string body;  // decompressed bytes: WebKitGTK does not decode Content-Encoding: br
    std::string content_type;
};

// "%xx" with two hexadecimal digits becomes that byte; anything else, a lone "%" included, stays.
std::string percent_decode(std::string_view text);

// The table entry that the lookup chain settles on, or nullptr when not even "index.html" exists.
const EmbeddedFile* resolve_embedded_file(std::span<const EmbeddedFile> table, std::string_view request_path);

// Resolves and decompresses; nothing when no entry matches or an entry does not decompress to
// its recorded size.
std::optional<EmbeddedAsset> lookup_embedded_asset(std::span<const EmbeddedFile> table, std::string_view request_path);

// The same over the table compiled into this executable.
std::optional<EmbeddedAsset> lookup_embedded_asset(std::string_view request_path);

std::span<const EmbeddedFile> compiled_embedded_files();

}  // namespace tessaloom::embedded
