/*
 * Turns a kit's pads into a flat list of up to 64 pad layers, four for each of at most 16 pads,
 * choosing the added layers from a sample pool. A request passes through hard tests (already used,
 * clashing category, loop, key, low-end tuning), then a score, then a random draw among the best
 * three; it tries the category's index entry, then a related entry, then the whole pool. Two
 * pickers carry the same rules: one serves single searches from the raw samples, the other serves
 * a whole kit from facts computed beforehand. A change to a test or a score has to go into both,
 * or their choices drift apart.
 */
#include "kit_generation/quadrant_layering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "audio_engine/classification.h"
#include "base/unicode_text.h"
#include "kit_generation/pool_facts.h"
#include "kit_generation/sample_traits.h"

namespace tessaloom {

namespace {

constexpr std::size_t max_pads = 16;
// PoolFacts::articulation_words holds an array of four counts per sample, indexed by quadrant, so
// this number and that array have to agree.
constexpr std::size_t quadrants_per_pad = 4;
// The draw is among this many of the best-scoring layers, so regenerating a kit varies its layers.
constexpr std::size_t layer_draw_range = 3;

// One quadrant's labels and the file-name words that favour a sample for it. Loops must stop at
// word_count: the unused array slots are empty views, and an empty word is found in every text.
struct QuadrantInfo {
    std::string_view code;
    std::string_view role;
    std::array<std::string_view, 10> articulation_words;
    std::size_t word_count;
};

// Indexed by quadrant number, so the row order is fixed by the callers and by cases 1, 2 and 3 in
// both score methods. Words match as substrings: "lo" in the UL row is also found in "closed", and
// "hi" in the LR row is found in "hihat".
constexpr std::array<QuadrantInfo, quadrants_per_pad> quadrant_table{{
    {"LL", "Body / Fundamental", {}, 0},
    {"LR",
     "Open / Sizzle",
     {"open", "bright", "sizzle", "hi", "accent", "splash", "ride", "long", "crash", "bell"},
     10},
    {"UL", "Muted / Ghost", {"mute", "ghost", "pedal", "choke", "soft", "dry", "lo", "short", "tap", "click"}, 10},
    {"UR", "Accent / Rim", {"rim", "accent", "hard", "crack", "slap", "snap", "click", "punch", "stick", "wood"}, 10},
}};

// An empty word is found in every text, so an empty hint raises all scores alike and leaves the
// ranking as it was.
bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return contains(text, w); });
}

// The related index entry to search when the key's own entry gives nothing. Snare and Clap stand
// in for each other, while Hihat falls back to Cymbal but not the reverse. The match is
// case-sensitive, as are the index keys; other keys go straight to the whole pool.
std::optional<std::string_view> fallback_key(std::string_view key) {
    if (key == "Snare") return "Clap";
    if (key == "Hihat") return "Cymbal";
    if (key == "Clap") return "Snare";
    return std::nullopt;
}

// Whether a sample of category b is out of place on a pad of category a, both already lower-cased.
// The first family found in a decides, so the order of the tests matters and the arguments cannot
// be swapped: "hat" against "fx" clashes, "fx" against "hat" does not.
bool clashing_lowered(std::string_view a, std::string_view b) {
    if (a == b) return false;
    if (contains(a, "kick")) return !contains(b, "kick");
    if (contains_any(a, {"bass", "808"})) return !contains_any(b, {"bass", "808"});
    if (contains_any(a, {"snare", "clap"})) return !contains_any(b, {"snare", "clap", "perc"});
    if (contains_any(a, {"hat", "cymbal"})) return !contains_any(b, {"hat", "cymbal", "perc"});
    if (contains(a, "vocal")) return !contains(b, "vocal");
    if (contains(a, "synth")) return !contains(b, "synth");
    // A pad outside the named families, such as percussion, refuses only these strongly marked
    // categories and accepts the rest, snares and hats included.
    return contains_any(b, {"kick", "bass", "808", "vocal", "synth", "loop"});
}

