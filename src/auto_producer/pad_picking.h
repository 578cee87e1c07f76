#pragma once
// Pad picking of the automatic kit: sixteen pads by one fixed plan for every genre (kick, snare,
// clap, bass, two hats, five percussion, two cymbals, vocal, synth, effect). Within a pad's sound
// group a score prefers files not recently or often used, well rated and named after the genre,
// fits the bass to the kick and the vocal and synth to the kit's root note, and leaves a random
// share: one of the best four wins, each with equal chance.
//
// Pure functions apart from the random engine they are given and one existence test per
// candidate; safe on any thread with its own engine.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit_generation/pool_facts.h"
#include "kit_generation/random_source.h"
#include "kit_generation/scoring_picker.h"
#include "sample_info.h"

namespace tessaloom::auto_producer {

using kit_generation::PathSet;
using kit_generation::RandomEngine;
using kit_generation::UsageCounts;

enum class SoundGroup { kick, snare, clap, bass, hat, cymbal, vocal, fx, percussion };
inline constexpr std::size_t sound_group_count = 9;

// The group of one sample, by words in its lower-cased category (c) and file name (f), first
// fitting row wins: kick; snare; clap ("clap", "snap"); bass ("bass", "808"); hat (c "hat", f
// "hat" or "hh"); cymbal (c "cymbal", "crash", "ride", f "crash", "ride"); vocal (c "vocal",
// "vox", f "vox", "chant"); fx (c "fx", "loop", "synth", f "fx"); percussion.
// The library files claps under "Snare" and crashes and rides under "Hihat": a sound of category
// "Snare" whose percussion type or file name says clap or snap is a clap, and one of category
// "Hihat" whose percussion type or file name says cymbal, crash or ride is a cymbal.
SoundGroup sound_group_of(const SampleInfo& sample);

// Every pool sample sorted into its group (pool positions, in pool order), with the lower-cased
// file names the genre-word score reads.
struct SoundGroups {
    std::array<std::vector<std::size_t>, sound_group_count> members;
    std::vector<std::string> lowered_names;  // one per pool sample

    const std::vector<std::size_t>& of(SoundGroup group) const { return members[static_cast<std::size_t>(group)]; }
};
SoundGroups sort_into_sound_groups(const std::vector<SampleInfo>& pool);

// The genre badge lower-cased and split at every character that is not a letter or digit,
// keeping pieces longer than 2 bytes: "BOOM BAP" → boom, bap; "R&B" → none.
std::vector<std::string> genre_keywords(std::string_view badge);

// What a kept pool gives the picking, so that a candidate costs no lookup of its path: the
// pool's facts (the positions of each path) and the avoidance by position made from them with the
// run's usage counts and recent set (kit_generation::look_up_avoidance). The picks and random
// draws are the same without them.
struct KeptPoolLookups {
    const kit_generation::PoolFacts* facts = nullptr;
    const kit_generation::PoolAvoidance* avoidance = nullptr;
};

// The state shared by the sixteen choices of one kit.
struct PadPickRun {
    const std::vector<SampleInfo>* pool = nullptr;  // never empty
    const SoundGroups* groups = nullptr;
    std::vector<std::string> keywords;
    const UsageCounts* usage = nullptr;
    const PathSet* recent = nullptr;
    PathSet used;  // paths already chosen for this kit
    RandomEngine* random = nullptr;
    // With a kept pool's lookups: `used` as pool positions too (every position of a used path).
    const KeptPoolLookups* kept = nullptr;
    std::vector<char> used_positions;
};

// r in [0, 1) of 24-bit resolution: the top 24 bits of a random 32-bit value over 2^24.
float uniform_24bit(RandomEngine& random);

// The usage term: −min(12 n, 50) for a file used by n > 0 kits, else +45.
float usage_score(const UsageCounts& usage, const std::string& path);

// The scores of one candidate before the random share, which callers add (18 r):
// recency ±50, usage, +30 for a rating of 1 or more, +20 per genre keyword in the file name.
float pick_score(const SampleInfo& sample, std::string_view lowered_name, const PadPickRun& run);
// The bass pad against the kick: 40 × guard score, +30 when decoupled else −50, −100 when recent,
// usage.
float bass_score(const SampleInfo& kick, const SampleInfo& candidate, const PadPickRun& run);
// The vocal and synth pads: interval score against the root, −100 when recent, usage.
float tonal_score(std::string_view root, const SampleInfo& candidate, const PadPickRun& run);

// One pad from `group` (pool positions). Candidates are members not yet used whose file exists;
// with none, every pool sample under the same two conditions (scored −80 when recent, else 20,
// plus 15 r); with none at all, an unchanged copy of the first pool sample (the used set does not
// change). Otherwise one of the best four by score, each with equal chance; its path joins the
// used set and an empty category takes `label`.
SampleInfo pick_sample(const std::vector<std::size_t>& group, std::string_view label, PadPickRun& run);

// The bass pad: bass-group candidates scored by the kick-808 collision guard against `kick`;
// falls back to pick_sample(bass group, "Bass").
SampleInfo pick_bass(const SampleInfo& kick, PadPickRun& run);

// The interval score of a candidate note against the root: 28 when either has no pitch class,
// else by semitone distance 0-6: 40, 8, 30, 34, 34, 38, 12.
float interval_score(std::string_view root, std::string_view note);

// The vocal or synth pad: candidates of `group` scored against the root note; falls back to
// pick_sample(group, label).
SampleInfo pick_tonal(const std::vector<std::size_t>& group, std::string_view root, std::string_view label,
                      PadPickRun& run);

// The sixteen pads in pad order, each a copy with `pad_index` and the plan's category label.
// `kept`, when given, belongs to this pool and to these usage counts and recent set.
std::vector<SampleInfo> pick_auto_pads(const std::vector<SampleInfo>& pool, const SoundGroups& groups,
                                       std::string_view badge, const UsageCounts& usage, const PathSet& recent,
                                       RandomEngine& random, const KeptPoolLookups* kept = nullptr);

}  // namespace tessaloom::auto_producer
