/*
 * Carries an update from the manifest to the replaced executable, with the caller holding
 * everything between steps. check_for_update fetches the manifest through https_get, has
 * read_release_manifest pick this platform's entry and ranks its version with compare_versions.
 * The caller then passes the release's url to download_update, and the returned bytes with the
 * release's signature to install_update. Both fetches share https_get, where libcurl hands each
 * piece of the body to on_body, which collects it in a Transfer living on the stack for that one
 * request. Failures travel back as text in a Result or in UpdateCheck::message.
 */
#include "platform/updater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <tuple>

#include "base/json.h"
#include "platform/minisign.h"

namespace tessaloom::platform {

namespace {

// ---- versions -------------------------------------------------------------------------------

std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // from_chars takes no sign or leading space for an unsigned value and reports a number beyond
    // 64 bits as an error. It also stops quietly at the first non-digit, so "12a" is refused only
    // because `end` falls short of the text's end.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool is_numeric(std::string_view identifier) {
    return !identifier.empty() && identifier.find_first_not_of("0123456789") == std::string_view::npos;
}

// Keeps empty parts, so "1..2" gives three parts and an empty text gives one; the version parser
// relies on this to notice misplaced dots. The parts are views into `text` and must not outlive
// it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        // At the last part `end` is npos, and substr cuts the oversized length down to what is
        // left.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// ---- HTTPS ----------------------------------------------------------------------------------

void curl_once() {
    // libcurl's global set-up has to run once before handles are made, and not in several threads
    // at a time; the flag makes concurrent first downloads wait for it.
    static std::once_flag flag;
    std::call_once(flag, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one request, shared between https_get and on_body through CURLOPT_WRITEDATA.
// `too_large` and `started` tell https_get afterwards what the callback did. `progress` may be
// null, and then `started` stays false even when data arrived.
struct Transfer {
    std::string body;
    std::uint64_t max_bytes = 0;
    bool too_large = false;
    bool started = false;
    CURL* handle = nullptr;
    const DownloadProgress* progress = nullptr;
};

// libcurl calls this for each piece of the body as it arrives. Returning anything other than the
// piece's length makes curl_easy_perform fail, which is how the limit stops a transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // Tested before appending, so the body never grows past the limit. With a limit of 1048576 and
    // 1040000 bytes held, a piece of 16384 would make 1056384 and is refused; reaching exactly
    // 1048576 is accepted.
    if (transfer.body.size() + length > transfer.max_bytes) {
        transfer.too_large = true;
        return 0;  // aborts the transfer
    }
    // The length is asked for at the first piece, when the reply's headers are in. libcurl gives
    // -1 when the server named no length, which the callback receives as nullopt.
    if (!transfer.started && transfer.progress != nullptr) {
        transfer.started = true;
        curl_off_t content_length = -1;
        curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &content_length);
        if (transfer.progress->started) {
            transfer.progress->started(content_length >= 0 ? std::optional<std::uint64_t>(content_length) : std::nullopt);
        }
    }
    transfer.body.append(data, length);
    if (transfer.progress != nullptr && transfer.progress->chunk) {
        transfer.progress->chunk(length);
    }
    return length;
}

// The body of the reply, or why there is none.
Result<std::string> https_get(const std::string& url, long timeout_ms, std::uint64_t max_bytes,
                              const DownloadProgress* progress) {
    if (url.rfind("https://", 0) != 0) {
        return fail("only HTTPS addresses are allowed: " + url);
    }
    curl_once();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return fail("the HTTP client could not start");
    }
    Transfer transfer;
    transfer.max_bytes = max_bytes;
    transfer.handle = curl;
    transfer.progress = progress;
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Releases come only over HTTPS, and a redirect may not step down to anything else.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects are followed by libcurl itself, without passing the prefix test above again, so
    // the scheme has to be restricted here as well.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host being contacted; VERIFYPEER alone
    // checks only the chain of issuers.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Turns a status of 400 or above into an error, so a server's error page is not returned as a
    // manifest or a build.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
    // this runs on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tessaloom/" TESSALOOM_VERSION);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    if (timeout_ms > 0) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
    } else {
        // A download has no overall limit, but a stalled one ends.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Together with the line above: the transfer ends when it stays below 1 byte per second
        // for 60 seconds.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    }
    // Stops early when the server announces a size over the limit. A reply without an announced
    // size is held to it by the count in on_body.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Comes before the general error test because an abort from on_body reaches us as a plain
    // write error, whose text would not mention the size.
    if (transfer.too_large || result == CURLE_FILESIZE_EXCEEDED) {
        return fail("the download is larger than allowed");
    }
    if (result != CURLE_OK) {
        return fail(error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(result)));
    }
    // An empty body never reaches on_body, so `started` is reported here with length 0. A caller
    // with progress therefore gets it once for every successful download.
    if (progress != nullptr && !transfer.started && progress->started) {
        progress->started(std::uint64_t{0});
    }
    return std::move(transfer.body);
}