// Picks layers from one pool. The lower-cased texts of pool samples are computed the first time a
// sample is looked at and kept, because building a 64-zone kit may scan the whole pool dozens of
// times.
class LayerPicker {
public:
    // The text records get their full size here and the vector is not resized later, so references
    // handed out by texts() stay valid while scoring.
    LayerPicker(const std::vector<SampleInfo>& pool, const PoolIndex& index)
        : pool_(pool), index_(index), texts_(pool.size()) {}

    // Returns a copy of the chosen sample, or of the reference when no sample in the pool is
    // acceptable, so the caller gets a layer either way.
    SampleInfo pick(std::string_view category_key, std::uint64_t quadrant,
                    const std::optional<std::string>& category_override, const std::optional<std::string>& hint,
                    const std::unordered_set<std::string>& used, const SampleInfo& reference, std::mt19937_64& rng) {
        std::string key(category_key);
        Request request{quadrant, std::nullopt, std::nullopt, std::string(), !category_override.has_value(), used,
                        reference};
        // An override replaces the pad's category as the search key and turns the clash test off.
        // Its sub keyword only adds to the score: "Clap" searches the Snare entry and prefers
        // names holding "clap", but a plain snare can still win.
        if (category_override) {
            PoolKey mapped = map_category_to_pool_key(*category_override);
            key = std::move(mapped.key);
            request.sub_keyword = std::move(mapped.sub_keyword);
        }
        // Lower-cased only after the override is applied, because the low-end test in acceptable()
        // compares this text: an override of "808" becomes "Bass" and is held to the bass tuning
        // rule.
        request.key_lower = unicode::to_lower(key);
        if (hint) request.hint_lower = unicode::to_lower(*hint);

        // The key's own entry, then its fallback's, then the whole pool.
        auto entry = [&](std::string_view k) -> const std::vector<std::size_t>* {
            auto it = index_.find(std::string(k));
            return it == index_.end() ? nullptr : &it->second;
        };
        const auto fallback = fallback_key(key);
        for (const auto* stage : {entry(key), fallback ? entry(*fallback) : nullptr}) {
            if (!stage) continue;
            if (auto chosen = pick_from(*stage, request, rng)) return pool_[*chosen];
        }
        // Reached only when neither entry held an acceptable sample. The hard tests still apply
        // here, so widening the search relaxes the category but not the key, loop or reuse rules.
        std::vector<std::size_t> all(pool_.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        if (auto chosen = pick_from(all, request, rng)) return pool_[*chosen];
        return reference;
    }

private:
    struct Texts {
        bool ready = false;
        std::string category;
        std::string name;
    };

    // Holds references to the caller's used set and reference sample, so a request must not
    // outlive the pick() call that built it.
    struct Request {
        std::uint64_t quadrant;
        std::optional<std::string> sub_keyword;
        std::optional<std::string> hint_lower;
        std::string key_lower;
        bool check_clash;  // only without a category override
        const std::unordered_set<std::string>& used;
        const SampleInfo& reference;
    };

    const Texts& texts(std::size_t i) {
        Texts& t = texts_[i];
        if (!t.ready) {
            t.category = unicode::to_lower(pool_[i].category_heuristic);
            t.name = unicode::to_lower(pool_[i].filename);
            t.ready = true;
        }
        return t;
    }

    // The hard tests: a sample failing one of them is out whatever its score would be. The
    // used-path test comes first because it needs no lower-cased texts.
    bool acceptable(std::size_t i, const Request& request) {
        const SampleInfo& candidate = pool_[i];
        if (request.used.count(candidate.filepath)) return false;
        const Texts& t = texts(i);
        if (request.check_clash && clashing_lowered(request.key_lower, t.category)) return false;
        // Narrower than the general loop test: a "stem" may serve as a layer.
        if ((candidate.sample_type && *candidate.sample_type == "loop") || t.category == "loop" ||
            contains(t.name, "loop")) {
            return false;
        }
        const SampleInfo& reference = request.reference;
        // Keys are compared only when both notes are known; a sample without a known note is let
        // through. If both are known but no distance can be worked out, the candidate is refused.
        if (kit_generation::is_known_note(reference.note) && kit_generation::is_known_note(candidate.note)) {
            const auto distance = kit_generation::key_distance(reference.note, candidate.note);
            if (!distance || !kit_generation::is_in_key(*distance)) return false;
        }
        // Long low sounds that are slightly apart in pitch beat against each other. With a
        // reference at 50 Hz, a candidate at 55 Hz with duration 0.6 is refused, while one at 53
        // Hz, or one at 55 Hz with duration 0.3, passes. A missing pitch counts as 0 and so skips
        // the test.
        if (request.key_lower == "kick" || request.key_lower == "bass") {
            const float reference_hz = reference.pitch_hz.value_or(0.0f);
            const float candidate_hz = candidate.pitch_hz.value_or(0.0f);
            if (reference_hz > 20.0f && candidate_hz > 20.0f && candidate.duration > 0.45f &&
                std::fabs(candidate_hz - reference_hz) > 4.0f) {
                return false;
            }
        }
        return true;
    }

    // Weights are stepped so that a hint match (2000) outweighs a sub keyword (1000), which
    // outweighs a single articulation word (500). For quadrant 1, a sample named "open bright"
    // with duration 0.5 and brightness 2000 gets 500 + 500 + 150 + 200 = 1350.
    double score(std::size_t i, const Request& request) {
        const SampleInfo& candidate = pool_[i];
        const std::string& name = texts(i).name;
        double total = 0.0;
        if (request.hint_lower && contains(name, *request.hint_lower)) total += 2000.0;
        if (request.sub_keyword && contains(name, *request.sub_keyword)) total += 1000.0;
        if (request.quadrant < quadrants_per_pad) {
            const QuadrantInfo& info = quadrant_table[request.quadrant];
            for (std::size_t w = 0; w < info.word_count; ++w) {
                if (contains(name, info.articulation_words[w])) total += 500.0;
            }
        }
        const double d = candidate.duration;
        // Durations above 1.2 and up to 2.0 are neither rewarded nor punished; past 2.0 the
        // penalty cancels one articulation word.
        if (d > 0.05 && d <= 1.2) total += 150.0;
        if (d > 2.0) total -= 500.0;
        switch (request.quadrant) {
            case 1: total += 0.1 * candidate.brightness; break;   // open layers lean bright
            case 2: total -= 0.1 * candidate.brightness; break;   // muted layers lean dark
            case 3: total += 10.0 * candidate.peak_db; break;     // accents lean loud
            default: break;
        }
        return total;
    }

    // Filters, ranks and draws within one stage. An empty result tells pick() to go on to the next
    // stage, and the generator is not advanced in that case.
    std::optional<std::size_t> pick_from(const std::vector<std::size_t>& positions, const Request& request,
                                         std::mt19937_64& rng) {
        std::vector<std::pair<double, std::size_t>> scored;
        for (std::size_t i : positions) {
            if (acceptable(i, request)) scored.emplace_back(score(i, request), i);
        }
        if (scored.empty()) return std::nullopt;
        // The sort is stable so that equal scores keep pool order; otherwise the same seed could
        // give different layers.
        std::stable_sort(scored.begin(), scored.end(),
                         [](const auto& a, const auto& b) { return kit_generation::score_before(a.first, b.first); });
        // With fewer than three acceptable samples the draw covers just those: two candidates give
        // a draw from 0 to 1.
        const std::size_t range = std::min(scored.size(), layer_draw_range);
        return scored[std::uniform_int_distribution<std::size_t>(0, range - 1)(rng)].second;
    }

    const std::vector<SampleInfo>& pool_;
    const PoolIndex& index_;
    std::vector<Texts> texts_;
};

// The layer picker of a whole quadrant list, on the pool's facts: the same tests, scores and
// draws as LayerPicker, with the texts, notes and words of every sample worked out once, the
// used paths kept as flags per pool position, and only the best three candidates kept instead of
// a sorted list of all of them.
class PoolLayerPicker {
public:
    // Keeps references only, so the pool and its facts must outlive the picker, and the facts must
    // have been made from this very pool because both are read by the same positions.
    PoolLayerPicker(const std::vector<SampleInfo>& pool, const kit_generation::PoolFacts& facts)
        : pool_(pool), facts_(facts) {}

