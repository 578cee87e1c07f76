#include "mpc_exporter/pad_colours.h"

#include <array>
#include <string>
#include <vector>

#include "base/unicode_text.h"

namespace tessaloom::mpc {

namespace {

struct ColourRow {
    std::vector<std::string_view> keywords;
    std::uint32_t colour;
};

// Tested from the top; keywords are plain substrings, so short ones also catch longer words and
// the order of the rows decides ("bassdrum" is a kick, "sub bass" a bass).
const std::array<ColourRow, 10>& colour_rows() {
    static const std::array<ColourRow, 10> rows = {{
        {{"kick", "bd", "bassdrum"}, 0xFF2020},
        {{"snare", "sd", "rimshot", "rim", "sidestick"}, 0xFF8C00},
        {{"clap", "snap", "handclap"}, 0xFFA500},
        {{"hat", "hh", "cym", "crash", "ride", "splash", "closed", "open"}, 0xFFFF00},
        {{"808", "bass", "sub"}, 0x2255FF},
        {{"vox", "vocal", "chant", "adlib", "chop", "phrase", "acapella"}, 0xFF40FF},
        {{"synth", "lead", "stab", "arp"}, 0x00DDFF},
        {{"key", "piano", "rhodes", "organ", "clav", "ep"}, 0x20DDCC},
        {{"loop", "break", "melodic", "melody", "chord", "guitar", "pluck", "string", "brass", "horn"}, 0xA040FF},
        {{"fx", "sfx", "riser", "sweep", "impact", "noise", "downlifter", "uplifter", "laser", "scratch"},
         0xFF4080},
    }};
    return rows;
}

}  // namespace

std::uint32_t get_pad_color(std::string_view category) {
    const std::string text = unicode::to_lower(unicode::trim(category));
    if (text.empty()) return 0;
    if (text == "kik") return 0xFF2020;
    for (const ColourRow& row : colour_rows()) {
        for (const std::string_view keyword : row.keywords) {
            if (text.find(keyword) != std::string::npos) return row.colour;
        }
    }
    return percussion_pad_color;
}

}  // namespace tessaloom::mpc
