#pragma once
// The sixteen kit destinations: how a kit is delivered to each, the longest sound each accepts
// and what the user does with the package there. Fixed at build time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_codec.h"

namespace tessaloom {

struct KitFormat {
    std::string id;
    std::string name;
    std::string group;
    std::string kind;  // "native", "aiff" or "samples"
    std::string delivery;
    std::string instructions;
    std::string reference;
    std::uint32_t max_sample_seconds = 0;

    static auto fields() {
        using Self = KitFormat;
        return records::record<Self>("KitFormat", records::field("id", &Self::id), records::field("name", &Self::name),
                                     records::field("group", &Self::group), records::field("kind", &Self::kind),
                                     records::field("delivery", &Self::delivery),
                                     records::field("instructions", &Self::instructions),
                                     records::field("reference", &Self::reference),
                                     records::field("max_sample_seconds", &Self::max_sample_seconds));
    }
};

namespace kit_formats {

inline constexpr std::string_view kind_native = "native";
inline constexpr std::string_view kind_aiff = "aiff";
inline constexpr std::string_view kind_samples = "samples";

// Every destination in catalog order, each caller with its own copy. Safe on any thread.
std::vector<KitFormat> formats();

// The first destination whose id equals `id` exactly (case matters), or nothing.
std::optional<KitFormat> find_format(std::string_view id);

}  // namespace kit_formats
}  // namespace tessaloom
