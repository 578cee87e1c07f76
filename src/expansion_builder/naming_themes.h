#pragma once
// Naming themes and pack types. A build may name its expansions from a theme instead of their
// folder names: the typed theme is matched to one of eight built-in themes and each kit gets
// one of that theme's given names, reused in numbered rounds. The pack types are the five kinds
// of pack with the cover-style phrases the artwork panel offers. Both tables are fixed.
//
// Pure functions; safe on any thread.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_codec.h"

namespace tessaloom::expansion_builder {

struct ThemeInfo {
    std::string id;
    std::string label;
    std::vector<std::string> keywords;  // lower case
    std::vector<std::string> names;     // given names, in a fixed order

    static auto fields() {
        using Self = ThemeInfo;
        return records::record<Self>("ThemeInfo", records::field("id", &Self::id), records::field("label", &Self::label),
                                     records::field("keywords", &Self::keywords), records::field("names", &Self::names));
    }
};

struct PackTypeConfig {
    std::string id;
    std::string label;
    std::vector<std::string> styles;  // four cover-style phrases

    static auto fields() {
        using Self = PackTypeConfig;
        return records::record<Self>("PackTypeConfig", records::field("id", &Self::id),
                                     records::field("label", &Self::label), records::field("styles", &Self::styles));
    }
};

// The eight themes in table order, the general theme last (a fresh copy on each call).
std::vector<ThemeInfo> get_themes();

// The theme closest to the typed text: 10 points when the label and the query contain one
// another, 5 for each keyword that does; ties go to the earlier theme; nothing above 0 (or an
// empty query) gives the general theme. Case and surrounding white space are ignored.
ThemeInfo match_theme(std::string_view query);

// Exactly `count` names: the list in order, then again as "{name} 2", "{name} 3", ….
std::vector<std::string> themed_names_for_count(const ThemeInfo& theme, std::size_t count);

// The five pack types in table order.
std::vector<PackTypeConfig> pack_types();

}  // namespace tessaloom::expansion_builder
