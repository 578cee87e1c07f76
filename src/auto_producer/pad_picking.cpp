/*
 * Chooses sixteen samples from a pool, one per pad, by scoring candidates and drawing among the
 * best. sort_into_sound_groups first assigns each pool position to a group; pick_auto_pads then
 * sets up one PadPickRun that the pickers share, holding what is already used, the recent and
 * usage data and the random engine. A picker scores its group's unused samples with a little
 * random noise, draws one of the leading existing files and marks it used. Groups and kept lists
 * refer to samples by position, so they must belong to the same unchanged pool. Pick order
 * matters: the bass is scored against the placed kick, the tonal pads against a root note from
 * both.
 */
#include "auto_producer/pad_picking.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "audio_engine/classification.h"
#include "audio_engine/kit_quality.h"
#include "kit_generation/sample_traits.h"
#include "unicode_text.h"

namespace tessaloom::auto_producer {

namespace {

// Plain substring search, so words also match inside longer ones: "ride" is found in "override".
bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) {
        if (contains(text, word)) return true;
    }
    return false;
}

// The percussion type or the file name (lower-cased) holds one of the words.
bool type_or_name_says(const SampleInfo& sample, std::string_view lowered_name,
                       std::initializer_list<std::string_view> words) {
    if (contains_any(lowered_name, words)) return true;
    return sample.perc_type && contains_any(unicode::to_lower(*sample.perc_type), words);
}

// Takes the category in c and the file name in f, both already lower-cased. The order of the tests
// settles samples that fit several groups: "kick_bass.wav" is a kick because kick is tested before
// bass.
SoundGroup group_of(const SampleInfo& sample, const std::string& c, const std::string& f) {
    if (contains(c, "kick") || contains(f, "kick")) return SoundGroup::kick;
    if (contains(c, "snare") || contains(f, "snare")) {
        // Only the exact category "snare" is refined. With it, "clap_01.wav" counts as a clap;
        // with the category "percussion", "snare_clap.wav" stays a snare.
        if (c == "snare" && type_or_name_says(sample, f, {"clap", "snap"})) return SoundGroup::clap;
        return SoundGroup::snare;
    }
    if (contains_any(c, {"clap", "snap"}) || contains_any(f, {"clap", "snap"})) return SoundGroup::clap;
    if (contains_any(c, {"bass", "808"}) || contains_any(f, {"bass", "808"})) return SoundGroup::bass;
    if (contains(c, "hat") || contains_any(f, {"hat", "hh"})) {
        if (c == "hihat" && type_or_name_says(sample, f, {"cymbal", "crash", "ride"})) return SoundGroup::cymbal;
        return SoundGroup::hat;
    }
    if (contains_any(c, {"cymbal", "crash", "ride"}) || contains_any(f, {"crash", "ride"})) return SoundGroup::cymbal;
    if (contains_any(c, {"vocal", "vox"}) || contains_any(f, {"vox", "chant"})) return SoundGroup::vocal;
    if (contains_any(c, {"fx", "loop", "synth"}) || contains(f, "fx")) return SoundGroup::fx;
    // Whatever matches nothing lands here, so each sample belongs to exactly one group.
    return SoundGroup::percussion;
}

// The error-code overload makes a path that cannot be examined count as missing instead of
// throwing.
bool file_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

struct Scored {
    std::size_t position;
    float score;
};

// Highest score first; equal scores (and NaN among themselves) keep pool order.
void sort_scored(std::vector<Scored>& candidates) {
    // Stability matters for repeatable picks: with the same random sequence, ties must resolve the
    // same way on each run.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Scored& a, const Scored& b) {
        return kit_generation::score_before(a.score, b.score);
    });
}

// The winner among the sorted candidates: one of the best four with equal chance. Only existing
// files count; they are checked from the top down, so a long candidate list costs a few checks,
// not one per file.
std::optional<std::size_t> choose_among_best_four(std::vector<Scored>& candidates, const std::vector<SampleInfo>& pool,
                                                  RandomEngine& random) {
    sort_scored(candidates);
    std::vector<std::size_t> best;
    for (const Scored& candidate : candidates) {
        if (!file_exists(pool[candidate.position].filepath)) continue;
        best.push_back(candidate.position);
        if (best.size() == 4) break;
    }
    // No random number is drawn when nothing qualifies, so the engine then stands where the
    // scoring left it.
    if (best.empty()) return std::nullopt;
    const std::uint64_t draw = random();
    // With six candidates whose top file is missing, best holds ranks 2 to 5; a draw of 10 gives
    // 10 % 4 = 2, the third of them, rank 4. With fewer than four files the draw spreads over
    // those there are.
    return best[draw % best.size()];
}

