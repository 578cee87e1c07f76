#include "duplicate_detector/duplicate_detector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "records/json_text.h"
#include "unicode_text.h"

namespace tessaloom::duplicate_detector {

namespace {

constexpr std::size_t header_bytes = 4096;

// Every tier but the same-path test needs D < 0.03 s: candidates come from a duration window a
// little wider than that (the single-precision difference of two durations under 0.03 apart is
// exact or nearly so), and the tiers then apply their exact tests.
constexpr double duration_window = 0.0302;

class FileDescriptor {
public:
    explicit FileDescriptor(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_;
};

std::uint64_t file_size(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size < 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

DuplicateSoundItem make_item(const SampleInfo& record) {
    DuplicateSoundItem item;
    item.filepath = record.filepath;
    item.filename = record.filename;
    item.category = record.category_heuristic;
    item.duration = record.duration;
    item.note = record.note;
    item.pitch_hz = record.pitch_hz;
    item.brightness = record.brightness;
    item.peak_db = record.peak_db;
    item.rms_db = record.rms_db;
    item.pad_index = record.pad_index;
    return item;
}

// The items of every record with their file sizes. The sizes are one file-system query each;
// for a library's worth they are spread over a few threads.
std::vector<DuplicateSoundItem> make_items(const std::vector<SampleInfo>& records) {
    std::vector<DuplicateSoundItem> items;
    items.reserve(records.size());
    for (const SampleInfo& record : records) items.push_back(make_item(record));
    const std::size_t threads =
        items.size() < 2048 ? 1 : std::min<std::size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
    auto measure = [&items](std::size_t first, std::size_t step) {
        for (std::size_t i = first; i < items.size(); i += step) items[i].file_size_bytes = file_size(items[i].filepath);
    };
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            workers.emplace_back(measure, t, threads);
        } catch (const std::system_error&) {
            // No thread to spare: this thread measures that share too.
            measure(t, threads);
        }
    }
    measure(0, threads);
    for (std::thread& worker : workers) worker.join();
    return items;
}

// What the pair tests read of each item, computed once per item.
struct Candidate {
    const DuplicateSoundItem* item = nullptr;
    std::string lower_name;
    bool fingerprinted = false;
    std::optional<HeaderFingerprint> fingerprint;

    const std::optional<HeaderFingerprint>& header() {
        if (!fingerprinted) {
            fingerprint = fast_file_header_hash(item->filepath);
            fingerprinted = true;
        }
        return fingerprint;
    }
};

struct Match {
    std::string_view match_type;
    float score = 0.0f;
};

bool notes_compatible(const std::string& a, const std::string& b) { return a == b || a.empty() || b.empty(); }

// The tiers in order for the pair (A, B); nothing when B is the same entry as A or no tier holds.
std::optional<Match> match_pair(Candidate& a, Candidate& b) {
    const DuplicateSoundItem& x = *a.item;
    const DuplicateSoundItem& y = *b.item;
    if (x.filepath == y.filepath) {
        if (x.pad_index == y.pad_index) return std::nullopt;  // one entry twice, not a duplicate
        return Match{exact_binary_match, 1.0f};
    }
    const float difference = std::fabs(x.duration - y.duration);
    if (x.file_size_bytes != 0 && x.file_size_bytes == y.file_size_bytes && difference < 0.01f) {
        const auto& header_a = a.header();
        if (header_a) {
            const auto& header_b = b.header();
            if (header_b && *header_a == *header_b && same_file_contents(x.filepath, y.filepath)) {
                return Match{exact_binary_match, 1.0f};
            }
        }
    }
    if (difference < 0.03f && a.lower_name == b.lower_name) return Match{identical_filename_match, 0.99f};
    const float brightness_ratio = std::fabs(x.brightness - y.brightness) / std::max(x.brightness, 100.0f);
    if (difference < 0.025f && brightness_ratio < 0.05f && std::fabs(x.rms_db - y.rms_db) < 0.8f &&
        notes_compatible(x.note, y.note)) {
        return Match{acoustic_twin_match, 0.96f - std::min(2.0f * difference, 0.04f)};
    }
    return std::nullopt;
}

// One category's positions (indexes into the items, in input order) scanned for groups.
class BucketScan {
public:
    BucketScan(const std::vector<std::size_t>& positions, const std::vector<DuplicateSoundItem>& items)
        : positions_(positions), items_(items) {
        candidates_.resize(positions.size());
        for (std::size_t local = 0; local < positions.size(); ++local) {
            candidates_[local].item = &items[positions[local]];
            candidates_[local].lower_name = unicode::to_lower(items[positions[local]].filename);
        }
        // Durations that are numbers, sorted; a NaN duration matches only by path.
        for (std::size_t local = 0; local < positions.size(); ++local) {
            const float duration = items[positions[local]].duration;
            if (!std::isnan(duration)) by_duration_.push_back({duration, local});
        }
        std::sort(by_duration_.begin(), by_duration_.end(), [](const Timed& a, const Timed& b) {
            return a.duration < b.duration || (a.duration == b.duration && a.local < b.local);
        });
        rank_.assign(positions.size(), none);
        for (std::size_t r = 0; r < by_duration_.size(); ++r) rank_[by_duration_[r].local] = r;
        skip_.resize(by_duration_.size() + 1);
        for (std::size_t r = 0; r <= by_duration_.size(); ++r) skip_[r] = r;
        // Same-path partners, for the paths that occur more than once.
        for (std::size_t local = 0; local < positions.size(); ++local) {
            by_path_[items[positions[local]].filepath].push_back(local);
        }
        for (auto& [path, locals] : by_path_) {
            if (locals.size() > 1) {
                for (std::size_t local : locals) same_path_[local] = &locals;
            }
        }
    }

