#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sample_enhancer/sample_naming.h"

namespace tessaloom::enhancer {
namespace {

struct NamingCase {
    const char* naming_template;
    const char* author;
    const char* kit;
    const char* instrument;
    const char* name;
    const char* vibe;
    std::uint64_t index;
    const char* expected;
};

TEST(FormatSampleName, Cases) {
    const NamingCase cases[] = {
        // The default template; an empty author leaves a leading separator that is trimmed.
        {"{author}_{kit}_{instrument}_{n}", "", "Night", "Snare", "x", "Pop", 0, "Night_Snare_01"},
        {"{author}_{kit}_{instrument}_{n}", "Ana", "Night", "Kick", "x", "Pop", 2, "Ana_Night_Kick_03"},
        // Number text: at least two digits.
        {"{n}", "", "", "Kick", "", "", 8, "09"},
        {"{n}", "", "", "Kick", "", "", 9, "10"},
        {"{n}", "", "", "Kick", "", "", 99, "100"},
        {"{n}", "", "", "Kick", "", "", UINT64_MAX, "18446744073709551616"},
        // Every token, and each replaced everywhere.
        {"{vibe}-{name}-{instrument}-{kit}-{author}-{n}", "A", "K", "I", "N", "V", 0, "V-N-I-K-A-01"},
        {"{kit}{kit}", "", "Ab", "", "", "", 0, "AbAb"},
        // Tokens in table order: a value holding a later token is replaced again.
        {"{author}", "{vibe}", "", "Kick", "", "Lo-fi", 0, "Lo-fi"},
        {"{vibe}", "", "", "Kick", "", "{author}", 0, "{author}"},
        // Unknown words in braces stay.
        {"{author}_{bpm}", "Ana", "", "Kick", "", "", 0, "Ana_{bpm}"},
        // An empty value between separators leaves one separator; three in a row become two.
        {"a_{kit}_b", "", "", "Kick", "", "", 0, "a_b"},
        {"a___b", "", "", "Kick", "", "", 0, "a__b"},
        {"a----b", "", "", "Kick", "", "", 0, "a--b"},
        {"a_-_b", "", "", "Kick", "", "", 0, "a_-_b"},
        // Trimming: spaces, "-" and "_" at both ends, tabs kept.
        {" -_x_- ", "", "", "Kick", "", "", 0, "x"},
        {"\tx\t", "", "", "Kick", "", "", 0, "\tx\t"},
        // Fallback: the instrument (untrimmed), "_" and the number.
        {"", "", "", "Snare", "", "", 0, "Snare_01"},
        {"{author}_{kit}", "", "", "Kick", "", "", 2, "Kick_03"},
        {"__--  ", "", "", " Clap ", "", "", 0, " Clap _01"},
        // Values are not cleaned.
        {"{kit}_{n}", "", "Beats/Vol 1", "Kick", "", "", 0, "Beats/Vol 1_01"},
    };
    for (const NamingCase& c : cases) {
        EXPECT_EQ(format_sample_name(c.naming_template, c.author, c.kit, c.instrument, c.name,
                                     c.vibe, c.index),
                  c.expected)
            << "template '" << c.naming_template << "'";
    }
}

}  // namespace
}  // namespace tessaloom::enhancer
