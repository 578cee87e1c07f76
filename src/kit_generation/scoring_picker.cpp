/*
 * Fills a kit by scoring samples with fixed rules, adding random noise and drawing by weight among
 * the best four. content_aware_dsp_kit_selection sorts the pool into buckets, then fills role
 * after role from a first list, a fallback list and finally the lowest unused position.
 * pick_from_families makes the picks when all the precomputed lookups fit the pool; otherwise
 * pick_stochastic_slot_index does. The two keep the same order of terms and random draws, so a
 * change to one belongs in the other. Used positions carry from pick to pick, so a sample repeats
 * only once the pool has run out.
 */
#include "kit_generation/scoring_picker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "audio_engine/classification.h"
#include "audio_engine/kit_quality.h"
#include "base/unicode_text.h"
#include "kit_generation/sample_traits.h"
#include "kit_generation/sound_text.h"

namespace tessaloom::kit_generation {

namespace {

constexpr std::size_t top_candidate_count = 4;
// Noise runs from 0 to 18 points, so it can reorder samples whose scores lie closer than that,
// while a larger gap, such as the 40 points a long kick loses, holds in the ranking.
constexpr double noise_span = 18.0;
constexpr float fallback_penalty = 15.0f;
constexpr std::size_t kit_size = 16;

// The values index ScoringFamilies::members and leave this code as the bytes of scoring_bucket, so
// reordering them changes the meaning of stored buckets. bucket_count must stay last, since it
// sizes the lists.
enum Bucket : std::size_t { kick, snare, clap, bass, hihat, cymbal, vocal, melodic, percussion, other, bucket_count };

bool says_clap(const SampleInfo& sample, const LoweredTexts& t) {
    if (contains_any(t.category, {"clap", "snap"}) || contains(t.name, "clap")) return true;
    // perc_type is not among the lowered texts, so it is lower-cased here, and only after the
    // cheaper tests have failed.
    return sample.perc_type && contains(unicode::to_lower(*sample.perc_type), "clap");
}

bool says_cymbal(const SampleInfo& sample, const LoweredTexts& t) {
    if (contains_any(t.category, {"cymbal", "crash", "ride"}) || contains_any(t.name, {"cymbal", "crash", "ride"})) {
        return true;
    }
    return sample.perc_type && contains(unicode::to_lower(*sample.perc_type), "cymbal");
}

// The first bucket whose test matches. Claps and cymbals are tested ahead of the snare and
// hi-hat buckets: the library files them under "Snare" and "Hihat", and would otherwise leave
// the clap and cymbal roles nothing to choose from.
Bucket bucket_of(const SampleInfo& sample, const LoweredTexts& t) {
    // Kick goes ahead of all the others: a file named "clap_kick" is a kick whatever its category
    // says.
    if (contains(t.category, "kick") || contains(t.name, "kick")) return kick;
    if (says_clap(sample, t)) return clap;
    if (contains(t.category, "snare") || contains(t.name, "snare")) return snare;
    // Only the category counts here. A file in category "Synth" named "bass_hit" passes on and
    // ends up melodic.
    if (contains_any(t.category, {"808", "bass", "sub"})) return bass;
    if (says_cymbal(sample, t)) return cymbal;
    if (contains(t.category, "hat") || contains(t.name, "hh_")) return hihat;
    if (contains_any(t.category, {"vox", "vocal"}) || contains(t.name, "vox")) return vocal;
    if (contains_any(t.category, {"synth", "lead", "pad", "keys"}) || contains(t.name, "chord")) return melodic;
    if (contains(t.category, "perc") || contains_any(t.name, {"perc", "shaker", "conga", "tom"})) return percussion;
    return other;
}

// Fresh samples are favoured and repeated ones pushed down in steps: counts 0, 1, 2, 3 give 45,
// 15, -24, -36, and from a count of 5 on the term stays at -60.
float usage_term(std::uint64_t count) {
    if (count == 0) return 45.0f;
    if (count == 1) return 15.0f;
    const float penalty = 12.0f * static_cast<float>(count);
    return -std::min(penalty, 60.0f);
}

// What the role terms read of a sample.
struct RoleInputs {
    float duration;
    float peak_db;
    float brightness;
    bool open_in_name;
    std::optional<int> note_pitch;   // the note's pitch class
    std::optional<float> pitch_hz;   // for the bass role's collision guard
};

// The kit's root for the tonal role: whether there is one, and its pitch class.
struct KitRoot {
    bool given = false;
    // Empty while given is true means that the root names no pitch class; the tonal role then adds
    // its neutral 20 points instead of judging the key.
    std::optional<int> pitch;
};

KitRoot kit_root_of(const std::optional<std::string>& kit_root) {
    if (!kit_root) return {};
    return KitRoot{true, audio_engine::note_to_pitch_class(*kit_root)};
}

// The roles with terms of their own.
enum class Role { kick, snare_or_clap, bass, hihat_open, hihat_closed, tonal_melodic, plain };
// Must equal the number of Role values, because they index UnusedSampleScores::by_role and this
// sizes it.
constexpr std::size_t role_count = 7;

// Names without terms of their own, such as "perc", "cymbal" and "fx", become plain and add
// nothing in role_term.
Role role_of(std::string_view role) {
    if (role == "kick") return Role::kick;
    if (role == "snare" || role == "clap") return Role::snare_or_clap;
    if (role == "bass") return Role::bass;
    if (role == "hihat_open") return Role::hihat_open;
    if (role == "hihat_closed") return Role::hihat_closed;
    if (role == "tonal_melodic") return Role::tonal_melodic;
    return Role::plain;
}

// The bass role's reference kick: what the collision guard reads of it.
struct KickReference {
    std::optional<float> hz;
    std::optional<int> pitch_class;
};

// No kick means no guard, and the bass role then adds nothing. A kick without a known pitch still
// makes a reference, with its fields empty, and the guard runs on that.
std::optional<KickReference> kick_reference_of(const SampleInfo* kick) {
    if (!kick) return std::nullopt;
    return KickReference{kick->pitch_hz, audio_engine::note_to_pitch_class(kick->note)};
}

// Only the bass role reads the reference kick and only the tonal role reads the root. The other
// roles depend on the sample alone, which is what lets unused_candidate_scores work them out once
// for the whole pool.
float role_term(const RoleInputs& s, Role role, const KitRoot& kit_root, const std::optional<KickReference>& reference_kick) {
    const float d = s.duration;
    float score = 0.0f;
    if (role == Role::kick) {
        // A kick of 0.3 s peaking at -10 dB earns 15 + 10 = 25, and one of 1.5 s at the same level
        // -40 + 10 = -30. Lengths between 0.65 and 1.2 s, or under 0.12 s, are neither rewarded
        // nor punished.
        if (d >= 0.12f && d <= 0.65f) score += 15.0f;
        else if (d > 1.2f) score -= 40.0f;
        if (s.peak_db >= -18.0f) score += 10.0f;
    } else if (role == Role::snare_or_clap) {
        // The same pattern with wider limits: from 0.85 to 1.5 s there is no length term, and the
        // brightness points are added whatever the length.
        if (d >= 0.1f && d <= 0.85f) score += 15.0f;
        else if (d > 1.5f) score -= 35.0f;
        if (s.brightness >= 1200.0f && s.brightness <= 8000.0f) score += 15.0f;
    } else if (role == Role::bass) {
        if (reference_kick) {
            const auto guard = audio_engine::compute_kick_808_collision_score(reference_kick->hz, reference_kick->pitch_class,
                                                                              s.pitch_hz, s.note_pitch);
            // The verdict sets the sign and the score shades it: with a score of 0.5 a decoupled
            // bass gets 40 + 15 = 55, any other -50 + 15 = -35.
            score += guard.decoupled ? 40.0f : -50.0f;
            score += 30.0f * guard.score;
        }
    } else if (role == Role::hihat_open) {
        // "open" in the name stands in for the length, so a 0.2 s sample so named still earns the
        // 25 points.
        if ((d > 0.25f && d <= 1.8f) || s.open_in_name) score += 25.0f;
        if (s.brightness >= 3000.0f) score += 15.0f;
    } else if (role == Role::hihat_closed) {
        // "open" in the name costs a short sample its 25 points but brings no penalty; that starts
        // above 0.45 s, and lengths between 0.35 and 0.45 s score nothing.
        if (d <= 0.35f && !s.open_in_name) score += 25.0f;
        else if (d > 0.45f) score -= 35.0f;
        if (s.brightness >= 3500.0f) score += 15.0f;
    } else if (role == Role::tonal_melodic) {
        if (kit_root.given) {
            // key_distance of the root and the note: none unless both have a pitch class.
            std::optional<int> distance;
            if (kit_root.pitch && s.note_pitch) {
                const int a = *kit_root.pitch;
                const int b = *s.note_pitch;
                // Pitch classes 9 and 2 differ by 7, and the shorter way round is 12 - 7 = 5. That
                // counts as in key and earns 40 points.
                const int raw = (a > b ? a - b : b - a) % 12;
                distance = raw < 12 - raw ? raw : 12 - raw;
            }
            // Without a distance the sample gets the same 20 points as a distance of 2, so an
            // unknown note ranks between a fitting one and a clashing one.
            if (!distance) {
                score += 20.0f;
            } else if (is_in_key(*distance)) {
                score += 40.0f;
            } else if (*distance == 2) {
                score += 20.0f;
            } else {
                score -= 60.0f;
            }
        }
    }
    return score;
}

float role_term(const RoleInputs& s, std::string_view role, const KitRoot& kit_root, const SampleInfo* reference_kick) {
    return role_term(s, role_of(role), kit_root, kick_reference_of(reference_kick));
}

// Must read a sample the way the flat numbers were filled; where the two differ, the two ways of
// picking would score the same sample differently.
float role_term(const SampleInfo& s, const LoweredTexts& t, std::string_view role,
                const std::optional<std::string>& kit_root, const SampleInfo* reference_kick) {
    const RoleInputs inputs{s.duration, s.peak_db, s.brightness, contains(t.name, "open"),
                            audio_engine::note_to_pitch_class(s.note), s.pitch_hz};
    return role_term(inputs, role, kit_root_of(kit_root), reference_kick);
}

// The terms of score_dsp_candidate after the avoidance's, in the same order, from the pool's flat
// numbers and counted word hits.
float add_sample_terms(float score, const PoolNumbers& n, int name_hits, int folder_hits, std::size_t i) {
    // A rating of 0 changes nothing. The 200 points a negative one costs outweigh the 45 + 50
    // points of a fresh sample, so it wins mostly where little else is left.
    const std::int32_t rating = n.rating[i];
    if (rating >= 1) score += 30.0f;
    else if (rating < 0) score -= 200.0f;
    // Two keyword hits in the name and one in the folder give 36 + 25 = 61.
    score += static_cast<float>(18 * name_hits + 25 * folder_hits);
    if (n.loop[i]) score -= 90.0f;
    const float d = n.duration[i];
    if (d > 0.05f && d <= 2.0f) {
        score += 20.0f;
    } else if (d > 2.0f) {
        // Length costs 25 points for each second past two: 4 s costs 50, and the cap of 120 is
        // reached at 6.8 s. The penalty starts from zero, yet crossing 2 s also forfeits the 20
        // points above.
        score -= std::min((d - 2.0f) * 25.0f, 120.0f);
    }
    return score;
}

RoleInputs role_inputs(const PoolNumbers& n, const std::vector<SampleInfo>& pool, std::size_t i) {
    std::optional<float> pitch_hz;
    // When the flat pitch list does not reach this position, the pitch comes from the sample's
    // record.
    if (i >= n.pitch_known.size()) pitch_hz = pool[i].pitch_hz;
    else if (n.pitch_known[i]) pitch_hz = n.pitch_hz[i];
    // A negative note_pitch stands for a note without a pitch class and becomes an empty optional.
    return RoleInputs{n.duration[i], n.peak_db[i], n.brightness[i], n.open_in_name[i] != 0,
                      n.note_pitch[i] >= 0 ? std::optional<int>(n.note_pitch[i]) : std::nullopt, pitch_hz};
}

// score_dsp_candidate from the pool's flat numbers and counted word hits: the same terms in the
// same order, without visiting the sample's record (only the bass role's guard reads it).
float flat_score(const PoolLookups& lookups, const std::vector<SampleInfo>& pool, std::size_t i,
                 std::string_view role, const KitRoot& kit_root, const SampleInfo* reference_kick) {
    // Checks nothing itself: the numbers, avoidance and word hits must be present and cover
    // position i. pick_stochastic_slot_index tests that in `flat` before it calls.
    const PoolNumbers& n = *lookups.numbers;
    float score = (*lookups.recently_used)[i] ? -70.0f : 50.0f;
    score += usage_term((*lookups.usage_counts)[i]);
    score = add_sample_terms(score, n, (*lookups.name_word_hits)[i], (*lookups.folder_word_hits)[i], i);
    return score + role_term(role_inputs(n, pool, i), role, kit_root, reference_kick);
}

// The best few of a pick's candidates, as top_by_score keeps them.
struct TopCandidates {
    // The first `count` entries are filled, best first; entries beyond them hold nothing
    // meaningful.
    std::array<ScoredCandidate, top_candidate_count> top;
    std::size_t count = 0;

