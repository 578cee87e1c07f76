#pragma once
// The library figures that the library view shows and the notes-vault sync reads.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "records/record_codec.h"

namespace tessaloom {

// One scanned folder with its latest checkpoint and what the library holds under it.
struct ScanPathItem {
    std::string path;
    std::int64_t files_found = 0;
    std::string last_scanned_at;  // SQLite's UTC date-and-time text
    bool online = false;          // whether the path exists now
    std::int64_t total_files = 0;
    std::int64_t checkpoint_index = 0;
    std::string checkpoint_last_file;
    std::string status;
    std::map<std::string, std::uint64_t> key_distribution;  // sounds per note name
    std::map<std::string, std::uint64_t> category_counts;   // sounds per category

    static auto fields() {
        using Self = ScanPathItem;
        return records::record<Self>(
            "ScanPathItem", records::field("path", &Self::path), records::field("files_found", &Self::files_found),
            records::field("last_scanned_at", &Self::last_scanned_at), records::field("online", &Self::online),
            records::field("total_files", &Self::total_files),
            records::field("checkpoint_index", &Self::checkpoint_index),
            records::field("checkpoint_last_file", &Self::checkpoint_last_file),
            records::field("status", &Self::status), records::field("key_distribution", &Self::key_distribution),
            records::field("category_counts", &Self::category_counts));
    }
};

// One kit of the history.
struct RecentKitItem {
    std::int64_t id = 0;
    std::string kit_name;
    std::string vibe;
    std::string created_at;

    static auto fields() {
        using Self = RecentKitItem;
        return records::record<Self>("RecentKitItem", records::field("id", &Self::id),
                                     records::field("kit_name", &Self::kit_name), records::field("vibe", &Self::vibe),
                                     records::field("created_at", &Self::created_at));
    }
};

struct LibraryStats {
    std::int64_t total_sounds = 0;
    std::map<std::string, std::int64_t> categories;
    std::vector<ScanPathItem> scan_paths;  // latest checkpoint first
    std::int64_t kits_generated = 0;
    std::int64_t recently_used_count = 0;  // distinct sounds of the 3 most recent kits
    std::int64_t fresh_count = 0;          // total_sounds - recently_used_count, never below 0
    std::int64_t offline_sound_count = 0;
    std::vector<std::string> offline_paths;
    std::vector<RecentKitItem> recent_kits;  // the 5 most recent, newest first

    static auto fields() {
        using Self = LibraryStats;
        return records::record<Self>(
            "LibraryStats", records::field("total_sounds", &Self::total_sounds),
            records::field("categories", &Self::categories), records::field("scan_paths", &Self::scan_paths),
            records::field("kits_generated", &Self::kits_generated),
            records::field("recently_used_count", &Self::recently_used_count),
            records::field("fresh_count", &Self::fresh_count),
            records::field("offline_sound_count", &Self::offline_sound_count),
            records::field("offline_paths", &Self::offline_paths), records::field("recent_kits", &Self::recent_kits));
    }
};

}  // namespace tessaloom