// Marks the sample as used and returns it. The path always goes into the set; with kept lists the
// flags are set as well, since is_used then reads only those.
SampleInfo take(std::size_t position, PadPickRun& run) {
    const SampleInfo& chosen = (*run.pool)[position];
    run.used.insert(chosen.filepath);
    if (run.kept) {
        const auto& positions = run.kept->facts->positions_of_path;
        if (const auto found = positions.find(chosen.filepath); found != positions.end()) {
            // The same path can stand at several pool positions, and all of them must be flagged
            // or the file could be picked again under another position.
            for (std::uint32_t same : found->second) run.used_positions[same] = 1;
        }
    }
    return chosen;
}

// The run's sets and counts asked by pool position: through the kept pool's lists when the run
// has them, else by the sample's path.
bool is_used(std::size_t position, const PadPickRun& run) {
    if (run.kept) return run.used_positions[position] != 0;
    return run.used.count((*run.pool)[position].filepath) != 0;
}

bool is_recent(std::size_t position, const PadPickRun& run) {
    if (run.kept) return run.kept->avoidance->recently_used[position] != 0;
    return run.recent->count((*run.pool)[position].filepath) != 0;
}

// A sample never used earns 45; otherwise each use costs 12, down to a floor of -50: one use gives
// -12, four give -48, five give -50 instead of -60. The sign is applied after the conversion to
// float because the count is unsigned.
float usage_of_count(std::uint64_t n) {
    if (n == 0) return 45.0f;
    return -static_cast<float>(std::min<std::uint64_t>(12 * n, 50));
}

float usage_at(std::size_t position, const PadPickRun& run) {
    if (run.kept) return usage_of_count(run.kept->avoidance->usage_counts[position]);
    return usage_score(*run.usage, (*run.pool)[position].filepath);
}

// The terms of pick_score, bass_score and tonal_score, given the candidate's recent flag and
// usage term, in the order they are added.
float pick_terms(const SampleInfo& sample, std::string_view lowered_name, bool recent, float usage,
                 const std::vector<std::string>& keywords) {
    // A sample that is not recent, never used, rated and matching one keyword gets 50 + 45 + 30 +
    // 20 = 145. A recent, unrated one used three times, without a match, gets -50 - 36 = -86.
    float score = recent ? -50.0f : 50.0f;
    score += usage;
    if (sample.rating >= 1) score += 30.0f;
    for (const std::string& keyword : keywords) {
        // Each matching keyword adds its own 20. The name is lower-cased, so a keyword containing
        // capitals would not match.
        if (contains(lowered_name, keyword)) score += 20.0f;
    }
    return score;
}

float bass_terms(const SampleInfo& kick, const SampleInfo& candidate, bool recent, float usage) {
    const audio_engine::CollisionGuard guard = audio_engine::compute_kick_808_collision_guard(kick, candidate);
    // The decoupled flag moves the score by 80 points, as much as a change of 2 in guard.score.
    // With guard.score 0.5, a decoupled pair starts at 20 + 30 = 50 and any other at 20 - 50 =
    // -30.
    float score = 40.0f * guard.score + (guard.decoupled ? 30.0f : -50.0f);
    if (recent) score -= 100.0f;
    return score + usage;
}

float tonal_terms(std::string_view root, const SampleInfo& candidate, bool recent, float usage) {
    float score = interval_score(root, candidate.note);
    // The penalty equals the gap between recent and not recent in pick_terms, 100 points.
    if (recent) score -= 100.0f;
    return score + usage;
}

}  // namespace

SoundGroup sound_group_of(const SampleInfo& sample) {
    return group_of(sample, unicode::to_lower(sample.category_heuristic), unicode::to_lower(sample.filename));
}