    void offer(std::size_t position, float score) {
        // score_before(score, last) written out: a number ranks before a smaller number and
        // before anything that is not a number.
        if (count == top.size()) {
            const float last = top[count - 1].score;
            // A value unequal to itself is not a number, so the second test lets a real score
            // replace such a last entry. An equal score is turned away, which keeps the earlier
            // candidate as a stable sort would.
            if (!(score > last) && !(last != last && score == score)) return;
        }
        std::size_t at = count;
        while (at > 0 && score_before(score, top[at - 1].score)) --at;
        // When the list is full the shift starts at the last slot, so the worst entry is
        // overwritten. Offering 75 to 90, 80, 70, 60 moves 70 into the last slot and leaves 90,
        // 80, 75, 70.
        const std::size_t end = std::min(count, top.size() - 1);
        for (std::size_t k = end; k > at; --k) top[k] = top[k - 1];
        top[at] = ScoredCandidate{position, score};
        if (count < top.size()) ++count;
    }
};

// One pick of the selection from the pool's family lists and looked-up scores: the same
// candidates, scores, noise draws and weighted draw as pick_stochastic_slot_index, with the used
// positions kept as a short sorted list and each score read from the unused-sample scores unless
// the sample was used before.
struct FamilyPick {
    // Both lists must be ascending, because pick_from_families walks them side by side with the
    // sorted used and avoided positions. They are borrowed and must outlive the pick.
    const std::vector<std::size_t>* first;
    const std::vector<std::size_t>* fallback;
    Role role;
    KitRoot root;
    std::optional<KickReference> reference_kick;
    // Returned only when the whole pool has been used, so it names a sample that is already in the
    // kit.
    std::size_t default_position;
};

std::size_t pick_from_families(const FamilyPick& slot, const std::vector<SampleInfo>& pool, const PoolLookups& lookups,
                               std::vector<std::size_t>& used, RandomEngine& random) {
    const PoolNumbers& n = *lookups.numbers;
    const std::vector<char>& recent = *lookups.recently_used;
    const std::vector<std::uint64_t>& usage = *lookups.usage_counts;
    const std::vector<float>& before_role = lookups.unused_scores->before_role;
    // The whole score of an unused sample, when the role's terms read only the sample.
    const std::vector<float>& with_role = lookups.unused_scores->by_role[static_cast<std::size_t>(slot.role)];
    // False for the bass and tonal roles, whose lists unused_candidate_scores leaves empty because
    // their terms depend on the kit. Their samples start from before_role and add the role's terms
    // on each pick.
    const bool whole = with_role.size() == pool.size();
    auto base_score = [&](std::size_t i) {
        float score;
        if (!recent[i] && usage[i] == 0) {
            if (whole) return with_role[i];
            score = before_role[i];
        } else {
            // before_role assumes a sample that was neither used recently nor counted in a kit, so
            // any other sample is added up again from its own avoidance terms.
            score = recent[i] ? -70.0f : 50.0f;
            score += usage_term(usage[i]);
            score = add_sample_terms(score, n, (*lookups.name_word_hits)[i], (*lookups.folder_word_hits)[i], i);
        }
        return score + role_term(role_inputs(n, pool, i), slot.role, slot.root, slot.reference_kick);
    };
    // The used and the avoided positions, ascending, each list closed by a position past every
    // pool position; without the avoided list (or with role terms that depend on the kit) every
    // position counts as avoided and is scored in full.
    constexpr std::size_t past_pool = std::numeric_limits<std::size_t>::max();
    // A copy with a closing position larger than any real one, so the walk below needs no end
    // test. The caller's list must stay without it.
    std::vector<std::size_t> used_until(used);
    used_until.push_back(past_pool);
    std::vector<std::size_t> avoided_until;
    if (whole && lookups.avoided_positions) {
        // Positions missing from this list take their score straight from role_scores, without a
        // look at recent or usage. It must therefore be ascending and hold every sample that was
        // recently used or has a usage count.
        avoided_until.assign(lookups.avoided_positions->begin(), lookups.avoided_positions->end());
        avoided_until.push_back(past_pool);
    }
    // Empty means that no list was given: a given list without entries still holds the closing
    // position, and then all samples take the ready scores.
    const bool all_avoided = avoided_until.empty();
    const float* role_scores = with_role.data();
    TopCandidates best;
    // Scores the unused positions of a family (ascending), each with its noise draw.
    auto score_family = [&](const std::vector<std::size_t>& positions, float offset) {
        bool any = false;
        // Both cursors move only forward, so a family costs one pass over the three lists rather
        // than a search per sample. They start afresh for the fallback family.
        const std::size_t* next_used = used_until.data();
        const std::size_t* next_avoided = all_avoided ? nullptr : avoided_until.data();
        for (const std::size_t position : positions) {
            while (*next_used < position) ++next_used;
            // Skipped before any noise is drawn, as positions_not_used does for the other way of
            // picking; a draw here would shift the random numbers that follow.
            if (*next_used == position) continue;
            any = true;
            float base;
            if (all_avoided) {
                base = base_score(position);
            } else {
                while (*next_avoided < position) ++next_avoided;
                base = *next_avoided == position ? base_score(position) : role_scores[position];
            }
            // The noise is drawn even for a candidate that offer() will turn away. Skipping it for
            // hopeless scores would change the later draws of a seeded engine.
            best.offer(position, base + static_cast<float>(uniform_noise(random, noise_span)) - offset);
        }
        return any;
    };
    // Inserts in place to keep the list sorted, which the cursors of the next pick rely on.
    auto mark_used = [&](std::size_t position) { used.insert(std::lower_bound(used.begin(), used.end(), position), position); };

    // The fallback family is scored only when the first one has no unused sample, so the two never
    // compete within one pick. When neither has one, no noise has been drawn.
    if (!score_family(*slot.first, 0.0f) && !score_family(*slot.fallback, fallback_penalty)) {
        // Walks the pool and the sorted used list together to find the lowest free position: with
        // 0, 1 and 3 used it returns 2.
        std::size_t u = 0;
        for (std::size_t position = 0; position < pool.size(); ++position) {
            while (u < used.size() && used[u] < position) ++u;
            if (u < used.size() && used[u] == position) continue;
            mark_used(position);
            return position;
        }
        return slot.default_position;
    }

    const std::vector<ScoredCandidate> candidates(best.top.begin(), best.top.begin() + static_cast<std::ptrdiff_t>(best.count));
    const std::vector<float> weights = stochastic_weights(candidates);
    double total = 0.0;
    for (float w : weights) total += w;
    std::size_t chosen = 0;
    // The weights are at least 0.5, so the total fails this test only when a score is infinite. No
    // number is drawn then, and the best candidate is taken.
    if (std::isfinite(total) && total > 0.0) {
        const auto r = static_cast<float>(std::uniform_real_distribution<double>(0.0, total)(random));
        chosen = choose_by_weight(weights, r);
    }
    mark_used(candidates[chosen].position);
    return candidates[chosen].position;
}

// Keeps the bucket's order, which fixes the candidate that each noise draw goes to.
std::vector<std::size_t> positions_not_used(const std::vector<std::size_t>& bucket, const PositionSet& used) {
    std::vector<std::size_t> free;
    for (std::size_t position : bucket) {
        if (!used.count(position)) free.push_back(position);
    }
    return free;
}

}  // namespace

// The byte is a Bucket value. Stored for a whole pool, it can come back as lookups.scoring_buckets
// and spare the text tests.
std::uint8_t scoring_bucket(const SampleInfo& sample, const LoweredTexts& texts) {
    return static_cast<std::uint8_t>(bucket_of(sample, texts));
}

namespace {

bool melodic_word_in(const LoweredTexts& texts) {
    return contains_any(texts.name, {"guitar", "riff", "chord", "lead", "stab", "key"});
}

}  // namespace

// Visits positions in ascending order, so all the lists come out ascending, as pick_from_families
// needs. The texts must cover the same positions as the families.
ScoringFamilies scoring_families(const std::vector<std::uint8_t>& families, const std::vector<LoweredTexts>& texts) {
    ScoringFamilies lists;
    lists.members.resize(bucket_count);
    lists.pool_size = families.size();
    for (std::size_t position = 0; position < families.size(); ++position) {
        // The family byte is used as an index unchecked, so it must be below bucket_count, as the
        // results of scoring_bucket are.
        lists.members[families[position]].push_back(position);
    }
    // Splits the leftover samples by melodic words in the name, so kick and snare can fall back on
    // the plain ones and the melodic roles on the others. The "other" bucket itself keeps both
    // kinds.
    for (std::size_t position : lists.members[other]) {
        (melodic_word_in(texts[position]) ? lists.melodic_other : lists.plain_other).push_back(position);
    }
    return lists;
}

UnusedSampleScores unused_candidate_scores(const std::vector<SampleInfo>& pool, const PoolNumbers& numbers,
                                           const std::vector<std::uint8_t>& name_hits,
                                           const std::vector<std::uint8_t>& folder_hits) {
    UnusedSampleScores scores;
    const std::size_t n = numbers.duration.size();
    scores.before_role.resize(n);
    // Not recently used (+50) and used by no kit (+45).
    const float unused = 50.0f + usage_term(0);
    for (std::size_t i = 0; i < n; ++i) {
        scores.before_role[i] = add_sample_terms(unused, numbers, name_hits[i], folder_hits[i], i);
    }
    // Slots for all roles are made, but those of bass and tonal_melodic stay empty; the size
    // mismatch tells pick_from_families to work out their terms per pick.
    scores.by_role.resize(role_count);
    for (const Role role : {Role::kick, Role::snare_or_clap, Role::hihat_open, Role::hihat_closed, Role::plain}) {
        std::vector<float>& by_role = scores.by_role[static_cast<std::size_t>(role)];
        by_role.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The empty root and kick are harmless for these roles, since their terms do not read
            // them.
            by_role[i] = scores.before_role[i] + role_term(role_inputs(numbers, pool, i), role, KitRoot{}, std::nullopt);
        }
    }
    return scores;
}

