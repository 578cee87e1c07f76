#pragma once
// The record of one sample file, passed between every part of the engine and the page. A
// sound's identity is its `filepath`; no other field identifies it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record_codec.h"

namespace tessaloom {

struct SampleInfo {
    std::string filepath;
    std::string filename;  // with its extension
    std::string category_heuristic;
    std::optional<std::string> perc_type;  // percussion sub-type such as "Conga"
    float duration = 0.0f;                 // seconds
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bit_depth = 0;
    std::uint32_t bpm = 0;
    std::string note;                 // "C", "G#", "A1", "C#3"
    std::optional<float> pitch_hz;    // fundamental frequency
    float brightness = 0.0f;          // Hz
    float peak_db = 0.0f;             // dBFS
    float rms_db = 0.0f;              // dBFS
    std::int32_t rating = 0;          // negative keeps the sound out of the library pool
    std::optional<std::uint64_t> pad_index;       // counted from 0
    std::optional<std::uint64_t> quadrant_index;  // 0 to 3 in a 64-zone kit
    std::optional<std::string> quadrant_code;     // "LL", "LR", "UL", "UR"
    std::optional<std::string> quadrant_role;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::string> sample_type;  // "loop" or "one_shot"
    std::optional<std::string> folder_path;  // library folder under which a scan found the file

    bool operator==(const SampleInfo&) const = default;

    // `perc_type` is written as null when empty; the optional fields from `pitch_hz` on are left
    // out when empty, while a present but empty text or tag list is written.
    static auto fields() {
        using Self = SampleInfo;
        return records::record<Self>(
            "SampleInfo",
            records::field("filepath", &Self::filepath),
            records::field("filename", &Self::filename),
            records::field("category_heuristic", &Self::category_heuristic),
            records::optional_field("perc_type", &Self::perc_type),
            records::field("duration", &Self::duration),
            records::field("sample_rate", &Self::sample_rate),
            records::field("channels", &Self::channels),
            records::field("bit_depth", &Self::bit_depth),
            records::field("bpm", &Self::bpm),
            records::field("note", &Self::note),
            records::optional_field("pitch_hz", &Self::pitch_hz).skip_if_absent(),
            records::field("brightness", &Self::brightness),
            records::field("peak_db", &Self::peak_db),
            records::field("rms_db", &Self::rms_db),
            records::field("rating", &Self::rating),
            records::optional_field("pad_index", &Self::pad_index).skip_if_absent(),
            records::optional_field("quadrant_index", &Self::quadrant_index).skip_if_absent(),
            records::optional_field("quadrant_code", &Self::quadrant_code).skip_if_absent(),
            records::optional_field("quadrant_role", &Self::quadrant_role).skip_if_absent(),
            records::optional_field("tags", &Self::tags).skip_if_absent(),
            records::optional_field("sample_type", &Self::sample_type).skip_if_absent(),
            records::optional_field("folder_path", &Self::folder_path).skip_if_absent());
    }
};

}  // namespace tessaloom

// SampleInfo is read and written by most modules; compile its codec once.
namespace tessaloom::records {
extern template Json encode<SampleInfo>(const SampleInfo&);
extern template Json encode<std::vector<SampleInfo>>(const std::vector<SampleInfo>&);
extern template Decoded<SampleInfo> decode_json_value<SampleInfo>(const Json&);
extern template Decoded<std::vector<SampleInfo>> decode_json_value<std::vector<SampleInfo>>(const Json&);
extern template Decoded<SampleInfo> decode_json_text<SampleInfo>(std::string_view);
}  // namespace tessaloom::records