// Fills lowered_names in pool order, so that lowered_names[i] belongs to pool[i]; the pickers use
// it instead of lower-casing names for each pad again.
SoundGroups sort_into_sound_groups(const std::vector<SampleInfo>& pool) {
    SoundGroups groups;
    groups.lowered_names.reserve(pool.size());
    for (std::size_t i = 0; i < pool.size(); ++i) {
        const SampleInfo& sample = pool[i];
        std::string name = unicode::to_lower(sample.filename);
        const SoundGroup group = group_of(sample, unicode::to_lower(sample.category_heuristic), name);
        groups.members[static_cast<std::size_t>(group)].push_back(i);
        // The name is moved only now, after group_of has read it.
        groups.lowered_names.push_back(std::move(name));
    }
    return groups;
}

std::vector<std::string> genre_keywords(std::string_view badge) { return kit_generation::vibe_keywords(badge); }

float uniform_24bit(RandomEngine& random) {
    // Keeps the top 24 of the 64 random bits, as many as a float holds exactly, so the result runs
    // from 0 up to but not including 1. A value32 of 0x80000000 gives 8388608 / 16777216 = 0.5.
    const auto value32 = static_cast<std::uint32_t>(random() >> 32);
    return static_cast<float>(value32 >> 8) / 16777216.0f;
}

float usage_score(const UsageCounts& usage, const std::string& path) {
    const auto found = usage.find(path);
    return usage_of_count(found == usage.end() ? 0 : found->second);
}

// The score without the random share, looked up by path even when the run has kept lists;
// pick_sample goes through the position lookups instead.
float pick_score(const SampleInfo& sample, std::string_view lowered_name, const PadPickRun& run) {
    return pick_terms(sample, lowered_name, run.recent->count(sample.filepath) != 0,
                      usage_score(*run.usage, sample.filepath), run.keywords);
}

float bass_score(const SampleInfo& kick, const SampleInfo& candidate, const PadPickRun& run) {
    return bass_terms(kick, candidate, run.recent->count(candidate.filepath) != 0,
                      usage_score(*run.usage, candidate.filepath));
}

float tonal_score(std::string_view root, const SampleInfo& candidate, const PadPickRun& run) {
    return tonal_terms(root, candidate, run.recent->count(candidate.filepath) != 0,
                       usage_score(*run.usage, candidate.filepath));
}

// Works in two rounds: the group by full score, then the whole pool by recency alone. The pool
// must not be empty, because its first sample is the last resort.
SampleInfo pick_sample(const std::vector<std::size_t>& group, std::string_view label, PadPickRun& run) {
    const std::vector<SampleInfo>& pool = *run.pool;
    std::vector<Scored> candidates;
    candidates.reserve(group.size());
    for (std::size_t position : group) {
        if (is_used(position, run)) continue;
        // The random share stays below 18, so it can reorder close scores but cannot make up the
        // 100 points between a recent sample and an otherwise equal fresh one. Each unused
        // candidate consumes one draw.
        const float score = pick_terms(pool[position], run.groups->lowered_names[position], is_recent(position, run),
                                       usage_at(position, run), run.keywords) +
                            18.0f * uniform_24bit(*run.random);
        candidates.push_back({position, score});
    }
    std::optional<std::size_t> chosen = choose_among_best_four(candidates, pool, *run.random);
    if (!chosen) {
        // Nothing usable in the group: any unused existing file of the pool.
        candidates.clear();
        for (std::size_t position = 0; position < pool.size(); ++position) {
            if (is_used(position, run)) continue;
            // Fresh samples score about 20 to 35 and recent ones about -80 to -65, so recent files
            // rank behind all fresh ones.
            const float score = (is_recent(position, run) ? -80.0f : 20.0f) + 15.0f * uniform_24bit(*run.random);
            candidates.push_back({position, score});
        }
        chosen = choose_among_best_four(candidates, pool, *run.random);
    }
    // Returned without being marked, so it can fill several pads. With five distinct existing
    // files in the pool, the first five picks use them up and the other eleven pads all get the
    // first sample.
    if (!chosen) return pool.front();
    SampleInfo result = take(*chosen, run);
    if (result.category_heuristic.empty()) result.category_heuristic = std::string(label);
    return result;
}

SampleInfo pick_bass(const SampleInfo& kick, PadPickRun& run) {
    const std::vector<SampleInfo>& pool = *run.pool;
    const std::vector<std::size_t>& group = run.groups->of(SoundGroup::bass);
    std::vector<Scored> candidates;
    for (std::size_t position : group) {
        if (is_used(position, run)) continue;
        const float score = bass_terms(kick, pool[position], is_recent(position, run), usage_at(position, run)) +
                            18.0f * uniform_24bit(*run.random);
        candidates.push_back({position, score});
    }
    if (const auto chosen = choose_among_best_four(candidates, pool, *run.random)) return take(*chosen, run);
    // When no unused bass file exists, pick_sample finds nothing in the group either and goes on
    // to the whole pool.
    return pick_sample(group, "Bass", run);
}