std::vector<std::string> vibe_keywords(std::string_view vibe) {
    const std::string lower = unicode::to_lower(vibe);
    std::vector<std::string> words;
    std::string piece;
    auto flush = [&] {
        // The length is counted in UTF-8 bytes, so two letters of two bytes each are long enough.
        // "Dark 808 lo-fi" gives "dark" and "808", while "lo" and "fi" are dropped. A repeated
        // word is kept and scores again.
        if (piece.size() >= 3) words.push_back(piece);
        piece.clear();
    };
    std::size_t position = 0;
    while (position < lower.size()) {
        const std::size_t start = position;
        const char32_t c = unicode::next_code_point(lower, position);
        if (unicode::is_alphanumeric(c)) {
            // next_code_point has moved position past the character, so the piece takes all of its
            // bytes and no character is cut apart.
            piece.append(lower, start, position - start);
        } else {
            flush();
        }
    }
    // A word at the very end has no separator after it and would be lost without this call.
    flush();
    return words;
}

// A missing folder becomes an empty text, in which no keyword can be found, so the folder terms
// need no test for it.
LoweredTexts lower_texts(const SampleInfo& sample) {
    return LoweredTexts{unicode::to_lower(sample.category_heuristic), unicode::to_lower(sample.filename),
                        sample.folder_path ? unicode::to_lower(*sample.folder_path) : std::string()};
}

