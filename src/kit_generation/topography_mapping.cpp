#include "kit_generation/topography_mapping.h"

#include <algorithm>
#include <array>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/unicode_text.h"
#include "kit_generation/pool_facts.h"
#include "kit_generation/sample_traits.h"

namespace tessaloom::kit_generation {

namespace {

constexpr std::size_t pad_count = 16;
// Pool fill: samples up to this length are preferred, and the draw is among this many of them
// (or among the first few longer ones when there is no short one).
constexpr float short_sample_seconds = 2.0f;
constexpr std::size_t short_draw_range = 6;
constexpr std::size_t long_draw_range = 4;

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return contains(text, w); });
}

// A sample's texts as the slot rules read them, lower-cased once: the pool is tested against up
// to 16 slots, and a library pool holds tens of thousands of sounds. The texts are views, into a
// TextStore or into the pool's facts.
struct SampleTexts {
    const SampleInfo* sample;
    std::string_view cat;
    std::string_view name;
    bool loop;
    bool says_clap;
    bool says_cymbal;
    std::optional<std::uint16_t> rule_bits;  // slot_category_bits, when worked out beforehand
};

// The slot categories with a rule of their own, in bit order ("synth" and "melodic" share one).
constexpr std::array<std::string_view, 11> ruled_categories = {
    "kick", "clap", "bass", "snare", "hihat", "cymbal", "percussion", "vocal", "synth", "melodic", "fx"};

std::optional<int> ruled_bit(std::string_view lowered_category) {
    for (std::size_t b = 0; b < ruled_categories.size(); ++b) {
        if (ruled_categories[b] == lowered_category) return static_cast<int>(b);
    }
    return std::nullopt;
}

// Keeps lowered texts at fixed addresses (a deque never moves its elements).
struct TextStore {
    std::deque<std::string> texts;
    std::string_view keep(std::string text) {
        texts.push_back(std::move(text));
        return texts.back();
    }
};

SampleTexts lowered_texts(const SampleInfo& s, TextStore& store) {
    return SampleTexts{&s,
                       store.keep(unicode::to_lower(s.category_heuristic)),
                       store.keep(unicode::to_lower(s.filename)),
                       kit_generation::is_loop_sample(s),
                       kit_generation::sample_says_clap(s),
                       kit_generation::sample_says_cymbal(s),
                       std::nullopt};
}

struct SlotTexts {
    std::size_t pad;
    std::string category;
    std::optional<int> bit;  // the category's bit in slot_category_bits, when it has a rule of its own
    std::optional<std::string> hint;  // lower-cased; empty hints dropped

    explicit SlotTexts(const PadSlotDefinition& slot)
        : pad(static_cast<std::size_t>(slot.pad_index)),
          category(unicode::to_lower(slot.category)),
          bit(ruled_bit(category)) {
        if (slot.keyword_hint && !slot.keyword_hint->empty()) hint = unicode::to_lower(*slot.keyword_hint);
    }
};

bool category_rule(const SampleTexts& s, std::string_view c) {
    const std::string_view cat = s.cat;
    const std::string_view name = s.name;

    // Drum slots never take a loop; tonal and free slots may.
    const bool drum_slot = c == "kick" || c == "clap" || c == "snare" || c == "hihat" || c == "cymbal" ||
                           c == "percussion";
    if (drum_slot && s.loop) return false;

    if (c == "kick") {
        return (contains(cat, "kick") || contains_any(name, {"kick", "bd_", "bd."})) && !contains(name, "snare") &&
               !contains(name, "808") && !contains(cat, "bass");
    }
    if (c == "clap") return contains(cat, "clap") || contains_any(name, {"clap", "cp_", "snap"}) || s.says_clap;
    if (c == "bass") {
        return (contains_any(cat, {"808", "bass", "sub"}) || contains_any(name, {"808", "sub"})) &&
               !contains(cat, "kick");
    }
    if (c == "snare") {
        return (contains(cat, "snare") || contains_any(name, {"snare", "sd_", "sd."})) && !contains(cat, "kick");
    }
    if (c == "hihat") return contains(cat, "hat") || contains_any(name, {"hh_", "hat"});
    if (c == "cymbal") {
        return contains_any(cat, {"cymbal", "crash", "ride"}) || contains_any(name, {"crash", "ride"}) ||
               s.says_cymbal;
    }
    if (c == "percussion") return contains(cat, "percussion") || contains(name, "percussion");
    if (c == "vocal") return contains(cat, "vocal") || contains_any(name, {"vox", "vocal", "chant"});
    if (c == "synth" || c == "melodic") {
        return contains_any(cat, {"synth", "melodic"}) ||
               contains_any(name, {"synth", "guitar", "riff", "chord", "lead", "stab", "key"});
    }
    if (c == "fx") {
        return contains_any(cat, {"fx", "sweep"}) || contains_any(name, {"fx", "sweep", "riser", "laser", "noise"});
    }
    if (c == "any") return true;
    // Any other category, the empty one included, is looked for as a word.
    return contains(cat, c) || contains(name, c);
}