    // Marks every position holding this path, since one file may stand in the pool several times.
    // A path outside the pool is ignored. Inserting at the lower bound keeps used_ sorted and free
    // of duplicates, which the binary search in used() relies on.
    void mark_used(const std::string& path) {
        const auto found = facts_.positions_of_path.find(path);
        if (found == facts_.positions_of_path.end()) return;
        for (std::uint32_t position : found->second) {
            const auto at = std::lower_bound(used_.begin(), used_.end(), position);
            if (at == used_.end() || *at != position) used_.insert(at, position);
        }
    }

    // The chosen pool position, or none when no sample is acceptable (the caller then copies
    // the reference).
    std::optional<std::size_t> pick(std::string_view category_key, std::uint64_t quadrant,
                                    const std::optional<std::string>& category_override,
                                    const std::optional<std::string>& hint, const SampleInfo& reference,
                                    std::mt19937_64& rng) {
        std::string key(category_key);
        Request request;
        request.quadrant = quadrant;
        request.check_clash = !category_override.has_value();
        request.reference = &reference;
        if (category_override) {
            PoolKey mapped = map_category_to_pool_key(*category_override);
            key = std::move(mapped.key);
            request.sub_keyword = std::move(mapped.sub_keyword);
        }
        // A keyword listed in layer_sub_words is tested through its precomputed bit. One that is
        // not listed leaves sub_bit at -1, and score() then searches the name itself with the same
        // result.
        if (request.sub_keyword) {
            for (std::size_t w = 0; w < kit_generation::layer_sub_words.size(); ++w) {
                if (kit_generation::layer_sub_words[w] == *request.sub_keyword) request.sub_bit = static_cast<int>(w);
            }
        }
        request.key_lower = unicode::to_lower(key);
        if (hint) request.hint_lower = unicode::to_lower(*hint);
        request.low_end = request.key_lower == "kick" || request.key_lower == "bass";
        // Clashes are worked out once per distinct category instead of once per sample. The table
        // stays empty under an override, so acceptable() must check check_clash before indexing
        // it.
        if (request.check_clash) {
            request.clash.resize(facts_.lowered_categories.size());
            for (std::size_t c = 0; c < facts_.lowered_categories.size(); ++c) {
                request.clash[c] = clashing_lowered(request.key_lower, facts_.lowered_categories[c]) ? 1 : 0;
            }
        }
        request.reference_known = kit_generation::is_known_note(reference.note);
        // A reference note that is known but has no pitch class leaves reference_pitch empty, and
        // acceptable() then refuses each candidate whose own note is known.
        if (request.reference_known) {
            if (const auto pitch = audio_engine::note_to_pitch_class(reference.note)) request.reference_pitch = *pitch;
        }

        auto entry = [&](std::string_view k) -> const std::vector<std::size_t>* {
            auto it = facts_.index.find(std::string(k));
            return it == facts_.index.end() ? nullptr : &it->second;
        };
        const auto fallback = fallback_key(key);
        // The stage key travels along with the entry because it becomes part of the name under
        // which the stage's ranking is kept.
        for (const std::optional<std::string_view> stage_key : {std::optional<std::string_view>(key), fallback}) {
            if (!stage_key) continue;
            const std::vector<std::size_t>* stage = entry(*stage_key);
            if (!stage) continue;
            const Best best = best_of(stage, *stage_key, request);
            if (best.count > 0) return draw(best, rng);
        }
        const Best best = best_of(nullptr, {}, request);
        if (best.count > 0) return draw(best, rng);
        return std::nullopt;
    }

private:
    // Everything one search needs, prepared before samples are visited. Only quadrant, sub keyword
    // and hint influence the score; the other fields serve the hard tests or the stage lookup.
    struct Request {
        std::uint64_t quadrant = 0;
        std::optional<std::string> sub_keyword;
        int sub_bit = -1;
        std::optional<std::string> hint_lower;
        std::string key_lower;
        bool check_clash = true;
        bool low_end = false;
        std::vector<char> clash;  // per lowered category
        bool reference_known = false;
        std::optional<int> reference_pitch;
        const SampleInfo* reference = nullptr;
    };