// Lower-cases the sample's texts on each call; loops over a pool pass them ready-made to the
// overloads below.
float score_dsp_candidate(const SampleInfo& sample, std::string_view role, const std::vector<std::string>& keywords,
                          const std::optional<std::string>& kit_root, const SampleInfo* reference_kick,
                          const UsageCounts& usage, const PathSet& recent) {
    return score_dsp_candidate(sample, lower_texts(sample), role, keywords, kit_root, reference_kick, usage, recent);
}

float score_dsp_candidate(const SampleInfo& s, const LoweredTexts& t, std::string_view role,
                          const std::vector<std::string>& keywords, const std::optional<std::string>& kit_root,
                          const SampleInfo* reference_kick, const UsageCounts& usage, const PathSet& recent) {
    // A path missing from the usage counts was used by no kit and counts as 0, which earns the
    // largest usage bonus.
    const auto used = usage.find(s.filepath);
    return score_dsp_candidate(s, t, role, keywords, kit_root, reference_kick, recent.count(s.filepath) != 0,
                               used == usage.end() ? 0 : used->second);
}

// A sample not used before gets 50 + 45; a rating of 1 adds 30, one keyword in the name 18 and a
// length of 1 s another 20, so for a role without terms it scores 163. add_sample_terms mirrors
// the middle part, and the two must change together.
float score_dsp_candidate(const SampleInfo& s, const LoweredTexts& t, std::string_view role,
                          const std::vector<std::string>& keywords, const std::optional<std::string>& kit_root,
                          const SampleInfo* reference_kick, bool recently_used, std::uint64_t usage_count,
                          const WordHits* word_hits) {
    float score = recently_used ? -70.0f : 50.0f;
    score += usage_term(usage_count);

    if (s.rating >= 1) score += 30.0f;
    else if (s.rating < 0) score -= 200.0f;

    if (word_hits) {
        // Whole numbers this small add up exactly in any order: the same sum as word by word.
        score += static_cast<float>(18 * word_hits->name + 25 * word_hits->folder);
    } else {
        for (const std::string& word : keywords) {
            if (contains(t.name, word)) score += 18.0f;
            if (contains(t.folder, word)) score += 25.0f;
        }
    }

    if (is_loop_lowered(s, t.category, t.name)) score -= 90.0f;

    const float d = s.duration;
    if (d > 0.05f && d <= 2.0f) {
        score += 20.0f;
    } else if (d > 2.0f) {
        score -= std::min((d - 2.0f) * 25.0f, 120.0f);
    }

    return score + role_term(s, t, role, kit_root, reference_kick);
}