    void run(std::vector<bool>& placed, std::vector<DuplicateGroup>& groups) {
        std::vector<std::size_t> chosen;
        for (std::size_t a = 0; a < positions_.size(); ++a) {
            remove(a);  // a later original never looks back at this one
            if (placed[positions_[a]]) continue;
            chosen.clear();
            gather(a, placed, chosen);
            DuplicateGroup group;
            float best = 0.0f;
            for (std::size_t b : chosen) {
                const std::optional<Match> match = match_pair(candidates_[a], candidates_[b]);
                if (!match) continue;
                placed[positions_[b]] = true;
                remove(b);
                group.duplicates.push_back(items_[positions_[b]]);
                group.match_type = std::string(match->match_type);
                if (match->score > best) best = match->score;
            }
            if (group.duplicates.empty()) continue;
            placed[positions_[a]] = true;
            group.group_id = "dup_grp_" + std::to_string(groups.size() + 1);
            group.similarity_score = best;
            group.original = items_[positions_[a]];
            groups.push_back(std::move(group));
        }
    }

private:
    struct Timed {
        float duration;
        std::size_t local;
    };
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // The first rank at or after r still in the window index.
    std::size_t next(std::size_t r) {
        std::size_t root = r;
        while (skip_[root] != root) root = skip_[root];
        while (skip_[r] != root) {
            const std::size_t following = skip_[r];
            skip_[r] = root;
            r = following;
        }
        return root;
    }

    void remove(std::size_t local) {
        const std::size_t r = rank_[local];
        if (r != none) skip_[r] = r + 1;
    }

    // Later, unplaced positions that may match A, in input order.
    void gather(std::size_t a, const std::vector<bool>& placed, std::vector<std::size_t>& chosen) {
        if (auto partners = same_path_.find(a); partners != same_path_.end()) {
            for (std::size_t b : *partners->second) {
                if (b > a && !placed[positions_[b]]) chosen.push_back(b);
            }
        }
        const float duration = items_[positions_[a]].duration;
        if (!std::isnan(duration)) {
            const double low = static_cast<double>(duration) - duration_window;
            const double high = static_cast<double>(duration) + duration_window;
            auto first = std::lower_bound(by_duration_.begin(), by_duration_.end(), low,
                                          [](const Timed& t, double value) { return t.duration < value; });
            for (std::size_t r = next(static_cast<std::size_t>(first - by_duration_.begin()));
                 r < by_duration_.size() && by_duration_[r].duration <= high; r = next(r + 1)) {
                const std::size_t b = by_duration_[r].local;
                if (b > a && !placed[positions_[b]]) chosen.push_back(b);
            }
        }
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    }