// Reads errno when called, so it has to run before any other call that may change it.
std::string errno_text(const char* action) {
    return std::string(action) + ": " + std::strerror(errno);
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) {
        text.remove_prefix(1);
    }
    // Build metadata goes first because it may contain hyphens itself: in "1.2.3+a-b" the hyphen
    // must not start a pre-release. "v1.2.3-beta.2+build.5" becomes "1.2.3-beta.2", then core
    // "1.2.3" and identifiers "beta" and "2".
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        text = text.substr(0, plus);
    }
    std::string_view prerelease;
    // Only the first hyphen separates; later ones belong to the identifiers, so "1.0.0-x-y" has
    // the single identifier "x-y". A hyphen with nothing after it makes the version invalid.
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        prerelease = text.substr(dash + 1);
        text = text.substr(0, dash);
        if (prerelease.empty()) {
            return std::nullopt;
        }
    }
    const auto core = split(text, '.');
    if (core.size() != 3) {
        return std::nullopt;
    }
    SemanticVersion version;
    const auto major = parse_number(core[0]);
    const auto minor = parse_number(core[1]);
    const auto patch = parse_number(core[2]);
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    if (!prerelease.empty()) {
        for (const auto identifier : split(prerelease, '.')) {
            if (identifier.empty() ||
                identifier.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                    std::string_view::npos) {
                return std::nullopt;
            }
            version.prerelease.emplace_back(identifier);
        }
    }
    return version;
}

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
    // Compares major, then minor, then patch as numbers, so 1.10.0 ranks above 1.9.3.
    if (const auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
        return order;
    }
    // Also settles two plain releases: both flags are true and the result is equal. When only `a`
    // is a release, true against false gives greater.
    if (a.prerelease.empty() || b.prerelease.empty()) {
        // A release ranks above any of its pre-releases.
        return a.prerelease.empty() <=> b.prerelease.empty();
    }
    for (std::size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i) {
        const std::string& x = a.prerelease[i];
        const std::string& y = b.prerelease[i];
        const bool x_numeric = is_numeric(x);
        const bool y_numeric = is_numeric(y);
        if (x_numeric && y_numeric) {
            // Compare as numbers of any length: the shorter digit string (no leading zeros) is smaller.
            const auto x_digits = x.substr(std::min(x.find_first_not_of('0'), x.size() - 1));
            // An all-zero identifier has no first non-zero digit, so the minimum keeps its last
            // character: "000" becomes "0" and "007" becomes "7". Working on the digits avoids
            // overflow for identifiers longer than 64 bits can hold.
            const auto y_digits = y.substr(std::min(y.find_first_not_of('0'), y.size() - 1));
            if (const auto order = x_digits.size() <=> y_digits.size(); order != 0) {
                return order;
            }
            if (const auto order = x_digits <=> y_digits; order != 0) {
                return order;
            }
        } else if (x_numeric != y_numeric) {
            return x_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (const auto order = x <=> y; order != 0) {
            return order;
        }
    }
    // All shared identifiers are equal here, so the longer list ranks higher: 1.0.0-beta comes
    // before 1.0.0-beta.1.
    return a.prerelease.size() <=> b.prerelease.size();
}

// Chosen when the program is compiled, so it names the build's architecture, not the machine's.
// The text has to match a key under the manifest's "platforms" exactly.
std::string current_platform_key() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#else
    return "linux-unknown";
#endif
}

Result<ReleaseInfo> read_release_manifest(std::string_view body, std::string_view platform_key) {
    // The final `false` turns parse exceptions off; malformed text comes back as a discarded
    // value, tested next.
    const Json manifest = Json::parse(body.begin(), body.end(), nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) {
        return fail("the release manifest is not a JSON object");
    }
    // A missing field and one of another type both read as "". The required fields are checked
    // below, while `notes` and `pub_date` may stay empty.
    const auto text_field = [](const Json& object, const char* key) -> std::string {
        const auto found = object.find(key);
        return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    ReleaseInfo release;
    release.version = text_field(manifest, "version");
    if (!parse_semantic_version(release.version)) {
        return fail("the release manifest has no valid \"version\"");
    }
    release.notes = text_field(manifest, "notes");
    release.pub_date = text_field(manifest, "pub_date");
    const auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object()) {
        return fail("the release manifest has no \"platforms\"");
    }
    const auto entry = platforms->find(std::string(platform_key));
    if (entry == platforms->end() || !entry->is_object()) {
        return fail("the release manifest has no build for " + std::string(platform_key));
    }
    release.url = text_field(*entry, "url");
    release.signature = text_field(*entry, "signature");
    if (release.url.rfind("https://", 0) != 0) {
        return fail("the release manifest's download address is not HTTPS");
    }
    if (release.signature.empty()) {
        return fail("the release manifest has no signature");
    }
    return release;
}