    // The best candidates so far in the order a stable sort by score would give them.
    struct Best {
        // Only the first count entries are meaningful, best first.
        std::array<std::pair<double, std::size_t>, layer_draw_range> top;
        std::size_t count = 0;
    };

    bool used(std::size_t i) const { return std::binary_search(used_.begin(), used_.end(), static_cast<std::uint32_t>(i)); }

    // Must give the same verdicts as LayerPicker::acceptable. It depends on the kit being built
    // (used paths, reference), so its outcome is never stored in the kept rankings.
    bool acceptable(std::size_t i, const Request& request) const {
        if (used(i)) return false;
        if (request.check_clash && request.clash[facts_.category[i]]) return false;
        if (facts_.layer_loop[i]) return false;
        const std::int8_t pitch = facts_.pitch_class[i];
        if (request.reference_known && pitch != kit_generation::PoolFacts::unknown_note) {
            if (!request.reference_pitch || pitch == kit_generation::PoolFacts::known_without_pitch_class) return false;
            // The shorter way round the twelve pitch classes: for 11 and 1 the difference is 10,
            // and 12 - 10 gives a distance of 2.
            const int d = std::abs(*request.reference_pitch - pitch) % 12;
            if (!kit_generation::is_in_key(d < 12 - d ? d : 12 - d)) return false;
        }
        if (request.low_end) {
            const float reference_hz = request.reference->pitch_hz.value_or(0.0f);
            const float candidate_hz = facts_.numbers.pitch_hz[i];
            if (reference_hz > 20.0f && candidate_hz > 20.0f && facts_.numbers.duration[i] > 0.45f &&
                std::fabs(candidate_hz - reference_hz) > 4.0f) {
                return false;
            }
        }
        return true;
    }