    const std::vector<std::size_t>& positions_;
    const std::vector<DuplicateSoundItem>& items_;
    std::vector<Candidate> candidates_;
    std::vector<Timed> by_duration_;
    std::vector<std::size_t> rank_;
    std::vector<std::size_t> skip_;
    std::unordered_map<std::string_view, std::vector<std::size_t>> by_path_;
    std::unordered_map<std::size_t, const std::vector<std::size_t>*> same_path_;
};

template <class Integer>
void append_integer(std::string& out, Integer value) {
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    out.append(buffer, end);
}

void append_float(std::string& out, float value) { out.append(records::format_double(static_cast<double>(value))); }

template <class T>
void append_optional(std::string& out, const std::optional<T>& value) {
    if (!value) {
        out.append("null");
    } else if constexpr (std::is_same_v<T, float>) {
        append_float(out, *value);
    } else {
        append_integer(out, *value);
    }
}

void append_item(std::string& out, const DuplicateSoundItem& item) {
    out.append("{\"id\":");
    append_optional(out, item.id);
    out.append(",\"filepath\":");
    records::append_json_string(out, item.filepath);
    out.append(",\"filename\":");
    records::append_json_string(out, item.filename);
    out.append(",\"category\":");
    records::append_json_string(out, item.category);
    out.append(",\"duration\":");
    append_float(out, item.duration);
    out.append(",\"note\":");
    records::append_json_string(out, item.note);
    out.append(",\"pitch_hz\":");
    append_optional(out, item.pitch_hz);
    out.append(",\"brightness\":");
    append_float(out, item.brightness);
    out.append(",\"peak_db\":");
    append_float(out, item.peak_db);
    out.append(",\"rms_db\":");
    append_float(out, item.rms_db);
    out.append(",\"file_size_bytes\":");
    append_integer(out, item.file_size_bytes);
    out.append(",\"pad_index\":");
    append_optional(out, item.pad_index);
    out.push_back('}');
}

}  // namespace

std::optional<HeaderFingerprint> fast_file_header_hash(const std::string& path) {
    const FileDescriptor file(path);
    if (!file.is_open()) return std::nullopt;
    std::array<std::uint8_t, header_bytes> buffer{};
    ssize_t got = -1;
    do {
        got = ::read(file.get(), buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return std::nullopt;
    HeaderFingerprint folded{};
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) folded[i % folded.size()] ^= buffer[i];
    return folded;
}

bool same_file_contents(const std::string& first, const std::string& second) {
    const FileDescriptor a(first);
    const FileDescriptor b(second);
    if (!a.is_open() || !b.is_open()) return false;
    constexpr std::size_t block = std::size_t{1} << 16;
    std::vector<char> left(block);
    std::vector<char> right(block);
    // Reads of a regular file return full blocks until its end; fill each block anyway, so a
    // short read on either side never reads as a difference.
    auto fill = [](int fd, char* data, std::size_t size) -> ssize_t {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd, data + done, size - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return -1;
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return static_cast<ssize_t>(done);
    };
    while (true) {
        const ssize_t got_left = fill(a.get(), left.data(), block);
        const ssize_t got_right = fill(b.get(), right.data(), block);
        if (got_left < 0 || got_right < 0 || got_left != got_right) return false;
        if (got_left == 0) return true;
        if (std::memcmp(left.data(), right.data(), static_cast<std::size_t>(got_left)) != 0) return false;
    }
}

DuplicateScanReport detect_duplicates(const std::vector<SampleInfo>& records) {
    DuplicateScanReport report;
    report.total_scanned = records.size();
    if (records.size() < 2) return report;
    const std::vector<DuplicateSoundItem> items = make_items(records);

    // Buckets by exact category text, in order of first appearance.
    std::unordered_map<std::string_view, std::size_t> bucket_of;
    std::vector<std::vector<std::size_t>> buckets;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto [it, added] = bucket_of.try_emplace(items[i].category, buckets.size());
        if (added) buckets.emplace_back();
        buckets[it->second].push_back(i);
    }
    std::vector<bool> placed(items.size(), false);
    for (const std::vector<std::size_t>& bucket : buckets) {
        if (bucket.size() < 2) continue;
        BucketScan(bucket, items).run(placed, report.groups);
    }
    report.duplicate_groups_count = report.groups.size();
    for (const DuplicateGroup& group : report.groups) report.total_duplicates_found += group.duplicates.size();
    return report;
}

std::string report_json(const DuplicateScanReport& report) {
    std::string out;
    std::size_t items = 0;
    for (const DuplicateGroup& group : report.groups) items += 1 + group.duplicates.size();
    out.reserve(128 + items * 320);
    out.append("{\"total_scanned\":");
    append_integer(out, report.total_scanned);
    out.append(",\"duplicate_groups_count\":");
    append_integer(out, report.duplicate_groups_count);
    out.append(",\"total_duplicates_found\":");
    append_integer(out, report.total_duplicates_found);
    out.append(",\"groups\":[");
    for (std::size_t g = 0; g < report.groups.size(); ++g) {
        const DuplicateGroup& group = report.groups[g];
        if (g > 0) out.push_back(',');
        out.append("{\"group_id\":");
        records::append_json_string(out, group.group_id);
        out.append(",\"match_type\":");
        records::append_json_string(out, group.match_type);
        out.append(",\"similarity_score\":");
        append_float(out, group.similarity_score);
        out.append(",\"original\":");
        append_item(out, group.original);
        out.append(",\"duplicates\":[");
        for (std::size_t d = 0; d < group.duplicates.size(); ++d) {
            if (d > 0) out.push_back(',');
            append_item(out, group.duplicates[d]);
        }
        out.append("]}");
    }
    out.append("]}");
    return out;
}

}  // namespace tessaloom::duplicate_detector