bool keyword_rule(const SampleTexts& s, const std::optional<std::string>& hint) {
    if (!hint) return true;
    if (*hint == "open") return s.sample->duration > 0.25f || contains(s.name, "open");
    if (*hint == "closed") return s.sample->duration <= 0.45f && !contains(s.name, "open");
    return true;
}

bool fits(const SampleTexts& sample, const SlotTexts& slot) {
    const bool category_fits = sample.rule_bits && slot.bit ? ((*sample.rule_bits >> *slot.bit) & 1u) != 0
                                                            : category_rule(sample, slot.category);
    return category_fits && keyword_rule(sample, slot.hint);
}

std::size_t draw_index(std::size_t range, std::mt19937_64& rng) {
    return std::uniform_int_distribution<std::size_t>(0, range - 1)(rng);
}

class PadPlaces {
public:
    bool empty_at(std::size_t pad) const { return !pads_[pad]; }
    bool placed(const SampleInfo& sample) const { return placed_.count(sample.filepath) != 0; }

    void place(std::size_t pad, SampleInfo sample) {
        sample.pad_index = pad;
        placed_.insert(sample.filepath);
        pads_[pad] = std::move(sample);
    }

    std::vector<SampleInfo> take_filled() {
        std::vector<SampleInfo> list;
        for (auto& pad : pads_) {
            if (pad) list.push_back(std::move(*pad));
        }
        return list;
    }

private:
    std::array<std::optional<SampleInfo>, pad_count> pads_;
    std::unordered_set<std::string> placed_;
};

}  // namespace

std::uint16_t slot_category_bits(std::string_view lowered_category, std::string_view lowered_name, bool loop,
                                 bool says_clap, bool says_cymbal) {
    const SampleTexts texts{nullptr, lowered_category, lowered_name, loop, says_clap, says_cymbal, std::nullopt};
    std::uint16_t bits = 0;
    for (std::size_t b = 0; b < ruled_categories.size(); ++b) {
        if (category_rule(texts, ruled_categories[b])) bits |= static_cast<std::uint16_t>(1u << b);
    }
    return bits;
}

bool sample_fits_slot(const SampleInfo& sample, const PadSlotDefinition& slot) {
    TextStore store;
    return fits(lowered_texts(sample, store), SlotTexts(slot));
}

