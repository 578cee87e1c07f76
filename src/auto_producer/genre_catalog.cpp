/*
 * Two constant tables hold all the data: a flat list of kick styles, and genres that each name a
 * run of that list by first index and count. get_genre_catalog joins them into structs that own
 * their strings, and the two look-ups scan such lists from the front. A caller wanting one kick
 * style chains the three: build the catalog, find the genre, then search that genre's own styles.
 * The tables are joined by position alone, so the order of the kick rows matters as much as their
 * content.
 */
#include "auto_producer/genre_catalog.h"

namespace tessaloom::auto_producer {

namespace {

// The rows are filled by position, so the field order here must match the order of the values in
// kick_rows. The pointers refer to string literals, which live as long as the program.
struct KickRow {
    const char* id;
    const char* name;
    const char* description;
    // Mastering halves this for the kick's high-pass and holds the result between 25 and 35 Hz, so
    // values below 50 or above 70 reach a limit: 48 gives 24, raised to 25.
    float sub_freq_hz;
    // Mastering holds this between 1.5 and 5 dB, so a row with 7.5 is applied as 5.
    float attack_boost_db;
    float mud_cut_hz;
    // Mastering applies at most 3.5 dB of this, so 2.5 passes unchanged while 5.5 becomes 3.5.
    float mud_cut_db;
    const char* saturation_mode;
};

// Also filled by position. A genre does not contain its kicks but points at a run of neighbouring
// rows in kick_rows, which is why the kicks of one genre must stay together.
struct GenreRow {
    const char* id;
    const char* name;
    const char* badge;
    const char* description;
    std::uint32_t bpm_low;
    std::uint32_t bpm_high;
    std::uint32_t default_bpm;
    const char* visual_prompt;
    const char* colours[3];
    std::size_t first_kick;  // index into kick_rows
    // The run is first_kick up to, but not including, first_kick + kick_count, and that end must
    // not pass the size of kick_rows, since the copying loop does not check it.
    std::size_t kick_count;
};

// Kick styles grouped by genre, in catalog order.
constexpr KickRow kick_rows[] = {
    // afrobeat
    {"punchy_afropop", "Punchy Afro-Pop Kick",
     "Round 60Hz punch with crisp click, perfectly tucked under rolling shakers.", 60.0f, 5.0f, 320.0f, 4.5f, "tape"},
    {"amapiano_log", "Amapiano Log Kick",
     "Heavy tuned sub-bass anchor (45-52Hz) with smooth wooden transient knock.", 48.0f, 3.5f, 300.0f, 4.0f, "tube"},
    {"organic_wood", "Organic African Wooden Kick",
     "Acoustic hardwood beater resonance, warm decay, and natural dynamic punch.", 68.0f, 4.0f, 350.0f, 5.0f,
     "clean"},
    {"afro_club_sub", "Modern Afro-Club Kick",
     "High-energy dancefloor thump with tight envelope and transparent brickwall limiter punch.", 55.0f, 6.5f,
     310.0f, 5.0f, "tape"},
    // trap
    {"tockle_808_kick", "Hard Tockle 808 Kick",
     "Classic clipping attack with high-pressure sub anchor tuned to slide over 808s.", 55.0f, 7.5f, 280.0f, 5.5f,
     "tape"},
    {"tight_puncher", "Short Punchy Puncher",
     "Ultra-fast transient spike with zero unwanted sustain tail for modern hyper-speed beats.", 65.0f, 8.0f, 290.0f,
     6.0f, "clip"},
    {"drill_stomp", "Distorted Drill Stomp", "Gritty odd-harmonic saturation with menacing low-end weight.", 50.0f,
     6.0f, 310.0f, 4.0f, "tube"},
    {"orvik_heavy", "Heavy Orvik Thump",
     "Deep 50Hz fundamental with aggressive presence snap for massive stadium punch.", 50.0f, 7.0f, 300.0f, 5.0f,
     "tape"},
    // boombap
    {"brenzo_dusty", "Brenzo Dusty Thump",
     "Heavy 75Hz acoustic body soaked in reel-to-reel magnetic tape saturation.", 75.0f, 4.5f, 360.0f, 3.5f, "tape"},
    {"mpc3000_crunch", "MPC 3000 Classic Kick",
     "Warm analog converter coloration with punchy mid-range knock that cuts any sample loop.", 70.0f, 5.0f, 340.0f,
     4.0f, "tube"},
    {"layered_acoustic", "Fat Layered Acoustic Kick",
     "Deep live drum room thud combined with snappy leather beater attack.", 65.0f, 4.0f, 380.0f, 4.5f, "clean"},
    // rnb
    {"silky_heartbeat", "Silky Heartbeat Kick",
     "Pillowy 58Hz sub warmth with ultra-smooth attack that leaves vocal space wide open.", 58.0f, 2.5f, 320.0f,
     4.0f, "tube"},
    {"plush_soul", "Plush Soul Kick", "Warm wooden roundness, gentle even-harmonic richness, and velvety decay.",
     62.0f, 3.0f, 340.0f, 3.5f, "clean"},
    // lofi
    {"mellow_filtered", "Filtered Mellow Kick",
     "Sub-heavy 50Hz thud with top-end rolled off above 7kHz for dreamy relaxation.", 50.0f, 2.0f, 350.0f, 2.5f,
     "tape"},
    {"cassette_flutter", "Warm Cassette Kick", "Gentle magnetic tape flutter with saturated low-mid harmonics.", 55.0f,
     3.0f, 320.0f, 3.0f, "tape"},
    // pop_club
    {"top40_driver", "Top 40 Driving Kick",
     "Pumping 62Hz dancefloor anchor with bright transient click that punches through dense synths.", 62.0f, 6.0f,
     290.0f, 5.5f, "clean"},
    {"club_pumper", "Club Sub Pumper", "Extended low end with surgical 300Hz notch and brickwall limiter loudness.",
     52.0f, 7.0f, 300.0f, 6.0f, "tape"},
    // latin_dembow
    {"dembow_puncher", "Dembow Puncher",
     "Fast 65Hz punch that drives the signature perreo bounce with zero muddiness.", 65.0f, 6.5f, 320.0f, 5.0f,
     "tape"},
    {"perreo_heavy", "Heavy Perreo Kick", "Sub-weighted stomp with immediate decay for massive club sound system pressure.",
     52.0f, 5.5f, 300.0f, 4.5f, "tube"},
    // house_garage
    {"classic_909", "Classic 909 Analog Kick",
     "Authentic pitch-envelope drop with tuned analog body and tight transient snap.", 56.0f, 6.0f, 300.0f, 4.5f,
     "tape"},
    {"garage_2step", "2-Step Swung Garage Kick",
     "Bouncy transient with short decay tailored for fast swung shuffle rhythms.", 60.0f, 5.5f, 330.0f, 5.0f,
     "clean"},
};

// The last two numbers of each row are its kick run. The runs follow on without gap or overlap: 0
// to 3, 4 to 7, 8 to 10, then pairs from 11 up to 20. Adding a kick to one genre therefore means
// raising its count and also the first index of each genre after it. A third rnb kick, for
// example, would make that run 11 to 13 and move lofi's start from 13 to 14.
constexpr GenreRow genre_rows[] = {
    {"afrobeat", "Afrobeats / Amapiano", "AFROBEATS",
     "Syncopated polyrhythms, organic wooden rimshots, crisp shakers, bouncy acoustic-hybrid kicks, and deep log "
     "drums.",
     98, 115, 104,
     "Afrobeats futuristic drum expansion cover art, glowing golden African tribal geometric patterns, emerald green "
     "and obsidian textures, 3D abstract wooden drums, cinematic studio lighting, 8k",
     {"#F59E0B", "#10B981", "#0F172A"}, 0, 4},
    {"trap", "Modern Trap / Drill", "TRAP",
     "Crushing tuned 808s, transient-clipped kicks, razor hi-hat rolls, and sharp snapping claps.", 130, 155, 140,
     "Modern dark trap drum machine expansion album art, obsidian black chrome, violet ultraviolet neon glow, "
     "metallic 808 speaker cone, cinematic smoke, hyper-detailed 8k",
     {"#8B5CF6", "#06B6D4", "#09090B"}, 4, 4},
    {"boombap", "Boom Bap / Golden Era", "BOOM BAP",
     "Warm tape compression, 12-bit gritty sampling crunch, dusty vinyl texture, and fat acoustic thumps.", 84, 96, 90,
     "Classic 90s hip hop sampler cover art, vintage MPC drum pads, warm retro amber analog lighting, vinyl records "
     "texture, gritty studio atmosphere",
     {"#D97706", "#78350F", "#18181B"}, 8, 3},
    {"rnb", "R&B / Soul / Neo-Soul", "R&B",
     "Plush pillowy kicks, velvet low end, acoustic rimshots, silky finger snaps, and organic shakers.", 72, 92, 82,
     "Smooth R&B soul music album artwork, deep burgundy and warm gold gradients, velvet texture, neon typography, "
     "dusk studio lighting",
     {"#EC4899", "#BE185D", "#1E1B4B"}, 11, 2},
    {"lofi", "Lo-Fi Hip-Hop", "LO-FI",
     "Warm wow & flutter, bandpass filtered mellow kicks, cassette warmth, and relaxed swing.", 70, 85, 78,
     "Lo-Fi chill beats cover art, cozy anime style dusk room, vintage cassette player, pastel purple and teal neon, "
     "raining window",
     {"#A78BFA", "#6EE7B7", "#1F2937"}, 13, 2},
    {"pop_club", "Pop / Dance / Club", "POP / CLUB",
     "Driving 4x4 or syncopated punch, maximum dynamic loudness, wide stereo claps, and radio-ready air.", 118, 128,
     124,
     "Modern pop EDM music festival artwork, iridescent holographic liquid chrome, bright laser beams, sleek "
     "typography, ultra-high resolution",
     {"#3B82F6", "#F43F5E", "#030712"}, 15, 2},
    {"latin_dembow", "Latin / Reggaeton / Dembow", "REGGAETON",
     "High-octane dembow syncopation, punchy round kick stomps, piercing rimshots, and tropical energy.", 90, 105, 96,
     "Latin urban reggaeton cover art, vibrant tropical neon sunset, hot magenta and electric cyan, bold metallic "
     "lettering",
     {"#F97316", "#06B6D4", "#18181B"}, 17, 2},
    {"house_garage", "House / UK Garage", "HOUSE",
     "Classic 909 analog punch, swung 2-step 16th hats, snappy rim claps, and warm deep sub-bass.", 124, 134, 128,
     "Underground club house music cover, warehouse rave laser lights, smoky atmosphere, industrial typography, dark "
     "neon aesthetic",
     {"#84CC16", "#3B82F6", "#09090B"}, 19, 2},
};

// A changed row count stops the build here, a reminder to go over the kick runs as well. Only the
// totals are compared: a run with a wrong start or count still compiles and would give a genre
// another genre's kicks.
static_assert(std::size(kick_rows) == 21);
static_assert(std::size(genre_rows) == 8);

// Turns a table row into the owning form, copying each text into a std::string. The values go in
// by position, so they must follow the member order of KickStyleInfo; two swapped floats would
// compile without complaint.
KickStyleInfo kick_style_of(const KickRow& row) {
    return KickStyleInfo{row.id,        row.name,       row.description, row.sub_freq_hz, row.attack_boost_db,
                         row.mud_cut_hz, row.mud_cut_db, row.saturation_mode};
}

}  // namespace

std::vector<GenreInfo> get_genre_catalog() {
    std::vector<GenreInfo> catalog;
    catalog.reserve(std::size(genre_rows));
    for (const GenreRow& row : genre_rows) {
        // Declared inside the loop so that kick_styles starts empty for each genre; the loop below
        // only appends.
        GenreInfo genre;
        genre.id = row.id;
        genre.name = row.name;
        genre.badge = row.badge;
        genre.description = row.description;
        genre.bpm_range = {row.bpm_low, row.bpm_high};
        genre.default_bpm = row.default_bpm;
        // For boombap, with first index 8 and count 3, k takes 8, 9 and 10, which are its three
        // styles in table order.
        for (std::size_t k = row.first_kick; k < row.first_kick + row.kick_count; ++k) {
            genre.kick_styles.push_back(kick_style_of(kick_rows[k]));
        }
        genre.visual_prompt = row.visual_prompt;
        genre.color_theme = {row.colours[0], row.colours[1], row.colours[2]};
        // The finished genre is moved, not copied, into the list. It is not read again before the
        // next turn makes a new one.
        catalog.push_back(std::move(genre));
    }
    return catalog;
}

// Scans in list order and returns the first match, so with duplicate ids the earlier entry would
// win. The result is a full copy, kick styles included, and stays valid after the catalog is gone.
// An empty id finds nothing in the built-in catalog, because no row has one.
std::optional<GenreInfo> find_genre(const std::vector<GenreInfo>& catalog, std::string_view id) {
    for (const GenreInfo& genre : catalog) {
        if (genre.id == id) return genre;
    }
    return std::nullopt;
}

// Searches only the styles it is given. Passing one genre's kick_styles keeps the search within
// that genre: "classic_909" is found in the house_garage list but not in the trap list.
std::optional<KickStyleInfo> find_kick_style(const std::vector<KickStyleInfo>& styles, std::string_view id) {
    for (const KickStyleInfo& style : styles) {
        if (style.id == id) return style;
    }
    return std::nullopt;
}

}  // namespace tessaloom::auto_producer
