#pragma once
// Duplicate detection over a list of sample records (a kit's pads or the whole library): the
// same file twice, the same bytes under another path, the same file name under another folder,
// and acoustically indistinguishable one-shots. Reads files to fingerprint them; never writes,
// moves or deletes anything and never touches the library database. Runs on the caller's
// thread and holds no shared state.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_codec.h"
#include "sample_info.h"

namespace tessaloom::duplicate_detector {

struct DuplicateSoundItem {
    std::optional<std::int64_t> id;  // always absent
    std::string filepath;
    std::string filename;
    std::string category;
    float duration = 0.0f;
    std::string note;
    std::optional<float> pitch_hz;
    float brightness = 0.0f;
    float peak_db = 0.0f;
    float rms_db = 0.0f;
    std::uint64_t file_size_bytes = 0;  // 0 when the size cannot be read
    std::optional<std::uint64_t> pad_index;

    static auto fields() {
        using Self = DuplicateSoundItem;
        return records::record<Self>(
            "DuplicateSoundItem", records::optional_field("id", &Self::id), records::field("filepath", &Self::filepath),
            records::field("filename", &Self::filename), records::field("category", &Self::category),
            records::field("duration", &Self::duration), records::field("note", &Self::note),
            records::optional_field("pitch_hz", &Self::pitch_hz), records::field("brightness", &Self::brightness),
            records::field("peak_db", &Self::peak_db), records::field("rms_db", &Self::rms_db),
            records::field("file_size_bytes", &Self::file_size_bytes),
            records::optional_field("pad_index", &Self::pad_index));
    }
};

struct DuplicateGroup {
    std::string group_id;  // "dup_grp_1", "dup_grp_2", … across all categories of one scan
    std::string match_type;  // the tier of the last duplicate added
    float similarity_score = 0.0f;  // the best score among the duplicates
    DuplicateSoundItem original;
    std::vector<DuplicateSoundItem> duplicates;  // in input order

    static auto fields() {
        using Self = DuplicateGroup;
        return records::record<Self>(
            "DuplicateGroup", records::field("group_id", &Self::group_id),
            records::field("match_type", &Self::match_type),
            records::field("similarity_score", &Self::similarity_score),
            records::field("original", &Self::original), records::field("duplicates", &Self::duplicates));
    }
};

struct DuplicateScanReport {
    std::uint64_t total_scanned = 0;
    std::uint64_t duplicate_groups_count = 0;
    std::uint64_t total_duplicates_found = 0;
    std::vector<DuplicateGroup> groups;

    static auto fields() {
        using Self = DuplicateScanReport;
        return records::record<Self>(
            "DuplicateScanReport", records::field("total_scanned", &Self::total_scanned),
            records::field("duplicate_groups_count", &Self::duplicate_groups_count),
            records::field("total_duplicates_found", &Self::total_duplicates_found),
            records::field("groups", &Self::groups));
    }
};

inline constexpr std::string_view exact_binary_match = "Exact Binary Match";
inline constexpr std::string_view identical_filename_match = "Identical Filename & Signature";
inline constexpr std::string_view acoustic_twin_match = "Acoustic Twin (Same Frequency & Envelope)";

using HeaderFingerprint = std::array<std::uint8_t, 16>;

// One read of at most 4,096 bytes XOR-folded into 16 bytes (byte i into position i mod 16);
// absent when the file cannot be opened or read, or is empty.
std::optional<HeaderFingerprint> fast_file_header_hash(const std::string& path);

// Whether the two files hold the same bytes (false when either cannot be read).
bool same_file_contents(const std::string& first, const std::string& second);

// Groups within each category (buckets visited in order of first appearance; within one,
// input order), each sound in at most one group. Two files are called the same bytes only
// after a full comparison: equal size and equal first 4 KB alone (a header and leading silence)
// fall through to the name and acoustic tests. Two names of one file (same device and inode)
// hold the same bytes without reading them, and each file is fingerprinted and each pair of
// files compared at most once per scan. Entries that repeat one another are looked at once
// (see BucketScan), so a list naming a few files many times costs about as much as its length.
DuplicateScanReport detect_duplicates(const std::vector<SampleInfo>& records);

// The report as JSON text, exactly as the record codec writes it, without building a tree (a
// library report lists tens of thousands of items).
std::string report_json(const DuplicateScanReport& report);

}  // namespace tessaloom::duplicate_detector
