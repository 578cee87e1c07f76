#include "duplicate_detector/duplicate_detector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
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

// The file an entry names, as the file system knows it: entries under other names (links,
// "a/./b") of one file share it, and that file is fingerprinted and compared only once.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& id) const {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 0x9E3779B97F4A7C15ULL ^
                                          static_cast<std::uint64_t>(id.device));
    }
};

struct FileFacts {
    std::uint64_t size = 0;  // 0 when the size cannot be read
    std::optional<FileIdentity> identity;
};

FileFacts file_facts(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size < 0) return {};
    return {static_cast<std::uint64_t>(info.st_size), FileIdentity{info.st_dev, info.st_ino}};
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

// The items of every record with their file sizes, and each item's file. The sizes are one
// file-system query each; for a library's worth they are spread over a few threads.
std::vector<DuplicateSoundItem> make_items(const std::vector<SampleInfo>& records,
                                           std::vector<std::optional<FileIdentity>>& identities) {
    std::vector<DuplicateSoundItem> items;
    items.reserve(records.size());
    for (const SampleInfo& record : records) items.push_back(make_item(record));
    identities.assign(items.size(), std::nullopt);
    const std::size_t threads =
        items.size() < 2048 ? 1 : std::min<std::size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
    auto measure = [&items, &identities](std::size_t first, std::size_t step) {
        for (std::size_t i = first; i < items.size(); i += step) {
            const FileFacts facts = file_facts(items[i].filepath);
            items[i].file_size_bytes = facts.size;
            identities[i] = facts.identity;
        }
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

// What reading files tells about them, kept for one scan: each file's fingerprint, and the
// outcome of each full comparison of two files. Two names of one file hold the same bytes without
// reading them.
class FileContents {
public:
    const std::optional<HeaderFingerprint>& header(const std::string& path, const std::optional<FileIdentity>& id) {
        if (!id) {
            // Without an identity the size read as 0, which no content test passes; kept anyway.
            auto [it, added] = unidentified_.try_emplace(path);
            if (added) it->second = fast_file_header_hash(path);
            return it->second;
        }
        auto [it, added] = headers_.try_emplace(*id);
        if (added) it->second = fast_file_header_hash(path);
        return it->second;
    }

    bool same(const std::string& a_path, const std::optional<FileIdentity>& a, const std::string& b_path,
              const std::optional<FileIdentity>& b) {
        if (!a || !b) return same_file_contents(a_path, b_path);
        if (*a == *b) return true;
        const bool in_order = a->device < b->device || (a->device == b->device && a->inode < b->inode);
        const auto key = in_order ? std::pair(*a, *b) : std::pair(*b, *a);
        auto [it, added] = compared_.try_emplace(key);
        if (added) it->second = same_file_contents(a_path, b_path);
        return it->second;
    }

private:
    struct PairHash {
        std::size_t operator()(const std::pair<FileIdentity, FileIdentity>& ids) const {
            return FileIdentityHash()(ids.first) * 31 + FileIdentityHash()(ids.second);
        }
    };
    std::unordered_map<FileIdentity, std::optional<HeaderFingerprint>, FileIdentityHash> headers_;
    std::unordered_map<std::string, std::optional<HeaderFingerprint>> unidentified_;
    std::unordered_map<std::pair<FileIdentity, FileIdentity>, bool, PairHash> compared_;
};

// One entry of a bucket as the pair tests read it.
struct Candidate {
    const DuplicateSoundItem* item = nullptr;
    std::optional<FileIdentity> identity;
    std::string lower_name;
};

struct Match {
    std::string_view match_type;
    float score = 0.0f;
};

bool notes_compatible(const std::string& a, const std::string& b) { return a == b || a.empty() || b.empty(); }

// The tiers in order for the pair (A, B); nothing when B is the same entry as A or no tier holds.
std::optional<Match> match_pair(const Candidate& a, const Candidate& b, FileContents& contents) {
    const DuplicateSoundItem& x = *a.item;
    const DuplicateSoundItem& y = *b.item;
    if (x.filepath == y.filepath) {
        if (x.pad_index == y.pad_index) return std::nullopt;  // one entry twice, not a duplicate
        return Match{exact_binary_match, 1.0f};
    }
    const float difference = std::fabs(x.duration - y.duration);
    if (x.file_size_bytes != 0 && x.file_size_bytes == y.file_size_bytes && difference < 0.01f) {
        const auto& header_a = contents.header(x.filepath, a.identity);
        if (header_a) {
            const auto& header_b = contents.header(y.filepath, b.identity);
            if (header_b && *header_a == *header_b && contents.same(x.filepath, a.identity, y.filepath, b.identity)) {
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

// Everything the pair tests read of an entry besides its path, and the file size: entries of one
// path equal in all of it are repeats of one another (the same file named again on the same pad,
// or with no pad at all).
struct RepeatKey {
    std::uint32_t path;  // the path's number in the bucket
    std::optional<std::uint64_t> pad_index;
    std::uint32_t duration_bits;
    std::uint32_t brightness_bits;
    std::uint32_t rms_bits;
    std::uint64_t file_size;
    const std::string* lower_name;
    const std::string* note;

    bool operator==(const RepeatKey& other) const {
        return path == other.path && pad_index == other.pad_index && duration_bits == other.duration_bits &&
               brightness_bits == other.brightness_bits && rms_bits == other.rms_bits &&
               file_size == other.file_size && *lower_name == *other.lower_name && *note == *other.note;
    }
};

struct RepeatKeyHash {
    std::size_t operator()(const RepeatKey& key) const {
        std::size_t hash = std::hash<std::string>()(*key.lower_name) ^ (std::hash<std::string>()(*key.note) << 1);
        const auto mix = [&hash](std::uint64_t value) { hash = (hash ^ value) * 0x100000001B3ULL + (hash >> 29); };
        mix(key.path);
        mix(key.pad_index ? *key.pad_index + 1 : 0);
        mix(key.duration_bits);
        mix(key.brightness_bits);
        mix(key.rms_bits);
        mix(key.file_size);
        return hash;
    }
};

std::uint32_t bits_of(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One category's positions (indexes into the items, in input order) scanned for groups.
//
// Entries that repeat one another (RepeatKey) are one class. They answer every pair test alike,
// so the first of them to be an original stands for the class: the later ones find nothing it
// did not find (everything after them was after it, and what it found is placed), and form no
// group; as duplicates a class is found whole (all its entries after the original). The index
// holds classes, and the result is exactly that of comparing entry by entry, however many times
// a kit names the same file. A library names every file once: each entry is then its own class
// and costs one lookup of its path.
class BucketScan {
public:
    BucketScan(const std::vector<std::size_t>& positions, const std::vector<DuplicateSoundItem>& items,
               const std::vector<std::optional<FileIdentity>>& identities, FileContents& contents)
        : positions_(positions), items_(items), contents_(contents) {
        const std::size_t count = positions.size();
        candidates_.resize(count);
        class_of_.resize(count);
        // Paths first: only a path named more than once can have repeats.
        std::vector<std::uint32_t> path_of(count);
        std::vector<std::uint32_t> entries_of_path;
        {
            std::unordered_map<std::string_view, std::uint32_t> path_numbers;
            path_numbers.reserve(count);
            for (std::size_t local = 0; local < count; ++local) {
                auto [it, added] = path_numbers.try_emplace(items[positions[local]].filepath,
                                                            static_cast<std::uint32_t>(entries_of_path.size()));
                if (added) entries_of_path.push_back(0);
                path_of[local] = it->second;
                ++entries_of_path[it->second];
            }
        }
        std::unordered_map<RepeatKey, std::size_t, RepeatKeyHash> class_by_key;
        for (std::size_t local = 0; local < count; ++local) {
            const DuplicateSoundItem& item = items[positions[local]];
            Candidate& candidate = candidates_[local];
            candidate.item = &item;
            candidate.identity = identities[positions[local]];
            candidate.lower_name = unicode::to_lower(item.filename);
            std::size_t cls = classes_.size();
            if (entries_of_path[path_of[local]] > 1) {
                const RepeatKey key{path_of[local],     item.pad_index,         bits_of(item.duration),
                                    bits_of(item.brightness), bits_of(item.rms_db), item.file_size_bytes,
                                    &candidate.lower_name, &item.note};
                cls = class_by_key.try_emplace(key, classes_.size()).first->second;
            }
            if (cls == classes_.size()) classes_.push_back(RepeatClass{local, local, 0, path_of[local]});
            classes_[cls].last = local;
            ++classes_[cls].size;
            class_of_[local] = cls;
        }
        // Each class's entries side by side, in input order.
        member_start_.assign(classes_.size() + 1, 0);
        for (std::size_t c = 0; c < classes_.size(); ++c) member_start_[c + 1] = member_start_[c] + classes_[c].size;
        members_.resize(count);
        {
            std::vector<std::size_t> filled(member_start_.begin(), member_start_.end() - 1);
            for (std::size_t local = 0; local < count; ++local) members_[filled[class_of_[local]]++] = local;
        }
        // Durations that are numbers, sorted; a NaN duration matches only by path.
        for (std::size_t c = 0; c < classes_.size(); ++c) {
            const float duration = items[positions[classes_[c].first]].duration;
            if (!std::isnan(duration)) by_duration_.push_back({duration, c});
        }
        std::sort(by_duration_.begin(), by_duration_.end(), [this](const Timed& a, const Timed& b) {
            return a.duration < b.duration || (a.duration == b.duration && classes_[a.cls].first < classes_[b.cls].first);
        });
        rank_.assign(classes_.size(), none);
        for (std::size_t r = 0; r < by_duration_.size(); ++r) rank_[by_duration_[r].cls] = r;
        skip_.resize(by_duration_.size() + 1);
        for (std::size_t r = 0; r <= by_duration_.size(); ++r) skip_[r] = r;
        // Classes of one path on other pads: always the same file twice, whatever else differs.
        for (std::size_t c = 0; c < classes_.size(); ++c) {
            if (entries_of_path[classes_[c].path] < 2) continue;
            const std::optional<std::uint64_t>& pad = items[positions[classes_[c].first]].pad_index;
            std::vector<PadClasses>& pads = pads_of_path_[classes_[c].path];
            auto group = std::find_if(pads.begin(), pads.end(), [&pad](const PadClasses& g) { return g.pad_index == pad; });
            if (group == pads.end()) {
                pads.push_back(PadClasses{pad, {}});
                group = pads.end() - 1;
            }
            group->classes.push_back(c);
        }
    }

    void run(std::vector<bool>& placed, std::vector<DuplicateGroup>& groups) {
        std::vector<std::size_t> chosen;
        std::vector<std::pair<std::size_t, std::size_t>> duplicates;  // local, its match
        std::vector<Match> matches;
        for (std::size_t a = 0; a < positions_.size(); ++a) {
            RepeatClass& own = classes_[class_of_[a]];
            // A later original never looks back at a class whose entries are all behind it.
            if (own.last == a) remove(class_of_[a]);
            if (placed[positions_[a]] || own.looked) continue;
            own.looked = true;
            chosen.clear();
            gather(a, chosen);
            duplicates.clear();
            matches.clear();
            float best = 0.0f;
            for (std::size_t c : chosen) {
                const std::optional<Match> match = match_pair(candidates_[a], candidates_[classes_[c].first], contents_);
                if (!match) continue;
                classes_[c].matched = true;
                remove(c);
                const auto first = members_.begin() + static_cast<std::ptrdiff_t>(member_start_[c]);
                const auto end = members_.begin() + static_cast<std::ptrdiff_t>(member_start_[c + 1]);
                for (auto it = std::upper_bound(first, end, a); it != end; ++it) {
                    placed[positions_[*it]] = true;
                    duplicates.push_back({*it, matches.size()});
                }
                matches.push_back(*match);
                if (match->score > best) best = match->score;
            }
            if (duplicates.empty()) continue;
            std::sort(duplicates.begin(), duplicates.end());
            DuplicateGroup group;
            group.duplicates.reserve(duplicates.size());
            for (const auto& [local, match] : duplicates) group.duplicates.push_back(items_[positions_[local]]);
            // The tier of the last duplicate added in input order.
            group.match_type = std::string(matches[duplicates.back().second].match_type);
            placed[positions_[a]] = true;
            group.group_id = "dup_grp_" + std::to_string(groups.size() + 1);
            group.similarity_score = best;
            group.original = items_[positions_[a]];
            groups.push_back(std::move(group));
        }
    }

private:
    struct RepeatClass {
        std::size_t first = 0;  // its first and last entries (local positions)
        std::size_t last = 0;
        std::size_t size = 0;
        std::uint32_t path = 0;
        bool looked = false;   // one of its entries has been an original
        bool matched = false;  // found as duplicates: every entry after that original is placed
    };
    struct Timed {
        float duration;
        std::size_t cls;
    };
    struct PadClasses {
        std::optional<std::uint64_t> pad_index;
        std::vector<std::size_t> classes;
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

    void remove(std::size_t cls) {
        const std::size_t r = rank_[cls];
        if (r != none) skip_[r] = r + 1;
    }

    // Whether the class still has entries after A that no original has taken.
    bool open_after(std::size_t cls, std::size_t a) const { return !classes_[cls].matched && classes_[cls].last > a; }

    // Classes with entries after A that may match it: the same path on another pad, and every
    // class in A's duration window; A's own class never matches it.
    void gather(std::size_t a, std::vector<std::size_t>& chosen) {
        const std::size_t own = class_of_[a];
        const DuplicateSoundItem& item = items_[positions_[a]];
        if (auto path = pads_of_path_.find(classes_[own].path); path != pads_of_path_.end()) {
            std::vector<PadClasses>& pads = path->second;
            for (auto group = pads.begin(); group != pads.end();) {
                if (group->pad_index == item.pad_index) {
                    ++group;
                    continue;
                }
                for (std::size_t c : group->classes) {
                    if (open_after(c, a)) chosen.push_back(c);
                }
                // Each of these matches A: after it, none of them has an entry left to find.
                group = pads.erase(group);
            }
        }
        const float duration = item.duration;
        if (!std::isnan(duration)) {
            const double low = static_cast<double>(duration) - duration_window;
            const double high = static_cast<double>(duration) + duration_window;
            auto first = std::lower_bound(by_duration_.begin(), by_duration_.end(), low,
                                          [](const Timed& t, double value) { return t.duration < value; });
            for (std::size_t r = next(static_cast<std::size_t>(first - by_duration_.begin()));
                 r < by_duration_.size() && by_duration_[r].duration <= high; r = next(r + 1)) {
                const std::size_t c = by_duration_[r].cls;
                if (c != own && open_after(c, a)) chosen.push_back(c);
            }
        }
        std::sort(chosen.begin(), chosen.end(),
                  [this](std::size_t x, std::size_t y) { return classes_[x].first < classes_[y].first; });
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    }

    const std::vector<std::size_t>& positions_;
    const std::vector<DuplicateSoundItem>& items_;
    FileContents& contents_;
    std::vector<Candidate> candidates_;
    std::vector<std::size_t> class_of_;
    std::vector<RepeatClass> classes_;
    std::vector<std::size_t> member_start_;  // class c's entries: members_[member_start_[c] .. member_start_[c + 1])
    std::vector<std::size_t> members_;
    std::vector<Timed> by_duration_;
    std::vector<std::size_t> rank_;
    std::vector<std::size_t> skip_;
    std::unordered_map<std::uint32_t, std::vector<PadClasses>> pads_of_path_;  // paths named more than once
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
    std::vector<std::optional<FileIdentity>> identities;
    const std::vector<DuplicateSoundItem> items = make_items(records, identities);
    FileContents contents;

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
        BucketScan(bucket, items, identities, contents).run(placed, report.groups);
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
