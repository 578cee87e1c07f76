/*
 * Checks the fixed tables of naming themes and pack types, and the text functions that turn a
 * title into an identifier and an expansion description. A query picks a theme, and that theme
 * supplies as many names as are asked for, starting again with numbers once it runs out.
 * Identifiers depend on a set passed in by the caller, which remembers what has been given out.
 * The expected values are written out in full, so a change to a table or to the XML layout has to
 * be made here as well.
 */
#include <gtest/gtest.h>

#include <set>

#include "expansion_builder/builder_expansion.h"
#include "expansion_builder/naming_themes.h"
#include "records/record_codec.h"

namespace tessaloom::expansion_builder {
namespace {

TEST(NamingThemes, TableShape) {
    const std::vector<ThemeInfo> themes = get_themes();
    struct Expected {
        std::string id;
        std::size_t count;
        std::vector<std::string> first;
    };
    // The order is part of the check, because a tie between themes goes to the earlier one and the
    // general theme has to come last.
    const std::vector<Expected> expected = {
        {"gift-of-god", 57, {"Matthew", "Matthias", "Matteo"}}, {"strength", 25, {"Ethan", "Boaz", "Gideon"}},
        {"light", 25, {"Lucas", "Lucia", "Lucian"}},            {"wisdom", 18, {"Sophia", "Sophie", "Sofia"}},
        {"nature", 20, {"River", "Forest", "Sylvia"}},          {"royalty", 14, {"Regina", "Rex", "Basil"}},
        {"peace", 10, {"Salem", "Shalom", "Salim"}},            {"general", 20, {"Hope", "Faith", "Grace"}},
    };
    // This has to stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(themes.size(), expected.size());
    for (std::size_t i = 0; i < themes.size(); ++i) {
        EXPECT_EQ(themes[i].id, expected[i].id);
        EXPECT_EQ(themes[i].names.size(), expected[i].count) << themes[i].id;
        EXPECT_EQ(std::vector<std::string>(themes[i].names.begin(), themes[i].names.begin() + 3), expected[i].first);
        // A set drops repeats, so equal sizes mean that no name occurs twice in the theme.
        EXPECT_EQ(std::set<std::string>(themes[i].names.begin(), themes[i].names.end()).size(), themes[i].names.size())
            << themes[i].id << " repeats a name";
    }
    // The general theme has no keywords of its own to match; it is the answer when nothing else
    // fits.
    EXPECT_TRUE(themes.back().keywords.empty());
    const Json encoded = records::encode(themes[6]);
    EXPECT_EQ(encoded.at("label"), "Peace & Harmony");
    EXPECT_EQ(encoded.begin().key(), "id");

    const std::vector<PackTypeConfig> packs = pack_types();
    ASSERT_EQ(packs.size(), 5u);
    for (const PackTypeConfig& pack : packs) EXPECT_EQ(pack.styles.size(), 4u);
    EXPECT_EQ(packs[3].label, "Demo");
    EXPECT_EQ(packs[4].styles[3], "confident and loud, with clear space for a discount callout");
}

TEST(NamingThemes, Matching) {
    // Case and outer blanks do not matter, and a keyword may stand anywhere in the query. Empty,
    // blank and unknown queries end at the general theme.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"gift", "gift-of-god"},   {"strong warrior", "strength"}, {"Light", "light"},
        {"xyz", "general"},        {"", "general"},                {"   ", "general"},
        {"  ROYAL ", "royalty"},   {"general", "general"},         {"Meaningful Names (general)", "general"},
        {"calm forest", "nature"},  // nature 5, peace 5: the earlier theme wins
        {"wise king", "wisdom"},   {"GIFT OF GOD and strength", "gift-of-god"},
    };
    for (const auto& [query, id] : cases) EXPECT_EQ(match_theme(query).id, id) << "'" << query << "'";
}

TEST(NamingThemes, NamesInRounds) {
    const ThemeInfo gift = get_themes()[0];
    std::vector<std::string> names = themed_names_for_count(gift, 57);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 57u);
    // The theme has 57 names, so the 58th is the first name again with the round number added.
    names = themed_names_for_count(gift, 58);
    EXPECT_EQ(names.back(), "Matthew 2");
    EXPECT_TRUE(themed_names_for_count(gift, 0).empty());

    const ThemeInfo peace = match_theme("peace");
    names = themed_names_for_count(peace, 21);
    // With ten names, index 10 is 10 / 10 = 1 full round done and position 0, which gives "Salem
    // 2". Index 20 has two rounds done and gives "Salem 3".
    EXPECT_EQ(names[10], "Salem 2");
    EXPECT_EQ(names[11], "Shalom 2");
    EXPECT_EQ(names[20], "Salem 3");
}

TEST(BuilderIdentifiers, SlugsAndNumbers) {
    std::set<std::string> given;
    EXPECT_EQ(make_identifier("Boom Bap Vol. 2", "Custom", given), "com.custom.mpc.expansion.boombapvol2");
    // The slug is the same as before, so a 2 is added directly to "boombapvol2". The next clash
    // gets a 3 in its place, not a further digit.
    EXPECT_EQ(make_identifier("Boom-Bap vol 2", "Custom", given), "com.custom.mpc.expansion.boombapvol22");
    EXPECT_EQ(make_identifier("boom bap vol 2", "Custom", given), "com.custom.mpc.expansion.boombapvol23");
    // Letters outside ASCII are dropped, not replaced by a plain one, so "Café" becomes "caf". A
    // blank manufacturer falls back to "custom".
    EXPECT_EQ(make_identifier("Café 808", "   ", given), "com.custom.mpc.expansion.caf808");
    // No character of the title survives, and the word "expansion" stands in for the empty slug.
    EXPECT_EQ(make_identifier("★★★", "Ünïcode Labs", given), "com.ncodelabs.mpc.expansion.expansion");
    EXPECT_EQ(given.size(), 5u);
    // A new set knows nothing of earlier identifiers, so the first title gets its plain form
    // again.
    std::set<std::string> next_build;
    EXPECT_EQ(make_identifier("Boom Bap Vol. 2", "Custom", next_build), "com.custom.mpc.expansion.boombapvol2");
    EXPECT_EQ(slugify("A-b_C 9!é"), "abc9");
}

TEST(BuilderIdentifiers, EscapingAndTheDescription) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Rhythm & Blues", "Rhythm &amp; Blues"}, {"Say \"hi\"", "Say &quot;hi&quot;"},
        {"It's", "It&apos;s"},                     {"&lt;", "&amp;lt;"},
        {"<b>", "&lt;b&gt;"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(escape_xml(in), out);

    // The title and manufacturer go in raw and come out escaped. The comparison covers the whole
    // text, including the blank line, the indentation and the final newline.
    EXPECT_EQ(builder_expansion_xml("Rhythm & Blues", "Tom's <Lab>", "com.tomslab.mpc.expansion.rhythmblues",
                                    "com.tomslab.mpc.expansion.rhythmblues.jpg"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "\n"
              "<expansion version=\"1.0\">\n"
              "    <identifier>com.tomslab.mpc.expansion.rhythmblues</identifier>\n"
              "    <title>Rhythm &amp; Blues</title>\n"
              "    <manufacturer>Tom&apos;s &lt;Lab&gt;</manufacturer>\n"
              "    <version>1.0.0.0</version>\n"
              "    <type>drum</type>\n"
              "    <img>com.tomslab.mpc.expansion.rhythmblues.jpg</img>\n"
              "    <directory></directory>\n"
              "    <separator>-</separator>\n"
              "</expansion>\n");
}

}  // namespace
}  // namespace tessaloom::expansion_builder