float interval_score(std::string_view root, std::string_view note) {
    // Indexed by the distance, which must lie between 0 and 6. Distance 0 scores 40 and distance 1
    // only 8; an unknown distance gets 28, below the favoured distances but well above 1 and 6.
    static constexpr float by_distance[7] = {40.0f, 8.0f, 30.0f, 34.0f, 34.0f, 38.0f, 12.0f};
    const std::optional<int> distance = kit_generation::key_distance(root, note);
    if (!distance) return 28.0f;
    return by_distance[*distance];
}

SampleInfo pick_tonal(const std::vector<std::size_t>& group, std::string_view root, std::string_view label,
                      PadPickRun& run) {
    const std::vector<SampleInfo>& pool = *run.pool;
    std::vector<Scored> candidates;
    for (std::size_t position : group) {
        if (is_used(position, run)) continue;
        // With recency and usage equal, noise below 18 can lift distance 2 (30) over distance 0
        // (40), but not distance 1 (8).
        const float score = tonal_terms(root, pool[position], is_recent(position, run), usage_at(position, run)) +
                            18.0f * uniform_24bit(*run.random);
        candidates.push_back({position, score});
    }
    if (const auto chosen = choose_among_best_four(candidates, pool, *run.random)) return take(*chosen, run);
    return pick_sample(group, label, run);
}

std::vector<SampleInfo> pick_auto_pads(const std::vector<SampleInfo>& pool, const SoundGroups& groups,
                                       std::string_view badge, const UsageCounts& usage, const PathSet& recent,
                                       RandomEngine& random, const KeptPoolLookups* kept) {
    PadPickRun run;
    run.pool = &pool;
    run.groups = &groups;
    run.keywords = genre_keywords(badge);
    run.usage = &usage;
    run.recent = &recent;
    run.random = &random;
    // Both lists must be present before positions are used, because the lookups read them without
    // checking again; otherwise the run works by path.
    if (kept && kept->facts && kept->avoidance) {
        run.kept = kept;
        run.used_positions.assign(pool.size(), 0);
    }

    std::vector<SampleInfo> pads;
    pads.reserve(16);
    const auto place = [&](SampleInfo sample, const char* label) {
        // The index is the number of pads already placed, so pads are numbered 0 to 15 in call
        // order. The label replaces the sample's category in the returned copy only; the pool
        // keeps its own.
        sample.pad_index = pads.size();
        sample.category_heuristic = label;
        pads.push_back(std::move(sample));
    };
    place(pick_sample(groups.of(SoundGroup::kick), "Kick", run), "Kick");
    place(pick_sample(groups.of(SoundGroup::snare), "Snare", run), "Snare");
    place(pick_sample(groups.of(SoundGroup::clap), "Clap", run), "Clap");
    // Needs the kick at index 0 already in place. The bass then lands at index 3, where the root
    // note is read.
    place(pick_bass(pads[0], run), "Bass");
    for (int i = 0; i < 2; ++i) place(pick_sample(groups.of(SoundGroup::hat), "Hihat", run), "Hihat");
    for (int i = 0; i < 5; ++i) place(pick_sample(groups.of(SoundGroup::percussion), "Percussion", run), "Percussion");
    for (int i = 0; i < 2; ++i) place(pick_sample(groups.of(SoundGroup::cymbal), "Cymbal", run), "Cymbal");
    // The root note: the bass's, or the kick's when the bass has none.
    const std::string root = pads[3].note.empty() ? pads[0].note : pads[3].note;
    place(pick_tonal(groups.of(SoundGroup::vocal), root, "Vocal", run), "Vocal");
    // Synth and FX draw from the same group: the synth pad takes first by note, and the FX pad
    // chooses from what is left.
    place(pick_tonal(groups.of(SoundGroup::fx), root, "Synth", run), "Synth");
    place(pick_sample(groups.of(SoundGroup::fx), "FX", run), "FX");
    return pads;
}

}  // namespace tessaloom::auto_producer