    // The sum of LayerPicker::score: the whole-number terms are exact in any order, and the one
    // fractional term comes last as there.
    double score(std::size_t i, const Request& request) const {
        const PoolNumbers& numbers = facts_.numbers;
        double total = 0.0;
        if (request.hint_lower && contains(facts_.texts[i].name, *request.hint_lower)) total += 2000.0;
        if (request.sub_keyword) {
            const bool holds = request.sub_bit >= 0 ? (facts_.sub_words[i] >> request.sub_bit) & 1u
                                                    : contains(facts_.texts[i].name, *request.sub_keyword);
            if (holds) total += 1000.0;
        }
        // The bound check protects the four-entry array. Multiplying the count gives the same sum
        // as LayerPicker adding 500 for each word.
        if (request.quadrant < quadrants_per_pad) total += 500.0 * facts_.articulation_words[i][request.quadrant];
        const double d = numbers.duration[i];
        if (d > 0.05 && d <= 1.2) total += 150.0;
        if (d > 2.0) total -= 500.0;
        switch (request.quadrant) {
            case 1: total += 0.1 * numbers.brightness[i]; break;
            case 2: total -= 0.1 * numbers.brightness[i]; break;
            case 3: total += 10.0 * numbers.peak_db[i]; break;
            default: break;
        }
        return total;
    }