void sort_by_score_descending(std::vector<ScoredCandidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ScoredCandidate& a, const ScoredCandidate& b) { return score_before(a.score, b.score); });
}

std::vector<ScoredCandidate> top_by_score(const std::vector<ScoredCandidate>& candidates, std::size_t count) {
    // Insertion into a short list kept in order; a candidate goes after the ones it does not
    // rank before, so equal scores keep their order as in a stable sort.
    std::vector<ScoredCandidate> top;
    // One place more than asked for, because the list briefly holds an extra entry before the last
    // is dropped.
    top.reserve(count + 1);
    for (const ScoredCandidate& candidate : candidates) {
        if (top.size() == count && !score_before(candidate.score, top.back().score)) continue;
        auto at = top.end();
        while (at != top.begin() && score_before(candidate.score, (at - 1)->score)) --at;
        top.insert(at, candidate);
        if (top.size() > count) top.pop_back();
    }
    return top;
}

// The weights grow with the lead over the lowest score, which itself gets 1. Scores 90, 80, 75 and
// 70 give 21, 11, 6 and 1, so the best is drawn in 21 of 39 cases, a little over half.
std::vector<float> stochastic_weights(const std::vector<ScoredCandidate>& top) {
    float low = 0.0f;
    bool have_low = false;
    for (const ScoredCandidate& c : top) {
        // Were such a score taken as the lowest, no later comparison could replace it and all the
        // weights would fall to the floor value.
        if (std::isnan(c.score)) continue;
        if (!have_low || c.score < low) low = c.score;
        have_low = true;
    }
    std::vector<float> weights;
    weights.reserve(top.size());
    for (const ScoredCandidate& c : top) {
        const float w = c.score - low + 1.0f;
        weights.push_back(w >= 0.5f ? w : 0.5f);  // also catches a weight that is not a number
    }
    return weights;
}

