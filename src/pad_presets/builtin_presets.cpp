/*
 * Holds the built-in pad layouts as compile-time tables and turns them into presets that own their
 * strings. get_builtin_presets walks the tables in order and passes each to build, which copies
 * the texts, numbers the pads by position and settles each slot's mute group. A group given in the
 * table is used as it stands; one marked unlisted is worked out from the finished slot by
 * effective_mute_group. The tables are constant and no other state is kept, so calls do not affect
 * each other.
 */
#include "pad_presets/builtin_presets.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaloom::pad_presets {

namespace {

// A slot's mute group as the table lists it; most built-ins list none and let completion decide.
constexpr int unlisted = -1;

// One pad as a row of the table. The views point at string literals, which live as long as the
// program, so the table needs no allocation. Rows are filled by position: role, category and
// keyword_hint share a type, so swapping two of them in a row still compiles and only shows up in
// the finished preset.
struct SlotRow {
    std::string_view role;
    std::string_view category;
    std::string_view keyword_hint;
    // Brace initialisation refuses constants that do not fit, so a note such as 300 in a row stops
    // the build instead of wrapping.
    std::uint8_t gm_note;
    // An int rather than a byte, so that it can hold the -1 of unlisted. A listed 0 is something
    // else: it counts as given and keeps build from working out a group.
    int mute_group;
};

// One whole layout. Like the rows, it is filled by position, with four texts of the same type in
// front, so their order in a table has to match the order here.
struct PresetTable {
    // Copied into the preset unchanged. Nothing here checks that ids differ, so a new table needs
    // one that the others do not use.
    std::string_view id;
    std::string_view name;
    std::string_view platform;
    std::string_view description;
    // The size is fixed: a seventeenth row does not compile. A missing row does compile and leaves
    // an empty slot at the end, with blank texts, note 0 and mute group 0 rather than unlisted, so
    // count the rows when editing a table. The doubled braces in the tables are one pair for
    // std::array and one for the array inside it.
    std::array<SlotRow, 16> slots;
};

// Pad order: the slot at list position n is pad n + 1.
constexpr PresetTable builtin_tables[] = {
    {"mpc-standard",
     "MPC Standalone Standard",
     "mpc",
     "Canonical 16-pad hardware topography (Pad 1 Kick, Pad 2 Snare, Pad 4 808, Pads 5-6 Hats, Pads 13-16 Stems/FX).",
     {{
      {"Main Foundation Kick", "Kick", "kick", 36, unlisted},
      {"Main Backbeat Snare", "Snare", "snare", 38, unlisted},
      {"Clap / Layer Snare", "Clap", "clap", 39, unlisted},
      {"808 Sub / Bass Anchor", "Bass", "808", 35, unlisted},
      {"Closed Hi-Hat", "Hihat", "closed", 42, unlisted},
      {"Open Hi-Hat", "Hihat", "open", 46, unlisted},
      {"Shaker / Tambourine", "Percussion", "shaker", 70, unlisted},
      {"Conga / Bongo", "Percussion", "conga", 64, unlisted},
      {"Low Tom / Sub Perc", "Percussion", "tom", 41, unlisted},
      {"Cowbell / Clave", "Percussion", "cowbell", 56, unlisted},
      {"Crash Cymbal", "Cymbal", "crash", 49, unlisted},
      {"Ride Cymbal / Bell", "Cymbal", "ride", 51, unlisted},
      {"Vocal Chop / Chant", "Vocal", "vocal", 53, unlisted},
      {"Synth Stab / Lead", "Synth", "synth", 55, unlisted},
      {"Chord Hit / Melodic Loop", "Melodic", "chord", 57, unlisted},
      {"Transition FX / Sweep", "FX", "sweep", 59, unlisted},
     }}},
    {"mpc-808-adjacent",
     "MPC Live 3 (808 Next to Kick)",
     "mpc",
     "Proximity layout: Pad 1 Kick, Pad 2 808 Sub-Bass, Pad 3 Snare, Pad 4 Clap, Pads 5-6 Closed/Open Hats, Pad 7 Shaker.",
     {{
      {"Main Foundation Kick", "Kick", "kick", 36, 0},
      {"808 Sub / Bass Anchor", "Bass", "808", 35, 2},
      {"Main Backbeat Snare", "Snare", "snare", 38, 0},
      {"Crisp Hand Clap", "Clap", "clap", 39, 0},
      {"Closed Hi-Hat", "Hihat", "closed", 42, 1},
      {"Open Hi-Hat", "Hihat", "open", 46, 1},
      {"Shaker / Tambourine", "Percussion", "shaker", 70, 0},
      {"Conga / Bongo", "Percussion", "conga", 64, 0},
      {"Low Tom / Sub Perc", "Percussion", "tom", 41, 0},
      {"Cowbell / Clave", "Percussion", "cowbell", 56, 0},
      {"Crash Cymbal", "Cymbal", "crash", 49, 0},
      {"Ride Cymbal / Bell", "Cymbal", "ride", 51, 0},
      {"Vocal Chop / Chant", "Vocal", "vocal", 53, 3},
      {"Synth Stab / Lead", "Synth", "synth", 55, 0},
      {"Chord Hit / Melodic Loop", "Melodic", "chord", 57, 0},
      {"Transition FX / Sweep", "FX", "sweep", 59, 0},
     }}},
    {"fl-fpc-standard",
     "FL Studio (FPC Standard)",
     "flstudio",
     "Factory layout for FL Studio Fruity Pad Controller (FPC). Bottom-left kick, interleaved hats, claps, and tom columns.",
     {{
      {"Kick 1 (Low Punch)", "Kick", "kick", 36, unlisted},
      {"Snare 1 (Main Crack)", "Snare", "snare", 38, unlisted},
      {"Closed Hi-Hat", "Hihat", "closed", 42, unlisted},
      {"Hand Clap", "Clap", "clap", 39, unlisted},
      {"Kick 2 / 808 Sub", "Bass", "808", 35, unlisted},
      {"Snare 2 / Rimshot", "Snare", "rim", 40, unlisted},
      {"Open Hi-Hat", "Hihat", "open", 46, unlisted},
      {"Ride Cymbal", "Cymbal", "ride", 51, unlisted},
      {"Floor / Low Tom", "Percussion", "tom", 41, unlisted},
      {"Mid Tom / Conga", "Percussion", "conga", 45, unlisted},
      {"High Tom / Timbale", "Percussion", "perc", 50, unlisted},
      {"Crash Cymbal", "Cymbal", "crash", 49, unlisted},
      {"Percussion 1 (Shaker)", "Percussion", "shaker", 69, unlisted},
      {"Tambourine / Snap", "Percussion", "tambourine", 54, unlisted},
      {"Vocal Chant / FX", "Vocal", "vocal", 53, unlisted},
      {"Synth Stab / Chord", "Synth", "synth", 55, unlisted},
     }}},
    {"logic-dmd-standard",
     "Logic Pro (Drum Machine Designer)",
     "logic",
     "Apple Logic Pro Drum Machine Designer (DMD) General MIDI kit topography. Direct 1:1 mapping with Quick Sampler cells.",
     {{
      {"Kick 1 (C1)", "Kick", "kick", 36, unlisted},
      {"Side Stick / Rim (C#1)", "Percussion", "rim", 37, unlisted},
      {"Main Snare (D1)", "Snare", "snare", 38, unlisted},
      {"Hand Clap (D#1)", "Clap", "clap", 39, unlisted},
      {"Snare 2 / Layer (E1)", "Snare", "snare", 40, unlisted},
      {"808 Sub / Bass (F1)", "Bass", "808", 35, unlisted},
      {"Closed Hi-Hat (F#1)", "Hihat", "closed", 42, unlisted},
      {"Low Tom (G1)", "Percussion", "tom", 43, unlisted},
      {"Pedal / Half Hat (G#1)", "Hihat", "hat", 44, unlisted},
      {"Mid Tom / Conga (A1)", "Percussion", "conga", 45, unlisted},
      {"Open Hi-Hat (A#1)", "Hihat", "open", 46, unlisted},
      {"Crash Cymbal (B1)", "Cymbal", "crash", 49, unlisted},
      {"Ride Cymbal (C2)", "Cymbal", "ride", 51, unlisted},
      {"Vocal Chant (C#2)", "Vocal", "vocal", 53, unlisted},
      {"Synth / Key Stab (D2)", "Synth", "synth", 55, unlisted},
      {"Transition FX / Sweep (D#2)", "FX", "sweep", 59, unlisted},
     }}},
    {"live-drum-rack",
     "Ableton Live (Drum Rack)",
     "live",
     "Ableton Live 16-pad Drum Rack standard. Low-end foundation on bottom rows, percs and melodic triggers on upper rows.",
     {{
      {"Main Kick", "Kick", "kick", 36, unlisted},
      {"808 Sub Bass", "Bass", "808", 35, unlisted},
      {"Main Snare", "Snare", "snare", 38, unlisted},
      {"Clap", "Clap", "clap", 39, unlisted},
      {"Closed Hat 1", "Hihat", "closed", 42, unlisted},
      {"Closed Hat 2 (Tick)", "Hihat", "hat", 44, unlisted},
      {"Open Hat", "Hihat", "open", 46, unlisted},
      {"Shaker / Shuffler", "Percussion", "shaker", 70, unlisted},
      {"Low Perc / Tom", "Percussion", "tom", 41, unlisted},
      {"Bongo / Conga", "Percussion", "conga", 64, unlisted},
      {"Crash Cymbal", "Cymbal", "crash", 49, unlisted},
      {"Ride / Splash", "Cymbal", "ride", 51, unlisted},
      {"Vocal Chop", "Vocal", "vocal", 53, unlisted},
      {"Synth Stab", "Synth", "synth", 55, unlisted},
      {"Melodic / Guitar Riff", "Melodic", "melody", 57, unlisted},
      {"Downlifter / FX Sweep", "FX", "sweep", 59, unlisted},
     }}},
    {"trap-808-lead",
     "Modern Trap & 808 Heavy",
     "universal",
     "High-octane Trap layout. 808 sub placed adjacent to kick (Pad 2) for rapid finger drumming and slide articulation.",
     {{
      {"Hard Punch Kick", "Kick", "punch", 36, unlisted},
      {"808 Sub (Tuned Anchor)", "Bass", "808", 35, unlisted},
      {"Crisp Trap Clap", "Clap", "clap", 39, unlisted},
      {"Layer / Ghost Snare", "Snare", "snare", 38, unlisted},
      {"Fast Rolling Closed Hat", "Hihat", "closed", 42, unlisted},
      {"Sizzle Open Hat", "Hihat", "open", 46, unlisted},
      {"Delayed Counter Snare", "Snare", "snare", 40, unlisted},
      {"Trap Perc / Rim Accent", "Percussion", "rim", 37, unlisted},
      {"Sub Drop / Low Tom", "Percussion", "tom", 41, unlisted},
      {"Triangle / Clave Ping", "Percussion", "triangle", 56, unlisted},
      {"Crash Cymbal", "Cymbal", "crash", 49, unlisted},
      {"Reverse Cymbal / Riser", "FX", "riser", 58, unlisted},
      {"Vocal Chant / Hey!", "Vocal", "chant", 53, unlisted},
      {"Synth Pluck / Lead", "Synth", "pluck", 55, unlisted},
      {"Guitar Riff / Melody Stem", "Melodic", "guitar", 57, unlisted},
      {"Laser / Transition FX", "FX", "laser", 59, unlisted},
     }}},
    {"boombap-classic",
     "Classic Boom Bap Vinyl",
     "universal",
     "Swung Golden Age 90 BPM pocket. Heavy vinyl kick and crack snare, rimshot, shakers, conga slaps, and upright bass.",
     {{
      {"Heavy Vinyl Kick", "Kick", "kick", 36, unlisted},
      {"Cracking Vinyl Snare", "Snare", "snare", 38, unlisted},
      {"Ghost Snare / Roll", "Snare", "ghost", 40, unlisted},
      {"Upright Bass / Sub", "Bass", "bass", 35, unlisted},
      {"Vinyl Closed Hat", "Hihat", "closed", 42, unlisted},
      {"Offbeat Open Hat", "Hihat", "open", 46, unlisted},
      {"Live Shaker Pulse", "Percussion", "shaker", 70, unlisted},
      {"Tambourine Slap", "Percussion", "tambourine", 54, unlisted},
      {"Conga Low", "Percussion", "conga", 64, unlisted},
      {"Conga High Slap", "Percussion", "conga", 63, unlisted},
      {"Bongo / Woodblock", "Percussion", "bongo", 60, unlisted},
      {"Vintage Ride Cymbal", "Cymbal", "ride", 51, unlisted},
      {"Vocal Dialogue Chop", "Vocal", "vocal", 53, unlisted},
      {"Rhodes / Piano Hit", "Melodic", "chord", 55, unlisted},
      {"Horn / Brass Stab", "Melodic", "horn", 57, unlisted},
      {"Vinyl Crackle / Scratch", "FX", "scratch", 59, unlisted},
     }}},
};

// Copies one table into a preset that no longer refers to it. The slots come out in table order,
// and their position is the only source of the pad number, so moving a row moves the sound to
// another pad.
PadTopographyPreset build(const PresetTable& table) {
    PadTopographyPreset preset;
    preset.id = std::string(table.id);
    preset.name = std::string(table.name);
    preset.platform = std::string(table.platform);
    preset.description = std::string(table.description);
    // The tables have no column for this, as it holds for whatever is built here.
    preset.is_builtin = true;
    preset.slots.reserve(table.slots.size());
    // Traced for the second row of "mpc-standard": n is 1, so the slot gets pad_index 1, pad_name
    // "Pad 2", role "Main Backbeat Snare" and gm_note 38. Its group is unlisted, so it goes on to
    // the completion step.
    for (std::size_t n = 0; n < table.slots.size(); ++n) {
        const SlotRow& row = table.slots[n];
        PadSlotDefinition slot;
        // The index counts from 0 while the name below counts from 1; both come from n, so they
        // cannot drift apart.
        slot.pad_index = n;
        slot.pad_name = "Pad " + std::to_string(n + 1);
        slot.role = std::string(row.role);
        slot.category = std::string(row.category);
        slot.keyword_hint = std::string(row.keyword_hint);
        slot.gm_note = row.gm_note;
        // The test has to come before the cast, because -1 as a byte would be 255 and pass for a
        // real group. In "mpc-808-adjacent" the second row lists 2, and the slot gets exactly
        // that.
        if (row.mute_group != unlisted) slot.mute_group = static_cast<std::uint8_t>(row.mute_group);
        // Completion: an unlisted group takes the one the slot's category and role imply; 0 stays
        // empty, so such slots are served with null rather than 0.
        if (!slot.mute_group) {
            // Asks the slot itself, so its role and category must be filled in by now; moving this
            // above those assignments would work out a group from blank texts. Slots with a listed
            // group do not get here, not even with a listed 0: the crash cymbal of
            // "mpc-808-adjacent" keeps its 0, while the one in "mpc-standard" is worked out.
            const std::uint8_t group = slot.effective_mute_group();
            if (group != 0) slot.mute_group = group;
        }
        // Hands the slot's strings over instead of copying them; the slot is not used again, and
        // the next pass starts with a new one.
        preset.slots.push_back(std::move(slot));
    }
    return preset;
}

}  // namespace

// Builds the full list anew on each call, in table order. The caller owns the result and may
// change it without touching the tables or the result of another call; code that needs the presets
// often should keep the list.
std::vector<PadTopographyPreset> get_builtin_presets() {
    std::vector<PadTopographyPreset> presets;
    // The size is taken from the array, so a table added to builtin_tables is picked up here
    // without further changes.
    presets.reserve(std::size(builtin_tables));
    for (const PresetTable& table : builtin_tables) presets.push_back(build(table));
    return presets;
}

}  // namespace tessaloom::pad_presets