    // Inserts an acceptable sample into the top three. With 900, 700, 700 held, a new 800 pushes
    // the last 700 out and shifts the other down, leaving 900, 800, 700; a new 700 is turned away,
    // as the earlier ones win ties.
    void consider(std::size_t i, const Request& request, Best& best) const {
        if (!acceptable(i, request)) return;
        const double s = score(i, request);
        // A later candidate goes after every one it does not rank before, as in a stable sort.
        if (best.count == layer_draw_range && !kit_generation::score_before(s, best.top[best.count - 1].first)) return;
        std::size_t at = std::min(best.count, layer_draw_range - 1);
        if (best.count < layer_draw_range) ++best.count;
        while (at > 0 && kit_generation::score_before(s, best.top[at - 1].first)) {
            best.top[at] = best.top[at - 1];
            --at;
        }
        best.top[at] = {s, i};
    }

    // The best acceptable candidates of a stage (an index entry, or the whole pool for none):
    // the first acceptable ones in the stage's kept ranking, which is the order of a stable sort
    // by score, so the same as considering every candidate.
    Best best_of(const std::vector<std::size_t>* stage, std::string_view stage_key, const Request& request) const {
        Best best;
        // Without kept lists, one pass over the stage finds the top three and no ranking is sorted
        // or stored.
        if (!facts_.position_lists) {
            if (stage) {
                for (std::size_t i : *stage) consider(i, request, best);
            } else {
                for (std::size_t i = 0; i < pool_.size(); ++i) consider(i, request, best);
            }
            return best;
        }
        for (std::uint32_t i : *ranking(stage, stage_key, request)) {
            if (!acceptable(i, request)) continue;
            // The score is left at 0.0 because the ranking already fixes the order and draw()
            // reads only the position.
            best.top[best.count++] = {0.0, i};
            if (best.count == layer_draw_range) break;
        }
        return best;
    }

    // The stage's positions by score (what the score reads of the request: quadrant, sub
    // keyword, hint), worked out once per pool.
    kit_generation::PositionLists::Order ranking(const std::vector<std::size_t>* stage, std::string_view stage_key,
                                              const Request& request) const {
        // Names the ranking by all that score() reads. If the score ever starts to use another
        // part of the request, that part must be added here, or one search would be given
        // another's order. The Hihat entry for quadrant 1 with sub keyword "open" and no hint
        // gives "leHihat", a zero byte, "1sopen", a zero byte and "-". The letters before the
        // keyword and hint tell an empty one from none.
        std::string key;
        key.reserve(64);
        key += stage ? "le" : "lp";
        key += stage_key;
        key += '\0';
        // Quadrants of 4 and above all score alike, with no words and no brightness or loudness
        // term, so they share the digit 4.
        key += static_cast<char>('0' + std::min<std::uint64_t>(request.quadrant, quadrants_per_pad));
        key += request.sub_keyword ? "s" + *request.sub_keyword : std::string("-");
        key += '\0';
        key += request.hint_lower ? "h" + *request.hint_lower : std::string("-");
        if (auto kept = facts_.position_lists->find(key)) return kept;

        std::vector<std::pair<double, std::uint32_t>> scored;
        const std::size_t count = stage ? stage->size() : pool_.size();
        scored.reserve(count);
        // Scores the whole stage, including samples this kit cannot use, because the kept order
        // also serves later kits with other used paths and references.
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = stage ? (*stage)[k] : k;
            scored.emplace_back(score(i, request), static_cast<std::uint32_t>(i));
        }
        std::stable_sort(scored.begin(), scored.end(),
                         [](const auto& a, const auto& b) { return kit_generation::score_before(a.first, b.first); });
        auto order = std::make_shared<std::vector<std::uint32_t>>();
        order->reserve(scored.size());
        for (const auto& entry : scored) order->push_back(entry.second);
        facts_.position_lists->keep(key, order);
        return order;
    }

    // Needs a count of at least one, since count - 1 would wrap around at zero. The bounds match
    // those in LayerPicker::pick_from, which keeps the two pickers' draws alike for the same
    // generator state.
    static std::size_t draw(const Best& best, std::mt19937_64& rng) {
        return best.top[std::uniform_int_distribution<std::size_t>(0, best.count - 1)(rng)].second;
    }