// Walks along the weights and subtracts those it passes: for 21, 11, 6, 1 and r = 25 the first
// leaves 4, and 11 covers that, so index 1 is chosen. If rounding carries r past the last weight,
// index 0, the best candidate, is returned.
std::size_t choose_by_weight(const std::vector<float>& weights, float r) {
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] >= r) return i;
        r -= weights[i];
    }
    return 0;
}

std::size_t pick_stochastic_slot_index(const SlotPick& slot, const std::vector<SampleInfo>& pool,
                                       const std::vector<LoweredTexts>& texts, const UsageCounts& usage,
                                       const PathSet& recent, PositionSet& used, RandomEngine& random) {
    // Static, so the references and arguments below can stand for a list that was not given
    // without outliving it.
    static const std::vector<std::string> no_keywords;
    static const std::vector<std::size_t> no_positions;
    const auto& keywords = slot.keywords ? *slot.keywords : no_keywords;
    std::uniform_real_distribution<double> noise(0.0, noise_span);

    // Everything flat_score reads, for this very pool.
    const PoolLookups* given = slot.lookups;
    // One missing or wrongly sized lookup turns the flat way off for the whole pick; the score is
    // then built from the record with whatever lookups still fit.
    const bool flat = given && given->numbers && given->numbers->duration.size() == pool.size() &&
                      given->recently_used && given->recently_used->size() == pool.size() && given->usage_counts &&
                      given->usage_counts->size() == pool.size() && given->has_word_hits(keywords, pool.size());
    const KitRoot root = kit_root_of(slot.kit_root);
    // Keeps a worked-out score in the role's cache (when it has one) and returns it.
    auto remember = [&](std::size_t position, float score) {
        if (RoleScoreCache* cache = slot.cache) {
            // A cache of another size belongs to no pool or a different one and is started over.
            // It does not record the root, reference kick or keywords, so picks that share a cache
            // must share those too.
            if (cache->known.size() != pool.size()) {
                cache->known.assign(pool.size(), 0);
                cache->scores.assign(pool.size(), 0.0f);
            }
            cache->known[position] = 1;
            cache->scores[position] = score;
        }
        return score;
    };
    auto base_score = [&](std::size_t position) {
        const RoleScoreCache* cache = slot.cache;
        if (cache && cache->known.size() == pool.size() && cache->known[position]) return cache->scores[position];
        const SampleInfo& sample = pool[position];
        // Texts are lower-cased here only for a position the given list does not cover. The local
        // object keeps them alive while t refers to it.
        const LoweredTexts lowered = position < texts.size() ? LoweredTexts{} : lower_texts(sample);
        const LoweredTexts& t = position < texts.size() ? texts[position] : lowered;
        const bool looked_up = slot.recently_used && slot.usage_counts && slot.recently_used->size() == pool.size() &&
                               slot.usage_counts->size() == pool.size();
        if (flat) {
            const float score = flat_score(*slot.lookups, pool, position, slot.role, root, slot.reference_kick);
            return remember(position, score);
        }
        const bool counted = slot.lookups && slot.lookups->has_word_hits(keywords, pool.size());
        const WordHits hits = counted ? WordHits{(*slot.lookups->name_word_hits)[position],
                                                 (*slot.lookups->folder_word_hits)[position]}
                                      : WordHits{};
        const float score =
            looked_up ? score_dsp_candidate(sample, t, slot.role, keywords, slot.kit_root, slot.reference_kick,
                                            (*slot.recently_used)[position] != 0, (*slot.usage_counts)[position],
                                            counted ? &hits : nullptr)
                      : score_dsp_candidate(sample, t, slot.role, keywords, slot.kit_root, slot.reference_kick, usage,
                                            recent);
        return remember(position, score);
    };
    auto score_all = [&](const std::vector<std::size_t>& positions, float offset) {
        std::vector<ScoredCandidate> scored;
        scored.reserve(positions.size());
        for (std::size_t position : positions) {
            // The cache holds scores without noise, so a role picked several times still gets
            // fresh noise on each pick.
            scored.push_back(ScoredCandidate{position, base_score(position) + static_cast<float>(noise(random)) - offset});
        }
        return scored;
    };

    auto candidates = score_all(positions_not_used(slot.first_bucket ? *slot.first_bucket : no_positions, used), 0.0f);
    if (candidates.empty()) {
        candidates = score_all(
            positions_not_used(slot.fallback_bucket ? *slot.fallback_bucket : no_positions, used), fallback_penalty);
    }
    if (candidates.empty()) {
        for (std::size_t position = 0; position < pool.size(); ++position) {
            // insert reports whether the position was new, so this finds the lowest unused sample
            // and marks it used in one step.
            if (used.insert(position).second) return position;
        }
        return slot.default_position;
    }

    // The draw is limited to the best few, so a low-ranked sample cannot be chosen however large
    // the bucket is.
    candidates = top_by_score(candidates, top_candidate_count);
    const std::vector<float> weights = stochastic_weights(candidates);
    double total = 0.0;
    for (float w : weights) total += w;
    std::size_t chosen = 0;
    if (std::isfinite(total) && total > 0.0) {
        const auto r = static_cast<float>(std::uniform_real_distribution<double>(0.0, total)(random));
        chosen = choose_by_weight(weights, r);
    }
    used.insert(candidates[chosen].position);
    return candidates[chosen].position;
}

