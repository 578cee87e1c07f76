#include "handoff/handoff_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "files/staged_file.h"
#include "handoff/manifest.h"
#include "net/http_client.h"

namespace tessaloom {

namespace {

// A manifest is a few dozen records; a file far beyond that is not one we should hold in memory.
constexpr std::size_t max_manifest_bytes = 64u * 1024u * 1024u;
// Long enough for a sibling caught between its truncate and its write to finish the write.
constexpr std::chrono::milliseconds reread_pause{50};
// The sibling enhancer's loopback engine. It may never answer: the notification gives up after
// 30 s instead of holding its thread for ever.
constexpr const char* enhancer_notify_url = "http://127.0.0.1:8000/api/handoff/notify";
constexpr std::chrono::seconds enhancer_notify_timeout{30};

std::string error_text(int error_number) {
    return std::error_code(error_number != 0 ? error_number : EIO, std::generic_category()).message();
}

std::uint64_t now_milliseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

std::uint64_t now_seconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

bool addressed_to_enhancer(const std::string& target) {
    return target == "brightwell_enhancer" || target == "Brightwell Enhancer";
}

// An empty POST to the enhancer, sent and forgotten: its answer and any failure are ignored.
void start_notification_thread() {
    std::thread([]() {
        try {
            HttpClient client(HttpClientSettings{enhancer_notify_timeout});
            HttpRequest request;
            request.method = "POST";
            request.url = enhancer_notify_url;
            // No body, so no body type either (libcurl would otherwise claim a form).
            request.headers.emplace_back("Content-Type", "");
            (void)client.send(request);
        } catch (...) {
        }
    }).detach();
}

void notify_sibling_enhancer() {
    try {
        start_notification_thread();
    } catch (const std::system_error&) {
        // No thread to spare: the handoff is saved and the enhancer finds it when it next looks.
    }
}

}  // namespace

HandoffManager::HandoffManager()
    : handoff_dir_(handoff::manifest_home_dir() / handoff::folder_name),
      manifest_path_(handoff_dir_ / handoff::manifest_name) {
    std::error_code ignored;
    std::filesystem::create_directories(handoff_dir_, ignored);
    std::unique_lock lock(mutex_);
    (void)load_manifest(false);
}

HandoffManager::Reading HandoffManager::read_manifest() const {
    Reading reading;
    const int fd = ::open(manifest_path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return reading;
        reading.kind = Reading::Kind::unreadable;
        reading.error = error_text(errno);
        return reading;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error_number = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        reading.kind = Reading::Kind::unreadable;
        reading.error = error_text(error_number);
        return reading;
    }
    std::string bytes;
    while (true) {
        char buffer[16384];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            reading.kind = Reading::Kind::unreadable;
            reading.error = error_text(errno);
            ::close(fd);
            return reading;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > max_manifest_bytes) {
            reading.kind = Reading::Kind::unreadable;
            reading.error = error_text(EFBIG);
            ::close(fd);
            return reading;
        }
    }
    ::close(fd);
    if (auto parsed = handoff::parse_manifest(bytes)) {
        reading.kind = Reading::Kind::loaded;
        reading.handoffs = std::move(*parsed);
    } else {
        reading.kind = Reading::Kind::unparsable;
        reading.bytes = std::move(bytes);
    }
    return reading;
}

Result<Done> HandoffManager::load_manifest(bool for_change) {
    Reading reading = read_manifest();
    if (reading.kind == Reading::Kind::unparsable || reading.kind == Reading::Kind::unreadable) {
        std::this_thread::sleep_for(reread_pause);
        reading = read_manifest();
    }
    switch (reading.kind) {
        case Reading::Kind::missing:
            return Done{};
        case Reading::Kind::loaded:
            handoffs_ = std::move(reading.handoffs);
            return Done{};
        case Reading::Kind::unparsable: {
            if (!for_change) return Done{};
            // The change will replace the file with the last good list; the records in it that
            // we could not read belong to someone, so they are kept beside it first.
            const std::filesystem::path copy =
                manifest_path_.string() + ".unreadable-" + std::to_string(now_milliseconds());
            if (Result<Done> kept = write_file_staged(copy, reading.bytes); !kept) return fail(kept.error());
            return Done{};
        }
        case Reading::Kind::unreadable:
            // Without its bytes there is nothing to keep, and overwriting it would lose them.
            if (!for_change) return Done{};
            return fail(reading.error);
    }
    return Done{};
}