    const std::vector<SampleInfo>& pool_;
    const kit_generation::PoolFacts& facts_;
    std::vector<std::uint32_t> used_;  // sorted pool positions whose path is in the kit
};

}  // namespace

// Counts how many of the quadrant's words occur in an already lower-cased name, each word once
// however often it appears. For quadrant 2, "soft click short" gives 3, worth 1500 points in the
// score. Quadrant 0 has no words and gives 0, as does a quadrant out of range.
std::uint8_t articulation_word_count(std::uint64_t quadrant, std::string_view lowered_name) {
    if (quadrant >= quadrants_per_pad) return 0;
    const QuadrantInfo& info = quadrant_table[quadrant];
    std::uint8_t count = 0;
    for (std::size_t w = 0; w < info.word_count; ++w) {
        if (contains(lowered_name, info.articulation_words[w])) ++count;
    }
    return count;
}

std::optional<std::string> quadrant_code(std::uint64_t quadrant) {
    if (quadrant >= quadrants_per_pad) return std::nullopt;
    return std::string(quadrant_table[quadrant].code);
}

std::optional<std::string> default_quadrant_role(std::uint64_t quadrant) {
    if (quadrant >= quadrants_per_pad) return std::nullopt;
    return std::string(quadrant_table[quadrant].role);
}

// Maps a free-form category to an index key, with a keyword that favours the right samples inside
// a broad entry. The first match wins, so order carries meaning: "808 Kick" is Kick, not Bass, and
// "Open Hat" must be tested before plain "hat", which means closed. Unrecognised text becomes
// Percussion without a keyword.
PoolKey map_category_to_pool_key(std::string_view category) {
    const std::string c = unicode::to_lower(category);
    auto key = [](std::string_view k, std::optional<std::string> sub = std::nullopt) {
        return PoolKey{std::string(k), std::move(sub)};
    };
    if (contains(c, "kick")) return key("Kick");
    if (contains_any(c, {"808", "bass", "sub"})) return key("Bass");
    if (contains(c, "clap")) return key("Snare", "clap");
    if (contains_any(c, {"snare", "rim"})) return key("Snare");
    if (contains(c, "open") && contains(c, "hat")) return key("Hihat", "open");
    if (contains(c, "hat")) return key("Hihat", "closed");
    if (contains_any(c, {"shaker", "tamb"})) return key("Percussion", "shaker");
    if (contains(c, "tom")) return key("Percussion", "tom");
    if (contains_any(c, {"crash", "cymbal"})) return key("Hihat", "crash");
    if (contains(c, "ride")) return key("Hihat", "ride");
    if (contains_any(c, {"vox", "vocal", "chant"})) return key("Vocal");
    if (contains_any(c, {"synth", "melodic", "key", "lead"})) return key("Synth");
    if (contains_any(c, {"fx", "sweep", "riser"})) return key("Percussion", "fx");
    return key("Percussion");
}

bool are_categories_clashing_on_same_pad(std::string_view pad_category, std::string_view candidate_category) {
    return clashing_lowered(unicode::to_lower(pad_category), unicode::to_lower(candidate_category));
}

PoolIndex build_pool_index(const std::vector<SampleInfo>& pool, const kit_generation::PoolFacts* facts) {
    // Facts of another size cannot belong to this pool, so the samples are tested directly
    // instead.
    if (facts && facts->says_clap.size() != pool.size()) facts = nullptr;
    PoolIndex index;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        const SampleInfo& sample = pool[i];
        // One sample may stand in several entries: a Snare whose name says "clap" is listed under
        // both Snare and Clap. The category comparisons below keep it from being listed twice in
        // the same entry. Positions go in ascending, which is the order that ties keep in the
        // rankings.
        index[sample.category_heuristic].push_back(i);
        const bool clap = facts ? facts->says_clap[i] != 0 : kit_generation::sample_says_clap(sample);
        const bool cymbal = facts ? facts->says_cymbal[i] != 0 : kit_generation::sample_says_cymbal(sample);
        if (sample.category_heuristic != "Clap" && clap) index["Clap"].push_back(i);
        if (sample.category_heuristic != "Cymbal" && cymbal) {
            index["Cymbal"].push_back(i);
        }
    }
    return index;
}