std::string dsp_kit_name(std::string_view vibe) {
    const std::string_view trimmed = unicode::trim(vibe);
    // "  lofi " becomes "lofi (DSP Matched)", and a blank vibe "Studio (DSP Matched)".
    return std::string(trimmed.empty() ? std::string_view("Studio") : trimmed) + " (DSP Matched)";
}

KitSelection content_aware_dsp_kit_selection(const std::vector<SampleInfo>& pool, std::string_view vibe,
                                             std::string_view kit_type, const UsageCounts& usage,
                                             const PathSet& recent, RandomEngine& random,
                                             const PoolLookups& lookups) {
    KitSelection selection;
    selection.kit_name = dsp_kit_name(vibe);
    const std::size_t n = pool.size();
    // An empty pool returns the name without picks; past this point n is at least 1, which the
    // remainders by n below need.
    if (n == 0) return selection;

    const std::vector<std::string> keywords = vibe_keywords(vibe);
    // With the pool's family lists, looked-up avoidance and scores the picks visit only the
    // samples of the families they score.
    const ScoringFamilies* given_families = lookups.scoring_families;
    const PoolNumbers* numbers = lookups.numbers;
    // All or nothing: pick_from_families does not check sizes itself, so one lookup that does not
    // fit sends the whole kit down the slower way.
    const bool from_families =
        given_families && given_families->pool_size == n && given_families->members.size() == bucket_count &&
        numbers && numbers->duration.size() == n && numbers->rating.size() == n && lookups.recently_used &&
        lookups.recently_used->size() == n && lookups.usage_counts && lookups.usage_counts->size() == n &&
        lookups.has_word_hits(keywords, n) && lookups.unused_scores &&
        (!lookups.avoided_positions || lookups.avoided_positions->size() <= n) &&
        lookups.unused_scores->before_role.size() == n && lookups.unused_scores->by_role.size() == role_count;

    const std::vector<LoweredTexts>* given_texts = lookups.texts;
    std::vector<LoweredTexts> own_texts;
    ScoringFamilies own_families;
    std::vector<char> recently_used;
    std::vector<std::uint64_t> usage_counts;
    if (!from_families) {
        if (!given_texts || given_texts->size() != n) {
            own_texts.reserve(n);
            for (const SampleInfo& sample : pool) own_texts.push_back(lower_texts(sample));
            // given_texts and given_families may point at these locals, which therefore live until
            // the last pick.
            given_texts = &own_texts;
        }
        const std::vector<LoweredTexts>& texts = *given_texts;
        std::vector<std::uint8_t> families(n);
        const bool known = lookups.scoring_buckets && lookups.scoring_buckets->size() == n;
        for (std::size_t position = 0; position < n; ++position) {
            families[position] = known ? (*lookups.scoring_buckets)[position]
                                       : static_cast<std::uint8_t>(bucket_of(pool[position], texts[position]));
        }
        own_families = scoring_families(families, texts);
        given_families = &own_families;

        // The avoidance of every pool sample, looked up from the (usually short) lists rather than
        // once per sample and role.
        if (lookups.recently_used && lookups.usage_counts && lookups.recently_used->size() == n &&
            lookups.usage_counts->size() == n) {
            recently_used = *lookups.recently_used;
            usage_counts = *lookups.usage_counts;
        } else if (recent.empty() && usage.empty()) {
            recently_used.assign(n, 0);
            usage_counts.assign(n, 0);
        } else {
            recently_used.assign(n, 0);
            usage_counts.assign(n, 0);
            // For short lists it is cheaper to index the pool once and look up each listed path:
            // 1000 samples with 70 listed paths take this way, as 70 < 250. Longer lists are
            // searched once per sample instead. Both give the same flags.
            if (recent.size() + usage.size() < n / 4) {
                // Several pool entries can share a path, so a path maps to all its positions. The
                // keys are views into the pool's own strings and stay valid while it does.
                std::unordered_map<std::string_view, std::vector<std::size_t>> positions;
                positions.reserve(n);
                for (std::size_t position = 0; position < n; ++position) positions[pool[position].filepath].push_back(position);
                for (const std::string& path : recent) {
                    if (auto found = positions.find(path); found != positions.end()) {
                        for (std::size_t position : found->second) recently_used[position] = 1;
                    }
                }
                for (const auto& [path, count] : usage) {
                    if (auto found = positions.find(path); found != positions.end()) {
                        for (std::size_t position : found->second) usage_counts[position] = count;
                    }
                }
            } else {
                for (std::size_t position = 0; position < n; ++position) {
                    recently_used[position] = recent.count(pool[position].filepath) ? 1 : 0;
                    const auto used = usage.find(pool[position].filepath);
                    usage_counts[position] = used == usage.end() ? 0 : used->second;
                }
            }
        }
    }
    const std::vector<std::vector<std::size_t>>& buckets = given_families->members;
    const std::vector<std::size_t>& melodic_other = given_families->melodic_other;
    const std::vector<std::size_t>& plain_other = given_families->plain_other;

    // Just one of the two records is filled in a call, depending on from_families, and that one
    // must be shared by all the picks so that no sample is taken twice.
    PositionSet used;
    std::vector<std::size_t> used_positions;  // sorted; for the picks from families
    // One cache per role holds only because the calls below give a role the same root and
    // reference kick each time; a role picked with two roots would need two caches. The keys are
    // views of string literals.
    std::map<std::string_view, RoleScoreCache> caches;
    auto pick = [&](std::string_view role, const std::vector<std::size_t>& first, const std::vector<std::size_t>& fallback,
                    const std::optional<std::string>& root, const SampleInfo* reference_kick, std::size_t fallback_position) {
        std::size_t chosen;
        if (from_families) {
            const FamilyPick slot{&first,           &fallback,        role_of(role), kit_root_of(root),
                                  kick_reference_of(reference_kick), fallback_position};
            chosen = pick_from_families(slot, pool, lookups, used_positions, random);
        } else {
            SlotPick slot{&first,  &fallback,         role,           &keywords, root, reference_kick, fallback_position,
                          &caches[role], &recently_used, &usage_counts, &lookups};
            chosen = pick_stochastic_slot_index(slot, pool, *given_texts, usage, recent, used, random);
        }
        // Picks are kept in call order, so the order of the calls below decides which place in the
        // kit gets which role.
        selection.picks.push_back(chosen);
        return chosen;
    };

    if (kit_type == "percussion") {
        // Percussion kits fall back on claps. The remainder keeps the default inside a pool
        // smaller than the kit.
        for (std::size_t i = 0; i < kit_size; ++i) pick("perc", buckets[percussion], buckets[clap], std::nullopt, nullptr, i % n);
        return selection;
    }

    // The kick comes first because the bass is scored against it and the later defaults count on
    // from its position.
    const std::size_t k = pick("kick", buckets[kick], plain_other, std::nullopt, nullptr, 0);
    pick("snare", buckets[snare], plain_other, std::nullopt, nullptr, n == 1 ? 0 : 1);
    // The defaults step away from the kick and wrap round: with the kick at 6 in a pool of 8, the
    // one for k + 3 is 1.
    pick("clap", buckets[clap], buckets[snare], std::nullopt, nullptr, (k + 1) % n);
    const std::size_t b = pick("bass", buckets[bass], buckets[other], std::nullopt, &pool[k], (k + 2) % n);

    // The tonal picks follow the bass's key, else the kick's, else C.
    std::string root = "C";
    // The bass must be picked by now. A note that is known but names no pitch class is still taken
    // as the root, and the tonal picks then get their neutral points.
    if (is_known_note(pool[b].note)) root = pool[b].note;
    else if (is_known_note(pool[k].note)) root = pool[k].note;
    const std::optional<std::string> kit_root = root;

    pick("hihat_closed", buckets[hihat], buckets[other], std::nullopt, nullptr, (k + 3) % n);
    pick("hihat_open", buckets[hihat], buckets[other], std::nullopt, nullptr, (k + 4) % n);
    for (std::size_t i = 0; i < 4; ++i) pick("perc", buckets[percussion], buckets[other], std::nullopt, nullptr, (k + 5 + i) % n);
    for (std::size_t i = 0; i < 2; ++i) pick("cymbal", buckets[cymbal], buckets[hihat], std::nullopt, nullptr, (k + 9 + i) % n);
    pick("tonal_melodic", buckets[vocal], buckets[other], kit_root, nullptr, (k + 11) % n);
    pick("tonal_melodic", buckets[melodic], melodic_other, kit_root, nullptr, (k + 12) % n);
    // The third tonal pick looks first among leftover samples with a melodic word in the name, the
    // same list that backs up the pick before it.
    pick("tonal_melodic", melodic_other, buckets[other], kit_root, nullptr, (k + 13) % n);
    // Completes sixteen picks: kick, snare, clap, bass, two hi-hats, four percussion, two cymbals,
    // three tonal and this one. Adding or removing a call changes the size of the kit.
    pick("fx", buckets[other], buckets[cymbal], std::nullopt, nullptr, (k + 14) % n);
    return selection;
}

}  // namespace tessaloom::kit_generation