Result<Done> HandoffManager::save_manifest() {
    struct stat previous {};
    const bool keep_mode = ::stat(manifest_path_.c_str(), &previous) == 0 && S_ISREG(previous.st_mode);
    auto staged = StagedFile::create(manifest_path_);
    if (!staged.ok()) return fail(staged.error());
    const std::string text = handoff::manifest_text(handoffs_);
    if (Result<Done> written = staged.value().write(text.data(), text.size()); !written) return fail(written.error());
    if (keep_mode) (void)::chmod(staged.value().temporary_path().c_str(), previous.st_mode & 07777);
    if (Result<Done> committed = staged.value().commit(); !committed) return fail(committed.error());
    return Done{};
}

std::string HandoffManager::next_generated_id() {
    // Two id-less sends in one millisecond would otherwise get one id, and the second would
    // replace the first; the later one takes the next millisecond number instead.
    const std::uint64_t now = now_milliseconds();
    std::uint64_t last = last_generated_millisecond_.load();
    std::uint64_t chosen = 0;
    do {
        chosen = std::max(now, last + 1);
    } while (!last_generated_millisecond_.compare_exchange_weak(last, chosen));
    return "handoff-" + std::to_string(chosen);
}

Result<HandoffPayload> HandoffManager::send(HandoffPayload handoff) {
    if (handoff.id.empty()) handoff.id = next_generated_id();
    if (handoff.timestamp == 0) handoff.timestamp = now_seconds();
    if (handoff.status.empty()) handoff.status = handoff::default_status;
    for (auto& file : handoff.files) {
        if (file.filename.empty()) file.filename = handoff::file_name_for(file.filepath);
    }
    {
        std::unique_lock lock(mutex_);
        if (const Result<Done> loaded = load_manifest(true); !loaded) return fail(loaded.error());
        std::erase_if(handoffs_, [&](const HandoffPayload& record) { return record.id == handoff.id; });
        handoffs_.insert(handoffs_.begin(), handoff);
        if (handoffs_.size() > handoff::max_records_after_send) handoffs_.resize(handoff::max_records_after_send);
        if (const Result<Done> saved = save_manifest(); !saved) return fail(saved.error());
    }
    if (addressed_to_enhancer(handoff.target_suite)) notify_sibling_enhancer();
    return handoff;
}

Result<HandoffPayload> HandoffManager::accept(const std::string& id) {
    std::unique_lock lock(mutex_);
    if (const Result<Done> loaded = load_manifest(true); !loaded) return fail(loaded.error());
    auto found = std::find_if(handoffs_.begin(), handoffs_.end(), [&](const auto& record) { return record.id == id; });
    if (found == handoffs_.end()) return fail("Handoff with id '" + id + "' not found");
    found->status = "accepted";
    HandoffPayload accepted = *found;
    if (const Result<Done> saved = save_manifest(); !saved) return fail(saved.error());
    return accepted;
}

Result<Done> HandoffManager::dismiss(const std::string& id) {
    std::unique_lock lock(mutex_);
    if (Result<Done> loaded = load_manifest(true); !loaded) return loaded;
    auto found = std::find_if(handoffs_.begin(), handoffs_.end(), [&](const auto& record) { return record.id == id; });
    if (found != handoffs_.end()) found->status = "dismissed";
    return save_manifest();
}

std::vector<HandoffPayload> HandoffManager::get_pending(const std::string& target) {
    const std::string normalised_target = handoff::normalise_suite_name(target);
    std::unique_lock lock(mutex_);
    (void)load_manifest(false);
    std::vector<HandoffPayload> pending;
    for (const auto& record : handoffs_) {
        if (handoff::listed_as_pending(record, target, normalised_target)) pending.push_back(record);
    }
    return pending;
}

std::vector<HandoffPayload> HandoffManager::get_all() {
    std::unique_lock lock(mutex_);
    (void)load_manifest(false);
    return handoffs_;
}

}  // namespace tessaloom