std::vector<SampleInfo> apply_topography_preset(std::vector<SampleInfo> chosen, const std::vector<SampleInfo>& pool,
                                                const PadTopographyPreset& preset, std::mt19937_64& rng,
                                                const kit_generation::PoolFacts* facts) {
    if (chosen.empty()) return {};

    // The first 16 slots, less those that name a pad that does not exist.
    std::vector<SlotTexts> slots;
    for (std::size_t i = 0; i < preset.slots.size() && i < pad_count; ++i) {
        if (preset.slots[i].pad_index < pad_count) slots.emplace_back(preset.slots[i]);
    }
    TextStore store;
    std::vector<SampleTexts> chosen_texts;
    chosen_texts.reserve(chosen.size());
    for (const SampleInfo& sample : chosen) chosen_texts.push_back(lowered_texts(sample, store));
    // The pool's texts are needed only when a slot is left empty by the chosen samples; the
    // pool's facts give them as they are, else they are worked out once for the whole pool.
    const bool given = facts && facts->texts.size() == pool.size() && facts->slot_rules.size() == pool.size();
    std::vector<SampleTexts> pool_texts;
    auto pool_texts_at = [&](std::size_t i) {
        if (given) {
            return SampleTexts{&pool[i], facts->texts[i].category, facts->texts[i].name, facts->loop[i] != 0,
                               facts->says_clap[i] != 0, facts->says_cymbal[i] != 0, facts->slot_rules[i]};
        }
        if (pool_texts.size() != pool.size()) {
            pool_texts.clear();
            pool_texts.reserve(pool.size());
            for (const SampleInfo& sample : pool) pool_texts.push_back(lowered_texts(sample, store));
        }
        return pool_texts[i];
    };

    PadPlaces places;

    // Matching pass: first fit in the chooser's order. A later slot on the same pad replaces the
    // earlier one's sample, which stays placed (it is not offered again anywhere).
    for (const SlotTexts& slot : slots) {
        for (const SampleTexts& sample : chosen_texts) {
            if (places.placed(*sample.sample) || !fits(sample, slot)) continue;
            places.place(slot.pad, *sample.sample);
            break;
        }
    }

    // Pool pass: short fitting samples first, pool order kept within each group.
    for (const SlotTexts& slot : slots) {
        if (!places.empty_at(slot.pad)) continue;
        std::vector<const SampleInfo*> short_ones;
        std::vector<const SampleInfo*> long_ones;
        auto offer = [&](const SampleInfo& sample) {
            if (places.placed(sample)) return true;
            (sample.duration <= short_sample_seconds ? short_ones : long_ones).push_back(&sample);
            // The draw is among the first few short ones; once they are found the rest of the
            // pool cannot change it.
            return short_ones.size() < short_draw_range;
        };
        if (given && facts->position_lists) {
            // The positions that fit the slot, worked out once per pool.
            const std::string key = "s" + slot.category + '\0' + (slot.hint ? "h" + *slot.hint : std::string("-"));
            auto fitting = facts->position_lists->find(key);
            if (!fitting) {
                auto found = std::make_shared<std::vector<std::uint32_t>>();
                for (std::size_t i = 0; i < pool.size(); ++i) {
                    if (fits(pool_texts_at(i), slot)) found->push_back(static_cast<std::uint32_t>(i));
                }
                facts->position_lists->keep(key, found);
                fitting = std::move(found);
            }
            for (const std::uint32_t i : *fitting) {
                if (!offer(pool[i])) break;
            }
        } else {
            for (std::size_t i = 0; i < pool.size(); ++i) {
                if (fits(pool_texts_at(i), slot) && !offer(pool[i])) break;
            }
        }
        if (!short_ones.empty()) {
            places.place(slot.pad, *short_ones[draw_index(std::min(short_ones.size(), short_draw_range), rng)]);
        } else if (!long_ones.empty()) {
            places.place(slot.pad, *long_ones[draw_index(std::min(long_ones.size(), long_draw_range), rng)]);
        }
    }

    // Leftover pass: unplaced chosen samples on the free pads, the last one first.
    std::vector<const SampleInfo*> leftovers;
    for (const SampleInfo& sample : chosen) {
        if (!places.placed(sample)) leftovers.push_back(&sample);
    }
    for (std::size_t pad = 0; pad < pad_count; ++pad) {
        if (!places.empty_at(pad)) continue;
        // Two chosen samples may share a path; once one is placed the other is not.
        while (!leftovers.empty() && places.placed(*leftovers.back())) leftovers.pop_back();
        if (!leftovers.empty()) {
            places.place(pad, *leftovers.back());
            leftovers.pop_back();
            continue;
        }
        std::vector<const SampleInfo*> free_pool;  // only the first few are drawn from
        for (const SampleInfo& sample : pool) {
            if (free_pool.size() == long_draw_range) break;
            if (!places.placed(sample)) free_pool.push_back(&sample);
        }
        if (free_pool.empty()) continue;
        places.place(pad, *free_pool[draw_index(free_pool.size(), rng)]);
    }

    return places.take_filled();
}

}  // namespace tessaloom::kit_generation
