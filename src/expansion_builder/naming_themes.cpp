/*
 * Builds two fixed tables, naming themes and pack types, and turns a typed query into names. A
 * query goes through match_theme, which scores it against the rows of get_themes, and the chosen
 * theme then goes to themed_names_for_count, which produces as many names as the caller asks for.
 * The theme table's row order is part of the matching: the last row is the fallback and earlier
 * rows win ties. Pack types are separate and take no part in this. The functions share no state.
 */
#include "expansion_builder/naming_themes.h"

#include "base/unicode_text.h"

namespace tessaloom::expansion_builder {

namespace {

constexpr std::string_view general_theme_id = "general";

}  // namespace

// Keep the general row last, because match_theme falls back to themes.back() without checking its
// id. Keywords must be lower case: match_theme lowers the query and the label but compares
// keywords as written. An empty keyword would be found in every query and give its theme 5 points
// each time.
std::vector<ThemeInfo> get_themes() {
    return {
        {"gift-of-god",
         "Gift of God",
         {"gift of god", "god's gift", "precious gift", "given by god", "blessing", "gift", "god given", "god-given"},
         {"Matthew",   "Matthias",  "Matteo",    "Mateo",     "Mathis",    "Mathias",   "Matthieu",  "Mattias",
          "Mattan",    "Matan",     "Mattaniah", "Nathaniel", "Nathan",    "Nathanael", "Natan",     "Netanel",
          "Elnathan",  "Jonathan",  "Jonatan",   "Theodore",  "Theodora",  "Theodoros", "Teodoro",   "Fyodor",
          "Tudor",     "Theo",      "Dorothy",   "Dorothea",  "Dora",      "Doron",     "Theodosia", "Dositheus",
          "Godiva",    "Zebadiah",  "Zebedee",   "Zabdiel",   "Bogdan",    "Bogdana",   "Bozhidar",  "Deodato",
          "Adeodatus", "Dieudonné", "Donato",    "Donatella", "Hibatullah", "Hiba",     "Ataullah",  "Atiya",
          "Khodadad",  "Devadatta", "Jesse",     "Shai",      "Asher",     "Benedict",  "Baruch",    "Baraka",
          "Eudora"}},
        {"strength",
         "Strength & Courage",
         {"strength", "strong", "warrior", "brave", "courage", "valor", "valour", "mighty", "powerful", "bold"},
         {"Ethan",   "Boaz",    "Gideon",  "Valentina", "Valerie", "Brian",   "Andrew",  "Audrey",  "Gabriel",
          "Ezekiel", "Uzziel",  "Everett", "Bernard",   "Leonard", "Griffin", "Liam",    "Bridget", "Matilda",
          "Louis",   "Maynard", "Richard", "Alexander", "Arnold",  "Valentine", "Andrea"}},
        {"light",
         "Light & Radiance",
         {"light", "radiant", "radiance", "shining", "shine", "bright", "luminous", "glow"},
         {"Lucas", "Lucia",  "Lucian", "Lucy",  "Luciana", "Lucius", "Elena", "Helen", "Eleanor",
          "Nora",  "Phoebe", "Aurora", "Roxana", "Clara",  "Claire", "Kiran", "Noor",  "Nuri",
          "Uri",   "Ora",    "Meira",  "Zohar", "Jyoti",   "Bertha", "Albert"}},
        {"wisdom",
         "Wisdom & Knowledge",
         {"wisdom", "wise", "knowledge", "insight", "clever", "intellect"},
         {"Sophia", "Sophie", "Sofia", "Sage", "Minerva", "Athena", "Solomon", "Alfred", "Conrad", "Raymond", "Hakim",
          "Prudence", "Hugo", "Hugh", "Aqil", "Vidya", "Veda", "Gyan"}},
        {"nature",
         "Nature & Earth",
         {"nature", "earth", "forest", "river", "mountain", "flower", "wild", "garden"},
         {"River", "Forest", "Sylvia", "Silas", "Willow", "Rowan", "Hazel", "Ivy", "Jasmine", "Rose",
          "Lily", "Daisy", "Fern", "Heather", "Brooke", "Flora", "Oakley", "Aspen", "Laurel", "Jade"}},
        {"royalty",
         "Royalty & Nobility",
         {"royal", "royalty", "king", "queen", "noble", "nobility", "prince", "princess", "crown"},
         {"Regina", "Rex", "Basil", "Sarah", "Elroy", "Leroy", "Reagan", "Ryan", "Kingston", "Raja", "Malika", "Rani",
          "Adelaide", "Alice"}},
        {"peace",
         "Peace & Harmony",
         {"peace", "peaceful", "calm", "serene", "tranquil", "harmony"},
         {"Salem", "Shalom", "Salim", "Irene", "Frida", "Paz", "Shanti", "Callum", "Serena", "Jonah"}},
        {std::string(general_theme_id),
         "Meaningful Names (general)",
         {},
         {"Hope", "Faith", "Grace", "Joy", "Felix", "Amara", "Asha", "Zoe", "Vita", "Amani", "Noah", "Liberty",
          "Victoria", "Destiny", "Clement", "Constance", "Felicity", "Mercy", "Charity", "Patience"}},
    };
}

ThemeInfo match_theme(std::string_view query_text) {
    std::vector<ThemeInfo> themes = get_themes();
    // Trimming comes before the empty test so that a query of only spaces also takes the fallback.
    // An empty string is contained in every text, so without the early return the strength theme
    // would win with 10 + 10 × 5 = 60 points.
    const std::string query = unicode::to_lower(unicode::trim(query_text));
    if (query.empty()) return themes.back();
    const auto contains = [](const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    };
    int best_score = 0;
    // An index one past the end means that no theme has scored yet.
    std::size_t best = themes.size();
    for (std::size_t i = 0; i < themes.size(); ++i) {
        // The general theme has no keywords, but its label would still earn 10 points for a query
        // such as "names". Skipping it keeps it out of the ranking, so it is reached only as the
        // fallback.
        if (themes[i].id == general_theme_id) continue;
        int score = 0;
        const std::string label = unicode::to_lower(themes[i].label);
        // Containment is tested both ways and ignores word boundaries. "gift" scores 10 through
        // the label "gift of god" and 5 for each of four keywords, 30 in all, while "striking"
        // gives royalty 5 because it contains "king".
        if (contains(label, query) || contains(query, label)) score += 10;
        for (const std::string& keyword : themes[i].keywords) {
            if (contains(query, keyword) || contains(keyword, query)) score += 5;
        }
        // The strict comparison keeps the earlier row on a tie: "bright forest" gives light and
        // nature 5 each, and light stays.
        if (score > best_score) {
            best_score = score;
            best = i;
        }
    }
    if (best == themes.size()) return themes.back();
    return themes[best];
}

std::vector<std::string> themed_names_for_count(const ThemeInfo& theme, std::size_t count) {
    std::vector<std::string> names;
    // A theme without names gives an empty result whatever the count. This return must stay ahead
    // of the division and remainder by length below, which would otherwise divide by zero.
    if (theme.names.empty()) return names;
    names.reserve(count);
    const std::size_t length = theme.names.size();
    for (std::size_t k = 0; k < count; ++k) {
        // Rounds count from 1, and the first carries no number. With the ten peace names, k = 9
        // gives "Jonah", k = 10 gives "Salem 2" and k = 25 gives "Paz 3".
        const std::size_t round = k / length + 1;
        std::string name = theme.names[k % length];
        if (round >= 2) name += " " + std::to_string(round);
        names.push_back(std::move(name));
    }
    return names;
}

// Each quoted string is one phrase, and commas inside the quotes belong to it. A comma left out
// between two strings would still compile but join them into one phrase.
std::vector<PackTypeConfig> pack_types() {
    return {
        {"small",
         "Small Pack",
         {"minimalist single-icon composition, plenty of negative space",
          "clean boutique studio aesthetic, understated and precise",
          "tight, focused, uncluttered layout built around one idea", "quiet confidence, small-batch craft feel"}},
        {"big",
         "Big Pack",
         {"rich, layered composition with real depth", "bold and substantial, studio-grade production feel",
          "confident color blocking with room for a large title", "detailed scene that rewards a closer look"}},
        {"mega",
         "Mega Pack",
         {"epic, cinematic, larger-than-life scale", "maximalist, ornate, blockbuster energy",
          "dramatic lighting and sweeping composition", "dense with detail, feels like a flagship release"}},
        {"demo",
         "Demo",
         {"light, inviting, approachable teaser feel", "friendly and low-pressure, clearly reads as a free preview",
          "simple composition that reads instantly as a taste of something bigger",
          "open, airy layout with a welcoming tone"}},
        {"sale",
         "Sale",
         {"high-energy, bold contrasting colors, urgent promotional feel",
          "dynamic diagonal composition built to stop a scroll", "punchy, saturated, made to grab attention in a feed",
          "confident and loud, with clear space for a discount callout"}},
    };
}

}  // namespace tessaloom::expansion_builder
