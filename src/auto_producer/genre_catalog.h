#pragma once
// The genre catalog of quick-build production: eight genres, each with its display texts, tempo
// range, cover prompt, three-colour theme and two to four kick styles. The catalog is data in the
// program: every call builds the same list afresh and nothing changes it at run time.
//
// Pure functions; safe on any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/record_codec.h"

namespace tessaloom::auto_producer {

struct KickStyleInfo {
    std::string id;
    std::string name;
    std::string description;
    float sub_freq_hz = 0.0f;
    float attack_boost_db = 0.0f;
    float mud_cut_hz = 0.0f;
    float mud_cut_db = 0.0f;  // depth of the cut, a positive number
    std::string saturation_mode;  // "tape", "tube", "clean" or "clip"

    bool operator==(const KickStyleInfo&) const = default;

    static auto fields() {
        using Self = KickStyleInfo;
        return records::record<Self>(
            "KickStyleInfo", records::field("id", &Self::id), records::field("name", &Self::name),
            records::field("description", &Self::description), records::field("sub_freq_hz", &Self::sub_freq_hz),
            records::field("attack_boost_db", &Self::attack_boost_db),
            records::field("mud_cut_hz", &Self::mud_cut_hz), records::field("mud_cut_db", &Self::mud_cut_db),
            records::field("saturation_mode", &Self::saturation_mode));
    }
};

struct GenreInfo {
    std::string id;
    std::string name;
    std::string badge;
    std::string description;
    std::pair<std::uint32_t, std::uint32_t> bpm_range;  // lowest, highest; written as [a, b]
    std::uint32_t default_bpm = 0;
    std::vector<KickStyleInfo> kick_styles;
    std::string visual_prompt;
    std::array<std::string, 3> color_theme;  // "#RRGGBB"; the badge takes the first

    bool operator==(const GenreInfo&) const = default;

    static auto fields() {
        using Self = GenreInfo;
        return records::record<Self>(
            "GenreInfo", records::field("id", &Self::id), records::field("name", &Self::name),
            records::field("badge", &Self::badge), records::field("description", &Self::description),
            records::field("bpm_range", &Self::bpm_range), records::field("default_bpm", &Self::default_bpm),
            records::field("kick_styles", &Self::kick_styles), records::field("visual_prompt", &Self::visual_prompt),
            records::field("color_theme", &Self::color_theme));
    }
};

// The eight genres in catalog order, each with its kick styles in order. A new list per call.
std::vector<GenreInfo> get_genre_catalog();

// Look-ups by id compare byte for byte ("Trap" and "trap " find nothing). A copy, or nothing.
std::optional<GenreInfo> find_genre(const std::vector<GenreInfo>& catalog, std::string_view id);
std::optional<KickStyleInfo> find_kick_style(const std::vector<KickStyleInfo>& styles, std::string_view id);

}  // namespace tessaloom::auto_producer
