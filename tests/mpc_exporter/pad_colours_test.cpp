/*
 * Checks get_pad_color against a table of category texts and the colours they must map to,
 * printing the category of a row that fails.
 */
#include <gtest/gtest.h>

#include "mpc_exporter/pad_colours.h"

namespace tessaloom::mpc {
namespace {

TEST(PadColours, CategoryTable) {
    struct Case {
        const char* category;
        std::uint32_t colour;
    };
    // Pairs of rows pin precedence and fallback: "808" alone gives 0x2255FF but "808 kick" gives
    // the kick colour, "kik" matches while "kik2" falls to 0x00CC44, and blank text gives 0 rather
    // than that fallback.
    const Case cases[] = {
        {"", 0},           {"   ", 0},          {"Kick", 0xFF2020},     {"  KICK  ", 0xFF2020},
        {"kik", 0xFF2020}, {"kik2", 0x00CC44},  {"bassdrum", 0xFF2020}, {"808 kick", 0xFF2020},
        {"subkick", 0xFF2020}, {"snare", 0xFF8C00}, {"rimshot", 0xFF8C00}, {"clap", 0xFFA500},
        {"hihat", 0xFFFF00}, {"open hat", 0xFFFF00}, {"Ride", 0xFFFF00}, {"808", 0x2255FF},
        {"sub bass", 0x2255FF}, {"vocal", 0xFF40FF}, {"vox", 0xFF40FF}, {"synth", 0x00DDFF},
        {"piano", 0x20DDCC}, {"loop", 0xA040FF}, {"guitar", 0xA040FF}, {"riser", 0xFF4080},
        {"perc", 0x00CC44}, {"shaker", 0x00CC44}, {"unknown", 0x00CC44}, {"\u3000Kick\u3000", 0xFF2020},
        {"SNÄRE", 0x00CC44},  // no row keyword once lower-cased ("snäre")
    };
    for (const Case& item : cases) EXPECT_EQ(get_pad_color(item.category), item.colour) << '"' << item.category << '"';
}

}  // namespace
}  // namespace tessaloom::mpc
