#pragma once
// Signed self-update: read the release manifest, compare versions, download the new build,
// verify its minisign signature and only then put it in place of the running executable (or
// AppImage) by an atomic rename. The window shell drives these calls from worker threads and
// reports to the page; nothing here knows about the window.
//
// Threads: every function is safe to call from any thread; none keeps state.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tessaloom::platform {

inline constexpr std::string_view updates_not_configured_message =
    "Automatic updates are not configured for this release.";

// Build settings of a release: both empty in builds that do not publish updates.
struct UpdaterSettings {
    std::string endpoint;  // HTTPS address of the release manifest
    std::string pubkey;    // minisign public key (see parse_minisign_public_key)
    bool configured() const { return !endpoint.empty() && !pubkey.empty(); }
};

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

// "1.2.3", "v1.2.3", "1.2.3-beta.2+build.5" (build metadata is ignored for precedence).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);
// Precedence as semantic versioning defines it: a pre-release sorts before its release, numeric
// identifiers compare as numbers and before alphanumeric ones.
std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

// One release as the manifest describes it for this machine's platform.
struct ReleaseInfo {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;        // HTTPS address of the new executable or AppImage
    std::string signature;  // the .minisig text for the file at `url`
};

// "linux-x86_64", "linux-aarch64", ...: the key of this build in the manifest's "platforms".
std::string current_platform_key();

// The release the manifest offers this platform; fails with why the manifest is not valid.
Result<ReleaseInfo> read_release_manifest(std::string_view body, std::string_view platform_key);

struct UpdateCheck {
    enum class Outcome { up_to_date, available, failed };
    Outcome outcome = Outcome::failed;
    ReleaseInfo release;  // when available
    std::string message;  // when failed
};
// Fetches the manifest (HTTPS only, redirects too) and answers whether it names a newer version.
UpdateCheck check_for_update(const UpdaterSettings& settings, std::string_view current_version, long timeout_ms);

struct DownloadProgress {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::uint64_t chunk_length)> chunk;
};
// HTTPS-only download into memory, at most `max_bytes`: the downloaded bytes, or why there are
// none.
Result<std::string> download_update(const std::string& url, const DownloadProgress& progress,
                                    std::uint64_t max_bytes = 1024ull * 1024 * 1024);

// Verifies `bytes` against `signature` with `pubkey` and, only when that holds, writes them to a
// temporary file beside `target` (same permissions, synced) and renames it over `target`. A
// failure at any step leaves `target` untouched; it fails with what went wrong.
Result<Done> install_update(std::string_view bytes, std::string_view signature, std::string_view pubkey,
                            const std::filesystem::path& target);

// The file an update replaces and a restart runs: the AppImage when running from one, else the
// executable itself. Resolve it at start-up: once replaced, the running image's own path no
// longer names the file on disk.
std::filesystem::path resolve_install_target();

}  // namespace tessaloom::platform