SampleInfo select_layer_or_quadrant_candidate(std::string_view category_key, std::uint64_t quadrant,
                                              const std::optional<std::string>& category_override,
                                              const std::optional<std::string>& keyword_hint,
                                              const PoolIndex& pool_index, const std::vector<SampleInfo>& pool,
                                              const std::unordered_set<std::string>& used,
                                              const SampleInfo& reference, std::mt19937_64& rng) {
    LayerPicker picker(pool, pool_index);
    return picker.pick(category_key, quadrant, category_override, keyword_hint, used, reference, rng);
}

// Returns the layers pad by pad, so quadrant q of pad p stands at index p * 4 + q. The preset may
// be null or shorter than the pads; what it lacks falls back to the table's roles and the pad's
// own category.
std::vector<SampleInfo> build_mpce_64_selection_with_preset(const std::vector<SampleInfo>& pads,
                                                            const std::vector<SampleInfo>& pool,
                                                            const PadTopographyPreset* preset, std::mt19937_64& rng,
                                                            const kit_generation::PoolFacts* facts) {
    std::optional<kit_generation::PoolFacts> own_facts;
    if (!facts || facts->texts.size() != pool.size()) {
        own_facts = kit_generation::make_pool_facts(pool);
        // Facts made for this call only: a ranking would serve a single search, so the layer
        // searches scan their entries instead.
        own_facts->position_lists.reset();
        facts = &*own_facts;
    }
    PoolLayerPicker picker(pool, *facts);
    // All pads are marked before the first search, even those past the sixteenth, so a search
    // cannot pick a file that already is one of the kit's pads.
    for (const SampleInfo& pad : pads) picker.mark_used(pad.filepath);

    std::vector<SampleInfo> layers;
    const std::size_t pad_total = std::min(pads.size(), max_pads);
    layers.reserve(pad_total * quadrants_per_pad);
    for (std::size_t p = 0; p < pad_total; ++p) {
        const SampleInfo& pad = pads[p];
        const PadSlotDefinition* slot = preset && p < preset->slots.size() ? &preset->slots[p] : nullptr;
        // Each search can advance the generator and marks its pick as used, so visiting pads or
        // quadrants in another order would change the kit made from the same seed.
        for (std::size_t q = 0; q < quadrants_per_pad; ++q) {
            const PadLayerDefinition* layer =
                slot && slot->layers && q < slot->layers->size() ? &(*slot->layers)[q] : nullptr;

            std::string role(quadrant_table[q].role);
            std::optional<std::string> category_override;
            std::optional<std::string> hint;
            if (layer) {
                role = layer->role;
                // An empty category or "any" means no override. Passed on, "any" would be mapped
                // to Percussion.
                if (!layer->category.empty() && unicode::to_lower(layer->category) != "any") {
                    category_override = layer->category;
                }
                hint = layer->keyword_hint;
            }

            SampleInfo element;
            // The first layer stays the pad's own sound unless the preset asks for a different
            // category there: on a Snare pad, "snare" keeps it and "Clap" starts a search.
            const bool keep_own = q == 0 && (!category_override ||
                                             unicode::ascii_iequals(*category_override, pad.category_heuristic));
            if (keep_own) {
                element = pad;
            } else {
                const auto chosen = picker.pick(pad.category_heuristic, q, category_override, hint, pad, rng);
                // With no acceptable sample the pad's own sound is repeated in this quadrant;
                // marking its path again below changes nothing.
                element = chosen ? pool[*chosen] : pad;
                picker.mark_used(element.filepath);
            }
            element.pad_index = p;
            element.quadrant_index = q;
            element.quadrant_code = std::string(quadrant_table[q].code);
            element.quadrant_role = std::move(role);
            layers.push_back(std::move(element));
        }
    }
    return layers;
}

}  // namespace tessaloom