UpdateCheck check_for_update(const UpdaterSettings& settings, std::string_view current_version, long timeout_ms) {
    // The outcome starts as failed, so each early return only has to supply the message.
    UpdateCheck check;
    if (!settings.configured()) {
        check.message = std::string(updates_not_configured_message);
        return check;
    }
    const auto current = parse_semantic_version(current_version);
    if (!current) {
        check.message = "the running version is not a semantic version";
        return check;
    }
    Result<std::string> fetch = https_get(settings.endpoint, timeout_ms, 1024 * 1024, nullptr);
    if (!fetch) {
        check.message = fetch.error();
        return check;
    }
    Result<ReleaseInfo> reading = read_release_manifest(fetch.value(), current_platform_key());
    if (!reading) {
        check.message = reading.error();
        return check;
    }
    const auto offered = parse_semantic_version(reading.value().version);
    // Needs a strictly higher version, so an equal or older one in the manifest is never offered.
    // Dereferencing `offered` is sound because read_release_manifest refuses a version that does
    // not parse.
    if (compare_versions(*offered, *current) > 0) {
        check.outcome = UpdateCheck::Outcome::available;
        check.release = std::move(reading.value());
    } else {
        check.outcome = UpdateCheck::Outcome::up_to_date;
    }
    return check;
}

Result<std::string> download_update(const std::string& url, const DownloadProgress& progress,
                                    std::uint64_t max_bytes) {
    // A timeout of 0 selects https_get's stall limit, since a large build may rightly take long.
    return https_get(url, 0, max_bytes, &progress);
}

Result<Done> install_update(std::string_view bytes, std::string_view signature, std::string_view pubkey,
                            const std::filesystem::path& target) {
    const Result<MinisignPublicKey> key = parse_minisign_public_key(pubkey);
    if (!key) {
        return fail("the update signing key is unusable: " + key.error());
    }
    // Nothing touches the disk before the signature holds.
    const Result<std::string> check = verify_minisign(bytes, signature, key.value());
    if (!check) {
        return fail("the update signature is invalid: " + check.error());
    }

    mode_t mode = 0755;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        // Drops the file type bits and keeps the permissions: 0100755 becomes 0755. The 0755
        // default stays when there is no file to copy them from.
        mode = info.st_mode & 07777;
    }
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    // The file must be in the target's own folder because rename works only within one file
    // system. For a target "/opt/x/tool" the pattern is "/opt/x/.tool.update-XXXXXX"; mkstemp
    // overwrites the X's in this string, which later steps use as the name.
    std::string temporary = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return fail(errno_text("could not create the new file beside the installed one"));
    }
    // Builds the failure first, because close and unlink may change errno. For use only while `fd`
    // is still open.
    const auto abandon = [&](const char* action) {
        Result<Done> outcome = fail(errno_text(action));
        ::close(fd);
        ::unlink(temporary.c_str());
        return outcome;
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than offered, so the loop continues from what was accepted; a
        // signal before any byte was written just repeats the call.
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return abandon("could not write the update");
        }
        written += static_cast<std::size_t>(count);
    }
    // mkstemp creates the file readable and writable by its owner only, so without this the new
    // build could not be run.
    if (::fchmod(fd, mode) != 0) {
        return abandon("could not make the update executable");
    }
    // The data has to be on disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(fd) != 0) {
        return abandon("could not flush the update to disk");
    }
    // close can still report a delayed write error. `abandon` is not used from here on, as it
    // would close the descriptor a second time.
    if (::close(fd) != 0) {
        ::unlink(temporary.c_str());
        return fail(errno_text("could not close the update"));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        Result<Done> outcome = fail(errno_text("could not put the update in place"));
        ::unlink(temporary.c_str());
        return outcome;
    }
    // Flushes the folder entry so the rename itself survives a power loss. The new file is already
    // in place, so a failure here is not reported.
    if (const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
    return Done{};
}

std::filesystem::path resolve_install_target() {
    std::error_code error;
    // Inside an AppImage, /proc/self/exe names a file in the mounted image rather than the
    // AppImage, so the variable set by its runtime is tried first. A value that names no regular
    // file is passed over.
    if (const char* appimage = std::getenv("APPIMAGE"); appimage != nullptr && *appimage != '\0') {
        if (std::filesystem::is_regular_file(appimage, error)) {
            return std::filesystem::path(appimage);
        }
    }
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty path tells the caller that no target could be found.
    return error ? std::filesystem::path() : executable;
}

}  // namespace tessaloom::platform
