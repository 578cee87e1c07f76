// The genre catalog: its invariants, look-ups by exact id, and fresh lists per call.
#include <gtest/gtest.h>

#include <set>

#include "auto_producer/genre_catalog.h"

namespace tessaloom::auto_producer {
namespace {

// Pins the genre data as a contract: ranges, text formats and positions in the list are checked
// against fixed values, so a change to the catalog has to be matched here. The tests take the list
// by value and pass it, or one genre's kick styles, to the look-ups, whose result is tested as a
// condition before use. They share no state.
TEST(GenreCatalog, InvariantsHoldForEveryGenre) {
    const std::vector<GenreInfo> catalog = get_genre_catalog();
    ASSERT_EQ(catalog.size(), 8u);
    // A set drops repeats, so the 21 below counts distinct kick ids over all genres, not the sum
    // of the list lengths.
    std::set<std::string> kick_ids;
    for (const GenreInfo& genre : catalog) {
        EXPECT_GE(genre.default_bpm, genre.bpm_range.first) << genre.id;
        EXPECT_LE(genre.default_bpm, genre.bpm_range.second) << genre.id;
        EXPECT_GE(genre.kick_styles.size(), 2u) << genre.id;
        for (const std::string& colour : genre.color_theme) {
            ASSERT_EQ(colour.size(), 7u);
            EXPECT_EQ(colour[0], '#');
            // The search starts at 1 to step over the "#". Only capitals pass: "#ff00AA" would
            // stop at position 1.
            EXPECT_EQ(colour.find_first_not_of("0123456789ABCDEF", 1), std::string::npos) << colour;
        }
        for (const KickStyleInfo& style : genre.kick_styles) {
            kick_ids.insert(style.id);
            EXPECT_TRUE(style.saturation_mode == "tape" || style.saturation_mode == "tube" ||
                        style.saturation_mode == "clean" || style.saturation_mode == "clip")
                << style.id;
        }
    }
    EXPECT_EQ(kick_ids.size(), 21u);
    // Order is part of the contract, since these checks go by index.
    EXPECT_EQ(catalog[1].kick_styles[1].id, "tight_puncher");
    EXPECT_EQ(catalog[1].kick_styles[1].sub_freq_hz, 65.0f);
    EXPECT_EQ(catalog[1].kick_styles[1].mud_cut_db, 6.0f);
    EXPECT_EQ(catalog[3].badge, "R&B");
}

TEST(GenreCatalog, EveryCallBuildsAFreshEqualList) {
    std::vector<GenreInfo> first = get_genre_catalog();
    first[0].name = "changed";
    first[0].kick_styles.clear();
    const std::vector<GenreInfo> second = get_genre_catalog();
    EXPECT_EQ(second[0].name, "Afrobeats / Amapiano");
    EXPECT_EQ(second[0].kick_styles.size(), 4u);
    EXPECT_EQ(second, get_genre_catalog());
}

TEST(GenreCatalog, LookUpsCompareExactly) {
    const std::vector<GenreInfo> catalog = get_genre_catalog();
    EXPECT_EQ(find_genre(catalog, "trap")->name, "Modern Trap / Drill");
    // "drill" occurs in the display name of "trap", yet only the id is matched.
    for (const char* id : {"Trap", "trap ", "", "drill"}) EXPECT_FALSE(find_genre(catalog, id)) << id;
    const GenreInfo trap = *find_genre(catalog, "trap");
    EXPECT_EQ(find_kick_style(trap.kick_styles, "drill_stomp")->name, "Distorted Drill Stomp");
    // A kick style of another genre is not found within this one.
    EXPECT_FALSE(find_kick_style(trap.kick_styles, "punchy_afropop"));
    EXPECT_FALSE(find_kick_style(trap.kick_styles, "Drill_Stomp"));
}

}  // namespace
}  // namespace tessaloom::auto_producer
